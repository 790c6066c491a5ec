// "qvhost platform": shows and changes the settings of the platform layer (code page, user, locale …).
#include <iostream>

#include "host/Command.h"
#include "qvplatform/Platform.h"

namespace qvhost {
namespace {

// Each subcommand is matched together with its exact argument count, so a known name with too few
// or too many arguments falls through to the usage error at the end: "set NAME" gives two
// arguments where the branch wants three.
int Run(const Args& args)
{
    if (args.empty()) throw UsageError("missing subcommand");
    const std::string& sub = args[0];
    if (sub == "root" && args.size() == 1) {
        std::cout << qvp::Root() << "\n";
        return 0;
    }
    if (sub == "get" && args.size() == 2) {
        auto value = qvp::GetSetting(args[1]);
        if (!value) {
            // The message goes to standard error and the exit code is 1, so a caller that captures
            // standard output gets nothing for a name that is not set.
            std::cerr << "qvhost platform: setting '" << args[1] << "' is not set\n";
            return 1;
        }
        std::cout << *value << "\n";
        return 0;
    }
    if (sub == "set" && args.size() == 3) {
        qvp::SetSetting(args[1], args[2]);
        return 0;
    }
    if (sub == "unset" && args.size() == 2) {
        qvp::DeleteSetting(args[1]);
        return 0;
    }
    throw UsageError("bad arguments");
}

Registration reg({"platform", "show or change the platform layer's settings",
                  "usage: qvhost platform root\n"
                  "       qvhost platform get NAME\n"
                  "       qvhost platform set NAME VALUE\n"
                  "       qvhost platform unset NAME\n",
                  Run});

}  // namespace
}  // namespace qvhost
