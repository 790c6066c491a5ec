#include "registry/RegistryStore.h"

#include <fcntl.h>
#include <locale.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "core/State.h"
#include "qvplatform/Platform.h"
#include "qvplatform/RootChange.h"
#include "sync/Clock.h"

namespace qvp::registry {

namespace {

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  class TEXT NOT NULL DEFAULT '',
  written INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS reg_keys_child ON reg_keys(parent, folded);
CREATE TABLE IF NOT EXISTS reg_values(
  key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded));
INSERT OR IGNORE INTO reg_keys(id, parent, name, folded) VALUES(1, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');
INSERT OR IGNORE INTO reg_keys(id, parent, name, folded) VALUES(2, NULL, 'HKEY_USERS', 'HKEY_USERS');
INSERT OR IGNORE INTO reg_keys(parent, name, folded) VALUES(1, 'HARDWARE', 'HARDWARE');
INSERT OR IGNORE INTO reg_keys(parent, name, folded) VALUES(1, 'SOFTWARE', 'SOFTWARE');
INSERT OR IGNORE INTO reg_keys(parent, name, folded) VALUES(1, 'SYSTEM', 'SYSTEM');
)sql";

sqlite3* Handle() { return state::Db().Handle(); }

std::string FoldedUtf8(std::u16string_view name) { return ToUtf8(Fold(name)); }

}  // namespace

std::u16string Fold(std::u16string_view name)
{
    // Upper-casing by Unicode's simple mapping, independent of the process's own locale setting.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::u16string out(name);
    for (auto& c : out) {
        if (c < 0x80) {
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
        } else if ((c < 0xD800 || c > 0xDFFF) && utf8) {
            wint_t up = towupper_l(c, utf8);
            if (up <= 0xFFFF) c = static_cast<char16_t>(up);
        }
    }
    return out;
}


namespace {

// Reads of the registry kept in memory until some process changes it.
//
// Every process that writes the registry counts its changes in a small file beside the database ("registry.seq",
// mapped into each process): `begun` goes up before a transaction's first registry write, `ended` once that
// transaction has committed or rolled back. While they are equal nothing is being changed, and their value names the
// registry's content: a read taken at that value stays true until it moves. A reader therefore checks two atomic
// loads instead of querying the database, which costs several file locks a query. While a change is under way (or a
// writer died in the middle of one) every read goes to the database. Writers hold a shared lock on the file during
// their change; a reader that finds the counts apart and can take the lock exclusively knows that no writer is alive
// and settles them.
struct ChangeCounts {
    std::atomic<uint64_t> begun;
    std::atomic<uint64_t> ended;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the counts are shared by several processes");

// Reads taken at one count: the keys found by name, the keys that exist, the values by name. Bounded: emptied when
// it holds kMostKept of them or kMostKeptBytes of names and data; a value larger than kLargestKeptValue is read each
// time.
struct KeptReads {
    uint64_t count = 0;
    std::map<std::pair<int64_t, std::string>, std::optional<int64_t>> children;
    std::map<int64_t, bool> keys;
    std::map<std::pair<int64_t, std::string>, std::optional<ValueData>> values;
    std::map<std::string, std::optional<ValueData>> counted;  // reads of other stores whose writers count (KeptRead)

    size_t bytes = 0;

    size_t Size() const { return children.size() + keys.size() + values.size() + counted.size(); }
    void Clear()
    {
        bytes = 0;
        children.clear();
        keys.clear();
        values.clear();
        counted.clear();
    }
};
constexpr size_t kMostKept = 4096;
constexpr size_t kMostKeptBytes = size_t(1) << 20;
constexpr size_t kLargestKeptValue = size_t(16) << 10;

// The bytes an answer holds beyond its entry.
size_t Weight(const std::pair<int64_t, std::string>& key) { return key.second.size(); }
size_t Weight(const std::string& key) { return key.size(); }
size_t Weight(int64_t) { return 0; }
size_t Weight(const std::optional<int64_t>&) { return 0; }
size_t Weight(bool) { return 0; }
size_t Weight(const std::optional<ValueData>& value)
{
    return value ? value->name.size() * sizeof(char16_t) + value->data.size() : 0;
}

// The counts of the open database and what was read at them; guarded by the state lock, like every store function.
struct Changes {
    uint64_t opening = 0;  // the database opening the file was mapped for; 0 before the first
    int fd = -1;
    ChangeCounts* counts = nullptr;  // null when the file cannot be mapped: nothing is kept then
    bool changing = false;           // this process has a change under way (begun counted, ended not yet)
    KeptReads kept;
};

Changes g_changes;

void LockFile(int fd, int how)
{
    while (flock(fd, how) != 0 && errno == EINTR) {
    }
}

// The counts beside the open database, mapped the first time each opening asks.
ChangeCounts* Counts()
{
    Changes& c = g_changes;
    sqlite3* db = Handle();
    if (c.opening == state::Opening()) return c.counts;
    if (c.counts) munmap(c.counts, sizeof(ChangeCounts));
    if (c.fd >= 0) close(c.fd);
    c.counts = nullptr;
    c.fd = -1;
    c.changing = false;
    c.kept.Clear();
    c.opening = state::Opening();
    std::string path = sqlite3_db_filename(db, "main");
    path = path.substr(0, path.rfind('/') + 1) + "registry.seq";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Grown, never shrunk: another process may have it mapped already.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_size < off_t(sizeof(ChangeCounts)) && ftruncate(fd, sizeof(ChangeCounts)) != 0)) {
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, sizeof(ChangeCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    c.fd = fd;
    c.counts = static_cast<ChangeCounts*>(p);
    return c.counts;
}

// The count the registry's content stands at, or nothing while a change is under way.
std::optional<uint64_t> Settled()
{
    ChangeCounts* counts = Counts();
    if (!counts) return std::nullopt;
    uint64_t ended = counts->ended.load();
    uint64_t begun = counts->begun.load();
    if (begun == ended) return begun;
    // A writer that died between its counts: when no writer holds the file, none is at work, and what it did is
    // committed or rolled back. This process's own change holds the state lock, which the caller holds: when one
    // is under way, it is this thread's own.
    Changes& c = g_changes;
    if (c.changing || flock(c.fd, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    ended = counts->ended.load();
    begun = counts->begun.load();
    if (ended != begun) counts->ended.store(begun);
    LockFile(c.fd, LOCK_UN);
    return begun;
}

// Whether a query just made saw the database as it stood at `count`: nothing began to change since, and no other
// statement of this connection holds an older read of it open.
bool StillAt(const std::optional<uint64_t>& count)
{
    if (!count || Settled() != count) return false;
    for (sqlite3_stmt* st = sqlite3_next_stmt(Handle(), nullptr); st; st = sqlite3_next_stmt(Handle(), st))
        if (sqlite3_stmt_busy(st)) return false;
    return true;
}

// What was read at `count`, emptied when the count moved on or when full.
KeptReads* KeptAt(const std::optional<uint64_t>& count)
{
    if (!count) return nullptr;
    KeptReads& kept = g_changes.kept;
    if (kept.count != *count || kept.Size() >= kMostKept || kept.bytes >= kMostKeptBytes) {
        kept.Clear();
        kept.count = *count;
    }
    return &kept;
}

void EndChange()
{
    Changes& c = g_changes;
    if (!c.changing) return;
    c.changing = false;
    if (!c.counts) return;
    c.counts->ended.fetch_add(1);
    LockFile(c.fd, LOCK_UN);
}

// Counts the calling thread's open transaction as a change (once), ended with the outermost transaction.
void BeginChange()
{
    Changes& c = g_changes;
    if (c.changing) return;
    if (ChangeCounts* counts = Counts()) {
        LockFile(c.fd, LOCK_SH);
        counts->begun.fetch_add(1);
    }
    c.changing = true;
    state::AtTransactionEnd(EndChange);
}

// Runs a registry write: in a transaction (the caller's, or one of its own), counted as a change that ends with the
// outermost transaction.
template <typename Write>
auto Change(Write write)
{
    state::Transaction tx;
    BeginChange();
    if constexpr (std::is_void_v<decltype(write())>) {
        write();
        tx.Commit();
    } else {
        auto result = write();
        tx.Commit();
        return result;
    }
}

// The answer of `query` for `key` in one of the kept maps: taken from there when the registry did not change since,
// asked and kept otherwise.
template <typename Map, typename Query>
typename Map::mapped_type Kept(Map KeptReads::*map, typename Map::key_type key, Query query)
{
    const std::optional<uint64_t> count = Settled();
    if (KeptReads* kept = KeptAt(count)) {
        auto it = (kept->*map).find(key);
        if (it != (kept->*map).end()) return it->second;
    }
    typename Map::mapped_type answer = query();
    const size_t weight = Weight(key) + Weight(answer);
    if (weight <= kLargestKeptValue && StillAt(count)) {
        KeptReads* kept = KeptAt(count);
        if ((kept->*map).emplace(std::move(key), answer).second) kept->bytes += weight;
    }
    return answer;
}

}  // namespace

namespace {
// What a new root's machine key holds: the dialog fonts that templates name, mapped to faces Debian ships,
// as Windows maps them through this key. The key is filled once, when it is missing; a value changed or
// removed later stays so.
void FillFontSubstitutes()
{
    int64_t key = kMachineRoot;
    for (std::u16string_view part : {u"SOFTWARE", u"Microsoft", u"Windows NT", u"CurrentVersion"}) {
        key = EnsureChild(key, part);
    }
    if (FindChild(key, u"FontSubstitutes")) return;
    key = EnsureChild(key, u"FontSubstitutes");
    const std::pair<std::u16string_view, std::u16string_view> faces[] = {
        {u"MS Shell Dlg", u"DejaVu Sans"},
        {u"MS Shell Dlg 2", u"DejaVu Sans"},
        {u"MS UI Gothic", u"IPAGothic"},
    };
    for (const auto& [face, font] : faces) {
        std::u16string data(font);
        SetValue(key, face, 1 /* REG_SZ */, reinterpret_cast<const uint8_t*>(data.c_str()), (data.size() + 1) * 2);
    }
}
}  // namespace

void CountChange()
{
    if (state::TransactionDepth() == 0) throw std::logic_error("a change is counted inside its transaction");
    BeginChange();
}

std::optional<ValueData> KeptRead(const std::string& key, const std::function<std::optional<ValueData>()>& query)
{
    return Kept(&KeptReads::counted, key, query);
}

std::optional<ContentStamp> CurrentStamp()
{
    try {
        std::lock_guard<std::recursive_mutex> guard(state::Lock());
        const std::optional<uint64_t> count = Settled();
        if (!count) return std::nullopt;
        return ContentStamp{state::Opening(), *count};
    } catch (const std::exception&) {
        return std::nullopt;  // the database cannot be opened
    }
}

void EnsureSchema()
{
    if (!state::Db().EnsureSchema("registry", kSchema)) return;
    state::Transaction tx;
    FillFontSubstitutes();
    tx.Commit();
}

bool KeyExists(int64_t key)
{
    return Kept(&KeptReads::keys, key, [&] {
        state::Stmt st(Handle(), "SELECT 1 FROM reg_keys WHERE id = ?");
        st.Bind(0, key);
        return st.Step();
    });
}

std::optional<int64_t> FindChild(int64_t parent, std::u16string_view name)
{
    std::string folded = FoldedUtf8(name);
    return Kept(&KeptReads::children, {parent, folded}, [&]() -> std::optional<int64_t> {
        state::Stmt st(Handle(), "SELECT id FROM reg_keys WHERE parent = ? AND folded = ?");
        st.Bind(0, parent).Bind(1, folded);
        if (st.Step()) return st.Int(0);
        return std::nullopt;
    });
}

int64_t CreateChild(int64_t parent, std::u16string_view name, std::u16string_view className)
{
    return Change([&] {
        int64_t now = clock::NowFileTime();
        state::Stmt st(Handle(), "INSERT INTO reg_keys(parent, name, folded, class, written) VALUES(?, ?, ?, ?, ?)");
        st.Bind(0, parent).Bind(1, ToUtf8(name)).Bind(2, FoldedUtf8(name)).Bind(3, ToUtf8(className)).Bind(4, now);
        st.Run();
        int64_t id = state::Db().LastInsertId();
        Touch(parent);
        return id;
    });
}

int64_t EnsureChild(int64_t parent, std::u16string_view name)
{
    // Looked up first: the insert opens a write transaction even when it is ignored, and every access through
    // HKEY_CURRENT_USER or HKEY_CLASSES_ROOT comes here.
    if (std::optional<int64_t> found = FindChild(parent, name)) return *found;
    Change([&] {
        state::Stmt st(Handle(),
                       "INSERT OR IGNORE INTO reg_keys(parent, name, folded, class, written) VALUES(?, ?, ?, '', ?)");
        st.Bind(0, parent).Bind(1, ToUtf8(name)).Bind(2, FoldedUtf8(name)).Bind(3, clock::NowFileTime()).Run();
    });
    return *FindChild(parent, name);
}

bool HasChildren(int64_t key)
{
    state::Stmt st(Handle(), "SELECT 1 FROM reg_keys WHERE parent = ? LIMIT 1");
    st.Bind(0, key);
    return st.Step();
}

namespace {
// Deletes the keys below `key` (not the key itself) with their values, deepest first. The foreign keys'
// cascade would do it in one statement, but it recurses once per level and SQLite stops it at its
// trigger depth limit (1000), so deep trees are taken apart from their leaves up instead; each row
// deleted then cascades to its values only.
void DeleteBelow(int64_t key)
{
    std::vector<int64_t> below;
    {
        state::Stmt st(Handle(),
                       "WITH RECURSIVE sub(id, depth) AS ("
                       "  SELECT id, 1 FROM reg_keys WHERE parent = ?"
                       "  UNION ALL SELECT k.id, sub.depth + 1 FROM reg_keys k JOIN sub ON k.parent = sub.id) "
                       "SELECT id FROM sub ORDER BY depth DESC");
        st.Bind(0, key);
        while (st.Step()) below.push_back(st.Int(0));
    }
    state::Stmt del(Handle(), "DELETE FROM reg_keys WHERE id = ?");
    for (int64_t id : below) {
        del.Bind(0, id).Run();
        del.Reset();
    }
}
}  // namespace

void DeleteKey(int64_t key)
{
    Change([&] {
        int64_t parent = 0;
        {
            state::Stmt st(Handle(), "SELECT parent FROM reg_keys WHERE id = ?");
            st.Bind(0, key);
            if (st.Step() && !st.IsNull(0)) parent = st.Int(0);
        }
        DeleteBelow(key);
        // Its values go with the key through the foreign key's cascade.
        state::Stmt st(Handle(), "DELETE FROM reg_keys WHERE id = ?");
        st.Bind(0, key).Run();
        if (parent) Touch(parent);
    });
}

void ClearKey(int64_t key)
{
    Change([&] {
        DeleteBelow(key);
        state::Stmt values(Handle(), "DELETE FROM reg_values WHERE key = ?");
        values.Bind(0, key).Run();
        Touch(key);
    });
}

void Touch(int64_t key)
{
    Change([&] {
        state::Stmt st(Handle(), "UPDATE reg_keys SET written = ? WHERE id = ?");
        st.Bind(0, clock::NowFileTime()).Bind(1, key).Run();
    });
}

std::optional<ValueData> GetValue(int64_t key, std::u16string_view name)
{
    std::string folded = FoldedUtf8(name);
    return Kept(&KeptReads::values, {key, folded}, [&]() -> std::optional<ValueData> {
        state::Stmt st(Handle(), "SELECT name, type, data FROM reg_values WHERE key = ? AND folded = ?");
        st.Bind(0, key).Bind(1, folded);
        if (!st.Step()) return std::nullopt;
        return ValueData{ToUtf16(st.Text(0)), static_cast<DWORD>(st.Int(1)), st.Blob(2)};
    });
}

void SetValue(int64_t key, std::u16string_view name, DWORD type, const uint8_t* data, size_t size)
{
    Change([&] {
        // An existing value keeps the spelling of its name, as a key does.
        state::Stmt st(Handle(),
                       "INSERT INTO reg_values(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
                       "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
        st.Bind(0, key).Bind(1, ToUtf8(name)).Bind(2, FoldedUtf8(name)).Bind(3, static_cast<int64_t>(type));
        st.BindBlob(4, data, size).Run();
        Touch(key);
    });
}

bool DeleteValue(int64_t key, std::u16string_view name)
{
    return Change([&] {
        state::Stmt st(Handle(), "DELETE FROM reg_values WHERE key = ? AND folded = ?");
        st.Bind(0, key).Bind(1, FoldedUtf8(name)).Run();
        if (state::Db().Changes() == 0) return false;
        Touch(key);
        return true;
    });
}

namespace {

// What the database held when a row was read: the commits of every connection (the pager's data
// version, as of the statement's read transaction) and the rows this connection changed since it
// opened, which the data version counts only once its transaction commits.
struct Snapshot {
    unsigned int dataVersion = 0;
    int64_t ownChanges = 0;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Now()
{
    Snapshot now;
    sqlite3_file_control(Handle(), "main", SQLITE_FCNTL_DATA_VERSION, &now.dataVersion);
    now.ownChanges = sqlite3_total_changes64(Handle());
    return now;
}

// Where an enumeration of one key's sub-keys or values last stood. Enumerating by index asks for 0,
// 1, 2 …; when the database did not change since the last answer, the next entry is the first one
// after its folded name in the (key, folded) index: a keyed range instead of an OFFSET that counts
// every earlier row again, so that a whole enumeration costs O(N log N) instead of O(N²).
struct Cursor {
    int64_t key = 0;
    DWORD index = 0;
    std::string folded;
    Snapshot seen;
};

// A few cursors per kind, so that walking a tree (each level's enumeration inside its parent's)
// keeps every level's place. Guarded by the state lock, like every store function.
class Cursors {
public:
    // The cursor from which `index` of `key` is the next entry, or null.
    Cursor* Before(int64_t key, DWORD index)
    {
        for (Cursor& c : slots_)
            if (c.key == key && index > 0 && c.index == index - 1) return &c;
        return nullptr;
    }
    void Remember(int64_t key, DWORD index, std::string folded, Snapshot seen)
    {
        Cursor* slot = nullptr;
        for (Cursor& c : slots_)
            if (c.key == key) slot = &c;
        if (!slot) {
            slot = &slots_[next_];
            next_ = (next_ + 1) % slots_.size();
        }
        *slot = Cursor{key, index, std::move(folded), seen};
    }
    void Clear() { slots_ = {}; }

private:
    std::array<Cursor, 16> slots_{};
    size_t next_ = 0;
};

Cursors g_subKeyCursors;
Cursors g_valueCursors;

// Key ids of one root mean nothing under the next.
RootChangeHandler g_forgetCursors([] {
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    g_subKeyCursors.Clear();
    g_valueCursors.Clear();
});

// Steps `after` (the entries following a folded name) when a cursor stands just before `index` and
// nothing changed since it was set; otherwise `at` (the entry at an OFFSET). Both select the folded
// name as their last column `foldedColumn`. Answers whether a row is there, leaving `st` on it.
template <typename Read>
bool EntryAt(Cursors& cursors, int64_t key, DWORD index, const char* afterSql, const char* atSql, int foldedColumn,
             Read read)
{
    if (Cursor* c = cursors.Before(key, index)) {
        state::Stmt st(Handle(), afterSql);
        st.Bind(0, key).Bind(1, c->folded);
        bool found = st.Step();
        if (Now() == c->seen) {
            if (!found) return false;
            read(st);
            cursors.Remember(key, index, st.Text(foldedColumn), Now());
            return true;
        }
    }
    state::Stmt st(Handle(), atSql);
    st.Bind(0, key).Bind(1, static_cast<int64_t>(index));
    if (!st.Step()) return false;
    read(st);
    cursors.Remember(key, index, st.Text(foldedColumn), Now());
    return true;
}

}  // namespace

std::optional<std::u16string> SubKeyAt(int64_t key, DWORD index, std::u16string* className, int64_t* lastWrite)
{
    std::optional<std::u16string> name;
    EntryAt(
        g_subKeyCursors, key, index,
        "SELECT name, class, written, folded FROM reg_keys WHERE parent = ? AND folded > ? ORDER BY folded LIMIT 1",
        "SELECT name, class, written, folded FROM reg_keys WHERE parent = ? ORDER BY folded LIMIT 1 OFFSET ?", 3,
        [&](const state::Stmt& st) {
            name = ToUtf16(st.Text(0));
            if (className) *className = ToUtf16(st.Text(1));
            if (lastWrite) *lastWrite = st.Int(2);
        });
    return name;
}

std::optional<ValueData> ValueAt(int64_t key, DWORD index)
{
    std::optional<ValueData> value;
    EntryAt(g_valueCursors, key, index,
            "SELECT name, type, data, folded FROM reg_values WHERE key = ? AND folded > ? ORDER BY folded LIMIT 1",
            "SELECT name, type, data, folded FROM reg_values WHERE key = ? ORDER BY folded LIMIT 1 OFFSET ?", 3,
            [&](const state::Stmt& st) {
                value = ValueData{ToUtf16(st.Text(0)), static_cast<DWORD>(st.Int(1)), st.Blob(2)};
            });
    return value;
}

void ForEachValueSize(int64_t key, bool withText, const std::function<void(const ValueSize&)>& visit)
{
    // length() of a blob takes its size from the record header; the data itself is not read.
    state::Stmt st(Handle(),
                   "SELECT name, type, length(data), CASE WHEN ? AND type IN (1, 2, 7) THEN data END "
                   "FROM reg_values WHERE key = ?");
    st.Bind(0, static_cast<int64_t>(withText)).Bind(1, key);
    ValueSize v;
    while (st.Step()) {
        v.name = ToUtf16(st.Text(0));
        v.type = static_cast<DWORD>(st.Int(1));
        v.size = static_cast<size_t>(st.Int(2));
        v.text = st.IsNull(3) ? std::vector<uint8_t>() : st.Blob(3);
        visit(v);
    }
}

std::vector<ValueData> AllValues(int64_t key)
{
    std::vector<ValueData> out;
    state::Stmt st(Handle(), "SELECT name, type, data FROM reg_values WHERE key = ? ORDER BY folded");
    st.Bind(0, key);
    while (st.Step()) out.push_back({ToUtf16(st.Text(0)), static_cast<DWORD>(st.Int(1)), st.Blob(2)});
    return out;
}

std::vector<SubKeyData> AllSubKeys(int64_t key)
{
    std::vector<SubKeyData> out;
    state::Stmt st(Handle(), "SELECT name, class FROM reg_keys WHERE parent = ? ORDER BY folded");
    st.Bind(0, key);
    while (st.Step()) out.push_back({ToUtf16(st.Text(0)), ToUtf16(st.Text(1))});
    return out;
}

KeyHeader Header(int64_t key)
{
    KeyHeader header;
    state::Stmt st(Handle(), "SELECT class, written FROM reg_keys WHERE id = ?");
    st.Bind(0, key);
    if (st.Step()) {
        header.className = ToUtf16(st.Text(0));
        header.lastWrite = st.Int(1);
    }
    return header;
}

}  // namespace qvp::registry
