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
