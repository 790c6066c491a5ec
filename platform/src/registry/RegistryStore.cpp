#include "registry/RegistryStore.h"

#include <locale.h>
#include <wctype.h>


#include "core/State.h"
#include "qvplatform/Platform.h"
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

void EnsureSchema() { state::Db().EnsureSchema("registry", kSchema); }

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

std::optional<std::u16string> SubKeyAt(int64_t key, DWORD index, std::u16string* className, int64_t* lastWrite)
{
    state::Stmt st(Handle(),
                   "SELECT name, class, written FROM reg_keys WHERE parent = ? ORDER BY folded LIMIT 1 OFFSET ?");
    st.Bind(0, key).Bind(1, static_cast<int64_t>(index));
    if (!st.Step()) return std::nullopt;
    if (className) *className = ToUtf16(st.Text(1));
    if (lastWrite) *lastWrite = st.Int(2);
    return ToUtf16(st.Text(0));
}

std::optional<ValueData> ValueAt(int64_t key, DWORD index)
{
    state::Stmt st(Handle(), "SELECT name, type, data FROM reg_values WHERE key = ? ORDER BY folded LIMIT 1 OFFSET ?");
    st.Bind(0, key).Bind(1, static_cast<int64_t>(index));
    if (!st.Step()) return std::nullopt;
    return ValueData{ToUtf16(st.Text(0)), static_cast<DWORD>(st.Int(1)), st.Blob(2)};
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
