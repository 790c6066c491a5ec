// "qvhost pjl": the PJL job header and trailer of a print job of an installed printer, exactly as the
// rendering plug-in writes them for that job, on standard output; with --render, the whole block the render
// job sends in front of its page data (the special-pages job ticket and the PJL header).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/PjlMaker.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrintJobRecord.h"
#include "host/PrinterDescription.h"
#include "render/output/RenderJobHeader.h"

namespace qvhost {
namespace {

// A special-pages record is a few dozen bytes per page range; a file far beyond any is refused unread.
constexpr size_t kMaxSpecialPagesFile = 1 << 20;

std::vector<BYTE> ReadSpecialPagesFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("--special-pages " + path + ": the file cannot be read");
    std::vector<BYTE> bytes(kMaxSpecialPagesFile + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxSpecialPagesFile)
        throw UsageError("--special-pages " + path + ": the file is larger than any special-pages record");
    return bytes;
}

bool WriteOut(const std::string& bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        std::cerr << "cannot write the header\n";
        return false;
    }
    return true;
}

int Run(const Args& all)
{
    std::string doc = "Document", user, host, specialPages;
    bool render = false;
    OptionReader reader;
    reader.Text("--doc", "NAME", &doc).Text("--user", "NAME", &user).Text("--host", "NAME", &host);
    reader.Flag("--render", &render).Text("--special-pages", "FILE", &specialPages);
    const Args operands = reader.Read(all, 0, Placement::Anywhere);
    if (operands.empty()) throw UsageError("pjl needs a printer name");
    const std::string& printer = operands[0];
    std::vector<FeaturePair> pairs;
    for (size_t i = 1; i < operands.size(); ++i) pairs.push_back(ReadFeaturePair(operands[i]));
    if (!specialPages.empty() && !render) throw UsageError("--special-pages needs --render");
    std::vector<BYTE> blob;
    if (!specialPages.empty()) blob = ReadSpecialPagesFile(specialPages);
    return WithPrinterManager(
        printer,
        [&](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn*) {
            if (!SetFeaturePairs(manager, pairs)) return 1;
            // What the special-pages dialog stores.
            if (!specialPages.empty() && FAILED(manager.SetOptionBinary("SpecialPagesSummary", blob.data(),
                                                                        static_cast<DWORD>(blob.size())))) {
                std::cerr << "the printer has no setting \"SpecialPagesSummary\" that takes " << Quoted(specialPages)
                          << "\n";
                return 1;
            }
            Qvpf::CJobInfoRecord record;
            if (int failed = FillPrintJobRecord(manager, printer, doc, user, host, &record)) return failed;
            // The render job counts booklet sheets from the pages it has laid out; a header made before any
            // page, as here, carries the value of a job with none.
            int32_t booklet = 0;
            std::string bytes;
            if (render) {
                if (!Qvrend::AssembleRenderJobHeader(&manager, &record, &booklet, &bytes)) {
                    std::cerr << "the render job header is empty\n";
                    return 1;
                }
                return WriteOut(bytes) ? 0 : 1;
            }
            Qvpf::CPJLMaker maker(&manager, &record, &booklet);
            maker.MakeHeader(&bytes);
            maker.MakeTrailer(&bytes);
            return WriteOut(bytes) ? 0 : 1;
        },
        [] { return std::make_unique<Qvpf::CDeviceModelMgrDdm>(); });
}

Registration reg(
    {"pjl", "write the PJL job header and trailer of a print job, as the rendering plug-in does",
     "usage: qvhost pjl PRINTER [--doc NAME] [--user NAME] [--host NAME] [--render [--special-pages FILE]]\n"
     "                  [FEATURE=OPTION ...]\n"
     "  writes to standard output the bytes of the PJL job header of a print job of the printer,\n"
     "  followed by the bytes of its trailer, and nothing else. FEATURE=OPTION pairs are set for this\n"
     "  job only, without constraint resolution. The job's document is NAME (default \"Document\");\n"
     "  --user and --host are the user and computer that submit it, in place of the platform's.\n"
     "  Times are the platform's local time (settings \"clock.fixed\" and \"clock.tzoffset\").\n"
     "  --render writes instead the block the render job sends before its pages, and no trailer: the\n"
     "  special-pages job ticket (when \"pfsst_QJTF_SpecialPages\" is \"ON\" and the special pages are\n"
     "  valid), then the PJL header, after the job record has adjusted the settings it decides.\n"
     "  --special-pages FILE sets \"SpecialPagesSummary\" to the file's bytes (a special-pages record).\n",
     Run});

}  // namespace
}  // namespace qvhost
