// The decimal edit box: a length or other fixed-point value, stored as an integer in 1/scale units (tenths of a
// millimetre for lengths), shown with a fixed number of decimals and the model's decimal separator, and, when it
// follows the units, in millimetres, inches or points. The spin box of decimals is its only concrete form. The
// free functions turn texts into scaled integers and back for other controls too.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls/EditBox_Value.h"

namespace Qvui {

class CEditBox_Decimal : public CEditBox_Value {
public:
    // The separator is read once, here; an unreadable one is ".".
    CEditBox_Decimal(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                     uint16_t decimals, int scale, bool followsUnits);
    ~CEditBox_Decimal() override;

    void RefreshState() override;
    // The label; a "%s" in it receives the range in the shown unit.
    std::u16string GetDisplayText() override;
    LRESULT OnKillFocus(CMsgInfo& msg) override;
    // Refuses anything but an optional "-", digits and one separator with at most the shown decimals, and values
    // outside the shown range; an accepted value becomes the current one.
    bool FilterInput(std::u16string* text) override;
    // Shown to stored units and back, in 64 bits; a result beyond 32 bits is held at the nearest end.
    int ToStoredValue(int value) override;
    int ToDisplayValue(int value) override;
    // Writes the rounded text of a shown value unless the field already shows it.
    void WriteValue(int value) override;
    void GetDisplayRange(int* maximum, int* minimum) override;
    void FormatValue(int value, std::u16string* text) override;

    // The scale and decimals of the shown unit: inches one decimal more and scale × 10, points one less (never
    // below 0) and scale / 10 (never below 1).
    virtual int GetDisplayScale();
    virtual int RoundForDisplay(int value, int maximum, int minimum, int scale, int decimals);
    int GetDisplayDecimals();
    void FormatForDisplay(int value, std::u16string* text);

protected:
    int GetCurrentValue() const { return current_; }
    void SetCurrentValue(int value) { current_ = value; }
    bool FollowsUnits() const { return followsUnits_; }
    // The units that conversions use: those of the setting when the box follows them, else millimetres.
    int ConversionUnits();

private:
    int current_ = 0;
    uint16_t decimals_;
    std::u16string separator_;
    std::u16string label_;
    bool followsUnits_;
};

// Reads a decimal text into value × scale: digits, one separator (the whole separator string) and at most
// maxDecimals digits after it unless more are allowed (they are then cut). False for a text that is not such a
// number or whose value does not fit 32 bits.
bool ParseDecimalText(const std::u16string& text, int* value, int scale, int maxDecimals,
                      const std::u16string& separator, bool allowMoreDecimals);
// The text of value / scale with the given decimals (truncated) and separator; without decimals when
// omitZeroFraction is set and they are all zero.
std::u16string FormatDecimal(int value, int scale, int decimals, const std::u16string& separator,
                             bool omitZeroFraction);
// Moves a value half a unit of the last shown digit away from zero, within [minimum, maximum], so that the
// truncating FormatDecimal rounds.
int RoundDecimalForDisplay(int value, int maximum, int minimum, int scale, int decimals);

}  // namespace Qvui
