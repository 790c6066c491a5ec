// Printer data: typed values under keys of a printer, as the registry keeps them.
#include "qvplatform/Platform.h"
#include "registry/RegistryStore.h"
#include "spooler/Spooler.h"

using namespace qvp;
using namespace qvp::spooler;

namespace {

// A key must be named; a value name may be empty (the key's default value).
bool ValidKey(LPCWSTR key) { return key && *key; }

// Key and value names compare as registry names do: without regard to case, for all of Unicode.
std::string Folded(std::u16string_view name) { return ToUtf8(registry::Fold(name)); }
// A null name folds to the empty string, so a null and an empty value name both address the key's
// default value.
std::string Folded(LPCWSTR name) { return name ? Folded(std::u16string_view(name)) : std::string(); }

}  // namespace

// Reads one value by its folded key and name. A caller that does not know the size passes nSize 0
// and gets ERROR_MORE_DATA with the type and the needed size filled in, then calls again with a
// buffer that large. A value without bytes succeeds at once, even with no buffer.
DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                        DWORD nSize, LPDWORD pcbNeeded)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return ERROR_INVALID_HANDLE;
    if (!ValidKey(pKeyName) || !pcbNeeded || (nSize && !pData)) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    EnsureSchema();
    // The printer and its value in one query (one read of the database): no row, no printer; a row without a
    // value, no value of that name.
    state::Stmt st(state::Db().Handle(),
                   "SELECT v.type, v.data, v.printer IS NOT NULL FROM spl_printers p LEFT JOIN spl_printer_values v "
                   "ON v.printer = p.name AND v.key_folded = ? AND v.name_folded = ? WHERE p.name = ?");
    st.Bind(0, Folded(pKeyName)).Bind(1, Folded(pValueName)).Bind(2, p->name);
    if (!st.Step()) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return ERROR_INVALID_PRINTER_NAME;
    }
    // The left join yields a row for a printer without the value too; this column is then 0, and
    // the type and data columns are NULL, so it is tested before they are read.
    if (st.Int(2) == 0) return ERROR_FILE_NOT_FOUND;
    auto data = st.Blob(1);
    if (pType) *pType = static_cast<DWORD>(st.Int(0));
    *pcbNeeded = static_cast<DWORD>(data.size());
    // Type and size are already stored here, so a short buffer still learns both: 10 bytes of data
    // with nSize 4 give *pcbNeeded = 10 and leave pData untouched.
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
    // The spelling the caller used is stored beside the folded forms that lookups match.
    state::Stmt
        st(state::Db().Handle(),
           "INSERT OR REPLACE INTO spl_printer_values(printer, key, name, key_folded, name_folded, type, data) "
           "VALUES(?,?,?,?,?,?,?)");
    st.Bind(0, p->name).Bind(1, ToUtf8(pKeyName)).Bind(2, Narrow(pValueName));
    st.Bind(3, Folded(pKeyName)).Bind(4, Folded(pValueName)).Bind(5, int64_t(Type));
    st.BindBlob(6, pData, cbData).Run();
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
    state::Stmt st(state::Db().Handle(),
                   "DELETE FROM spl_printer_values WHERE printer = ? AND key_folded = ? AND name_folded = ?");
    st.Bind(0, p->name).Bind(1, Folded(pKeyName)).Bind(2, Folded(pValueName)).Run();
    // No row deleted means the key holds no value of that name; the call then returns before the
    // commit.
    if (state::Db().Changes() == 0) return ERROR_FILE_NOT_FOUND;
    tx.Commit();
    return ERROR_SUCCESS;
} QV_SPOOLER_CATCH_CODE

namespace qvp::spooler {

// Copies the rows of spl_printer_data into spl_printer_values, adding the folded names, and drops
// the old table. Once that is committed, a later call finds no such table and returns at the first
// query.
void MoveUnfoldedPrinterData()
{
    sqlite3* db = state::Db().Handle();
    state::Transaction tx;
    {
        state::Stmt old(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'spl_printer_data'");
        if (!old.Step()) return;
    }
    {
        // Rows go in by rowid and a conflicting insert is ignored, so of two names that differ
        // only in case, say "Tray" at rowid 3 and "TRAY" at rowid 8, the first is kept. A value
        // already in the new table is kept likewise.
        state::Stmt rows(db, "SELECT printer, key, name, type, data FROM spl_printer_data ORDER BY rowid");
        state::Stmt put(db,
                        "INSERT OR IGNORE INTO spl_printer_values(printer, key, name, key_folded, name_folded, "
                        "type, data) VALUES(?,?,?,?,?,?,?)");
        while (rows.Step()) {
            std::string key = rows.Text(1), name = rows.Text(2);
            auto data = rows.Blob(4);
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            put.Reset();
            put.Bind(0, rows.Text(0)).Bind(1, key).Bind(2, name);
            put.Bind(3, Folded(ToUtf16(key))).Bind(4, Folded(ToUtf16(name))).Bind(5, rows.Int(3));
            put.BindBlob(6, data.data(), data.size()).Run();
        }
    }
    // The block above ends the statements first, since SQLite does not drop a table that a pending
    // SELECT still reads. The copy and the drop share one transaction, so they take effect
    // together.
    state::Db().Exec("DROP TABLE spl_printer_data");
    tx.Commit();
}

}  // namespace qvp::spooler
