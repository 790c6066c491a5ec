// The platform's persistent state: one SQLite database under the root, shared by every process that
// uses the same root. Each area (registry, spooler, settings …) keeps its own tables in it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qvp::state {

// A prepared statement; columns and parameters count from 0 here (SQLite counts parameters from 1). A statement of
// the open database is not thrown away at its end but kept, reset and without bindings, for the next statement of
// the same text: preparing is most of the cost of a short query.
class Stmt {
public:
    Stmt(sqlite3* db, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int index, int64_t value);
    Stmt& Bind(int index, std::string_view text);
    Stmt& BindBlob(int index, const void* data, size_t size);
    Stmt& BindNull(int index);

    // Steps once: true while a row is available, false when done. Throws on a database error.
    bool Step();
    // Steps to the end, for statements that return no rows.
    void Run();
    void Reset();

    bool IsNull(int column) const;
    int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<uint8_t> Blob(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;  // the text it was prepared from, under which it is kept for the next use
};

// Access to the open database. Hold the lock for the whole of a read-modify-write; Transaction
// holds it for you.
class Database {
public:
    sqlite3* Handle() { return db_; }
    void Exec(std::string_view sql);
    // Creates the tables of one area the first time the area asks (CREATE TABLE IF NOT EXISTS …).
    // Answers true that first time, so that the area can do what it does once per opening.
    bool EnsureSchema(std::string_view key, std::string_view sql);
    int64_t LastInsertId();
    int Changes();

private:
    friend Database& Db();
    friend void Close();
    sqlite3* db_ = nullptr;
    std::vector<std::string> schemas_;
};

// The largest size, in bytes, that the database's write-ahead log keeps once a checkpoint has emptied
// it; a single transaction larger than this still grows it for its own time.
inline constexpr int64_t kJournalSizeLimit = int64_t(4) << 20;

// The process's database under the current root, opened on first use.
Database& Db();
// Counts the openings of the database: what a cache kept for one opening means nothing for the next. Call with the
// lock held, after Db().
uint64_t Opening();
// The lock every user of Db() takes; recursive so that areas can call each other.
std::recursive_mutex& Lock();
// Closes the database (the root is changing).
void Close();
// How many Transactions the calling thread has open (nested ones count).
int TransactionDepth();

// Runs `ended` once the calling thread's outermost Transaction has ended, committed or rolled back (its changes are
// then visible to every connection, or gone). Call it inside a Transaction.
void AtTransactionEnd(std::function<void()> ended);

// A write transaction that commits on Commit() and rolls back otherwise; holds Lock() throughout.
class Transaction {
public:
    Transaction();
    ~Transaction();
    void Commit();

private:
    std::unique_lock<std::recursive_mutex> lock_;
    bool done_ = false;
    bool outer_ = false;
};

}  // namespace qvp::state
