#include "core/State.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "qvplatform/Platform.h"

namespace qvp::state {

namespace {
Database g_db;
uint64_t g_openings = 0;
thread_local int t_txDepth = 0;
// What runs when the thread's outermost transaction ends.
thread_local std::vector<std::function<void()>> t_atEnd;

[[noreturn]] void Fail(sqlite3* db, std::string_view what)
{
    throw std::runtime_error(std::string("platform state: ") + std::string(what) + ": " +
                             (db ? sqlite3_errmsg(db) : "no database"));
}
}  // namespace

std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

namespace {

// Statements of the open database not in use, by their text; at most this many are kept. Statements end while
// other libraries' statics go, so the table is never destroyed.
std::unordered_multimap<std::string, sqlite3_stmt*>& g_idle =
    *new std::unordered_multimap<std::string, sqlite3_stmt*>;
constexpr size_t kMaxIdleStatements = 256;

void FinalizeIdle()
{
    for (auto& [sql, stmt] : g_idle) sqlite3_finalize(stmt);
    g_idle.clear();
}

}  // namespace

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db), sql_(sql)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (db == g_db.Handle()) {
            auto it = g_idle.find(sql_);
            if (it != g_idle.end()) {
                stmt_ = it->second;
                g_idle.erase(it);
                return;
            }
        }
    }
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                           nullptr) != SQLITE_OK)
        Fail(db, sql);
}

Stmt::~Stmt()
{
    if (!stmt_) return;
    // Kept only for the database that is still open: one closed meanwhile (a root change) takes its own along.
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (db_ == g_db.Handle() && g_idle.size() < kMaxIdleStatements) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        g_idle.emplace(std::move(sql_), stmt_);
        return;
    }
    sqlite3_finalize(stmt_);
}

Stmt& Stmt::Bind(int index, int64_t value)
{
    sqlite3_bind_int64(stmt_, index + 1, value);
    return *this;
}

Stmt& Stmt::Bind(int index, std::string_view text)
{
    sqlite3_bind_text(stmt_, index + 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::BindBlob(int index, const void* data, size_t size)
{
    // A zero-length blob must stay a blob, not NULL.
    static const char empty = 0;
    sqlite3_bind_blob(stmt_, index + 1, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::BindNull(int index)
{
    sqlite3_bind_null(stmt_, index + 1);
    return *this;
}

bool Stmt::Step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, "step");
}

void Stmt::Run()
{
    while (Step()) {
    }
}

void Stmt::Reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Stmt::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int64_t Stmt::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Stmt::Text(int column) const
{
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, column)) : std::string();
}

std::vector<uint8_t> Stmt::Blob(int column) const
{
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

void Database::Exec(std::string_view sql)
{
    std::string s(sql);
    char* err = nullptr;
    if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown";
        sqlite3_free(err);
        throw std::runtime_error("platform state: " + msg + " in: " + s);
    }
}

bool Database::EnsureSchema(std::string_view key, std::string_view sql)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    for (const auto& k : schemas_)
        if (k == key) return false;
    Exec(sql);
    schemas_.emplace_back(key);
    return true;
}

int64_t Database::LastInsertId() { return sqlite3_last_insert_rowid(db_); }
int Database::Changes() { return sqlite3_changes(db_); }

Database& Db()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!g_db.db_) {
        std::string path = qvp::Root() + "/state.db";
        sqlite3* db = nullptr;
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("platform state: cannot open " + path + ": " + msg);
        }
        chmod(path.c_str(), 0600);
        // Several processes share the database: wait for each other's writes instead of failing,
        // and keep readers from blocking writers.
        sqlite3_busy_timeout(db, 30000);
        g_db.db_ = db;
        ++g_openings;
        g_db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
        // The write-ahead log is reused from its start once a checkpoint has copied it into the database,
        // but keeps the size of its longest run; this trims it back to the limit each time it restarts.
        g_db.Exec("PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit));
        g_db.Exec("CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT NOT NULL)");
    }
    return g_db;
}

void Close()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (g_db.db_) {
        FinalizeIdle();
        sqlite3_close_v2(g_db.db_);
        g_db.db_ = nullptr;
        g_db.schemas_.clear();
    }
}

int TransactionDepth() { return t_txDepth; }

uint64_t Opening() { return g_openings; }

void AtTransactionEnd(std::function<void()> ended)
{
    if (t_txDepth == 0) throw std::logic_error("platform state: no transaction to wait for");
    t_atEnd.push_back(std::move(ended));
}

Transaction::Transaction() : lock_(Lock())
{
    // Nested transactions on one thread join the outer one.
    outer_ = (t_txDepth++ == 0);
    if (!outer_) return;
    try {
        Db().Exec("BEGIN IMMEDIATE");
    } catch (...) {
        --t_txDepth;  // no destructor runs for a transaction that did not begin
        throw;
    }
}

void Transaction::Commit()
{
    if (done_) return;
    // A commit that failed (another process kept the database busy past the timeout) leaves the transaction
    // open: the destructor rolls it back.
    if (outer_) Db().Exec("COMMIT");
    done_ = true;
}

Transaction::~Transaction()
{
    --t_txDepth;
    if (!outer_) return;
    if (!done_) {
        try {
            Db().Exec("ROLLBACK");
        } catch (...) {
        }
    }
    for (auto& ended : std::exchange(t_atEnd, {})) ended();
}

}  // namespace qvp::state
