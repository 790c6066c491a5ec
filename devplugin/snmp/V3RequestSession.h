// The SNMPv3 session: every exchange with user-based security goes through Net-SNMP. A broadcast first
// finds the answering engines with an engine-id probe, then asks each engine on its own.
#pragma once

#include <cstddef>
#include <vector>

#include "devplugin/snmp/RequestSession.h"

class IMgsUsmTarget;
struct snmp_session;
struct snmp_pdu;

// An array of owned elements released through their destroy, as the engine list of a discovery.
template <class T>
class CMgcPointerArray {
public:
    CMgcPointerArray() = default;
    ~CMgcPointerArray() { clear(); }
    CMgcPointerArray(const CMgcPointerArray&) = delete;
    CMgcPointerArray& operator=(const CMgcPointerArray&) = delete;

    bool is_empty() const { return m_items.empty(); }
    size_t get_count() const { return m_items.size(); }
    T* get_at(size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }
    T* get_front() const { return m_items.empty() ? nullptr : m_items.front(); }
    void clear()
    {
        while (!m_items.empty()) pop_back();
    }
    void pop_back()
    {
        if (m_items.empty()) return;
        T* last = m_items.back();
        m_items.pop_back();
        last->destroy();
    }
    // A null element is ignored; false when the array cannot grow (the element is not taken).
    bool push_back(T* element)
    {
        if (element == nullptr) return true;
        try {
            m_items.push_back(element);
        } catch (...) {
            return false;
        }
        return true;
    }

private:
    std::vector<T*> m_items;
};

using MgsEngineList = CMgcPointerArray<IMgsUsmTarget>;

class v3RequestSession : public IMgsSession {
public:
    v3RequestSession() = default;
    v3RequestSession(const v3RequestSession&) = delete;
    v3RequestSession& operator=(const v3RequestSession&) = delete;

    void destroy() override;
    int send_sync(IMgsPdu* pdu, IMgsSnmpTarget* target) override;
    int send_sync(IMgsSnmpPacket* packet) override;
    int send_broad_cast_sync(IMgsSnmpPacket* packet, IMgsSnmpPacketList** answers) override;
    int send_broad_cast_sync(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgsSnmpPacketList** answers) override;

    // One request through Net-SNMP; the caller holds a Net-SNMP scope. After a success the Net-SNMP
    // session stays open for this object's next exchange (mgs_keep_session) until the object ends.
    int send_sync_internal(IMgsPdu* pdu, IMgsSnmpTarget* target);
    // Engine discovery: every engine that answers the probe to the target's address is appended.
    int get_engine_id_broad_cast(IMgsSnmpTarget* target, MgsEngineList* engines);
    static int broadcast_callback(int operation, snmp_session* session, int reqid, snmp_pdu* pdu, void* state);

protected:
    // Closes the Net-SNMP session kept for this object.
    ~v3RequestSession() override;
};

IMgsSession* mgs_create_v3_request_session(int* err);
