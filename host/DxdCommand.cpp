// "qvhost dxd": looks at model description files the way the drivers read them.
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "framework/description/DxdDump.h"
#include "framework/description/DxdTree.h"
#include "host/Command.h"
#include "qvplatform/Platform.h"

namespace qvhost {
namespace {

// A file named on the command line: a Windows path (a drive letter and colon, or a leading
// backslash) names a file under the platform root and is passed on as it is; any other is a host
// path, made absolute so that the platform takes it as one and includes are found beside it.
std::u16string HostFile(const std::string& arg)
{
    bool windowsPath = (arg.size() >= 2 && arg[1] == ':') || arg.rfind("\\", 0) == 0;
    if (arg.empty() || windowsPath) return qvp::ToUtf16(arg);
    return qvp::ToUtf16(std::filesystem::absolute(arg).string());
}

// "dxd dump FILE [FILE…]": parses the files as one description (the first starts the tree, each
// further one is added to it) and prints the tree, or the parser's message on failure.
int Dump(const Args& files)
{
    if (files.empty()) throw UsageError("dump needs at least one description file");
    try {
        Qvpf::CDxdTree tree(HostFile(files[0]));
        for (size_t i = 1; i < files.size(); ++i) tree.AddFile(HostFile(files[i]));
        std::cout << Qvpf::DumpTree(tree.GetRoot());
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

struct Subcommand {
    const char* name;
    int (*run)(const Args& rest);
};

constexpr Subcommand kSubcommands[] = {
    {"dump", Dump},
};

int Run(const Args& args)
{
    if (args.empty()) throw UsageError("missing subcommand");
    for (const auto& sub : kSubcommands) {
        if (args[0] == sub.name) return sub.run(Args(args.begin() + 1, args.end()));
    }
    throw UsageError("unknown subcommand '" + args[0] + "'");
}

Registration reg({"dxd", "read model description files",
                  "usage: qvhost dxd dump FILE [FILE...]\n"
                  "  dump: parse the files as one model description and print its tree\n",
                  Run});

}  // namespace
}  // namespace qvhost
