/*
 * Answers paper questions by reading options and their attributes as text through the device model
 * manager and parsing that text into numbers. CHLPaperUtility holds the lookup rules, and the free
 * functions fetch the manager from a PDEV, put a temporary utility over it and reduce the outcome
 * to 1, 0 or a paper number. A caller usually asks for a keyword first and then passes it back to
 * get the size, area or form name of that paper. Nothing is cached between calls, so the answers
 * follow the current settings and no call prepares another.
 */
#include "render/paper/HLPaperUtility.h"

#include <cstring>
#include <vector>

#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "render/pdev/OemPDEV.h"
#include "win/error.h"

namespace Qvrend {

namespace {

constexpr char kPaperSize[] = "PaperSize";
constexpr char kOutputPaperSize[] = "OutputPaperSize";
constexpr char kSpecifySize[] = "SpecifySize";
constexpr char kInitial[] = "INITIAL";
// The settings' own name of the output paper that follows the paper size.
constexpr char kSameAsPaperSize[] = "SameAsPaperSize";
constexpr char kDdmMap[] = "*DdmMap:";
constexpr char kNotDefined[] = "NotDefined";
// "PaperDimension" values closer than this (thousandths of a millimetre) name the same paper.
constexpr int32_t kSameSizeTolerance = 1000;
// Pairs with the "A4" keyword that GetDefaultPaper writes when there is no manager.
constexpr uint16_t kDefaultPaperDdm = 9;

// The margin settings: rows 1 to 6 apply to the paper their first setting names, row 7 to every paper.
struct MarginRow {
    // Null in row 7 alone, so this field must not be turned into a std::string for that row; the
    // loop in SelectMargins stops before it.
    const char* paper;
    const char* left;
    const char* right;
    const char* top;
    const char* bottom;
};
constexpr MarginRow kMarginRows[7] = {
    {"MarginsEntry1_PaperSize", "MarginsEntry1_Left", "MarginsEntry1_Right", "MarginsEntry1_Top",
     "MarginsEntry1_Bottom"},
    {"MarginsEntry2_PaperSize", "MarginsEntry2_Left", "MarginsEntry2_Right", "MarginsEntry2_Top",
     "MarginsEntry2_Bottom"},
    {"MarginsEntry3_PaperSize", "MarginsEntry3_Left", "MarginsEntry3_Right", "MarginsEntry3_Top",
     "MarginsEntry3_Bottom"},
    {"MarginsEntry4_PaperSize", "MarginsEntry4_Left", "MarginsEntry4_Right", "MarginsEntry4_Top",
     "MarginsEntry4_Bottom"},
    {"MarginsEntry5_PaperSize", "MarginsEntry5_Left", "MarginsEntry5_Right", "MarginsEntry5_Top",
     "MarginsEntry5_Bottom"},
    {"MarginsEntry6_PaperSize", "MarginsEntry6_Left", "MarginsEntry6_Right", "MarginsEntry6_Top",
     "MarginsEntry6_Bottom"},
    {nullptr, "Margins_Left", "Margins_Right", "Margins_Top", "Margins_Bottom"},
};
// Rows count from 1 while the table counts from 0, so row 7 is kMarginRows[6].
constexpr int kAllPapersRow = 7;

// The option's attribute as numbers; false when it cannot be read, has fewer than count values or one is not
// a number.
bool ReadNumbers(Qvpf::IDeviceModelMgr* manager, const char* feature, const std::string& option, const char* key,
                 size_t count, int32_t* out)
{
    std::vector<std::string> values;
    // Extra values are accepted and ignored; only a list shorter than count fails.
    if (!manager || FAILED(manager->GetOptionAttribute(feature, option, key, &values)) || values.size() < count)
        return false;
    // Numbers ahead of a bad one are already stored when this fails: "210000" followed by "x"
    // leaves out[0] at 210000 and returns false. Callers must not use the array after false.
    for (size_t i = 0; i < count; ++i)
        if (values[i].empty() || !Qvpf::ParseSigned(values[i].c_str(), &out[i])) return false;
    return true;
}

// The "*DdmMap:" number of the "PaperSize" option: kPaperDdmCustom when it cannot be read, 0 when it is not a
// number.
uint16_t DdmMapOf(Qvpf::IDeviceModelMgr* manager, const std::string& option)
{
    std::vector<std::string> values;
    // The manager is not checked here, so callers test it first.
    if (FAILED(manager->GetOptionAttribute(kPaperSize, option, kDdmMap, &values)) || values.empty())
        return kPaperDdmCustom;
    int32_t number = 0;
    if (values[0].empty() || !Qvpf::ParseSigned(values[0].c_str(), &number)) return 0;
    return static_cast<uint16_t>(number);
}

// Copies the text with its terminator into size bytes; false (nothing written) when it does not fit.
bool CopyKeyword(const std::string& text, char* out, size_t size)
{
    // An equal length is refused too, because the terminator needs a byte: 31 characters fit into
    // 32 bytes, 32 do not.
    if (!out || text.size() >= size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

Qvpf::IDeviceModelMgr* ManagerOf(COemPDEVUni* pdev) { return pdev ? pdev->GetDataManager() : nullptr; }

}  // namespace

bool CHLPaperUtility::IsSpecifyMargins()
{
    std::string value;
    // The comparison is exact, and a setting that cannot be read counts as off.
    return manager_ && SUCCEEDED(manager_->GetOption("SpecifyMargins", &value)) && value == "On";
}

uint16_t CHLPaperUtility::GetPaperSizeDdmValue()
{
    std::string option;
    if (!manager_ || FAILED(manager_->GetOption(kPaperSize, &option))) return 0;
    // Answered before the attribute lookup, since a size given by the user has no listed number to
    // look up.
    if (option == kSpecifySize) return kPaperDdmCustom;
    return DdmMapOf(manager_, option);
}

uint16_t CHLPaperUtility::GetOutputPaperSizeDdmValue()
{
    std::string option;
    if (!manager_ || FAILED(manager_->GetOption(kOutputPaperSize, &option))) return 0;
    if (option == kSpecifySize) return kPaperDdmCustom;
    if (option == kInitial || option == kSameAsPaperSize) return kPaperDdmInitial;
    // An output keyword without a readable number under "PaperSize" therefore comes back as
    // kPaperDdmCustom, which BuildOutputPaper turns into the description's custom paper.
    return DdmMapOf(manager_, option);
}

// The first match in the manager's order wins, not the nearest one, and the sides are not
// exchanged: 297000 x 210000 does not find a paper listed as 210000 x 297000.
uint16_t CHLPaperUtility::FindPaperSizeBySize(int32_t width, int32_t length)
{
    std::vector<std::string> options;
    if (!manager_ || FAILED(manager_->EnumOptions(std::string(kPaperSize), &options, 0))) return 0;
    for (const std::string& option : options) {
        int32_t size[2] = {};
        // An option without a readable size is passed over and does not end the search.
        if (!ReadNumbers(manager_, kPaperSize, option, "PaperDimension", 2, size)) continue;
        // The difference is taken in 64 bits because two extreme 32-bit values could overflow it.
        const int64_t dw = int64_t{size[0]} - width;
        const int64_t dl = int64_t{size[1]} - length;
        // For a paper listed as 210000 wide, a width of 210999 still matches and 211000 does not.
        if (dw <= -kSameSizeTolerance || dw >= kSameSizeTolerance || dl <= -kSameSizeTolerance ||
            dl >= kSameSizeTolerance)
            continue;
        const uint16_t number = DdmMapOf(manager_, option);
        // A paper of the right size but without a usable number is skipped, so a later option of
        // the same size can still answer.
        if (number != 0 && number != kPaperDdmCustom) return number;
    }
    return 0;
}

bool CHLPaperUtility::GetDefaultPaperSize(uint16_t* value, std::string* keyword)
{
    std::vector<std::string> defaults;
    if (!manager_ || !value || !keyword ||
        FAILED(manager_->GetFeatureAttribute(kPaperSize, "*DefaultOption:", &defaults)) || defaults.empty() ||
        defaults[0].empty())
        return false;
    std::vector<std::string> numbers;
    int32_t number = 0;
    // Stricter than DdmMapOf: a missing or malformed number fails here instead of becoming
    // kPaperDdmCustom or 0. Both outputs are written only after this check, so a failure leaves
    // them as they were.
    if (FAILED(manager_->GetOptionAttribute(kPaperSize, defaults[0], kDdmMap, &numbers)) || numbers.empty() ||
        numbers[0].empty() || !Qvpf::ParseSigned(numbers[0].c_str(), &number))
        return false;
    *value = static_cast<uint16_t>(number);
    *keyword = defaults[0];
    return true;
}

std::u16string CHLPaperUtility::GetFormName(const std::string& keyword)
{
    int32_t type = 0;
    // ReadNumbers also rejects a null manager, which is why the call below needs no check of its
    // own. An option without a "FormType" has no form name either.
    if (!ReadNumbers(manager_, kPaperSize, keyword, "FormType", 1, &type) || (type != 0 && type != 1)) return {};
    std::vector<std::string> names;
    if (FAILED(manager_->GetOptionAttribute(kPaperSize, keyword, "FormName", &names)) || names.empty()) return {};
    return Qvpf::Utf8ToWide(names[0]);
}

bool CHLPaperUtility::BuildMargins(uint16_t paperSize, uint16_t paperDdm, int row, UserPaperMargins* margins)
{
    // Bad arguments leave the margins untouched; only a failed read further down clears them.
    if (!margins || row < 1 || row > kAllPapersRow || !manager_) return false;
    const MarginRow& r = kMarginRows[row - 1];
    int values[4] = {};
    // This order must match the last four fields of UserPaperMargins, which are filled by position
    // below.
    const char* names[4] = {r.left, r.right, r.top, r.bottom};
    for (int i = 0; i < 4; ++i) {
        // All four or none: one unreadable margin clears the whole record, so no caller sees a mix
        // of read and missing sides.
        if (FAILED(manager_->GetOption(std::string(names[i]), &values[i]))) {
            *margins = {};
            return false;
        }
    }
    *margins = {paperSize,
                paperDdm,
                static_cast<uint16_t>(values[0]),
                static_cast<uint16_t>(values[1]),
                static_cast<uint16_t>(values[2]),
                static_cast<uint16_t>(values[3])};
    return true;
}

bool CHLPaperUtility::SelectMargins(uint16_t paperSize, uint16_t paperDdm, const std::string& keyword,
                                    UserPaperMargins* margins)
{
    if (!manager_) return false;
    std::string perPaper;
    // When this switch is off or cannot be read, rows 1 to 6 are not looked at.
    if (SUCCEEDED(manager_->GetOption("SpecifyMarginsPaperSize", &perPaper)) && perPaper == "On") {
        for (int row = 1; row < kAllPapersRow; ++row) {
            std::string paper;
            if (FAILED(manager_->GetOption(std::string(kMarginRows[row - 1].paper), &paper))) continue;
            // The first matching row decides. With row 1 for "A4" and row 2 for "A5", the keyword
            // "A5" takes row 2 and keeps paperDdm; if a margin of row 2 cannot be read the result
            // is false, without falling back to row 7. The "NotDefined" test keeps an unused row
            // from matching a keyword of that same text.
            if (paper != kNotDefined && paper == keyword) return BuildMargins(paperSize, paperDdm, row, margins);
        }
    }
    return BuildMargins(paperSize, kPaperDdmCustom, kAllPapersRow, margins);
}

bool CHLPaperUtility::GetUserMargins(UserPaperMargins* margins)
{
    if (!manager_ || !margins) return false;
    int paperSize = 0;
    // A missing dmPaperSize is not a failure: the margins are still read and the record carries 0.
    if (FAILED(manager_->GetOption(std::string("dmPaperSize"), &paperSize))) paperSize = 0;
    const uint16_t ddm = GetPaperSizeDdmValue();
    std::string keyword;
    // Without a keyword the search still runs, so the margins for all papers remain reachable.
    if (FAILED(manager_->GetOption(kPaperSize, &keyword))) keyword.clear();
    return SelectMargins(static_cast<uint16_t>(paperSize), ddm, keyword, margins);
}

bool CHLPaperUtility::GetPaperDimension(const std::string& keyword, int32_t* width, int32_t* length)
{
    int32_t size[2] = {};
    // The numbers go into a local array first, so the caller's values change only when both were
    // read.
    if (!width || !length || !ReadNumbers(manager_, kPaperSize, keyword, "PaperDimension", 2, size)) return false;
    *width = size[0];
    *length = size[1];
    return true;
}

bool CHLPaperUtility::GetImageableArea(const std::string& keyword, int32_t values[4])
{
    // Filled in place, unlike the dimension readers: after false the caller's array may hold some
    // of the new numbers.
    return values && ReadNumbers(manager_, kPaperSize, keyword, "ImageableArea", 4, values);
}

bool CHLPaperUtility::GetOutputPaperDimension(const std::string& keyword, int32_t* width, int32_t* length)
{
    int32_t size[2] = {};
    if (!width || !length) return false;
    // The second read runs only when the first fails, and it starts again at the first element, so
    // nothing of a half-read pair survives.
    if (!ReadNumbers(manager_, kOutputPaperSize, keyword, "PaperDimension", 2, size) &&
        !ReadNumbers(manager_, kPaperSize, keyword, "PaperDimension", 2, size))
        return false;
    *width = size[0];
    *length = size[1];
    return true;
}

int GetPaperSizeKeyword(COemPDEVUni* pdev, char keyword[32])
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    std::string option;
    if (!manager || FAILED(manager->GetOption(kPaperSize, &option))) return 0;
    // A keyword of 32 or more characters gives 0 and leaves the buffer as it was, never a
    // shortened name that could match another paper.
    return CopyKeyword(option, keyword, 32) ? 1 : 0;
}

int GetOutputPaperSizeKeyword(COemPDEVUni* pdev, char keyword[32])
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    std::string option;
    if (!manager || FAILED(manager->GetOption(kOutputPaperSize, &option))) return 0;
    // With "PaperSize" at "A4" and "OutputPaperSize" at "INITIAL", the caller receives "A4", a
    // keyword it can pass on to the size and form readers.
    if (option == kInitial || option == kSameAsPaperSize) return GetPaperSizeKeyword(pdev, keyword);
    return CopyKeyword(option, keyword, 32) ? 1 : 0;
}

uint16_t GetDefaultPaper(COemPDEVUni* pdev, char* keyword, size_t size)
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    if (!manager) {
        CopyKeyword("A4", keyword, size);
        return kDefaultPaperDdm;
    }
    uint16_t value = 0;
    std::string name;
    // The keyword is not written on this path, so a caller that reads it should pass a buffer that
    // is already terminated.
    if (!CHLPaperUtility(manager).GetDefaultPaperSize(&value, &name)) return kDefaultPaperDdm;
    // The result is ignored on purpose: the number is still valid when the keyword does not fit or
    // no buffer was given.
    CopyKeyword(name, keyword, size);
    return value;
}

int GetUserPaperMargins(COemPDEVUni* pdev, UserPaperMargins* margins)
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    if (!manager || !margins) return 0;
    CHLPaperUtility utility(manager);
    // The margins are read only when the switch is on; if one of them then cannot be read, the
    // answer is 0 and the record has been cleared.
    return utility.IsSpecifyMargins() && utility.GetUserMargins(margins) ? 1 : 0;
}

int GetPaperFormName(COemPDEVUni* pdev, const char* keyword, WCHAR name[32])
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    if (!manager || !keyword || !name) return 0;
    std::u16string form = CHLPaperUtility(manager).GetFormName(keyword);
    if (form.empty()) return 0;
    // A spooler form name has at most 31 characters; a longer one is no form of the spooler.
    if (form.size() > 31) return 0;
    // Clearing all 32 characters supplies the terminator, even after a name of 31, and leaves
    // nothing of an earlier name behind it.
    std::memset(name, 0, 32 * sizeof(WCHAR));
    std::memcpy(name, form.data(), form.size() * sizeof(WCHAR));
    return 1;
}

int GetPaperDimensionOf(COemPDEVUni* pdev, const char* keyword, int32_t* width, int32_t* length)
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    // The keyword is tested before the call because it becomes a std::string there, which must not
    // be built from null; null outputs are refused by the method itself.
    return manager && keyword && CHLPaperUtility(manager).GetPaperDimension(keyword, width, length) ? 1 : 0;
}

int GetImageableAreaOf(COemPDEVUni* pdev, const char* keyword, int32_t values[4])
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    return manager && keyword && CHLPaperUtility(manager).GetImageableArea(keyword, values) ? 1 : 0;
}

int GetOutputPaperDimensionOf(COemPDEVUni* pdev, const char* keyword, int32_t* width, int32_t* length)
{
    Qvpf::IDeviceModelMgr* manager = ManagerOf(pdev);
    return manager && keyword && CHLPaperUtility(manager).GetOutputPaperDimension(keyword, width, length) ? 1 : 0;
}

}  // namespace Qvrend
