// "qvhost snmp": GET and walk requests through the device plug-in's SNMP stack (its own codec for
// versions 1 and 2c, Net-SNMP for SNMPv3), to see what an agent answers exactly as the plug-in will,
// and a trap listener that prints traps as they arrive. This code and the stack it links (with Net-SNMP
// and the TLS library behind it) form the module libqvhostsnmp.so, which qvhost loads only when the
// command runs (SnmpLauncher.cpp): linked into the program, their loading and symbol resolution would
// slow the start of every other command.
#include <signal.h>

#include <iostream>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgsVarBindList.h"
#include "devplugin/net/MgcNetworkService.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/ObserverInvoker.h"
#include "devplugin/snmp/RequestSession.h"
#include "devplugin/snmp/SessionDispatcher.h"
#include "devplugin/snmp/TrapSession.h"
#include "host/Command.h"
#include "host/CommandLine.h"

namespace qvhost {
namespace {

struct Options {
    SnmpOptions snmp;
    std::string host;
    uint16_t port = 161;
    std::vector<std::string> oids;
};

Options Parse(const Args& args, size_t first)
{
    Options o;
    o.snmp.community = "public";
    o.snmp.auth = 1;  // MD5
    o.snmp.priv = 1;  // DES
    OptionReader reader;
    AddSnmpOptions(reader, &o.snmp);
    Args operands = reader.Read(args, first, Placement::First);
    ReadPassphrases(&o.snmp);
    SnmpOptions& v3 = o.snmp;
    if (v3.version == 2) {
        if (v3.user.empty()) throw UsageError("-v 3 needs a user (-u)");
        if (v3.level < 0) v3.level = v3.privPassphrase.empty() ? (v3.authPassphrase.empty() ? 0 : 1) : 2;
        if (v3.level >= 1 && v3.authPassphrase.empty())
            throw UsageError("this security level needs -A or --auth-pass-file");
        if (v3.level == 2 && v3.privPassphrase.empty()) throw UsageError("authPriv needs -X or --priv-pass-file");
    }
    if (operands.empty()) throw UsageError("missing HOST");
    const HostPort address = ReadHostPort(operands[0], 161);
    o.host = address.host;
    o.port = address.port;
    o.oids.assign(operands.begin() + 1, operands.end());
    if (o.oids.empty()) throw UsageError("missing OID");
    return o;
}

int Fail(const std::string& what)
{
    std::cerr << "qvhost snmp: " << what << "\n";
    return 1;
}

std::string ValueText(const IMgsSnmpValue* value)
{
    if (value == nullptr) return "";
    int status = 0;
    CMgcReleasePtr<CMgcByteString> text(value->to_string(&status));
    return text ? text->c_str() : "";
}

// The target of the options: a community for versions 1 and 2c, a user for version 3.
IMgsSnmpTarget* MakeTarget(const SnmpOptions& o)
{
    if (o.version != 2) {
        IMgsCommunityTarget* community = mgs_create_community_target(nullptr);
        if (community != nullptr) community->set_community(o.community.c_str());
        return community;
    }
    IMgsUsmTarget* usm = mgs_create_usm_target(nullptr);
    if (usm == nullptr) return nullptr;
    usm->set_user_name(o.user.c_str());
    usm->set_security_level(o.level);
    usm->set_auth_protocol(o.level >= 1 ? o.auth : 0);
    usm->set_priv_protocol(o.level == 2 ? o.priv : 0);
    usm->set_auth_passphrase(o.authPassphrase.c_str());
    usm->set_priv_passphrase(o.privPassphrase.c_str());
    return usm;
}

struct Request {
    // The dispatcher hands community targets to the own stack and user targets to Net-SNMP.
    CMgcReleasePtr<SessionDispatcher> session{mgs_create_session_dispatcher(nullptr)};
    CMgcReleasePtr<IMgsSnmpTarget> target;

    explicit Request(const Options& o) : target(MakeTarget(o.snmp))
    {
        int status = 0;
        if (!target || !session) throw std::bad_alloc();
        CMgcReleasePtr<IMgcNetworkAddress> address(
            mgc_create_network_address_from_text(o.host.c_str(), o.port, &status));
        if (!address || status != MGC_OK)
            throw UsageError("'" + o.host + "' is not a numeric address: " + StatusText(status));
        target->set_version(o.snmp.version);
        target->set_timeout(o.snmp.timeout);
        target->set_retries(o.snmp.retries);
        target->set_max_message_size(1472);  // one unfragmented datagram on Ethernet
        target->set_address(address.get());
    }

    // Sends a PDU of the type for the OIDs; 0 and the answer, or the status.
    int Send(int type, const std::vector<std::string>& oids, CMgcReleasePtr<IMgsPdu>& pdu)
    {
        pdu.reset(mgs_create_pdu(nullptr));
        pdu->set_type(type);
        for (const std::string& text : oids) {
            int status = 0;
            IMgsOid* oid = mgs_create_oid(text.c_str(), &status);
            if (oid == nullptr || oid->get_length() < 2) {
                if (oid != nullptr) oid->destroy();
                throw UsageError("bad OID '" + text + "'");
            }
            pdu->append(oid, nullptr);
        }
        return session->send_sync(pdu.get(), target.get());
    }
};

// Whether b comes after a in the agent's (numeric) order of sub-ids.
bool After(const IMgsOid* a, const IMgsOid* b)
{
    size_t na = a->get_length(), nb = b->get_length();
    for (size_t i = 0; i < na && i < nb; ++i) {
        int status = 0;
        uint32_t x = a->get_index_subid(i, &status), y = b->get_index_subid(i, &status);
        if (x != y) return y > x;
    }
    return nb > na;
}

std::string OidOf(IMgsVarBind* binding) { return binding->get_oid() != nullptr ? binding->get_oid()->c_str() : ""; }

std::vector<std::string> StripDots(std::vector<std::string> oids)
{
    for (std::string& s : oids)
        if (!s.empty() && s[0] == '.') s.erase(0, 1);
    return oids;
}

// "1 value", "3 values".
std::string Count(size_t n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

int Get(const Options& o)
{
    Request request(o);
    CMgcReleasePtr<IMgsPdu> pdu;
    int status = request.Send(MGS_PDU_GET, StripDots(o.oids), pdu);
    if (status != MGC_OK) return Fail(StatusText(status));
    if (pdu->get_error_status() != 0)
        return Fail(StatusText(mgs_agent_answer_status(pdu->get_error_status())) +
                    ": the agent answered error-status " + std::to_string(pdu->get_error_status()) + " at index " +
                    std::to_string(pdu->get_error_index()));
    IMgsVarBindList* list = pdu->get_varbind_list();
    bool missing = false;
    const size_t answered = list != nullptr ? list->count() : 0;
    for (size_t i = 0; i < answered; ++i) {
        IMgsVarBind* b = list->get_at(i);
        std::cout << OidOf(b) << " " << ValueText(b->get_value()) << "\n";
        missing = missing || mgs_is_exception(b->get_value());
    }
    // An agent answers one value per OID asked; another count means the values cannot be matched to
    // the OIDs by their order, so the answer is not taken as complete.
    const size_t asked = o.oids.size();
    if (answered != asked)
        return Fail("the answer holds " + Count(answered, "value") + " where " + Count(asked, "OID") +
                    (asked == 1 ? " was" : " were") + " asked for");
    return missing ? Fail(StatusText(MGC_E_NOTAVAILABLE) + ": the agent has no such object") : 0;
}

int Walk(const Options& o)
{
    if (o.oids.size() != 1) throw UsageError("walk takes one OID");
    std::string root = StripDots(o.oids)[0];
    Request request(o);
    int status = 0;
    CMgcReleasePtr<IMgsOid> rootOid(mgs_create_oid(root.c_str(), &status));
    if (!rootOid) throw UsageError("bad OID '" + root + "'");
    CMgcReleasePtr<IMgsOid> previous(rootOid->clone(&status));
    std::string next = root;
    for (;;) {
        CMgcReleasePtr<IMgsPdu> pdu;
        status = request.Send(MGS_PDU_GETNEXT, {next}, pdu);
        if (status != MGC_OK) return Fail(StatusText(status));
        // Version 1 agents end the walk with noSuchName, version 2c agents with endOfMibView.
        if (pdu->get_error_status() == 2 && o.snmp.version == 0) return 0;
        if (pdu->get_error_status() != 0)
            return Fail(StatusText(mgs_agent_answer_status(pdu->get_error_status())) +
                        ": the agent answered error-status " + std::to_string(pdu->get_error_status()));
        IMgsVarBind* b = pdu->get_varbind_list() != nullptr ? pdu->get_varbind_list()->get_at(0) : nullptr;
        if (b == nullptr || b->get_oid() == nullptr) return Fail(StatusText(MGS_E_DECODE) + ": an answer without binding");
        if (b->get_value() != nullptr && b->get_value()->get_type() == MGS_TYPE_END_OF_MIB_VIEW) return 0;
        if (rootOid->compare_oid(b->get_oid(), &status) != MGS_OID_PREFIX_OF_ARGUMENT) return 0;
        // An agent that does not move forward would keep the walk going for ever.
        if (!After(previous.get(), b->get_oid()))
            return Fail(StatusText(MGS_E_DECODE) + ": the agent answered " + OidOf(b) + " out of order");
        std::cout << OidOf(b) << " " << ValueText(b->get_value()) << "\n";
        next = OidOf(b);
        previous->copy_from(b->get_oid());
    }
}

// Prints each trap as one block: the sender, the PDU type, then one line per binding.
class TrapPrinter : public IMgsObserver {
public:
    void notify(IMgsSnmpPacket* packet) override
    {
        if (packet == nullptr) return;
        std::lock_guard<std::mutex> hold(m_lock);
        IMgsSnmpTarget* from = packet->get_target();
        IMgcNetworkAddress* sender = from != nullptr ? from->get_address() : nullptr;
        std::cout << "trap from " << (sender != nullptr && sender->get_text() != nullptr ? sender->get_text() : "?");
        if (sender != nullptr) std::cout << ":" << sender->get_port();
        IMgsPdu* pdu = packet->get_pdu();
        std::cout << " (version " << (from != nullptr && from->get_version() == 1 ? "2c" : "1") << ")\n";
        IMgsVarBindList* list = pdu != nullptr ? pdu->get_varbind_list() : nullptr;
        for (size_t i = 0; list != nullptr && i < list->count(); ++i) {
            IMgsVarBind* b = list->get_at(i);
            std::cout << "  " << OidOf(b) << " " << ValueText(b->get_value()) << "\n";
        }
        std::cout.flush();
    }

private:
    std::mutex m_lock;
};

int Traps(const Args& args)
{
    int port = 162;
    Args operands = OptionReader().Number("--port", "port", 0, 65535, &port).Read(args, 1, Placement::Anywhere);
    if (!operands.empty()) throw UsageError("unexpected argument '" + operands[0] + "'");
    // The listener's threads inherit this mask, so the interrupt reaches the waiting main thread.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    int status = 0;
    CMgcReleasePtr<TrapSession> session(
        mgs_create_trap_session(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, static_cast<uint16_t>(port), &status));
    if (!session) return Fail("cannot listen on UDP port " + std::to_string(port) + ": " + StatusText(status));
    TrapPrinter printer;
    session->attach(&printer);
    IMgcNetworkAddress* local = nullptr;
    if (session->get_local_address(&local) == MGC_OK && local != nullptr) {
        std::cout << "listening on UDP port " << local->get_port() << "\n" << std::flush;
        local->destroy();
    }
    session->start();
    int signal = 0;
    sigwait(&stop, &signal);
    session->cancel();
    session->join();
    session->detach(&printer);
    return 0;
}

int Run(const Args& args)
{
    if (args.empty()) throw UsageError("missing subcommand");
    // The host links the plug-in's library directly, so it starts it as loading the plug-in would.
    CMgcLibraryScope library;
    if (!library.ok()) return Fail(StatusText(MGC_E_OUTOFMEMORY));
    if (args[0] == "get") return Get(Parse(args, 1));
    if (args[0] == "walk") return Walk(Parse(args, 1));
    if (args[0] == "traps") return Traps(args);
    throw UsageError("unknown subcommand '" + args[0] + "'");
}

}  // namespace
}  // namespace qvhost

// The module's one entry: runs "qvhost snmp" with the words after "snmp". A misuse of the command line
// throws qvhost::UsageError, which the program reports with the command's usage.
extern "C" __attribute__((visibility("default"))) int QvHostSnmpCommand(const qvhost::Args& args)
{
    return qvhost::Run(args);
}
