// "qvhost ddd": writes binary render descriptions from their readable source, and reads them back as the
// rendering plug-in does.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/ddd/DescriptionDump.h"
#include "host/ddd/DescriptionSource.h"
#include "render/description/DescriptionData.h"

namespace qvhost {
namespace {

namespace fs = std::filesystem;

// Tests the stream once, at the end: a failed open sets its fail state, the write then does
// nothing, and close adds a failure of its own, so false covers all three steps. An existing file
// is replaced.
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the file only here; left to the destructor, a failure would go
    // unseen.
    file.close();
    return static_cast<bool>(file);
}

// "ddd build SOURCE -o DIR": DIR/NAME.ddd and DIR/NAME.cdd, NAME the source's file name without its extension.
int Build(const Args& args)
{
    std::string outDir;
    OptionReader reader;
    Args sources = reader.Text("-o", "DIR", &outDir).Read(args, 0, Placement::Anywhere);
    if (sources.size() != 1) throw UsageError("build takes one source file");
    // Asks about the last Read, so it has to come after it.
    reader.Require("-o");
    const fs::path source = sources[0];
    std::ifstream in(source);
    if (!in) {
        std::cerr << "cannot read " << source.string() << "\n";
        return 1;
    }
    CompiledDescription compiled;
    // Both outputs are built in memory before anything is written, so a source that fails to parse
    // or compile leaves an earlier pair as it was. The JSON exceptions do not derive from
    // std::invalid_argument, hence the two handlers.
    try {
        compiled = CompileDescription(nlohmann::json::parse(in));
    } catch (const nlohmann::json::exception& e) {
        std::cerr << source.string() << ": " << e.what() << "\n";
        return 1;
    } catch (const std::invalid_argument& e) {
        std::cerr << source.string() << ": " << e.what() << "\n";
        return 1;
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    const fs::path base = fs::path(outDir) / source.stem();
    // Appends rather than replaces an extension, so dots in the name survive: v1.2.json has the
    // stem v1.2 and gives v1.2.ddd, where replace_extension would give v1.ddd. concat changes its
    // path in place, hence the copies of base.
    const fs::path ddd = fs::path(base).concat(".ddd"), cdd = fs::path(base).concat(".cdd");
    // ec is tested first, so neither file is tried when the folder could not be made.
    if (ec || !WriteFile(ddd, compiled.ddd) || !WriteFile(cdd, compiled.cdd)) {
        std::cerr << "cannot write " << ddd.string() << " and " << cdd.string() << "\n";
        return 1;
    }
    std::cout << "wrote " << ddd.string() << " (" << compiled.ddd.size() << " bytes) and " << cdd.string() << " ("
              << compiled.cdd.size() << " bytes)\n";
    return 0;
}

// "ddd dump FILE.ddd": the pair (the ".cdd" beside it) read through the plug-in's reader.
int Dump(const Args& args)
{
    if (args.size() != 1) throw UsageError("dump takes one .ddd file");
    DescriptionFile ddd, cdd;
    if (WORD s = OpenDescriptionPair(HostFile(args[0]), &ddd, &cdd)) {
        std::cerr << "cannot open the render description " << args[0] << " and the .cdd beside it (status " << s
                  << ")\n";
        return 1;
    }
    // The result is held until both files are closed, then decides the exit status.
    const bool whole = DumpDescription(&ddd, &cdd, std::cout);
    CloseDescriptionFile(&cdd);
    CloseDescriptionFile(&ddd);
    return whole ? 0 : 1;
}

struct Subcommand {
    const char* name;
    int (*run)(const Args& rest);
};

constexpr Subcommand kSubcommands[] = {
    {"build", Build},
    {"dump", Dump},
};

// Matches the first word exactly and drops it, so a subcommand finds its own words from index 0.
int Run(const Args& args)
{
    if (args.empty()) throw UsageError("missing subcommand");
    for (const auto& sub : kSubcommands) {
        if (args[0] == sub.name) return sub.run(Args(args.begin() + 1, args.end()));
    }
    throw UsageError("unknown subcommand '" + args[0] + "'");
}

Registration reg({"ddd", "write and read binary render descriptions",
                  "usage: qvhost ddd build SOURCE -o DIR\n"
                  "       qvhost ddd dump FILE.ddd\n"
                  "  build: compile the JSON source into DIR/NAME.ddd and DIR/NAME.cdd (NAME: the source's name)\n"
                  "  dump: read the pair as the rendering plug-in does; one key=value per line\n",
                  Run});

}  // namespace
}  // namespace qvhost
