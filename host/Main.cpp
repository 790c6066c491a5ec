// qvhost: the one program a person runs. It stands in for the Windows print core, the spooler and the
// applications that drive the plug-ins.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>

#include "host/Command.h"

namespace qvhost {

namespace {
std::vector<Command>& Table()
{
    static std::vector<Command> table;
    return table;
}

void PrintHelp(std::ostream& out)
{
    out << "usage: qvhost COMMAND [ARGS...]\n"
           "       qvhost COMMAND --help\n\n"
           "commands:\n";
    std::vector<const Command*> sorted;
    for (const auto& c : Table()) sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
    for (const auto* c : sorted) {
        std::string name = c->name;
        name.resize(std::max<size_t>(name.size() + 2, 14), ' ');
        out << "  " << name << c->summary << "\n";
    }
    out << "\nThe platform state lives under $QVPLATFORM_ROOT (default: ~/.local/share/qvplatform).\n";
}
}  // namespace

Registration::Registration(Command command) { Table().push_back(std::move(command)); }

const std::vector<Command>& Commands() { return Table(); }

}  // namespace qvhost

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QV_ADDRESS_SANITIZER)
// Net-SNMP, which the snmp command's module and the device plug-in load, allocates a table of its MIB
// module once per process and never frees it; fontconfig, which lists the screen's fonts (for the windows of
// "ui", and for a printer's font substitutions, set up when it is installed), leaves parts of the configuration it
// loads once per process unreachable. The leak checker of sanitizer builds takes its suppressions from the program
// alone, so they are given here; every other leak is still reported.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:netsnmp_init_mib_internals\nleak:libfontconfig.so\n";
}

// Without this the checker lists the suppression in use at every exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
#endif

int main(int argc, char** argv)
{
    using namespace qvhost;
    Args args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintHelp(std::cerr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp(std::cout);
        return 0;
    }
    const auto& table = Commands();
    auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == args[0]; });
    if (it == table.end()) {
        std::cerr << "qvhost: unknown command '" << args[0] << "' (see 'qvhost --help')\n";
        return 2;
    }
    Args rest(args.begin() + 1, args.end());
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
        std::cout << it->usage;
        return 0;
    }
    try {
        return it->run(rest);
    } catch (const UsageError& e) {
        std::cerr << "qvhost " << it->name << ": " << e.what() << "\n" << it->usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "qvhost " << it->name << ": " << e.what() << "\n";
        return 1;
    }
}
