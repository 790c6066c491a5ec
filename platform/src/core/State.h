// The platform's persistent state: one SQLite database under the root, shared by every process that
// uses the same root. Each area (registry, spooler, settings …) keeps its own tables in it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qvp::state {

// A prepared statement; columns and parameters count from 0 here (SQLite counts parameters from 1).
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
};

// Access to the open database. Hold the lock for the whole of a read-modify-write; Transaction
// holds it for you.
class Database {
public:
    sqlite3* Handle() { return db_; }
    void Exec(std::string_view sql);
    // Creates the tables of one area the first time the area asks (CREATE TABLE IF NOT EXISTS …); true when
    // it ran the SQL now, the first ask since the database was opened.
    bool EnsureSchema(std::string_view key, std::string_view sql);
    int64_t LastInsertId();
    int Changes();

private:
    friend Database& Db();
    friend void Close();
    sqlite3* db_ = nullptr;
    std::vector<std::string> schemas_;
};

// The process's database under the current root, opened on first use.
Database& Db();
// The lock every user of Db() takes; recursive so that areas can call each other.
std::recursive_mutex& Lock();
// Closes the database (the root is changing).
void Close();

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
