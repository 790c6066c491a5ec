#include "render/paper/PaperRecords.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "render/description/DescriptionReader.h"
#include "render/driverfiles/DriverFiles.h"
#include "render/items/DdmItems.h"
#include "render/output/JobSettingAccessors.h"
#include "render/paper/HLPaperUtility.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "windows.h"

namespace Qvrend {

namespace {

// Setting items the papers read.
constexpr DdmId kItemOrientation = 7;
constexpr DdmId kItemFormNumber = 8;
constexpr DdmId kItemCustomLength = 9;
constexpr DdmId kItemCustomWidth = 10;
constexpr DdmId kItemFormName = 19;
constexpr DdmId kItemOutputPaper = 262;
constexpr DdmId kItemEdgeToEdge = 383;
constexpr DdmId kItemUserMargins = 387;
constexpr DdmId kItemFullBleed = 473;

// Bits of setting item 6.
constexpr uint32_t kFlagFormByNumber = 0x2;
constexpr uint32_t kFlagCustomSize = 0x4 | 0x8;
constexpr uint32_t kFlagFormName = 0x10000;

constexpr uint16_t kOrientationPortrait = 1;
constexpr uint16_t kOrientationLandscape = 2;
// A description paper whose size pair holds this width or length takes its size from the default paper.
constexpr WORD kVariableSizeMarker = 0xFFFF;
// Keywords of the model's own custom papers, which FindPaperSizeBySize must not take for a listed paper.
constexpr char kCustomPaperPrefix[] = "QVC";
constexpr size_t kFormNameCapacity = 32;
// The longest side a paper of the settings may have, in thousandths of a millimetre, and of a custom size in
// tenths: lengths beyond them come from a damaged description or DEVMODE, and taking them would overflow the
// record's units.
constexpr int32_t kMaxPaperThousandths = 10000000;
constexpr LONG kMaxCustomTenths = 0xFFFF;

bool IsPaperLength(int32_t v) { return v > 0 && v <= kMaxPaperThousandths; }

// The four margins of a description paper in tenths of a millimetre: the first margins pair holds the left and
// the bottom margin, the second the right and the top margin.
struct PaperMargins {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

PaperMargins MarginsOf(const DescriptionPaperRecord* paper, bool edge)
{
    if (edge || !paper) return {};
    return {paper->marginsFirst.x, paper->marginsSecond.y, paper->marginsSecond.x, paper->marginsFirst.y};
}

void ReleasePaper(DescriptionPaperRecord** paper)
{
    DescriptionRecord* record = *paper;
    FreeDescriptionRecord(&record, -1);
    *paper = nullptr;
}

// The rectangle of a paper width x length (tenths) less the margins, into the record.
void SetRectangle(PaperRecord* out, LONG width, LONG length, const PaperMargins& m)
{
    out->left = TenthsToPaperUnits(m.left);
    out->top = TenthsToPaperUnits(m.top);
    out->right = TenthsToPaperUnits(width - m.right);
    out->bottom = TenthsToPaperUnits(length - m.bottom);
}

bool IsFixedSize(const DescriptionPaperRecord* paper)
{
    return paper->paperSize.x == paper->paperSizeSecond.x && paper->paperSize.y == paper->paperSizeSecond.y;
}

bool HasVariableSize(const DescriptionPaperRecord* paper)
{
    return paper->paperSize.x == kVariableSizeMarker || paper->paperSize.y == kVariableSizeMarker;
}


void SetFormName(PaperRecord* out, const std::u16string& name)
{
    std::memset(out->formName, 0, sizeof out->formName);
    const size_t n = name.size() < kFormNameCapacity - 1 ? name.size() : kFormNameCapacity - 1;
    std::memcpy(out->formName, name.data(), n * sizeof(WCHAR));
}

// What the papers are built from: the record, its PDEV and description files, and the settings they read.
struct PaperContext {
    RenderPdev* record;
    COemPDEVUni* pdev;
    DescriptionFile* ddd;
    DescriptionFile* cdd;
    uint32_t flags;
    bool edge;

    explicit PaperContext(RenderPdev* r)
        : record(r),
          pdev(r->oemPdev),
          ddd(r->dddFile),
          cdd(r->cddFile),
          flags(GetSettingFlags(r)),
          edge(GetSettingNumber(r, kItemEdgeToEdge, 0, 0) == 1)
    {
    }

    DescriptionPaperRecord* Find(WORD id) const
    {
        DescriptionPaperRecord* paper = nullptr;
        return FindPaperRecordById(ddd, cdd, id, &paper) == kDescriptionOk ? paper : nullptr;
    }
};

// The rectangle rules of a custom size a x b (tenths): the description's custom paper gives the margins and
// the largest printable size, and the model's unit of user sizes ("*RMUserPaperUnit:") takes the remainder of
// each side off the right and bottom margins.
bool ApplyCustomRectangle(const PaperContext& c, LONG a, LONG b, PaperRecord* out)
{
    DescriptionPaperRecord* custom = c.Find(kDescriptionCustomPaperId);
    if (!custom) return false;
    const PaperMargins m = MarginsOf(custom, c.edge);
    const LONG maxWidth = custom->printableLargest.x;
    const LONG maxLength = custom->printableLargest.y;
    ReleasePaper(&custom);
    char unitText[32] = {};
    if (!GetSettingValue(c.pdev, "*RMUserPaperUnit:", sizeof unitText, unitText)) return false;
    const LONG unit = static_cast<LONG>(Qvpf::StringToUInt(unitText));

    PaperMargins r = m;
    if (a > maxWidth + m.right + m.left) {
        r.right = (a - maxWidth) / 2;
        r.left = (a - maxWidth + 1) / 2;
    }
    if (b > maxLength + m.bottom + m.top) {
        r.bottom = (b - maxLength) / 2;
        r.top = (b - maxLength + 1) / 2;
    }
    if (unit > 1) {
        r.right += a % unit;
        r.bottom += b % unit;
    }
    SetRectangle(out, a, b, r);
    return true;
}

// The custom-size build for a x b (tenths), first through the spooler form of the record's form name when one
// is given.
bool BuildCustomSize(const PaperContext& c, LONG a, LONG b, bool withFormName, PaperRecord* out)
{
    if (withFormName && out->formName[0]) {
        std::vector<BYTE> forms;
        DWORD bytes = 0, count = 0;
        if (EnumFormsAlloc(c.record->printerHandle, &forms, &bytes, &count) == kFormOk) {
            const auto* list = reinterpret_cast<const FORM_INFO_1W*>(forms.data());
            for (DWORD i = 0; i < count && (i + 1) * sizeof(FORM_INFO_1W) <= bytes; ++i) {
                if (!list[i].pName || lstrcmpiW(list[i].pName, out->formName) != 0) continue;
                if (!IsPaperLength(list[i].Size.cx) || !IsPaperLength(list[i].Size.cy)) break;
                out->width = ThousandthsToPaperUnits(list[i].Size.cx);
                out->length = ThousandthsToPaperUnits(list[i].Size.cy);
                if (ApplyCustomRectangle(c, qvp::MicronsToTenths(list[i].Size.cx),
                                         qvp::MicronsToTenths(list[i].Size.cy), out))
                    return true;
                break;
            }
        }
    }
    if (a <= 0 || b <= 0 || a > kMaxCustomTenths || b > kMaxCustomTenths) return false;
    out->width = TenthsToPaperUnits(a);
    out->length = TenthsToPaperUnits(b);
    return ApplyCustomRectangle(c, a, b, out);
}

// Step 6 of the input paper: the description's custom paper stays in the record.
bool KeepCustomPaper(const PaperContext& c, PaperRecord* out)
{
    out->paper = c.Find(kDescriptionCustomPaperId);
    out->defaultPaper = 0;
    return out->paper != nullptr;
}

// The default paper's size and rectangle; the description paper is not kept.
bool UseDefaultPaper(const PaperContext& c, PaperRecord* out)
{
    char keyword[32] = {};
    DescriptionPaperRecord* paper = c.Find(GetDefaultPaper(c.pdev, keyword, sizeof keyword));
    if (!paper) return false;
    out->width = TenthsToPaperUnits(paper->paperSize.x);
    out->length = TenthsToPaperUnits(paper->paperSize.y);
    SetRectangle(out, paper->paperSize.x, paper->paperSize.y, MarginsOf(paper, c.edge));
    out->defaultPaper = 1;
    ReleasePaper(&paper);
    return true;
}

// Input step 2: a listed paper whose spooler form is there, of fixed size in the description.
bool TryListedPaper(const PaperContext& c, uint16_t ddm, PaperRecord* out)
{
    if (ddm == 0 || ddm == kPaperDdmCustom) return false;
    DescriptionPaperRecord* paper = c.Find(ddm);
    if (!paper) return false;
    FormRect form;
    if (out->formName[0] && GetFormRect(c.record->printerHandle, out->formName, 0, &form) == kFormOk) {
        int32_t w = 0, l = 0;
        if (GetPaperDimensionOf(c.pdev, out->keyword, &w, &l) && IsPaperLength(w) && IsPaperLength(l)) {
            out->width = ThousandthsToPaperUnits(w);
            out->length = ThousandthsToPaperUnits(l);
        } else {
            // Without the setting's size the form's own stands: a paper of size 0 would be no paper.
            out->width = TenthsToPaperUnits(form.width);
            out->length = TenthsToPaperUnits(form.height);
        }
        if (IsFixedSize(paper)) {
            SetRectangle(out, form.width, form.height, MarginsOf(paper, c.edge));
            out->paper = paper;
            out->defaultPaper = 0;
            return true;
        }
    }
    ReleasePaper(&paper);
    return false;
}

enum class SettingsPaper { Listed, Custom, Unreadable };

// Input step 3: the size and printable area the settings give.
SettingsPaper TrySettingsPaper(const PaperContext& c, PaperRecord* out)
{
    int32_t w = 0, l = 0;
    int32_t area[4] = {};
    if (!GetPaperDimensionOf(c.pdev, out->keyword, &w, &l) || !IsPaperLength(w) || !IsPaperLength(l))
        return SettingsPaper::Unreadable;
    out->width = ThousandthsToPaperUnits(w);
    out->length = ThousandthsToPaperUnits(l);
    if (!GetImageableAreaOf(c.pdev, out->keyword, area) || !IsPaperLength(area[0]) || !IsPaperLength(area[1]) ||
        !IsPaperLength(area[2]) || !IsPaperLength(area[3]))
        return SettingsPaper::Unreadable;
    // The settings list the area as top, bottom, right, left in the paper's upward coordinates.
    out->left = ThousandthsToPaperUnits(area[3]);
    out->top = ThousandthsToPaperUnits(area[1]);
    out->right = ThousandthsToPaperUnits(area[2]);
    out->bottom = ThousandthsToPaperUnits(area[0]);
    if (std::strncmp(out->keyword, kCustomPaperPrefix, sizeof kCustomPaperPrefix - 1) != 0) {
        const uint16_t ddm = CHLPaperUtility(c.pdev->GetDataManager()).FindPaperSizeBySize(w, l);
        if (ddm != 0) {
            if (DescriptionPaperRecord* paper = c.Find(ddm)) {
                out->paper = paper;
                out->defaultPaper = 0;
                return SettingsPaper::Listed;
            }
        }
    }
    return SettingsPaper::Custom;
}

// Input steps 4 and 5: the custom-size settings, the spooler form of the form name, the form by number.
bool TryCustomSettings(const PaperContext& c, PaperRecord* out)
{
    if (c.flags & kFlagCustomSize) {
        const LONG width = static_cast<LONG>(GetSettingNumber(c.record, kItemCustomWidth, 0, 0));
        const LONG length = static_cast<LONG>(GetSettingNumber(c.record, kItemCustomLength, 0, 0));
        if (width != 0 && length != 0 && BuildCustomSize(c, width, length, false, out)) return true;
    }
    FormRect form;
    if ((c.flags & kFlagFormName) && out->formName[0] &&
        GetFormRect(c.record->printerHandle, out->formName, 0, &form) == kFormOk &&
        BuildCustomSize(c, form.width, form.height, true, out))
        return true;
    const uint32_t number = GetSettingNumber(c.record, kItemFormNumber, 0, 0);
    if (!(c.flags & kFlagFormByNumber) || number == 0) return false;
    return GetFormRect(c.record->printerHandle, nullptr, number, &form) == kFormOk &&
           BuildCustomSize(c, form.width, form.height, true, out);
}

bool BuildInputPaper(const PaperContext& c, PaperRecord* out)
{
    *out = {};
    const uint16_t ddm = CHLPaperUtility(c.pdev ? c.pdev->GetDataManager() : nullptr).GetPaperSizeDdmValue();
    GetPaperSizeKeyword(c.pdev, out->keyword);
    GetPaperFormName(c.pdev, out->keyword, out->formName);
    if (!out->formName[0] && (c.flags & kFlagFormName)) {
        const auto* text =
            reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(GetDdmValue(c.record, kItemFormName, kDdmText, 8)));
        if (text && reinterpret_cast<uintptr_t>(text) != kDdmNotSet) SetFormName(out, text);
    }

    if (TryListedPaper(c, ddm, out)) return true;
    SettingsPaper fromSettings = c.pdev ? TrySettingsPaper(c, out) : SettingsPaper::Unreadable;
    if (fromSettings == SettingsPaper::Listed) return true;
    if (fromSettings == SettingsPaper::Custom || TryCustomSettings(c, out)) {
        if (KeepCustomPaper(c, out)) return true;
    }
    return UseDefaultPaper(c, out);
}

// The output record as a copy of the input record, holding its own description paper.
void CopyInputPaper(const PaperRecord& input, DescriptionPaperRecord* paper, PaperRecord* out)
{
    *out = input;
    out->paper = paper;
    out->defaultPaper = 0;
}

// Output step 2 and 3 for one description paper: 1 done, 0 not this paper (released), -1 failure.
int TryOutputFromPaper(const PaperContext& c, const PaperRecord& input, DescriptionPaperRecord* paper,
                       bool checkVariable, PaperRecord* out)
{
    if (checkVariable && HasVariableSize(paper)) {
        ReleasePaper(&paper);
        char keyword[32] = {};
        DescriptionPaperRecord* fallback = c.Find(GetDefaultPaper(c.pdev, keyword, sizeof keyword));
        if (!fallback) return -1;
        if (input.width > TenthsToPaperUnits(fallback->paperSize.x) ||
            input.length > TenthsToPaperUnits(fallback->paperSize.y)) {
            BuildPaperRecord(fallback, out, c.edge);
        } else {
            *out = {};
            out->paper = fallback;
        }
        out->defaultPaper = 1;
        return 1;
    }
    if (IsFixedSize(paper) || IsPaperSizeInRange(paper, input.width, input.length)) {
        CopyInputPaper(input, paper, out);
        return 1;
    }
    ReleasePaper(&paper);
    return 0;
}

bool BuildOutputPaper(const PaperContext& c, const PaperRecord& input, PaperRecord* out)
{
    *out = {};
    if (GetSettingNumber(c.record, kItemOutputPaper, 0, 0) != kPaperDdmInitial && c.pdev) {
        uint16_t ddm = CHLPaperUtility(c.pdev->GetDataManager()).GetOutputPaperSizeDdmValue();
        if (ddm == kPaperDdmCustom) ddm = kDescriptionCustomPaperId;
        if (DescriptionPaperRecord* paper = ddm ? c.Find(ddm) : nullptr) {
            char keyword[32] = {};
            int32_t w = 0, l = 0;
            if (GetOutputPaperSizeKeyword(c.pdev, keyword) && GetOutputPaperDimensionOf(c.pdev, keyword, &w, &l) &&
                IsPaperLength(w) && IsPaperLength(l)) {
                out->width = ThousandthsToPaperUnits(w);
                out->length = ThousandthsToPaperUnits(l);
                SetRectangle(out, qvp::MicronsToTenths(w), qvp::MicronsToTenths(l), MarginsOf(paper, c.edge));
                std::memcpy(out->keyword, keyword, sizeof out->keyword);
                GetPaperFormName(c.pdev, keyword, out->formName);
                out->paper = paper;
                return true;
            }
            ReleasePaper(&paper);
        }
    }

    const WORD inputId = input.paper ? input.paper->id : kDescriptionCustomPaperId;
    DescriptionPaperRecord* paper = nullptr;
    const WORD s = FindPaperRecordById(c.ddd, c.cdd, inputId, &paper);
    if (s != kDescriptionOk && s != kDescriptionNotFound) return false;
    if (s == kDescriptionOk) {
        const int done = TryOutputFromPaper(c, input, paper, true, out);
        if (done != 0) return done > 0;
    }
    if (DescriptionPaperRecord* custom = c.Find(kDescriptionCustomPaperId)) {
        if (TryOutputFromPaper(c, input, custom, false, out) > 0) return true;
    }
    char keyword[32] = {};
    DescriptionPaperRecord* fallback = c.Find(GetDefaultPaper(c.pdev, keyword, sizeof keyword));
    if (!fallback) return false;
    BuildPaperRecord(fallback, out, c.edge);
    GetPaperFormName(c.pdev, keyword, out->formName);
    out->defaultPaper = 1;
    return true;
}

// Turns the record for landscape: the rectangle's sides move a quarter turn and width and length exchange.
void TurnPaper(PaperRecord* p)
{
    const LONG w = p->width;
    const PaperRecord old = *p;
    p->left = old.top;
    p->top = w - old.right;
    p->right = old.bottom;
    p->bottom = w - old.left;
    p->width = old.length;
    p->length = old.width;
    p->turned = 1;
}

// Printable width or height in tenths of a millimetre from a length in 1/18432 inch (rounded).
LONG PaperUnitsToTenths(LONG value)
{
    const LONG scaled = static_cast<LONG>(static_cast<float>(value) * 25400.0f / 18432.0f);
    return (50 + scaled) / 100;
}

}  // namespace

LONG ThousandthsToPaperUnits(int32_t value)
{
    return static_cast<LONG>(static_cast<float>(value) * 18432.0f / 25400.0f);
}

LONG TenthsToPaperUnits(int32_t value)
{
    return static_cast<LONG>(static_cast<float>(value) * 100.0f * 18432.0f / 25400.0f);
}

int LoadPaperRecords(RenderPdev* record)
{
    if (!record) return 0;
    // Papers of an earlier load go first: the records are built afresh.
    ReleasePaper(&record->inputPaper.paper);
    ReleasePaper(&record->outputPaper.paper);
    const PaperContext c(record);
    if (!BuildInputPaper(c, &record->inputPaper)) {
        Qvpf::CLog() << "render: no paper of the settings and no default paper in the render description\n";
        return 0;
    }
    if (!BuildOutputPaper(c, record->inputPaper, &record->outputPaper)) {
        Qvpf::CLog() << "render: the output paper cannot be read from the render description\n";
        return 0;
    }
    if (static_cast<uint16_t>(GetSettingNumber(record, kItemOrientation, kDdmInt16, 2)) == kOrientationLandscape)
        TurnPaper(&record->inputPaper);
    return 1;
}

WORD FindPaperRecordById(DescriptionFile* ddd, DescriptionFile* cdd, WORD paperId, DescriptionPaperRecord** paper)
{
    if (!ddd || !cdd || !paper) return kDescriptionBad;
    *paper = nullptr;
    DescriptionRecord* record = nullptr;
    const WORD s = ReadDescriptionRecordById(FALSE, ddd, cdd, kDescriptionPaperType, paperId, &record);
    if (s != kDescriptionOk) return s;
    if (!record || record->type != kDescriptionPaperType) {
        FreeDescriptionRecord(&record, -1);
        return kDescriptionBad;
    }
    *paper = static_cast<DescriptionPaperRecord*>(record);
    return kDescriptionOk;
}

bool IsPaperSizeInRange(const DescriptionPaperRecord* paper, LONG width, LONG length)
{
    if (!paper) return false;
    return width >= TenthsToPaperUnits(paper->paperSize.x) && width <= TenthsToPaperUnits(paper->paperSizeSecond.x) &&
           length >= TenthsToPaperUnits(paper->paperSize.y) && length <= TenthsToPaperUnits(paper->paperSizeSecond.y);
}

void BuildPaperRecord(DescriptionPaperRecord* paper, PaperRecord* out, bool edge)
{
    if (!out) return;
    *out = {};
    if (!paper) return;
    SetFormName(out, paper->name);
    out->width = TenthsToPaperUnits(paper->paperSize.x);
    out->length = TenthsToPaperUnits(paper->paperSize.y);
    SetRectangle(out, paper->paperSize.x, paper->paperSize.y, MarginsOf(paper, edge));
    out->paper = paper;
}

bool ComputePrintableArea(RenderPdev* record, const UserPaperMargins* margins, PrintableArea* area)
{
    if (!record || !area) return false;
    const PaperRecord& in = record->inputPaper;
    PrintableArea a{};
    WCHAR formName[kFormNameCapacity] = {};
    if (GetPaperFormName(record->oemPdev, in.keyword, formName)) {
        // The spooler's form gives the paper; the description's paper its margins and printable limits.
        const DescriptionPaperRecord* paper = in.paper;
        FormRect form;
        if (!paper || paper->type != kDescriptionPaperType ||
            GetFormRect(record->printerHandle, formName, 0, &form) != kFormOk)
            return false;
        const PaperMargins m = MarginsOf(paper, false);
        auto limit = [](LONG v, LONG smallest, LONG largest) {
            if (v > largest) v = largest;
            if (v < smallest) v = smallest;
            return v;
        };
        LONG w = limit(form.width - m.right - m.left, paper->printableSmallest.x, paper->printableLargest.x);
        LONG h = limit(form.height - m.top - m.bottom, paper->printableSmallest.y, paper->printableLargest.y);
        if (!in.turned) {
            a = {form.width, form.height, w, h, m.left, m.top};
        } else {
            a = {form.height, form.width, h, w, m.top, m.left};
        }
    } else {
        a.width = PaperUnitsToTenths(in.right - in.left);
        a.height = PaperUnitsToTenths(in.bottom - in.top);
        a.paperWidth = PaperUnitsToTenths(in.width);
        a.paperHeight = PaperUnitsToTenths(in.length);
        a.x = (a.paperWidth - a.width) / 2;
        a.y = (a.paperHeight - a.height) / 2;
    }
    if (GetSettingNumber(record, kItemEdgeToEdge, 0, 0) == 1 ||
        GetSettingNumber(record, kItemFullBleed, kDdmUInt8, 1)) {
        a.width = a.paperWidth;
        a.height = a.paperHeight;
        a.x = a.y = 0;
    }
    if (margins && GetSettingNumber(record, kItemUserMargins, 0, 0) == 1) {
        PrintableArea m = a;
        if (static_cast<uint16_t>(GetSettingNumber(record, kItemOrientation, kDdmInt16, 2)) == kOrientationPortrait) {
            m.width = a.paperWidth - margins->left - margins->right;
            m.height = a.paperHeight - margins->top - margins->bottom;
            m.x = margins->left;
            m.y = margins->top;
        } else {
            m.width = a.paperWidth - margins->top - margins->bottom;
            m.height = a.paperHeight - margins->left - margins->right;
            m.x = margins->bottom;
            m.y = margins->left;
        }
        // Margins that leave no printable area are not used: the paper's own area stands.
        if (m.width > 0 && m.height > 0) a = m;
        else Qvpf::CLog() << "render: the user margins leave no printable area; they are not used\n";
    }
    if (a.width <= 0 || a.height <= 0 || a.paperWidth <= 0 || a.paperHeight <= 0) {
        Qvpf::CLog() << "render: the paper has no printable area\n";
        return false;
    }
    *area = a;
    return true;
}

}  // namespace Qvrend
