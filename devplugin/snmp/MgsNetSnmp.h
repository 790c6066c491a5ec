// What the SNMPv3 path shares about Net-SNMP: the one process-wide scope inside which the library is set
// up, used and shut down, the maps from its error numbers to the library's status codes, the failure
// log, and the synchronous single-session request that hands every message to a callback.
#pragma once

struct snmp_session;
struct snmp_pdu;

// Net-SNMP keeps its state (users, engine times, transports, the default store) in globals of the
// process. A scope takes one process-wide lock and initialises the library when it is not running; the
// library is shut down when the outermost scope ends and no session is kept (below), so no two threads
// touch it at once and an exchange that finds nothing kept starts from a fresh library. Configuration
// files, persistent state and MIB files are never read: the library's configuration, persistent and MIB
// folders are all set to "<platform root>/netsnmp", a folder of its own that holds no file, whatever the
// environment or the user's home holds.
class CMgsNetSnmpScope {
public:
    CMgsNetSnmpScope();
    ~CMgsNetSnmpScope();
    CMgsNetSnmpScope(const CMgsNetSnmpScope&) = delete;
    CMgsNetSnmpScope& operator=(const CMgsNetSnmpScope&) = delete;

    // Whether the library is initialised now (for tests).
    static bool library_running();
};

// The session kept between exchanges. The exchanges of one SNMPv3 session object (a walk is a run of
// them) mostly go to one agent as one user: after an exchange that succeeded, its Net-SNMP session (with
// its socket and the USM user it made) stays open, and with it the library, so that the next exchange
// with the same settings sends at once. One session is kept in the whole process, for one owner: an
// exchange of another owner closes it first, so two owners never share Net-SNMP's user table (where a
// user's keys are found by engine and name alone). It is closed when its owner releases it or the
// library stops; the library is shut down then when no scope is open.
//
// The owner's kept session, taken out of the keeping (the caller closes or keeps it again), or null.
// A session kept for another owner is closed. Call inside a CMgsNetSnmpScope.
void* mgs_take_kept_session(const void* owner);
// Keeps the open session for the owner (closed at once when it cannot be kept). Inside a scope.
void mgs_keep_session(const void* owner, void* session);
// Closes the owner's kept session, if any, and shuts the library down when nothing else needs it.
void mgs_release_kept_session(const void* owner);
// Closes a single session opened by the binding and drops what it left in the library: the USM user it
// made (with its localised keys, which Net-SNMP wipes) and the copies of the keys in the session.
// Inside a scope; null does nothing.
void mgs_close_session(void* session);

class IMgsUsmTarget;

// An exchange that opens a session may start from a fresh library, whose table of engine times is empty:
// a request to a known engine would leave with boots and time 0, be refused as outside the time window
// and go out again.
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
