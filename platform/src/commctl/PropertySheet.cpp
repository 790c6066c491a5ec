// Property sheets: PropertySheetW's modal "#32770" window with a tab control, the pages as DS_CONTROL child
// dialogs made when first shown, and the sheet's buttons, with the PSN_ notifications in Windows' order and the
// PSM_ messages pages send. The sheet is a dialog of the dialog manager (DialogBoxIndirectParamW over a template
// made here), so its modal loop, keys and driver steps are the dialog manager's.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "commctl/CommonControls.h"
#include "commctl/SheetClasses.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/resource.h"
#include "window/DialogTemplate.h"
#include "window/WindowSystem.h"

// A page handle: the caller's record as handed over (dwSize bytes), which WM_INITDIALOG's lParam points at.
struct _PSP {
    std::vector<BYTE> record;
    const PROPSHEETPAGEW& Page() const { return *reinterpret_cast<const PROPSHEETPAGEW*>(record.data()); }
    PROPSHEETPAGEW& Page() { return *reinterpret_cast<PROPSHEETPAGEW*>(record.data()); }
};

namespace qvp::window {

namespace {

// A record larger than this is taken for garbage rather than copied.
constexpr DWORD kMaxPageRecord = 0x10000;

std::mutex g_pagesLock;
std::set<HPROPSHEETPAGE> g_pages;  // live page handles

bool IsPage(HPROPSHEETPAGE page)
{
    std::lock_guard<std::mutex> guard(g_pagesLock);
    return page && g_pages.count(page) != 0;
}

// The record checks: a size Windows accepts and a template to make the page from.
bool PageRecordSound(const PROPSHEETPAGEW* p)
{
    if (!p || p->dwSize < PROPSHEETPAGEW_V1_SIZE || p->dwSize > kMaxPageRecord) return false;
    return p->pszTemplate != nullptr;
}

HPROPSHEETPAGE MakePage(const PROPSHEETPAGEW* p)
{
    auto* page = new _PSP;
    page->record.assign(reinterpret_cast<const BYTE*>(p), reinterpret_cast<const BYTE*>(p) + p->dwSize);
    // The fields a shorter record lacks read as zero.
    if (page->record.size() < sizeof(PROPSHEETPAGEW)) page->record.resize(sizeof(PROPSHEETPAGEW), 0);
    const PROPSHEETPAGEW& copy = page->Page();
    if ((copy.dwFlags & PSP_USEREFPARENT) && copy.pcRefParent) ++*copy.pcRefParent;
    if ((copy.dwFlags & PSP_USECALLBACK) && copy.pfnCallback) copy.pfnCallback(nullptr, PSPCB_ADDREF, &page->Page());
    std::lock_guard<std::mutex> guard(g_pagesLock);
    g_pages.insert(page);
    return page;
}

void ReleasePage(HPROPSHEETPAGE page)
{
    {
        std::lock_guard<std::mutex> guard(g_pagesLock);
        if (!g_pages.erase(page)) return;
    }
    PROPSHEETPAGEW& p = page->Page();
    if ((p.dwFlags & PSP_USECALLBACK) && p.pfnCallback) p.pfnCallback(nullptr, PSPCB_RELEASE, &p);
    if ((p.dwFlags & PSP_USEREFPARENT) && p.pcRefParent) --*p.pcRefParent;
    delete page;
}

// A text field that may name a string resource of the module.
std::u16string TextOf(HINSTANCE module, LPCWSTR text)
{
    if (!text) return {};
    if (!IS_INTRESOURCE(text)) return text;
    WCHAR buffer[1024];
    const int n = LoadStringW(module, static_cast<UINT>(reinterpret_cast<uintptr_t>(text)), buffer, 1024);
    return std::u16string(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
}

struct SheetPage {
    HPROPSHEETPAGE handle = nullptr;
    DialogTemplate tpl;
    std::u16string title;
    HWND hwnd = nullptr;
    bool changed = false;
};

struct Sheet {
    DWORD flags = 0;
    HINSTANCE instance = nullptr;
    std::u16string caption;
    std::vector<SheetPage> pages;
    int startPage = 0;
    int current = -1;
    HWND hwnd = nullptr;
    HWND tab = nullptr;
    RECT pageArea{};
    bool applied = false;  // a change was applied (OK or Apply)
    INT_PTR restart = 0;   // ID_PSRESTARTWINDOWS or ID_PSREBOOTSYSTEM asked for by a page
    bool cancelToClose = false;
};

Sheet* SheetOf(HWND h) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(h, DWLP_USER)); }

// The template of a page, with the styles Windows gives every page: a control child without a frame.
bool LoadPageTemplate(const PROPSHEETPAGEW& p, DialogTemplate* out)
{
    std::string why;
    if (p.dwFlags & PSP_DLGINDIRECT) {
        if (!ParseDialogTemplate(p.pResource, kUnknownTemplateSize, out, &why)) return false;
    } else if (!LoadDialogTemplate(p.hInstance, p.pszTemplate, out)) {
        return false;
    }
    out->style = (out->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | DS_MODALFRAME)) |
                 WS_CHILD | DS_CONTROL;
    out->exStyle |= WS_EX_CONTROLPARENT;
    return true;
}

LRESULT Notify(HWND page, HWND sheet, UINT code, LPARAM lParam)
{
    if (!page || !IsWindow(page)) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = sheet;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Makes a page's window the first time it is shown; false when it cannot be made.
bool MakePageWindow(Sheet* s, int index)
{
    SheetPage& page = s->pages[static_cast<std::size_t>(index)];
    if (page.hwnd) return true;
    PROPSHEETPAGEW& p = page.handle->Page();
    if ((p.dwFlags & PSP_USECALLBACK) && p.pfnCallback && !p.pfnCallback(nullptr, PSPCB_CREATE, &p)) return false;
    const std::vector<BYTE> bytes = WriteDialogTemplateEx(page.tpl);
    HWND h =
        CreateDialogIndirectParamW(p.hInstance, bytes.data(), s->hwnd, p.pfnDlgProc, reinterpret_cast<LPARAM>(&p));
    if (!h) return false;
    page.hwnd = h;
    SetWindowPos(h, HWND_TOP, s->pageArea.left, s->pageArea.top, s->pageArea.right - s->pageArea.left,
                 s->pageArea.bottom - s->pageArea.top, SWP_NOACTIVATE);
    return true;
}

int IndexOfId(const Sheet* s, LPARAM id)
{
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
        const PROPSHEETPAGEW& p = s->pages[i].handle->Page();
        if (!(p.dwFlags & PSP_DLGINDIRECT) && p.pszTemplate == reinterpret_cast<LPCWSTR>(id))
            return static_cast<int>(i);
    }
    return -1;
}

// Shows a page: it is made if need be, told PSN_SETACTIVE (which may send the sheet elsewhere: -1 to the next
// page in the direction of travel, or a page's template id), then shown in place of the current one. The
// direction is that of the keys that asked (1 or -1), or 0 for one worked out from the pages' order. A focus left
// inside the page now hidden goes to the tabs, so that no key reaches a field the user cannot see. False when no
// page could be shown.
bool Activate(Sheet* s, int index, int direction = 0)
{
    const int count = static_cast<int>(s->pages.size());
    if (direction == 0) direction = s->current >= 0 && index < s->current ? -1 : 1;
    // Each redirection visits another page; more than one visit each means the pages send the sheet in a circle.
    for (int hops = 0; hops <= count; ++hops) {
        if (index < 0 || index >= count || !MakePageWindow(s, index)) return false;
        HWND page = s->pages[static_cast<std::size_t>(index)].hwnd;
        const LRESULT answer = Notify(page, s->hwnd, PSN_SETACTIVE, 0);
        if (!IsWindow(s->hwnd)) return false;
        if (answer == 0) {
            const int old = s->current;
            s->current = index;
            SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
            SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            if (old >= 0 && old != index) {
                HWND left = s->pages[static_cast<std::size_t>(old)].hwnd;
                const HWND focus = GetFocus();
                const bool focusLeft = focus && (focus == left || IsChild(left, focus));
                ShowWindow(left, SW_HIDE);
                if (focusLeft && IsWindow(s->tab)) SetFocus(s->tab);
            }
            return true;
        }
        index = answer == -1 ? index + direction : IndexOfId(s, answer);
    }
    return false;
}

// A move to another page: the current one may refuse to be left (PSN_KILLACTIVE answering TRUE).
bool LeaveCurrent(Sheet* s)
{
    if (s->current < 0) return true;
    return Notify(s->pages[static_cast<std::size_t>(s->current)].hwnd, s->hwnd, PSN_KILLACTIVE, 0) == 0;
}

bool SelectPage(Sheet* s, int index, int direction = 0)
{
    if (index < 0 || index >= static_cast<int>(s->pages.size())) return false;
    if (index == s->current) return true;
    if (!LeaveCurrent(s)) return false;
    const int old = s->current;
    if (Activate(s, index, direction)) return true;
    // Nothing to go to: the page left is shown again.
    if (old >= 0) SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(old), 0);
    return false;
}

void UpdateApply(Sheet* s)
{
    HWND apply = GetDlgItem(s->hwnd, ID_APPLY_NOW);
    if (!apply) return;
    const bool any = std::any_of(s->pages.begin(), s->pages.end(), [](const SheetPage& p) { return p.changed; });
    EnableWindow(apply, any);
}

// OK (close) or Apply: PSN_KILLACTIVE to the current page, then PSN_APPLY to every page made, in order. A page
// answering PSNRET_INVALID becomes the current page; PSNRET_INVALID_NOCHANGEPAGE keeps the current one. True
// when every page took it.
bool ApplyPages(Sheet* s, bool closing)
{
    if (!LeaveCurrent(s)) return false;
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
        HWND page = s->pages[i].hwnd;
        if (!page) continue;
        const LRESULT answer = Notify(page, s->hwnd, PSN_APPLY, closing ? TRUE : FALSE);
        if (!IsWindow(s->hwnd)) return false;
        if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) {
            // The current page was told it is left: it, or the refusing page, is made the current page again.
            const int index = answer == PSNRET_INVALID ? static_cast<int>(i) : s->current;
            if (index == s->current)
                Notify(s->pages[static_cast<std::size_t>(index)].hwnd, s->hwnd, PSN_SETACTIVE, 0);
            else Activate(s, index);
            return false;
        }
    }
    s->applied = true;
    for (SheetPage& p : s->pages) p.changed = false;
    UpdateApply(s);
    if (!closing && s->current >= 0)
        Notify(s->pages[static_cast<std::size_t>(s->current)].hwnd, s->hwnd, PSN_SETACTIVE, 0);
    return true;
}

// The sheet's own keys, taken before the dialog manager's: Ctrl+Tab and Ctrl+PageDown go to the next page,
// Ctrl+Shift+Tab and Ctrl+PageUp to the previous one, round from the last page to the first and back, each after
// the current page's PSN_KILLACTIVE check. True when the message was such a key to the sheet or a window in it.
bool SheetKey(Sheet* s, const MSG& msg)
{
    if (msg.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return false;
    if (msg.hwnd != s->hwnd && !IsChild(s->hwnd, msg.hwnd)) return false;
    int step = 0;
    switch (msg.wParam) {
    case VK_TAB: step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1; break;
    case VK_NEXT: step = 1; break;
    case VK_PRIOR: step = -1; break;
    default: return false;
    }
    const int count = static_cast<int>(s->pages.size());
    if (count > 1 && s->current >= 0) SelectPage(s, (s->current + step + count) % count, step);
    return true;
}

INT_PTR Result(const Sheet* s) { return s->restart ? s->restart : (s->applied ? 1 : 0); }

void OnOk(Sheet* s)
{
    if (ApplyPages(s, true)) EndDialog(s->hwnd, s->restart ? s->restart : 1);
}

void OnCancel(Sheet* s)
{
    if (s->current >= 0 && Notify(s->pages[static_cast<std::size_t>(s->current)].hwnd, s->hwnd, PSN_QUERYCANCEL, 0))
        return;
    for (SheetPage& p : s->pages)
        if (p.hwnd) Notify(p.hwnd, s->hwnd, PSN_RESET, TRUE);
    if (IsWindow(s->hwnd)) EndDialog(s->hwnd, Result(s));
}

int IndexOfWindow(const Sheet* s, HWND page)
{
    for (std::size_t i = 0; i < s->pages.size(); ++i)
        if (s->pages[i].hwnd && s->pages[i].hwnd == page) return static_cast<int>(i);
    return -1;
}

int IndexOfHandle(const Sheet* s, HPROPSHEETPAGE handle)
{
    for (std::size_t i = 0; i < s->pages.size(); ++i)
        if (s->pages[i].handle == handle) return static_cast<int>(i);
    return -1;
}

// Places the tab control, the page area and the buttons, and sizes the sheet around them.
void Layout(Sheet* s)
{
    HWND h = s->hwnd;
    short width = 0, height = 0;
    for (const SheetPage& p : s->pages) {
        width = std::max(width, p.tpl.cx);
        height = std::max(height, p.tpl.cy);
    }
    RECT page{0, 0, width, height};
    MapDialogRect(h, &page);
    RECT margin{0, 0, 4, 4};
    MapDialogRect(h, &margin);
    RECT button{0, 0, 50, 14};
    MapDialogRect(h, &button);
    RECT tab = page;
    SendMessageW(s->tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tab));
    OffsetRect(&tab, margin.right - tab.left, margin.bottom - tab.top);
    SetWindowPos(s->tab, nullptr, tab.left, tab.top, tab.right - tab.left, tab.bottom - tab.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RECT area{0, 0, tab.right - tab.left, tab.bottom - tab.top};
    SendMessageW(s->tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    OffsetRect(&area, tab.left, tab.top);
    s->pageArea = area;
    const int clientWidth = tab.right + margin.right;
    const int buttonTop = tab.bottom + margin.bottom;
    int x = clientWidth - margin.right;
    for (int id : {IDHELP, ID_APPLY_NOW, IDCANCEL, IDOK}) {
        HWND b = GetDlgItem(h, id);
        if (!b || !(GetWindowLongW(b, GWL_STYLE) & WS_VISIBLE)) continue;
        x -= button.right;
        SetWindowPos(b, nullptr, x, buttonTop, button.right, button.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        x -= margin.right;
    }
    RECT frame{0, 0, clientWidth, buttonTop + button.bottom + margin.bottom};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)));
    SetWindowPos(h, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetTitle(Sheet* s, DWORD style, LPCWSTR text)
{
    std::u16string title = TextOf(s->instance, text);
    if (style & PSH_PROPTITLE) title += u" Properties";
    SetWindowTextW(s->hwnd, title.c_str());
}

INT_PTR Reply(HWND h, LRESULT value)
{
    SetWindowLongPtrW(h, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR CALLBACK SheetProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Sheet* s = msg == WM_INITDIALOG ? reinterpret_cast<Sheet*>(lParam) : SheetOf(h);
    if (!s) return FALSE;
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(h, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
        s->hwnd = h;
        s->tab = GetDlgItem(h, IDC_PROPSHEET_TAB);
        SetTitle(s, s->flags & PSH_PROPTITLE, s->caption.c_str());
        for (std::size_t i = 0; i < s->pages.size(); ++i) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = s->pages[i].title.data();
            SendMessageW(s->tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
        Layout(s);
        if (!Activate(s, s->startPage)) {
            // No page could be shown: the sheet ends as Windows ends it, as if cancelled.
            EndDialog(h, -1);
            return FALSE;
        }
        HWND page = s->pages[static_cast<std::size_t>(s->current)].hwnd;
        HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
        SetFocus(first ? first : s->tab);
        return FALSE;
    }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (!n || n->hwndFrom != s->tab) return FALSE;
        if (n->code == TCN_SELCHANGING) return Reply(h, LeaveCurrent(s) ? FALSE : TRUE);
        if (n->code == TCN_SELCHANGE) {
            const int old = s->current;
            const int index = static_cast<int>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0));
            if (!Activate(s, index) && old >= 0) SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(old), 0);
            return Reply(h, 0);
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: OnOk(s); return TRUE;
        case IDCANCEL: OnCancel(s); return TRUE;
        case ID_APPLY_NOW: ApplyPages(s, false); return TRUE;
        case IDHELP:
            if (s->current >= 0) Notify(s->pages[static_cast<std::size_t>(s->current)].hwnd, h, PSN_HELP, 0);
            return TRUE;
        default: return FALSE;
        }
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
        const int index = IndexOfWindow(s, reinterpret_cast<HWND>(wParam));
        if (index >= 0) s->pages[static_cast<std::size_t>(index)].changed = msg == PSM_CHANGED;
        UpdateApply(s);
        return Reply(h, TRUE);
    }
    case PSM_GETCURRENTPAGEHWND:
        return Reply(h, reinterpret_cast<LRESULT>(
                            s->current >= 0 ? s->pages[static_cast<std::size_t>(s->current)].hwnd : nullptr));
    case PSM_GETTABCONTROL: return Reply(h, reinterpret_cast<LRESULT>(s->tab));
    case PSM_SETCURSEL: {
        int index = static_cast<int>(wParam);
        if (lParam) index = IndexOfHandle(s, reinterpret_cast<HPROPSHEETPAGE>(lParam));
        return Reply(h, SelectPage(s, index));
    }
    case PSM_SETCURSELID: return Reply(h, SelectPage(s, IndexOfId(s, lParam)));
    case PSM_PRESSBUTTON: {
        static const int kIds[] = {0, 0, 0, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
        if (wParam >= PSBTN_OK && wParam <= PSBTN_HELP) {
            HWND button = GetDlgItem(h, kIds[wParam]);
            if (button && IsWindowEnabled(button))
                PostMessageW(h, WM_COMMAND, MAKEWPARAM(kIds[wParam], 0), reinterpret_cast<LPARAM>(button));
        }
        return Reply(h, 0);
    }
    case PSM_SETTITLEW:
        SetTitle(s, static_cast<DWORD>(wParam), reinterpret_cast<LPCWSTR>(lParam));
        return Reply(h, 0);
    case PSM_QUERYSIBLINGS:
        for (const SheetPage& p : s->pages) {
            if (!p.hwnd) continue;
            const LRESULT answer = SendMessageW(p.hwnd, PSM_QUERYSIBLINGS, wParam, lParam);
            if (answer) return Reply(h, answer);
        }
        return Reply(h, 0);
    case PSM_APPLY: return Reply(h, ApplyPages(s, false));
    case PSM_RESTARTWINDOWS: s->restart |= ID_PSRESTARTWINDOWS; return Reply(h, 0);
    case PSM_REBOOTSYSTEM: s->restart |= ID_PSREBOOTSYSTEM; return Reply(h, 0);
    case PSM_CANCELTOCLOSE:
        s->cancelToClose = true;
        EnableWindow(GetDlgItem(h, IDCANCEL), FALSE);
        SetDlgItemTextW(h, IDOK, u"Close");
        return Reply(h, 0);
    case PSM_ISDIALOGMESSAGE: {
        auto* message = reinterpret_cast<MSG*>(lParam);
        if (!message) return Reply(h, FALSE);
        if (SheetKey(s, *message)) return Reply(h, TRUE);
        return Reply(h, IsDialogMessageW(h, message));
    }
    case PSM_HWNDTOINDEX: return Reply(h, IndexOfWindow(s, reinterpret_cast<HWND>(wParam)));
    case PSM_INDEXTOHWND:
        return Reply(h, wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam].hwnd) : 0);
    case PSM_PAGETOINDEX: return Reply(h, IndexOfHandle(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case PSM_INDEXTOPAGE:
        return Reply(h, wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam].handle) : 0);
    case PSM_IDTOINDEX: return Reply(h, IndexOfId(s, lParam));
    case PSM_INDEXTOID: {
        if (wParam >= s->pages.size()) return Reply(h, 0);
        const PROPSHEETPAGEW& p = s->pages[wParam].handle->Page();
        return Reply(h, (p.dwFlags & PSP_DLGINDIRECT) ? 0 : reinterpret_cast<LRESULT>(p.pszTemplate));
    }
    case PSM_GETRESULT: return Reply(h, Result(s));
    default: return FALSE;
    }
}

// The sheet's own template: the tab control and the four buttons; Layout places them once the pages' size is known.
std::vector<BYTE> SheetTemplate(DWORD flags)
{
    DialogTemplate t;
    t.style = DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    if (!(flags & PSH_NOCONTEXTHELP)) t.style |= DS_CONTEXTHELP;
    t.exStyle = WS_EX_CONTROLPARENT;
    // A sheet opens where a new top-level window would: one opened from another's page opens offset from it.
    t.x = kTemplateDefaultPlace;
    t.cx = 200;
    t.cy = 100;
    t.pointSize = 8;
    t.weight = 400;
    t.charset = 1;
    t.typeface = u"MS Shell Dlg";
    auto item = [&](const char16_t* cls, DWORD id, const char16_t* text, DWORD style) {
        DialogItemTemplate i;
        i.windowClass.name = cls;
        i.id = id;
        i.title.name = text;
        i.style = WS_CHILD | style;
        i.cx = 50;
        i.cy = 14;
        t.items.push_back(std::move(i));
    };
    item(WC_TABCONTROLW, IDC_PROPSHEET_TAB, u"", WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS);
    item(u"Button", IDOK, u"OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON);
    item(u"Button", IDCANCEL, u"Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
    if (!(flags & PSH_NOAPPLYNOW))
        item(u"Button", ID_APPLY_NOW, u"&Apply", WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON);
    item(u"Button", IDHELP, u"Help", ((flags & PSH_HASHELP) ? WS_VISIBLE : 0) | WS_TABSTOP | BS_PUSHBUTTON);
    return WriteDialogTemplateEx(t);
}

}  // namespace

}  // namespace qvp::window

namespace qvp::window {

const PROPSHEETPAGEW* PageRecord(HPROPSHEETPAGE page) { return IsPage(page) ? &page->Page() : nullptr; }

}  // namespace qvp::window

namespace qvp::commctl {

bool IsPropertySheet(HWND h)
{
    return h && IsWindow(h) &&
           GetWindowLongPtrW(h, DWLP_DLGPROC) == reinterpret_cast<LONG_PTR>(&qvp::window::SheetProc);
}

}  // namespace qvp::commctl

using namespace qvp::window;

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer)
{
    if (!PageRecordSound(constPropSheetPagePointer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return MakePage(constPropSheetPagePointer);
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage)
{
    if (!IsPage(hPSPage)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ReleasePage(hPSPage);
    return TRUE;
}

INT_PTR PropertySheetW(LPCPROPSHEETHEADERW lppsph)
{
    const PROPSHEETHEADERW* header = lppsph;
    if (!header || (header->dwSize != PROPSHEETHEADERW_V1_SIZE && header->dwSize != PROPSHEETHEADERW_V2_SIZE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The fields of the 72-byte header only: a shorter caller's record ends there.
    PROPSHEETHEADERW h{};
    std::memcpy(&h, header, header->dwSize);
    // Page handles handed over belong to the sheet from here on, even when it fails, as on Windows.
    std::vector<HPROPSHEETPAGE> handles;
    bool sound = h.nPages > 0 && h.nPages <= 0x10000 && !(h.dwFlags & (PSH_MODELESS | PSH_WIZARD | PSH_WIZARD97));
    if (sound && (h.dwFlags & PSH_PROPSHEETPAGE)) {
        const BYTE* at = reinterpret_cast<const BYTE*>(h.ppsp);
        for (UINT i = 0; sound && i < h.nPages; ++i) {
            const auto* p = reinterpret_cast<const PROPSHEETPAGEW*>(at);
            if (!at || !PageRecordSound(p)) {
                sound = false;
                break;
            }
            handles.push_back(MakePage(p));
            at += p->dwSize;
        }
    } else if (h.phpage) {
        for (UINT i = 0; i < h.nPages; ++i) {
            if (!IsPage(h.phpage[i])) sound = false;
            else handles.push_back(h.phpage[i]);
        }
    } else {
        sound = false;
    }
    Sheet sheet;
    sheet.flags = h.dwFlags;
    sheet.instance = h.hInstance;
    sheet.caption = TextOf(h.hInstance, h.pszCaption);
    for (HPROPSHEETPAGE handle : handles) {
        SheetPage page;
        page.handle = handle;
        if (sound && !LoadPageTemplate(handle->Page(), &page.tpl)) sound = false;
        const PROPSHEETPAGEW& p = handle->Page();
        page.title = (p.dwFlags & PSP_USETITLE) ? TextOf(p.hInstance, p.pszTitle) : page.tpl.title;
        sheet.pages.push_back(std::move(page));
    }
    auto release = [&] {
        for (SheetPage& p : sheet.pages) ReleasePage(p.handle);
    };
    if (!sound) {
        release();
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // A start page out of range (a name no page has, an index past the last) is the first page, as on Windows.
    if (h.dwFlags & PSH_USEPSTARTPAGE) {
        const std::u16string name = TextOf(h.hInstance, h.pStartPage);
        for (std::size_t i = 0; i < sheet.pages.size(); ++i)
            if (sheet.pages[i].title == name) sheet.startPage = static_cast<int>(i);
    } else if (h.nStartPage < sheet.pages.size()) {
        sheet.startPage = static_cast<int>(h.nStartPage);
    }
    const std::vector<BYTE> tpl = SheetTemplate(h.dwFlags);
    const INT_PTR result =
        DialogBoxIndirectParamW(h.hInstance, tpl.data(), h.hwndParent, SheetProc, reinterpret_cast<LPARAM>(&sheet));
    release();
    return result;
}
