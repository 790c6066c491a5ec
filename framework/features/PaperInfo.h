// Paper geometry for the dialogs, the favorites and the document events: the dimensions and margins of a
// paper option, the printable size of a source paper, the usable area of a destination paper after margin
// shift and poster tiling, the zoom that fits one onto the other, and the per-country regional paper
// defaults. Everything is read through the device-model manager; nothing here keeps state between calls.
//
// Lengths are thousandths of a millimetre. Papers are "PaperSize" option keywords; "SameAsPaperSize" stands
// for the current "PaperSize" option where a function says so.
#pragma once

#include <cstdint>
#include <string>

#include "framework/model/IDeviceModelMgr.h"

namespace Qvpf {

// The paper option's dimensions and margins as the manager answers them. Every number is 0 when its
// attribute cannot be read.
class CPaperInfo {
public:
    // A new object for the paper ("SameAsPaperSize" resolved to the current "PaperSize" option); the caller
    // deletes it. Null without a manager or when memory runs out.
    static CPaperInfo* Create(IDeviceModelMgr* manager, const std::string& paper);
    virtual ~CPaperInfo() = default;

    IDeviceModelMgr* manager = nullptr;  // not owned
    std::string paper;
    int32_t width = 0;
    int32_t length = 0;
    int32_t imageableWidth = 0;
    int32_t imageableLength = 0;
    int32_t leftMargin = 0;
    int32_t bottomMargin = 0;
    int32_t rightMargin = 0;
    int32_t topMargin = 0;

private:
    CPaperInfo() = default;
};

// The zoom in percent that fits the source paper's printable area onto the destination's usable area, the
// smaller of the two axes. 0 when either area cannot be computed, and also when either area has no extent
// (a width or length of 0 or less) or the zoom does not fit a 32-bit number: no zoom can be given then.
int32_t ComputeFitZoom(IDeviceModelMgr* manager, const std::string& sourcePaper, const std::string& destinationPaper);

// Printable width and length of a source paper into size[0], size[1]. False only when no paper information
// could be made; when the printable-size rule fails the output keeps what the caller put there.
bool GetPaperPrintableArea(IDeviceModelMgr* manager, const std::string& paper, int32_t size[2]);

// Usable width and length of a destination paper after margin shift and poster tiling. False when no paper
// information could be made.
bool ComputeMarginShift(IDeviceModelMgr* manager, const std::string& paper, int32_t size[2]);

// Columns and rows of "PosterMode" (text such as "2x2"). False when it cannot be read, has no "x" or ends
// with the "x".
bool GetPosterTiles(IDeviceModelMgr* manager, int16_t tiles[2]);

// The printable size of a paper whose information is given: the PostScript imageable area, else the paper
// less its printable origin on both sides, or the whole paper when "Margins" is "None". False (output
// unchanged) only when the PostScript imageable area cannot be read.
bool GetPrintableSizeOfPaper(IDeviceModelMgr* manager, const std::string& paper, const CPaperInfo& info,
                             int32_t size[2]);

// The paper's "*PrintableOrigin:" ("SameAsPaperSize" resolved) in thousandths of a millimetre. False when
// the attribute cannot be read; the outputs are then 0.
bool GetPrintableOrigin(IDeviceModelMgr* manager, const std::string& paper, int32_t* x, int32_t* y);

// The keyword (such as "*CustPrintableOriginX:") of ("PaperSize", "SpecifySize") in thousandths of a
// millimetre. False when it cannot be read; the output is then 0.
bool GetSpecifySizeOrigin(IDeviceModelMgr* manager, const std::string& keyword, int32_t* value);

// True when the feature's current option can be read and equals value exactly.
bool OptionEquals(IDeviceModelMgr* manager, const std::string& feature, const std::string& value);

// One row of the regional paper defaults: the Windows country number (LOCALE_ICOUNTRY) and the default
// options of "RegionalPaperSetting" and "SwitchPaperSize".
struct RegionalPaperDefaults {
    uint32_t country;
    const char* regionalPaperSetting;
    const char* switchPaperSize;
};

// The row for a country number, or null.
const RegionalPaperDefaults* FindRegionalDefaults(uint32_t country);
// The row of the user's country, or null (also when the locale cannot be read).
const RegionalPaperDefaults* FindCountryRegionalDefaults();
// Every row, in ascending country order.
const RegionalPaperDefaults* RegionalDefaultsTable(size_t* count);

// A GPD length in units of 1/1200 inch, in thousandths of a millimetre (v × 254 / 12, truncated; a result
// beyond 32 bits is held at the nearest 32-bit value).
int32_t GpdUnitsToMicrons(int32_t value);

// The largest number ReadGpdDecimal answers: a GPD number beyond 32 bits is held there, so that callers can
// still tell it from every 32-bit value and compute with it in 64 bits without overflow.
inline constexpr uint64_t kGpdNumberLimit = uint64_t{1} << 32;

// A GPD number: the decimal digits of text[from, to) after leading blanks (spaces and tabs), up to the first
// other character; 0 without digits (a sign is not a digit), at most kGpdNumberLimit.
uint64_t ReadGpdDecimal(const std::string& text, size_t from = 0, size_t to = std::string::npos);

// The two numbers of a GPD pair such as "PAIR(5100, 6600)": the first from after the first "(" (or the
// start) to the next ",", the second from after that comma to the next ")" (or the end); each read as
// ReadGpdDecimal reads it. A text without a comma gives its number and 0. Either output may be null.
void ReadNumberPair(const std::string& text, uint64_t* first, uint64_t* second);
// The same, each number held at the largest 32-bit value.
void ReadNumberPair(const std::string& text, int32_t* first, int32_t* second);

}  // namespace Qvpf
