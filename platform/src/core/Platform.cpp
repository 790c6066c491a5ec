#include "qvplatform/Platform.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "core/State.h"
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
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    state::Close();
    g_root = path;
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

namespace qvp {

std::string UserName()
{
    if (auto name = GetSetting("user.name"); name && !name->empty()) return *name;
    if (const char* login = getlogin(); login && *login) return login;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    return "user";
}

}  // namespace qvp
