// The common dialogs' shared pieces: the thread's extended error, templates, hooks and the driver rule.
#include "comdlg/CommonDialogs.h"

#include "file/FileInternal.h"
#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "win/debug.h"
#include "win/winuser.h"

namespace qvp::comdlg {

namespace {

// One value per thread, so dialogs on different threads do not overwrite each other's error.
thread_local DWORD t_extendedError = 0;

// Windows' library of the common dialogs, for callers that look its functions up by name.
struct CommonDialogsRegistrar {
    // Runs when the global object below is initialised. A dialog function missing from this table
    // is not found by name through this registration.
    CommonDialogsRegistrar()
    {
        RegisterBuiltinModule(u"comdlg32.dll",
                              {
                                  {"GetOpenFileNameW", reinterpret_cast<void*>(&GetOpenFileNameW)},
                                  {"GetSaveFileNameW", reinterpret_cast<void*>(&GetSaveFileNameW)},
                                  {"CommDlgExtendedError", reinterpret_cast<void*>(&CommDlgExtendedError)},
                                  {"ChooseFontW", reinterpret_cast<void*>(&ChooseFontW)},
                                  {"ChooseColorW", reinterpret_cast<void*>(&ChooseColorW)},
                              });
    }
} g_commonDialogsRegistrar;

}  // namespace

void SetExtendedError(DWORD error) { t_extendedError = error; }

TemplateBuilder::TemplateBuilder(const std::u16string& title, short cx, short cy)
{
    // DS_SETFONT makes the font fields below part of the template. The size is in dialog units, so
    // the dialog scales with that font.
    t_.exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    t_.style = DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t_.cx = cx;
    t_.cy = cy;
    t_.title = title;
    t_.pointSize = 8;
    t_.weight = 400;
    t_.charset = 1;
    t_.typeface = u"MS Shell Dlg";
}

// Items keep the order in which they are added, and the dialog's tab order follows it. The builder
// returns itself so that calls can be chained.
TemplateBuilder& TemplateBuilder::Add(WORD classOrdinal, int id, const std::u16string& text, DWORD style, short x,
                                      short y, short cx, short cy)
{
    window::DialogItemTemplate item;
    item.style = style | WS_CHILD;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    // Only the low 16 bits are kept, as WM_COMMAND carries an id in one word: the -1 of a plain
    // label becomes 0xFFFF.
    item.id = static_cast<DWORD>(id) & 0xFFFF;
    item.windowClass.isOrdinal = true;
    item.windowClass.ordinal = classOrdinal;
    item.title.name = text;
    t_.items.push_back(std::move(item));
    return *this;
}

INT_PTR TemplateBuilder::Run(HWND owner, DLGPROC proc, LPARAM param) const
{
    // The bytes must outlive the dialog's creation; the call below is modal, so a local buffer is
    // enough.
    const std::vector<BYTE> bytes = window::WriteDialogTemplateEx(t_);
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner, proc, param);
}

bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsHostPath(const std::u16string& path) { return !path.empty() && path[0] == u'/'; }

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name)
{
    // A folder that already ends in a separator gets no second one: "C:\" and "a.txt" give
    // "C:\a.txt", "C:\docs" gives "C:\docs\a.txt" and "/data" gives "/data/a.txt". An empty folder
    // gives the name alone.
    if (folder.empty() || IsPathSeparator(folder.back())) return folder + name;
    return folder + (IsHostPath(folder) ? u'/' : u'\\') + name;
}

std::u16string FullPathOf(const std::u16string& path)
{
    // The path goes to its host form first and then back, so different spellings of one place can
    // end in the same form. A host path that has no Windows form is returned as it is.
    const std::string host = MapPath(path);
    if (host.empty()) return {};
    std::u16string windows = file::WindowsPathOfHost(host);
    return windows.empty() ? ToUtf16(host) : windows;
}

BOOL Fail(DWORD extended, DWORD lastError)
{
    SetExtendedError(extended);
    if (lastError) SetLastError(lastError);
    return FALSE;
}

BOOL DialogAnswer(INT_PTR result)
{
    // Any other result leaves the extended error alone, so a cancelled dialog still shows the 0
    // that CheckRecordSize set.
    if (result == -1) return Fail(CDERR_DIALOGFAILURE, 0);
    return result == TRUE;
}

namespace {

// Each char becomes one UTF-16 unit, which is right only for ASCII text such as function names.
std::u16string Wide(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

}  // namespace

bool CheckRecord(bool hookWanted, bool hookGiven, bool templateWanted, const char* what, HWND owner)
{
    // The first failed check decides the error, so a missing hook is reported ahead of an
    // unsupported template or a bad owner. A null owner passes.
    if (hookWanted && !hookGiven) return Fail(CDERR_NOHOOK, ERROR_INVALID_PARAMETER);
    if (templateWanted) {
        OutputDebugStringW(
            (u"qvplatform: " + Wide(what) + u": a template in place of the dialog is not offered\n").c_str());
        return Fail(CDERR_NOTEMPLATE, 0);
    }
    if (owner && !IsWindow(owner)) return Fail(CDERR_DIALOGFAILURE, 0);
    return true;
}

bool CanShow(const char* what)
{
    if (UiDriven()) return true;
    std::u16string line =
        u"qvplatform: " + Wide(what) + u" answered as cancelled: no driver runs on this thread to answer it\n";
    OutputDebugStringW(line.c_str());
    return false;
}

bool HookHandles(const Hook& hook, HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // WM_INITDIALOG is held back here because HookInit delivers it after the dialog's own start;
    // otherwise the hook would see it twice.
    if (!hook.proc || msg == WM_INITDIALOG) return false;
    return hook.proc(dlg, msg, wParam, lParam) != 0;
}

void HookInit(const Hook& hook, HWND dlg)
{
    // The hook's answer is dropped: HookedDialogProc returns TRUE for WM_INITDIALOG whatever the
    // hook says.
    if (hook.proc) hook.proc(dlg, WM_INITDIALOG, 0, hook.record);
}

std::u16string ItemText(HWND dlg, int id)
{
    HWND item = GetDlgItem(dlg, id);
    if (!item) return {};
    // One unit more than the length leaves room for the terminating NUL; the resize below cuts the
    // text to the count actually copied.
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, u'\0');
    const int n = GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

std::u16string ListText(HWND list, int row, bool combo)
{
    const LRESULT len = SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, row, 0);
    // A row that does not exist answers a negative error, which would otherwise become a huge
    // buffer size.
    if (len < 0) return {};
    std::u16string text(static_cast<std::size_t>(len) + 1, u'\0');
    const LRESULT n =
        SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

INT_PTR Answer(HWND dlg, LRESULT result)
{
    // A dialog procedure's own return value mostly says only whether it handled the message; the
    // result for the sender travels in this slot.
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace qvp::comdlg

// Reading does not clear the value: it stands until SetExtendedError next runs on this thread.
DWORD CommDlgExtendedError() { return qvp::comdlg::t_extendedError; }
