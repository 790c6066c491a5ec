/*
 * Sends the queued OIDs as one broadcast GET through a session dispatcher that lives for a single
 * call, and hands the list of answers to the caller; init must come first, as it creates the PDU
 * and the target.
 */
#include "devplugin/api/MgsFindDeviceSnmp.h"

#include <new>

#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/SessionDispatcher.h"

IMgsFindDeviceSnmp* mgc_create_find_device_snmp(int* status)
{
    IMgsFindDeviceSnmp* object = new (std::nothrow) CMgsFindDeviceSnmp;
    mgc_set_status(status, object != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return object;
}

int CMgsFindDeviceSnmp::send_broad_cast(IMgsSnmpPacketList** answers)
{
    if (answers == nullptr) return MGC_E_INVALIDARG;
    IMgsSnmpTarget* chosen = target();
    if (m_pdu == nullptr || chosen == nullptr) return MGC_E_NOTINITIALIZED;
    m_pdu->set_type(MGS_PDU_GET);
    int status = MGC_OK;
    SessionDispatcher* dispatcher = mgs_create_session_dispatcher(&status);
    if (dispatcher == nullptr) return status;
    IMgsSnmpPacketList* list = nullptr;
    status = dispatcher->send_broad_cast_sync(m_pdu, chosen, &list);
    dispatcher->destroy();
    // The caller's pointer is written only on success and keeps its old value otherwise.
    if (status == MGC_OK) *answers = list;
    return status;
}
