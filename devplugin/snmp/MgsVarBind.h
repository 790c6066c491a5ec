// A variable binding: an OID, a value and the error status an answer gave it (0 when none; 100 for
// the bindings an error index does not name). It owns its OID and value.
#pragma once

#include <cstdint>

class IMgsOid;
class IMgsSnmpValue;

class IMgsVarBind {
public:
    virtual void destroy() = 0;
    virtual IMgsVarBind* clone(int* status) const = 0;
    virtual bool equals(const IMgsVarBind* other) const = 0;
    // Releases what it held and takes both; a null value becomes a new NULL value.
    virtual int set(IMgsOid* oid, IMgsSnmpValue* value) = 0;
    // Hands out OID and value and forgets them; a null out pointer releases that part instead.
    virtual void detach(IMgsOid** oid, IMgsSnmpValue** value) = 0;
    virtual void set_oid(IMgsOid* oid) = 0;
    virtual void set_value(IMgsSnmpValue* value) = 0;
    virtual IMgsOid* get_oid() const = 0;
    virtual IMgsSnmpValue* get_value() const = 0;
    virtual int get_status() const = 0;
    virtual void set_status(int status) = 0;

protected:
    virtual ~IMgsVarBind() = default;
};

class CMgsVarBind : public IMgsVarBind {
public:
    CMgsVarBind() = default;
    CMgsVarBind(const CMgsVarBind&) = delete;
    CMgsVarBind& operator=(const CMgsVarBind&) = delete;

    void destroy() override { delete this; }
    IMgsVarBind* clone(int* status) const override;
    bool equals(const IMgsVarBind* other) const override;
    int set(IMgsOid* oid, IMgsSnmpValue* value) override;
    void detach(IMgsOid** oid, IMgsSnmpValue** value) override;
    void set_oid(IMgsOid* oid) override;
    void set_value(IMgsSnmpValue* value) override;
    IMgsOid* get_oid() const override { return m_oid; }
    IMgsSnmpValue* get_value() const override { return m_value; }
    int get_status() const override { return m_status; }
    void set_status(int status) override { m_status = status; }

protected:
    ~CMgsVarBind() override;

private:
    IMgsOid* m_oid = nullptr;
    IMgsSnmpValue* m_value = nullptr;
    int32_t m_status = 0;
};

IMgsVarBind* mgs_create_varbind(int* err);
