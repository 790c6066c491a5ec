/*
 * Installs a pair of SQLite triggers that abort inserts and updates of one value name, and drops
 * them when the object ends. The constructor picks the table from the store, and every statement
 * goes through Exec on a short-lived connection of its own. The trigger names are fixed, so one
 * database takes only one such object at a time.
 */
#include "support/StoreFault.h"

#include <sqlite3.h>

#include <stdexcept>

namespace qvtest {

namespace {

// A text as an SQL string literal.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    // Doubles each single quote, so that it's becomes 'it''s'.
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

}  // namespace

StoreFault::StoreFault(const std::string& root, Store store, const std::string& valueName)
    : database_(root + "/state.db"), table_(store == Store::PrinterData ? "spl_printer_values" : "reg_values")
{
    for (const char* when : {"INSERT", "UPDATE"})
        Exec(std::string("CREATE TRIGGER qvtest_fault_") + when + " BEFORE " + when + " ON " + table_ +
             " WHEN NEW.name = " + Quoted(valueName) + " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
}

StoreFault::~StoreFault()
{
    // An exception leaving a destructor would end the test program.
    try {
        Exec("DROP TRIGGER IF EXISTS qvtest_fault_INSERT");
        Exec("DROP TRIGGER IF EXISTS qvtest_fault_UPDATE");
    } catch (const std::exception&) {
        // The root goes with the test.
    }
}

void StoreFault::Exec(const std::string& sql) const
{
    sqlite3* db = nullptr;
    // Without the create flag, a missing database is an error.
    if (sqlite3_open_v2(database_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + database_);
    }
    // Waits up to ten seconds for a lock held by another connection.
    sqlite3_busy_timeout(db, 10000);
    char* message = nullptr;
    const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    const std::string why = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    if (status != SQLITE_OK) throw std::runtime_error(sql + ": " + why);
}

}  // namespace qvtest
