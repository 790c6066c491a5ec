// What the common dialogs share: the extended error of the thread's last call, their templates built in memory
// from the standard controls, the hooks that see a dialog's messages first, and the rule that nobody can answer a
// dialog on a thread without a driver.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "win/commdlg.h"
#include "win/dialog.h"
#include "win/types.h"
#include "window/DialogTemplate.h"

namespace qvp::comdlg {

// A process-wide record of what was asked for (help topics, documents opened), for the tests and the host.
template <class Record>
class RecordLog {
public:
    void Add(Record record)
    {
        std::lock_guard<std::mutex> guard(lock_);
        records_.push_back(std::move(record));
    }
    std::vector<Record> Copy() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return records_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        records_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<Record> records_;
};

// The value CommDlgExtendedError answers on this thread.
void SetExtendedError(DWORD error);

// The predefined classes' ordinals in a template.
inline constexpr WORD kButton = 0x80;
inline constexpr WORD kEdit = 0x81;
inline constexpr WORD kStatic = 0x82;
inline constexpr WORD kListBox = 0x83;
inline constexpr WORD kComboBox = 0x85;

// A modal dialog's template in the dialog font ("MS Shell Dlg", 8 points); rectangles in dialog units.
class TemplateBuilder {
public:
    TemplateBuilder(const std::u16string& title, short cx, short cy);
    TemplateBuilder& Add(WORD classOrdinal, int id, const std::u16string& text, DWORD style, short x, short y,
                         short cx, short cy);
    // Runs the dialog modally: its result, or -1 when it could not be made.
    INT_PTR Run(HWND owner, DLGPROC proc, LPARAM param) const;

private:
    window::DialogTemplate t_;
};

// Sets the extended error (and the last error when not 0) and answers FALSE.
BOOL Fail(DWORD extended, DWORD lastError);
// The first checks of a dialog's record: the extended error is cleared; a null record fails with
// CDERR_INITIALIZATION, one of another lStructSize with CDERR_STRUCTSIZE (both with ERROR_INVALID_PARAMETER).
template <class Record>
bool CheckRecordSize(const Record* record)
{
    SetExtendedError(0);
    if (!record) return Fail(CDERR_INITIALIZATION, ERROR_INVALID_PARAMETER);
    if (record->lStructSize != sizeof(Record)) return Fail(CDERR_STRUCTSIZE, ERROR_INVALID_PARAMETER);
    return true;
}
// The checks of a record after its size: a hook asked for must be given (CDERR_NOHOOK), a template replacing the
// whole dialog is not offered (CDERR_NOTEMPLATE; the debug log says so), an owner must be a window
// (CDERR_DIALOGFAILURE). False with the errors set.
bool CheckRecord(bool hookWanted, bool hookGiven, bool templateWanted, const char* what, HWND owner);

// Whether a dialog can be shown on this thread: only a driver answers one. Without it the debug log says that
// the dialog was answered as cancelled, and the caller answers FALSE with the extended error 0.
bool CanShow(const char* what);

// A hook that sees the dialog's messages before the dialog does (the font and colour dialogs, and a file
// dialog without OFN_EXPLORER): WM_INITDIALOG reaches it after the dialog's own start, with the caller's record.
struct Hook {
    UINT_PTR(CALLBACK* proc)(HWND, UINT, WPARAM, LPARAM) = nullptr;
    LPARAM record = 0;
};
// Calls the hook for a message other than WM_INITDIALOG: true when it handled the message (a non-zero answer),
// which the dialog then leaves alone.
bool HookHandles(const Hook& hook, HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void HookInit(const Hook& hook, HWND dlg);

// The procedure of a dialog with such a hook over its record (a Dialog with members dlg and hook): WM_INITDIALOG
// binds the record (its lParam) to the window, runs init and then the hook's start; every later message goes to
// the hook first, and a WM_COMMAND it left goes to command(record, id, notification code).
template <class Dialog, class Init, class Command>
INT_PTR HookedDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, Init init, Command command)
{
    auto* f = reinterpret_cast<Dialog*>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        f = reinterpret_cast<Dialog*>(lParam);
        f->dlg = dlg;
        init(*f);
        HookInit(f->hook, dlg);
        return TRUE;
    }
    if (!f) return FALSE;
    if (HookHandles(f->hook, dlg, msg, wParam, lParam)) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    command(*f, LOWORD(wParam), HIWORD(wParam));
    return TRUE;
}

// A dialog's answer from its run: FALSE with CDERR_DIALOGFAILURE when it could not be shown (-1), else whether it
// ended with TRUE.
BOOL DialogAnswer(INT_PTR result);

// Paths as the dialogs and the shell name them: "X:\…" on the root's drives, the host path in a folder the host
// imported. FullPathOf answers that form of any path the platform maps (empty for one it cannot reach: a network
// share, a device); JoinPath puts a name below a folder with the folder's separator.
bool IsPathSeparator(char16_t c);
bool IsHostPath(const std::u16string& path);
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);
std::u16string FullPathOf(const std::u16string& path);

// Text helpers for the dialogs' controls.
std::u16string ItemText(HWND dlg, int id);
std::u16string ListText(HWND list, int row, bool combo);
// Sets a DLGPROC's answer to a message through DWLP_MSGRESULT; answers TRUE for the procedure to return.
INT_PTR Answer(HWND dlg, LRESULT result);

}  // namespace qvp::comdlg
