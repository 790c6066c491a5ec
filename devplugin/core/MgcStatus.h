// Status codes of the device plug-in's library. Every operation that can fail answers a signed 32-bit
// status: 0 is success, every failure is negative, and a code travels up through the layers unchanged
// so that the exported functions answer with the same number the lowest layer produced.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
    MGC_OK = 0,
    MGC_E_FAIL = -1,             // a system primitive failed (semaphore, thread), or a logger without session
    MGC_E_INVALIDARG = -2,       // null pointer, empty or malformed text, value outside the allowed set
    MGC_E_OUTOFMEMORY = -3,
    MGC_E_NOINTERFACE = -4,      // query_interface for an id the object does not implement
    MGC_E_NOTSUPPORTED = -5,     // the operation exists in the interface but this class lacks it
    MGC_E_NOTFOUND = -6,         // no logger of that name; answer of a logger's control entry
    MGC_E_NOTAVAILABLE = -7,     // the item asked for does not exist or does not fit
    MGC_E_NOTINITIALIZED = -8,
    MGC_E_CANNOTOPEN = -10,      // a system library, a function in it, or the log file
    MGC_E_OUTOFRANGE = -11,      // a table record or option index beyond the rows read
    MGS_E_COMM = -200,           // SNMP engine failure without a more specific code
    MGS_E_SOCKET = -201,
    MGS_E_BIND = -202,
    MGS_E_TIMEOUT = -203,
    MGS_E_RECEIVE = -204,
    MGS_E_SEND = -205,
    MGS_E_TOOBIG = -210,         // the agent answered tooBig
    MGS_E_MSGSIZE = -211,        // the encoded request exceeds the target's maximum message size
    MGS_E_NOFRAGMENT = -212,     // a request cannot be split any further
    MGS_E_SECURITY = -214,       // SNMPv3 user-based security failure
    MGS_E_DECODE = -250,         // a received message is malformed or not what was expected
    MGS_E_REQUESTID = -251,      // the answer's request id differs from the request's
    MGS_E_INDEX = -401,          // a value cannot be turned into or read from OID index sub-ids
};

// The communication codes form one band, so callers can tell a network failure from a local one.
constexpr int MGS_COMM_FIRST = -251;
constexpr int MGS_COMM_LAST = -200;
constexpr bool mgs_is_comm_status(int status) { return status >= MGS_COMM_FIRST && status <= MGS_COMM_LAST; }

// An agent's refusal: an answer whose error status is none of noSuchName and noAccess (the object is not
// there, -7) and tooBig (-210) fails with -300 minus its error status (badValue 3 gives -303, genErr 5 -305,
// authorizationError 16 -316), so that the number reaches the callers of the exports. These codes lie
// outside the communication band: the agent did answer.
constexpr int MGS_E_AGENT_BASE = -300;
constexpr int MGS_ERROR_STATUS_LAST = 18;

// The status of an answer with this error status (0 for none).
constexpr int mgs_agent_answer_status(int errorStatus)
{
    if (errorStatus <= 0) {
        return MGC_OK;
    }
    if (errorStatus == 2 || errorStatus == 6) {
        return MGC_E_NOTAVAILABLE;
    }
    if (errorStatus == 1) {
        return MGS_E_TOOBIG;
    }
    // 100 stands for an error status the SNMPv3 engine reports outside the standard's numbers.
    return errorStatus <= MGS_ERROR_STATUS_LAST ? MGS_E_AGENT_BASE - errorStatus : MGS_E_COMM;
}

// The agent's error status that a status of the band above carries; 0 for every other status.
constexpr int mgs_agent_error_status(int status)
{
    const int errorStatus = MGS_E_AGENT_BASE - status;
    return errorStatus >= 3 && errorStatus <= MGS_ERROR_STATUS_LAST && errorStatus != 6 ? errorStatus : 0;
}

// The standard's name of an error status ("genErr"); "unknown" outside 0 to 18.
constexpr const char* mgs_error_status_name(int errorStatus)
{
    constexpr const char* kNames[] = {"noError",
                                      "tooBig",
                                      "noSuchName",
                                      "badValue",
                                      "readOnly",
                                      "genErr",
                                      "noAccess",
                                      "wrongType",
                                      "wrongLength",
                                      "wrongEncoding",
                                      "wrongValue",
                                      "noCreation",
                                      "inconsistentValue",
                                      "resourceUnavailable",
                                      "commitFailed",
                                      "undoFailed",
                                      "authorizationError",
                                      "notWritable",
                                      "inconsistentName"};
    return errorStatus >= 0 && errorStatus <= MGS_ERROR_STATUS_LAST ? kNames[errorStatus] : "unknown";
}

// One row per code: its meaning and the texts logged with it (formats take the system error number or
// the request ids). Kept in one table so the numbers, meanings and messages are read in one place.
struct MgcStatusInfo {
    int code;
    const char* meaning;
    const char* texts[2];
};

inline constexpr MgcStatusInfo kMgcStatusTable[] = {
    {MGC_OK, "success", {nullptr, nullptr}},
    {MGC_E_FAIL, "general failure of a system primitive", {nullptr, nullptr}},
    {MGC_E_INVALIDARG, "bad argument", {nullptr, nullptr}},
    {MGC_E_OUTOFMEMORY, "out of memory", {nullptr, nullptr}},
    {MGC_E_NOINTERFACE, "no such interface", {nullptr, nullptr}},
    {MGC_E_NOTSUPPORTED, "not supported", {nullptr, nullptr}},
    {MGC_E_NOTFOUND, "not found", {nullptr, nullptr}},
    {MGC_E_NOTAVAILABLE, "not available", {nullptr, nullptr}},
    {MGC_E_NOTINITIALIZED, "not initialised", {nullptr, nullptr}},
    {MGC_E_CANNOTOPEN, "cannot open or load", {nullptr, nullptr}},
    {MGC_E_OUTOFRANGE, "index out of range", {nullptr, nullptr}},
    {MGS_E_COMM, "other communication failure", {nullptr, nullptr}},
    {MGS_E_SOCKET, "the datagram socket could not be created", {"fail socket(). WSAGetLastError()=%d", nullptr}},
    {MGS_E_BIND, "the datagram socket could not be bound", {"fail bind(). WSAGetLastError()=%d", nullptr}},
    {MGS_E_TIMEOUT, "timeout", {"select API timeout.", "_send_and_receive(): receive timeout."}},
    {MGS_E_RECEIVE, "receiving failed",
     {"fail select(). WSAGetLastError()=%d", "fail recvfrom(). WSAGetLastError()=%d"}},
    {MGS_E_SEND, "sending failed", {"fail send(). WSAGetLastError()=%d", nullptr}},
    {MGS_E_TOOBIG, "the agent answered tooBig", {"_send_and_receive(): receive packet is too big.", nullptr}},
    {MGS_E_MSGSIZE, "the encoded request exceeds the maximum message size", {nullptr, nullptr}},
    {MGS_E_NOFRAGMENT, "the request cannot be split any further",
     {"[RequestSession::fragment_pdu] can't fragment the packet[%d] any more.", nullptr}},
    {MGS_E_SECURITY, "SNMPv3 security failure", {nullptr, nullptr}},
    {MGS_E_DECODE, "decode error", {nullptr, nullptr}},
    {MGS_E_REQUESTID, "request id mismatch",
     {"[RequestSession::check_received_raw_packet] request id not match. sended packet[%ud]:received packet[%ud].",
      nullptr}},
    {MGS_E_INDEX, "value does not match the OID index form", {nullptr, nullptr}},
};

// The row of a code, or null for a number that is no status of the library.
constexpr const MgcStatusInfo* mgc_find_status(int code)
{
    for (const MgcStatusInfo& info : kMgcStatusTable) {
        if (info.code == code) {
            return &info;
        }
    }
    return nullptr;
}

// Stores a status into an optional out parameter; a null pointer drops it.
inline void mgc_set_status(int* status, int value)
{
    if (status != nullptr) {
        *status = value;
    }
}
