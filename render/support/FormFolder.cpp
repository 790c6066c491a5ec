/*
 * Makes a folder path level by level from the top down, because CreateDirectoryW creates only the
 * last component and needs its parent to exist. The path is first split as plain text, without
 * touching the disk. Each level then goes through one creation step that accepts an existing
 * folder and asks the user about other failures; the first result other than made ends the walk
 * and is returned.
 */
#include "render/support/FormFolder.h"

#include "framework/util/Log.h"
#include "qvplatform/Platform.h"
#include "render/support/RenderMessageBox.h"
#include "win/security.h"
#include "windows.h"

namespace Qvrend {

namespace {

// Characters of each text of the box, its zero included.
constexpr int kBoxChars = 256;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/' || c == 0xA5; }

}  // namespace

std::vector<std::u16string> FormFolderLevels(const WCHAR* path)
{
    std::vector<std::u16string> levels;
    if (!path) return levels;
    const std::u16string_view text(path);
    std::u16string copy;
    size_t i = 0;
    // A network path: its server and share are there or not, they are never made.
    const bool network = text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]);
    // Server and share still to be passed over: in "\\srv\share\a" the separators after srv and
    // share bring this to 0, so only "\\srv\share\a" is listed.
    int levelsToPass = 0;
    if (network) {
        copy = u"\\\\";
        i = 2;
        levelsToPass = 2;
    }
    for (; i < text.size(); ++i) {
        if (!IsSeparator(text[i])) {
            copy += text[i];
            continue;
        }
        // A separator right after another ends no level but is still copied: "C:\a\\b" lists
        // "C:\a" and "C:\a\\b".
        const bool emptyLevel = copy.empty() || copy.back() == u'\\';
        const bool drive = copy.size() == 2 && copy[1] == u':';
        if (!emptyLevel && !drive) {
            if (levelsToPass > 0) --levelsToPass;
            else levels.push_back(copy);
        }
        copy += u'\\';
    }
    const bool endsInLevel = !copy.empty() && copy.back() != u'\\' && !(copy.size() == 2 && copy[1] == u':');
    // For "\\srv\share" without a closing separator the count is still 1 here, which keeps the
    // share out of the list.
    if (endsInLevel && levelsToPass == 0) levels.push_back(copy);
    return levels;
}

// A null or empty path, or a bare drive, has no levels and gives kFormFolderMade at once.
int EnsureFormFolder(HMODULE resourceModule, const WCHAR* path)
{
    for (const std::u16string& level : FormFolderLevels(path)) {
        int result = CreateFolderOrAsk(resourceModule, level.c_str());
        if (result != kFormFolderMade) return result;
    }
    return kFormFolderMade;
}

int CreateFolderOrAsk(HMODULE resourceModule, const WCHAR* path)
{
    // The folder keeps copies of the user's forms: it is made for the user alone, the owner having full
    // access and no one else any.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    BOOL made = FALSE;
    if (path && ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1,
                                                                     &descriptor, nullptr)) {
        SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
        made = CreateDirectoryW(path, &attributes);
        // LocalFree may change the last error, which is needed below to tell an existing folder
        // from a real failure.
        const DWORD error = GetLastError();
        LocalFree(descriptor);
        SetLastError(error);
    }
    if (made) return kFormFolderMade;
    DWORD error = GetLastError();
    if (path && error == ERROR_ALREADY_EXISTS) return kFormFolderMade;
    Qvpf::CLog() << "form folder: " << qvp::ToUtf8(path ? path : u"") << " cannot be made (error " << error << ")\n";
    WCHAR text[kBoxChars] = {};
    WCHAR caption[kBoxChars] = {};
    LoadStringW(resourceModule, kFormFolderTextId, text, kBoxChars);
    LoadStringW(resourceModule, kFormFolderCaptionId, caption, kBoxChars);
    int answer =
        ShowRenderMessageBox(GetActiveWindow(), text, caption, MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND, IDOK);
    return answer == IDOK ? kFormFolderSkipped : kFormFolderCancelled;
}

}  // namespace Qvrend
