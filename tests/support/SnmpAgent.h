// A real SNMP agent for tests: Debian's snmpd on a free loopback port with a configuration written for
// the test (community "public", known system objects and a small private table), stopped at the end.
#pragma once

#include <string>
#include <sys/types.h>

namespace qvtest {

class SnmpAgent {
public:
    // What the generated configuration says.
    static constexpr const char* kCommunity = "public";
    static constexpr const char* kSysDescr = "qv test agent";
    static constexpr const char* kSysObjectId = "1.3.6.1.4.1.32473.1.1";
    static constexpr int kSysServices = 72;
    static constexpr const char* kSysContact = "lab@example.org";
    // A small table under this OID: column 1 rows 1 and 2 (INTEGER 1, 2), column 2 rows 1 and 2 (text).
    static constexpr const char* kTable = "1.3.6.1.4.1.32473.2.1";
    // SNMPv3 users of the agent (authPriv): one with SHA-1 and AES-128, one with MD5 and DES, both with
    // these pass phrases.
    static constexpr const char* kShaUser = "qvsha";
    static constexpr const char* kMd5User = "qvmd5";
    static constexpr const char* kAuthPassphrase = "qv-auth-phrase";
    static constexpr const char* kPrivPassphrase = "qv-priv-phrase";

    SnmpAgent();
    ~SnmpAgent();
    SnmpAgent(const SnmpAgent&) = delete;
    SnmpAgent& operator=(const SnmpAgent&) = delete;

    // Whether the snmpd program exists; tests skip with Why() when it does not.
    static bool Installed();
    // Starts the agent; false (with Why()) when it did not answer within a few seconds.
    bool Start();
    int Port() const { return port_; }
    // Whether the agent also answers on [::1] at the same port.
    bool Ipv6() const { return ipv6_; }
    const std::string& Why() const { return why_; }

private:
    bool TryStart();
    void Stop();

    std::string dir_;
    std::string why_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool ipv6_ = false;
};

// A free UDP port on 127.0.0.1 at the moment of asking.
int FreeUdpPort();

}  // namespace qvtest

// Starts the agent or skips the test when snmpd is not installed (never a silent pass).
#define QV_START_SNMP_AGENT(agent)                                                             \
    do {                                                                                       \
        if (!qvtest::SnmpAgent::Installed()) GTEST_SKIP() << "snmpd is not installed (scripts/setup)"; \
        ASSERT_TRUE((agent).Start()) << (agent).Why();                                         \
    } while (0)
