// The host's subcommands. Each subcommand group lives in its own file and registers itself here,
// so that adding a group never means editing the dispatcher.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvhost {

using Args = std::vector<std::string>;

// A misuse of the command line: printed with the command's usage, exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    std::string name;     // first word on the command line
    std::string summary;  // one line for "qvhost --help"
    std::string usage;    // full usage text for "qvhost NAME --help"
    std::function<int(const Args&)> run;  // arguments after the name; returns the exit code
};

// Registers a command at start-up; used through a static Registration object in each file.
struct Registration {
    explicit Registration(Command command);
};

const std::vector<Command>& Commands();

}  // namespace qvhost
