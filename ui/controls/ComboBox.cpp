/*
 * Keeps a drop-down list in step with the options of its binding. RefreshWith fills the rows when
 * the options changed, measures them, selects the current row and then updates the tooltip;
 * OnSelect goes the other way, from the chosen row through the constraint engine to a posted
 * refresh. Hidden options take no row, so rows and option indexes are converted at each crossing.
 * The measured width and the truncation flag are left in members, which the drop-down notification
 * and the tooltip read later.
 */
#include "ui/controls/ComboBox.h"

#include <algorithm>
#include <cstring>

#include "framework/constraints/CstMessageCreator.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/controls/DspInfo_Select.h"
#include "ui/controls/ModuleContext.h"
#include "ui/controls/OwnerDrawRows.h"
#include "ui/controls/ToolTip.h"
#include "ui/host/HostChecks.h"
#include "win/commctrl.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/message.h"
#include "win/metrics.h"
#include "win/resource.h"
#include "win/window.h"

namespace Qvui {
namespace {

constexpr int kInformationIcon = 32516;
constexpr int kWarningIcon = 32515;
constexpr int kMarkedIcon = 28709;

}  // namespace

CComboBox::CComboBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 3)
{
}

CComboBox::~CComboBox()
{
    // The marked icon is the module's shared one: the system keeps it.
    if (sharedSystemIcons_) return;
    if (warningIcon_) DestroyIcon(warningIcon_);
    if (informationIcon_) DestroyIcon(informationIcon_);
}

// SetToolTip needs the control's window to register it, so it follows the base Init. A control
// that is already bound returns true and keeps the tooltip it has.
bool CComboBox::Init(CToolTip* toolTip)
{
    if (HasDspInfo()) return true;
    if (!CCtrlBase::Init(nullptr)) return false;
    SetToolTip(toolTip);
    return true;
}

// The dropped list is a window of its own, not a child found under the combo box, so it is looked
// up and counted as part of this control.
bool CComboBox::IsCtrlWindow(HWND window)
{
    if (!window) return false;
    if (window == GetWindow()) return true;
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    return GetWindow() && GetComboBoxInfo(GetWindow(), &info) && info.hwndList == window;
}

void CComboBox::InitControl(CMsgInfo& msg)
{
    SetItemHeights();
    Refresh(msg);
}

LRESULT CComboBox::OnCommand(CMsgInfo& msg)
{
    if (msg.message != WM_COMMAND) return 0;
    switch (HIWORD(msg.wParam)) {
    case CBN_DROPDOWN: return SetDroppedWidth();
    // Closing the list without a choice may leave the selection on another row; the refresh puts
    // it back on the stored option.
    case CBN_CLOSEUP: Refresh(msg); return 0;
    case CBN_SELENDOK: return OnSelect(msg);
    default: return 0;
    }
}

uint32_t CComboBox::RowToOption(int row)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return 0;
    if (row < 0) return info->GetOptionCount();
    return info->VisibleToOptionIndex(static_cast<uint32_t>(row));
}

LRESULT CComboBox::OnDrawItem(DRAWITEMSTRUCT* source)
{
    // An action that only moves the focus changes nothing that is drawn here, so it is not
    // handled.
    if (!source || !(source->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return 0;
    // An empty combo box sends an item id of -1, which is unsigned in the structure; the cast
    // makes it negative again.
    if (static_cast<int>(source->itemID) < 0 || !GetDspInfo()) return 0;
    // Drawing works on a copy, because the disabled state is added and the text indent moves the
    // rectangle.
    DRAWITEMSTRUCT item = *source;
    const uint32_t option = RowToOption(static_cast<int>(item.itemID));
    if (GetDspInfo()->GetOptionState(option) == kOptionDimmed) item.itemState |= ODS_DISABLED;
    return DrawOptionRow(this, &item);
}

bool CComboBox::WantsToolTip()
{
    return ReadSetting("pfsst_UseComboBoxExtension") == "On" || ReadSetting("pfsst_UseToolTip") == "On";
}

void CComboBox::RefreshWith(int flags, bool loaded)
{
    CDspInfo* info = GetDspInfo();
    HWND window = GetWindow();
    if (info && window && (flags & (kRefreshRebound | kRefreshOptionsChanged))) {
        int widest = 0;
        // The scope must be open before the rows are filled, so that the callback's measurements
        // share one device context.
        CMeasureScope measuring(this);
        FillOptionRows(this, CB_RESETCONTENT, CB_ADDSTRING,
                       [&](const std::u16string& text) { widest = std::max(widest, MeasureTextWidth(text)); });
        MeasureDroppedWidth(widest);
    }
    // Emptying the list also clears its selection, so the row is selected after the refill, and on
    // refreshes without one too.
    if (info && window) SendMessageW(window, CB_SETCURSEL, info->GetVisibleOptionCount(info->GetSelectedIndex()), 0);
    CCtrlBase::RefreshWith(flags, loaded);
    UpdateToolTipText();
}

LRESULT CComboBox::OnSelect(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    const auto row = static_cast<int>(SendMessageW(GetWindow(), CB_GETCURSEL, 0, 0));
    // A list with no row selected names no option: nothing to store.
    if (!info || row < 0) return 1;
    const uint32_t option = RowToOption(row);
    // The selected index is read before the engine is asked, since a successful choice changes it.
    const uint32_t current = info->GetSelectedIndex();
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    Qvpf::CCstMessageCreator creator(GetDataMgr(), strings, GetDlgWindow());
    const bool changed = info->SelectOptionChecked(&creator, static_cast<uint32_t>(row));
    // The option's action runs for an accepted change and for choosing the current option again,
    // but not for a refused change. The count test excludes a row that names no option.
    if (option < info->GetOptionCount() && (changed || option == current)) RunOptionAction(option);
    msg.PostRefresh();
    UpdateToolTipText();
    return 1;
}

COLORREF CComboBox::SetItemTextColor(DRAWITEMSTRUCT* item) { return SetRowTextColor(item); }

COLORREF CComboBox::FillItemBackground(DRAWITEMSTRUCT* item) { return FillRowBackground(item); }

void CComboBox::DrawItemImage(DRAWITEMSTRUCT* item) { DrawStateIcon(item); }

void CComboBox::DrawStateIcon(DRAWITEMSTRUCT* item)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    const int state = info->GetOptionState(RowToOption(static_cast<int>(item->itemID)));
    int width = GetSystemMetrics(SM_CXSMICON);
    int height = GetSystemMetrics(SM_CYSMICON);
    FitIconSize(&width, &height);
    HICON icon = nullptr;
    if (state == kOptionWarnedChange || state == kOptionSelectionChange) {
        // Each icon is loaded when a row first needs it and kept for later draws, at the size
        // worked out for that first draw.
        if (!informationIcon_) informationIcon_ = LoadSystemIcon(kInformationIcon, width, height);
        icon = informationIcon_;
    } else if (state == kOptionMarked) {
        if (!markedIcon_) markedIcon_ = LoadLayoutIcon(GetDataMgr(), kMarkedIcon, width, height);
        icon = markedIcon_;
    } else if (state == kOptionNotAllowed) {
        if (!warningIcon_) warningIcon_ = LoadSystemIcon(kWarningIcon, width, height);
        icon = warningIcon_;
    }
    if (!icon) return;
    // The copy confines any shift made by AdjustStateIconRect to the icon; the text drawn from the
    // same item is not moved.
    DRAWITEMSTRUCT copy = *item;
    AdjustStateIconRect(&copy);
    DrawIconEx(copy.hDC, copy.rcItem.left + 1, copy.rcItem.top, icon, width, height, 0, nullptr, DI_NORMAL);
}

void CComboBox::DrawIcon(DRAWITEMSTRUCT* /*item*/) {}

void CComboBox::DrawItemText(DRAWITEMSTRUCT* item)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    const uint32_t option = RowToOption(static_cast<int>(item->itemID));
    SetBkMode(item->hDC, TRANSPARENT);
    const std::u16string text = FormatText(info->GetOptionDisplayName(option));
    SetTextIndent(item);
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &item->rcItem, DT_SINGLELINE | DT_VCENTER);
}

void CComboBox::SetItemHeights()
{
    HWND window = GetWindow();
    if (!window) return;
    if (GetWindowLongPtrW(window, GWL_STYLE) & CBS_OWNERDRAWFIXED) {
        HDC dc = GetDC(window);
        const int height = GetItemHeight(dc);
        if (dc) ReleaseDC(window, dc);
        // For CB_SETITEMHEIGHT, -1 means the selection field and 0 the rows of the list. Both get
        // the same height.
        SendMessageW(window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
        SendMessageW(window, CB_SETITEMHEIGHT, 0, height);
    }
    static const bool atLeastXp = IsOsVersionAtLeast(5, 1);
    if (atLeastXp) SendMessageW(window, CB_SETMINVISIBLE, 10, 0);
}

void CComboBox::AdjustStateIconRect(DRAWITEMSTRUCT* /*item*/) {}

void CComboBox::IndentForIcon(DRAWITEMSTRUCT* item) { item->rcItem.left += 1; }

int CComboBox::SetTextIndent(DRAWITEMSTRUCT* item)
{
    // The left edge is set, not added to, so a second call does not indent further. With a small
    // icon 16 pixels wide the text starts at 20.
    item->rcItem.left = GetIconIndent();
    return item->rcItem.left;
}

int CComboBox::GetItemHeight(HDC dc) { return GetFontHeight(dc); }

int CComboBox::GetIconIndent() { return GetSystemMetrics(SM_CXSMICON) + 4; }

int CComboBox::GetFontHeight(HDC dc)
{
    if (!dc) return 0;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // A text height of 16 gives 14 at 96 dpi and 21 at 144 dpi. Without a device context the
    // result is 0, which FitIconSize takes as "leave the size alone".
    return MulDiv(metrics.tmHeight - 2, GetDeviceCaps(dc, LOGPIXELSY), 96);
}

void CComboBox::SetToolTip(CToolTip* toolTip)
{
    if (toolTip && GetWindow()) toolTip->AddToolForWindow(GetWindow());
    toolTip_ = toolTip;
}

CToolTip* CComboBox::GetToolTip() { return toolTip_; }

void CComboBox::UpdateToolTipText()
{
    const bool extension = ReadSetting("pfsst_UseComboBoxExtension") == "On";
    const bool tips = ReadSetting("pfsst_UseToolTip") == "On";
    if (!toolTip_) return;
    std::u16string text;
    // At most one case supplies a text: the full current text when the field cuts it, or the
    // display text when it fits and plain tips are on. Otherwise the empty text replaces the
    // previous tip.
    if (textTruncated_ && extension) GetCurrentText(&text);
    else if (!textTruncated_ && tips) text = Qvpf::RemoveMnemonics(FormatText(GetDisplayText()));
    toolTip_->UpdateWindowTipText(GetWindow(), text);
}

bool CComboBox::GetCurrentText(std::u16string* text)
{
    std::string option;
    const std::string feature = GetFeatureName();
    return SUCCEEDED(GetDataMgr()->GetOption(feature, &option)) &&
           GetDataMgr()->GetOptionDisplayName(feature, option, text);
}

HICON CComboBox::LoadSystemIcon(int id, int width, int height)
{
    HICON icon = nullptr;
    // LoadIconWithScaleDown makes an icon that the caller owns, so on this path the destructor
    // must destroy it.
    if (IsVistaOrLater()) {
        CModuleActCtxScope context;
        if (FAILED(LoadIconWithScaleDown(nullptr, MAKEINTRESOURCEW(id), width, height, &icon))) icon = nullptr;
        return icon;
    }
    // Before Vista the system's shared icon, which the destructor leaves alone.
    sharedSystemIcons_ = true;
    return static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, LR_SHARED));
}

void CComboBox::FitIconSize(int* width, int* height)
{
    HDC dc = GetDC(GetWindow());
    int h = GetFontHeight(dc);
    if (dc) ReleaseDC(GetWindow(), dc);
    // From Vista on the icon stays one pixel below the font height: 16 by 16 with a height of 14
    // becomes 13 by 13. An icon that is already smaller is not enlarged.
    if (IsVistaOrLater() && h != 0) --h;
    if (h == 0) return;
    *width = std::min(*width, h);
    *height = std::min(*height, h);
}

LRESULT CComboBox::SetDroppedWidth()
{
    SendMessageW(GetWindow(), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(droppedWidth_), 0);
    return 1;
}

void CComboBox::MeasureDroppedWidth(int widest)
{
    if (ReadSetting("pfsst_UseComboBoxExtension") != "On") return;
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (!GetComboBoxInfo(GetWindow(), &info)) return;
    const int itemWidth = info.rcItem.right - info.rcItem.left;
    const int indent = (GetWindowLongPtrW(GetWindow(), GWL_STYLE) & CBS_OWNERDRAWFIXED) ? GetIconIndent() : 0;
    // With a field of 100 pixels, a widest text of 120, an indent of 20 and a scroll bar of 17,
    // 100 is less than 140: the text counts as cut and the list drops 161 wide. When the texts
    // fit, the list keeps the field's width.
    if (itemWidth < widest + indent) {
        textTruncated_ = true;
        droppedWidth_ = widest + GetSystemMetrics(SM_CXVSCROLL) + indent + 4;
    } else {
        textTruncated_ = false;
        droppedWidth_ = itemWidth;
    }
}

namespace {

// Texts whose widths a combo box keeps at most.
constexpr size_t kMaxKeptWidths = 256;

// The width of a text as DrawTextW lays it out on the device context.
int CalcTextWidth(HDC dc, const std::u16string& text)
{
    // DT_CALCRECT only sizes the rectangle and paints nothing. An ampersand that marks a mnemonic
    // adds no width, just as when the row is drawn.
    RECT rect{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT);
    return rect.right - rect.left;
}

}  // namespace

CComboBox::CMeasureScope::CMeasureScope(CComboBox* owner)
    : owner_(owner), window_(owner->GetWindow()), outer_(owner->measuring_)
{
    font_ = reinterpret_cast<HFONT>(SendMessageW(owner->GetDlgWindow(), WM_GETFONT, 0, 0));
    // The widths kept are those of one font, known by its LOGFONTW; another font (or none) starts them again, and
    // a font without a LOGFONTW keeps none.
    LOGFONTW font{};
    keep_ = !font_ || GetObjectW(font_, sizeof font, &font) == static_cast<int>(sizeof font);
    // No font is kept as a zeroed LOGFONTW with the flag false, so it is not confused with a real
    // font.
    if (!keep_ || owner_->widthFontSet_ != (font_ != nullptr) ||
        std::memcmp(&owner_->widthFont_, &font, sizeof font) != 0) {
        owner_->widths_.clear();
        owner_->widthFont_ = keep_ ? font : LOGFONTW{};
        owner_->widthFontSet_ = keep_ && font_ != nullptr;
    }
    // Scopes may nest: the destructor puts the outer one back, so they must end in the reverse
    // order of their opening.
    owner_->measuring_ = this;
}

CComboBox::CMeasureScope::~CMeasureScope()
{
    owner_->measuring_ = outer_;
    if (!dc_) return;
    // The dialog's font must leave the device context before the context is released; the font
    // itself is not destroyed here.
    if (previous_) SelectObject(dc_, previous_);
    ReleaseDC(window_, dc_);
}

int CComboBox::CMeasureScope::Width(const std::u16string& text)
{
    if (keep_)
        if (auto found = owner_->widths_.find(text); found != owner_->widths_.end()) return found->second;
    // The flag is separate from the handle, so a failed GetDC is not tried again for each text.
    // The 0 returned then is not kept as a width.
    if (!opened_) {
        opened_ = true;
        dc_ = GetDC(window_);
        if (dc_ && font_) previous_ = SelectObject(dc_, font_);
    }
    if (!dc_) return 0;
    const int width = CalcTextWidth(dc_, text);
    if (keep_) {
        // Bounded: a list whose texts keep changing starts again.
        if (owner_->widths_.size() >= kMaxKeptWidths) owner_->widths_.clear();
        owner_->widths_.emplace(text, width);
    }
    return width;
}

int CComboBox::MeasureTextWidth(const std::u16string& text)
{
    if (measuring_) return measuring_->Width(text);
    CMeasureScope measuring(this);
    return measuring.Width(text);
}

}  // namespace Qvui
