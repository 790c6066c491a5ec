/*
 * Runs the steps of an SNMP table query for the LMXWalk template and its callers: open a request,
 * queue the columns, walk them into a PDU list and read single bindings of a row. New objects stay
 * in auto pointers until the last step has succeeded, so a failure hands nothing out and releases
 * what was made. On success the caller takes over the object.
 */
#include "devplugin/api/LMXRequest.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcLogManager.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgsVarBindList.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsVarBind.h"

void LMXLog(const char* text) { mgc_log("LMX", 1, "%s", text); }

IMgsGetData* LMXOpenRequest(const LMXTarget& target, const LMXStepLogs& logs, int* status)
{
    CMgcReleasePtr<IMgsGetData> request(mgc_create_get_data(status));
    if (!request) {
        LMXLog("mgc_create_get_data()");
        return nullptr;
    }
    if (target.community != nullptr) request->set_community(target.community);
    *status = request->init(target.address, target.protocol, target.port, target.version, &target.usm, target.timeout,
                            target.retries, target.maxSize);
    if (*status != MGC_OK) {
        LMXLog(logs.init);
        return nullptr;
    }
    return request.release();
}

int LMXWalkRows(IMgsGetData* request, const char* const* columns, size_t count, const LMXStepLogs& logs,
                IMgsPduList** rows)
{
    for (size_t i = 0; i < count; ++i) {
        int status = request->add_oid_string(columns[i], false);
        if (status != MGC_OK) {
            LMXLog(logs.queue);
            return status;
        }
    }
    int status = MGC_OK;
    CMgcReleasePtr<IMgsPduList> list(mgs_create_pdu_list(&status));
    if (!list) {
        if (logs.list != nullptr) LMXLog(logs.list);
        return status;
    }
    // columns[0] is the root of the walk and is read without a look at count, so at least one
    // column must be given.
    status = request->get_data(list.get(), columns[0]);
    if (status != MGC_OK) {
        LMXLog(logs.walk);
        return status;
    }
    *rows = list.release();
    return MGC_OK;
}

IMgsSnmpValue* LMXRowValue(const IMgsPdu* row, size_t i)
{
    IMgsVarBindList* list = row != nullptr ? row->get_varbind_list() : nullptr;
    // Counting starts at 0: in a row of three bindings, i = 3 already gives null. A null row ends
    // here too, so callers need only test the result.
    if (list == nullptr || i >= list->count()) return nullptr;
    IMgsVarBind* binding = list->get_at(i);
    return binding != nullptr ? binding->get_value() : nullptr;
}

IMgsOid* LMXRowOid(const IMgsPdu* row, size_t i)
{
    IMgsVarBindList* list = row != nullptr ? row->get_varbind_list() : nullptr;
    if (list == nullptr || i >= list->count()) return nullptr;
    IMgsVarBind* binding = list->get_at(i);
    return binding != nullptr ? binding->get_oid() : nullptr;
}
