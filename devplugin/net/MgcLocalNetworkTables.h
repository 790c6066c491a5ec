// The local host's interface, IPv4 address and IPv4 route tables, read through one of two back ends:
// the IP Helper functions, or the SNMP extension agent of the host (which this system does not have:
// that back end loads nothing and answers "cannot load").
#pragma once

#include <cstdint>
#include <vector>

#include "devplugin/core/MgcStatus.h"
#include "qvplatform/Scoped.h"
#include "win/module.h"
#include "win/types.h"

// Rows. IPv4 numbers are host-order values with the first dotted part in the high byte.
struct MgcRouteRow {
    uint32_t destination;
    uint32_t mask;
    uint32_t nextHop;
    uint32_t type;
    uint32_t interfaceIndex;
};
struct MgcInterfaceRow {
    char* description;  // owned, NUL-terminated
    uint32_t index;
    uint32_t type;
};
struct MgcIpAddressRow {
    uint32_t interfaceIndex;
    uint32_t mask;
    uint32_t broadcast;  // as delivered, not reordered
    uint32_t address;
};

// An owned-row list: rows are deleted with the table, last first.
template <class Row>
class CMgcRowTable {
public:
    CMgcRowTable() = default;
    ~CMgcRowTable() { clear(); }
    CMgcRowTable(const CMgcRowTable&) = delete;
    CMgcRowTable& operator=(const CMgcRowTable&) = delete;

    void destroy() { delete this; }
    bool is_empty() const { return m_rows.empty(); }
    size_t count() const { return m_rows.size(); }
    const Row* get_at(size_t index) const { return index < m_rows.size() ? m_rows[index] : nullptr; }
    const Row* get_front() const { return m_rows.empty() ? nullptr : m_rows.front(); }
    void clear()
    {
        while (!m_rows.empty()) remove_last();
    }
    void remove_last()
    {
        if (m_rows.empty()) return;
        release(m_rows.back());
        m_rows.pop_back();
    }
    // Takes the row (null is ignored); false when the table cannot grow (the row is released).
    bool add(Row* row)
    {
        if (row == nullptr) return true;
        try {
            m_rows.push_back(row);
        } catch (...) {
            release(row);
            return false;
        }
        return true;
    }

private:
    static void release(Row* row);
    std::vector<Row*> m_rows;
};

template <>
inline void CMgcRowTable<MgcInterfaceRow>::release(MgcInterfaceRow* row)
{
    delete[] row->description;
    delete row;
}
template <class Row>
inline void CMgcRowTable<Row>::release(Row* row)
{
    delete row;
}

using CMgcRouteTable = CMgcRowTable<MgcRouteRow>;
using CMgcInterfaceTable = CMgcRowTable<MgcInterfaceRow>;
using CMgcIpAddressTable = CMgcRowTable<MgcIpAddressRow>;

class IMgcLocalNetworkTables {
public:
    virtual void destroy() = 0;
    // Each table is fetched fresh and owned by the caller; null with *err set on a failure.
    virtual CMgcRouteTable* get_route_table(int* err) = 0;
    virtual int get_interface_count(int* err) = 0;
    virtual CMgcInterfaceTable* get_interface_table(int* err) = 0;
    virtual CMgcIpAddressTable* get_address_table(int* err) = 0;

protected:
    virtual ~IMgcLocalNetworkTables() = default;
};

// A system library loaded by name whose functions a back end resolves.
class CMgcDynamicLibrary {
public:
    CMgcDynamicLibrary() = default;
    virtual ~CMgcDynamicLibrary();
    CMgcDynamicLibrary(const CMgcDynamicLibrary&) = delete;
    CMgcDynamicLibrary& operator=(const CMgcDynamicLibrary&) = delete;

    // 0; -10 when the library does not load; the result of initialise.
    int load();
    void unload();

protected:
    virtual const char* library_name() const = 0;
    virtual int initialise() = 0;
    HMODULE module() const { return m_module.get(); }

private:
    qvp::ScopedModule m_module;
    bool m_loaded = false;
};

class CMgcIpHelperTables : public CMgcDynamicLibrary, public IMgcLocalNetworkTables {
public:
    void destroy() override { delete this; }
    CMgcRouteTable* get_route_table(int* err) override;
    int get_interface_count(int* err) override;
    CMgcInterfaceTable* get_interface_table(int* err) override;
    CMgcIpAddressTable* get_address_table(int* err) override;

protected:
    const char* library_name() const override { return "iphlpapi.dll"; }
    int initialise() override;

private:
    FARPROC m_getIpForwardTable = nullptr;
    FARPROC m_getNumberOfInterfaces = nullptr;
    FARPROC m_getIfTable = nullptr;
    FARPROC m_getIpAddrTable = nullptr;
};

// The host's SNMP extension agent. No such agent exists on this system, so this back end loads no
// library at all (a file that happens to carry the agent's name is never opened): load answers -10 and
// so does every fetch.
class CMgcInetMibTables : public IMgcLocalNetworkTables {
public:
    void destroy() override { delete this; }
    int load() { return MGC_E_CANNOTOPEN; }
    CMgcRouteTable* get_route_table(int* err) override;
    int get_interface_count(int* err) override;
    CMgcInterfaceTable* get_interface_table(int* err) override;
    CMgcIpAddressTable* get_address_table(int* err) override;
};

// A host-order IPv4 number from a network-order word, and the text forms.
uint32_t mgc_ipv4_number_of(uint32_t networkOrder);
uint32_t parse_ipv4_number(const char* text);
void format_ipv4_number(uint32_t number, char* out, size_t size);
