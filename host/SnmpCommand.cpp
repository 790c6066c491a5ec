// "qvhost snmp": GET and walk requests through the device plug-in's own SNMP version 1 and 2c stack,
// to see what an agent answers exactly as the plug-in will.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgsVarBindList.h"
#include "devplugin/net/MgcNetworkService.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/RequestSession.h"
#include "host/Command.h"

namespace qvhost {
namespace {

constexpr const char* kUsage =
    "usage: qvhost snmp get [-v 1|2c] [-c COMMUNITY] [-t MS] [-r RETRIES] HOST[:PORT] OID...\n"
    "       qvhost snmp walk [-v 1|2c] [-c COMMUNITY] [-t MS] [-r RETRIES] HOST[:PORT] OID\n"
    "HOST is a numeric IPv4 or IPv6 address ([::1]:PORT with a port); the port defaults to 161.\n"
    "Prints one line per binding: the OID, a space and the value. Defaults: -v 1 -c public -t 1000 -r 1.\n";

struct Options {
    int version = 0;
    std::string community = "public";
    int timeout = 1000;
    int retries = 1;
    std::string host;
    uint16_t port = 161;
    std::vector<std::string> oids;
};

int Number(const std::string& text, const char* what, long low, long high)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high)
        throw UsageError(std::string("bad ") + what + " '" + text + "'");
    return static_cast<int>(value);
}

void SplitHost(const std::string& text, Options* o)
{
    std::string port;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) throw UsageError("bad address '" + text + "'");
        o->host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') throw UsageError("bad address '" + text + "'");
            port = text.substr(close + 2);
        }
    } else if (text.find(':') != std::string::npos && text.find(':') == text.rfind(':') &&
               !is_ipx_address_text(text.c_str())) {
        o->host = text.substr(0, text.find(':'));
        port = text.substr(text.find(':') + 1);
    } else {
        o->host = text;  // IPv4, IPv6 without a port, or IPX
    }
    if (!port.empty()) o->port = static_cast<uint16_t>(Number(port, "port", 1, 65535));
}

Options Parse(const Args& args, size_t first)
{
    Options o;
    size_t i = first;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string& flag = args[i];
        if (i + 1 >= args.size()) throw UsageError("missing value after " + flag);
        const std::string& value = args[++i];
        if (flag == "-v") {
            if (value == "1")
                o.version = 0;
            else if (value == "2c")
                o.version = 1;
            else
                throw UsageError("bad version '" + value + "' (1 or 2c)");
        } else if (flag == "-c") {
            o.community = value;
        } else if (flag == "-t") {
            o.timeout = Number(value, "time-out", 1, 600000);
        } else if (flag == "-r") {
            o.retries = Number(value, "retries", 0, 100);
        } else {
            throw UsageError("unknown option " + flag);
        }
    }
    if (i >= args.size()) throw UsageError("missing HOST");
    SplitHost(args[i++], &o);
    for (; i < args.size(); ++i) o.oids.push_back(args[i]);
    if (o.oids.empty()) throw UsageError("missing OID");
    return o;
}

// The library's status as its text, for messages.
std::string StatusText(int status)
{
    const MgcStatusInfo* info = mgc_find_status(status);
    return std::string(info != nullptr ? info->meaning : "unknown status") + " (" + std::to_string(status) + ")";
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

bool IsException(const IMgsSnmpValue* value)
{
    int type = value != nullptr ? value->get_type() : 0;
    return type == MGS_TYPE_NO_SUCH_OBJECT || type == MGS_TYPE_NO_SUCH_INSTANCE || type == MGS_TYPE_END_OF_MIB_VIEW;
}

// An agent's error status as the library's status: the object is not there (noSuchName, noAccess), or
// some other refusal.
int AgentErrorStatus(int errorStatus) { return errorStatus == 2 || errorStatus == 6 ? MGC_E_NOTAVAILABLE : MGS_E_COMM; }

struct Request {
    CMgcReleasePtr<IMgsSession> session{mgs_create_request_session(nullptr)};
    CMgcReleasePtr<IMgsCommunityTarget> target{mgs_create_community_target(nullptr)};

    explicit Request(const Options& o)
    {
        int status = 0;
        CMgcReleasePtr<IMgcNetworkAddress> address(
            mgc_create_network_address_from_text(o.host.c_str(), o.port, &status));
        if (!address || status != MGC_OK)
            throw UsageError("'" + o.host + "' is not a numeric address: " + StatusText(status));
        target->set_version(o.version);
        target->set_community(o.community.c_str());
        target->set_timeout(o.timeout);
        target->set_retries(o.retries);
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

int Get(const Options& o)
{
    Request request(o);
    CMgcReleasePtr<IMgsPdu> pdu;
    int status = request.Send(MGS_PDU_GET, StripDots(o.oids), pdu);
    if (status != MGC_OK) return Fail(StatusText(status));
    if (pdu->get_error_status() != 0)
        return Fail(StatusText(AgentErrorStatus(pdu->get_error_status())) + ": the agent answered error-status " +
                    std::to_string(pdu->get_error_status()) + " at index " + std::to_string(pdu->get_error_index()));
    IMgsVarBindList* list = pdu->get_varbind_list();
    bool missing = false;
    for (size_t i = 0; list != nullptr && i < list->count(); ++i) {
        IMgsVarBind* b = list->get_at(i);
        std::cout << OidOf(b) << " " << ValueText(b->get_value()) << "\n";
        missing = missing || IsException(b->get_value());
    }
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
        if (pdu->get_error_status() == 2 && o.version == 0) return 0;
        if (pdu->get_error_status() != 0)
            return Fail(StatusText(AgentErrorStatus(pdu->get_error_status())) + ": the agent answered error-status " +
                        std::to_string(pdu->get_error_status()));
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

int Run(const Args& args)
{
    if (args.empty()) throw UsageError("missing subcommand");
    if (args[0] == "get") return Get(Parse(args, 1));
    if (args[0] == "walk") return Walk(Parse(args, 1));
    throw UsageError("unknown subcommand '" + args[0] + "'");
}

Registration reg({"snmp", "SNMP version 1 and 2c GET and walk through the device plug-in's stack", kUsage, Run});

}  // namespace
}  // namespace qvhost
