// One printer's target as the readers of the interface layer hold it, and the steps every reader takes
// with a get-data request object: create it, give it the community, init it, queue columns and walk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devplugin/api/MgsGetData.h"
#include "devplugin/core/MgcAutoPtr.h"

struct LMXTarget {
    IMgcNetworkAddress::EProtocol protocol;
    const char* address;
    uint16_t port;
    uint32_t timeout;
    uint32_t retries;
    uint32_t maxSize;
    int32_t version;
    MgsUsmSettings usm;
    // Null for the request object's default community.
    const char* community;
};

// The log lines a reader writes for its failing steps (category "LMX", level 1).
struct LMXStepLogs {
    const char* init;
    const char* queue;
    const char* list;  // null: the list failure is not logged
    const char* walk;
};
inline constexpr LMXStepLogs kLMXOptionLogs{"pGetData->init() Fail", "pGetData->add_oid_string() Fail",
                                            "mgs_create_pdu_list() Fail", "pGetData->get_data() Fail"};
inline constexpr LMXStepLogs kLMXTableLogs{"pGetData->init()", "pGetData->add_oid_string()", nullptr,
                                           "pGetData->get_data()"};

// A request object set up for the target; null with the status on failure (the step is logged).
IMgsGetData* LMXOpenRequest(const LMXTarget& target, const LMXStepLogs& logs, int* status);

// Walks the columns (the first is the root) and hands each row's answer PDU to the visitor; the
// visitor's non-zero answer ends the loop with that status.
template <class Visitor>
int LMXWalk(IMgsGetData* request, const char* const* columns, size_t count, const LMXStepLogs& logs,
            Visitor&& visit);

// The value and OID of the i-th binding of a row; null when the row has fewer bindings.
IMgsSnmpValue* LMXRowValue(const IMgsPdu* row, size_t i);
IMgsOid* LMXRowOid(const IMgsPdu* row, size_t i);

void LMXLog(const char* text);

// Implementation details of LMXWalk.
int LMXWalkRows(IMgsGetData* request, const char* const* columns, size_t count, const LMXStepLogs& logs,
                IMgsPduList** rows);

template <class Visitor>
int LMXWalk(IMgsGetData* request, const char* const* columns, size_t count, const LMXStepLogs& logs,
            Visitor&& visit)
{
    CMgcReleasePtr<IMgsPduList> rows;
    int status = LMXWalkRows(request, columns, count, logs, rows.put());
    if (status != 0) return status;
    int err = 0;
    IMgcListPosition<IMgsPdu>* position = rows->get_head_position(&err);
    if (position == nullptr) return err;
    for (IMgsPdu* row; status == 0 && (row = rows->get_at(position)) != nullptr; rows->get_next(position))
        status = visit(row);
    rows->release_position(position);
    return status;
}
