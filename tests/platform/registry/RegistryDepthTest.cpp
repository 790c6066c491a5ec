// The registry's depth: keys are made at most 512 levels deep, as on Windows, and a tree of any depth
// (one made by an older platform may be deeper) is deleted whole.
#include <gtest/gtest.h>

#include <string>

#include "core/State.h"
#include "registry/RegistryStore.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

// "SOFTWARE\\d\\d…" with the given count of "d": the key on level count + 1.
std::u16string Chain(const std::u16string& top, size_t count)
{
    std::u16string path = u"SOFTWARE\\" + top;
    for (size_t i = 1; i < count; ++i) path += u"\\d";
    return path;
}

LSTATUS Create(HKEY base, const std::u16string& path, HKEY* out)
{
    return RegCreateKeyExW(base, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, out, nullptr);
}

bool Exists(const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

class RegistryDepth : public RootedTest {};

TEST_F(RegistryDepth, KeysStopAtLevel512)
{
    // HKEY_LOCAL_MACHINE\SOFTWARE is on level 1: 511 names below it reach level 512.
    HKEY deepest = nullptr;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, Chain(u"d", 511), &deepest), ERROR_SUCCESS);
    const DWORD value = 7;
    EXPECT_EQ(RegSetValueExW(deepest, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    HKEY below = nullptr;
    EXPECT_EQ(Create(deepest, u"one-more", &below), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(below, nullptr);
    RegCloseKey(deepest);
    EXPECT_FALSE(Exists(Chain(u"d", 511) + u"\\one-more"));

    // A call that would go past the limit makes nothing, not even the levels it could have made.
    HKEY key = nullptr;
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, Chain(u"e", 512), &key), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(Exists(u"SOFTWARE\\e"));
    // HKEY_CURRENT_USER is level 1 too (the user's key under HKEY_USERS).
    std::u16string user = u"d";
    for (int i = 1; i < 511; ++i) user += u"\\d";
    EXPECT_EQ(Create(HKEY_CURRENT_USER, user, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Create(HKEY_CURRENT_USER, user + u"\\d", &key), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryDepth, DeepTreesAreDeletedWhole)
{
    // 512 levels made through the interface; 1,200 as an older platform could leave them, which the
    // foreign keys' cascade alone cannot delete.
    for (size_t depth : {512, 1200}) {
        SCOPED_TRACE(depth);
        for (int round = 0; round < 3; ++round) {
            {
                qvp::state::Transaction tx;
                qvp::registry::EnsureSchema();
                auto id = qvp::registry::FindChild(qvp::registry::kMachineRoot, u"SOFTWARE");
                ASSERT_TRUE(id);
                int64_t key = *id;
                for (size_t level = 2; level <= depth; ++level) {
                    key = qvp::registry::EnsureChild(key, u"d");
                    qvp::registry::SetValue(key, u"v", REG_SZ, reinterpret_cast<const uint8_t*>(u"x"), 4);
                }
                tx.Commit();
            }
            ASSERT_TRUE(Exists(Chain(u"d", depth - 1)));
            HKEY top = nullptr;
            ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\d", 0, KEY_ALL_ACCESS, &top), ERROR_SUCCESS);
            switch (round) {
            case 0:  // emptied: the key stays without sub-keys or values
                EXPECT_EQ(RegDeleteTreeW(top, nullptr), ERROR_SUCCESS);
                EXPECT_TRUE(Exists(u"SOFTWARE\\d"));
                EXPECT_FALSE(Exists(u"SOFTWARE\\d\\d"));
                break;
            case 1: EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\d"), ERROR_SUCCESS); break;
            case 2: EXPECT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\d"), ERROR_SUCCESS); break;
            }
            RegCloseKey(top);
            if (round > 0) {
                EXPECT_FALSE(Exists(u"SOFTWARE\\d"));
            }
            // Nothing of the tree is left behind: no key or value without its parent.
            qvp::state::Stmt keys(qvp::state::Db().Handle(),
                                  "SELECT COUNT(*) FROM reg_keys k WHERE k.parent IS NOT NULL AND "
                                  "NOT EXISTS (SELECT 1 FROM reg_keys p WHERE p.id = k.parent)");
            ASSERT_TRUE(keys.Step());
            EXPECT_EQ(keys.Int(0), 0);
            qvp::state::Stmt values(qvp::state::Db().Handle(),
                                    "SELECT COUNT(*) FROM reg_values WHERE data = x'78000000'");
            ASSERT_TRUE(values.Step());
            EXPECT_EQ(values.Int(0), 0);
        }
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\d");
    }
}

}  // namespace
}  // namespace qvtest
