// GetOpenFileNameW and GetSaveFileNameW: a modal "#32770" of standard controls (the name field, the lists of files
// and folders, the file types and the places) over the platform's file system. Folders are listed with
// FindFirstFileW and every typed name goes through the platform's path mapping, so the dialog reaches only the
// root's drives and the host folders the host imported.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "comdlg/CommonDialogs.h"
#include "file/FileInternal.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "text/CodePages.h"
#include "win/commdlg.h"
#include "win/debug.h"
#include "win/file.h"
#include "win/msgbox.h"
#include "win/winuser.h"

namespace qvp::comdlg {

namespace {

// A typed name taken against the folder shown: drive paths and imported host paths as they are, a path rooted
// with '\' on the folder's drive, anything else below the folder.
std::u16string Combine(const std::u16string& folder, std::u16string typed)
{
    // An empty name stands for the folder itself, so CDM_GETFILEPATH with nothing typed answers
    // the folder's path.
    if (typed.empty()) return FullPathOf(folder);
    // A name that begins with two separators, such as \\server\share, gives an empty string.
    // Accept shows that as a path that cannot be reached, and RunFileDialog falls back to its next
    // start folder.
    if (typed.size() >= 2 && IsPathSeparator(typed[0]) && IsPathSeparator(typed[1])) return {};
    if ((typed.size() >= 2 && typed[1] == u':') || typed[0] == u'/') return FullPathOf(typed);
    // With the folder D:\Games, the typed \Saves\a.txt takes the first two characters, D:, and
    // becomes D:\Saves\a.txt. A host folder has no drive to lend, so there the typed text goes on
    // unchanged.
    if (typed[0] == u'\\') return FullPathOf(IsHostPath(folder) ? typed : folder.substr(0, 2) + typed);
    // Host paths are separated by '/', so a typed sub\a.txt becomes sub/a.txt before it is joined
    // to a host folder.
    if (IsHostPath(folder)) std::replace(typed.begin(), typed.end(), u'\\', u'/');
    return FullPathOf(JoinPath(folder, typed));
}

// The index where the last part of a path begins: 5 for C:\a\b.txt, 0 when there is no separator,
// and the path's length when it ends in one.
std::size_t NameStart(const std::u16string& path)
{
    const std::size_t sep = path.find_last_of(u"\\/");
    return sep == std::u16string::npos ? 0 : sep + 1;
}

std::u16string ParentOf(const std::u16string& path)
{
    const std::size_t start = NameStart(path);
    if (start == 0) return {};
    std::u16string parent = path.substr(0, start);
    // Keep the separator of a drive's root ("C:\") and of the host's ("/").
    if (parent.size() > 1 && !(parent.size() == 3 && parent[1] == u':')) parent.pop_back();
    return parent;
}

DWORD AttributesOf(const std::u16string& path) { return GetFileAttributesW(path.c_str()); }
bool IsFolder(const std::u16string& path)
{
    const DWORD a = AttributesOf(path);
    // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit too, so without the first
    // test a missing path would pass for a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool LessNoCase(const std::u16string& a, const std::u16string& b) { return text::CompareNoCase(a, b) < 0; }

// The names of one folder that a pattern finds: folders or files, hidden ones only when asked.
void ListInto(std::vector<std::u16string>& out, const std::u16string& folder, const std::u16string& pattern,
              bool folders, bool hidden)
{
    WIN32_FIND_DATAW found;
    ScopedFind find(FindFirstFileW(JoinPath(folder, pattern).c_str(), &found));
    // A folder that cannot be read and a pattern that finds nothing look the same here: nothing is
    // added to the names collected so far.
    if (!IsOpen(find)) return;
    // FindFirstFileW has already filled the record with the first match, so the body runs before
    // the next one is asked for.
    do {
        const std::u16string name = found.cFileName;
        // The entries for the folder itself and its parent are left out, because Navigate adds its
        // own ".." where climbing is allowed.
        if (name == u"." || name == u"..") continue;
        if (((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folders) continue;
        if (!hidden && (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
        out.push_back(name);
    } while (FindNextFileW(find.get(), &found));
}

// The places the dialog offers: the root's drives, then the imported host folders.
std::vector<std::u16string> Places()
{
    std::vector<std::u16string> places;
    // The result is not used. The call has to come before the scan below, so that the scan finds
    // the drive's directory.
    FullPathOf(u"C:\\");  // the system drive exists from the first use on
    // With an error code passed in, a root that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Root(), ec)) {
        // A directory named drive_c has seven characters and becomes the place C:\. Other names
        // under the root, and longer ones such as drive_c2, are not offered.
        const std::string name = entry.path().filename().string();
        if (name.size() == 7 && name.compare(0, 6, "drive_") == 0 && name[6] >= 'a' && name[6] <= 'z' &&
            entry.is_directory(ec))
            places.push_back(std::u16string(1, static_cast<char16_t>(name[6] - 'a' + 'A')) + u":\\");
    }
    // Sorted before the host folders are added, so the drives stand first by letter and the host
    // folders follow in the order they are returned.
    std::sort(places.begin(), places.end());
    for (const auto& folder : file::ImportedHostFolders())
        if (std::filesystem::is_directory(folder, ec)) places.push_back(ToUtf16(folder));
    return places;
}

// Whether a path is the place itself or lies somewhere below it.
bool Within(const std::u16string& path, const std::u16string& place)
{
    if (path.size() < place.size()) return false;
    // Host paths are compared exactly, drive paths without regard to case.
    const bool host = IsHostPath(place);
    const std::u16string_view head(path.data(), place.size());
    if (host ? head != place : !text::EqualsNoCase(head, place)) return false;
    return path.size() == place.size() || IsPathSeparator(place.back()) || IsPathSeparator(path[place.size()]);
}

// Characters a file name may not hold (Windows' list; '*' and '?' are patterns, handled before).
bool NameIsValid(const std::u16string& name)
{
    // Accept passes the part after the last separator, so separators need no test here. A colon is
    // refused because it belongs after a drive letter, and an empty name is refused at the end.
    for (char16_t c : name)
        if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u':') return false;
    return !name.empty();
}

// Strips spaces at both ends, then one pair of quotes around the rest. Spaces inside the quotes
// stay, so a quoted name can begin or end with a space.
std::u16string Trim(std::u16string s)
{
    while (!s.empty() && s.back() == u' ') s.pop_back();
    // For a text with nothing left in it the search answers npos; the minimum turns that into the
    // length, here 0.
    s.erase(0, std::min(s.find_first_not_of(u' '), s.size()));
    // The length test keeps a lone quote from being taken as both the opening and the closing one.
    if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
    return s;
}

// The state of one call. It lives on RunFileDialog's stack, and the window procedures reach it
// through the dialog's DWLP_USER slot, so it has to outlive the window.
struct FileDialog {
    // The caller's record, not owned. The dialog writes its answer there in WriteResult; a hook is
    // handed the same record.
    OPENFILENAMEW* ofn = nullptr;
    bool save = false;
    // Copied when the call starts. A hook that changes Flags in the record does not change how the
    // dialog behaves.
    DWORD flags = 0;
    std::u16string title;
    std::vector<std::pair<std::u16string, std::u16string>> filters;  // display text, patterns
    // Counts from 0 and equals the row in cmb1, while the record's nFilterIndex counts from 1.
    int filter = 0;
    std::u16string typedPattern;  // a pattern typed into the name field, until the type changes
    // No value and an empty text have the same effect: no extension is added or compared.
    // CDM_SETDEFEXT can replace it while the dialog is open.
    std::optional<std::u16string> defExt;
    // The folder shown, against which typed names are resolved. After the start it changes in
    // Navigate, which also refreshes the controls that depend on it.
    std::u16string folder;
    // The index is the row in cmb2, so the order must not change once Init has filled that combo
    // box.
    std::vector<std::u16string> places;
    std::u16string initialName;
    HWND dlg = nullptr;
    HWND child = nullptr;  // the explorer-style hook's dialog
    Hook hook;             // a hook without OFN_EXPLORER
    // Set just before the dialog is ended because of a failure. It stays 0 on Cancel, which lets
    // the caller tell the two apart.
    DWORD error = 0;
    // False while Init runs, so that the first Navigate sends no CDN_FOLDERCHANGE ahead of
    // CDN_INITDONE.
    bool ready = false;
};

// Sends a CDN_* notification to the hook's child dialog and gives back its answer. Without a child
// or a hook the answer is 0, which Accept takes as consent to close.
LRESULT Notify(FileDialog& f, UINT code)
{
    if (!f.child || !(f.flags & OFN_ENABLEHOOK)) return 0;
    OFNOTIFYW n{};
    n.hdr.hwndFrom = f.dlg;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = f.ofn;
    // The structure is on the stack. That works because SendMessageW returns after the message was
    // handled; a posted message would find it gone.
    return SendMessageW(f.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

int Box(FileDialog& f, const std::u16string& text, UINT style)
{
    return MessageBoxW(f.dlg, text.c_str(), f.title.c_str(), style);
}

void FillFiles(FileDialog& f)
{
    // A pattern typed by the user wins over the chosen file type, and without file types every
    // file is listed.
    const std::u16string patterns = !f.typedPattern.empty() ? f.typedPattern
                                    : f.filters.empty()     ? std::u16string(u"*")
                                                            : f.filters[f.filter].second;
    std::vector<std::u16string> files;
    std::set<std::u16string> seen;
    const bool hidden = f.flags & OFN_FORCESHOWHIDDEN;
    std::size_t start = 0;
    // Splits at semicolons. For *.txt;*.doc the first round takes characters 0 to 4 and moves
    // start to 6; the second finds no semicolon, ends at the length 11 and moves start to 12,
    // which stops the loop. A semicolon at the end gives one empty pattern, which is skipped.
    while (start <= patterns.size()) {
        std::size_t end = std::min(patterns.find(u';', start), patterns.size());
        // A pattern that holds a separator is skipped below, so a file type lists names from the
        // shown folder and not from another one.
        std::u16string pattern = Trim(patterns.substr(start, end - start));
        start = end + 1;
        // Each pattern reads the folder once, however often it is repeated.
        if (pattern.empty() || pattern.find_first_of(u"\\/") != std::u16string::npos || !seen.insert(pattern).second)
            continue;
        ListInto(files, f.folder, pattern, false, hidden);
    }
    // A file can match two patterns, as a.txt does for *.txt and a.*, and is then collected twice.
    // std::unique drops neighbours alone, so the sort has to come first.
    std::sort(files.begin(), files.end(), LessNoCase);
    files.erase(std::unique(files.begin(), files.end()), files.end());
    HWND list = GetDlgItem(f.dlg, lst1);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const auto& name : files) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

// Shows a folder: path label, folder list, place, then files. It does not test the folder, so
// callers check it with IsFolder or its attributes first.
void Navigate(FileDialog& f, const std::u16string& folder)
{
    f.folder = folder;
    int place = -1;
    // The longest place that holds the folder wins. With the places /home/a and /home/a/b, the
    // folder /home/a/b/c belongs to the second. The test for a negative place comes first, so -1
    // is not used as an index.
    for (std::size_t i = 0; i < f.places.size(); ++i)
        if (Within(folder, f.places[i]) && (place < 0 || f.places[i].size() > f.places[place].size()))
            place = static_cast<int>(i);
    SetDlgItemTextW(f.dlg, stc1, folder.c_str());
    std::vector<std::u16string> folders;
    ListInto(folders, folder, u"*", true, f.flags & OFN_FORCESHOWHIDDEN);
    std::sort(folders.begin(), folders.end(), LessNoCase);
    // ".." climbs no higher than the place the folder belongs to.
    if (place >= 0 && folder.size() > f.places[place].size()) folders.insert(folders.begin(), u"..");
    HWND list = GetDlgItem(f.dlg, lst2);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const auto& name : folders) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // For a folder outside the places, place is still -1 and the combo box is left without a
    // selection.
    SendDlgItemMessageW(f.dlg, cmb2, CB_SETCURSEL, static_cast<WPARAM>(place), 0);
    // Needs f.folder set above. A typed pattern is kept, so it also filters the folder just
    // opened.
    FillFiles(f);
    if (f.ready) Notify(f, CDN_FOLDERCHANGE);
}

// The chosen path into the caller's record; false when it does not fit the file buffer, whose first two
// characters then hold the size needed.
bool WriteResult(FileDialog& f, const std::u16string& path)
{
    OPENFILENAMEW& o = *f.ofn;
    // Counts the terminator, since nMaxFile does too.
    const std::size_t needed = path.size() + 1;
    if (needed > o.nMaxFile) {
        // The size is split into a low and a high half. A path of 70000 characters needs 70001,
        // which is 0x11171: the first character gets 0x1171 and the second 1. RunFileDialog has
        // refused a size of 0, so the first character exists.
        o.lpstrFile[0] = static_cast<WCHAR>(needed & 0xFFFF);
        if (o.nMaxFile >= 2) o.lpstrFile[1] = static_cast<WCHAR>((needed >> 16) & 0xFFFF);
        return false;
    }
    std::copy(path.begin(), path.end(), o.lpstrFile);
    o.lpstrFile[path.size()] = 0;
    const std::size_t start = NameStart(path);
    const std::u16string name = path.substr(start);
    const std::size_t dot = name.find_last_of(u'.');
    // The offsets are 16-bit fields; a larger value is held at 0xFFFF instead of wrapping round to
    // a small one.
    auto word = [](std::size_t v) { return static_cast<WORD>(std::min<std::size_t>(v, 0xFFFF)); };
    o.nFileOffset = word(start);
    // For C:\a\b.txt the name starts at 5 and its dot is at 1, so the extension is at 7. A name
    // without a dot gets the index of the terminator, and a name that ends in a dot gets 0.
    o.nFileExtension = dot == std::u16string::npos ? word(path.size())
                       : dot + 1 == name.size()    ? 0
                                                   : word(start + dot + 1);
    if (o.lpstrFileTitle && o.nMaxFileTitle > 0) {
        // A title that does not fit is cut and still terminated. Unlike the path, it does not make
        // the call fail.
        const std::size_t n = std::min<std::size_t>(name.size(), o.nMaxFileTitle - 1);
        std::copy_n(name.begin(), n, o.lpstrFileTitle);
        o.lpstrFileTitle[n] = 0;
    }
    if (!f.filters.empty()) o.nFilterIndex = static_cast<DWORD>(f.filter + 1);
    // Both bits are answers as well. They are cleared first so that what the caller passed in does
    // not survive as a result.
    o.Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
    if (IsDlgButtonChecked(f.dlg, chx1) == BST_CHECKED) o.Flags |= OFN_READONLY;
    // Set when the name has no extension or one that differs from the default; case does not
    // count.
    if (f.defExt && !f.defExt->empty() &&
        (dot == std::u16string::npos || !text::EqualsNoCase(name.substr(dot + 1), *f.defExt)))
        o.Flags |= OFN_EXTENSIONDIFFERENT;
    return true;
}

// OK, Enter or a double click on a file: a pattern filters the list, a folder is opened, a file is checked
// against the flags (each refusal says why in a box and keeps the dialog open) and ends the dialog.
void Accept(FileDialog& f)
{
    const std::u16string typed = Trim(ItemText(f.dlg, edt1));
    if (typed.empty()) return;
    // With a separator in it the text is not taken as a pattern for this folder but goes on as a
    // path.
    if (typed.find_first_of(u"*?") != std::u16string::npos && typed.find_first_of(u"\\/") == std::u16string::npos) {
        f.typedPattern = typed;
        FillFiles(f);
        return;
    }
    std::u16string path = Combine(f.folder, typed);
    if (path.empty()) {
        Box(f, typed + u"\nThis path cannot be reached.\nCheck the path and try again.", MB_OK | MB_ICONWARNING);
        return;
    }
    // The folder test comes before the name check, because a drive's root has no name after its
    // separator and NameIsValid would refuse it.
    DWORD attrs = AttributesOf(path);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        Navigate(f, path);
        // The text has been used up. Left in place, a relative name would be applied again, below
        // the new folder, at the next OK.
        SetDlgItemTextW(f.dlg, edt1, u"");
        return;
    }
    std::u16string name = path.substr(NameStart(path));
    if (!(f.flags & OFN_NOVALIDATE) && !NameIsValid(name)) {
        Box(f, typed + u"\nThe file name is not valid.", MB_OK | MB_ICONWARNING);
        return;
    }
    // Saving adds the default extension to a name without a dot. Opening does so when nothing
    // exists under the name as typed: with the default txt, notes is kept if there is such a file
    // and otherwise becomes notes.txt.
    if (f.defExt && !f.defExt->empty() && name.find(u'.') == std::u16string::npos &&
        (f.save || attrs == INVALID_FILE_ATTRIBUTES)) {
        // At most three characters of the default extension are added, so html gives .htm.
        path += u"." + f.defExt->substr(0, 3);
        name = path.substr(NameStart(path));
        // The path has changed, so its attributes are read again. The checks below, the overwrite
        // question among them, have to be about the file that will be returned.
        attrs = AttributesOf(path);
    }
    const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
    // OFN_FILEMUSTEXIST brings the folder check with it. This runs first so that a wrong folder is
    // reported as such and not as a missing file.
    if ((f.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(ParentOf(path))) {
        Box(f, path + u"\nPath does not exist.\nCheck the path and try again.", MB_OK | MB_ICONWARNING);
        return;
    }
    // A missing file is refused under OFN_FILEMUSTEXIST, asked about under OFN_CREATEPROMPT, and
    // returned without a question when neither flag is set.
    if (!f.save && !exists) {
        if (f.flags & OFN_FILEMUSTEXIST) {
            Box(f, name + u"\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONWARNING);
            return;
        }
        if ((f.flags & OFN_CREATEPROMPT) && Box(f, name + u"\nThis file does not exist.\nDo you want to create it?",
                                                MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    if (exists && (f.flags & OFN_NOREADONLYRETURN) && (attrs & FILE_ATTRIBUTE_READONLY)) {
        Box(f, name + u"\nThis file is set to read-only.\nTry again with a different file name.",
            MB_OK | MB_ICONWARNING);
        return;
    }
    // The second button, No, is the default, so pressing Enter in the box does not agree to
    // replace the file.
    if (f.save && exists && (f.flags & OFN_OVERWRITEPROMPT) &&
        Box(f, name + u" already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) !=
            IDYES)
        return;
    // The dialog closes here instead of staying open, since another OK with the same path would
    // meet the same buffer. The caller gets FALSE, FNERR_BUFFERTOOSMALL and the size needed.
    if (!WriteResult(f, path)) {
        f.error = FNERR_BUFFERTOOSMALL;
        EndDialog(f.dlg, FALSE);
        return;
    }
    // The hook sees the record filled and may keep the dialog open with a non-zero answer.
    if (Notify(f, CDN_FILEOK) != 0) return;
    EndDialog(f.dlg, TRUE);
}

// Copies a text for a CDM_GET* message: answers the size needed with the terminator; copies when it fits.
LRESULT CopyOut(const std::u16string& text, WPARAM size, LPARAM buffer)
{
    auto* out = reinterpret_cast<LPWSTR>(buffer);
    // The size has to exceed the length to leave room for the terminator. For C:\a, a size of 4
    // copies nothing and 5 copies the text; the answer is 5 both times. A null buffer just asks
    // for the size.
    if (out && size > text.size()) {
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = 0;
    }
    return static_cast<LRESULT>(text.size() + 1);
}

void OnCommand(FileDialog& f, WORD id, WORD code)
{
    switch (id) {
    case IDOK: Accept(f); break;
    case IDCANCEL: EndDialog(f.dlg, FALSE); break;
    case pshHelp: Notify(f, CDN_HELP); break;
    case lst1:
        // Both events put the name into the field first, because Accept takes its name from there
        // and not from the list.
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
            HWND list = GetDlgItem(f.dlg, lst1);
            const int row = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
            if (row < 0) break;
            SetDlgItemTextW(f.dlg, edt1, ListText(list, row, false).c_str());
            if (code == LBN_SELCHANGE) Notify(f, CDN_SELCHANGE);
            else Accept(f);
        }
        break;
    case lst2:
        if (code == LBN_DBLCLK) {
            HWND list = GetDlgItem(f.dlg, lst2);
            const int row = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
            if (row < 0) break;
            const std::u16string name = ListText(list, row, false);
            // The ".." row is turned into the parent path here, so the folder shown stays free of
            // "..".
            const std::u16string target = name == u".." ? ParentOf(f.folder) : JoinPath(f.folder, name);
            // The folder may have gone since it was listed; the double click then does nothing.
            if (IsFolder(target)) Navigate(f, target);
        }
        break;
    case cmb1:
        if (code == CBN_SELCHANGE) {
            const int row = static_cast<int>(SendDlgItemMessageW(f.dlg, cmb1, CB_GETCURSEL, 0, 0));
            if (row < 0 || row >= static_cast<int>(f.filters.size())) break;
            f.filter = row;
            // FillFiles prefers a typed pattern, so the new file type would have no effect if it
            // were kept.
            f.typedPattern.clear();
            FillFiles(f);
            Notify(f, CDN_TYPECHANGE);
        }
        break;
    case cmb2:
        if (code == CBN_SELCHANGE) {
            const int row = static_cast<int>(SendDlgItemMessageW(f.dlg, cmb2, CB_GETCURSEL, 0, 0));
            if (row >= 0 && row < static_cast<int>(f.places.size()) && IsFolder(f.places[row]))
                Navigate(f, f.places[row]);
        }
        break;
    default: break;
    }
}

// The dialog procedure of the hook's dialog: the hook, reached through the file dialog that is its parent.
INT_PTR CALLBACK ChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // FileDialogProc stores this pointer before Init creates the child, so the hook is reached
    // even for the child's own WM_INITDIALOG.
    const auto* f = reinterpret_cast<const FileDialog*>(GetWindowLongPtrW(GetParent(child), DWLP_USER));
    if (!f) return FALSE;
    // The hook receives the child's handle; the file dialog itself is its parent.
    return static_cast<INT_PTR>(f->ofn->lpfnHook(child, msg, wParam, lParam));
}

// Creates the child dialog from the caller's template or, for a hook alone, from an empty one, and
// makes room for it. False means it could not be created.
bool MakeChild(FileDialog& f)
{
    const OPENFILENAMEW& o = *f.ofn;
    const DLGPROC proc = (f.flags & OFN_ENABLEHOOK) ? ChildProc : nullptr;
    // The hook finds the caller's record in the lParam of its WM_INITDIALOG.
    const LPARAM param = reinterpret_cast<LPARAM>(f.ofn);
    // With this flag hInstance is not a module but the template itself in memory. It goes before
    // OFN_ENABLETEMPLATE when both are set.
    if (f.flags & OFN_ENABLETEMPLATEHANDLE) {
        f.child =
            CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(o.hInstance), f.dlg, proc, param);
    } else if (f.flags & OFN_ENABLETEMPLATE) {
        f.child = CreateDialogParamW(o.hInstance, o.lpTemplateName, f.dlg, proc, param);
    } else {
        // A hook without a template still needs a window that receives its notifications.
        window::DialogTemplate empty;
        empty.style = DS_CONTROL | DS_3DLOOK | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        const std::vector<BYTE> bytes = window::WriteDialogTemplateEx(empty);
        f.child =
            CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), f.dlg, proc, param);
    }
    if (!f.child) return false;
    // The hook's dialog sits below the standard controls; the dialog grows by its height.
    RECT child, dialog, client;
    // The sizes are read before anything moves. The child goes to the old bottom of the client
    // area, and a dialog 400 high with a child 60 high becomes 460 high.
    GetWindowRect(f.child, &child);
    GetWindowRect(f.dlg, &dialog);
    GetClientRect(f.dlg, &client);
    SetWindowPos(f.child, nullptr, 0, client.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(f.dlg, nullptr, 0, 0, dialog.right - dialog.left,
                 dialog.bottom - dialog.top + (child.bottom - child.top), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// Fills the controls from the state. The combo boxes come before Navigate, which selects a row in
// cmb2, and the hook's child comes last, when the standard controls are ready to be asked.
bool Init(FileDialog& f)
{
    HWND d = f.dlg;
    for (const auto& [display, patterns] : f.filters)
        SendDlgItemMessageW(d, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(display.c_str()));
    SendDlgItemMessageW(d, cmb1, CB_SETCURSEL, f.filters.empty() ? static_cast<WPARAM>(-1) : f.filter, 0);
    for (const auto& place : f.places)
        SendDlgItemMessageW(d, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(place.c_str()));
    if (f.flags & OFN_HIDEREADONLY) ShowWindow(GetDlgItem(d, chx1), SW_HIDE);
    // Set even when the box is hidden, because WriteResult reads it to answer OFN_READONLY.
    CheckDlgButton(d, chx1, (f.flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    if (!(f.flags & OFN_SHOWHELP)) ShowWindow(GetDlgItem(d, pshHelp), SW_HIDE);
    SetDlgItemTextW(d, edt1, f.initialName.c_str());
    Navigate(f, f.folder);
    // Other dialogs use f.hook instead, so a hook is called by one route or the other.
    if ((f.flags & OFN_EXPLORER) && (f.flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) &&
        !MakeChild(f)) {
        f.error = CDERR_FINDRESFAILURE;
        return false;
    }
    HookInit(f.hook, d);
    // From here on Navigate notifies by itself. The notice for the first folder was held back and
    // follows CDN_INITDONE below.
    f.ready = true;
    Notify(f, CDN_INITDONE);
    Notify(f, CDN_FOLDERCHANGE);
    return true;
}

INT_PTR CALLBACK FileDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* f = reinterpret_cast<FileDialog*>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        // Must come before Init, since ChildProc looks the state up here while the child is being
        // created.
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        f = reinterpret_cast<FileDialog*>(lParam);
        f->dlg = dlg;
        if (!Init(*f)) EndDialog(dlg, FALSE);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG find no state yet and are left to the default
    // handling.
    if (!f) return FALSE;
    // A hook without OFN_EXPLORER sees the message first; when it handles it, the dialog's own
    // handling is skipped.
    if (HookHandles(f->hook, dlg, msg, wParam, lParam)) return TRUE;
    switch (msg) {
    case WM_COMMAND: OnCommand(*f, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case CDM_GETSPEC: return Answer(dlg, CopyOut(ItemText(dlg, edt1), wParam, lParam));
    // The path as typed, before Accept would add a default extension. For a name that cannot be
    // reached the text is empty and the answer is 1.
    case CDM_GETFILEPATH: return Answer(dlg, CopyOut(Combine(f->folder, Trim(ItemText(dlg, edt1))), wParam, lParam));
    case CDM_GETFOLDERPATH: return Answer(dlg, CopyOut(f->folder, wParam, lParam));
    case CDM_SETCONTROLTEXT:
        SetDlgItemTextW(dlg, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam));
        return Answer(dlg, 0);
    case CDM_HIDECONTROL: ShowWindow(GetDlgItem(dlg, static_cast<int>(wParam)), SW_HIDE); return Answer(dlg, 0);
    case CDM_SETDEFEXT:
        // A null text takes the default extension away; otherwise the text is copied, so the
        // sender may free its own.
        f->defExt = lParam ? std::optional<std::u16string>(reinterpret_cast<LPCWSTR>(lParam)) : std::nullopt;
        return Answer(dlg, 0);
    default: return FALSE;
    }
}

// The filter pairs of a double-zero-ended list; a display text without its pattern is dropped.
std::vector<std::pair<std::u16string, std::u16string>> ReadFilters(LPCWSTR list)
{
    std::vector<std::pair<std::u16string, std::u16string>> filters;
    if (!list) return filters;
    // The list is laid out as Text, zero, *.txt, zero, and a further zero to end it. Each round
    // reads two texts and steps over both terminators, so the loop stops on the closing zero. A
    // null list has returned above.
    while (*list) {
        std::u16string display = list;
        list += display.size() + 1;
        if (!*list) break;
        std::u16string pattern = list;
        list += pattern.size() + 1;
        filters.emplace_back(std::move(display), std::move(pattern));
    }
    return filters;
}

std::u16string CurrentFolder()
{
    WCHAR buffer[1024] = {};
    const DWORD n = GetCurrentDirectoryW(1024, buffer);
    // GetCurrentDirectoryW answers 0 on failure and the size needed when the buffer is too small.
    // Both cases fall back to the system drive.
    return n > 0 && n < 1024 ? std::u16string(buffer, n) : std::u16string(u"C:\\");
}

BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool save)
{
    SetExtendedError(0);
    if (!ofn) return Fail(CDERR_INITIALIZATION, ERROR_INVALID_PARAMETER);
    if (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)
        return Fail(CDERR_STRUCTSIZE, ERROR_INVALID_PARAMETER);
    // WriteResult writes at least one character without looking, so a missing or empty buffer has
    // to be refused here.
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) return Fail(CDERR_INITIALIZATION, ERROR_INVALID_PARAMETER);
    const DWORD flags = ofn->Flags;
    const char* what = save ? "GetSaveFileNameW" : "GetOpenFileNameW";
    // With OFN_EXPLORER a template is the hook's child dialog inside; without it, it would replace the dialog.
    if (!CheckRecord(flags & OFN_ENABLEHOOK, ofn->lpfnHook,
                     (flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) && !(flags & OFN_EXPLORER), what,
                     ofn->hwndOwner))
        return FALSE;
    // Each template flag needs its own field: a name for one, the template's memory in hInstance
    // for the other.
    if (((flags & OFN_ENABLETEMPLATE) && !ofn->lpTemplateName) ||
        ((flags & OFN_ENABLETEMPLATEHANDLE) && !ofn->hInstance))
        return Fail(CDERR_NOTEMPLATE, ERROR_INVALID_PARAMETER);
    if (!CanShow(what)) return FALSE;

    FileDialog f;
    f.ofn = ofn;
    f.save = save;
    f.flags = flags;
    f.title = ofn->lpstrTitle ? ofn->lpstrTitle : save ? u"Save As" : u"Open";
    f.filters = ReadFilters(ofn->lpstrFilter);
    // An index of 2 selects filter 1. Zero, or an index past the list, leaves the first file type
    // selected.
    if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= f.filters.size())
        f.filter = static_cast<int>(ofn->nFilterIndex) - 1;
    if (ofn->lpstrDefExt) f.defExt = std::u16string(ofn->lpstrDefExt);
    f.places = Places();
    // The start: the folder of a path in the file buffer, else the initial folder, else the current one.
    std::u16string initial(ofn->lpstrFile, std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, u'\0'));
    const std::u16string current = CurrentFolder();
    // With D:\Saves\a.txt in the buffer the dialog starts in D:\Saves and the field shows a.txt.
    // If that folder does not exist, the field keeps the whole text and the start folder is looked
    // for below.
    if (initial.find_first_of(u"\\/") != std::u16string::npos) {
        const std::u16string full = Combine(current, initial);
        if (!full.empty() && IsFolder(ParentOf(full))) {
            f.folder = ParentOf(full);
            initial = full.substr(NameStart(full));
        }
    }
    if (f.folder.empty() && ofn->lpstrInitialDir && *ofn->lpstrInitialDir) {
        const std::u16string full = Combine(current, ofn->lpstrInitialDir);
        if (!full.empty() && IsFolder(full)) f.folder = full;
    }
    if (f.folder.empty()) f.folder = FullPathOf(current);
    f.initialName = initial;
    // A pattern for a name lists what it finds, as one typed would.
    if (initial.find_first_of(u"*?") != std::u16string::npos && initial.find_first_of(u"\\/") == std::u16string::npos)
        f.typedPattern = initial;
    // Explorer-style hooks are reached through the child dialog, so f.hook stays empty for them
    // and HookHandles does not call them a second time.
    if ((flags & OFN_ENABLEHOOK) && !(flags & OFN_EXPLORER))
        f.hook = Hook{ofn->lpfnHook, reinterpret_cast<LPARAM>(ofn)};

    TemplateBuilder t(f.title, 300, 182);
    const DWORD tab = WS_VISIBLE | WS_TABSTOP;
    // The order matters: Tab follows it, and a label's Alt key moves to the control added after
    // it. The last column starts at 250 and is 44 wide, so it ends at 294 and leaves the same
    // margin of 6 as on the left.
    t.Add(kStatic, stc3, u"File &name:", WS_VISIBLE, 6, 6, 120, 9)
        .Add(kEdit, edt1, u"", tab | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP, 6, 16, 120, 12)
        .Add(kListBox, lst1, u"", tab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 6, 32, 120, 98)
        .Add(kStatic, -1, u"&Folders:", WS_VISIBLE, 134, 6, 110, 9)
        .Add(kStatic, stc1, u"", WS_VISIBLE | SS_NOPREFIX, 134, 18, 110, 9)
        .Add(kListBox, lst2, u"", tab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 134, 32, 110, 98)
        .Add(kStatic, stc2, save ? u"Save as &type:" : u"Files of &type:", WS_VISIBLE, 6, 134, 120, 9)
        .Add(kComboBox, cmb1, u"", tab | WS_VSCROLL | CBS_DROPDOWNLIST, 6, 144, 120, 80)
        .Add(kStatic, stc4, u"Dri&ves:", WS_VISIBLE, 134, 134, 110, 9)
        .Add(kComboBox, cmb2, u"", tab | WS_VSCROLL | CBS_DROPDOWNLIST, 134, 144, 110, 80)
        .Add(kButton, chx1, u"&Read only", tab | BS_AUTOCHECKBOX, 134, 164, 110, 10)
        .Add(kButton, IDOK, save ? u"&Save" : u"&Open", tab | BS_DEFPUSHBUTTON | WS_GROUP, 250, 16, 44, 14)
        .Add(kButton, IDCANCEL, u"Cancel", tab, 250, 34, 44, 14)
        .Add(kButton, pshHelp, u"&Help", tab, 250, 52, 44, 14);
    // Returns when the dialog has closed, so the pointer to the local state stays valid for as
    // long as the window uses it.
    const INT_PTR result = t.Run(ofn->hwndOwner, FileDialogProc, reinterpret_cast<LPARAM>(&f));
    if (result == -1) return Fail(f.error ? f.error : CDERR_DIALOGFAILURE, 0);
    // After Cancel the error is 0, which is how a caller tells a user's refusal from a failure.
    SetExtendedError(f.error);
    return result == TRUE && f.error == 0;
}

}  // namespace

}  // namespace qvp::comdlg

BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return qvp::comdlg::RunFileDialog(lpofn, false); }

BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return qvp::comdlg::RunFileDialog(lpofn, true); }
