/*
 * Gives dialog controls their common behaviour: each is tied to a layout element, finds its own
 * window and its title label through the layout's resource ids, and shows the text and state of
 * the feature the element names. The constructor only looks up windows; Init creates the display
 * info that most later calls read, so it has to run before a refresh has any effect. Refresh
 * collects change flags, loads the value and hands both to RefreshWith, which rewrites the title
 * after a rebinding and otherwise only the visible and enabled state. Many message handlers are
 * empty defaults that return 0.
 */
#include "ui/controls/CtrlBase.h"

#include <cstring>
#include <exception>
#include <list>
#include <vector>

#include "framework/features/PaperTexts.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/commands/UICmd_OpenDlg.h"
#include "ui/controls/ContextMenu.h"
#include "ui/controls/HtmlHelp.h"
#include "ui/controls/ToolTip.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/cctips.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/message.h"
#include "win/window.h"

namespace Qvui {
namespace {

std::atomic<int> g_liveControls{0};

// The bold copies of the label fonts, one per distinct font: labels of dialogs with different fonts each get a
// bold font of their own face and size. Made and deleted on the thread of the sheet.
struct BoldFont {
    // The label's font as it was before the bold copy was made; later lookups compare against it,
    // not against the bold one.
    LOGFONTW source;
    HFONT bold;
};
std::vector<BoldFont>& BoldFonts()
{
    static std::vector<BoldFont> fonts;
    return fonts;
}

bool SameFont(const LOGFONTW& a, const LOGFONTW& b)
{
    if (a.lfHeight != b.lfHeight || a.lfWidth != b.lfWidth || a.lfEscapement != b.lfEscapement ||
        a.lfOrientation != b.lfOrientation || a.lfWeight != b.lfWeight || a.lfItalic != b.lfItalic ||
        a.lfUnderline != b.lfUnderline || a.lfStrikeOut != b.lfStrikeOut || a.lfCharSet != b.lfCharSet ||
        a.lfOutPrecision != b.lfOutPrecision || a.lfClipPrecision != b.lfClipPrecision ||
        a.lfQuality != b.lfQuality || a.lfPitchAndFamily != b.lfPitchAndFamily)
        return false;
    // The comparison ends at the terminating zero, because the characters behind it can differ
    // between two equal names. Comparing the whole structure byte by byte would miss such a match
    // and create a second bold font.
    for (size_t i = 0; i < LF_FACESIZE; ++i) {
        if (a.lfFaceName[i] != b.lfFaceName[i]) return false;
        if (a.lfFaceName[i] == 0) break;
    }
    return true;
}

// The bold copy of the font, made on first use; null when the font cannot be read or copied.
HFONT BoldCopyOf(HFONT font)
{
    // A label that shows a bold copy already (a second control on it, a rebinding) keeps it.
    for (const auto& entry : BoldFonts())
        if (entry.bold == font) return font;
    LOGFONTW source{};
    // GetObjectW returns the number of bytes it stored, so any count other than the full structure
    // means the handle could not be read as a font.
    if (!font || GetObjectW(font, sizeof(source), &source) != static_cast<int>(sizeof(source))) return nullptr;
    for (const auto& entry : BoldFonts())
        if (SameFont(entry.source, source)) return entry.bold;
    LOGFONTW bold = source;
    bold.lfWeight = FW_BOLD;
    HFONT made = CreateFontIndirectW(&bold);
    // A failed creation is not stored, so the next call for this font tries again.
    if (made) BoldFonts().push_back(BoldFont{source, made});
    return made;
}

void DeleteBoldFonts()
{
    // The list is emptied together with the handles; otherwise a control made later would find an
    // entry whose font no longer exists.
    for (const auto& entry : BoldFonts()) DeleteObject(entry.bold);
    BoldFonts().clear();
}

// Layout questions about a name the layout lacks answer nothing.
template <typename Question>
bool AskLayout(Question question)
{
    try {
        return question();
    } catch (const std::exception&) {
        return false;
    }
}

// The features whose tooltip shows the label although it is a static text, and the features whose tooltip shows
// the plain display name although the control has a label of its own.
bool IsOneOf(const std::string& value, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (value == name) return true;
    return false;
}

// A name that already ends in the suffix ("Custom Paper Size..." with the "..." of a control that opens a
// dialog, or a typographic ellipsis in its place) takes no second one.
bool EndsWithSuffix(const std::u16string& text, const std::u16string& suffix)
{
    // An empty suffix counts as already present, so the caller appends nothing.
    if (suffix.empty()) return true;
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    return suffix == u"..." && !text.empty() && text.back() == u'\u2026';
}

}  // namespace

// Answers 0 both without a data manager and when the lookup throws, so callers can compare or
// switch on the result without a handler of their own.
int LayoutTypeOfElement(Qvpf::IDataMgr* dataMgr, const std::string& element)
{
    if (!dataMgr) return 0;
    try {
        return dataMgr->GetLayoutTypeID(element);
    } catch (const std::exception&) {
        return 0;
    }
}

CCtrlBase::CCtrlBase(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                     int titleStyle)
    : uiInfo_(uiInfo), dataMgr_(dataMgr), dialog_(dialog), name_(name), titleStyle_(titleStyle)
{
    if (dataMgr_) {
        std::u16string dlls;
        DWORD id = 0;
        if (AskLayout([&] { return dataMgr_->GetResource(name_, "Resource", &dlls, &id); })) {
            ctrlId_ = static_cast<int>(id);
            window_ = GetDlgItem(dialog_, ctrlId_);
        }
        // Reset so that the control's id, left over from the first lookup, cannot pass for the
        // title's.
        id = 0;
        if (AskLayout([&] { return dataMgr_->GetResource(name_, "Title", &dlls, &id); })) {
            titleId_ = static_cast<int>(id);
            titleWindow_ = GetDlgItem(dialog_, titleId_);
        }
    }
    ++g_liveControls;
}

CCtrlBase::~CCtrlBase()
{
    dspInfo_.reset();
    // The bold fonts are shared by all controls, so only the last one to go deletes them. A
    // control that skipped the count in its constructor would make this happen too early.
    if (--g_liveControls == 0) DeleteBoldFonts();
}

int CCtrlBase::LiveControlCount() { return g_liveControls.load(); }

size_t CCtrlBase::BoldFontCount() { return BoldFonts().size(); }

bool CCtrlBase::Init(CToolTip* toolTip)
{
    // Existing display info marks the control as initialised: a further call returns true at once,
    // whatever the first one returned, and does not register the tooltip again.
    if (dspInfo_) return true;
    SetDspInfo(CreateDspInfo(dataMgr_, LayoutFeature(), nullptr));
    if (toolTip && window_) toolTip->AddToolForWindow(window_);
    if (!IsFeatureInModel()) {
        SetDisplayState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

// With a window given, only that one changes; with null, the control and its title label change
// together. Hidden means not shown and disabled, dimmed means shown but disabled, and other states
// mean shown and enabled.
void CCtrlBase::SetDisplayState(int state, HWND window)
{
    auto apply = [state](HWND target) {
        ShowWindow(target, state == kStateHidden ? SW_HIDE : SW_SHOW);
        // Hiding also disables, because a hidden but enabled control can still be reached through
        // its keyboard mnemonic.
        EnableWindow(target, state != kStateDimmed && state != kStateHidden);
    };
    if (window) {
        apply(window);
        return;
    }
    if (window_) apply(window_);
    if (titleWindow_) apply(titleWindow_);
}

void CCtrlBase::UpdateDisplayState() { ApplyDisplayState(nullptr); }

void CCtrlBase::ApplyDisplayState(HWND window) { SetDisplayState(GetDisplayState(), window); }

// Id 0 never matches, nor does a null window in the two tests below, so a control that has no
// window does not claim a message that names no sender.
bool CCtrlBase::IsCtrlId(int id) { return id != 0 && id == ctrlId_; }

bool CCtrlBase::IsCtrlWindow(HWND window) { return window && window == window_; }

bool CCtrlBase::IsTitleWindow(HWND window) { return window && window == titleWindow_; }

bool CCtrlBase::IsSelfValidating() { return false; }

bool CCtrlBase::Validate() { return true; }

bool CCtrlBase::Revalidate() { return Validate(); }

void CCtrlBase::OnCancel(CMsgInfo& /*msg*/) {}

void CCtrlBase::InitControl(CMsgInfo& /*msg*/) {}

bool CCtrlBase::Refresh(CMsgInfo& /*msg*/)
{
    // The flags come first because collecting them rebinds the display info to the feature the
    // layout names now; LoadValue then works on that feature and not on the previous one.
    const int flags = GetRefreshFlags();
    const bool loaded = dspInfo_ && dspInfo_->LoadValue();
    RefreshWith(flags, loaded);
    return false;
}

LRESULT CCtrlBase::OnCommand(CMsgInfo& /*msg*/) { return 0; }

LRESULT CCtrlBase::OnHScroll(CMsgInfo& /*msg*/) { return 0; }

LRESULT CCtrlBase::OnToolTipText(CMsgInfo& msg)
{
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(msg.lParam);
    if (!info) return 0;
    const int type = LayoutTypeOfElement(dataMgr_, name_);
    const std::string feature = GetFeatureName();
    std::u16string text;
    switch (type) {
    case 5:
        // Other features of this layout type leave the text empty; the types below always take one
        // of the two names. GetDisplayText adds the title suffix, GetFeatureDisplayName does not.
        if (IsOneOf(feature, {"BiFoldSingleTitle", "BiFoldMultipleTitle", "CTriFoldSingleTitle",
                              "ZTriFoldSingleTitle", "2StapleTitle", "4StapleTitle", "PrintPositionTitle"}))
            text = GetDisplayText();
        break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 18:
    case 19:
    case 24:
    case 25:
        text = IsOneOf(feature, {"BookletFinishing", "BookletLayout", "BindEdge", "Divide", "Units"})
                   ? GetFeatureDisplayName()
                   : GetDisplayText();
        break;
    case 14:
    case 27:
        text = IsOneOf(feature, {"OK", "Cancel", "Defaults", "DefaultAll", "Help"}) ? GetFeatureDisplayName()
                                                                                    : GetDisplayText();
        break;
    default: text = GetFeatureDisplayName(); break;
    }
    // The tooltip control reads lpszText after this handler has returned, so the string is kept in
    // the member; a local one would be gone by then. This replaces whatever SetText or
    // GetDisplayText stored there.
    text_ = Qvpf::RemoveMnemonics(FormatText(text));
    info->lpszText = text_.data();
    return 0;
}

LRESULT CCtrlBase::OnDateTimeChange(CMsgInfo& /*msg*/) { return 0; }

LRESULT CCtrlBase::OnDeltaPos(CMsgInfo& /*msg*/) { return 0; }

LRESULT CCtrlBase::OnDrawItem(DRAWITEMSTRUCT* /*item*/) { return 0; }

LRESULT CCtrlBase::OnCtlColorStatic(CMsgInfo& /*msg*/) { return 0; }

LRESULT CCtrlBase::OnClick(CMsgInfo& /*msg*/) { return 0; }

LRESULT CCtrlBase::OnDblClick(CMsgInfo& /*msg*/) { return 0; }

LRESULT CCtrlBase::OnItemChanged(CMsgInfo& /*msg*/) { return 0; }

LRESULT CCtrlBase::OnKeyDown(CMsgInfo& /*msg*/) { return 0; }

LRESULT CCtrlBase::ShowContextMenu(CMsgInfo& msg)
{
    const std::string topic = GetHelpTopic(msg);
    // A control without a help topic shows no menu at all, not even the entries that do not need
    // the topic.
    if (topic.empty()) return 0;
    CContextMenu menu(uiInfo_, dataMgr_, dialog_, "MN_ContextMenu", topic);
    menu.CreateChildren();
    // These macros keep the sign of the coordinates. On a monitor left of the primary one x may be
    // -100, which is packed as 65436; LOWORD would return that large number and misplace the menu.
    const POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    return menu.TrackAtPoint(at) ? 1 : 0;
}

LRESULT CCtrlBase::OnHelp(CMsgInfo& msg)
{
    // The setting works once: a call that finds it set clears it, returns the focus to the control
    // and opens no help. dataMgr_ needs no test here, because ReadSetting answers an empty text
    // without it.
    if (ReadSetting("IsHelpHotKeyDown") == "True") {
        dataMgr_->SetOption("IsHelpHotKeyDown", std::string("False"));
        if (window_) SetFocus(window_);
        return 0;
    }
    std::u16string file;
    if (!uiInfo_ || !uiInfo_->GetHelpFile(&file)) file.clear();
    const std::string topic = GetHelpTopic(msg);
    // HTML Help takes a page inside a compiled help file as the file name, "::" and the page. If
    // the file name could not be read, the call is still made with only the second part.
    if (!topic.empty()) ShowHtmlHelp(GetDesktopWindow(), file + u"::" + Qvpf::Utf8ToWide(topic));
    return 0;
}

bool CCtrlBase::WantsToolTip()
{
    // A value of 0 or 1 decides directly. A negative one leaves it to the setting, where anything
    // but "Off" means yes, a missing setting included.
    if (pageShowsToolTips_ >= 0) return pageShowsToolTips_ == 1;
    return ReadSetting("pfsst_UseToolTip") != "Off";
}

// Collects the characters that follow "&". A title with a mnemonic settles it alone: "&Size" gives
// "S" and the options are not looked at. Only without one are the options searched, dimmed and
// hidden ones left out.
std::u16string CCtrlBase::GetHotKeyChars()
{
    std::u16string keys;
    if (!dspInfo_ || dspInfo_->GetState() == kStateDimmed || dspInfo_->GetState() == kStateHidden) return keys;
    auto after = [](const std::u16string& text, std::u16string* out) {
        const size_t at = text.find(u'&');
        if (at == std::u16string::npos) return false;
        // An "&" at the very end counts as found but adds no character.
        if (at + 1 < text.size()) out->push_back(text[at + 1]);
        return true;
    };
    if (after(FormatText(dspInfo_->GetDisplayName()), &keys)) return keys;
    for (uint32_t i = 0; i < dspInfo_->GetOptionCount(); ++i) {
        const int state = dspInfo_->GetOptionState(i);
        if (state == kStateDimmed || state == kStateHidden) continue;
        // The first usable option without a mnemonic ends the search: "&Left", "Top", "&Right"
        // give only "L".
        if (!after(FormatText(dspInfo_->GetOptionDisplayName(i)), &keys)) break;
    }
    return keys;
}

int CCtrlBase::GetRefreshFlags()
{
    int flags = 0;
    // Rebinding has to come before the two updates, so that they compare the states of the new
    // feature. All three calls are made at every refresh; one that reports a change does not skip
    // the others.
    if (RebindFeature()) flags |= kRefreshRebound;
    if (dspInfo_ && dspInfo_->UpdateState()) flags |= kRefreshStateChanged;
    if (dspInfo_ && dspInfo_->UpdateOptionStates()) flags |= kRefreshOptionsChanged;
    return flags;
}

void CCtrlBase::RefreshValue(int /*flags*/, bool /*loaded*/) { ShowText(); }

void CCtrlBase::RefreshState() { UpdateDisplayState(); }

// The title depends on the feature and not on its value, so a newly loaded value alone leads to
// RefreshState but not to RefreshValue. With no flags and nothing loaded, no window is touched.
void CCtrlBase::RefreshWith(int flags, bool loaded)
{
    if (flags & kRefreshRebound) RefreshValue(flags, loaded);
    if (flags != 0 || loaded) RefreshState();
}

bool CCtrlBase::RebindFeature()
{
    // Before Init there is nothing to bind, which counts as no change.
    if (!dspInfo_) return false;
    return dspInfo_->SetFeature(LayoutFeature());
}

bool CCtrlBase::IsTextFitting(HWND window)
{
    // GetWindowTextW cuts the text to 255 characters and a terminator, so a longer one is judged
    // by its beginning. Without a device context the text counts as fitting.
    char16_t text[256] = {};
    const int length = GetWindowTextW(window, text, 256);
    HDC dc = GetDC(window);
    if (!dc) return true;
    // Measured with the font the window draws with, not the context's default one.
    HGDIOBJ previous = nullptr;
    if (auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)))
        previous = SelectObject(dc, font);
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, text, length, &measured, DT_SINGLELINE | DT_CALCRECT);
    // The former font goes back before the release, since a font must not stay selected in a
    // context that is given up.
    if (previous) SelectObject(dc, previous);
    ReleaseDC(window, dc);
    RECT client{};
    GetClientRect(window, &client);
    // The client area must be wider than the text: 100 pixels of text in 100 pixels of client
    // width do not fit.
    return client.right - client.left > measured.right - measured.left;
}

bool CCtrlBase::HasDspInfo() { return dspInfo_ != nullptr; }

void CCtrlBase::ShowText()
{
    if (HWND label = GetDlgItem(dialog_, GetTextCtrlId())) SetWindowTextW(label, GetDisplayText().c_str());
    SetTitleBold();
}

bool CCtrlBase::GetAction(std::string* action)
{
    return ReadFirstFeatureValue(dataMgr_, GetFeatureName(), "*Action:", action);
}

bool CCtrlBase::HasAction()
{
    std::string action;
    return GetAction(&action) && (action == "OpenDialog" || action == "OpenMenu");
}

CSystemUIInfo* CCtrlBase::GetUIInfo() { return uiInfo_; }

Qvpf::IDataMgr* CCtrlBase::GetDataMgr() { return dataMgr_; }

const std::string& CCtrlBase::GetName() { return name_; }

CDspInfo* CCtrlBase::GetDspInfo() { return dspInfo_.get(); }

// Takes ownership and drops the previous object, so a pointer from an earlier GetDspInfo must not
// be used after this call.
void CCtrlBase::SetDspInfo(CDspInfo* info) { dspInfo_.reset(info); }

HWND CCtrlBase::GetDlgWindow() { return dialog_; }

HWND CCtrlBase::GetWindow() { return window_; }

HWND CCtrlBase::GetTitleWindow() { return titleWindow_; }

int CCtrlBase::GetCtrlId() { return ctrlId_; }

int CCtrlBase::GetTextCtrlId() { return titleId_; }

// Without display info, this getter and the two below answer an empty name, the normal state and
// an empty display name, so they can be called before Init.
std::string CCtrlBase::GetFeatureName() { return dspInfo_ ? dspInfo_->GetFeatureName() : std::string(); }

int CCtrlBase::GetFeatureState() { return dspInfo_ ? dspInfo_->GetState() : kStateNormal; }

std::u16string CCtrlBase::GetFeatureDisplayName() { return dspInfo_ ? dspInfo_->GetDisplayName() : std::u16string(); }

void CCtrlBase::SetTitleStyle(int style) { titleStyle_ = style; }

int CCtrlBase::GetTitleStyle() { return titleStyle_; }

void CCtrlBase::SetText(const std::u16string& text) { text_ = text; }

// The reference is to the member that GetDisplayText and OnToolTipText overwrite; copy the text if
// it has to outlast such a call.
const std::u16string& CCtrlBase::GetText() { return text_; }

std::u16string CCtrlBase::GetDisplayText()
{
    std::u16string suffix;
    // titleStyle_ is the id of the description string used as suffix, and 0 means none. If that
    // string cannot be loaded, the plain name is returned unformatted and text_ stays as it was.
    // With the suffix "...", "Paper Size" becomes "Paper Size...".
    if (titleStyle_ != 0 && (!dataMgr_ || !dataMgr_->LoadDescriptionString(static_cast<DWORD>(titleStyle_), &suffix)))
        return GetFeatureDisplayName();
    text_ = FormatText(GetFeatureDisplayName());
    if (!EndsWithSuffix(text_, suffix)) text_ += suffix;
    return text_;
}

// A model's features do not change under a page: the walk over every feature of the model is made once for the
// feature the layout names, not at every refresh.
bool CCtrlBase::IsFeatureInModel()
{
    if (!dataMgr_) return false;
    std::string feature;
    if (!AskLayout([&] { return dataMgr_->GetFeature(name_, &feature); })) return false;
    // The stored answer holds only for the feature it was found for; if the layout names another
    // one, the list is walked again.
    if (inModel_ >= 0 && feature == modelFeature_) return inModel_ == 1;
    // The model's own list of names, read in place: nothing is copied.
    PCSTR* features = nullptr;
    DWORD count = 0;
    // A failed or empty enumeration is not remembered, so the next call asks the model again.
    if (FAILED(dataMgr_->EnumFeatures(&features, &count)) || !features || count == 0) return false;
    modelFeature_ = feature;
    inModel_ = 0;
    for (DWORD i = 0; i < count && inModel_ == 0; ++i)
        if (features[i] && feature == features[i]) inModel_ = 1;
    return inModel_ == 1;
}

std::u16string CCtrlBase::FormatText(const std::u16string& text) { return Qvpf::PickKeyedText(name_, text); }

void CCtrlBase::MoveByDialogUnits(POINT offset, HWND window)
{
    RECT rect{};
    if (!window || !GetWindowRect(window, &rect)) return;
    // GetWindowRect gives screen coordinates, while MoveWindow expects a child's position in the
    // client area of its parent, hence the conversion.
    POINT corner{rect.left, rect.top};
    ScreenToClient(dialog_, &corner);
    TEXTMETRICW metrics{};
    HDC dc = GetDC(dialog_);
    if (!dc) return;
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(dialog_, dc);
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the text height, scaled by the screen resolution and cut to whole pixels. At 96 dpi, width 7
    // gives 7 / 4 = 1 and height 16 gives 16 / 8 = 2.
    const int unitX = metrics.tmAveCharWidth * dpi / 96 / 4;
    const int unitY = metrics.tmHeight * dpi / 96 / 8;
    // The offset is subtracted, so positive values move the window left and up: with units of 1
    // and 2, an offset of (10, 5) moves it 10 pixels left and 10 up. The size stays the same.
    MoveWindow(window, corner.x - offset.x * unitX, corner.y - offset.y * unitY, rect.right - rect.left,
               rect.bottom - rect.top, TRUE);
}

// An element without a topic gives an empty text, which ShowContextMenu and OnHelp take as having
// no help to show.
std::string CCtrlBase::GetHelpTopic(const CMsgInfo& /*msg*/)
{
    std::string topic;
    if (dataMgr_)
        AskLayout([&] {
            topic = dataMgr_->GetLayoutAttrID("*HelpTopic:", name_);
            return true;
        });
    return topic;
}

INT_PTR CCtrlBase::RunOptionAction(uint32_t option)
{
    if (!dataMgr_ || !dspInfo_ || option >= dspInfo_->GetOptionCount()) return 0;
    std::vector<std::string> values;
    // The action needs at least two values, "OpenDialog" and then the dialog's name. An option
    // with any other action, or with none, gives 0 and opens nothing.
    if (FAILED(
            dataMgr_->GetOptionAttribute(GetFeatureName(), dspInfo_->GetOptionName(option), "*Action:", &values)) ||
        values.size() < 2 || values[0] != "OpenDialog")
        return 0;
    return OpenDialog(values[1]);
}

INT_PTR CCtrlBase::OpenDialog(const std::string& dialogName)
{
    CDspCreator dialogs(uiInfo_, dataMgr_, HasPermission());
    return static_cast<INT_PTR>(Qvpf::OpenDialogByName(&dialogs, dataMgr_, dialogName, dialog_));
}

// The bold font goes to the window that shows the title, the one ShowText writes: the label of a field, and the
// control itself for a title that is a text or a group box of its own (CStaticTextTitle, CStaticTextWithGroup).
void CCtrlBase::SetTitleBold()
{
    if (!IsTitleBold()) return;
    const int id = GetTextCtrlId();
    HWND title = id != 0 ? GetDlgItem(dialog_, id) : nullptr;
    if (!title) return;
    // A window that draws with the system font answers WM_GETFONT with null; BoldCopyOf then
    // returns null as well and the title keeps its font.
    HFONT bold = BoldCopyOf(reinterpret_cast<HFONT>(SendMessageW(title, WM_GETFONT, 0, 0)));
    if (bold) SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(bold), FALSE);
}

bool CCtrlBase::IsTitleBold()
{
    std::string value;
    // Bold is the default: only an attribute that reads exactly "True" turns it off, and a missing
    // data manager or an unreadable attribute leaves it on.
    return !dataMgr_ || FAILED(dataMgr_->GetGlobalAttribute("*SetTitleFont_NonBold:", &value)) || value != "True";
}

// Without UI info there is nobody to ask, and the user counts as permitted.
bool CCtrlBase::HasPermission() { return !uiInfo_ || uiInfo_->HasPermission(); }

int CCtrlBase::LimitStateWithoutPermission(int state)
{
    // States above kStateChecked pass unchanged; the others become dimmed unless one of the
    // exceptions below applies.
    if (state > kStateChecked) return state;
    if (!uiInfo_ || uiInfo_->GetSheetKind() != kPrinterSheet) return kStateDimmed;
    std::string type;
    // On a printer sheet, "EXTERNAL" data keeps its state on its own, while "EXTERNAL_PRINTERDATA"
    // does so only if the feature also has the property "DEVICE_COMMUNICATION". A type that cannot
    // be read ends in dimmed.
    if (ReadFirstFeatureValue(dataMgr_, GetFeatureName(), "*OEMDataType:", &type)) {
        if (type == "EXTERNAL") return state;
        std::string property;
        if (type == "EXTERNAL_PRINTERDATA" &&
            ReadFirstFeatureValue(dataMgr_, GetFeatureName(), "*FeatureProperty:", &property) &&
            property == "DEVICE_COMMUNICATION")
            return state;
    }
    return kStateDimmed;
}

int CCtrlBase::GetDisplayState()
{
    int state = dspInfo_ ? dspInfo_->GetState() : kStateNormal;
    if (!HasPermission()) state = LimitStateWithoutPermission(state);
    // A feature the model lacks is hidden whatever its own state and the permission say.
    return IsFeatureInModel() ? state : kStateHidden;
}

std::string CCtrlBase::ReadSetting(const std::string& name)
{
    std::string value;
    // Unset and unreadable settings both come back empty, so callers compare with a definite word
    // such as "True" or "Off".
    if (!dataMgr_ || FAILED(dataMgr_->GetOption(name, &value))) value.clear();
    return value;
}

std::string CCtrlBase::LayoutFeature()
{
    std::string feature;
    // Cleared on failure, so that Init and RebindFeature pass on an empty name and not a partly
    // written one.
    if (!dataMgr_ || !AskLayout([&] { return dataMgr_->GetFeature(name_, &feature); })) feature.clear();
    return feature;
}

}  // namespace Qvui
