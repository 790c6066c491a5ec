// The work of "qvhost rkq": the print-file reader of host/rkq/ behind the command line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/rkq/Dump.h"
#include "host/rkq/Raster.h"
#include "host/rkq/RenderDescription.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "win/spooler.h"

namespace qvhost {
namespace {

// The whole file; throws std::runtime_error naming it when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    // Opened at its end, so that the position tells the size; the seek below goes back to the
    // start before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // A failed open and a failed tellg() both give -1, so one test covers them. An empty file has
    // size 0 and yields an empty vector.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) throw std::runtime_error("cannot read " + path);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw std::runtime_error("cannot read " + path);
    return bytes;
}

// "rkq dump FILE [--data] [--pixels]"
int Dump(const Args& args)
{
    qvrkq::DumpOptions options;
    OptionReader reader;
    // Reading starts at 1 because args[0] is still the subcommand, which Run passes on with the
    // rest.
    Args files =
        reader.Flag("--data", &options.data).Flag("--pixels", &options.pixels).Read(args, 1, Placement::Anywhere);
    if (files.size() != 1) throw UsageError("dump needs one print file");
    std::vector<uint8_t> bytes = ReadFile(files[0]);
    std::string error;
    if (qvrkq::DumpStream(bytes.data(), bytes.size(), options, std::cout, &error)) return 0;
    // Goes to stderr, which keeps the dump on stdout free of messages.
    std::cerr << files[0] << ": " << error << "\n";
    return 1;
}

// The render description of an installed printer: the first ".ddd" among its driver's dependent files, with
// the ".cdd" of the same name beside it (empty when it is missing). Throws std::runtime_error when the printer
// or its description cannot be found.
qvrkq::RenderDescription PrinterDescription(const std::string& printerName)
{
    std::u16string name = qvp::ToUtf16(printerName);
    qvp::ScopedPrinter printer;
    if (!OpenPrinterW(name.c_str(), qvp::Out(printer), nullptr))
        throw std::runtime_error("no printer named \"" + printerName + "\"");
    DWORD needed = 0;
    // Asks only for the size, so its result is ignored; if the driver can't be read, `needed`
    // stays 0 and the next test catches it. Level 3 must match the DRIVER_INFO_3W used below.
    GetPrinterDriverW(printer.get(), nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !GetPrinterDriverW(printer.get(), nullptr, 3, buffer.data(), needed, &needed))
        throw std::runtime_error("the driver of \"" + printerName + "\" cannot be read");
    // The strings lie in the same buffer as the structure, so it must live as long as they are
    // read.
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    // The list is a run of terminated strings closed by an empty one. Each step passes a string
    // and its terminator; a null list gives no pass at all.
    for (const char16_t* file = info->pDependentFiles; file && *file;
         file += std::char_traits<char16_t>::length(file) + 1) {
        std::string path = qvp::MapPath(file);
        if (path.empty()) continue;
        std::string extension = std::filesystem::path(path).extension().string();
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // can have.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".ddd") continue;
        std::vector<uint8_t> cdd;
        std::filesystem::path companion = std::filesystem::path(path).replace_extension(".cdd");
        if (std::filesystem::exists(companion)) cdd = ReadFile(companion.string());
        return qvrkq::RenderDescription(ReadFile(path), std::move(cdd));
    }
    throw std::runtime_error("the driver of \"" + printerName + "\" has no render description (.ddd)");
}

// "WxH" in millimetres.
qvrkq::SheetSize ReadPageSize(const std::string& text)
{
    double w = 0, h = 0;
    char x = 0, rest = 0;
    // The fourth conversion catches trailing text: "210x297" fills three fields, "210x297mm" four,
    // and is refused. Writing !(w > 0) instead of w <= 0 also turns away NaN, which %lf accepts.
    if (std::sscanf(text.c_str(), "%lf%c%lf%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || !(w > 0) ||
        !(h > 0) || w > 10000 || h > 10000)
        throw UsageError("bad page size '" + text + "' for --page (WxH in millimetres, as 210x297)");
    return {w, h};
}

// "rkq render FILE -o DIR [--dpi N] [--printer NAME | --page WxH]"
int Render(const Args& args)
{
    std::string outDir, printer, page;
    int dpi = 0;
    OptionReader reader;
    Args files = reader.Text("-o", "DIR", &outDir)
                     .Number("--dpi", "resolution", 10, 2400, &dpi)
                     .Text("--printer", "NAME", &printer)
                     .Text("--page", "WxH", &page)
                     .Read(args, 1, Placement::Anywhere);
    if (files.size() != 1) throw UsageError("render needs one print file");
    reader.Require("-o");
    if (!printer.empty() && !page.empty()) throw UsageError("give --printer or --page, not both");
    qvrkq::RasterOptions options;
    options.dpi = dpi;
    options.notes = &std::cerr;
    // Declared outside the branch because the callbacks below refer to it and are called during
    // RasterizeStream.
    std::optional<qvrkq::RenderDescription> description;
    if (!printer.empty()) {
        description = PrinterDescription(printer);
        options.paperSize = [&](uint8_t code) { return description->PaperSize(code); };
        options.fontFamily = [&](int code) { return description->FontFace(code); };
    } else if (!page.empty()) {
        const qvrkq::SheetSize size = ReadPageSize(page);
        // Captures the size by value, since the local variable is gone when the callback runs. The
        // paper code is ignored: each sheet gets the size given.
        options.paperSize = [size](uint8_t) { return std::optional<qvrkq::SheetSize>(size); };
    }
    std::vector<uint8_t> bytes = ReadFile(files[0]);
    std::error_code ec;
    // An error is not reported here; if the folder is missing, writing the first page fails and
    // names the path.
    std::filesystem::create_directories(outDir, ec);
    bool written = true;
    try {
        qvrkq::RasterizeStream(bytes.data(), bytes.size(), options, [&](int number, const qvrkq::RasterPage& raster) {
            char name[32];
            // Pads to three digits, so page 7 is page-007.png and page 1000 is page-1000.png; the
            // buffer has room for any int.
            std::snprintf(name, sizeof name, "page-%03d.png", number);
            const std::string path = (std::filesystem::path(outDir) / name).string();
            // The callback returns nothing and so can't stop the run; after a failed write the
            // remaining pages are skipped here and the exit code becomes 1.
            if (!written) return;
            if (!qvrkq::WritePng(raster, path)) {
                std::cerr << "cannot write " << path << "\n";
                written = false;
                return;
            }
            std::cout << path << "\n" << std::flush;
        });
    } catch (const qvrkq::DecodeError& e) {
        // Needed here as well as after the try block, because this path returns early.
        qvrkq::ReleaseDrawingCaches();
        std::cerr << files[0] << ": " << e.what() << "\n";
        return 1;
    }
    qvrkq::ReleaseDrawingCaches();
    return written ? 0 : 1;
}

int Run(const Args& args)
{
    if (args.empty()) throw UsageError("rkq needs dump or render");
    if (args[0] == "dump") return Dump(args);
    if (args[0] == "render") return Render(args);
    throw UsageError("unknown rkq command '" + args[0] + "'");
}

}  // namespace
}  // namespace qvhost

// The launcher asks for this function by name in the module. C linkage keeps the name unmangled
// and default visibility exports it, so a new name must be changed in both places. UsageError
// isn't caught here and passes to the caller.
extern "C" __attribute__((visibility("default"))) int QvHostRkqCommand(const qvhost::Args& args)
{
    return qvhost::Run(args);
}
