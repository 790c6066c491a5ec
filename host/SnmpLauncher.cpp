// "qvhost snmp" as the program sees it: its texts, and the module libqvhostsnmp.so beside the program
// that carries the command's work (SnmpCommand.cpp). The module links the device plug-in's SNMP stack
// and, through it, Net-SNMP and the TLS library; loading them only when the command runs keeps them out
// of the start of every other command.
#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/Command.h"
#include "host/CommandLine.h"

namespace qvhost {
namespace {

const std::string kUsage =
    std::string(
        "usage: qvhost snmp get [-v 1|2c|3] [OPTIONS] HOST[:PORT] OID...\n"
        "       qvhost snmp walk [-v 1|2c|3] [OPTIONS] HOST[:PORT] OID\n"
        "       qvhost snmp traps [--port N]\n"
        "Options: -c COMMUNITY -t MS -r RETRIES; for -v 3: -u USER -l noAuthNoPriv|authNoPriv|authPriv\n"
        "         -a MD5|SHA -A PASSPHRASE -x DES|AES -X PASSPHRASE\n") +
    kPassphraseHelp +
    std::string(
        "HOST is a numeric IPv4 or IPv6 address ([::1]:PORT with a port); the port defaults to 161.\n"
        "Prints one line per binding: the OID, a space and the value. Defaults: -v 1 -c public -t 1000 -r 1;\n"
        "for -v 3: -l authPriv -a MD5 -x DES when a pass phrase is given, else noAuthNoPriv.\n"
        "traps listens on UDP port N (default 162, 0 for any free port), prints the port, then one block per\n"
        "trap as it arrives, until interrupted.\n");

using Entry = int(const Args&);

int Run(const Args& args)
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    std::string path = (exe.parent_path() / "libqvhostsnmp.so").string();
    // The module stays loaded until the process ends, as a linked library would: the SNMP stack keeps
    // process-wide state (Net-SNMP's among it) that is torn down at exit.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
    auto* entry = reinterpret_cast<Entry*>(dlsym(module, "QvHostSnmpCommand"));
    if (entry == nullptr) throw std::runtime_error(path + " does not export QvHostSnmpCommand");
    return entry(args);
}

Registration reg({"snmp", "SNMP GET, walk (versions 1, 2c and 3) and trap listening through the device plug-in",
                  kUsage, Run});

}  // namespace
}  // namespace qvhost
