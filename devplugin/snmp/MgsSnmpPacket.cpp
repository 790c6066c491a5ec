/*
 * Keeps a target and a PDU together and owns both, either of which may be null. Setting one
 * destroys its predecessor, and detaching one passes it to the caller, so the destructor frees
 * only what is still held.
 */
#include "devplugin/snmp/MgsSnmpPacket.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpTarget.h"

#include <new>

IMgsSnmpPacket* mgs_create_snmp_packet(int* err)
{
    IMgsSnmpPacket* packet = new (std::nothrow) CMgsSnmpPacket;
    mgc_set_status(err, packet != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return packet;
}

CMgsSnmpPacket::~CMgsSnmpPacket()
{
    if (m_pdu != nullptr) m_pdu->destroy();
    if (m_target != nullptr) m_target->destroy();
}

void CMgsSnmpPacket::destroy() { delete this; }

// A part that is null here stays null in the copy. If cloning a part fails, the result is null and
// status holds the code from that clone.
IMgsSnmpPacket* CMgsSnmpPacket::clone(int* status) const
{
    CMgcReleasePtr<IMgsSnmpPacket> copy(mgs_create_snmp_packet(status));
    if (!copy) return nullptr;
    if (m_target != nullptr) {
        IMgsSnmpTarget* target = m_target->clone(status);
        if (target == nullptr) return nullptr;
        copy->set_target(target);
    }
    if (m_pdu != nullptr) {
        IMgsPdu* pdu = m_pdu->clone(status);
        if (pdu == nullptr) return nullptr;
        copy->set_pdu(pdu);
    }
    mgc_set_status(status, MGC_OK);
    return copy.release();
}

bool CMgsSnmpPacket::equals(const IMgsSnmpPacket* other) const
{
    if (other == nullptr) return false;
    const IMgsPdu* pdu = other->get_pdu();
    // A PDU without a type equals nothing, so a packet holding one is not even equal to itself.
    if (m_pdu == nullptr ? pdu != nullptr : !m_pdu->equals(pdu)) return false;
    const IMgsSnmpTarget* target = other->get_target();
    return m_target == nullptr ? target == nullptr : m_target->equals(target);
}

void CMgsSnmpPacket::set_target(IMgsSnmpTarget* target)
{
    // Without this test, setting the same target again would destroy the object being kept.
    if (target == m_target) return;
    if (m_target != nullptr) m_target->destroy();
    m_target = target;
}

void CMgsSnmpPacket::set_pdu(IMgsPdu* pdu)
{
    if (pdu == m_pdu) return;
    if (m_pdu != nullptr) m_pdu->destroy();
    m_pdu = pdu;
}

IMgsSnmpTarget* CMgsSnmpPacket::detach_target()
{
    IMgsSnmpTarget* target = m_target;
    m_target = nullptr;
    return target;
}

IMgsPdu* CMgsSnmpPacket::detach_pdu()
{
    IMgsPdu* pdu = m_pdu;
    m_pdu = nullptr;
    return pdu;
}
