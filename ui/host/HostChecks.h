// What the user-interface plug-in asks of its surroundings: the Windows version, the program whose window
// holds its sheet, the integrity level of the process, and the folders its file dialogs start in. The
// answers of the version questions are kept for the life of the process, as the version cannot change under
// a running process.
#pragma once

#include <string>

#include "framework/features/FolderSource.h"
#include "win/types.h"

namespace Qvui {

// Host modes: which kind of sheet the plug-in serves.
enum HostUiMode : int {
    kHostPrinterSheet = 0,
    kHostKnownPreferences = 1,  // per-user preferences in a window whose title is a known preferences title
    kHostOtherPreferences = 2,
    kHostApplication = 3,
    kHostNoSheet = 4,
    kHostSheetType4 = 5,
    kHostUndetermined = 10,
};

// Host details, set with modes 1 and 2: which title matched.
enum HostUiDetail : int {
    kDetailNone = 0,
    kDetailNoTitle = 1,
    kDetailDefaultsTitle = 2,  // "標準の設定" or "Printing Defaults"
    kDetailSystemTitle = 3,    // the system's own printing-preferences title
};

// Sheet types as the UI context gives them.
enum SheetType : int {
    kSheetPrinter = 0,
    kSheetDocumentUserDefault = 1,  // a document sheet with DM_USER_DEFAULT
    kSheetDocument = 2,
    kSheetNoParameters = 3,
};

// Integrity codes.
enum IntegrityCode : int { kIntegrityLow = 0, kIntegrityMedium = 1, kIntegrityHigh = 2, kIntegrityUnknown = 3 };

// VerifyVersionInfoW with the major and minor version, both at least.
bool IsOsVersionAtLeast(DWORD major, DWORD minor);
// IsOsVersionAtLeast(6, 0), asked once per process.
bool IsVistaOrLater();
// 0 unreadable or older than Windows 2000 (or an unknown 5.x, or 7 to 9), 1 2000, 2 XP, 3 Server 2003, 4 any
// 6.x, 5 a version of at least 10.0. The Windows 10 test is asked once per process.
int GetOsVersionCode();
// The same mapping over given values, for a version read elsewhere.
int OsVersionCodeOf(DWORD major, DWORD minor, bool atLeast10);

int GetHostUiMode(HWND window, const std::u16string& driverName, int sheetType, int* detail);
// Whether the top window of the parent chain belongs to a module whose file name without extension is
// exactly "SHELL32".
bool IsShellHostedWindow(HWND window);
// Matches the title of the window just below the top of the chain; sets *detail (1 to 3).
bool MatchPrintUiTitle(HWND window, const std::u16string& driverName, int* detail);
// Whether the pattern, first found in the title at `first`, stands in the title for itself rather than as
// part of the driver name: when the driver name holds the pattern, a second occurrence after the first is
// needed.
bool IsTitleMatchOutsideDriverName(const std::u16string& title, const std::u16string& pattern,
                                   const std::u16string& driverName, size_t first);
// The system's printing-preferences title from the printer UI module's resources; false for "no title".
bool LoadPrintUiTitle(std::u16string* title);

bool IsProtectedModeProcess();
int GetIntegrityLevelCode();

// The folder the framework builds for a folder source (shared documents, the model's folder, the source's
// string), and the user's own documents folder; each empty when the system has none.
std::u16string GetFolderPath(const Qvpf::FeatureFolderSource& source);
std::u16string GetDocumentsFolder();

}  // namespace Qvui
