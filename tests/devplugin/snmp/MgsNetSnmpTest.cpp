// The Net-SNMP binding without a network: opening sessions from targets, peer names, the error maps,
// and reading Net-SNMP answers back into the library's PDU.
#include <gtest/gtest.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsNetSnmp.h"
#include "devplugin/snmp/MgsNetSnmpPdu.h"
#include "devplugin/snmp/MgsNetSnmpSession.h"
#include "devplugin/snmp/MgsUsmKeyCache.h"
#include "support/SnmpTestSupport.h"
#include "support/TempRoot.h"

using namespace snmptest;

namespace {

// Net-SNMP's own folder lies under the platform root: each test has its own.
class NetSnmpBindingTest : public qvtest::RootedTest {};

// The caller owns the returned reference; the tests put it into a release pointer at once.
IMgcNetworkAddress* Address(const char* text, uint16_t port)
{
    return mgc_create_network_address_from_text(text, port, nullptr);
}

// A version 3 target for the loopback address, owned by the caller. One pass phrase serves both
// authentication and privacy, which the key cache test relies on when it expects the same key in
// both places.
IMgsUsmTarget* Usm(int level, int auth, int priv, const char* pass = "pass-phrase-1")
{
    IMgsUsmTarget* t = mgs_create_usm_target(nullptr);
    t->set_version(MGS_VERSION_3);
    t->set_timeout(100);
    t->set_user_name("user");
    t->set_security_level(level);
    t->set_auth_protocol(auth);
    t->set_priv_protocol(priv);
    t->set_auth_passphrase(pass);
    t->set_priv_passphrase(pass);
    CMgcReleasePtr<IMgcNetworkAddress> a(Address("127.0.0.1", 161));
    t->set_address(a.get());
    return t;
}

// Sets an environment variable for the life of the object and puts the earlier value back.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so it must outlive the object; the tests pass string
    // literals.
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        // Unset and empty are different states, so the flag records whether there was a value to
        // put back.
        m_had = old != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (m_had) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had) setenv(m_name, m_old.c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// The configuration and persistent folders of Net-SNMP are the one private folder under the platform
// root while a scope is open, and it has no MIB folder at all (every scope would list it), whatever the
// environment names; the folder stays empty.
TEST_F(NetSnmpBindingTest, FoldersPointAtAnEmptyFolderUnderThePlatformRoot)
{
    const std::string elsewhere = root_.Path() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The variables are set before the scope opens, so they are already in place for anything
    // Net-SNMP reads from the environment while it starts up. Each is put back when the test ends.
    ScopedEnv conf("SNMPCONFPATH", elsewhere);
    ScopedEnv persist("SNMP_PERSISTENT_DIR", elsewhere);
    ScopedEnv mibs("MIBDIRS", elsewhere);
    // A module named and a file given by the environment define an object; read, it would be known.
    const std::string mib = root_.Path() + "/hostile.txt";
    // The temporary stream closes at the end of this statement, so the module is complete on disk
    // before the scope opens.
    std::ofstream(mib) << "QV-HOSTILE-MIB DEFINITIONS ::= BEGIN\nqvHostile OBJECT IDENTIFIER ::= { iso 99 }\nEND\n";
    ScopedEnv modules("MIBS", mib);
    ScopedEnv files("MIBFILES", mib);
    const std::string own = root_.Path() + "/netsnmp";
    {
        CMgsNetSnmpScope scope;
        oid name[MAX_OID_LEN];
        // Goes in as the capacity of name, in sub-identifiers. get_node returns 0 when it does not
        // know the object, which here shows that neither MIBS nor MIBFILES was followed.
        size_t length = MAX_OID_LEN;
        EXPECT_EQ(get_node("qvHostile", name, &length), 0);
        EXPECT_EQ(std::string(get_configuration_directory()), own);
        EXPECT_EQ(std::string(get_persistent_directory()), own);
        EXPECT_EQ(std::string(netsnmp_get_mib_directory()), "");
        // Opening a session inside the scope extends the folder checks below to whatever session
        // setup does. The builder is declared after the scope and so is destroyed before it
        // closes.
        CMgcReleasePtr<IMgsUsmTarget> target(Usm(2, 2, 2));
        CMgcAutoPtr<CMgsNetSnmpPdu> builder(new CMgsNetSnmpPdu(true));
        ASSERT_EQ(target->accept(builder.get()), MGC_OK);
    }
    // Fatal, because the directory iterator below would throw if the folder were missing.
    ASSERT_TRUE(std::filesystem::is_directory(own));
    // The mask drops special bits such as set-group-ID, leaving the read, write and execute bits:
    // everything for the owner, nothing for anyone else.
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // Net-SNMP may make its (empty) index folders there, but no file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(own))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    // SNMP_PERSISTENT_DIR named this folder, so a file here would mean that the environment had
    // won.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// The keys of the pass phrase "maplesyrup" as the password-to-key algorithm's reference gives them
// (RFC 3414, A.3.1 and A.3.2): asked again they come from the cache, with the same bytes, and a session
// opened through the cache carries them.
TEST_F(NetSnmpBindingTest, KeysFromTheCacheAreThoseOfTheReferenceDerivation)
{
    // MD5 gives 16 bytes and SHA-1 gives 20. The vectors are compared whole, so the returned key
    // length is checked along with the bytes.
    const std::vector<unsigned char> md5 = {0x9f, 0xaf, 0x32, 0x83, 0x88, 0x4e, 0x92, 0x83,
                                            0x4e, 0xbc, 0x98, 0x47, 0xd8, 0xed, 0xd9, 0x63};
    const std::vector<unsigned char> sha = {0x9f, 0xb5, 0xcc, 0x03, 0x81, 0x49, 0x7b, 0x37, 0x93, 0x52,
                                            0x89, 0x39, 0xff, 0x78, 0x8d, 0x5d, 0x79, 0x14, 0x52, 0x11};
    CMgsNetSnmpScope scope;
    CMgsUsmKeyCache cache;
    // The first round derives one key per protocol and the second must find both in the cache:
    // four calls, two derivations.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [protocol, expected] : {std::pair{1, md5}, std::pair{2, sha}}) {
            unsigned char key[CMgsUsmKeyCache::kMaxKey] = {};
            // In and out: the capacity of key before the call, the length of the key after it. It
            // therefore starts anew for each call.
            size_t length = sizeof(key);
            ASSERT_EQ(cache.get_key("user", protocol, "maplesyrup", key, &length), MGC_OK);
            EXPECT_EQ(std::vector<unsigned char>(key, key + length), expected) << "protocol " << protocol;
        }
    }
    EXPECT_EQ(cache.derivations(), 2u);
    unsigned char key[CMgsUsmKeyCache::kMaxKey];
    size_t length = sizeof(key);
    // An unknown protocol is refused, and an empty pass phrase succeeds with a key of length 0.
    // Neither counts as a derivation, so the counter stays at 2.
    EXPECT_EQ(cache.get_key("user", 3, "maplesyrup", key, &length), MGC_E_INVALIDARG);
    ASSERT_EQ(cache.get_key("user", 2, "", key, &length), MGC_OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(cache.derivations(), 2u);

    CMgcReleasePtr<IMgsUsmTarget> target(Usm(2, 2, 2, "maplesyrup"));
    for (int round = 0; round < 2; ++round) {
        CMgcAutoPtr<CMgsNetSnmpPdu> builder(new CMgsNetSnmpPdu(true));
        // The cache has to be set before accept, because accept opens the session and the keys are
        // needed at that moment.
        builder->set_key_cache(&cache);
        ASSERT_EQ(target->accept(builder.get()), MGC_OK);
        // The builder holds the opaque handle of Net-SNMP's single-session interface; this call
        // gives the session structure behind it, where the keys can be read.
        netsnmp_session* s = snmp_sess_session(builder->session());
        EXPECT_EQ(std::vector<unsigned char>(s->securityAuthKey, s->securityAuthKey + s->securityAuthKeyLen), sha);
        // The privacy key is derived with the hash of the authentication protocol. With the same
        // pass phrase for both, it equals the authentication key.
        EXPECT_EQ(std::vector<unsigned char>(s->securityPrivKey, s->securityPrivKey + s->securityPrivKeyLen), sha);
    }
    EXPECT_EQ(cache.derivations(), 2u);  // the user "user" with SHA-1 was known from the first rounds
    // Clearing drops the keys but not the counter, so deriving the MD5 key again raises it from 2
    // to 3.
    cache.clear();
    // The assignment inside the argument resets length to the full capacity and yields the
    // variable itself, whose address is then passed.
    ASSERT_EQ(cache.get_key("user", 1, "maplesyrup", key, &(length = sizeof(key))), MGC_OK);
    EXPECT_EQ(cache.derivations(), 3u);
}

TEST_F(NetSnmpBindingTest, PeerNamesOfEachProtocol)
{
    char peer[128];
    CMgcReleasePtr<IMgcNetworkAddress> v6(Address("::1", 161));
    // The address has its own port, 161, so the 0 given as the target's port is not used. The
    // brackets keep the colons of the IPv6 address apart from the one before the port.
    ASSERT_EQ(CMgsNetSnmpPdu::peer_name(v6.get(), 0, peer, sizeof(peer)), MGC_OK);
    EXPECT_STREQ(peer, "udp6:[::1]:161");
    CMgcReleasePtr<IMgcNetworkAddress> v4(Address("192.0.2.7", 0));
    ASSERT_EQ(CMgsNetSnmpPdu::peer_name(v4.get(), 1161, peer, sizeof(peer)), MGC_OK);
    EXPECT_STREQ(peer, "192.0.2.7:1161");  // the target's port when the address has none
    CMgcReleasePtr<IMgcNetworkAddress> ipx(mgc_create_network_address_with_protocol(
        "00000001:00a0b0c0d0e0", IMgcNetworkAddress::PROTOCOL_IPX, 36879, nullptr));
    ASSERT_TRUE(ipx);
    ASSERT_EQ(CMgsNetSnmpPdu::peer_name(ipx.get(), 0, peer, sizeof(peer)), MGC_OK);
    // rfind with position 0 can match only at the start, so this is a prefix test. For IPX only
    // the prefix and the port are checked, not how the address between them is written.
    EXPECT_EQ(std::string(peer).rfind("ipx:", 0), 0u);
    EXPECT_NE(std::string(peer).find("/36879"), std::string::npos);
}

// Opening without a network: the probe builder keeps Net-SNMP from probing the peer.
TEST_F(NetSnmpBindingTest, SecuritySettingsAreCheckedWhenTheSessionOpens)
{
    // Level 1 needs an authentication protocol and level 2 a privacy protocol as well, so a 0 in
    // that place is refused. Level 3 is refused even with both protocols given. Level 0 opens with
    // neither.
    struct Case {
        int version, level, auth, priv;
        const char* pass;
        int expected;
    } cases[] = {
        {MGS_VERSION_1, 0, 0, 0, "", MGC_E_INVALIDARG},  // communities never reach Net-SNMP
        {MGS_VERSION_3, 2, 1, 0, "pass-phrase-1", MGC_E_INVALIDARG},
        {MGS_VERSION_3, 1, 0, 0, "pass-phrase-1", MGC_E_INVALIDARG},
        {MGS_VERSION_3, 3, 1, 1, "pass-phrase-1", MGC_E_INVALIDARG},
        {MGS_VERSION_3, 0, 0, 0, "", MGC_OK},
        {MGS_VERSION_3, 2, 2, 2, "", MGC_OK},  // empty pass phrases: keys of length 0
        {MGS_VERSION_3, 2, 1, 1, "pass-phrase-1", MGC_OK},
    };
    CMgsNetSnmpScope scope;
    for (const Case& c : cases) {
        // Adds the row's settings to each failure message, since all rows share the same
        // assertions.
        SCOPED_TRACE(testing::Message() << "level " << c.level << " auth " << c.auth << " priv " << c.priv);
        CMgcReleasePtr<IMgsUsmTarget> target(Usm(c.level, c.auth, c.priv, c.pass));
        // Replaces the version 3 that Usm has set, which is how the first row gets a USM target
        // with version 1.
        target->set_version(c.version);
        CMgcAutoPtr<CMgsNetSnmpPdu> builder(new CMgsNetSnmpPdu(true));
        EXPECT_EQ(target->accept(builder.get()), c.expected);
        // A session must exist exactly when accept succeeded; a refused target leaves none behind.
        EXPECT_EQ(builder->session() != nullptr, c.expected == MGC_OK);
        if (c.expected == MGC_OK && c.pass[0] == '\0') {
            netsnmp_session* s = snmp_sess_session(builder->session());
            EXPECT_EQ(s->securityAuthKeyLen, 0u);
            EXPECT_EQ(s->securityPrivKeyLen, 0u);
        }
    }
    CMgcReleasePtr<IMgsCommunityTarget> community(Community(0, "public"));
    CMgcAutoPtr<CMgsNetSnmpPdu> builder(new CMgsNetSnmpPdu(false));
    // A community target is refused as a kind, with a different code from the USM target above
    // whose version is wrong.
    EXPECT_EQ(community->accept(builder.get()), MGC_E_NOTSUPPORTED);
}

TEST_F(NetSnmpBindingTest, UserNameLongerThanUsmAllowsIsRefused)
{
    CMgsNetSnmpScope scope;
    CMgcReleasePtr<IMgsUsmTarget> target(Usm(0, 0, 0, ""));
    // One more than the 32 characters a USM user name may have. Level 0 needs no protocol or key,
    // so the name is the only thing left to refuse.
    target->set_user_name(std::string(33, 'u').c_str());
    CMgcAutoPtr<CMgsNetSnmpPdu> builder(new CMgsNetSnmpPdu(true));
    EXPECT_EQ(target->accept(builder.get()), MGC_E_INVALIDARG);
}

TEST_F(NetSnmpBindingTest, BuildsEveryValueTypeAndRefusesTheOnesNetSnmpCannotCarry)
{
    CMgsNetSnmpScope scope;
    CMgcReleasePtr<IMgsUsmTarget> target(Usm(0, 0, 0, ""));
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_SET, {}));
    pdu->append(MakeOid("1.3.6.1.2.1.1.5.0"), mgs_create_value_text("printer", MGS_TYPE_OCTET_STRING, nullptr));
    pdu->append(MakeOid("1.3.6.1.2.1.1.7.0"), mgs_create_value_int(-5, MGS_TYPE_INTEGER, nullptr));
    pdu->append(MakeOid("1.3.6.1.2.1.1.8.0"), mgs_create_value_uint(7, MGS_TYPE_GAUGE32, nullptr));
    pdu->append(MakeOid("1.3.6.1.2.1.1.9.0"), mgs_create_value_text("1.3.6.1.4.1", MGS_TYPE_OID, nullptr));
    // A binding without a value is still sent, so it counts among the five expected below.
    pdu->append(MakeOid("1.3.6.1.2.1.1.10.0"), nullptr);
    CMgcAutoPtr<CMgsNetSnmpPdu> builder(new CMgsNetSnmpPdu(false));
    ASSERT_EQ(builder->build(pdu.get(), target.get()), MGC_OK);
    int n = 0;
    // Net-SNMP keeps the variables as a linked list without a count, so they are counted by
    // walking it. The list follows the order of the append calls: the text comes first and the -5
    // second.
    for (netsnmp_variable_list* v = builder->request()->variables; v != nullptr; v = v->next_variable) ++n;
    EXPECT_EQ(n, 5);
    EXPECT_EQ(builder->request()->command, SNMP_MSG_SET);
    EXPECT_EQ(builder->request()->variables->type, ASN_OCTET_STR);
    EXPECT_EQ(*builder->request()->variables->next_variable->val.integer, -5);

    CMgcReleasePtr<IMgsPdu> ipv6(Request(MGS_PDU_GET, {}));
    // One value of a type that Net-SNMP cannot carry makes the whole build fail; the binding is
    // not skipped.
    ipv6->append(MakeOid("1.3.6.1.2.1.1.5.0"), mgs_create_value(MGS_TYPE_IPV6_ADDRESS, nullptr));
    CMgcAutoPtr<CMgsNetSnmpPdu> other(new CMgsNetSnmpPdu(false));
    EXPECT_EQ(other->build(ipv6.get(), target.get()), MGC_E_NOTSUPPORTED);
}

TEST_F(NetSnmpBindingTest, ErrorNumbersAndSessionResultsMapToStatusCodes)
{
    // Several errors may share one status: -25 and -32 both become -204, and -35 and -46 both
    // become -214. The mapping cannot be reversed.
    struct Row {
        int error, status;
    } rows[] = {{0, 0},     {-24, -203}, {-25, -204}, {-32, -204}, {-12, -205}, {-35, -214}, {-46, -214},
                {-11, -250}, {-64, -250}, {-3, -2},   {-61, -2},   {-62, -3},   {-66, -10},  {-39, -200}};
    for (const Row& r : rows) EXPECT_EQ(mgs_map_netsnmp_error(r.error), r.status) << r.error;
    EXPECT_EQ(mgs_map_session_status(0), 0);
    // A session result of 2 gives the same -203 as error -24 in the table above, so callers see
    // one status whichever way it was reported.
    EXPECT_EQ(mgs_map_session_status(2), -203);
    EXPECT_EQ(mgs_map_session_status(1), -1);
}

// A Net-SNMP answer with the given variables (INTEGER values 1, 2, ...).
netsnmp_pdu* Answer(int count, long errorStatus, long errorIndex)
{
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
    pdu->version = SNMP_VERSION_3;
    pdu->errstat = errorStatus;
    pdu->errindex = errorIndex;
    pdu->reqid = 77;
    for (int i = 0; i < count; ++i) {
        // The last arc is i + 1, matching the value, so a binding can be recognised by its name or
        // its value. OID_LENGTH divides sizes and works only on a real array, not on a pointer.
        oid name[] = {1, 3, 6, 1, 4, 1, 32473, 2, static_cast<oid>(i + 1)};
        long value = i + 1;
        // Net-SNMP copies the name and the value, so both may be locals of the loop body.
        snmp_pdu_add_variable(pdu, name, OID_LENGTH(name), ASN_INTEGER, &value, sizeof(value));
    }
    return pdu;
}

TEST_F(NetSnmpBindingTest, AnswerErrorMarksTheNamedBindingAndTheOthers)
{
    // Error status 2 at index 3. The index counts from 1, so it names the binding at position 2 of
    // the list.
    netsnmp_pdu* answer = Answer(4, 2, 3);
    CMgcReleasePtr<IMgsPdu> pdu(mgs_create_pdu(nullptr));
    // The reader works on the answer without owning it; the test frees it once the checks are
    // done.
    CMgsNetSnmpSession reader(answer, MGS_TARGET_USM);
    ASSERT_EQ(reader.read_pdu(pdu.get()), MGC_OK);
    EXPECT_EQ(pdu->get_type(), MGS_PDU_RESPONSE);
    EXPECT_EQ(pdu->get_request_id(), 77);
    EXPECT_EQ(pdu->get_error_status(), 2);
    // The named binding gets the error status of the answer, and the others get 100 to show that
    // they were not the cause.
    const int expected[] = {100, 100, 2, 100};
    // Fatal, because the loop below indexes four bindings.
    ASSERT_EQ(pdu->get_varbind_list()->count(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(pdu->get_varbind_list()->get_at(i)->get_status(), expected[i]) << i;
    EXPECT_STREQ(pdu->get_varbind_list()->get_at(3)->get_oid()->c_str(), "1.3.6.1.4.1.32473.2.4");
    snmp_free_pdu(answer);

    // A shorter answer read into the same PDU leaves only its own bindings.
    answer = Answer(2, 0, 0);
    // The first answer has been freed, so the reader must get the new one before it reads again.
    reader.set_answer(answer);
    ASSERT_EQ(reader.read_pdu(pdu.get()), MGC_OK);
    ASSERT_EQ(pdu->get_varbind_list()->count(), 2u);
    int status = 0;
    EXPECT_EQ(pdu->get_varbind_list()->get_at(1)->get_value()->get_int32(&status), 2);
    // This binding held 100 after the first read; an answer without an error must bring it back to
    // 0.
    EXPECT_EQ(pdu->get_varbind_list()->get_at(0)->get_status(), 0);
    snmp_free_pdu(answer);
}

TEST_F(NetSnmpBindingTest, Counter64KeepsBothHalvesAndUnknownTypesAreRefused)
{
    netsnmp_pdu* answer = snmp_pdu_create(SNMP_MSG_RESPONSE);
    oid name[] = {1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6, 1};
    // The high half comes first, and each field holds 32 bits of the value: together they make
    // 0x1234567890.
    counter64 big{0x12, 0x34567890};
    snmp_pdu_add_variable(answer, name, OID_LENGTH(name), ASN_COUNTER64, &big, sizeof(big));
    CMgcReleasePtr<IMgsPdu> pdu(mgs_create_pdu(nullptr));
    CMgsNetSnmpSession reader(answer, MGS_TARGET_USM);
    ASSERT_EQ(reader.read_pdu(pdu.get()), MGC_OK);
    int status = 0;
    IMgsSnmpValue* value = pdu->get_varbind_list()->get_at(0)->get_value();
    EXPECT_EQ(value->get_high32(&status), 0x12u);
    EXPECT_EQ(value->get_low32(&status), 0x34567890u);
    // Changing the type in place leaves the rest of the answer as it was just read successfully,
    // so the refusal can only come from the type.
    answer->variables->type = 0x49;  // no value type of SNMP
    EXPECT_EQ(reader.read_pdu(pdu.get()), MGC_E_CANNOTOPEN);
    snmp_free_pdu(answer);
}

}  // namespace
