// The work of "qvhost rkq": the print-file reader of host/rkq/ behind the command line.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/rkq/Dump.h"

namespace qvhost {
namespace {

// The whole file; throws std::runtime_error naming it when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

// "rkq dump FILE [--data] [--pixels]"
int Dump(const Args& args)
{
    qvrkq::DumpOptions options;
    OptionReader reader;
    Args files =
        reader.Flag("--data", &options.data).Flag("--pixels", &options.pixels).Read(args, 1, Placement::Anywhere);
    if (files.size() != 1) throw UsageError("dump needs one print file");
    std::vector<uint8_t> bytes = ReadFile(files[0]);
    std::string error;
    if (qvrkq::DumpStream(bytes.data(), bytes.size(), options, std::cout, &error)) return 0;
    std::cerr << files[0] << ": " << error << "\n";
    return 1;
}

int Run(const Args& args)
{
    if (args.empty()) throw UsageError("rkq needs dump or render");
    if (args[0] == "dump") return Dump(args);
    throw UsageError("unknown rkq command '" + args[0] + "'");
}

}  // namespace
}  // namespace qvhost

extern "C" __attribute__((visibility("default"))) int QvHostRkqCommand(const qvhost::Args& args)
{
    return qvhost::Run(args);
}
