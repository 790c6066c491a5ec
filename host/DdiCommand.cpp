// "qvhost ddi": the DDI calls a PDF document makes through the print core, as the recording rendering plug-in
// receives them, or the document's pages drawn by the engine's fallbacks alone.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <regex>

#include "host/Command.h"
#include "host/CommandLine.h"
#include "printpdf/PdfPrint.h"
#include "qvplatform/Engine.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"

namespace qvhost {
namespace {

// Named as the plug-in in both modes, for a printer as well as for a bare surface.
constexpr char16_t kRecorder[] = u"qvddirec.dll";

// "WxH@DPI" in pixels and dots per inch.
void ReadSurface(const std::string& text, qvp::PrintDeviceOptions* options)
{
    std::smatch m;
    static const std::regex kForm("([0-9]{1,6})x([0-9]{1,6})@([0-9]{1,5})");
    if (!std::regex_match(text, m, kForm)) throw UsageError("--surface takes WxH@DPI, for example 2550x3300@300");
    options->surfaceSize = {ReadNumber(m[1], "surface width", 1, 65536),
                            ReadNumber(m[2], "surface height", 1, 65536)};
    options->dpi = ReadNumber(m[3], "surface resolution", 1, 9600);
}

// "FIRST-LAST", "N" or "FIRST-".
void ReadPages(const std::string& text, qvp::pdf::PrintOptions* options)
{
    std::smatch m;
    static const std::regex kForm("([0-9]{1,6})(-([0-9]{0,6}))?");
    if (!std::regex_match(text, m, kForm)) throw UsageError("--pages takes FIRST-LAST, FIRST- or N");
    options->firstPage = ReadNumber(m[1], "first page", 1, 100000);
    // Group 2 is the dash with whatever follows, group 3 the digits after it. "5" gives 5 to 5,
    // "5-9" gives 5 to 9, and "5-" stores 0 as the last page for the open end. The first page is
    // the lower bound of the last, so "5-3" is refused.
    options->lastPage = !m[2].matched   ? options->firstPage
                        : m[3].length() ? ReadNumber(m[3], "last page", options->firstPage, 100000)
                                        : 0;
}

int Run(const Args& args)
{
    std::string surface, pages, pngDir;
    OptionReader reader;
    Args operands = reader.Text("--surface", "WxH@DPI", &surface)
                        .Text("--pages", "FIRST-LAST", &pages)
                        .Text("--png", "DIR", &pngDir)
                        .Read(args, 0, Placement::Anywhere);
    qvp::PrintDeviceOptions device;
    device.plugIn = kRecorder;
    device.spool = false;
    // Whether a surface is given decides how many operands are due; the PDF is the last one either
    // way, which is why operands.back() serves both.
    if (!surface.empty()) {
        if (operands.size() != 1) throw UsageError("with --surface give one FILE.pdf");
        ReadSurface(surface, &device);
    } else {
        if (operands.size() != 2) throw UsageError("give PRINTER FILE.pdf, or --surface WxH@DPI FILE.pdf");
        device.printer = qvp::ToUtf16(operands[0]);
    }
    const std::string& file = operands.back();
    qvp::pdf::PrintOptions print;
    if (!pages.empty()) ReadPages(pages, &print);
    // Checked before a device is opened, so a wrong path or a folder is reported without touching
    // the printer.
    if (!std::filesystem::is_regular_file(file)) {
        std::cerr << "no file " << file << "\n";
        return 1;
    }

    std::string error;
    // Declared out here because device.devmode will point into it, and the second Open below still
    // reads it.
    std::vector<BYTE> devmode;
    if (!pngDir.empty()) {
        // A plug-in that hooks nothing: the recorder with no HOOK_ flag in its private DEVMODE part, which
        // is the part's last DWORD.
        auto probe = qvp::PrintDevice::Open(device, &error);
        if (!probe) {
            std::cerr << error << "\n";
            return 1;
        }
        const DEVMODEW* dm = probe->Devmode();
        // The driver's private bytes follow the public structure, so both sizes are needed to copy
        // the whole block; the copy outlives the probe.
        devmode.assign(reinterpret_cast<const BYTE*>(dm),
                       reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
        // Relies on the flags staying the last DWORD of the block: a field added behind them in
        // the recorder's private part would be cleared instead.
        std::memset(devmode.data() + devmode.size() - sizeof(DWORD), 0, sizeof(DWORD));
        // Taken once the buffer is complete; resizing devmode afterwards would leave this pointer
        // dangling.
        device.devmode = reinterpret_cast<const DEVMODEW*>(devmode.data());
        device.devmodeSize = static_cast<DWORD>(devmode.size());
        std::filesystem::create_directories(pngDir);
    }
    device.spoolTap = [](const BYTE* data, DWORD size) {
        std::cout.write(reinterpret_cast<const char*>(data), size);
    };
    auto printer = qvp::PrintDevice::Open(device, &error);
    if (!printer) {
        std::cerr << error << "\n";
        return 1;
    }
    // The page callback returns nothing, so a failed image is remembered here: the remaining pages
    // are still drawn and the exit status becomes 1 at the end.
    bool pngFailed = false;
    if (!pngDir.empty()) {
        print.pageDrawn = [&](int page) {
            std::string path = (std::filesystem::path(pngDir) / ("page-" + std::to_string(page) + ".png")).string();
            std::string why;
            SURFOBJ* bitmap = printer->PageBitmap();
            if (!bitmap || !qvp::gdi::WritePng(bitmap, path, &why)) {
                std::cerr << "cannot write " << path << ": " << why << "\n";
                pngFailed = true;
            }
        };
    }
    std::string name = std::filesystem::path(file).filename().string();
    // Notes go to stderr, keeping stdout to the recorded calls, and do not change the exit status.
    print.note = [&](const std::string& note) { std::cerr << file << ": " << note << "\n"; };
    if (!qvp::pdf::PrintFile(*printer, file, qvp::ToUtf16(name), print, &error)) {
        // Puts out the calls recorded so far ahead of the error, so the output shows how far the
        // document got.
        std::cout.flush();
        std::cerr << error << "\n";
        return 1;
    }
    return pngFailed ? 1 : 0;
}

Registration reg({"ddi", "the DDI calls a PDF document makes through the print core",
                  "usage: qvhost ddi PRINTER FILE.pdf [--pages FIRST-LAST] [--png DIR]\n"
                  "       qvhost ddi --surface WxH@DPI FILE.pdf [--pages FIRST-LAST] [--png DIR]\n"
                  "  prints one line per DDI call the document's pages make, with its main arguments, as the\n"
                  "  recording rendering plug-in receives them: on the printer's page and settings (no job is\n"
                  "  sent), or on a bare surface of W x H pixels at DPI dots per inch\n"
                  "  --pages: print only these pages (from 1)\n"
                  "  --png: draw each page with the engine's fallbacks alone, as a plug-in that hooks nothing\n"
                  "         would print it, into DIR/page-N.png\n",
                  Run});

}  // namespace
}  // namespace qvhost
