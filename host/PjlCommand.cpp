// "qvhost pjl": the PJL job header and trailer of a print job of an installed printer, exactly as the
// rendering plug-in writes them for that job, on standard output.
#include <cstdio>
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

namespace qvhost {
namespace {

int Run(const Args& all)
{
    std::string doc = "Document", user, host;
    OptionReader reader;
    reader.Text("--doc", "NAME", &doc).Text("--user", "NAME", &user).Text("--host", "NAME", &host);
    const Args operands = reader.Read(all, 0, Placement::Anywhere);
    if (operands.empty()) throw UsageError("pjl needs a printer name");
    const std::string& printer = operands[0];
    std::vector<FeaturePair> pairs;
    for (size_t i = 1; i < operands.size(); ++i) pairs.push_back(ReadFeaturePair(operands[i]));
    return WithPrinterManager(
        printer,
        [&](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn*) {
            if (!SetFeaturePairs(manager, pairs)) return 1;
            Qvpf::CJobInfoRecord record;
            if (int failed = FillPrintJobRecord(manager, printer, doc, user, host, &record)) return failed;
            // The render job counts booklet sheets from the pages it has laid out; a header made before any
            // page, as here, carries the value of a job with none.
            int32_t booklet = 0;
            Qvpf::CPJLMaker maker(&manager, &record, &booklet);
            std::string bytes;
            maker.MakeHeader(&bytes);
            maker.MakeTrailer(&bytes);
            if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
                std::cerr << "cannot write the header\n";
                return 1;
            }
            return 0;
        },
        [] { return std::make_unique<Qvpf::CDeviceModelMgrDdm>(); });
}

Registration reg({"pjl", "write the PJL job header and trailer of a print job, as the rendering plug-in does",
                  "usage: qvhost pjl PRINTER [--doc NAME] [--user NAME] [--host NAME] [FEATURE=OPTION ...]\n"
                  "  writes to standard output the bytes of the PJL job header of a print job of the printer,\n"
                  "  followed by the bytes of its trailer, and nothing else. FEATURE=OPTION pairs are set for this\n"
                  "  job only, without constraint resolution. The job's document is NAME (default \"Document\");\n"
                  "  --user and --host are the user and computer that submit it, in place of the platform's.\n"
                  "  Times are the platform's local time (settings \"clock.fixed\" and \"clock.tzoffset\").\n",
                  Run});

}  // namespace
}  // namespace qvhost
