// The paper settings of a plug-in PDEV as the render record needs them: the "PaperSize" and "OutputPaperSize"
// keywords with their numbers ("*DdmMap:"), sizes ("PaperDimension") and printable areas ("ImageableArea"),
// their spooler form names, the default paper, and the user's margins ("SpecifyMargins" with the margin
// settings). CHLPaperUtility reads them through the PDEV's data manager; the free functions make one on the
// stack for each question.
//
// Units: "PaperDimension" and "ImageableArea" in thousandths of a millimetre; margins in tenths.
// Every reader answers 0 or false when the manager, the setting or the attribute is missing.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvpf {
class IDeviceModelMgr;
}

namespace Qvrend {

class COemPDEVUni;

// The paper numbers that are not papers of the list: a size the user gives, and the output paper that follows
// the input paper.
inline constexpr uint16_t kPaperDdmCustom = 256;
inline constexpr uint16_t kPaperDdmInitial = 267;

// The user's margins in the render record: the public DEVMODE's dmPaperSize (0 when it cannot be read), the
// paper's number, and the four margins in tenths of a millimetre; all zero when any margin cannot be read.
struct UserPaperMargins {
    uint16_t paperSize;
    uint16_t paperDdm;
    uint16_t left;
    uint16_t right;
    uint16_t top;
    uint16_t bottom;
};

class CHLPaperUtility {
public:
    // The manager is not owned; null makes every reader fail.
    explicit CHLPaperUtility(Qvpf::IDeviceModelMgr* manager) : manager_(manager) {}
    virtual ~CHLPaperUtility() = default;

    // "SpecifyMargins" reads "On".
    bool IsSpecifyMargins();
    // 0 when "PaperSize" cannot be read; kPaperDdmCustom for "SpecifySize"; else the option's "*DdmMap:"
    // number (kPaperDdmCustom when it cannot be read, 0 when it is not a number).
    uint16_t GetPaperSizeDdmValue();
    // The same for "OutputPaperSize", with kPaperDdmInitial for "INITIAL" and for the settings' own name of it,
    // "SameAsPaperSize"; another option's number is read from the "PaperSize" option of the same keyword.
    uint16_t GetOutputPaperSizeDdmValue();
    // The first "PaperSize" option whose "PaperDimension" lies within 1000 (exclusive) of both values and
    // whose number is neither 0 nor kPaperDdmCustom gives that number; else 0.
    uint16_t FindPaperSizeBySize(int32_t width, int32_t length);
    // The default option of "PaperSize" and its number; false when either cannot be read.
    bool GetDefaultPaperSize(uint16_t* value, std::string* keyword);
    // The option's "FormName" when its "FormType" is 0 or 1; else empty.
    std::u16string GetFormName(const std::string& keyword);
    // The margins of row 1 to 7 of the margin settings; false (margins all zero) when one cannot be read.
    bool BuildMargins(uint16_t paperSize, uint16_t paperDdm, int row, UserPaperMargins* margins);
    // With "SpecifyMarginsPaperSize" "On" the first of rows 1 to 6 whose paper is the keyword, else row 7 with
    // the number kPaperDdmCustom.
    bool SelectMargins(uint16_t paperSize, uint16_t paperDdm, const std::string& keyword, UserPaperMargins* margins);
    // "dmPaperSize", the paper's number and keyword, then SelectMargins.
    bool GetUserMargins(UserPaperMargins* margins);
    // The two numbers of "PaperDimension" of the "PaperSize" option.
    bool GetPaperDimension(const std::string& keyword, int32_t* width, int32_t* length);
    // The four numbers of "ImageableArea" of the "PaperSize" option, in their stored order.
    bool GetImageableArea(const std::string& keyword, int32_t values[4]);
    // "PaperDimension" of the "OutputPaperSize" option, else of the "PaperSize" option.
    bool GetOutputPaperDimension(const std::string& keyword, int32_t* width, int32_t* length);

private:
    Qvpf::IDeviceModelMgr* manager_;
};

// Free readers over a plug-in PDEV; each answers 0 when the PDEV or its data manager is missing.
// The "PaperSize" keyword into 32 bytes (terminated); 1 or 0.
int GetPaperSizeKeyword(COemPDEVUni* pdev, char keyword[32]);
// The "OutputPaperSize" keyword, or the "PaperSize" keyword when it is "INITIAL" or "SameAsPaperSize"; 1 or 0.
int GetOutputPaperSizeKeyword(COemPDEVUni* pdev, char keyword[32]);
// The default paper's number (9 when it cannot be read) and its keyword when it fits size bytes ("A4"
// without a PDEV).
uint16_t GetDefaultPaper(COemPDEVUni* pdev, char* keyword, size_t size);
// 1 when "SpecifyMargins" is "On" and the margins were read; else 0 (margins untouched).
int GetUserPaperMargins(COemPDEVUni* pdev, UserPaperMargins* margins);
// 1 when the paper has a form name, written into 32 characters (terminated).
int GetPaperFormName(COemPDEVUni* pdev, const char* keyword, WCHAR name[32]);
int GetPaperDimensionOf(COemPDEVUni* pdev, const char* keyword, int32_t* width, int32_t* length);
int GetImageableAreaOf(COemPDEVUni* pdev, const char* keyword, int32_t values[4]);
int GetOutputPaperDimensionOf(COemPDEVUni* pdev, const char* keyword, int32_t* width, int32_t* length);

}  // namespace Qvrend
