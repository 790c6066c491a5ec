/*
 * Reads the host's IPv4 route, interface and address tables through functions looked up at run
 * time and copies them into row objects of the library's own. load() must succeed first, since it
 * fills the function pointers the getters call. Each table getter then fetches the system's table
 * into a temporary buffer, copies it row by row and hands the result to the caller, who destroys
 * it. If memory runs out midway the partial table is destroyed, so a caller gets either a complete
 * table or null with a status.
 */
#include "devplugin/net/MgcLocalNetworkTables.h"

#include <windows.h>
#include <win/iphlpapi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "devplugin/core/MgcStatus.h"

namespace {

using GetIpForwardTableFn = DWORD (*)(PMIB_IPFORWARDTABLE, PULONG, BOOL);
using GetIfTableFn = DWORD (*)(PMIB_IFTABLE, PULONG, BOOL);
using GetIpAddrTableFn = DWORD (*)(PMIB_IPADDRTABLE, PULONG, BOOL);
using GetNumberOfInterfacesFn = DWORD (*)(PDWORD);

// The caller picks F, and nothing checks it against the function behind p, so each pointer must be
// paired with its own alias above.
template <class F>
F As(FARPROC p)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

// Size query, then the call with a buffer of exactly that size; null with *err on any failure.
template <class Table, class Fn>
std::unique_ptr<unsigned char[]> Fetch(Fn fn, int* err)
{
    ULONG size = 0;
    // A null buffer must be answered with "insufficient buffer", which sets size. Any other
    // answer, success included, counts as failure.
    if (fn(nullptr, &size, TRUE) != ERROR_INSUFFICIENT_BUFFER) {
        *err = MGC_E_CANNOTOPEN;
        return nullptr;
    }
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
    if (buffer == nullptr) {
        *err = MGC_E_OUTOFMEMORY;
        return nullptr;
    }
    // If the table grew since the size query, this call fails and the result is MGC_E_CANNOTOPEN;
    // there is no second attempt. TRUE asks for sorted rows.
    if (fn(reinterpret_cast<Table*>(buffer.get()), &size, TRUE) != ERROR_SUCCESS) {
        *err = MGC_E_CANNOTOPEN;
        return nullptr;
    }
    *err = MGC_OK;
    return buffer;
}

}  // namespace

uint32_t mgc_ipv4_number_of(uint32_t networkOrder)
{
    const auto* b = reinterpret_cast<const unsigned char*>(&networkOrder);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

uint32_t parse_ipv4_number(const char* text)
{
    int a = 0, b = 0, c = 0, d = 0;
    if (text == nullptr || std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return 0;
    return (uint32_t(a & 0xFF) << 24) | (uint32_t(b & 0xFF) << 16) | (uint32_t(c & 0xFF) << 8) | uint32_t(d & 0xFF);
}

// Undoes parse_ipv4_number; 16 bytes hold the longest text with its terminator, and a smaller
// buffer gets a shortened one.
void format_ipv4_number(uint32_t n, char* out, size_t size)
{
    std::snprintf(out, size, "%d.%d.%d.%d", int(n >> 24), int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF));
}

CMgcDynamicLibrary::~CMgcDynamicLibrary() { unload(); }

// m_loaded is set only after initialise succeeded. A later call after a failed initialise reuses
// the open module and runs initialise again.
int CMgcDynamicLibrary::load()
{
    if (m_loaded) return MGC_OK;
    if (m_module == nullptr) m_module.reset(LoadLibraryExA(library_name(), nullptr, 0));
    if (m_module == nullptr) return MGC_E_CANNOTOPEN;
    int status = initialise();
    if (status == MGC_OK) m_loaded = true;
    return status;
}

// A library whose initialise failed stays with its handle until the object goes; the provider
// destroys such a back end at once.
void CMgcDynamicLibrary::unload()
{
    m_module.reset();
    m_loaded = false;
}

// Names and slots are paired by position, so a new function needs an entry at the same place in
// both arrays and a higher loop limit. One missing function fails the whole back end.
int CMgcIpHelperTables::initialise()
{
    FARPROC* slots[] = {&m_getIpForwardTable, &m_getNumberOfInterfaces, &m_getIfTable, &m_getIpAddrTable};
    const char* names[] = {"GetIpForwardTable", "GetNumberOfInterfaces", "GetIfTable", "GetIpAddrTable"};
    for (size_t i = 0; i < 4; ++i) {
        *slots[i] = GetProcAddress(module(), names[i]);
        if (*slots[i] == nullptr) return MGC_E_CANNOTOPEN;
    }
    return MGC_OK;
}

CMgcRouteTable* CMgcIpHelperTables::get_route_table(int* err)
{
    int status = MGC_OK;
    if (m_getIpForwardTable == nullptr) status = MGC_E_CANNOTOPEN;
    // Fetch puts its own error in status, so a null buffer needs no further handling: table stays
    // null and the status goes out below.
    auto buffer = status == MGC_OK ? Fetch<MIB_IPFORWARDTABLE>(As<GetIpForwardTableFn>(m_getIpForwardTable), &status)
                                   : nullptr;
    CMgcRouteTable* table = buffer != nullptr ? new (std::nothrow) CMgcRouteTable : nullptr;
    if (buffer != nullptr && table == nullptr) status = MGC_E_OUTOFMEMORY;
    if (table != nullptr) {
        const auto* rows = reinterpret_cast<const MIB_IPFORWARDTABLE*>(buffer.get());
        for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
            const MIB_IPFORWARDROW& r = rows->table[i];
            // Destination, mask and next hop are converted to numbers that find_source can mask
            // and compare; type and interface index are copied as they are.
            auto* row = new (std::nothrow) MgcRouteRow{mgc_ipv4_number_of(r.dwForwardDest),
                                                       mgc_ipv4_number_of(r.dwForwardMask),
                                                       mgc_ipv4_number_of(r.dwForwardNextHop), r.dwForwardType,
                                                       r.dwForwardIfIndex};
            if (row == nullptr || !table->add(row)) {
                table->destroy();
                table = nullptr;
                status = MGC_E_OUTOFMEMORY;
                break;
            }
        }
    }
    mgc_set_status(err, status);
    return table;
}

// A count of 0 is also the failure result, so only *err tells the two apart.
int CMgcIpHelperTables::get_interface_count(int* err)
{
    DWORD count = 0;
    bool ok = m_getNumberOfInterfaces != nullptr &&
              As<GetNumberOfInterfacesFn>(m_getNumberOfInterfaces)(&count) == ERROR_SUCCESS;
    mgc_set_status(err, ok ? MGC_OK : MGC_E_CANNOTOPEN);
    return ok ? static_cast<int>(count) : 0;
}

CMgcInterfaceTable* CMgcIpHelperTables::get_interface_table(int* err)
{
    int status = MGC_OK;
    if (m_getIfTable == nullptr) status = MGC_E_CANNOTOPEN;
    auto buffer = status == MGC_OK ? Fetch<MIB_IFTABLE>(As<GetIfTableFn>(m_getIfTable), &status) : nullptr;
    CMgcInterfaceTable* table = buffer != nullptr ? new (std::nothrow) CMgcInterfaceTable : nullptr;
    if (buffer != nullptr && table == nullptr) status = MGC_E_OUTOFMEMORY;
    if (table != nullptr) {
        const auto* rows = reinterpret_cast<const MIB_IFTABLE*>(buffer.get());
        for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
            const MIB_IFROW& r = rows->table[i];
            // The length is capped at the size of bDescr so the copy can't read past it. The text
            // gets one byte more, as a terminator is added here.
            DWORD length = r.dwDescrLen < MAXLEN_IFDESCR ? r.dwDescrLen : MAXLEN_IFDESCR;
            char* text = new (std::nothrow) char[length + 1];
            auto* row = text != nullptr ? new (std::nothrow) MgcInterfaceRow{text, r.dwIndex, r.dwType} : nullptr;
            if (row == nullptr) {
                // Without a row nothing owns the text, so it is freed here; if the text itself
                // failed this is a harmless delete of null.
                delete[] text;
            } else {
                std::memcpy(text, r.bDescr, length);
                text[length] = '\0';
            }
            if (row == nullptr || !table->add(row)) {
                table->destroy();
                table = nullptr;
                status = MGC_E_OUTOFMEMORY;
                break;
            }
        }
    }
    mgc_set_status(err, status);
    return table;
}

// The rows tie an interface index to an address, which is how address_of_interface turns a chosen
// route into a source address. Mask and address are converted; the broadcast field is copied as
// the system gives it.
CMgcIpAddressTable* CMgcIpHelperTables::get_address_table(int* err)
{
    int status = MGC_OK;
    if (m_getIpAddrTable == nullptr) status = MGC_E_CANNOTOPEN;
    auto buffer = status == MGC_OK ? Fetch<MIB_IPADDRTABLE>(As<GetIpAddrTableFn>(m_getIpAddrTable), &status) : nullptr;
    CMgcIpAddressTable* table = buffer != nullptr ? new (std::nothrow) CMgcIpAddressTable : nullptr;
    if (buffer != nullptr && table == nullptr) status = MGC_E_OUTOFMEMORY;
    if (table != nullptr) {
        const auto* rows = reinterpret_cast<const MIB_IPADDRTABLE*>(buffer.get());
        for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
            const MIB_IPADDRROW& r = rows->table[i];
            auto* row = new (std::nothrow) MgcIpAddressRow{r.dwIndex, mgc_ipv4_number_of(r.dwMask), r.dwBCastAddr,
                                                           mgc_ipv4_number_of(r.dwAddr)};
            if (row == nullptr || !table->add(row)) {
                table->destroy();
                table = nullptr;
                status = MGC_E_OUTOFMEMORY;
                break;
            }
        }
    }
    mgc_set_status(err, status);
    return table;
}

CMgcRouteTable* CMgcInetMibTables::get_route_table(int* err)
{
    mgc_set_status(err, MGC_E_CANNOTOPEN);
    return nullptr;
}

int CMgcInetMibTables::get_interface_count(int* err)
{
    mgc_set_status(err, MGC_E_CANNOTOPEN);
    return 0;
}

CMgcInterfaceTable* CMgcInetMibTables::get_interface_table(int* err)
{
    mgc_set_status(err, MGC_E_CANNOTOPEN);
    return nullptr;
}

CMgcIpAddressTable* CMgcInetMibTables::get_address_table(int* err)
{
    mgc_set_status(err, MGC_E_CANNOTOPEN);
    return nullptr;
}
