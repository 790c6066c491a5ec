// Printer data: typed values under keys of a printer, as the registry keeps them.
#include "qvplatform/Platform.h"
#include "spooler/Spooler.h"

using namespace qvp;
using namespace qvp::spooler;

namespace {

// A key must be named; a value name may be empty (the key's default value).
bool ValidKey(LPCWSTR key) { return key && *key; }

}  // namespace

DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                        DWORD nSize, LPDWORD pcbNeeded)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return ERROR_INVALID_HANDLE;
    if (!ValidKey(pKeyName) || !pcbNeeded || (nSize && !pData)) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    EnsureSchema();
    if (!PrinterExists(*p)) return ERROR_INVALID_PRINTER_NAME;
    state::Stmt st(state::Db().Handle(),
                   "SELECT type, data FROM spl_printer_data WHERE printer = ? AND key = ? AND name = ?");
    st.Bind(0, p->name).Bind(1, ToUtf8(pKeyName)).Bind(2, Narrow(pValueName));
    if (!st.Step()) return ERROR_FILE_NOT_FOUND;
    auto data = st.Blob(1);
    if (pType) *pType = static_cast<DWORD>(st.Int(0));
    *pcbNeeded = static_cast<DWORD>(data.size());
    if (nSize < data.size()) return ERROR_MORE_DATA;
    if (!data.empty()) std::memcpy(pData, data.data(), data.size());
    return ERROR_SUCCESS;
} QV_SPOOLER_CATCH_CODE

DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, const BYTE* pData,
                        DWORD cbData)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return ERROR_INVALID_HANDLE;
    if (!ValidKey(pKeyName) || (cbData && !pData)) return ERROR_INVALID_PARAMETER;
    if (!(p->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
    state::Transaction tx;
    EnsureSchema();
    if (!PrinterExists(*p)) return ERROR_INVALID_PRINTER_NAME;
    state::Stmt st(state::Db().Handle(),
                   "INSERT OR REPLACE INTO spl_printer_data(printer, key, name, type, data) VALUES(?,?,?,?,?)");
    st.Bind(0, p->name).Bind(1, ToUtf8(pKeyName)).Bind(2, Narrow(pValueName)).Bind(3, int64_t(Type));
    st.BindBlob(4, pData, cbData).Run();
    tx.Commit();
    return ERROR_SUCCESS;
} QV_SPOOLER_CATCH_CODE

DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return ERROR_INVALID_HANDLE;
    if (!ValidKey(pKeyName)) return ERROR_INVALID_PARAMETER;
    if (!(p->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
    state::Transaction tx;
    EnsureSchema();
    if (!PrinterExists(*p)) return ERROR_INVALID_PRINTER_NAME;
    state::Stmt st(state::Db().Handle(), "DELETE FROM spl_printer_data WHERE printer = ? AND key = ? AND name = ?");
    st.Bind(0, p->name).Bind(1, ToUtf8(pKeyName)).Bind(2, Narrow(pValueName)).Run();
    if (state::Db().Changes() == 0) return ERROR_FILE_NOT_FOUND;
    tx.Commit();
    return ERROR_SUCCESS;
} QV_SPOOLER_CATCH_CODE
