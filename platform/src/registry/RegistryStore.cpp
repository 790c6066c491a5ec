#include "registry/RegistryStore.h"

#include <locale.h>
#include <sqlite3.h>
#include <wctype.h>

#include <array>
#include <mutex>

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

void EnsureSchema()
{
    if (!state::Db().EnsureSchema("registry", kSchema)) return;
    state::Transaction tx;
    FillFontSubstitutes();
    tx.Commit();
}

bool KeyExists(int64_t key)
{
    state::Stmt st(Handle(), "SELECT 1 FROM reg_keys WHERE id = ?");
    st.Bind(0, key);
    return st.Step();
}

std::optional<int64_t> FindChild(int64_t parent, std::u16string_view name)
{
    state::Stmt st(Handle(), "SELECT id FROM reg_keys WHERE parent = ? AND folded = ?");
    st.Bind(0, parent).Bind(1, FoldedUtf8(name));
    if (st.Step()) return st.Int(0);
    return std::nullopt;
}

int64_t CreateChild(int64_t parent, std::u16string_view name, std::u16string_view className)
{
    int64_t now = clock::NowFileTime();
    state::Stmt st(Handle(), "INSERT INTO reg_keys(parent, name, folded, class, written) VALUES(?, ?, ?, ?, ?)");
    st.Bind(0, parent).Bind(1, ToUtf8(name)).Bind(2, FoldedUtf8(name)).Bind(3, ToUtf8(className)).Bind(4, now).Run();
    int64_t id = state::Db().LastInsertId();
    Touch(parent);
    return id;
}

int64_t EnsureChild(int64_t parent, std::u16string_view name)
{
    // Looked up first: the insert opens a write transaction even when it is ignored, and every access through
    // HKEY_CURRENT_USER or HKEY_CLASSES_ROOT comes here.
    if (std::optional<int64_t> found = FindChild(parent, name)) return *found;
    state::Stmt st(Handle(),
                   "INSERT OR IGNORE INTO reg_keys(parent, name, folded, class, written) VALUES(?, ?, ?, '', ?)");
    st.Bind(0, parent).Bind(1, ToUtf8(name)).Bind(2, FoldedUtf8(name)).Bind(3, clock::NowFileTime()).Run();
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
}

void ClearKey(int64_t key)
{
    DeleteBelow(key);
    state::Stmt values(Handle(), "DELETE FROM reg_values WHERE key = ?");
    values.Bind(0, key).Run();
    Touch(key);
}

void Touch(int64_t key)
{
    state::Stmt st(Handle(), "UPDATE reg_keys SET written = ? WHERE id = ?");
    st.Bind(0, clock::NowFileTime()).Bind(1, key).Run();
}

std::optional<ValueData> GetValue(int64_t key, std::u16string_view name)
{
    state::Stmt st(Handle(), "SELECT name, type, data FROM reg_values WHERE key = ? AND folded = ?");
    st.Bind(0, key).Bind(1, FoldedUtf8(name));
    if (!st.Step()) return std::nullopt;
    return ValueData{ToUtf16(st.Text(0)), static_cast<DWORD>(st.Int(1)), st.Blob(2)};
}

void SetValue(int64_t key, std::u16string_view name, DWORD type, const uint8_t* data, size_t size)
{
    // An existing value keeps the spelling of its name, as a key does.
    state::Stmt st(Handle(),
                   "INSERT INTO reg_values(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
                   "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    st.Bind(0, key).Bind(1, ToUtf8(name)).Bind(2, FoldedUtf8(name)).Bind(3, static_cast<int64_t>(type));
    st.BindBlob(4, data, size).Run();
    Touch(key);
}

bool DeleteValue(int64_t key, std::u16string_view name)
{
    state::Stmt st(Handle(), "DELETE FROM reg_values WHERE key = ? AND folded = ?");
    st.Bind(0, key).Bind(1, FoldedUtf8(name)).Run();
    if (state::Db().Changes() == 0) return false;
    Touch(key);
    return true;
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
