// A PDU: its type, request id, error status and index, the ordered variable bindings, and the two
// fields of an SNMPv1 trap (time stamp and enterprise).
#pragma once

#include <cstdint>

class IMgsOid;
class IMgsSnmpValue;
class IMgsVarBind;
class IMgsVarBindList;

// The numbers are the tags that SNMP gives its PDU types, so they must not be renumbered.
// MGS_PDU_NONE lies outside them and marks a PDU that has no type yet.
enum : int32_t {
    MGS_PDU_NONE = -1,
    MGS_PDU_GET = 0,
    MGS_PDU_GETNEXT = 1,
    MGS_PDU_RESPONSE = 2,
    MGS_PDU_SET = 3,
    MGS_PDU_TRAP = 4,
    MGS_PDU_GETBULK = 5,
    MGS_PDU_INFORM = 6,
    MGS_PDU_REPORT = 8,
};

// Objects handed in through the set methods belong to the PDU once accepted. Pointers from the get
// methods stay the PDU's own and go stale when the member is replaced, cleared or destroyed; those
// from the detach methods become the caller's to free.
class IMgsPdu {
public:
    virtual void destroy() = 0;
    // Releases bindings, time stamp and enterprise; type -1, error status -1, error index 0.
    virtual void clear() = 0;
    // The caller owns the result and frees it with destroy; null means failure, with the code in
    // status.
    virtual IMgsPdu* clone(int* status) const = 0;
    // Replaces header and bindings by deep copies, so the two PDUs share no objects afterwards. A
    // null source gives MGC_E_INVALIDARG.
    virtual int copy_from(const IMgsPdu* other) = 0;
    virtual int copy_header(const IMgsPdu* other) = 0;
    virtual bool equals(const IMgsPdu* other) const = 0;
    virtual int32_t get_type() const = 0;
    virtual void set_type(int32_t type) = 0;
    virtual IMgsVarBindList* get_varbind_list() const = 0;
    virtual void set_varbind_list(IMgsVarBindList* list) = 0;
    virtual IMgsVarBindList* detach_varbind_list() = 0;
    virtual int append(IMgsOid* oid, IMgsSnmpValue* value) = 0;
    virtual int append(IMgsVarBind* binding) = 0;
    virtual int prepend(IMgsOid* oid, IMgsSnmpValue* value) = 0;
    virtual int prepend(IMgsVarBind* binding) = 0;
    // False when the PDU has no list; the two out parameters are then left unwritten.
    virtual bool pop_value(IMgsOid** oid, IMgsSnmpValue** value) = 0;
    virtual IMgsVarBind* take_front() = 0;
    virtual int32_t get_request_id() const = 0;
    virtual int32_t get_error_status() const = 0;
    virtual int64_t get_error_index() const = 0;
    virtual void set_request_id(int32_t id) = 0;
    virtual void set_error_status(int32_t status) = 0;
    virtual void set_error_index(int64_t index) = 0;
    virtual IMgsSnmpValue* get_time_stamp() const = 0;
    virtual IMgsOid* get_enterprise() const = 0;
    virtual IMgsSnmpValue* detach_time_stamp() = 0;
    virtual IMgsOid* detach_enterprise() = 0;
    // -2 unless the value is a TimeTicks (an OID for the enterprise); the PDU then owns it.
    virtual int set_time_stamp(IMgsSnmpValue* value) = 0;
    virtual int set_enterprise(IMgsSnmpValue* value) = 0;

protected:
    // Protected, so that code holding the interface has to call destroy instead of deleting the
    // pointer.
    virtual ~IMgsPdu() = default;
};

class CMgsPdu : public IMgsPdu {
public:
    CMgsPdu() = default;
    CMgsPdu(const CMgsPdu&) = delete;
    CMgsPdu& operator=(const CMgsPdu&) = delete;

    void destroy() override;
    void clear() override;
    IMgsPdu* clone(int* status) const override;
    int copy_from(const IMgsPdu* other) override;
    int copy_header(const IMgsPdu* other) override;
    bool equals(const IMgsPdu* other) const override;
    int32_t get_type() const override { return m_type; }
    void set_type(int32_t type) override { m_type = type; }
    IMgsVarBindList* get_varbind_list() const override { return m_bindings; }
    void set_varbind_list(IMgsVarBindList* list) override;
    IMgsVarBindList* detach_varbind_list() override;
    int append(IMgsOid* oid, IMgsSnmpValue* value) override;
    int append(IMgsVarBind* binding) override;
    int prepend(IMgsOid* oid, IMgsSnmpValue* value) override;
    int prepend(IMgsVarBind* binding) override;
    bool pop_value(IMgsOid** oid, IMgsSnmpValue** value) override;
    IMgsVarBind* take_front() override;
    int32_t get_request_id() const override { return m_requestId; }
    int32_t get_error_status() const override { return m_errorStatus; }
    int64_t get_error_index() const override { return m_errorIndex; }
    void set_request_id(int32_t id) override { m_requestId = id; }
    void set_error_status(int32_t status) override { m_errorStatus = status; }
    void set_error_index(int64_t index) override { m_errorIndex = index; }
    IMgsSnmpValue* get_time_stamp() const override { return m_timeStamp; }
    IMgsOid* get_enterprise() const override { return m_enterprise; }
    IMgsSnmpValue* detach_time_stamp() override;
    IMgsOid* detach_enterprise() override;
    int set_time_stamp(IMgsSnmpValue* value) override;
    int set_enterprise(IMgsSnmpValue* value) override;

protected:
    ~CMgsPdu() override;

private:
    // Called before each append or prepend, so that m_bindings can be used without a null check
    // once it returns MGC_OK.
    int ensure_list();

    int32_t m_type = MGS_PDU_NONE;
    // Owned; null until the first append, prepend or set_varbind_list, and again after a detach.
    IMgsVarBindList* m_bindings = nullptr;
    int32_t m_requestId = 0;
    // Starts at 0 in a new PDU, whereas clear sets it to -1, so the two states can be told apart
    // here.
    int32_t m_errorStatus = 0;
    int64_t m_errorIndex = 0;
    // Owned, and null when not set. set_time_stamp lets in only TimeTicks values, and equals looks
    // at it only for MGS_PDU_TRAP.
    IMgsSnmpValue* m_timeStamp = nullptr;
    // Owned, and null when not set; like the time stamp it has no part in comparing PDUs of other
    // types.
    IMgsOid* m_enterprise = nullptr;
};

IMgsPdu* mgs_create_pdu(int* err);
