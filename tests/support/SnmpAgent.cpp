/*
 * Runs a private snmpd process for a test, with its configuration, log and state in a temporary
 * folder. Override lines have to be added before Start, because the configuration is written only
 * there. Start makes up to three attempts, each picking a port, writing the file, forking the
 * agent and probing it until a reply arrives. pid_ is positive while there is a child to end and
 * reap, and Stop relies on that; why_ keeps the reason of the last failure. The destructor stops
 * the agent and then deletes the folder.
 */
#include "support/SnmpAgent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qvtest {
namespace {

// Both the check in Installed and the child's exec use this path, so they agree on which program
// is meant.
constexpr const char* kSnmpd = "/usr/sbin/snmpd";

// GET sysObjectID.0 with community "public", request id 1: enough to learn that the agent answers.
const unsigned char kProbe[] = {0x30, 0x26, 0x02, 0x01, 0x00, 0x04, 0x06, 0x70, 0x75, 0x62, 0x6C, 0x69, 0x63, 0xA0,
                                0x19, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C,
                                0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00, 0x05, 0x00};

// Sends one probe and waits up to 200 ms. Any reply of at least one byte counts; its content is
// not examined.
bool Answers(const std::string& address, int port)
{
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    bool ok = false;
    // A UDP send succeeds even when nobody listens, so only the reply proves that the agent is up.
    if (::sendto(s, kProbe, sizeof(kProbe), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == sizeof(kProbe)) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 200) == 1) {
            unsigned char buffer[1500];
            // poll also wakes for a socket error, so the result of recv decides.
            ok = ::recv(s, buffer, sizeof(buffer), 0) > 0;
        }
    }
    ::close(s);
    return ok;
}

// Whether UDP over IPv6 works on ::1 with that port (not every test machine has IPv6).
bool Ipv6LoopbackFree(int port)
{
    int s = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    // Binding fails both when the machine lacks ::1 and when the port is taken there; either way
    // the agent is then configured for IPv4 alone.
    bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    ::close(s);
    return ok;
}

}  // namespace

// The zeroed address asks for port 0, which lets the system choose a free one, and getsockname
// reads back the choice. The port is released on return, so it is free only for the moment.
// Returns 0 when no port could be bound.
int FreeUdpPort()
{
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

void SnmpAgent::Override(const std::string& oid, const std::string& type, const std::string& value, bool writable)
{
    // The dot before the OID is added here, so callers pass it without one. The value is written
    // as given: text with spaces needs its own quotes, as in the "tray one" row below. Lines add
    // up and are used again by later starts.
    extra_ += std::string("override ") + (writable ? "-rw " : "") + "." + oid + " " + type + " " + value + "\n";
}

bool SnmpAgent::Installed() { return ::access(kSnmpd, X_OK) == 0; }

SnmpAgent::SnmpAgent()
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array. On failure
    // dir_ stays empty and Start reports it.
    char pattern[] = "/tmp/qv-snmpd-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) dir_ = pattern;
}

SnmpAgent::~SnmpAgent()
{
    // The agent writes its log and state into the folder, so it has to be gone before the folder
    // is.
    Stop();
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(dir_, ec);
    }
}

bool SnmpAgent::Start()
{
    if (dir_.empty()) {
        why_ = "no temporary folder for the agent";
        return false;
    }
    // The free port can be taken by someone else before the agent binds it; a few tries settle that.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (TryStart()) return true;
    return false;
}

// One attempt. On true the agent is running as pid_; on false no child is left behind and why_ is
// set.
bool SnmpAgent::TryStart()
{
    port_ = FreeUdpPort();
    ipv6_ = Ipv6LoopbackFree(port_);
    // The agent writes its own state file named like its configuration into the persistent folder.
    std::string conf = dir_ + "/agent.conf";
    std::string persist = dir_ + "/state";
    std::filesystem::create_directories(persist);
    {
        // The inner block closes the stream before the fork, so the agent finds the complete file
        // on disk.
        std::ofstream out(conf);
        out << "[snmp] persistentDir " << persist << "\n"
            << "agentaddress udp:" << address_ << ":" << port_ << (ipv6_ ? ",udp6:[::1]:" + std::to_string(port_) : "")
            << "\n"
            << "rocommunity " << kCommunity << " 127.0.0.1\n"
            << (writeCommunity_.empty() ? std::string() : "rwcommunity " + writeCommunity_ + " 127.0.0.1\n")
            << (ipv6_ ? std::string("rocommunity6 ") + kCommunity + " ::1\n" : "")
            << "sysDescr " << kSysDescr << "\n"
            << "sysObjectID ." << sysObjectId_ << "\n"
            << "sysServices " << kSysServices << "\n"
            << "sysContact " << kSysContact << "\n"
            << "sysLocation bench\n"
            << "override ." << kTable << ".1.1 integer 1\n"
            << "override ." << kTable << ".1.2 integer 2\n"
            << "override ." << kTable << ".2.1 octet_str \"tray one\"\n"
            << "override ." << kTable << ".2.2 octet_str \"tray two\"\n"
            // The users are made at start-up and kept in the agent's state inside the test's folder.
            << "createUser " << kShaUser << " SHA \"" << kAuthPassphrase << "\" AES \"" << kPrivPassphrase << "\"\n"
            << "createUser " << kMd5User << " MD5 \"" << kAuthPassphrase << "\" DES \"" << kPrivPassphrase << "\"\n"
            << "rouser " << kShaUser << " priv\n"
            << "rouser " << kMd5User << " priv\n"
            << extra_;
    }
    // Each attempt truncates the log, so the text quoted in why_ comes from that attempt alone.
    std::string log = dir_ + "/snmpd.log";
    pid_ = ::fork();
    // The child either becomes snmpd or leaves through _exit, which skips the test program's exit
    // handlers and copied stream buffers. The -f option keeps snmpd in the foreground, so pid_ is
    // the agent itself and can be signalled and reaped.
    if (pid_ == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::setenv("SNMP_PERSISTENT_DIR", persist.c_str(), 1);
        ::setenv("MIBS", "", 1);
        // Without the host's own Host Resources tables the overrides serve a printer's rows there.
        if (noHostResources_)
            ::execl(kSnmpd, kSnmpd, "-f", "-Lo", "-C", "-c", conf.c_str(), "-M", "/dev/null", "-I",
                    "-hr_device,hr_storage,hrh_storage,hrh_filesys,hr_print,hr_proc,hr_network,hr_disk,hr_partition,"
                    "hr_filesys,hr_swinst,hr_system",
                    static_cast<char*>(nullptr));
        else
            ::execl(kSnmpd, kSnmpd, "-f", "-Lo", "-C", "-c", conf.c_str(), "-M", "/dev/null",
                    static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) {
        why_ = "fork failed";
        return false;
    }
    // A round takes at most about 250 ms (200 in the probe, 50 asleep), so a silent agent is asked
    // some twenty times.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Answers(address_, port_)) return true;
        int status = 0;
        // An agent that exits early, for instance because its port was taken, ends the wait at
        // once. It is reaped by this call, so pid_ is cleared to keep Stop from signalling a
        // number that may be reused.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Ends an agent that is still running before its log is read; does nothing if it was already
    // reaped.
    Stop();
    std::ifstream in(log);
    why_ = "snmpd did not answer on port " + std::to_string(port_) + ": " +
           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return false;
}

void SnmpAgent::Stop()
{
    // Makes repeated calls harmless, and keeps 0 and -1 away from kill, where they would address
    // whole groups of processes.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Allows about two seconds (100 checks, 20 ms apart) for a normal exit before SIGKILL, after
    // which the wait may block.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace qvtest
