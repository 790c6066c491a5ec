// The SNMPv3 user settings of a handle: defaults, what a caller's block may change, and the default
// user and pass phrases taken from the plug-in's configuration.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "devplugin/api/LMXPluginUSM.h"
#include "support/TempRoot.h"

namespace {

// Owns one settings object for a test. The destructor calls destroy(), so the object is released
// even when a failed ASSERT leaves the test early. It must not be copied, as both copies would
// destroy the same object.
struct Settings {
    CLMXPluginUSM* p = new CLMXPluginUSM;
    ~Settings() { p->destroy(); }
    CLMXPluginUSM* operator->() { return p; }
};

// All-zero means empty texts and selectors of 0. An empty text asks for the default, but 0 is
// itself a valid selector and is taken as given.
LMXUsmParam Block()
{
    LMXUsmParam block;
    std::memset(&block, 0, sizeof(block));
    return block;
}

class LMXPluginUSMTest : public qvtest::RootedTest {};

TEST_F(LMXPluginUSMTest, EmptyTextsKeepTheDefaultsAndSelectorsOutsideTheirRangeToo)
{
    Settings s;
    EXPECT_EQ(s->get_version(), -1);
    EXPECT_EQ(s->get_security_level(), 2);
    EXPECT_EQ(s->get_auth_protocol(), 1);
    EXPECT_EQ(s->get_priv_protocol(), 1);
    EXPECT_STREQ(s->get_user_name(), "Qmpolute");
    // Copied into strings, so the comparison after set_parameters uses the old characters even if
    // the getter's buffer is rewritten.
    std::string auth = s->get_auth_passphrase(), priv = s->get_priv_passphrase();
    EXPECT_FALSE(auth.empty());
    EXPECT_FALSE(priv.empty());

    LMXUsmParam block = Block();
    block.securityLevel = 2;
    block.authProtocol = 2;
    block.privProtocol = 2;
    s->set_parameters(2, &block);
    EXPECT_EQ(s->get_version(), 2);
    EXPECT_EQ(s->get_auth_protocol(), 2);
    EXPECT_EQ(s->get_priv_protocol(), 2);
    EXPECT_STREQ(s->get_user_name(), "Qmpolute");
    EXPECT_EQ(s->get_auth_passphrase(), auth);
    EXPECT_EQ(s->get_priv_passphrase(), priv);

    // 3 is past the accepted levels and versions, -1 below the accepted protocols. The fallback is
    // the default, not the last valid setting: version goes from 2 to -1, authentication from 2 to
    // 1.
    block.securityLevel = 3;
    block.authProtocol = -1;
    s->set_parameters(3, &block);
    EXPECT_EQ(s->get_version(), -1);
    EXPECT_EQ(s->get_security_level(), 2);
    EXPECT_EQ(s->get_auth_protocol(), 1);
}

TEST_F(LMXPluginUSMTest, AZeroBlockAfterAnotherUserGivesTheDefaultsBack)
{
    Settings s;
    LMXUsmParam block = Block();
    std::strcpy(block.userName, "operator");
    std::strcpy(block.authPassphrase, "their-auth");
    std::strcpy(block.contextName, "ctx");
    s->set_parameters(2, &block);
    const char* user = s->get_user_name();  // readers keep this pointer
    EXPECT_STREQ(user, "operator");
    EXPECT_STREQ(s->get_context_name(), "ctx");
    LMXUsmParam zero = Block();
    s->set_parameters(0, &zero);
    // The pointer was taken before the second call, so set_parameters has to rewrite the name in
    // place. A new buffer would leave such readers with the old address.
    EXPECT_STREQ(user, "Qmpolute");
    EXPECT_EQ(s->get_version(), 0);
    EXPECT_EQ(s->get_security_level(), 0);
    EXPECT_EQ(s->get_auth_protocol(), 0);
    EXPECT_EQ(s->get_priv_protocol(), 0);
    EXPECT_STRNE(s->get_auth_passphrase(), "their-auth");
    EXPECT_STREQ(s->get_context_name(), "");
}

TEST_F(LMXPluginUSMTest, TextsWithoutTerminatorAreCutAtTheirField)
{
    Settings s;
    LMXUsmParam block = Block();
    // Fills the whole field, so there is no zero byte to stop at. The copy has to end by the
    // field's size and add its own terminator.
    std::memset(block.userName, 'u', sizeof(block.userName));
    std::memset(block.contextName, 'c', sizeof(block.contextName));
    s->set_parameters(2, &block);
    EXPECT_EQ(std::strlen(s->get_user_name()), 63u);
    EXPECT_EQ(std::strlen(s->get_context_name()), 511u);
}

TEST_F(LMXPluginUSMTest, DefaultUserAndPassPhrasesComeFromTheConfiguration)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvdevmib\\SNMPv3", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // REG_SZ data is sized in bytes and includes the terminator: "siteuser" takes (8 + 1) * 2 = 18
    // bytes.
    auto set = [key](const char16_t* name, const std::u16string& value) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    };
    ASSERT_EQ(set(u"UserName", u"siteuser"), ERROR_SUCCESS);
    ASSERT_EQ(set(u"AuthPassphrase", u"site-auth-phrase"), ERROR_SUCCESS);
    ASSERT_EQ(set(u"PrivPassphrase", u""), ERROR_SUCCESS);  // empty: the built-in value stays
    RegCloseKey(key);
    // Created after the values are stored, so that they can serve as its defaults.
    Settings configured;
    EXPECT_STREQ(configured->get_user_name(), "siteuser");
    EXPECT_STREQ(configured->get_auth_passphrase(), "site-auth-phrase");
    EXPECT_STRNE(configured->get_priv_passphrase(), "");
    LMXUsmParam block = Block();
    std::strcpy(block.userName, "caller");
    configured->set_parameters(2, &block);
    EXPECT_STREQ(configured->get_user_name(), "caller");
    // Empty texts lead back to the configured user, not to the built-in "Qmpolute".
    LMXUsmParam zero = Block();
    configured->set_parameters(2, &zero);
    EXPECT_STREQ(configured->get_user_name(), "siteuser");
}

}  // namespace
