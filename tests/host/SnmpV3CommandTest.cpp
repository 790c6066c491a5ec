// "qvhost snmp" with SNMPv3 users against Debian's snmpd on a loopback port, and "qvhost snmp traps"
// receiving a trap until it is interrupted.
#include <gtest/gtest.h>

#include "support/SnmpAgent.h"
#include "support/TempRoot.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tests in this fixture share no state: each has its own root folder and agent. The two tests
// below that do not use it need something else: one adds rows before the agent starts, the other
// needs no agent because it sends the trap itself.
class SnmpV3CommandTest : public ::testing::Test {
protected:
    void SetUp() override { QV_START_SNMP_AGENT(agent_); }

    int Run(const std::string& args, std::string* out) { return qvtest::RunHost(root_.Path(), args, out); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(agent_.Port()); }
    // Only the authentication phrase is a parameter, so a test can make that one wrong while the
    // privacy phrase stays right. The phrases go in unquoted and must hold no blanks. The text
    // ends with a blank, so the host can be appended directly.
    static std::string User(const char* user, const char* auth, const char* priv, const char* authPass)
    {
        return std::string("-v 3 -u ") + user + " -l authPriv -a " + auth + " -A " + authPass + " -x " + priv +
               " -X " + qvtest::SnmpAgent::kPrivPassphrase + " ";
    }

    qvtest::TempRoot root_;
    qvtest::SnmpAgent agent_;
};

TEST_F(SnmpV3CommandTest, GetAndWalkWithBothProtocolPairs)
{
    std::string out;
    ASSERT_EQ(Run("snmp get " + User(qvtest::SnmpAgent::kShaUser, "SHA", "AES", qvtest::SnmpAgent::kAuthPassphrase) +
                      Host() + " 1.3.6.1.2.1.1.1.0",
                  &out),
              0)
        << out;
    EXPECT_EQ(out, std::string("1.3.6.1.2.1.1.1.0 ") + qvtest::SnmpAgent::kSysDescr + "\n");
    // The second user takes the other protocol pair through a walk, so both pairs are tried and
    // both subcommands run with a version 3 user.
    ASSERT_EQ(Run("snmp walk " + User(qvtest::SnmpAgent::kMd5User, "MD5", "DES", qvtest::SnmpAgent::kAuthPassphrase) +
                      Host() + " " + qvtest::SnmpAgent::kTable,
                  &out),
              0)
        << out;
    std::string t = qvtest::SnmpAgent::kTable;
    EXPECT_EQ(out, t + ".1.1 1\n" + t + ".1.2 2\n" + t + ".2.1 tray one\n" + t + ".2.2 tray two\n");
}

// A walk sends what separate requests would: the engine probe, one request per row and the one that
// passes the column's end, none refused as outside the time window; a second walk the same again.
TEST(SnmpV3WalkCommandTest, OneMessagePerRowAndNoneOutsideTheTimeWindow)
{
    qvtest::TempRoot root;
    qvtest::SnmpAgent agent;
    const std::string column = "1.3.6.1.4.1.32473.9.1";
    constexpr int kRows = 30;
    // The rows are added before the agent is started, which the fixture could not do because its
    // SetUp starts the agent at once.
    for (int i = 1; i <= kRows; ++i) agent.Override(column + "." + std::to_string(i), "integer", std::to_string(i));
    QV_START_SNMP_AGENT(agent);
    const std::string host = "127.0.0.1:" + std::to_string(agent.Port());
    // Reads one counter with SNMPv1, which needs no engine probe and has no time window: a read
    // costs exactly one message and leaves the version 3 counter alone. The number is what follows
    // the first blank of the printed line.
    auto counter = [&](const std::string& oid) {
        std::string out;
        EXPECT_EQ(qvtest::RunHost(root.Path(), "snmp get -v 1 " + host + " " + oid, &out), 0) << out;
        return std::stol(out.substr(out.find(' ') + 1));
    };
    const std::string inPackets = "1.3.6.1.2.1.11.1.0";
    const std::string notInTimeWindows = "1.3.6.1.6.3.15.1.1.2.0";
    std::string expected;
    // The rows are expected in numeric order, 10 after 9 and not after 1, because OIDs are
    // compared number by number.
    for (int i = 1; i <= kRows; ++i) expected += column + "." + std::to_string(i) + " " + std::to_string(i) + "\n";
    // The second walk is a new run of the program, so it has to probe for the engine again and
    // costs as many messages as the first.
    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE(walk);
        const long late = counter(notInTimeWindows);
        // Read last before the walk, so that the read of the other counter is already included and
        // does not add to the difference.
        const long received = counter(inPackets);
        std::string out;
        ASSERT_EQ(qvtest::RunHost(root.Path(),
                                  std::string("snmp walk -v 3 -u ") + qvtest::SnmpAgent::kShaUser +
                                      " -l authPriv -a SHA -A " + qvtest::SnmpAgent::kAuthPassphrase + " -x AES -X " +
                                      qvtest::SnmpAgent::kPrivPassphrase + " " + host + " " + column,
                                  &out),
                  0)
            << out;
        // The packet counter must be the first thing read after the walk. With 30 rows the
        // difference is 1 + 30 + 1 + 1 = 33; reading the time window counter first would make it
        // 34.
        EXPECT_EQ(out, expected);
        // The probe, the rows, the request past the end, and the read after the walk, which counts itself.
        EXPECT_EQ(counter(inPackets) - received, 1 + kRows + 1 + 1);
        EXPECT_EQ(counter(notInTimeWindows) - late, 0);
    }
}

TEST_F(SnmpV3CommandTest, WrongPassPhraseFailsWithoutShowingIt)
{
    std::string out;
    // These are expectations and not assertions, so the search for leaked phrases still runs when
    // the status is wrong. Both phrases are looked for, although only the authentication one is
    // wrong.
    EXPECT_EQ(Run("snmp get " + User(qvtest::SnmpAgent::kShaUser, "SHA", "AES", "secret-but-wrong") + Host() +
                      " 1.3.6.1.2.1.1.1.0",
                  &out),
              1);
    EXPECT_NE(out.find("(-214)"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret-but-wrong"), std::string::npos) << out;
    EXPECT_EQ(out.find(qvtest::SnmpAgent::kPrivPassphrase), std::string::npos) << out;
}

TEST_F(SnmpV3CommandTest, MisuseOfTheUserOptions)
{
    // Each line has one mistake: no user, authPriv without a privacy phrase, a protocol name that
    // is not taken, an unknown level, and a phrase of seven characters where SNMPv3 asks for at
    // least eight. Status 2 sets these apart from a request that failed, which gives 1.
    for (const char* args : {"snmp get -v 3 127.0.0.1 1.3.6.1.2.1.1.1.0",
                             "snmp get -v 3 -u u -l authPriv -A auth-phrase 127.0.0.1 1.3.6.1.2.1.1.1.0",
                             "snmp get -v 3 -u u -a SHA256 -A auth-phrase 127.0.0.1 1.3.6.1.2.1.1.1.0",
                             "snmp get -v 3 -u u -l everything 127.0.0.1 1.3.6.1.2.1.1.1.0",
                             "snmp get -v 3 -u u -A seven77 127.0.0.1 1.3.6.1.2.1.1.1.0"}) {
        std::string out;
        EXPECT_EQ(Run(args, &out), 2) << args << "\n" << out;
    }
}

// Reads what the child wrote until the text appears or the time runs out.
bool ReadUntil(int fd, std::string* text, const std::string& wanted, int ms)
{
    // The end is fixed once, so output that trickles in cannot stretch the wait beyond ms.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The search covers all text gathered so far, including that of earlier calls. A text split
    // over two reads is therefore found, and one that has already arrived needs no further read.
    while (text->find(wanted) == std::string::npos) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) != 1) return false;
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        // Nothing more can come once the child has closed its end. What was read before stays in
        // text for the failure message.
        if (n <= 0) return false;
        text->append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Encodes one BER element: tag, length, contents. The length is a single byte, which in BER holds
// for contents of up to 127 bytes; the largest element built below has 58.
std::vector<uint8_t> Tlv(uint8_t tag, std::vector<uint8_t> c)
{
    std::vector<uint8_t> out{tag, static_cast<uint8_t>(c.size())};
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Joins elements side by side without framing them; the Tlv around the result makes them one
// element.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The program is forked here and not run through RunHost, because the test needs its process ID
// for the interrupt and its output while it is still running.
TEST(SnmpTrapsCommandTest, PrintsATrapAndEndsOnInterrupt)
{
    qvtest::TempRoot root;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::setenv("QVPLATFORM_ROOT", root.Path().c_str(), 1);
        // Port 0 lets the system pick a free port, so the test has to learn the number from the
        // program's first line. Both output streams go into the pipe, so an error message also
        // ends up in the text.
        std::string program = qvtest::BinDir() + "/qvhost";
        ::execl(program.c_str(), program.c_str(), "snmp", "traps", "--port", "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string text;
    // The bounds below only keep a hung program from hanging the test: a loaded machine may start it slowly.
    bool listening = ReadUntil(pipeFds[0], &text, "\n", 60000);
    int port = 0;
    if (listening) port = std::atoi(text.substr(text.find("port ") + 5).c_str());
    // An assertion would leave the test here with the child still running. With port 0 the trap is
    // skipped, but the child is still interrupted and reaped below.
    EXPECT_GT(port, 0) << text;
    if (port > 0) {
        // An SNMPv1 trap with one binding, from a socket of this test.
        std::vector<uint8_t> name = {0x2b, 6, 1, 2, 1, 1, 5, 0};
        // Built from the inside out: the name and the value make one binding, the inner 0x30 wraps
        // that binding and the outer one the list of bindings.
        std::vector<uint8_t> trap = Tlv(0xA4, Cat({Tlv(0x06, {0x2b, 6, 1, 4, 1, 0x81, 0xfd, 0x59, 9}),
                                                  Tlv(0x40, {127, 0, 0, 1}), Tlv(0x02, {6}), Tlv(0x02, {1}),
                                                  Tlv(0x43, {1}),
                                                  Tlv(0x30, Tlv(0x30, Cat({Tlv(0x06, name), Tlv(0x04, {'j', 'a', 'm'})})))}));
        std::vector<uint8_t> message = Tlv(0x30, Cat({Tlv(0x02, {0}), Tlv(0x04, {'p', 'u', 'b', 'l', 'i', 'c'}), trap}));
        int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(s, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        ::close(s);
        EXPECT_TRUE(ReadUntil(pipeFds[0], &text, "1.3.6.1.2.1.1.5.0 jam\n", 30000)) << text;
        // The sender's port is picked by the system, so only the address before it is checked, in
        // the text read up to the binding's line.
        EXPECT_NE(text.find("trap from 127.0.0.1:"), std::string::npos) << text;
    }
    ::kill(pid, SIGINT);
    // The program ends on the interrupt by itself; one that does not is killed after a minute.
    int status = 0;
    bool ended = false;
    // 600 tries of 100 ms make the minute. WNOHANG returns 0 while the child runs and its process
    // ID once it has ended, which also reaps it.
    for (int i = 0; i < 600 && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "qvhost snmp traps did not end on SIGINT";
    // A program that merely dies of SIGINT has not exited in this sense, so it must catch the
    // signal and return 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(pipeFds[0]);
}

// Pass phrases from files: they work and never stand on the command line.
TEST_F(SnmpV3CommandTest, PassPhrasesFromFiles)
{
    const std::string authFile = root_.Path() + "/auth";
    const std::string privFile = root_.Path() + "/priv";
    // The stream is a temporary, so the file is written and closed by the end of the statement,
    // before the command reads it. The line end after the phrase must not be taken as part of it,
    // or authentication would fail.
    std::ofstream(authFile) << qvtest::SnmpAgent::kAuthPassphrase << "\n";
    std::ofstream(privFile) << qvtest::SnmpAgent::kPrivPassphrase << "\n";
    const std::string args = std::string("snmp get -v 3 -u ") + qvtest::SnmpAgent::kShaUser +
                             " -l authPriv -a SHA --auth-pass-file " + authFile + " -x AES --priv-pass-file " +
                             privFile + " " + Host() + " 1.3.6.1.2.1.1.1.0";
    ASSERT_EQ(args.find(qvtest::SnmpAgent::kAuthPassphrase), std::string::npos);
    ASSERT_EQ(args.find(qvtest::SnmpAgent::kPrivPassphrase), std::string::npos);
    std::string out;
    ASSERT_EQ(Run(args, &out), 0) << out;
    EXPECT_EQ(out, std::string("1.3.6.1.2.1.1.1.0 ") + qvtest::SnmpAgent::kSysDescr + "\n");
}

// "-A -" and "-X -" ask at the terminal with echo off: the phrases typed never come back on it.
TEST_F(SnmpV3CommandTest, PassPhrasesTypedAtTheTerminalAreNotEchoed)
{
    // The child gets a terminal as its standard input and output, and the test holds the other
    // side: what it writes to master is typed, what it reads is what the terminal shows.
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("QVPLATFORM_ROOT", root_.Path().c_str(), 1);
        std::string program = qvtest::BinDir() + "/qvhost";
        std::string host = Host();
        ::execl(program.c_str(), program.c_str(), "snmp", "get", "-v", "3", "-u", qvtest::SnmpAgent::kShaUser, "-l",
                "authPriv", "-a", "SHA", "-A", "-", "-x", "AES", "-X", "-", host.c_str(), "1.3.6.1.2.1.1.1.0",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string text;
    // Typing waits for the prompt, because characters sent while the terminal still echoes would
    // come back and fail the last checks.
    EXPECT_TRUE(ReadUntil(master, &text, "Authentication pass phrase: ", 60000)) << text;
    std::string typed = std::string(qvtest::SnmpAgent::kAuthPassphrase) + "\n";
    EXPECT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_TRUE(ReadUntil(master, &text, "Privacy pass phrase: ", 60000)) << text;
    typed = std::string(qvtest::SnmpAgent::kPrivPassphrase) + "\n";
    EXPECT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // A terminal normally turns a line end into two characters, so only the value is looked for
    // and not a whole line.
    EXPECT_TRUE(ReadUntil(master, &text, qvtest::SnmpAgent::kSysDescr, 60000)) << text;
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    // The text holds everything read from the terminal since the start, so it would show an echo
    // after either prompt.
    EXPECT_EQ(text.find(qvtest::SnmpAgent::kAuthPassphrase), std::string::npos) << text;
    EXPECT_EQ(text.find(qvtest::SnmpAgent::kPrivPassphrase), std::string::npos) << text;
}

}  // namespace
