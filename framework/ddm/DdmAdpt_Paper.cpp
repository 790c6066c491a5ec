#include "framework/ddm/DdmAdpt_Paper.h"

#include "framework/ddm/DdmAdptSupport.h"
#include "framework/features/Form.h"
#include "framework/features/PaperMapping.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr DDMID kOutputPaperSizeId = 262;
constexpr DDMID kNupTypeId = 264;
constexpr DDMID kPageComposeTypeId = 321;
constexpr DDMID kMixPageOrientationId = 328;

constexpr char kPaperSize[] = "PaperSize";
constexpr char kOutputPaperSize[] = "OutputPaperSize";
constexpr char kFitToNewPage[] = "FitToNewPage";
constexpr char kBookletOutputPaperSize[] = "BookletOutputPaperSize";
constexpr char kBookletFitToNewPage[] = "BookletFitToNewPage";
constexpr char kSameAsPaperSize[] = "SameAsPaperSize";
constexpr char kPdlKind[] = "PDLKind";

// The long papers that a write of 311 or 312 chooses as output size; they are never read back as these codes.
struct LongPaperRow {
    int code;
    const char* keyword;
};
constexpr LongPaperRow kLongPapers[] = {{311, "LONG_A"}, {312, "LONG_B"}};

struct PerfectBindingRow {
    DDMID id;
    const char* feature;
};
constexpr PerfectBindingRow kPerfectBindingRows[] = {
    {29280, "FinishingSize"},
    {29277, "BodyPaperSize"},
    {29299, "CoverPaperSize"},
};

// Custom forms: width, length and name ranges of 20 forms each.
constexpr DDMID kFormWidthFirst = 5889;
constexpr DDMID kFormLengthFirst = 5909;
constexpr DDMID kFormNameFirst = 5929;
constexpr DDMID kFormCount = 20;
// Form sizes are kept in thousandths of a millimetre; the ids give tenths.
constexpr int32_t kThousandthsPerTenth = 100;

// N-up codes of id 264: "MultipleUp" with "ImageOrder". A row with a null order matches any order.
struct NupRow {
    int code;
    int pages;  // 0 "None", 2 "2Up", 3 more than two pages
    const char* order;
};
constexpr NupRow kNupRows[] = {
    {0, 0, nullptr},        {2, 2, "Converse_Horz"}, {1, 2, nullptr}, {3, 3, "Regular_Horz"},
    {4, 3, "Regular_Vert"}, {5, 3, "Converse_Horz"}, {6, 3, nullptr},
};
// The image order each code writes, by code.
constexpr const char* kNupWrittenOrder[] = {
    "Regular_Horz", "Regular_Horz", "Converse_Horz", "Regular_Horz", "Regular_Vert", "Converse_Horz", "Converse_Vert",
};
constexpr int kNupMaxCode = 6;

// Page composition codes of id 321.
constexpr int kComposeNone = 0;
constexpr int kComposePoster = 1;
constexpr int kComposeBooklet = 2;

// Mixed page orientation codes of id 328.
constexpr int kOrientationLandscapeSpecial = 0;
constexpr int kOrientationPortrait = 1;
constexpr int kOrientationLandscape = 2;

// The forms of the manager's form database, shared ones first; false when there is no database.
bool ListForms(CDeviceModelMgr* manager, std::vector<FormRecord>* forms)
{
    CForm* database = CForm::GetInstance(manager);
    if (!database) return false;
    database->EnumForms(forms, kEnumCommonForms | kEnumLocalForms, /*remaining=*/false);
    return true;
}

// The position n of an id in a range of kFormCount ids starting at first, or -1.
int FormIndex(DDMID id, DDMID first) { return id >= first && id < first + kFormCount ? id - first : -1; }

// The first option whose code (by codeOf) is the value.
template <typename CodeOf>
bool FindOptionByCode(const std::vector<std::string>& options, int value, CodeOf codeOf, std::string* found)
{
    for (const std::string& option : options) {
        if (codeOf(option) != value) continue;
        *found = option;
        return true;
    }
    return false;
}

// The "*DdmMap:" numbers of the "PaperSize" options named like the feature's options (without skip), in
// option order; options without a number are left out.
void AppendMappedPaperCodes(CDeviceModelMgr* manager, const char* feature, const char* skip, std::vector<int>* values)
{
    std::vector<std::string> options;
    if (!ListDdmOptions(manager, feature, &options)) return;
    for (const std::string& option : options) {
        int number = 0;
        if (skip && option == skip) continue;
        if (GetOptionDdmNumber(manager, kPaperSize, option, &number)) values->push_back(number);
    }
}

}  // namespace

// CDdmAdpt_OutputPaperSize -----------------------------------------------------------------------------------------

CDdmAdpt_OutputPaperSize::CDdmAdpt_OutputPaperSize(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_OutputPaperSize::GetIds(std::vector<DDMID>* ids) { ids->push_back(kOutputPaperSizeId); }

HRESULT CDdmAdpt_OutputPaperSize::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    if (id != kOutputPaperSizeId) return E_FAIL;
    // Outside the printer's own description language the job is fitted only while "FitToNewPage" is on.
    std::string kind, fit;
    if (SUCCEEDED(ReadOption(devmode, size, kPdlKind, &kind)) && kind != "RKQ" &&
        SUCCEEDED(ReadOption(devmode, size, kFitToNewPage, &fit)) && fit == "Off") {
        *value = kDdmOutputSameAsPaper;
        return S_OK;
    }
    std::string output;
    if (FAILED(ReadOption(devmode, size, kOutputPaperSize, &output))) return E_FAIL;
    *value = output == kSameAsPaperSize ? kDdmOutputSameAsPaper : GetPaperCode(Manager(), output);
    return S_OK;
}

HRESULT CDdmAdpt_OutputPaperSize::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kOutputPaperSizeId) return E_FAIL;
    if (value == kDdmOutputSameAsPaper) {
        // Without a readable kind the size alone is read back (as under the own language), so the size is what
        // goes back to the paper's.
        std::string kind;
        const bool fitting = SUCCEEDED(ReadOption(devmode, size, kPdlKind, &kind)) && kind != "RKQ";
        return fitting ? WriteListedOption(this, Manager(), devmode, size, kFitToNewPage, "Off")
                       : WriteListedOption(this, Manager(), devmode, size, kOutputPaperSize, kSameAsPaperSize);
    }
    std::string keyword;
    for (const LongPaperRow& row : kLongPapers)
        if (row.code == value) keyword = row.keyword;
    if (keyword.empty()) {
        if (value == kDdmPaperUnmapped) return AnswerUnchangedWrite(this, devmode, size, id, value);
        std::vector<std::string> papers;
        if (!ListDdmOptions(Manager(), kPaperSize, &papers)) return E_FAIL;
        auto code = [&](const std::string& paper) { return GetPaperCode(Manager(), paper); };
        if (!FindOptionByCode(papers, value, code, &keyword)) return E_FAIL;
    }
    // The size first, so that a size the feature refuses leaves fitting as it was. Fitting itself may be
    // missing where the description language fits by the output size alone.
    if (HRESULT hr = WriteListedOption(this, Manager(), devmode, size, kOutputPaperSize, keyword.c_str()); FAILED(hr))
        return hr;
    WriteOption(devmode, size, kFitToNewPage, "On");
    return S_OK;
}

bool CDdmAdpt_OutputPaperSize::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kOutputPaperSizeId) return false;
    values->push_back(kDdmOutputSameAsPaper);
    AppendMappedPaperCodes(Manager(), kOutputPaperSize, kSameAsPaperSize, values);
    return true;
}

// CDdmAdpt_OutputPaperSize_PS --------------------------------------------------------------------------------------

CDdmAdpt_OutputPaperSize_PS::CDdmAdpt_OutputPaperSize_PS(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_OutputPaperSize_PS::GetIds(std::vector<DDMID>* ids) { ids->push_back(kOutputPaperSizeId); }

HRESULT CDdmAdpt_OutputPaperSize_PS::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    if (id != kOutputPaperSizeId) return E_FAIL;
    *value = kDdmOutputSameAsPaper;
    std::string fit, output;
    int number = 0;
    if (SUCCEEDED(ReadOption(devmode, size, kBookletFitToNewPage, &fit)) && fit == "On" &&
        SUCCEEDED(ReadOption(devmode, size, kBookletOutputPaperSize, &output)) &&
        GetOptionDdmNumber(Manager(), kBookletOutputPaperSize, output, &number)) {
        *value = number;
    } else if (SUCCEEDED(ReadOption(devmode, size, kFitToNewPage, &fit)) && fit == "On" &&
               SUCCEEDED(ReadOption(devmode, size, kOutputPaperSize, &output))) {
        *value = GetOptionDdmNumber(Manager(), kPaperSize, output, &number) ? number : kDdmPaperUnmapped;
    }
    return S_OK;
}

HRESULT CDdmAdpt_OutputPaperSize_PS::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kOutputPaperSizeId) return E_FAIL;
    // A printer without booklet fitting has it off: its output size is still written.
    std::string bookletFit;
    const bool booklet = SUCCEEDED(ReadOption(devmode, size, kBookletFitToNewPage, &bookletFit)) &&
                         bookletFit != "Off";
    if (value == kDdmOutputSameAsPaper) {
        // Both fittings go off; with only the booklet's off the plain output size would still be read back.
        if (booklet)
            if (HRESULT hr = WriteListedOption(this, Manager(), devmode, size, kBookletFitToNewPage, "Off");
                FAILED(hr))
                return hr;
        std::string fit;
        if (!booklet || (SUCCEEDED(ReadOption(devmode, size, kFitToNewPage, &fit)) && fit != "Off"))
            return WriteListedOption(this, Manager(), devmode, size, kFitToNewPage, "Off");
        return S_OK;
    }
    if (value == kDdmPaperUnmapped) return AnswerUnchangedWrite(this, devmode, size, id, value);
    const char* feature = booklet ? kBookletOutputPaperSize : kOutputPaperSize;
    std::vector<std::string> options;
    if (!ListDdmOptions(Manager(), feature, &options)) return E_FAIL;
    auto code = [&](const std::string& option) {
        int number = 0;
        return GetOptionDdmNumber(Manager(), feature, option, &number) ? number : -1;
    };
    std::string keyword;
    if (value < 0 || !FindOptionByCode(options, value, code, &keyword)) return E_FAIL;
    if (HRESULT hr = WriteListedOption(this, Manager(), devmode, size, feature, keyword.c_str());
        FAILED(hr) || booklet)
        return hr;
    WriteOption(devmode, size, kFitToNewPage, "On");
    return S_OK;
}

bool CDdmAdpt_OutputPaperSize_PS::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kOutputPaperSizeId) return false;
    AppendMappedPaperCodes(Manager(), kOutputPaperSize, kSameAsPaperSize, values);
    return true;
}

// CDdmAdpt_PaperSize_PerfectBinding --------------------------------------------------------------------------------

namespace {

const char* PerfectBindingFeature(DDMID id)
{
    for (const PerfectBindingRow& row : kPerfectBindingRows)
        if (row.id == id) return row.feature;
    return nullptr;
}

}  // namespace

CDdmAdpt_PaperSize_PerfectBinding::CDdmAdpt_PaperSize_PerfectBinding(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_PaperSize_PerfectBinding::GetIds(std::vector<DDMID>* ids)
{
    for (const PerfectBindingRow& row : kPerfectBindingRows) ids->push_back(row.id);
}

HRESULT CDdmAdpt_PaperSize_PerfectBinding::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    const char* feature = PerfectBindingFeature(id);
    std::string option;
    if (!feature || FAILED(ReadOption(devmode, size, feature, &option))) return E_FAIL;
    *value = GetPaperCode(Manager(), option);
    return S_OK;
}

HRESULT CDdmAdpt_PaperSize_PerfectBinding::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    const char* feature = PerfectBindingFeature(id);
    if (!feature) return E_FAIL;
    if (value == kDdmPaperUnmapped) return AnswerUnchangedWrite(this, devmode, size, id, value);
    std::vector<std::string> options;
    if (!ListDdmOptions(Manager(), feature, &options)) return E_FAIL;
    std::string option;
    auto code = [&](const std::string& paper) { return GetPaperCode(Manager(), paper); };
    if (!FindOptionByCode(options, value, code, &option)) return E_FAIL;
    return WriteListedOption(this, Manager(), devmode, size, feature, option.c_str());
}

bool CDdmAdpt_PaperSize_PerfectBinding::GetValueList(DDMID id, std::vector<int>* values)
{
    const char* feature = PerfectBindingFeature(id);
    if (!values || !feature) return false;
    AppendMappedPaperCodes(Manager(), feature, nullptr, values);
    return true;
}

// CDdmAdpt_CustomPaperSize -----------------------------------------------------------------------------------------

CDdmAdpt_CustomPaperSize::CDdmAdpt_CustomPaperSize(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Integer)
{
}

void CDdmAdpt_CustomPaperSize::GetIds(std::vector<DDMID>* ids)
{
    for (DDMID id = kFormWidthFirst; id < kFormLengthFirst + kFormCount; ++id) ids->push_back(id);
}

HRESULT CDdmAdpt_CustomPaperSize::GetValue(PDEVMODEW, DWORD, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    const int width = FormIndex(id, kFormWidthFirst);
    const int length = FormIndex(id, kFormLengthFirst);
    if (width < 0 && length < 0) return E_FAIL;
    std::vector<FormRecord> forms;
    if (!ListForms(Manager(), &forms)) return E_FAIL;
    const size_t n = static_cast<size_t>(width >= 0 ? width : length);
    // A form that does not exist has no size: 0, not a failure, so that the render side lists it as empty.
    *value = n >= forms.size() ? 0 : (width >= 0 ? forms[n].width : forms[n].length) / kThousandthsPerTenth;
    return S_OK;
}

HRESULT CDdmAdpt_CustomPaperSize::SetValue(PDEVMODEW, DWORD, DDMID id, int)
{
    // Forms change through the form dialog only.
    return FormIndex(id, kFormWidthFirst) >= 0 || FormIndex(id, kFormLengthFirst) >= 0 ? S_FALSE : E_FAIL;
}

// CDdmAdpt_CustomPaperName -----------------------------------------------------------------------------------------

CDdmAdpt_CustomPaperName::CDdmAdpt_CustomPaperName(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Text, /*byteSize=*/64)
{
}

void CDdmAdpt_CustomPaperName::GetIds(std::vector<DDMID>* ids)
{
    for (DDMID id = kFormNameFirst; id < kFormNameFirst + kFormCount; ++id) ids->push_back(id);
}

HRESULT CDdmAdpt_CustomPaperName::GetText(PDEVMODEW, DWORD, DDMID id, std::u16string* text)
{
    if (!text) return E_POINTER;
    const int n = FormIndex(id, kFormNameFirst);
    if (n < 0) return E_FAIL;
    std::vector<FormRecord> forms;
    if (!ListForms(Manager(), &forms)) return E_FAIL;
    text->clear();
    if (static_cast<size_t>(n) >= forms.size()) return S_OK;
    // A spooler form may carry a longer name than a DEVMODE's form name holds; it is cut at a character
    // boundary to the 31 units that fit with the terminator.
    *text = forms[static_cast<size_t>(n)].formName;
    if (text->size() > kMaxFormNameLength) {
        size_t keep = kMaxFormNameLength;
        const char16_t last = (*text)[keep - 1];
        if (last >= 0xD800 && last <= 0xDBFF) --keep;  // a high surrogate without its partner
        text->resize(keep);
    }
    return S_OK;
}

HRESULT CDdmAdpt_CustomPaperName::SetText(PDEVMODEW, DWORD, DDMID id, const std::u16string&)
{
    return FormIndex(id, kFormNameFirst) >= 0 ? S_FALSE : E_FAIL;
}

// CDdmAdpt_NupType -------------------------------------------------------------------------------------------------

CDdmAdpt_NupType::CDdmAdpt_NupType(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_NupType::GetIds(std::vector<DDMID>* ids)
{
    if (!decided_) {
        decided_ = true;
        // A kind that cannot be read counts as not "PS", as it does for the adapter set.
        std::string kind, os;
        if (Manager()) {
            const bool ps = SUCCEEDED(Manager()->GetOption(std::string(kPdlKind), &kind)) && kind == "PS";
            answers_ = !ps || (SUCCEEDED(Manager()->GetOption(std::string("OSType"), &os)) && os == "WindowsVista");
        }
    }
    if (answers_) ids->push_back(kNupTypeId);
}

HRESULT CDdmAdpt_NupType::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    if (id != kNupTypeId) return E_FAIL;
    std::string pagesText, order;
    if (FAILED(ReadOption(devmode, size, "MultipleUp", &pagesText)) ||
        FAILED(ReadOption(devmode, size, "ImageOrder", &order)))
        return E_FAIL;
    const int pages = pagesText == "None" ? 0 : pagesText == "2Up" ? 2 : 3;
    for (const NupRow& row : kNupRows) {
        if (row.pages != pages || (row.order && order != row.order)) continue;
        *value = row.code;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CDdmAdpt_NupType::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kNupTypeId || value < 0 || value > kNupMaxCode) return E_FAIL;
    // The number of pages per sheet is the application's or the user's choice; only the order is taken.
    return WriteListedOption(this, Manager(), devmode, size, "ImageOrder", kNupWrittenOrder[value]);
}

bool CDdmAdpt_NupType::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kNupTypeId) return false;
    for (int code = 0; code <= kNupMaxCode; ++code) values->push_back(code);
    return true;
}

// CDdmAdpt_PageComposeType -----------------------------------------------------------------------------------------

CDdmAdpt_PageComposeType::CDdmAdpt_PageComposeType(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_PageComposeType::GetIds(std::vector<DDMID>* ids) { ids->push_back(kPageComposeTypeId); }

HRESULT CDdmAdpt_PageComposeType::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    std::string layout;
    if (id != kPageComposeTypeId || FAILED(ReadOption(devmode, size, "PageLayout", &layout))) return E_FAIL;
    *value = layout == "Booklet" ? kComposeBooklet : layout == "Poster" ? kComposePoster : kComposeNone;
    return S_OK;
}

HRESULT CDdmAdpt_PageComposeType::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kPageComposeTypeId) return E_FAIL;
    const char* booklet = "Off";
    const char* layout = "None";
    switch (value) {
    case kComposePoster: {
        std::string kind;
        if (FAILED(Manager()->GetOption(std::string(kPdlKind), &kind)) || kind == "PS") return E_FAIL;
        layout = "Poster";
        break;
    }
    case kComposeBooklet:
        booklet = "On";
        layout = "Booklet";
        break;
    case kComposeNone: break;
    default: return E_FAIL;
    }
    // "BookletLayout" only follows "PageLayout", which alone is read back; a layout the printer lacks is refused
    // before either is written.
    if (!IsOptionListed("PageLayout", layout)) return E_FAIL;
    WriteOption(devmode, size, "BookletLayout", booklet);
    return WriteListedOption(this, Manager(), devmode, size, "PageLayout", layout);
}

bool CDdmAdpt_PageComposeType::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kPageComposeTypeId) return false;
    values->push_back(kComposeNone);
    values->push_back(kComposeBooklet);
    std::string kind;
    if (SUCCEEDED(Manager()->GetOption(std::string(kPdlKind), &kind)) && kind == "RKQ")
        values->push_back(kComposePoster);
    return true;
}

// CDdmAdpt_MixPageOrientation --------------------------------------------------------------------------------------

namespace {

int LandscapeCode(CDeviceModelMgr* manager, PDEVMODEW devmode, DWORD size)
{
    const uint32_t model = ReadDdmModelNumber(manager, devmode, size);
    return IsSpecialPaperId(static_cast<uint16_t>(model & 0xFFF0)) ? kOrientationLandscapeSpecial
                                                                   : kOrientationLandscape;
}

}  // namespace

CDdmAdpt_MixPageOrientation::CDdmAdpt_MixPageOrientation(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_MixPageOrientation::GetIds(std::vector<DDMID>* ids) { ids->push_back(kMixPageOrientationId); }

HRESULT CDdmAdpt_MixPageOrientation::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    std::string orientation;
    if (id != kMixPageOrientationId || FAILED(ReadOption(devmode, size, "MixPageOrientation", &orientation)))
        return E_FAIL;
    *value = orientation == "Landscape" ? LandscapeCode(Manager(), devmode, size) : kOrientationPortrait;
    return S_OK;
}

HRESULT CDdmAdpt_MixPageOrientation::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kMixPageOrientationId || value < kOrientationLandscapeSpecial || value > kOrientationLandscape)
        return E_FAIL;
    // The landscape code of the other model kind stands for portrait, as the printer reads it.
    const bool landscape = value == LandscapeCode(Manager(), devmode, size);
    return WriteListedOption(this, Manager(), devmode, size, "MixPageOrientation",
                             landscape ? "Landscape" : "Portrait");
}

bool CDdmAdpt_MixPageOrientation::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kMixPageOrientationId) return false;
    values->push_back(LandscapeCode(Manager(), nullptr, 0));
    values->push_back(kOrientationPortrait);
    return true;
}

}  // namespace Qvpf
