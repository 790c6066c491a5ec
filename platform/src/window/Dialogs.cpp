// The dialog manager: dialogs made from binary templates, the "#32770" class's procedure, the modal loop, the
// dialog words and the item and unit functions.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "win/controls.h"
#include "win/debug.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/msgbox.h"
#include "win/resource.h"
#include "window/DialogFonts.h"
#include "window/DialogKeys.h"
#include "window/UiTrace.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

// Dialog units to pixels, as MulDiv rounds.
int Units(int value, int base, int divisor)
{
    // Halves round away from zero on either side, and the 64-bit product keeps a large unit value
    // from overflowing. With base 6 and divisor 4, 7 units give (42 + 2) / 4 = 11, and -7 units
    // give -11.
    const int64_t n = static_cast<int64_t>(value) * base;
    return static_cast<int>(n >= 0 ? (n + divisor / 2) / divisor : -((-n + divisor / 2) / divisor));
}

// Horizontal units are quarters of the base width, vertical ones eighths of the base height. Each
// edge is rounded by itself, so a pixel width is the difference of two rounded edges: with a base
// width of 6, units 1 to 4 map to pixels 2 to 6, a width of 4, although 3 units alone would map to
// 5.
RECT MapUnits(RECT r, SIZE base)
{
    return RECT{Units(r.left, base.cx, 4), Units(r.top, base.cy, 8), Units(r.right, base.cx, 4),
                Units(r.bottom, base.cy, 8)};
}

// The messages whose result is the dialog procedure's own answer rather than DWLP_MSGRESULT.
bool DirectResult(UINT message)
{
    switch (message) {
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
    case 0x0037:  // WM_QUERYDRAGICON
    case WM_VKEYTOITEM: return true;
    default: return false;
    }
}

// The item's title as CreateWindowExW takes it: the text, or 0xFFFF and the resource ordinal.
std::u16string ItemTitle(const NameOrOrdinal& title)
{
    // The two code units are followed by the string's own terminator, so the caller can pass
    // c_str() for either kind of title.
    if (title.isOrdinal) return std::u16string{char16_t(0xFFFF), static_cast<char16_t>(title.ordinal)};
    return title.name;
}

// The order matters: the window is created hidden, gets its DialogState and then its dialog
// procedure, so messages sent during CreateWindowExW reach DefDlgProcW while both are still
// missing. The font, the items, WM_INITDIALOG, the focus and the showing follow. The messages sent
// on the way can run code that destroys the dialog, hence the repeated IsWindow checks. NULL means
// that no dialog is left.
HWND CreateFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                        bool modal)
{
    const bool hasFont = (t.style & DS_SETFONT) != 0;
    const HFONT font = DialogFontHandle(t);
    const SIZE base = DialogFontBaseUnits(font);
    DWORD style = t.style;
    DWORD exStyle = t.exStyle;
    if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    // A DS_CONTROL dialog is meant to sit inside another one: it loses its caption and system
    // menu, and WS_EX_CONTROLPARENT lets the outer dialog's tab order go into its items.
    if (style & DS_CONTROL) {
        style &= ~(WS_CAPTION | WS_SYSMENU);
        exStyle |= WS_EX_CONTROLPARENT;
    }
    // The wish to be visible is remembered and taken out of the style, so the window stays hidden
    // while its items are made and WM_INITDIALOG runs.
    const bool visible = (style & WS_VISIBLE) != 0;
    style &= ~WS_VISIBLE;
    const bool topLevel = !(style & WS_CHILD);
    // A top-level dialog whose template asks for no place of its own opens where a new overlapped window would.
    const bool defaultPlace = topLevel && t.x == kTemplateDefaultPlace;
    // At the default place only the size is mapped. The template's x of -32768 must not enter the
    // arithmetic as a coordinate.
    RECT client = defaultPlace ? MapUnits(RECT{0, 0, t.cx, t.cy}, base)
                               : MapUnits(RECT{t.x, t.y, t.x + t.cx, t.y + t.cy}, base);
    // The template's rectangle describes the client area. AdjustWindowRectEx grows it by the
    // frame, making left and top negative or zero, and adding these moves the window so that the
    // client area lands on the template's place: client left 100 with a frame left of -8 puts the
    // window at 92.
    RECT frame{0, 0, client.right - client.left, client.bottom - client.top};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    POINT pos{client.left + frame.left, client.top + frame.top};
    HWND owner = parent;
    if (defaultPlace) {
        pos = DefaultPlace(SIZE{frame.right - frame.left, frame.bottom - frame.top});
    } else if (topLevel && !(style & DS_ABSALIGN) && owner) {
        // A top-level dialog's position counts from its owner's client area (the screen's origin without one).
        POINT o{0, 0};
        ClientToScreen(owner, &o);
        pos.x += o.x;
        pos.y += o.y;
    }
    std::u16string className = t.windowClass.isOrdinal || t.windowClass.name.empty() ? std::u16string(u"#32770")
                                                                                     : t.windowClass.name;
    // Ordinal 0x8002 is accepted as the dialog class itself and became "#32770" above; other
    // ordinals fail here. The font still belongs to this function until a DialogState takes it, so
    // each failure before that point has to delete it.
    if (t.windowClass.isOrdinal && t.windowClass.ordinal != 0x8002) {
        if (font) DeleteObject(font);
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    HMENU menu = nullptr;
    // param travels twice: here as the creation parameter and later as the lParam of
    // WM_INITDIALOG.
    HWND dlg = CreateWindowExW(exStyle, className.c_str(), t.title.c_str(), style, pos.x, pos.y,
                               frame.right - frame.left, frame.bottom - frame.top, parent, menu, instance,
                               reinterpret_cast<LPVOID>(param));
    if (!dlg) {
        if (font) DeleteObject(font);
        return nullptr;
    }
    auto w = Find(dlg);
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        // From here the DialogState owns the font through ownFont, and later exits no longer
        // delete it. The field font is the one currently in use and may be replaced by WM_SETFONT.
        w->dialog = std::make_unique<DialogState>();
        w->dialog->font = font;
        w->dialog->ownFont = font;
        w->dialog->baseUnits = base;
    }
    // The window's extra bytes must hold the dialog words up to the end of DWLP_USER. DefDlgProcW
    // makes the same test before it reads the procedure back, so the two conditions have to stay
    // alike.
    if (w->extra.size() >= DWLP_USER + sizeof(LONG_PTR)) {
        SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    } else {
        // A class of the template's own without dialog words: its procedure handles everything.
        SetLastError(ERROR_SUCCESS);
    }
    if (defaultPlace) TookDefaultPlace(dlg);
    if (topLevel && (style & DS_CENTER)) CentreInWorkArea(dlg, owner);
    // The dialog hears of its font only when the template names one, while each created item below
    // is sent WM_SETFONT in any case.
    if (hasFont) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const DialogItemTemplate& item : t.items) {
        // Creating the previous item or setting its font may have run code that destroyed the
        // dialog.
        if (!IsWindow(dlg)) return nullptr;
        RECT r = MapUnits(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy}, base);
        std::u16string title = ItemTitle(item.title);
        // WM_CREATE gets the creation data behind its count word, as Windows hands it over.
        std::vector<BYTE> data;
        // The count leaves out its own two bytes: the creation data AA BB CC is passed as 03 00 AA
        // BB CC. The buffer lives only for this pass of the loop, so a control that needs the data
        // later must copy it during creation.
        if (!item.creationData.empty()) {
            const WORD count = static_cast<WORD>(item.creationData.size());
            data.assign(reinterpret_cast<const BYTE*>(&count), reinterpret_cast<const BYTE*>(&count) + sizeof count);
            data.insert(data.end(), item.creationData.begin(), item.creationData.end());
        }
        const std::u16string itemClass = ItemClassName(item.windowClass);
        // WS_CHILD is forced, which makes the menu argument the item's id. WS_EX_NOPARENTNOTIFY
        // spares the dialog a WM_PARENTNOTIFY for each item.
        HWND child = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, itemClass.c_str(), title.c_str(),
                                     item.style | WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top, dlg,
                                     reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance,
                                     data.empty() ? nullptr : data.data());
        if (!child) {
            // With DS_NOFAILCREATE a failed item is left out and the rest go on. Otherwise the
            // whole dialog fails, and the error is read before DestroyWindow, which may change it.
            if (t.style & DS_NOFAILCREATE) continue;
            DWORD error = GetLastError();
            DestroyWindow(dlg);
            SetLastError(error ? error : ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (!IsWindow(dlg)) return nullptr;
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // A non-zero answer asks for the focus to be set here; zero means that the procedure has
    // placed it itself. Without a dialog procedure DefDlgProcW answers TRUE.
    const LRESULT focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dlg)) return nullptr;
    if (focus) {
        // The procedure may have disabled or hidden the first item: look again.
        HWND target = first && IsWindow(first) && IsWindowEnabled(first) ? first
                                                                         : GetNextDlgTabItem(dlg, nullptr, FALSE);
        if (target) SetDialogFocus(dlg, target);
    }
    DialogState* d = DialogOf(w);
    // WM_INITDIALOG may already have called EndDialog. The handle is returned all the same but the
    // window stays hidden, so that RunModal can pick up the result and destroy it.
    if (d && d->ended) return dlg;
    // A modal dialog is shown by RunModal, whether or not its template has WS_VISIBLE.
    if (visible && !modal) ShowWindow(dlg, SW_SHOWNORMAL);
    return dlg;
}

HWND CreateChecked(HINSTANCE instance, const void* data, std::size_t size, HWND parent, DLGPROC proc, LPARAM param,
                   bool modal)
{
    if (parent && !Live(parent)) return nullptr;
    std::string why;
    DialogTemplate t;
    // The template is parsed completely before any window or font is made, so a broken one leaves
    // nothing to undo. The reason in why is dropped; callers see only the error code.
    if (!ParseDialogTemplate(data, size, &t, &why)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    return CreateFromTemplate(instance, t, parent, proc, param, modal);
}

// A dialog of a module's RT_DIALOG resource: NULL with ERROR_RESOURCE_NAME_NOT_FOUND for a missing template and
// ERROR_BAD_EXE_FORMAT for one that breaks the format (LoadDialogTemplate).
HWND CreateNamed(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param, bool modal)
{
    if (parent && !Live(parent)) return nullptr;
    DialogTemplate t;
    // The last error stays as LoadDialogTemplate set it.
    if (!LoadDialogTemplate(instance, name, &t)) return nullptr;
    return CreateFromTemplate(instance, t, parent, proc, param, modal);
}

// Nobody can answer a dialog on a thread where neither a driver nor a script runs (a plug-in's dialog at print
// time): it is cancelled as the Escape key would, WM_COMMAND with IDCANCEL, and ended with IDCANCEL if its
// procedure left it open; the debug log says so.
void CancelUnanswered(HWND dlg)
{
    // The extra character holds the terminator that GetWindowTextW writes; the second resize cuts
    // the string to the length actually copied.
    std::u16string caption(static_cast<std::size_t>(GetWindowTextLengthW(dlg)) + 1, u'\0');
    caption.resize(static_cast<std::size_t>(GetWindowTextW(dlg, caption.data(), static_cast<int>(caption.size()))));
    const std::u16string line = u"qvplatform: the dialog \"" + caption +
                                u"\" answered as cancelled: no driver or script runs on this thread to answer it\n";
    OutputDebugStringW(line.c_str());
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
    // The command may have destroyed the dialog, so its state is looked up anew. EndDialog is
    // called only if the procedure has not ended it already, which keeps the procedure's own
    // result.
    DialogState* d = DialogOf(Find(dlg));
    if (d && !d->ended) EndDialog(dlg, IDCANCEL);
}

// The modal loop of a dialog made for DialogBox*: the owner is disabled while it runs.
INT_PTR RunModal(HWND dlg, HWND owner)
{
    // d points into the Window that w shares. Keep w in scope for as long as d is read, since the
    // loop's condition and the result below use d after the handle may have died.
    auto w = Find(dlg);
    DialogState* d = DialogOf(w);
    if (!d) return -1;
    // An owner that is already disabled, for instance by another modal dialog, is left alone here
    // and therefore not enabled at the end either.
    const bool disable = owner && IsWindowEnabled(owner);
    if (disable) EnableWindow(owner, FALSE);
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        // EndDialog takes the owner from here to enable it before it hides the dialog.
        d->disabledOwner = disable ? owner : nullptr;
    }
    // A dialog ended during WM_INITDIALOG is not shown; the loop is skipped and its result
    // returned.
    if (!d->ended) ShowWindow(dlg, SW_SHOWNORMAL);
    bool quit = false;
    bool cancelled = false;
    int quitCode = 0;
    while (IsWindow(dlg) && !d->ended) {
        MSG msg;
        // No window filter: the thread's other windows get their messages through this loop too.
        // The block below runs only when the queue is empty.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (owner && IsWindow(owner) && !(GetWindowLongW(dlg, GWL_STYLE) & DS_NOIDLEMSG))
                SendMessageW(owner, WM_ENTERIDLE, 0 /* MSGF_DIALOGBOX */, reinterpret_cast<LPARAM>(dlg));
            // The owner's handler of WM_ENTERIDLE may have ended or destroyed the dialog; going on
            // would wait for nothing.
            if (d->ended || !IsWindow(dlg)) break;
            auto idle = CurrentQueue().idle;
            // Without an idle callback the dialog is cancelled once. The flag prevents a second
            // cancellation, and continue tests the loop's condition again at once.
            if (!idle && !cancelled) {
                cancelled = true;
                CancelUnanswered(dlg);
                continue;
            }
            // A true answer from the callback means that there may be new work, so the queue is
            // read again; otherwise the thread sleeps until something arrives.
            if (idle && idle(dlg)) continue;
            WaitForWork();
            continue;
        }
        // The quit message has been taken from the queue and belongs to an outer loop. Its code is
        // kept and posted again after the cleanup, as posting it now would only bring it back
        // here.
        if (msg.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        // ModalDialogMessage sees the message first; only what it does not take is translated and
        // dispatched.
        if (!ModalDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // A dialog that was destroyed or interrupted by WM_QUIT without EndDialog gives -1.
    INT_PTR result = d->ended ? d->result : -1;
    // The owner has to be enabled before it is activated and before the dialog goes away, as a
    // disabled window cannot take over the activation. After EndDialog this is a repeat; after a
    // plain DestroyWindow it is the only place that does it.
    if (disable && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(dlg)) {
        if (owner && IsWindow(owner) && GetActiveWindow() == dlg) SetActiveWindow(owner);
        DestroyWindow(dlg);
    }
    if (quit) PostQuitMessage(quitCode);
    return result;
}

}  // namespace

// Null both for no window and for a window without dialog state; callers rely on passing an empty
// pointer.
DialogState* DialogOf(const std::shared_ptr<Window>& w) { return w ? w->dialog.get() : nullptr; }

DialogState::~DialogState()
{
    // Only the font made for the template is deleted. One set later by WM_SETFONT belongs to
    // whoever sent it.
    if (ownFont) DeleteObject(ownFont);
}

}  // namespace qvp::window

using namespace qvp::window;

HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    return CreateChecked(hInstance, lpTemplate, SIZE_MAX, hWndParent, lpDialogFunc, dwInitParam, false);
}

HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam)
{
    return CreateNamed(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, false);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    // A child given as parent stands for its top-level window, so that RunModal disables the whole
    // window and not just the child. Here -1 reports failure, as it does in the resource form
    // below.
    HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
    if (hWndParent && !owner) return -1;
    HWND dlg = CreateChecked(hInstance, hDialogTemplate, SIZE_MAX, owner, lpDialogFunc, dwInitParam, true);
    if (!dlg) return -1;
    return RunModal(dlg, owner);
}

INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam)
{
    HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
    if (hWndParent && !owner) return -1;
    HWND dlg = CreateNamed(hInstance, lpTemplateName, owner, lpDialogFunc, dwInitParam, true);
    if (!dlg) return -1;
    return RunModal(dlg, owner);
}

// Windows' EndDialog: the result is kept, the owner enabled again and the dialog hidden; the modal loop ends
// after the current message.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    auto w = Live(hDlg);
    DialogState* d = DialogOf(w);
    if (!d) {
        if (w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    HWND owner;
    {
        // The lock covers the state alone and is released before the window calls, which send
        // messages. Clearing disabledOwner makes a second EndDialog leave the owner as it is.
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        d->ended = true;
        d->result = nResult;
        owner = d->disabledOwner;
        d->disabledOwner = nullptr;
    }
    // Enabled before the dialog is hidden, so that the activation can pass to the owner. The
    // window is not destroyed here: RunModal does that for a modal dialog, and a modeless one
    // remains, hidden.
    if (owner && IsWindow(owner)) EnableWindow(owner, TRUE);
    ShowWindow(hDlg, SW_HIDE);
    // Wake the loop when EndDialog came from another place than the loop's own messages.
    PostMessageW(hDlg, WM_NULL, 0, 0);
    return TRUE;
}

// The "#32770" procedure: the dialog procedure first, then the dialog manager's defaults.
LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Live(hDlg);
    if (!w) return 0;
    DLGPROC proc = nullptr;
    if (w->extra.size() >= DWLP_USER + sizeof(LONG_PTR)) {
        proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
        // Cleared before each call, so a procedure that returns TRUE without setting a result
        // answers 0 and not the value of an earlier message. A message sent to the same dialog
        // meanwhile clears it too, so a procedure should set DWLP_MSGRESULT last.
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
    }
    if (proc) {
        if (UiTracing()) UiTraceDialogMessage(hDlg, proc, Msg, wParam, lParam);
        INT_PTR r = proc(hDlg, Msg, wParam, lParam);
        // The window's words can no longer be read once the procedure has destroyed it.
        if (!IsWindow(hDlg)) return r;
        // For WM_CTLCOLORDLG the returned value is the brush itself; for WM_NOTIFY a non-zero
        // value only says that the message was handled, and the answer lies in DWLP_MSGRESULT.
        if (r) return DirectResult(Msg) ? r : GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
        // Zero must reach CreateFromTemplate as it is, or the focus that the procedure has set
        // would be moved. The TRUE in the switch is for dialogs without a procedure.
        if (Msg == WM_INITDIALOG) return FALSE;
    }
    DialogState* d = DialogOf(w);
    switch (Msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_SETFONT:
        if (d) {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            // ownFont and baseUnits stay as they were, so MapDialogRect goes on measuring with the
            // font of the creation.
            d->font = reinterpret_cast<HFONT>(wParam);
        }
        return DefWindowProcW(hDlg, Msg, wParam, lParam);
    case WM_GETFONT:
        if (d) return reinterpret_cast<LRESULT>(d->font);
        return DefWindowProcW(hDlg, Msg, wParam, lParam);
    case DM_GETDEFID: {
        // The id is in the low word and DC_HASDEFID in the high word, so a caller can tell a
        // default button from the plain 0 returned below. A stored id of 0 counts as none set.
        if (d && d->defId) return MAKELRESULT(d->defId, DC_HASDEFID);
        // Without one set: the first push button that calls itself the default.
        for (HWND child = GetWindow(hDlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
                return MAKELRESULT(GetDlgCtrlID(child), DC_HASDEFID);
        return 0;
    }
    case DM_SETDEFID:
        if (d) {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            d->defId = static_cast<UINT>(wParam);
        }
        return TRUE;
    case WM_NEXTDLGCTL: {
        HWND target;
        // The low word of lParam selects the meaning of wParam: non-zero makes it the handle of
        // the item to focus, zero makes it a direction, where a non-zero wParam goes to the
        // previous item.
        if (LOWORD(lParam)) target = reinterpret_cast<HWND>(wParam);
        else target = GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
        if (target && IsWindow(target)) SetDialogFocus(hDlg, target);
        return 0;
    }
    case WM_ACTIVATE:
        if (d) {
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                // Only a focus inside the dialog is remembered; otherwise the item saved earlier
                // is kept.
                if (focus && IsChild(hDlg, focus)) {
                    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
                    d->savedFocus = focus;
                }
            } else {
                RestoreDialogFocus(hDlg);
            }
        }
        return 0;
    case WM_SETFOCUS: RestoreDialogFocus(hDlg); return 0;
    case WM_CLOSE: {
        // Windows answers the close box as the Cancel button: nothing when that button is disabled.
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        // A dialog without a Cancel button still gets the command, with a null handle in lParam.
        if (cancel && !IsWindowEnabled(cancel)) {
            MessageBeep(0);
            return 0;
        }
        PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0 /* BN_CLICKED */), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_NCDESTROY:
        if (d) {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            d->savedFocus = nullptr;
        }
        return DefWindowProcW(hDlg, Msg, wParam, lParam);
    case WM_ERASEBKGND: {
        // The dialog's own colour: what it answers to WM_CTLCOLORDLG, else the face colour.
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Sent to the dialog itself, so the dialog procedure can supply the brush and set up the
        // same device context that is filled below.
        auto brush =
            reinterpret_cast<HBRUSH>(SendMessageW(hDlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hDlg)));
        RECT c;
        GetClientRect(hDlg, &c);
        FillRect(dc, &c, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
        return 1;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR: return DefWindowProcW(hDlg, Msg, wParam, lParam);
    default: return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    auto dialog = Live(hDlg);
    if (!dialog) return nullptr;
    // The children in z-order, read in one pass under the window system's lock.
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // The copy keeps the order of dialog->children, so the index found in it is valid there as
    // long as the lock is held. Only direct children are searched, and of several with the same id
    // the first one wins.
    const std::vector<HANDLE> children(dialog->children.begin(), dialog->children.end());
    const std::size_t found =
        qvp::handles::FindFirst(children.data(), children.size(), [&](qvp::KernelObject& object) {
            // The kind must be tested before the cast, which does no check of its own.
            if (object.Kind() != qvp::HandleKind::Window) return false;
            const auto& w = static_cast<const Window&>(object);
            return !w.destroyed && static_cast<int>(w.id) == nIDDlgItem;
        });
    if (found < children.size()) return dialog->children[found];
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    auto w = Live(hWnd);
    if (!w) return 0;
    // Only a child window's id is a control id, so a top-level window fails here.
    if (!(w->style & WS_CHILD)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(w->id);
}

LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    // A missing item gives 0, which may also be a message's real answer; GetDlgItem's
    // ERROR_CONTROL_ID_NOT_FOUND tells them apart.
    return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString)
{
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax)
{
    // Emptied first, so the caller finds an empty string even when the item does not exist.
    if (lpString && cchMax > 0) lpString[0] = 0;
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? static_cast<UINT>(GetWindowTextW(item, lpString, cchMax)) : 0;
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned)
{
    // The same bits are written in two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
    // otherwise.
    std::string digits = bSigned ? std::to_string(static_cast<int>(uValue)) : std::to_string(uValue);
    std::u16string text(digits.begin(), digits.end());
    return SetDlgItemTextW(hDlg, nIDDlgItem, text.c_str());
}

// Windows' GetDlgItemInt: blanks around the number are allowed, anything else fails.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned)
{
    // Set to FALSE ahead of the early returns: a returned 0 may be a number or a failure, and only
    // this flag tells which.
    if (lpTranslated) *lpTranslated = FALSE;
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) return 0;
    const int length = GetWindowTextLengthW(item);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(item, text.data(), length + 1)));
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    // In the unsigned form the minus sign is not consumed, so "-5" fails for want of a digit.
    if (i < text.size() && text[i] == u'-' && bSigned) {
        negative = true;
        ++i;
    }
    const std::size_t start = i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and cannot overflow 64 bits however long the text is.
        if (value > 0xFFFFFFFFLL) return 0;
    }
    if (i == start) return 0;
    while (i < text.size() && text[i] == u' ') ++i;
    // Something other than blanks follows the number: "12 3" stops at the 3 and fails.
    if (i != text.size()) return 0;
    if (negative) value = -value;
    // "2147483648" passes as unsigned but fails as signed, while "-2147483648" is the smallest
    // signed value that passes.
    if (bSigned ? (value < INT32_MIN || value > INT32_MAX) : value > UINT32_MAX) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    // A negative number comes back as its 32-bit pattern, -5 as 0xFFFFFFFB, for the caller to cast
    // to int.
    return static_cast<UINT>(static_cast<int64_t>(value));
}

BOOL MapDialogRect(HWND hDlg, LPRECT lpRect)
{
    auto w = Live(hDlg);
    DialogState* d = DialogOf(w);
    if (!d || !lpRect) {
        if (w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = MapUnits(*lpRect, d->baseUnits);
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    // Measured without a dialog's font, so the values can differ from those MapDialogRect uses for
    // a given dialog. The width is in the low word, the height in the high word.
    const SIZE base = DialogFontBaseUnits(nullptr);
    return MAKELONG(base.cx, base.cy);
}
