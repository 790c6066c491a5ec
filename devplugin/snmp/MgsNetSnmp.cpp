#include "devplugin/snmp/MgsNetSnmp.h"

// The library's own headers need its configuration and types first.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/library/lcd_time.h>
#include <net-snmp/library/snmpusm.h>

#include <sys/select.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "qvplatform/Platform.h"

namespace {

std::recursive_mutex& NetSnmpLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Guarded by NetSnmpLock().
int g_depth = 0;         // open scopes
bool g_running = false;  // whether init_snmp ran without its shutdown
const void* g_keptOwner = nullptr;
void* g_keptSession = nullptr;
bool g_stopRegistered = false;  // whether the library's stop closes the kept session
netsnmp_log_handler* g_logHandler = nullptr;

// The folder Net-SNMP may call its own: its configuration, persistent and MIB folders all point here,
// under the platform root, so no file at a fixed place ("/etc/snmp", "/usr/share/snmp", "~/.snmp") or
// named by the environment (SNMPCONFPATH, SNMP_PERSISTENT_DIR, MIBDIRS) is read, and nothing is written
// outside the root. It holds no file: persistent state is neither loaded nor saved, and the only thing
// Net-SNMP makes there by itself is its empty certificate index folder. Made on first use, for the
// user alone; once per platform root, not for every exchange (guarded by NetSnmpLock()).
std::string PrivateFolder()
{
    static std::string made;  // the folder known to exist
    std::string folder = qvp::Root() + "/netsnmp";
    if (folder == made) return folder;
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        made = folder;
    else
        mgs_snmp_log(1, "mkdir(): ErrNo = %d, the Net-SNMP folder %s cannot be made", errno, folder.c_str());
    return folder;
}

// Keeps the library from reading configuration files (system or the user's home), loading or saving
// persistent state, reading host files, and from writing its own log lines to standard error. MIB
// modules are not parsed: an empty module list and a folder without MIB files leave nothing to read.
// The folder settings are given explicitly because the library's own defaults (and the environment
// variables it reads when they are unset) name folders outside the platform root.
void ConfigureLibrary()
{
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_NO_TOKEN_WARNINGS, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    const std::string folder = PrivateFolder();
    // No MIB folder at all: the library never uses a MIB (OIDs are numeric), and a folder named here
    // would be listed at every initialisation, that is for every exchange.
    netsnmp_set_mib_directory("");
    // MIB modules and files named in the environment are read whatever the MIB folder is (a name with
    // a '/' is opened as a file), at every initialisation. The library has no setting above these two
    // variables, so they are emptied for it; they are set only when they name something, so the
    // process environment changes once at most.
    for (const char* name : {"MIBS", "MIBFILES"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') setenv(name, "", 1);
    }
    // An empty module list, given as the configuration line that the library reads before the MIBs;
    // remembered lines are used up by each initialisation, so it is given again every time.
    char noModules[] = "mibs :";
    netsnmp_config_remember(noModules);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, folder.c_str());
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_CONFIGURATION_DIR, folder.c_str());
    // Net-SNMP writes to standard error when it has no log handler; this one drops its lines.
    if (g_logHandler == nullptr) g_logHandler = netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
}

// Error numbers of Net-SNMP grouped as the library reports them.
struct ErrorGroup {
    int status;
    int errors[14];
};

constexpr ErrorGroup kErrorGroups[] = {
    {MGS_E_TIMEOUT, {-24}},
    {MGS_E_RECEIVE, {-25, -32}},
    {MGS_E_SEND, {-12}},
    {MGS_E_SECURITY, {-30, -33, -34, -35, -36, -37, -42, -43, -44, -46}},
    {MGS_E_DECODE, {-11, -13, -29, -31, -38, -41, -47, -48, -49, -50, -64}},
    {MGC_E_INVALIDARG, {-3, -4, -5, -14, -17, -19, -23, -27, -28, -45, -56, -57, -58, -59}},
    {MGC_E_INVALIDARG, {-60, -61}},
    {MGC_E_OUTOFMEMORY, {-62}},
    {MGC_E_CANNOTOPEN, {-66}},
};

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

namespace {

// Both under NetSnmpLock().
void ShutDownWhenUnused()
{
    if (g_depth != 0 || g_keptSession != nullptr || !g_running) return;
    snmp_shutdown("");
    g_running = false;
    g_logHandler = nullptr;  // the shutdown removed every handler
}

bool InUserList(const struct usmUser* user)
{
    for (const struct usmUser* u = usm_get_userList(); u != nullptr; u = u->next)
        if (u == user) return true;
    return false;
}

void CloseKept()
{
    void* session = g_keptSession;
    g_keptSession = nullptr;
    g_keptOwner = nullptr;
    mgs_close_session(session);
}

}  // namespace

CMgsNetSnmpScope::CMgsNetSnmpScope()
{
    NetSnmpLock().lock();
    ++g_depth;
    if (!g_running) {
        ConfigureLibrary();
        init_snmp("");
        g_running = true;
    }
}

CMgsNetSnmpScope::~CMgsNetSnmpScope()
{
    --g_depth;
    ShutDownWhenUnused();
    NetSnmpLock().unlock();
}

bool CMgsNetSnmpScope::library_running()
{
    std::lock_guard<std::recursive_mutex> hold(NetSnmpLock());
    return g_running;
}

void mgs_close_session(void* session)
{
    if (session == nullptr) return;
    netsnmp_session* s = snmp_sess_session(session);
    if (s != nullptr) {
        // The user the session made for its engine (the library made it from the session's keys) goes
        // with the session: a later session for the same engine and name, with other keys, makes its own.
        if (s->securityNameLen != 0 && s->securityEngineIDLen != 0) {
            struct usmUser* user = usm_get_user(s->securityEngineID, s->securityEngineIDLen, s->securityName);
            // The removal answers the list's head, not the user: the user is freed once it is out of the
            // list, without its old links (the release would mend them into the list again).
            if (user != nullptr) {
                usm_remove_user(user);
                if (!InUserList(user)) {
                    user->prev = nullptr;
                    user->next = nullptr;
                    // Localised keys are secrets too: nothing of them stays in freed memory.
                    if (user->authKey != nullptr) explicit_bzero(user->authKey, user->authKeyLen);
                    if (user->privKey != nullptr) explicit_bzero(user->privKey, user->privKeyLen);
                    usm_free_user(user);
                }
            }
        }
        explicit_bzero(s->securityAuthKey, sizeof(s->securityAuthKey));
        explicit_bzero(s->securityPrivKey, sizeof(s->securityPrivKey));
    }
    snmp_sess_close(session);
}

void* mgs_take_kept_session(const void* owner)
{
    if (g_keptSession == nullptr) return nullptr;
    if (owner == nullptr || g_keptOwner != owner) {
        CloseKept();
        return nullptr;
    }
    void* session = g_keptSession;
    g_keptSession = nullptr;
    g_keptOwner = nullptr;
    return session;
}

void mgs_keep_session(const void* owner, void* session)
{
    if (session == nullptr) return;
    if (owner == nullptr) {
        mgs_close_session(session);
        return;
    }
    CloseKept();
    // A session kept past the library's stop would outlive the library's sockets and keys; the stop
    // closes it, and what cannot be registered is not kept.
    CMgcLibrary& library = CMgcLibrary::instance();
    if (library.is_started() && !g_stopRegistered) {
        g_stopRegistered = library.register_unload(
            [](void*) {
                std::lock_guard<std::recursive_mutex> hold(NetSnmpLock());
                g_stopRegistered = false;
                CloseKept();
                ShutDownWhenUnused();
            },
            nullptr);
        if (!g_stopRegistered) {
            mgs_close_session(session);
            return;
        }
    }
    g_keptOwner = owner;
    g_keptSession = session;
}

void mgs_release_kept_session(const void* owner)
{
    std::lock_guard<std::recursive_mutex> hold(NetSnmpLock());
    if (owner == nullptr || g_keptOwner != owner || g_keptSession == nullptr) return;
    CloseKept();
    ShutDownWhenUnused();
}

void mgs_load_engine_time(const IMgsUsmTarget* target)
{
    const CMgcByteString* id = target != nullptr ? target->get_engine_id() : nullptr;
    uint32_t boots = 0;
    uint32_t time = 0;
    if (id == nullptr || id->length() == 0 || !target->get_engine_time(&boots, &time)) return;
    // Marked as learned from authenticated messages, which is where store took it from.
    set_enginetime(id->data(), static_cast<u_int>(id->length()), boots, time, TRUE);
}

void mgs_store_engine_time(IMgsUsmTarget* target)
{
    const CMgcByteString* id = target != nullptr ? target->get_engine_id() : nullptr;
    if (id == nullptr || id->length() == 0) return;
    u_int boots = 0;
    u_int time = 0;
    if (get_enginetime(id->data(), static_cast<u_int>(id->length()), &boots, &time, TRUE) != SNMPERR_SUCCESS) return;
    // Net-SNMP answers 0 and 0 for an engine it heard of only unauthenticated (an engine counts its boots
    // from 1).
    if (boots == 0 && time == 0) return;
    target->set_engine_time(boots, time);
}

int mgs_map_netsnmp_error(int error)
{
    if (error == 0) return MGC_OK;
    for (const ErrorGroup& group : kErrorGroups)
        for (int e : group.errors)
            if (e != 0 && e == error) return group.status;
    return MGS_E_COMM;
}

int mgs_map_session_status(int status)
{
    switch (status) {
    case STAT_SUCCESS:
        return MGC_OK;
    case STAT_TIMEOUT:
        return MGS_E_TIMEOUT;
    default:
        return MGC_E_FAIL;
    }
}

namespace {

void LogFailure(const char* name, int sysError, int snmpError, char* message)
{
    if (sysError != 0 && snmpError != 0 && message != nullptr && *message != '\0')
        mgs_snmp_log(1, "%s(): ErrNo = %d, SnmpErrNo = %d, %s", name, sysError, snmpError, message);
    else
        mgs_snmp_log(1, "%s(): unknown", name);
    std::free(message);
}

}  // namespace

void mgs_log_netsnmp_failure(void* session, const char* name)
{
    int sysError = 0;
    int snmpError = 0;
    char* message = nullptr;
    if (session != nullptr) snmp_sess_error(session, &sysError, &snmpError, &message);
    LogFailure(name, sysError, snmpError, message);
}

void mgs_log_netsnmp_open_failure(snmp_session* settings, const char* name)
{
    int sysError = 0;
    int snmpError = 0;
    char* message = nullptr;
    if (settings != nullptr) snmp_error(settings, &sysError, &snmpError, &message);
    LogFailure(name, sysError, snmpError, message);
}

int mgs_sess_synch_response_cb(void* session, snmp_pdu* pdu, snmp_pdu** response, MgsSynchCallback callback)
{
    if (response != nullptr) *response = nullptr;
    netsnmp_session* ss = session != nullptr ? snmp_sess_session(session) : nullptr;
    if (ss == nullptr || pdu == nullptr || callback == nullptr) {
        if (pdu != nullptr) snmp_free_pdu(pdu);
        return STAT_ERROR;
    }
    MgsSynchState state{};
    netsnmp_callback savedCallback = ss->callback;
    void* savedMagic = ss->callback_magic;
    ss->callback = callback;
    ss->callback_magic = &state;

    // Net-SNMP forgets a request once it considers it answered; the whole budget of the request still
    // belongs to the caller, so later messages keep reaching the callback until it is spent.
    int64_t perTry = ss->timeout > 0 ? ss->timeout / 1000 : 1000;
    int64_t deadline = NowMs() + perTry * (static_cast<int64_t>(ss->retries > 0 ? ss->retries : 0) + 1);

    int reqid = snmp_sess_send(session, pdu);
    if (reqid == 0) {
        snmp_free_pdu(pdu);
        state.status = STAT_ERROR;
        state.waiting = 0;
    } else {
        state.reqid = reqid;
        state.waiting = 1;
    }
    while (state.waiting) {
        int fds = 0;
        fd_set set;
        FD_ZERO(&set);
        int block = 1;
        timeval tv{};
        snmp_sess_select_info_flags(session, &fds, &set, &tv, &block, NETSNMP_SELECT_NOALARMS);
        bool pending = block == 0;
        int64_t remaining = deadline - NowMs();
        if (!pending) {
            if (remaining <= 0) {
                callback(NETSNMP_CALLBACK_OP_TIMED_OUT, ss, state.reqid, nullptr, &state);
                if (state.waiting) {
                    state.waiting = 0;
                    state.status = STAT_TIMEOUT;
                }
                break;
            }
            tv.tv_sec = remaining / 1000;
            tv.tv_usec = (remaining % 1000) * 1000;
        }
        int count = select(fds, &set, nullptr, nullptr, &tv);
        if (count > 0) {
            snmp_sess_read(session, &set);
        } else if (count == 0) {
            if (pending) snmp_sess_timeout(session);
        } else if (errno != EINTR) {
            ss->s_snmp_errno = SNMPERR_GENERR;
            ss->s_errno = errno;
            state.status = STAT_ERROR;
            state.waiting = 0;
        }
    }
    if (response != nullptr)
        *response = state.pdu;
    else if (state.pdu != nullptr)
        snmp_free_pdu(state.pdu);
    ss->callback = savedCallback;
    ss->callback_magic = savedMagic;
    return state.status;
}

snmp_pdu* mgs_build_probe_pdu()
{
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    if (pdu == nullptr) return nullptr;
    pdu->version = SNMP_VERSION_3;
    pdu->securityName = strdup("");
    pdu->securityNameLen = 0;
    pdu->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
    pdu->securityModel = SNMP_SEC_MODEL_USM;
    if (pdu->securityName == nullptr) {
        snmp_free_pdu(pdu);
        return nullptr;
    }
    // The message is built for the user without name, which must exist in the user table.
    if (usm_get_user(nullptr, 0, "") == nullptr) {
        struct usmUser* user = usm_create_user();
        if (user == nullptr) {
            snmp_free_pdu(pdu);
            return nullptr;
        }
        user->name = strdup("");
        user->secName = strdup("");
        if (user->name == nullptr || user->secName == nullptr) {
            usm_free_user(user);
            snmp_free_pdu(pdu);
            return nullptr;
        }
        usm_add_user(user);
    }
    return pdu;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QV_ADDRESS_SANITIZER)
// Net-SNMP allocates a table of its MIB module once per process and never frees it; the leak checker
// of sanitizer builds is told so, and still reports every other leak.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:netsnmp_init_mib_internals\n";
}

// Without this the checker lists the suppression in use at every exit of every program.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
