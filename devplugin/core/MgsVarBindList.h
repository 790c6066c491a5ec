// The ordered variable bindings of a PDU, indexed by position from 0. The list owns its bindings.
#pragma once

#include <cstddef>
#include <vector>

#include "devplugin/snmp/MgsVarBind.h"

class IMgsVarBindList {
public:
    // Destroys every binding and the list.
    virtual void destroy() = 0;
    virtual IMgsVarBindList* clone(int* err) const = 0;
    virtual bool equals(const IMgsVarBindList* other) const = 0;
    virtual size_t count() const = 0;
    // The new binding takes the OID and value. On a failure nothing is taken: the caller keeps both.
    virtual int append(IMgsOid* oid, IMgsSnmpValue* value) = 0;
    virtual int append(IMgsVarBind* binding) = 0;
    virtual int prepend(IMgsOid* oid, IMgsSnmpValue* value) = 0;
    virtual int prepend(IMgsVarBind* binding) = 0;
    // Hands out the binding at the index, or destroys it when out is null; -2 for an index not below
    // the count.
    virtual int remove_at(size_t index, IMgsVarBind** out) = 0;
    // Takes the first binding apart: its OID and value go to the out pointers (each destroyed when its
    // pointer is null). False when the list was empty.
    virtual bool pop_front(IMgsOid** oid, IMgsSnmpValue** value) = 0;
    virtual IMgsVarBind* take_front() = 0;
    virtual IMgsVarBind* get_at(size_t index) const = 0;
    // Copies of the bindings start .. start + n - 1 (fewer at the end); -2 when start is not below the
    // count.
    virtual IMgsVarBindList* sub_list(size_t start, size_t n, int* err) const = 0;
    // Moves the first min(n, count) bindings, in order, into a new list.
    virtual IMgsVarBindList* take_first(size_t n, int* err) = 0;
    // The binding at position (from 1) gets status, every other one 100.
    virtual void mark_error(int status, size_t position) = 0;
    virtual void mark_all(int status) = 0;

protected:
    virtual ~IMgsVarBindList() = default;
};

class CMgsVarBindList : public IMgsVarBindList {
public:
    CMgsVarBindList() = default;
    CMgsVarBindList(const CMgsVarBindList&) = delete;
    CMgsVarBindList& operator=(const CMgsVarBindList&) = delete;

    void destroy() override { delete this; }
    IMgsVarBindList* clone(int* err) const override;
    bool equals(const IMgsVarBindList* other) const override;
    size_t count() const override { return m_bindings.size(); }
    int append(IMgsOid* oid, IMgsSnmpValue* value) override;
    int append(IMgsVarBind* binding) override;
    int prepend(IMgsOid* oid, IMgsSnmpValue* value) override;
    int prepend(IMgsVarBind* binding) override;
    int remove_at(size_t index, IMgsVarBind** out) override;
    bool pop_front(IMgsOid** oid, IMgsSnmpValue** value) override;
    IMgsVarBind* take_front() override;
    IMgsVarBind* get_at(size_t index) const override;
    IMgsVarBindList* sub_list(size_t start, size_t n, int* err) const override;
    IMgsVarBindList* take_first(size_t n, int* err) override;
    void mark_error(int status, size_t position) override;
    void mark_all(int status) override;

protected:
    ~CMgsVarBindList() override;

private:
    int insert(size_t index, IMgsVarBind* binding);
    int insert(size_t index, IMgsOid* oid, IMgsSnmpValue* value);

    std::vector<IMgsVarBind*> m_bindings;
};

IMgsVarBindList* mgs_create_varbind_list(int* err);
