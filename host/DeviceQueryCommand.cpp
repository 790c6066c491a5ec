// "qvhost device-query": asks a printer's device over SNMP which options are installed and which papers lie in
// its trays, as the "get information" button of the printer properties does, and saves what it wrote as the
// printer properties save (printer data, for every user). The host plays the port monitor here: it tells the
// printer's device-configuration library where the device behind the printer's port is and how to reach it.
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "devplugin/core/MgcStatus.h"
#include "framework/constraints/CstHandler.h"
#include "framework/description/ResourceHandler.h"
#include "framework/devquery/KVRInfomationControl.h"
#include "framework/devquery/KvrInterface.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/DataServices.h"
#include "host/MessageAnswers.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Modules.h"
#include "qvplatform/Scoped.h"
#include "win/module.h"

namespace qvhost {
namespace {

// Holds what Run has parsed: the SNMP settings, the prepared message answers and the two operands.
struct Options {
    SnmpOptions snmp;
    std::vector<std::string> answers;
    std::string printer;
    std::string host;
};

// Copies a text with its terminating NUL into a fixed array whose size N is deduced. A text of N
// characters or more is refused with a UsageError that names the option, so nothing is silently
// shortened.
template <size_t N>
void Field(char (&field)[N], const std::string& value, const char* option)
{
    if (value.size() >= N)
        throw UsageError(std::string(option) + " takes at most " + std::to_string(N - 1) + " characters");
    std::memcpy(field, value.c_str(), value.size() + 1);
}

// The route the library takes to the device behind the printer's port.
QvzKvrRoute MakeRoute(const Options& o)
{
    // Zeroed first, so the bytes after each copied text are defined and a member not set below is
    // 0.
    QvzKvrRoute route{};
    Field(route.address, o.host, "HOST");
    Field(route.community, o.snmp.community, "-c");
    Field(route.userName, o.snmp.user, "-u");
    Field(route.authPassphrase, o.snmp.authPassphrase, "-A");
    Field(route.privPassphrase, o.snmp.privPassphrase, "-X");
    route.version = o.snmp.version;
    route.timeout = o.snmp.timeout;
    route.retries = o.snmp.retries;
    route.securityLevel = o.snmp.level;
    route.authProtocol = o.snmp.auth;
    route.privProtocol = o.snmp.priv;
    return route;
}

// Puts a failed query into words; Query appends that no setting was changed.
std::string FailureText(int32_t status, const std::string& host)
{
    switch (status) {
    case QVZKVR_E_UNREACHABLE: return "the printer at " + host + " does not answer";
    // This status counts as a failure although the printer answered, because Query accepts nothing
    // but QVZKVR_OK.
    case QVZKVR_S_IDENTITYONLY:
        return "the printer at " + host + " answers, but its configuration is not one of this model";
    case QVZKVR_E_INVALIDARG: return "the device-configuration library refused the query's settings";
    case QVZKVR_E_PLUGIN: return "the device plug-in cannot be loaded";
    default:
        // The remaining statuses may carry an SNMP error status. A nonzero result is named in the
        // message; 0 means there is none, and the general text below is used.
        if (const int32_t errorStatus = QvzKvrAgentErrorStatus(status))
            return "the printer at " + host + " refused the query with SNMP error status " +
                   std::to_string(errorStatus) + " (" + mgs_error_status_name(errorStatus) + ")";
        return "the printer's options could not be taken (the query could not be prepared, the device refused "
               "it, or a locked option differs from what the printer reports)";
    }
}

// The printer's port name, as the spooler keeps it; empty when it cannot be read.
std::string PortName(HANDLE printer)
{
    Qvpf::PrinterInfoBuffer info;
    info.printer = printer;
    // Level 2 selects the PRINTER_INFO_2W structure, which has the port name.
    info.level = 2;
    if (!Qvpf::LoadPrinterInfo(&info) || !info.Data()) return std::string();
    const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.Data());
    // The name is converted into a string of its own before info, which holds the data it points
    // into, goes out of scope.
    return p2->pPortName ? Qvpf::WideToAnsi(p2->pPortName) : std::string();
}

// Tells the library where the device is for as long as it lives; the library stays loaded as long.
class PortRoute {
public:
    // Loads the library, finds its entry point and sets the route, in that order. If a step
    // throws, the destructor does not run, so no route is withdrawn that was not set, and module_
    // still releases the library.
    PortRoute(const std::string& library, const std::string& port, const QvzKvrRoute& route) : port_(port)
    {
        // The flag makes the loader look for the library's own dependencies starting in the
        // library's folder.
        module_.reset(LoadLibraryExA(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        if (!module_)
            throw std::runtime_error("the device-configuration library " + library +
                                     " cannot be loaded: " + qvp::ModuleLoadFailure(GetLastError()));
        set_ = reinterpret_cast<QVZKVR_SetPortRoute_t*>(
            reinterpret_cast<void*>(GetProcAddress(module_.get(), "QVZKVR_SetPortRoute")));
        if (!set_) throw std::runtime_error("the device-configuration library cannot be told where the printer is");
        // A refused route is reported as a usage error, since its values come from the command
        // line. Run passes that type on instead of turning it into exit code 1.
        if (set_(port_.c_str(), &route) != QVZKVR_OK)
            throw UsageError("the printer's address or SNMP settings are refused");
    }
    // A null route for the same port takes the setting back. The destructor body runs before the
    // members are destroyed, so the library is still loaded during this call.
    ~PortRoute() { set_(port_.c_str(), nullptr); }
    PortRoute(const PortRoute&) = delete;
    PortRoute& operator=(const PortRoute&) = delete;

private:
    // Keeps the library loaded; set_ points into it and is valid just as long.
    qvp::ScopedModule module_;
    QVZKVR_SetPortRoute_t* set_ = nullptr;
    std::string port_;
};

// Finds the library and port, sets the route, queries, saves and then prints. Each early return
// comes before the save, so a failure up to there keeps nothing.
int Query(BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description, const Options& o)
{
    Qvpf::CDeviceModelMgr& manager = bound.Manager();
    DataServices services(description, manager);
    Qvpf::CDataMgr& data = services.Data();

    const std::string library = Qvpf::GetKvrLibraryPath(&data);
    if (library.empty()) {
        std::cerr << "the printer's model names no device-configuration library in its driver folder\n";
        return 1;
    }
    const std::string port = PortName(manager.GetPrinter());
    if (port.empty()) {
        std::cerr << "the printer's port cannot be read\n";
        return 1;
    }
    // Must exist before the query, which finds the device through it. Being declared before
    // control, it is also destroyed after it.
    PortRoute route(library, port, MakeRoute(o));

    // Taken before the query, because afterwards the settings may already hold the printer's
    // answers and could not serve as the earlier state for SaveSettingsAs.
    const Qvpf::SettingsSnapshot before = AllSettings(manager);
    Qvpf::CKVRInfomationControl control(nullptr, &data);
    std::string address;
    const int32_t result = control.QueryAndReport(&address);
    if (result != QVZKVR_OK) {
        std::cout.flush();
        std::cerr << FailureText(result, o.host) << "; no setting is changed\n";
        return 1;
    }
    SavedSettings saved = SaveSettingsAs(bound, 0, true, 8, "the printer properties", before);
    if (!saved.kept) return 1;
    // The listing reads from the kept settings and not from the manager that was queried, so it
    // shows what was really saved.
    Qvpf::CDeviceModelMgr& kept = saved.kept->Manager();
    // Prints one feature with its kept value; a feature whose value cannot be read is left out
    // without ending the list.
    auto line = [&](const std::string& feature) {
        std::string value;
        if (SUCCEEDED(kept.GetOption(feature, &value)))
            std::cout << feature << "=" << ShownOption(kept, feature, value) << "\n";
    };
    std::cout << "printer address: " << address << "\n";
    std::cout << "installable options:\n";
    // The query's result supplies just the feature names here; line looks each value up again in
    // the kept settings.
    for (const auto& [feature, option] : control.GetPendingOptions()) line(feature);
    std::cout << "tray papers:\n";
    for (const auto& [feature, value] : control.GetTrayPapers()) line(feature);
    return 0;
}

// Checks operands, address and port before a printer is bound, so a mistake on the command line
// changes nothing.
int Run(const Args& all)
{
    Options o;
    OptionReader reader;
    AddSnmpOptions(reader, &o.snmp);
    AddAnswerOption(reader, &o.answers);
    Args operands = reader.Read(all, 0, Placement::Anywhere);
    if (operands.size() != 2) throw UsageError("device-query takes a PRINTER and a HOST[:PORT]");
    // Comes after the operand count, so a wrong call is refused before passphrases are read, and
    // before MakeRoute copies them.
    ReadPassphrases(&o.snmp);
    o.printer = operands[0];
    o.host = operands[1];
    // The second test limits the text to hex digits, dots, colons and brackets. A host name such
    // as "printer" fails at its first letter, so no name lookup is needed.
    if (!Qvpf::IsDeviceAddressText(o.host) ||
        o.host.find_first_not_of("0123456789abcdefABCDEF.:[]") != std::string::npos)
        throw UsageError("HOST must be a numeric IPv4 or IPv6 address, with :PORT ([::1]:PORT for IPv6)");
    // The port is checked here, as the host is: a port the library cannot use is the caller's mistake.
    ReadHostPort(o.host, 161);
    // Set up before the printer is bound, so the answers are in place when the query or the save
    // shows a message.
    UseMessageBoxAnswers(o.answers);
    return WithPrinterBound(o.printer, [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* d) {
        try {
            return Query(bound, d, o);
        } catch (const std::runtime_error& e) {
            // UsageError derives from runtime_error and would be swallowed here. The bare throw
            // passes the original object on with its type intact.
            if (dynamic_cast<const UsageError*>(&e)) throw;
            std::cerr << e.what() << "\n";
            return 1;
        }
    });
}

// Registers the command at program start. The first literal is made a std::string so that + can
// append the shared help texts.
Registration reg(
    {"device-query", "read a printer's installed options and tray papers from its device",
     std::string("usage: qvhost device-query PRINTER HOST[:PORT] [OPTIONS] [--answer ok ...]\n"
                 "  asks the device at HOST (a numeric IPv4 or IPv6 address; [::1]:PORT for IPv6 with a port)\n"
                 "  over SNMP which options are installed and which papers lie in its trays, through the\n"
                 "  printer's device-configuration library, as the printer properties' \"get information\"\n"
                 "  does, and saves what it wrote as the printer properties save (for every user). Prints\n"
                 "  the device's address, then the installable options and the tray papers as now kept,\n"
                 "  one FEATURE=VALUE per line. A device that does not answer, is another model, or reports\n"
                 "  an option the administrator locked to another value (its warning is shown) exits 1 and\n"
                 "  changes nothing.\n"
                 "Options: -v 1|2c|3 -c COMMUNITY -t MS -r RETRIES; for -v 3: -u USER\n"
                 "         -l noAuthNoPriv|authNoPriv|authPriv -a MD5|SHA -A PASSPHRASE -x DES|AES -X PASSPHRASE\n") +
         kPassphraseHelp + kAnswerHelp,
     Run});

}  // namespace
}  // namespace qvhost
