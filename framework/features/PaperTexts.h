// Paper dimensions and the texts made from them: the dimension of a paper feature's current option, the
// kind of imageable area one size gives against another, the form-name checksum, the localized label of a
// paper size with its numbers in the user's measuring system, and the pick of a keyed entry from a message
// text. Stateless; nothing throws.
#pragma once

#include <cstdint>
#include <string>

#include "framework/description/DeviceDescription.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/types.h"

namespace Qvpf {

class IResourceHandler;

// String resources of the printer's resource module: the label of a paper size for metric and for inch
// users (%1 name, %2 width, %3 length), and a number with one decimal (%1 whole part, %2 tenths; its one '.'
// stands for the decimal separator).
constexpr DWORD kIdsPaperLabelMetric = 50126;
constexpr DWORD kIdsPaperLabelInch = 50127;
constexpr DWORD kIdsTenthsNumber = 50128;

// True and (shorter side, longer side) of the feature's current option in tenths of a millimetre; false
// and (0, 0) when the option or its "PaperDimension" cannot be read.
bool GetPaperDimension(IDeviceModelMgr* manager, const std::string& paperFeature, int32_t* shorter, int32_t* longer);
// "OFF" when the compared size equals the reference, "FACE" when only its width is smaller, "FULLBLEED"
// when both are smaller; false with an empty text otherwise.
bool ClassifyImageableArea(int32_t refWidth, int32_t refLength, int32_t width, int32_t length, std::string* out);
// CRC-16 with the polynomial 0x1021 over the bytes taken least-significant bit first, register 0 at the
// start, no augmentation, no final XOR.
uint16_t ComputeFormNameCrc16(const BYTE* bytes, size_t count);
// A value in tenths as text: whole numbers plainly, others through string kIdsTenthsNumber of the DLL
// list with the decimal separator in place of its '.'. Empty when that string cannot be had.
std::u16string FormatTenthsText(IResourceHandler* resources, const std::u16string& dlls,
                                const std::u16string& decimalSeparator, int32_t tenths);
// The label of a paper size (width and length in thousandths of a millimetre) from the description's
// default string DLLs: whole millimetres for metric users, tenths of an inch for others. Empty when the
// strings cannot be had.
std::u16string LoadLocalizedText(IResourceHandler* resources, CDeviceDescription_PlugIn* description,
                                 const std::u16string& name, const std::u16string& decimalSeparator, int32_t width,
                                 int32_t length);

// LoadLocalizedText for many sizes in a row (a form store labelling every form it reads): the string DLLs,
// the measuring system and the label's text are read at the first label, the number text the first time a
// size needs tenths, and kept for the labels after. The resource handler and the description must outlive it.
class CPaperLabeler {
public:
    CPaperLabeler(IResourceHandler* resources, CDeviceDescription_PlugIn* description,
                  const std::u16string& decimalSeparator);
    // What LoadLocalizedText answers for the size.
    std::u16string Label(const std::u16string& name, int32_t width, int32_t length);

private:
    std::u16string Tenths(int32_t tenths);

    IResourceHandler* resources_;
    CDeviceDescription_PlugIn* description_;
    std::u16string decimalSeparator_;
    std::u16string dlls_;
    std::u16string labelFormat_;
    bool read_ = false;
    bool metric_ = false;
    bool usable_ = false;
    bool tenthsRead_ = false;
    bool tenthsUsable_ = false;
    std::u16string tenthsFormat_;
};

// The entry of a keyed text (a lead text, then carriage-return separated pairs of key and text) whose key
// equals the given one; else the last entry with an empty key; else the lead text.
std::u16string PickKeyedText(const std::string& key, const std::u16string& text);

}  // namespace Qvpf
