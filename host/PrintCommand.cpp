// "qvhost print": a PDF printed to an installed printer as an application prints it. The job's DEVMODE starts
// as the application's (the user's default, or a DEVMODE file taken in through the core's convert and merge),
// the FEATURE=OPTION pairs are made as the printing-preferences sheet makes them (constraint rules and
// messages), and the document's pages go through the print core to the printer's rendering plug-in, which
// writes the job. Nothing is saved. Standard output names each spooler job the print produced with its size.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "host/ChangeRules.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/MessageAnswers.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "host/model/StoredSettings.h"
#include "printpdf/PdfPrint.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/PrintDevice.h"
#include "qvplatform/Spooler.h"

namespace qvhost {
namespace {

namespace fs = std::filesystem;

// The settings kinds of the two sheets (as "qvhost settings" saves them): a document's settings are the user's
// printing preferences; what only the printer properties keep is no setting of a document.
constexpr int kUserSettings = 2;
constexpr int kPrinterSettings = 0;

struct PrintRequest {
    std::string printer;
    std::string file;
    std::string output;
    std::string devmodeFile;
    std::string document;
    std::string user;
    std::string computer;
    std::vector<std::string> answers;
    std::vector<FeaturePair> pairs;
};

// A user or computer name the spooler can record: printable, without the separators of account and path names.
void CheckName(const std::string& option, const std::string& name, size_t longest)
{
    if (name.empty() || name.size() > longest)
        throw UsageError(option + " takes a name of 1 to " + std::to_string(longest) + " characters");
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F ||
            std::string_view("\\/:*?\"<>|@").find(static_cast<char>(c)) != std::string_view::npos)
            throw UsageError(option + " \"" + name + "\" holds a character no name may hold");
}

PrintRequest ReadRequest(const Args& all)
{
    PrintRequest r;
    OptionReader reader;
    reader.Text("-o", "OUT", &r.output)
        .Text("--devmode", "FILE", &r.devmodeFile)
        .Text("--doc", "NAME", &r.document)
        .Text("--user", "NAME", &r.user)
        .Text("--host", "NAME", &r.computer);
    AddAnswerOption(reader, &r.answers);
    Args operands = reader.Read(all, 0, Placement::Anywhere);
    if (operands.size() < 2) throw UsageError("print needs a printer and a PDF file");
    r.printer = operands[0];
    r.file = operands[1];
    for (size_t i = 2; i < operands.size(); ++i) r.pairs.push_back(ReadFeaturePair(operands[i]));
    if (!r.user.empty()) CheckName("--user", r.user, 256);
    if (!r.computer.empty()) CheckName("--host", r.computer, 15);
    if (r.document.empty()) r.document = fs::path(r.file).filename().string();
    return r;
}

// The jobs the print produced, in the order they started (job ids grow), as they ended.
class JobsOfThePrint {
public:
    JobsOfThePrint()
    {
        qvp::SetJobEndListener([this](const qvp::EndedJob& job) { ended_.push_back(job); });
    }
    ~JobsOfThePrint() { qvp::SetJobEndListener({}); }
    JobsOfThePrint(const JobsOfThePrint&) = delete;
    JobsOfThePrint& operator=(const JobsOfThePrint&) = delete;

    std::vector<qvp::EndedJob> InOrder() const
    {
        std::vector<qvp::EndedJob> jobs = ended_;
        std::stable_sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return jobs;
    }
    bool AllDelivered() const
    {
        return std::all_of(ended_.begin(), ended_.end(), [](const auto& job) { return job.delivered; });
    }

private:
    std::vector<qvp::EndedJob> ended_;
};

// Where -o sends the jobs: job 1 to OUT, job n to "OUT.n", as the platform's redirection names them. Files that
// a failed print made are removed again.
class OutputFiles {
public:
    OutputFiles(const std::string& printer, const std::string& output) : printer_(qvp::ToUtf16(printer))
    {
        if (output.empty()) return;
        const fs::path out = fs::absolute(output);
        std::error_code error;
        if (!fs::is_directory(out.parent_path(), error))
            throw std::runtime_error("no folder " + out.parent_path().string() + " for " + output);
        if (fs::is_directory(out, error)) throw std::runtime_error(output + " is a folder");
        given_ = output;
        // The folder becomes reachable for the platform; the file is named by its host path.
        if (qvp::ImportHostPath(out.parent_path().string()).empty())
            throw std::runtime_error("cannot reach the folder of " + output);
        windows_ = qvp::ToUtf16(out.string());
        qvp::RedirectJobs(printer_, windows_);
    }
    ~OutputFiles()
    {
        if (!windows_.empty()) qvp::EndJobRedirection(printer_);
    }
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // The name a job's destination is shown by: OUT and "OUT.n" as given, a port by its name.
    std::string Shown(const std::u16string& destination) const
    {
        if (!windows_.empty() && destination.compare(0, windows_.size(), windows_) == 0)
            return given_ + qvp::ToUtf8(destination.substr(windows_.size()));
        return qvp::ToUtf8(destination);
    }
    // After a failed print: no file of it stays.
    void RemoveMade(const std::vector<qvp::EndedJob>& jobs) const
    {
        if (windows_.empty()) return;
        std::error_code ignored;
        for (const qvp::EndedJob& job : jobs) {
            if (!job.delivered) continue;
            const std::string path = qvp::MapPath(job.destination);
            if (!path.empty()) fs::remove(path, ignored);
        }
    }

private:
    std::u16string printer_;
    std::string given_;
    std::u16string windows_;
};

// The job's DEVMODE: the application's own from a file, taken in through the core's convert and merge with the
// user-interface plug-in, or else what the printer keeps for the user; then the pairs made as the printing
// preferences make them. Empty, with the reason on stderr, when the settings are refused.
std::vector<BYTE> JobDevmode(const PrintRequest& r, BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description,
                             HANDLE printer)
{
    std::unique_ptr<BoundManager> application;
    BoundManager* job = &bound;
    std::string error;
    if (!r.devmodeFile.empty()) {
        const std::vector<BYTE> given = ReadDevmodeFile(r.devmodeFile);
        std::unique_ptr<qvp::UiPlugIn> plugIn = qvp::UiPlugIn::ForPrinter(printer, &error);
        if (!plugIn) {
            std::cerr << "\"" << r.printer << "\" has no user-interface plug-in to take in " << r.devmodeFile
                      << (error.empty() ? std::string() : ": " + error) << "\n";
            return {};
        }
        std::string note;
        const std::vector<BYTE> merged =
            bound.Core().TakeInDevmodeWith(plugIn->Object(), printer, qvp::ToUtf16(r.printer),
                                           reinterpret_cast<const DEVMODEW*>(given.data()),
                                           static_cast<DWORD>(given.size()), /*merge=*/true, &error, &note);
        if (merged.empty()) {
            std::cerr << r.devmodeFile << " " << error << "; nothing is printed\n";
            return {};
        }
        if (!note.empty()) std::cerr << r.devmodeFile << " " << note << "\n";
        application = bound.ReopenOver(printer, merged, &error);
        if (!application || FAILED(application->Manager().Initialize(1))) {
            std::cerr << "the settings of " << r.devmodeFile << " cannot be read"
                      << (error.empty() ? std::string() : ": " + error) << "\n";
            return {};
        }
        job = application.get();
    } else {
        // As the printing preferences open: the user's kind of settings is loaded.
        Qvpf::CDeviceModelMgr& manager = bound.Manager();
        manager.LoadSettings(manager.GetPrinter(), kUserSettings, /*markLoaded=*/true, /*force=*/false);
    }
    StoredSettings& store = job->Settings();
    const bool made = MakeSheetChanges(*job, description, r.pairs, [&](const std::string& feature) -> std::string {
        if (store.Keeps(feature.c_str(), kUserSettings) || !store.Keeps(feature.c_str(), kPrinterSettings)) return {};
        return "\"" + feature + "\" is a printer property, not a setting of a document";
    });
    if (!made) return {};
    const DEVMODEW* devmode = job->Core().Devmode();
    const BYTE* bytes = reinterpret_cast<const BYTE*>(devmode);
    return std::vector<BYTE>(bytes, bytes + job->Core().DevmodeSize());
}

int Print(const PrintRequest& r)
{
    std::error_code error;
    if (!fs::is_regular_file(r.file, error)) {
        std::cerr << "qvhost print: no file " << r.file << "\n";
        return 1;
    }
    std::string why;
    // A document the walker refuses is refused before any job starts.
    if (qvp::pdf::PageCount(r.file, &why) < 0) {
        std::cerr << "qvhost print: " << r.file << " cannot be printed: " << why << "\n";
        return 1;
    }
    UseMessageBoxAnswers(r.answers);
    return WithPrinterCore(r.printer, [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description,
                                          HANDLE handle, qvp::CoreKind kind) {
        if (kind != qvp::CoreKind::Unidrv) {
            std::cerr << "qvhost print: the driver of \"" << r.printer
                      << "\" runs under the PostScript core, which loads no rendering plug-in\n";
            return 1;
        }
        const std::vector<BYTE> devmode = JobDevmode(r, bound, description, handle);
        if (devmode.empty()) return 1;

        OutputFiles files(r.printer, r.output);
        JobsOfThePrint jobs;
        bool printed = false;
        {
            qvp::PrintDeviceOptions options;
            options.printer = qvp::ToUtf16(r.printer);
            options.devmode = reinterpret_cast<const DEVMODEW*>(devmode.data());
            options.devmodeSize = static_cast<DWORD>(devmode.size());
            std::unique_ptr<qvp::PrintDevice> device = qvp::PrintDevice::Open(options, &why);
            if (device) {
                // The plug-in makes copies, collation and the rest from the job's settings, as a printer
                // driver does: each page is sent once.
                qvp::pdf::PrintOptions print;
                print.deviceCopies = true;
                printed = qvp::pdf::PrintFile(*device, r.file, qvp::ToUtf16(r.document), print, &why);
            }
            // The device ends here: a plug-in may still end jobs of its own as it is disabled.
        }
        const std::vector<qvp::EndedJob> ended = jobs.InOrder();
        if (!printed || !jobs.AllDelivered()) {
            files.RemoveMade(ended);
            std::cerr << "qvhost print: " << (why.empty() ? "a job of the print was not delivered" : why) << "\n";
            return 1;
        }
        for (const qvp::EndedJob& job : ended) std::cout << files.Shown(job.destination) << " " << job.bytes << "\n";
        return 0;
    });
}

int Run(const Args& all)
{
    const PrintRequest request = ReadRequest(all);
    // The job is submitted by this user on this computer: the process stands for them, as a client does.
    if (!request.user.empty()) setenv("QVPLATFORM_USER", request.user.c_str(), 1);
    if (!request.computer.empty()) setenv("QVPLATFORM_COMPUTER", request.computer.c_str(), 1);
    return Print(request);
}

Registration reg(
    {"print", "print a PDF to an installed printer as an application does",
     std::string("usage: qvhost print PRINTER FILE.pdf [-o OUT] [--devmode FILE] [--doc NAME] [--user NAME]\n"
                 "                     [--host NAME] [--answer yes|no|ok|cancel ...] [FEATURE=OPTION ...]\n"
                 "  prints the document through the print core to the printer's rendering plug-in, with the\n"
                 "  user's default settings (--devmode: an application's DEVMODE file instead, taken in through\n"
                 "  the core's convert and merge) changed by the pairs as the printing preferences change them\n"
                 "  (constraint rules and their messages; nothing is saved). The job goes to the printer's port,\n"
                 "  or with -o to the file OUT (further jobs the plug-in opens to OUT.2, OUT.3 ...).\n"
                 "  --doc: the document's name (default: the file's name); --user, --host: who submits the job\n"
                 "  (default: the platform's user and computer).\n"
                 "  One line per spooler job the print produced: its destination and its size in bytes.\n"
                 "  Exit 0 when every job was delivered; 1 when the printer, the document or a setting was\n"
                 "  refused or the job failed (files made under -o are removed); 2 for usage errors.\n") +
         kAnswerHelp,
     Run});

}  // namespace
}  // namespace qvhost
