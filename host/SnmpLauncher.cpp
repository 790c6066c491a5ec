// "qvhost snmp" as the program sees it: its texts, and the module libqvhostsnmp.so beside the program
// that carries the command's work (SnmpCommand.cpp). The module links the device plug-in's SNMP stack
// and, through it, Net-SNMP and the TLS library; loading them only when the command runs keeps them out
// of the start of every other command.
#include <string>

#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/ModuleCommand.h"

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

int Run(const Args& args) { return RunModuleCommand("libqvhostsnmp.so", "QvHostSnmpCommand", args); }

Registration reg({"snmp", "SNMP GET, walk (versions 1, 2c and 3) and trap listening through the device plug-in",
                  kUsage, Run});

}  // namespace
}  // namespace qvhost
