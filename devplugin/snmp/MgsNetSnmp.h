// What the SNMPv3 path shares about Net-SNMP: the one process-wide scope inside which the library is set
// up, used and shut down, the maps from its error numbers to the library's status codes, the failure
// log, and the synchronous single-session request that hands every message to a callback.
#pragma once

struct snmp_session;
struct snmp_pdu;

// Net-SNMP keeps its state (users, engine times, transports, the default store) in globals of the
// process. A scope takes one process-wide lock, initialises the library when it is the outermost
// scope and shuts it down when that scope ends, so each exchange starts from a fresh library and no
// two threads touch it at once. Configuration files, persistent state and MIB files are never read: the
// library's configuration, persistent and MIB folders are all set to "<platform root>/netsnmp", a
// folder of its own that holds no file, whatever the environment or the user's home holds.
class CMgsNetSnmpScope {
public:
    CMgsNetSnmpScope();
    ~CMgsNetSnmpScope();
    CMgsNetSnmpScope(const CMgsNetSnmpScope&) = delete;
    CMgsNetSnmpScope& operator=(const CMgsNetSnmpScope&) = delete;
};

class IMgsUsmTarget;

// An exchange starts from a fresh library, whose table of engine times is empty: a request to a known
// engine would leave with boots and time 0, be refused as outside the time window and go out again.
// The target carries what the last exchange learned (part of its security data, like the engine id):
// load puts it into Net-SNMP's table before the request is sent, store takes Net-SNMP's authenticated
// notion of the engine's boots and time back onto the target after an answer. Both do nothing without
// an engine id; store also when nothing authenticated is known. Call them inside a CMgsNetSnmpScope.
void mgs_load_engine_time(const IMgsUsmTarget* target);
void mgs_store_engine_time(IMgsUsmTarget* target);

// Net-SNMP error number (SNMPERR_*) to status.
int mgs_map_netsnmp_error(int error);
// Result of a synchronous request (0 success, 1 error, 2 timeout) to status; -1 means "look at the
// session's error number".
int mgs_map_session_status(int status);
// Logs the session's last error at level 1 under the name of the failing call. session is the
// single-session handle of Net-SNMP (or null for a failure without a session).
void mgs_log_netsnmp_failure(void* session, const char* name);
// The same for a session structure that did not open.
void mgs_log_netsnmp_open_failure(snmp_session* settings, const char* name);

// What the callback of mgs_sess_synch_response_cb sees: whether the exchange still waits, its status
// (0 success, 1 error, 2 timeout), the request id it waits for and the answer PDU.
struct MgsSynchState {
    int waiting;
    int status;
    int reqid;
    snmp_pdu* pdu;
};

using MgsSynchCallback = int (*)(int operation, snmp_session* session, int reqid, snmp_pdu* pdu, void* magic);

// Sends the PDU on the single session and waits like Net-SNMP's synchronous request, retransmitting
// after each time-out up to the session's retries, but hands every received message and the final
// time-out to the callback (magic is the MgsSynchState) until the callback clears the waiting flag.
// Messages that come after Net-SNMP dropped the request still reach the callback until the whole
// time budget (time-out x (retries + 1)) is spent. The session's own callback is restored afterwards.
// Answers the state's status; *response receives the state's answer PDU (owned by the caller).
int mgs_sess_synch_response_cb(void* session, snmp_pdu* pdu, snmp_pdu** response, MgsSynchCallback callback);

// The engine-id probe: a GET without bindings, SNMPv3, noAuthNoPriv, empty user name; Net-SNMP's own
// builder of it is not exported. Null without memory.
snmp_pdu* mgs_build_probe_pdu();
