// "qvhost dxd": looks at model description files the way the drivers read them.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "framework/description/DXDSingleton.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdDump.h"
#include "framework/description/DxdTree.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "win/spooler.h"

namespace qvhost {
namespace {

// "dxd dump FILE [FILE…]": parses the files as one description (the first starts the tree, each
// further one is added to it) and prints the tree, or the parser's message on failure.
int Dump(const Args& files)
{
    // This check also protects files[0] below, and it stands outside the try so that a misuse
    // leaves through the caller's UsageError path and not as a parser message with exit code 1.
    if (files.empty()) throw UsageError("dump needs at least one description file");
    try {
        Qvpf::CDxdTree tree(HostFile(files[0]));
        for (size_t i = 1; i < files.size(); ++i) tree.AddFile(HostFile(files[i]));
        // Reached after the last file has been added, so a parse failure in a later file prints
        // the message alone and no partial tree.
        Qvpf::DumpTree(tree.GetRoot(), std::cout);
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

// "dxd image FILE [FILE…] -o OUT": parses the files as one description and writes its binary image.
int Image(const Args& args)
{
    std::string out;
    OptionReader reader;
    // Read fills out through the pointer and hands back the remaining operands, so -o may stand
    // between files: "a -o x b" gives the files a and b, in that order, and the output x.
    Args files = reader.Text("-o", "OUT", &out).Read(args, 0, Placement::Anywhere);
    if (files.empty()) throw UsageError("image needs at least one description file");
    reader.Require("-o");
    // Declared before the try because the image is used after it. It starts out null with
    // ReleaseBinaryImage as its deleter, so it is released on every later return; a unique_ptr
    // does not call its deleter while it holds null, as after a parse error.
    std::unique_ptr<Qvpf::DxdBinaryImage, void (*)(Qvpf::DxdBinaryImage*)> image(nullptr, Qvpf::ReleaseBinaryImage);
    try {
        Qvpf::CDxdTree tree(HostFile(files[0]));
        for (size_t i = 1; i < files.size(); ++i) tree.AddFile(HostFile(files[i]));
        image.reset(Qvpf::BuildBinaryImage(tree.GetRoot()));
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    // The output is opened after parsing has succeeded, so a bad description leaves an existing
    // file of that name untouched; from here on its old content is dropped.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image->bytes.data()), static_cast<std::streamsize>(image->bytes.size()));
    // Closing flushes the buffered bytes, and a failure of that flush shows in the stream state.
    // The test below must therefore follow the close; it catches a failed open or write as well.
    file.close();
    if (!file) {
        std::cerr << "cannot write " << out << "\n";
        return 1;
    }
    std::cout << "wrote " << out << ": " << image->GetRowCount() << " rows, " << image->GetStringCount() - 1
              << " texts, " << image->bytes.size() << " bytes\n";
    return 0;
}

// "dxd load PRINTER": loads the printer's description as the drivers do and tells where it came from.
int Load(const Args& args)
{
    if (args.size() != 1) throw UsageError("load needs one printer name");
    std::u16string name = qvp::ToUtf16(args[0]);
    qvp::ScopedPrinter printer;
    if (!OpenPrinterW(name.c_str(), qvp::Out(printer), nullptr)) {
        std::cerr << "no printer named \"" << args[0] << "\"\n";
        return 1;
    }
    int code = 0;
    try {
        Qvpf::CDXDSingleton* holder = Qvpf::CDXDSingleton::GetInstance();
        Qvpf::CDeviceDescription_PlugIn* description = holder->GetDescription(printer.get());
        auto* bin = dynamic_cast<Qvpf::CDeviceDescription_PlugIn_bin*>(description);
        // The cast yields null for a description of another class or for a null one, and the count
        // is then 0 without a call through the pointer.
        DWORD features = bin ? bin->CountMatches(nullptr, nullptr, "*Feature:", false) : 0;
        // Asked after GetDescription, because the answer describes the holder's latest load.
        const bool cached = holder->GetLastLoadSource() == Qvpf::CDXDSingleton::LoadSource::kCache;
        std::cout << "description of \"" << args[0] << "\": " << (cached ? "from the cache" : "parsed") << ", "
                  << features << " features\n";
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << "\n";
        code = 1;
    }
    return code;
}

// One row of the dispatch table: the word that selects the subcommand, and the function that gets
// the arguments after that word and returns the exit code.
struct Subcommand {
    const char* name;
    int (*run)(const Args& rest);
};

// Run searches this table, so a further subcommand needs a row here as well as its lines in the
// usage text below.
constexpr Subcommand kSubcommands[] = {
    {"dump", Dump},
    {"image", Image},
    {"load", Load},
};

int Run(const Args& args)
{
    if (args.empty()) throw UsageError("missing subcommand");
    for (const auto& sub : kSubcommands) {
        // The subcommand's own name is cut off: {"dump", "a", "b"} calls Dump with {"a", "b"}.
        // Starting at begin() + 1 is valid because the empty list was refused above.
        if (args[0] == sub.name) return sub.run(Args(args.begin() + 1, args.end()));
    }
    throw UsageError("unknown subcommand '" + args[0] + "'");
}

Registration reg({"dxd", "read model description files",
                  "usage: qvhost dxd dump FILE [FILE...]\n"
                  "       qvhost dxd image FILE [FILE...] -o OUT\n"
                  "       qvhost dxd load PRINTER\n"
                  "  dump: parse the files (text or binary image) as one model description and print its tree\n"
                  "  image: parse the files as one model description and write its binary image to OUT\n"
                  "  load: load a printer's description as the drivers do; say whether the cache served it\n",
                  Run});

}  // namespace
}  // namespace qvhost
