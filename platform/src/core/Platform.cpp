#include "qvplatform/Platform.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/State.h"
#include "qvplatform/RootChange.h"
#include "win/debug.h"
#include "win/error.h"

namespace qvp {

namespace {
std::string g_root;  // empty: take it from the environment
thread_local DWORD t_lastError = 0;

std::string DefaultRoot()
{
    if (const char* env = std::getenv("QVPLATFORM_ROOT"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/qvplatform";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/qvplatform";
}
}  // namespace

std::string Root()
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    std::string root = g_root.empty() ? DefaultRoot() : g_root;
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) throw std::runtime_error("platform root " + root + ": " + ec.message());
    return root;
}

void SetRoot(const std::string& path)
{
    // Caches let go of what they opened under the old root first; their handlers take locks of their
    // own before platform calls, so they run outside the state lock.
    RootChangeHandler::RunAll();
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    state::Close();
    g_root = path;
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
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    state::Stmt st(state::Db().Handle(), "SELECT value FROM settings WHERE name = ?");
    st.Bind(0, name);
    if (st.Step()) return st.Text(0);
    return std::nullopt;
}

void SetSetting(const std::string& name, const std::string& value)
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    state::Stmt st(state::Db().Handle(), "INSERT OR REPLACE INTO settings(name, value) VALUES(?, ?)");
    st.Bind(0, name).Bind(1, value).Run();
}

void DeleteSetting(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    state::Stmt st(state::Db().Handle(), "DELETE FROM settings WHERE name = ?");
    st.Bind(0, name).Run();
}

}  // namespace qvp

DWORD GetLastError() { return qvp::t_lastError; }
void SetLastError(DWORD dwErrCode) { qvp::t_lastError = dwErrCode; }

void OutputDebugStringW(LPCWSTR lpOutputString)
{
    const char* listen = std::getenv("QVPLATFORM_DEBUG");
    if (!lpOutputString || !listen || !*listen || std::string_view(listen) == "0") return;
    const std::string text = qvp::ToUtf8(lpOutputString);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

namespace qvp {

std::string UserName()
{
    if (auto name = GetSetting("user.name"); name && !name->empty()) return *name;
    if (const char* login = getlogin(); login && *login) return login;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    return "user";
}

}  // namespace qvp
