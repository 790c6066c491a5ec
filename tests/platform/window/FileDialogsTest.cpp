#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/UiDriver.h"
#include "support/DialogText.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

// Files under the root for the dialogs to find, made through the host so the dialogs' listing is what is tested.
void MakeRootFile(const std::u16string& windowsPath)
{
    const std::string host = qvp::MapPath(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host) << "x";
}

class FileDialogsTest : public RootedTest {
protected:
    void SetUp() override
    {
        PinScreenFonts({"DejaVuSans.ttf"});
        qvp::ClearMessageBoxLog();
        for (const char16_t* name : {u"C:\\Data\\a.txt", u"C:\\Data\\b.icc", u"C:\\Data\\c.ICM",
                                     u"C:\\Data\\Sub\\d.icc", u"C:\\Data\\fav.kvf"})
            MakeRootFile(name);
        ofn_.lStructSize = sizeof ofn_;
        ofn_.lpstrFile = file_;
        ofn_.nMaxFile = 260;
        ofn_.lpstrFileTitle = title_;
        ofn_.nMaxFileTitle = 260;
        ofn_.lpstrInitialDir = u"C:\\Data";
        ofn_.lpstrFilter = u"Profiles\0*.icc;*.icm\0All files\0*.*\0";
        ofn_.nFilterIndex = 1;
    }

    OPENFILENAMEW ofn_{};
    WCHAR file_[260] = {};
    WCHAR title_[260] = {};
};

// A missing file under OFN_FILEMUSTEXIST gets a box and the dialog stays open on it; an existing one is
// answered with its path, the offsets of its name and extension, and its name.
TEST_F(FileDialogsTest, FileMustExistRefusesAMissingFileAndStaysOpen)
{
    ofn_.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    qvp::UiDriver ui;
    HWND dialog = nullptr;
    bool openDuringBox = false;
    std::vector<std::u16string> files, folders, allFiles;
    std::u16string folderShown;
    ui.Then([&](qvp::UiDriver& d) {
        dialog = d.ActiveWindow();
        files = BoxRows(d.Find(dialog, lst1), false);
        folders = BoxRows(d.Find(dialog, lst2), false);
        folderShown = WindowTextOf(d.Find(dialog, stc1));
        d.Select(d.Find(dialog, cmb1), u"All files");
        allFiles = BoxRows(d.Find(dialog, lst1), false);
        d.ChooseFile(dialog, u"missing.txt");
    });
    ui.Then([&](qvp::UiDriver& d) {
        openDuringBox = IsWindow(dialog) && d.ActiveWindow() != dialog;
        d.Click(d.Find(d.ActiveWindow(), u"OK"));
    });
    ui.Then([&](qvp::UiDriver& d) { d.ChooseFile(d.ActiveWindow(), u"a.txt"); });
    ASSERT_TRUE(GetOpenFileNameW(&ofn_));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(files, (std::vector<std::u16string>{u"b.icc", u"c.ICM"}));
    EXPECT_EQ(allFiles, (std::vector<std::u16string>{u"a.txt", u"b.icc", u"c.ICM", u"fav.kvf"}));
    EXPECT_EQ(folders, (std::vector<std::u16string>{u"..", u"Sub"}));
    EXPECT_EQ(folderShown, u"C:\\Data");
    EXPECT_TRUE(openDuringBox);
    auto boxes = qvp::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"missing.txt\nFile not found."), std::u16string::npos);
    EXPECT_EQ(std::u16string(file_), u"C:\\Data\\a.txt");
    EXPECT_EQ(ofn_.nFileOffset, 8);
    EXPECT_EQ(ofn_.nFileExtension, 10);
    EXPECT_EQ(std::u16string(title_), u"a.txt");
    EXPECT_EQ(ofn_.nFilterIndex, 2u);
    EXPECT_TRUE(ui.Errors().empty());
}

// A 10-character buffer and a longer path: FALSE, FNERR_BUFFERTOOSMALL, the size needed (the terminator included)
// in the first two characters, and nothing written past them.
TEST_F(FileDialogsTest, BufferTooSmallGivesTheSizeNeededAndNoLongerCopy)
{
    WCHAR small[16];
    std::fill(std::begin(small), std::end(small), u'#');
    small[0] = 0;
    ofn_.lpstrFile = small;
    ofn_.nMaxFile = 10;
    qvp::UiDriver ui;
    ui.Then([](qvp::UiDriver& d) { d.ChooseFile(d.ActiveWindow(), u"Sub\\d.icc"); });
    EXPECT_FALSE(GetOpenFileNameW(&ofn_));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // "C:\Data\Sub\d.icc" has 17 characters.
    EXPECT_EQ(small[0], 18);
    EXPECT_EQ(small[1], 0);
    for (int i = 2; i < 16; ++i) EXPECT_EQ(small[i], u'#') << i;
    EXPECT_TRUE(ui.Errors().empty());
}

// Records that fail their checks are answered before any other field is read: the pointers here lead nowhere.
TEST_F(FileDialogsTest, BadRecordsAreRefusedBeforeAnyFieldIsRead)
{
    auto* nowhere = reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(0x10));
    const struct {
        DWORD size;
        LPWSTR file;
        DWORD maxFile;
        DWORD flags;
        DWORD extended;
        DWORD lastError;
    } cases[] = {
        {0, nowhere, 260, 0, CDERR_STRUCTSIZE, ERROR_INVALID_PARAMETER},
        {76, nowhere, 260, 0, CDERR_STRUCTSIZE, ERROR_INVALID_PARAMETER},  // the 32-bit size
        {151, nowhere, 260, 0, CDERR_STRUCTSIZE, ERROR_INVALID_PARAMETER},
        {153, nowhere, 260, 0, CDERR_STRUCTSIZE, ERROR_INVALID_PARAMETER},
        {sizeof(OPENFILENAMEW), nullptr, 260, 0, CDERR_INITIALIZATION, ERROR_INVALID_PARAMETER},
        {sizeof(OPENFILENAMEW), nowhere, 0, 0, CDERR_INITIALIZATION, ERROR_INVALID_PARAMETER},
        {sizeof(OPENFILENAMEW), file_, 260, OFN_ENABLEHOOK, CDERR_NOHOOK, ERROR_INVALID_PARAMETER},
        // A template in place of the whole dialog is not offered.
        {sizeof(OPENFILENAMEW), file_, 260, OFN_ENABLETEMPLATE, CDERR_NOTEMPLATE, 0},
    };
    qvp::UiDriver ui;
    for (const auto& c : cases) {
        OPENFILENAMEW o{};
        o.lStructSize = c.size;
        o.lpstrFile = c.file;
        o.nMaxFile = c.maxFile;
        o.Flags = c.flags;
        o.lpstrFilter = reinterpret_cast<LPCWSTR>(nowhere);
        o.lpstrInitialDir = reinterpret_cast<LPCWSTR>(nowhere);
        SetLastError(0);
        EXPECT_FALSE(GetOpenFileNameW(&o)) << c.size;
        EXPECT_EQ(CommDlgExtendedError(), c.extended) << c.size;
        EXPECT_EQ(GetLastError(), c.lastError) << c.size;
        EXPECT_FALSE(GetSaveFileNameW(&o)) << c.size;
        EXPECT_EQ(CommDlgExtendedError(), c.extended) << c.size;
    }
    EXPECT_FALSE(GetOpenFileNameW(nullptr));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
    // The older record of 136 bytes is accepted; Cancel answers FALSE with no error.
    ofn_.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    ui.Then([](qvp::UiDriver& d) { d.Click(d.Find(d.ActiveWindow(), IDCANCEL)); });
    EXPECT_FALSE(GetOpenFileNameW(&ofn_));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(ui.Errors().empty());
}

// Whatever is typed, the dialog answers a path inside the root or an imported host folder: a network share is
// refused with a box; a host path that was not imported is one of the current drive; an imported one stays.
TEST_F(FileDialogsTest, OnlyTheRootAndImportedFoldersCanBeChosen)
{
    const std::string hostFolder = root_.Path() + "/outside";
    std::filesystem::create_directories(hostFolder);
    std::ofstream(hostFolder + "/e.txt") << "e";
    const std::u16string imported = qvp::ImportHostPath(hostFolder);
    ASSERT_FALSE(imported.empty());
    ofn_.Flags = OFN_HIDEREADONLY;
    std::vector<std::u16string> places;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        places = BoxRows(d.Find(d.ActiveWindow(), cmb2), true);
        d.ChooseFile(d.ActiveWindow(), u"\\\\server\\share\\x.txt");
    });
    ui.Then([](qvp::UiDriver& d) { d.Key("Enter"); });
    ui.Then([](qvp::UiDriver& d) { d.ChooseFile(d.ActiveWindow(), u"/etc/../etc/hostname"); });
    ASSERT_TRUE(GetSaveFileNameW(&ofn_));
    EXPECT_EQ(std::u16string(file_), u"C:\\etc\\hostname");
    ASSERT_EQ(qvp::MessageBoxLog().size(), 1u);
    EXPECT_NE(qvp::MessageBoxLog()[0].text.find(u"cannot be reached"), std::u16string::npos);
    // The drives first, then the imported folders that exist (the roots of earlier tests are gone).
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.front(), u"C:\\");
    EXPECT_EQ(places.back(), imported);
    for (const auto& place : places) EXPECT_TRUE(std::filesystem::is_directory(qvp::MapPath(place)));

    ui.Then([&](qvp::UiDriver& d) { d.ChooseFile(d.ActiveWindow(), imported + u"/e.txt"); });
    ofn_.Flags = OFN_FILEMUSTEXIST;
    ASSERT_TRUE(GetOpenFileNameW(&ofn_));
    EXPECT_EQ(std::u16string(file_), imported + u"/e.txt");
    EXPECT_EQ(std::u16string(title_), u"e.txt");
    EXPECT_TRUE(ui.Errors().empty());
}

// The save dialog: a name without an extension gets the default one; an existing file asks before it is replaced,
// and No keeps the dialog open; a typed folder is opened instead of chosen.
TEST_F(FileDialogsTest, SaveAddsTheExtensionAndAsksBeforeReplacing)
{
    ofn_.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    ofn_.lpstrDefExt = u"kvfile";  // only three characters are appended
    ofn_.lpstrFilter = nullptr;
    std::u16string folderAfterTyping;
    qvp::UiDriver ui;
    ui.Then([](qvp::UiDriver& d) { d.ChooseFile(d.ActiveWindow(), u"fav"); });
    ui.Then([](qvp::UiDriver& d) { d.Click(d.Find(d.ActiveWindow(), u"No")); });
    ui.Then([&](qvp::UiDriver& d) {
        d.ChooseFile(d.ActiveWindow(), u"Sub");
        folderAfterTyping = WindowTextOf(d.Find(d.ActiveWindow(), stc1));
        d.ChooseFile(d.ActiveWindow(), u"new");
    });
    ASSERT_TRUE(GetSaveFileNameW(&ofn_));
    EXPECT_EQ(std::u16string(file_), u"C:\\Data\\Sub\\new.kvf");
    EXPECT_EQ(folderAfterTyping, u"C:\\Data\\Sub");
    // "kvf" is not the whole default extension.
    EXPECT_TRUE(ofn_.Flags & OFN_EXTENSIONDIFFERENT);
    ASSERT_EQ(qvp::MessageBoxLog().size(), 1u);
    EXPECT_EQ(qvp::MessageBoxLog()[0].text, u"fav.kvf already exists.\nDo you want to replace it?");
    EXPECT_EQ(qvp::MessageBoxLog()[0].answer.button, IDNO);
    EXPECT_TRUE(ui.Errors().empty());
}

// An explorer-style hook: its dialog is a child of the file dialog, gets WM_INITDIALOG with the record, then
// CDN_INITDONE, and may set the OK button's text on its parent; a non-zero answer to CDN_FILEOK keeps the dialog
// open.
struct HookLog {
    LPARAM initParam = 0;
    HWND parent = nullptr;
    std::vector<UINT> codes;
    int refuseFileOk = 1;
    LRESULT pathSize = 0;
    std::u16string path;
} g_hookLog;

UINT_PTR CALLBACK ExplorerHook(HWND hook, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        g_hookLog.initParam = lParam;
        g_hookLog.parent = GetParent(hook);
        return TRUE;
    }
    if (msg != WM_NOTIFY) return 0;
    const auto* n = reinterpret_cast<const OFNOTIFYW*>(lParam);
    g_hookLog.codes.push_back(n->hdr.code);
    if (n->hdr.code == CDN_INITDONE) SetDlgItemTextW(GetParent(hook), IDOK, u"Register");
    if (n->hdr.code == CDN_FILEOK) {
        // The dialog answers its messages to the hook through the dialog result.
        WCHAR path[MAX_PATH] = {};
        g_hookLog.pathSize = SendMessageW(GetParent(hook), CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
        g_hookLog.path = path;
    }
    if (n->hdr.code == CDN_FILEOK && g_hookLog.refuseFileOk-- > 0) {
        SetWindowLongPtrW(hook, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    return 0;
}

TEST_F(FileDialogsTest, ExplorerHookSeesTheRecordAndItsNotifications)
{
    g_hookLog = HookLog{};
    ofn_.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    ofn_.lpfnHook = ExplorerHook;
    std::u16string start = u"*.kvf";  // a pattern in the name lists what it finds
    std::copy(start.begin(), start.end(), file_);
    HWND dialog = nullptr;
    std::u16string okText;
    std::vector<std::u16string> files;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        dialog = d.ActiveWindow();
        okText = WindowTextOf(d.Find(dialog, IDOK));
        files = BoxRows(d.Find(dialog, lst1), false);
        d.ChooseFile(dialog, u"b.icc");
        d.ChooseFile(dialog, u"b.icc");
    });
    ASSERT_TRUE(GetOpenFileNameW(&ofn_));
    EXPECT_EQ(g_hookLog.initParam, reinterpret_cast<LPARAM>(&ofn_));
    EXPECT_EQ(g_hookLog.parent, dialog);
    EXPECT_EQ(okText, u"Register");
    EXPECT_EQ(files, (std::vector<std::u16string>{u"fav.kvf"}));
    EXPECT_EQ(g_hookLog.codes, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_FILEOK, CDN_FILEOK}));
    EXPECT_EQ(std::u16string(file_), u"C:\\Data\\b.icc");
    EXPECT_EQ(g_hookLog.path, u"C:\\Data\\b.icc");
    EXPECT_EQ(g_hookLog.pathSize, 14);
    EXPECT_TRUE(ui.Errors().empty());
}

// A hook without OFN_EXPLORER is called with the dialog's own messages before the dialog: WM_INITDIALOG with the
// record, and a command it answers non-zero to is not carried out.
struct OldHookLog {
    HWND hookWindow = nullptr;
    LPARAM initParam = 0;
    int okSwallowed = 0;
} g_oldHookLog;

UINT_PTR CALLBACK OldStyleHook(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        g_oldHookLog.hookWindow = dlg;
        g_oldHookLog.initParam = lParam;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK && g_oldHookLog.okSwallowed++ == 0) return TRUE;
    return 0;
}

TEST_F(FileDialogsTest, OldStyleHookSeesTheDialogsMessagesFirst)
{
    g_oldHookLog = OldHookLog{};
    ofn_.Flags = OFN_ENABLEHOOK | OFN_FILEMUSTEXIST;
    ofn_.lpfnHook = OldStyleHook;
    HWND dialog = nullptr;
    bool openAfterFirstOk = false;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        dialog = d.ActiveWindow();
        d.ChooseFile(dialog, u"a.txt");
        openAfterFirstOk = d.ActiveWindow() == dialog;
        d.Click(d.Find(dialog, IDOK));
    });
    ASSERT_TRUE(GetOpenFileNameW(&ofn_));
    EXPECT_EQ(g_oldHookLog.hookWindow, dialog);
    EXPECT_EQ(g_oldHookLog.initParam, reinterpret_cast<LPARAM>(&ofn_));
    EXPECT_TRUE(openAfterFirstOk);
    EXPECT_EQ(g_oldHookLog.okSwallowed, 2);
    EXPECT_EQ(std::u16string(file_), u"C:\\Data\\a.txt");
    EXPECT_TRUE(ui.Errors().empty());
}

// Without a driver nobody can answer a dialog: it is answered as cancelled at once, with no error. (Called as a
// caller that looks the function up by name in Windows' library does.)
TEST_F(FileDialogsTest, WithoutADriverTheDialogIsCancelled)
{
    qvp::ScopedModule library(LoadLibraryW(u"comdlg32.dll"));
    ASSERT_NE(library.get(), nullptr);
    auto open = reinterpret_cast<BOOL (*)(LPOPENFILENAMEW)>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "GetOpenFileNameW")));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open(&ofn_));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Window), 0u);
}

}  // namespace
}  // namespace qvtest
