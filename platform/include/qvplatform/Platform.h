// What the platform layer offers beyond the Windows interfaces: its root folder, its settings and the
// switches that tests and the host use. Only the host, the tests and platform/ itself include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace qvp {

// The folder that holds all platform state: QVPLATFORM_ROOT, else "$XDG_DATA_HOME/qvplatform",
// else "~/.local/share/qvplatform", else (no HOME) "${TMPDIR:-/tmp}/qvplatform-UID". Created on first
// use, private to the user. Throws std::runtime_error for a root that is not the user's own: owned by
// another user or writable by others (or, in the temporary folder, a symbolic link).
QVPLATFORM_API std::string Root();

// Switches the process to another root (tests give each test its own). Closes the state database;
// the next call opens the one under the new root. An empty path returns to the environment's choice.
QVPLATFORM_API void SetRoot(const std::string& path);

// Platform settings kept in the state database (code page, user name, locale, version …).
// Get answers nullopt when the setting was never written.
QVPLATFORM_API std::optional<std::string> GetSetting(const std::string& name);
QVPLATFORM_API void SetSetting(const std::string& name, const std::string& value);
QVPLATFORM_API void DeleteSetting(const std::string& name);

// The user this process runs as: QVPLATFORM_USER (a process of another user of the same root, as a second
// session's would be), else the setting "user.name", else the login name of the process.
// Registry HKEY_CURRENT_USER, the profile folder "C:\\Users\\<name>" and GetUserNameW all follow it.
QVPLATFORM_API std::string UserName();

// A debugger's view of the process: while a listener is set, every text given to OutputDebugStringW reaches it
// (in addition to stderr when QVPLATFORM_DEBUG asks for that), one call at a time. The listener must not call
// OutputDebugStringW itself. SetDebugOutputListener({}) ends it; the previous listener is answered.
using DebugOutputListener = std::function<void(std::u16string_view)>;
QVPLATFORM_API DebugOutputListener SetDebugOutputListener(DebugOutputListener listener);

// UTF-16 <-> UTF-8 for the platform's own use (file names, database text). Unpaired surrogates and
// invalid UTF-8 become U+FFFD; the conversions never fail.
QVPLATFORM_API std::string ToUtf8(std::u16string_view text);
QVPLATFORM_API std::u16string ToUtf16(std::string_view text);

// Maps a Windows path ("C:\\Windows\\x.ini", "\\\\?\\C:\\…", a relative path) onto the host file system:
// drive letter D becomes "<root>/drive_d", '\\' (or '/') separates, a relative path is taken against the
// platform's own current directory (SetCurrentDirectoryW; at first the system folder), and ".." stops at a
// drive's root, so the result stays inside the root. A component that does not exist in the exact case is
// looked up without regard to case. Answers an empty string for a path that cannot be mapped (a UNC share, a
// device name, an empty path). The one way out of the root: a host path ("/…") inside a folder that the host
// imported with ImportHostPath is returned as it is (normalised); any other '/…' is rooted on the current drive.
QVPLATFORM_API std::string MapPath(std::u16string_view windowsPath);

// For the host only, with a file or folder its user named (its command line): lets the Windows functions
// reach it, and answers the path to hand them: the host path made absolute against the host's working
// directory. A folder is reachable with everything below it; a file with the rest of its folder (descriptions
// include files beside them). Answers an empty string when the path does not exist. Nothing that the platform
// or the system reads can import a path, so their paths stay inside the root.
QVPLATFORM_API std::u16string ImportHostPath(const std::string& hostPath);

// Kinds of the handles the platform gives out, for counting what a process holds open.
enum class HandleKind {
    Kernel,             // files, events, semaphores, mutexes, threads (CloseHandle)
    RegistryKey,        // RegOpenKeyEx / RegCreateKeyEx (RegCloseKey)
    Printer,            // OpenPrinter / AddPrinter (ClosePrinter)
    Find,               // FindFirstFile (FindClose)
    Module,             // LoadLibrary* (FreeLibrary)
    DeviceContext,      // GetDC (ReleaseDC), CreateDCW (DeleteDC)
    Window,             // CreateWindowExW, the dialog functions (DestroyWindow)
    ActivationContext,  // CreateActCtxW (ReleaseActCtx)
    Menu,               // CreateMenu, CreatePopupMenu (DestroyMenu)
    ImageList,          // ImageList_Create (ImageList_Destroy)
};
inline constexpr HandleKind kHandleKinds[] = {HandleKind::Kernel,  HandleKind::RegistryKey,
                                              HandleKind::Printer, HandleKind::Find,
                                              HandleKind::Module,  HandleKind::DeviceContext,
                                              HandleKind::Window,  HandleKind::ActivationContext,
                                              HandleKind::Menu,    HandleKind::ImageList};

// The kind's name for messages ("registry key").
constexpr const char* HandleKindName(HandleKind kind)
{
    switch (kind) {
    case HandleKind::Kernel: return "kernel object";
    case HandleKind::RegistryKey: return "registry key";
    case HandleKind::Printer: return "printer";
    case HandleKind::Find: return "find";
    case HandleKind::Module: return "module";
    case HandleKind::DeviceContext: return "device context";
    case HandleKind::Window: return "window";
    case HandleKind::ActivationContext: return "activation context";
    case HandleKind::Menu: return "menu";
    case HandleKind::ImageList: return "image list";
    }
    return "handle";
}

// Handles of one kind that are open in this process right now; a handle duplicated counts twice. A module
// counts while LoadLibrary references hold it loaded; the program, built-in and pinned modules, which
// stay loaded for the life of the process, never count, nor do the predefined registry keys. Tests
// compare the counts before and after a test to find handles it leaked.
QVPLATFORM_API std::size_t OpenHandleCount(HandleKind kind);
// The sum over every kind.
QVPLATFORM_API std::size_t OpenHandleCount();

}  // namespace qvp
