#include "framework/settings/DocPropFileName.h"

#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "win/file.h"
#include "win/text.h"

namespace Qvpf {

namespace {

// The user's temporary folder with its closing '\'; empty when it cannot be had.
std::u16string UserTempFolder()
{
    WCHAR folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return {};
    return std::u16string(folder, length);
}

// Why the name of a file in the temporary folder is refused; null when it is taken.
const char* Refusal(const std::u16string& name)
{
    if (!IsPlainFileName(name)) return "it is no plain file name";
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7f || std::u16string_view(u"*?\"<>|").find(c) != std::u16string_view::npos)
            return "it holds a control or wildcard character";
    if (!HasFileExtension(name, kDocPropFileExtension)) return "its extension is not .tmp";
    return nullptr;
}

}  // namespace

std::u16string ResolveDocPropFile(const std::u16string& setting)
{
    if (setting.empty()) return {};
    const std::u16string folder = UserTempFolder();
    std::u16string name = setting;
    const char* why = nullptr;
    if (folder.empty()) {
        why = "the user's temporary folder cannot be had";
    } else if (const size_t slash = setting.find_last_of(u"\\/"); slash != std::u16string::npos) {
        // A full path counts only when its folder is the user's temporary folder itself, as written.
        const std::u16string given = setting.substr(0, slash + 1);
        if (given.size() != folder.size() || lstrcmpiW(given.c_str(), folder.c_str()) != 0)
            why = "it lies outside the user's temporary folder";
        name = setting.substr(slash + 1);
    }
    if (!why) why = Refusal(name);
    if (why) {
        CLog() << "the per-document settings file \"" << Printable(setting) << "\" is refused: " << why << std::endl;
        return {};
    }
    return folder + name;
}

}  // namespace Qvpf
