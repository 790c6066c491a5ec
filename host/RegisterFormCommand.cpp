// "qvhost register-form": sends a form file (a job this driver printed to a file) to an installed printer's
// port as a form-registration job, as the form registration button of the printing preferences does: the
// file's own job header is replaced by one made from the printer's current settings for a job of type
// "Form", its page-description data goes unchanged.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/facade/DataMgr.h"
#include "framework/jcl/UICmd_RegisterForm.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "qvplatform/Platform.h"
#include "win/error.h"

namespace qvhost {
namespace {

int Run(const Args& all)
{
    OptionReader reader;
    const Args operands = reader.Read(all, 0, Placement::Anywhere);
    if (operands.size() < 2) throw UsageError("register-form needs a printer name and a form file");
    const std::string& printer = operands[0];
    const std::string& file = operands[1];
    std::vector<FeaturePair> pairs;
    for (size_t i = 2; i < operands.size(); ++i) pairs.push_back(ReadFeaturePair(operands[i]));
    if (!std::filesystem::is_regular_file(file)) {
        std::cerr << "cannot read the form file \"" << file << "\"\n";
        return 1;
    }
    const std::u16string path = qvp::ImportHostPath(file);
    if (path.empty()) {
        std::cerr << "cannot read the form file \"" << file << "\"\n";
        return 1;
    }
    return WithPrinterManager(
        printer,
        [&](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn*) {
            if (!SetFeaturePairs(manager, pairs)) return 1;
            Qvpf::CDataMgr data;
            data.SetDeviceModelMgr(&manager);
            // No prompts: a job that would need the user's account entry at print time is refused.
            Qvpf::CUICmd_RegisterForm command(&data, nullptr, path);
            SetLastError(0);
            if (command.Execute()) return 0;
            switch (const DWORD error = GetLastError()) {
            case ERROR_INVALID_DATA:
                std::cerr << "\"" << file << "\" is no form file: it needs a language-switch line and, after it, "
                          << "page-description data ending with a universal exit in its last 2048 bytes; "
                          << "nothing was sent\n";
                break;
            case ERROR_ARITHMETIC_OVERFLOW:
                std::cerr << "\"" << file << "\" is too large for a form file (4 GiB or more); nothing was sent\n";
                break;
            case ERROR_INVALID_DATATYPE:
                std::cerr << "\"" << file << "\" is a form in "
                          << (command.formLanguage.empty() ? "no named language"
                                                           : "the language " + Quoted(command.formLanguage))
                          << ", but the job's page description language is " << Quoted(command.jobLanguage)
                          << "; nothing was sent\n";
                break;
            case ERROR_CANCELLED:
                std::cerr << "the printer's accounting needs account data entered at print time, which this "
                          << "host cannot ask for; nothing was sent\n";
                break;
            default:
                // The spooler's status of a job that failed at the port says how much of it the printer took.
                std::cerr << "the form could not be sent to \"" << printer << "\" (error " << error << ")";
                if (!command.failureStatus.empty()) std::cerr << ": " << qvp::ToUtf8(command.failureStatus);
                std::cerr << "\n";
            }
            return 1;
        },
        [] { return std::make_unique<Qvpf::CDeviceModelMgrDdm>(); });
}

Registration reg({"register-form", "send a form file to a printer as a form-registration job",
                  "usage: qvhost register-form PRINTER FILE [FEATURE=OPTION ...]\n"
                  "  sends FILE, a job this driver printed to a file, to the printer's port as a form-registration\n"
                  "  job: a new PJL job header (job type \"Form\", the form named after FILE without its folder and\n"
                  "  form-file extension), the file's page-description data from just after its language-switch\n"
                  "  line up to its last universal exit, and a new trailer (a file that ends with its own job\n"
                  "  information trailer keeps it instead). A malformed file, one of 4 GiB or more and a form in\n"
                  "  another language than the job's (\"PDLKind\") are refused before anything is sent. At a TCP\n"
                  "  port the job is sent only when the printer took every byte and then closed the connection;\n"
                  "  otherwise the message says how many bytes it acknowledged.\n"
                  "  FEATURE=OPTION pairs are set for this job only, without constraint resolution.\n",
                  Run});

}  // namespace
}  // namespace qvhost
