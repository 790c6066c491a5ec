/*
 * Composes a scaling text from the current paper, layout and zoom settings, and shows it in the
 * dialog item. Refresh picks one of two builders by the "PDLKind" setting; both start by clearing
 * text_ and fill it step by step. The tooltip hands out the same string, so it matches what the
 * last refresh displayed. The zoom is either a stored value or the result of ComputeFitZoom for
 * two paper options.
 */
#include "ui/dialogcontrols/StaticText_ZoomInfo_AdvancePaperSelection.h"

#include <utility>

#include "framework/features/PaperInfo.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/controls/EditBox_Value.h"
#include "ui/dialogcontrols/CtrlFeatureOption.h"
#include "win/cctips.h"
#include "win/controls.h"
#include "win/window.h"

namespace Qvui {
namespace {

// Description strings: the separator between two paper names, the text shown for N-up and booklet printing in
// place of a zoom, and the RKQ zoom's format (its first "%d" takes the zoom).
constexpr DWORD kPaperSeparator = 13500;
constexpr DWORD kNupOrBookletNote = 13501;
constexpr DWORD kZoomFormat = 13502;

// The texts that always have a tooltip under RKQ.
constexpr const char* kForcedTipNames[] = {"TXT_T013_PaperSizeZoomInfo", "TXT_T016_PaperSizeZoomInfo",
                                           "TXT_D061_PaperSizeZoomInfo", "TXT_D060_PaperSizeZoomInfo"};

}  // namespace

CStaticText_ZoomInfo_AdvancePaperSelection::CStaticText_ZoomInfo_AdvancePaperSelection(
    CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name, std::string ownerName)
    : CStaticText(uiInfo, dataMgr, dialog, name, std::move(ownerName), 0)
{
}

CStaticText_ZoomInfo_AdvancePaperSelection::~CStaticText_ZoomInfo_AdvancePaperSelection() = default;

// For "A4 (210 x 297 mm)" the bracket is at 3 and the blank before it is skipped, so the first 2
// characters, "A4", remain. A name that begins with "(" becomes empty.
std::u16string CStaticText_ZoomInfo_AdvancePaperSelection::TrimPaperDisplayName(const std::u16string& name)
{
    const size_t open = name.find(u'(');
    if (open == std::u16string::npos) return name;
    size_t end = open;
    while (end > 0 && name[end - 1] == u' ') --end;
    return name.substr(0, end);
}

// Gives an empty string when the text cannot be loaded, so callers can append the result without a
// check.
std::u16string CStaticText_ZoomInfo_AdvancePaperSelection::Description(DWORD id)
{
    std::u16string text;
    if (!GetDataMgr() || !GetDataMgr()->LoadDescriptionString(id, &text)) text.clear();
    return text;
}

// Uses the data manager unchecked: the caller must have made sure there is one, as
// BuildZoomInfoTextRKQ does.
std::u16string CStaticText_ZoomInfo_AdvancePaperSelection::PaperName(const std::string& option)
{
    std::u16string name;
    GetDataMgr()->GetOptionDisplayName("PaperSize", option, &name);
    return TrimPaperDisplayName(name);
}

bool CStaticText_ZoomInfo_AdvancePaperSelection::IsNupOrBooklet()
{
    return !IsCtrlFeatureOption(this, "MultipleUp", "None") || IsCtrlFeatureOption(this, "PageLayout", "Booklet");
}

bool CStaticText_ZoomInfo_AdvancePaperSelection::BuildZoomInfoText()
{
    text_.clear();
    // The note replaces the zoom entirely, so this case is settled before any paper setting is
    // read.
    if (IsNupOrBooklet()) {
        text_ = Description(kNupOrBookletNote);
        return true;
    }
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    std::string paper;
    if (!dataMgr || FAILED(dataMgr->GetOption("PaperSize", &paper))) return false;
    // Unless "FitToNewPage" is "On", the target is "PaperSize" again and the paper is compared
    // with itself.
    const char* target = IsCtrlFeatureOption(this, "FitToNewPage", "On") ? "OutputPaperSize" : "PaperSize";
    std::string targetPaper;
    if (FAILED(dataMgr->GetOption(target, &targetPaper))) return false;
    const int32_t zoom = Qvpf::ComputeFitZoom(dataMgr->GetDeviceModelMgr(), paper, targetPaper);
    text_ += FillNumberArgument(u"%d%%", zoom);
    return true;
}

bool CStaticText_ZoomInfo_AdvancePaperSelection::BuildZoomInfoTextRKQ()
{
    text_.clear();
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    std::string paper;
    std::string output;
    if (!dataMgr || FAILED(dataMgr->GetOption("PaperSize", &paper)) ||
        FAILED(dataMgr->GetOption("OutputPaperSize", &output)))
        return false;
    text_ = PaperName(paper);
    // An output paper that follows the original adds no second name, so the text has one paper and
    // no separator.
    if (output != "SameAsPaperSize") {
        std::u16string outputName;
        dataMgr->GetOptionDisplayName("OutputPaperSize", output, &outputName);
        text_ += Description(kPaperSeparator) + TrimPaperDisplayName(outputName);
    }
    // Here the note follows the paper names, whereas BuildZoomInfoText shows it alone.
    if (IsNupOrBooklet()) {
        text_ += Description(kNupOrBookletNote);
        return true;
    }
    int zoom = 100;
    if (IsCtrlFeatureOption(this, "ApplicationZoom", "On")) {
        // On failure the paper names already in text_ stay, and Refresh shows them without a zoom.
        if (FAILED(dataMgr->GetOption("SpecifyZoomValue", &zoom))) return false;
    } else {
        // The output option is passed as stored, so ComputeFitZoom also receives
        // "SameAsPaperSize".
        zoom = Qvpf::ComputeFitZoom(dataMgr->GetDeviceModelMgr(), paper, output);
    }
    std::u16string format;
    if (!dataMgr->LoadDescriptionString(kZoomFormat, &format)) format = u"%d%%";
    text_ += FillNumberArgument(format, zoom);
    return true;
}

bool CStaticText_ZoomInfo_AdvancePaperSelection::Refresh(CMsgInfo& /*msg*/)
{
    GetRefreshFlags();  // rebinds and updates the binding; the text is built anew whatever changed
    // The builders' results are not needed: after a failed read the item shows whatever was built,
    // possibly nothing, instead of keeping the text of earlier settings.
    if (IsCtrlFeatureOption(this, "PDLKind", "RKQ")) BuildZoomInfoTextRKQ();
    else BuildZoomInfoText();
    SetDlgItemTextW(GetDlgWindow(), GetCtrlId(), text_.c_str());
    UpdateDisplayState();
    return true;
}

LRESULT CStaticText_ZoomInfo_AdvancePaperSelection::OnToolTipText(CMsgInfo& msg)
{
    // The pointer refers to the member, which outlives this call, and lpszText is not bound to the
    // 80 characters of the structure's own buffer.
    if (auto* info = reinterpret_cast<NMTTDISPINFOW*>(msg.lParam)) info->lpszText = text_.data();
    return 0;
}

// The name list counts only under RKQ; for other names or languages the base class decides.
bool CStaticText_ZoomInfo_AdvancePaperSelection::WantsToolTip()
{
    if (IsCtrlFeatureOption(this, "PDLKind", "RKQ"))
        for (const char* name : kForcedTipNames)
            if (GetName() == name) return true;
    return CStaticText::WantsToolTip();
}

}  // namespace Qvui
