#include "qvplatform/Platform.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/SettingsCache.h"
#include "core/State.h"
#include "qvplatform/RootChange.h"
#include "win/debug.h"
#include "win/error.h"

namespace qvp {

namespace {
std::string g_root;         // empty: take it from the environment
std::string g_checkedRoot;  // the root last found sound by CheckRoot
thread_local DWORD t_lastError = 0;

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

struct RootChoice {
    std::string path;
    bool inSharedFolder = false;  // lies in a folder that other users can write to (the temporary folder)
};

// The root when neither the caller nor the environment names one: the user's data folder, else (no
// HOME, as for a service) a folder of the user's own in the temporary folder. Never a shared folder:
// another user who could write there could read or plant the platform's state.
RootChoice DefaultRoot()
{
    if (const char* env = std::getenv("QVPLATFORM_ROOT"); env && *env) return {env};
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); IsAbsolute(xdg)) return {std::string(xdg) + "/qvplatform"};
    if (const char* home = std::getenv("HOME"); IsAbsolute(home))
        return {std::string(home) + "/.local/share/qvplatform"};
    const char* tmp = std::getenv("TMPDIR");
    return {std::string(IsAbsolute(tmp) ? tmp : "/tmp") + "/qvplatform-" + std::to_string(geteuid()), true};
}

[[noreturn]] void Refuse(const std::string& root, const std::string& why)
{
    throw std::runtime_error("platform root " + root + ": " + why);
}

// Makes the root when it is missing (private to the user) and refuses one that is not the user's own:
// owned by another user, or writable by the group or by others. In a shared folder the root may not be
// a symbolic link either, since whoever made the link can point it elsewhere at any time.
void CheckRoot(const RootChoice& root)
{
    const std::string& path = root.path;
    auto look = [&](struct stat* st) {
        return root.inSharedFolder ? lstat(path.c_str(), st) : stat(path.c_str(), st);
    };
    struct stat st;
    if (look(&st) != 0) {
        if (errno != ENOENT) Refuse(path, std::strerror(errno));
        std::error_code ec;
        auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (ec) Refuse(path, ec.message());
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Refuse(path, std::strerror(errno));
        if (look(&st) != 0) Refuse(path, std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) Refuse(path, "refused, it is not a folder");
    if (st.st_uid != geteuid())
        Refuse(path, "refused, it belongs to another user (uid " + std::to_string(st.st_uid) + ")");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) Refuse(path, "refused, other users can write to it");
}
}  // namespace

std::string Root()
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    RootChoice root = g_root.empty() ? DefaultRoot() : RootChoice{g_root};
    // Every path the platform maps asks for the root: a root checked once is not checked again until
    // the choice changes (a root set, or another one named by the environment).
    if (root.path != g_checkedRoot) {
        CheckRoot(root);
        g_checkedRoot = root.path;
    }
    return root.path;
}

void SetRoot(const std::string& path)
{
    // Caches let go of what they opened under the old root first; their handlers take locks of their
    // own before platform calls, so they run outside the state lock.
    RootChangeHandler::RunAll();
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    settings::Forget();
    state::Close();
    g_root = path;
    g_checkedRoot.clear();
}

namespace {
struct RootChangeHandlers {
    // Held while the handlers run, so that no other thread destroys one meanwhile. Recursive: a
    // handler that frees a library may destroy that library's own handler on this thread.
    std::recursive_mutex lock;
    std::vector<RootChangeHandler*> live;
};

RootChangeHandlers& Handlers()
{
    static auto* handlers = new RootChangeHandlers;  // outlives handlers destroyed by other libraries' exits
    return *handlers;
}
}  // namespace

RootChangeHandler::RootChangeHandler(std::function<void()> letGo) : letGo_(std::move(letGo))
{
    auto& h = Handlers();
    std::lock_guard<std::recursive_mutex> guard(h.lock);
    h.live.push_back(this);
}

RootChangeHandler::~RootChangeHandler()
{
    auto& h = Handlers();
    std::lock_guard<std::recursive_mutex> guard(h.lock);
    std::erase(h.live, this);
}

void RootChangeHandler::RunAll()
{
    auto& h = Handlers();
    std::lock_guard<std::recursive_mutex> guard(h.lock);
    const std::vector<RootChangeHandler*> snapshot = h.live;
    for (RootChangeHandler* handler : snapshot) {
        // One that an earlier handler's work destroyed is gone from the live list.
        if (std::find(h.live.begin(), h.live.end(), handler) == h.live.end()) continue;
        if (handler->letGo_) handler->letGo_();
    }
}

std::optional<std::string> GetSetting(const std::string& name)
{
    if (const std::string* value = settings::Current().Find(name)) return *value;
    return std::nullopt;
}

void SetSetting(const std::string& name, const std::string& value)
{
    settings::Write([&] {
        state::Stmt st(state::Db().Handle(), "INSERT OR REPLACE INTO settings(name, value) VALUES(?, ?)");
        st.Bind(0, name).Bind(1, value).Run();
    });
}

void DeleteSetting(const std::string& name)
{
    settings::Write([&] {
        state::Stmt st(state::Db().Handle(), "DELETE FROM settings WHERE name = ?");
        st.Bind(0, name).Run();
    });
}

}  // namespace qvp

DWORD GetLastError() { return qvp::t_lastError; }
void SetLastError(DWORD dwErrCode) { qvp::t_lastError = dwErrCode; }

namespace {

std::mutex g_debugListenerLock;
qvp::DebugOutputListener g_debugListener;

}  // namespace

qvp::DebugOutputListener qvp::SetDebugOutputListener(DebugOutputListener listener)
{
    std::lock_guard<std::mutex> hold(g_debugListenerLock);
    return std::exchange(g_debugListener, std::move(listener));
}

void OutputDebugStringW(LPCWSTR lpOutputString)
{
    if (!lpOutputString) return;
    {
        std::lock_guard<std::mutex> hold(g_debugListenerLock);
        if (g_debugListener) g_debugListener(std::u16string_view(lpOutputString));
    }
    const char* listen = std::getenv("QVPLATFORM_DEBUG");
    if (!listen || !*listen || std::string_view(listen) == "0") return;
    const std::string text = qvp::ToUtf8(lpOutputString);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

namespace qvp {

std::string UserName()
{
    // A process started for another user of the same root (as a second session's would be) names him itself.
    if (const char* user = std::getenv("QVPLATFORM_USER"); user && *user) return user;
    if (auto name = GetSetting("user.name"); name && !name->empty()) return *name;
    // The system's name for the process's user, asked once per effective user: the login and the password
    // database are files to read, and every registry access through HKEY_CURRENT_USER asks.
    static std::mutex lock;
    static std::optional<std::pair<uid_t, std::string>> known;
    const uid_t uid = geteuid();
    std::lock_guard<std::mutex> guard(lock);
    if (known && known->first == uid) return known->second;
    std::string name = "user";
    if (const char* login = getlogin(); login && *login) name = login;
    else if (const passwd* pw = getpwuid(uid); pw && pw->pw_name && *pw->pw_name) name = pw->pw_name;
    known.emplace(uid, name);
    return name;
}

}  // namespace qvp
