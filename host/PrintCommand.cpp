// "qvhost print": a PDF printed to an installed printer as an application prints it. The job's DEVMODE starts
// as the application's (the user's default, or a DEVMODE file taken in through the core's convert and merge),
// the FEATURE=OPTION pairs are made as the printing-preferences sheet makes them (constraint rules and
// messages), and the document's pages go through the print core to the printer's rendering plug-in, which
// writes the job. Nothing is saved. Standard output names each spooler job the print produced with its size.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "framework/jcl/JobInfoFileName.h"
#include "framework/util/RkqEscapes.h"
#include "framework/util/TextConversion.h"
#include "host/ChangeRules.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/MessageAnswers.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "host/model/StoredSettings.h"
#include "printpdf/PdfPrint.h"
#include "qvplatform/LargeBlocks.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/PrintDevice.h"
#include "qvplatform/Spooler.h"
#include "windows.h"

namespace qvhost {
namespace {

namespace fs = std::filesystem;

// The settings kinds of the two sheets (as "qvhost settings" saves them): a document's settings are the user's
// printing preferences; what only the printer properties keep is no setting of a document.
constexpr int kUserSettings = 2;
constexpr int kPrinterSettings = 0;


// The document events' escapes that announce the job and carry its escape record stream.
constexpr ULONG kAnnounceEscape = Qvpf::kEscapeSetJobAnnounced;
constexpr ULONG kStreamEscape = Qvpf::kEscapeStreamData;

// One escape sent to the device context: CODE[:INPUT[:OUTSIZE]].
struct EscapeStep {
    std::string code;  // as given, for the output line
    ULONG number = 0;
    std::vector<BYTE> input;
    ULONG outSize = 0;
};

// The largest input or output buffer a step may ask for.
constexpr long kMaxEscapeBuffer = 16L << 20;

std::vector<BYTE> ReadWholeFile(const std::string& path, const std::string& what)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error)) throw UsageError("no file " + path + " for " + what);
    if (fs::file_size(path, error) > static_cast<uintmax_t>(kMaxEscapeBuffer))
        throw UsageError(path + " is larger than " + std::to_string(kMaxEscapeBuffer) + " bytes");
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// CODE: decimal, 0x and hexadecimal digits, or four letters read as a big-endian number ("QPDm").
ULONG ReadEscapeCode(const std::string& code)
{
    const auto letters = [&] {
        return code.size() == 4 &&
               std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
    };
    if (letters()) {
        ULONG value = 0;
        for (unsigned char c : code) value = value << 8 | c;
        return value;
    }
    const bool hex = code.size() > 2 && code.compare(0, 2, "0x") == 0;
    const std::string digits = hex ? code.substr(2) : code;
    if (digits.empty() || digits.size() > (hex ? 8u : 10u)) throw UsageError("escape code \"" + code + "\"");
    unsigned long long value = 0;
    for (char c : digits) {
        const int d = hex ? HexValue(static_cast<char>(std::tolower(static_cast<unsigned char>(c)))) : c - '0';
        if (d < 0 || d >= (hex ? 16 : 10)) throw UsageError("escape code \"" + code + "\"");
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
    }
    if (value > 0xFFFFFFFFull) throw UsageError("escape code \"" + code + "\" is larger than 32 bits");
    return static_cast<ULONG>(value);
}

EscapeStep ReadEscapeStep(const std::string& text)
{
    EscapeStep step;
    const size_t first = text.find(':');
    step.code = text.substr(0, first);
    step.number = ReadEscapeCode(step.code);
    if (first == std::string::npos) return step;
    const size_t second = text.find(':', first + 1);
    const std::string input =
        text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (!input.empty() && input[0] == '@') {
        step.input = ReadWholeFile(input.substr(1), "the input of " + step.code);
    } else {
        if (input.size() % 2) throw UsageError("the input of " + step.code + " is no even count of hex digits");
        for (size_t i = 0; i < input.size(); i += 2) {
            const int high = HexValue(input[i]), low = HexValue(input[i + 1]);
            if (high < 0 || low < 0)
                throw UsageError("the input of " + step.code + " holds other than lower-case hex digits");
            step.input.push_back(static_cast<BYTE>(high << 4 | low));
        }
        if (step.input.size() > static_cast<size_t>(kMaxEscapeBuffer))
            throw UsageError("the input of " + step.code + " is too large");
    }
    if (second != std::string::npos)
        step.outSize = static_cast<ULONG>(ReadNumber(text.substr(second + 1), "output size", 0, kMaxEscapeBuffer));
    return step;
}

// Where an escape goes: ExtEscape on a printer's context (the plug-in sees it as DOCUMENTEVENT_ESCAPE first), or
// the device's own escape route (--no-events). Answers the escape's result.
using EscapeSender = std::function<LONG(ULONG number, ULONG inSize, const void* in, ULONG outSize, void* out)>;

EscapeSender ThroughContext(HDC dc)
{
    return [dc](ULONG number, ULONG inSize, const void* in, ULONG outSize, void* out) -> LONG {
        return ExtEscape(dc, static_cast<int>(number), static_cast<int>(inSize), static_cast<LPCSTR>(in),
                         static_cast<int>(outSize), static_cast<LPSTR>(out));
    };
}

EscapeSender ThroughDevice(qvp::PrintDevice& device)
{
    return [&device](ULONG number, ULONG inSize, const void* in, ULONG outSize, void* out) {
        return static_cast<LONG>(device.Escape(number, inSize, in, outSize, out));
    };
}

// Sends the step and writes "CODE RESULT [OUTPUT-HEX]": the output buffer is zero-filled first and shown whole
// whenever it has a size.
void SendEscapeStep(const EscapeSender& send, const EscapeStep& step)
{
    std::vector<BYTE> out(step.outSize, 0);
    const LONG result = send(step.number, static_cast<ULONG>(step.input.size()),
                             step.input.empty() ? nullptr : step.input.data(), step.outSize,
                             out.empty() ? nullptr : out.data());
    std::cout << step.code << " " << result;
    if (!out.empty()) std::cout << " " << Qvpf::BytesToHexText(out.data(), out.size());
    std::cout << "\n";
}

// When a --escape step is sent in the job: before the start, after it, or after the drawing of page N.
struct TimedStep {
    int when;  // -1 before the start, 0 after it, N after page N
    EscapeStep step;
};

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
    // --escape WHEN=STEP in order, --stream FILE, --handover FILE, and what they give.
    std::vector<std::string> escapes;
    std::string stream;
    std::string handover;
    // --no-events: the device is driven directly, with no printer context and so no document events.
    bool noEvents = false;
    std::vector<TimedStep> steps;
    std::vector<BYTE> streamBytes;
    std::vector<BYTE> handoverBytes;
};

std::vector<TimedStep> ReadTimedSteps(const PrintRequest& r)
{
    std::vector<TimedStep> steps;
    for (const std::string& text : r.escapes) {
        const size_t eq = text.find('=');
        if (eq == std::string::npos) throw UsageError("--escape takes WHEN=STEP");
        const std::string when = text.substr(0, eq);
        TimedStep timed;
        if (when == "before-start") timed.when = -1;
        else if (when == "after-start") timed.when = 0;
        else if (when.compare(0, 5, "page-") == 0) timed.when = ReadNumber(when.substr(5), "page", 1, 100000);
        else throw UsageError("--escape: WHEN is before-start, after-start or page-N, not \"" + when + "\"");
        timed.step = ReadEscapeStep(text.substr(eq + 1));
        steps.push_back(std::move(timed));
    }
    return steps;
}

// The job's hand-over file, placed as the document events leave it for an unannounced job: named by the key of
// the job's spooler record, in the user's temporary folder. False with the reason on stderr.
bool PlaceHandOverFile(HANDLE printer, DWORD jobId, const std::vector<BYTE>& bytes)
{
    DWORD needed = 0;
    GetJobW(printer, jobId, 1, nullptr, 0, &needed);
    std::vector<BYTE> record(std::max<DWORD>(needed, sizeof(JOB_INFO_1W)));
    std::u16string name;
    Qvpf::CJobInfoFileName maker;
    if (!needed || !GetJobW(printer, jobId, 1, record.data(), needed, &needed) ||
        maker.BuildKey(*reinterpret_cast<const JOB_INFO_1W*>(record.data())) != 0 || maker.MakeName(&name) != 0) {
        std::cerr << "qvhost print: the job's record cannot be read for its hand-over file\n";
        return false;
    }
    // Where the rendering side looks, as the document events write it.
    const std::u16string folder = Qvpf::JobInfoFolder();
    if (folder.empty() || !Qvpf::WriteJobInfoFile(folder + name, bytes.data(), bytes.size())) {
        std::cerr << "qvhost print: the hand-over file cannot be placed\n";
        return false;
    }
    return true;
}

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
        .Text("--host", "NAME", &r.computer)
        .Texts("--escape", "WHEN=STEP", &r.escapes)
        .Text("--stream", "FILE", &r.stream)
        .Text("--handover", "FILE", &r.handover)
        .Flag("--no-events", &r.noEvents);
    AddAnswerOption(reader, &r.answers);
    Args operands = reader.Read(all, 0, Placement::Anywhere);
    if (operands.size() < 2) throw UsageError("print needs a printer and a PDF file");
    r.printer = operands[0];
    r.file = operands[1];
    for (size_t i = 2; i < operands.size(); ++i) r.pairs.push_back(ReadFeaturePair(operands[i]));
    if (!r.user.empty()) CheckName("--user", r.user, 256);
    if (!r.computer.empty()) CheckName("--host", r.computer, 15);
    if (r.document.empty()) r.document = fs::path(r.file).filename().string();
    if (!r.stream.empty() && !r.handover.empty())
        throw UsageError("--stream announces the job, --handover is for a job that is not announced: give one");
    // The document events announce every job they see; a hand-over file is read by a job nobody announced.
    if (!r.handover.empty() && !r.noEvents)
        throw UsageError("--handover is for a job the document events do not announce: give --no-events too");
    r.steps = ReadTimedSteps(r);
    if (!r.stream.empty()) r.streamBytes = ReadWholeFile(r.stream, "--stream");
    if (!r.handover.empty()) r.handoverBytes = ReadWholeFile(r.handover, "--handover");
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
    const bool made = MakeSheetChanges(
        *job, description, r.pairs,
        [&](const std::string& feature) -> std::string {
            if (store.Keeps(feature.c_str(), kUserSettings) || !store.Keeps(feature.c_str(), kPrinterSettings))
                return {};
            return "\"" + feature + "\" is a printer property, not a setting of a document";
        },
        /*putBack=*/nullptr);  // a refused change prints nothing: the job's settings are dropped unused
    if (!made) return {};
    const DEVMODEW* devmode = job->Core().Devmode();
    const BYTE* bytes = reinterpret_cast<const BYTE*>(devmode);
    return std::vector<BYTE>(bytes, bytes + job->Core().DevmodeSize());
}

// Runs the command over the printer's Unidrv core with the job's DEVMODE (JobDevmode), as an application that
// makes a device context of the printer; 1 with the reason on stderr when the printer or a setting is refused.
// `refused`, when given, is asked once the printer is found, before its settings are made (and any message box
// shown): true ends the command with 1, its reason on stderr.
int WithJobDevmode(const PrintRequest& r, const char* command, const std::function<bool()>& refused,
                   const std::function<int(HANDLE printer, const std::vector<BYTE>& devmode)>& run)
{
    UseMessageBoxAnswers(r.answers);
    return WithPrinterCore(r.printer, [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description,
                                          HANDLE handle, qvp::CoreKind kind) {
        if (refused && refused()) return 1;
        if (kind != qvp::CoreKind::Unidrv) {
            std::cerr << "qvhost " << command << ": the driver of \"" << r.printer
                      << "\" runs under the PostScript core, which loads no rendering plug-in\n";
            return 1;
        }
        const std::vector<BYTE> devmode = JobDevmode(r, bound, description, handle);
        if (devmode.empty()) return 1;
        return run(handle, devmode);
    });
}

// The warning for a page that does not fit the paper in its orientation: what share of it is lost, and the
// core's orientation feature that turns the paper to the page's.
std::string CutWarning(int page, bool landscape, double cut)
{
    const long percent = std::max(1L, std::lround(cut * 100));
    const char* own = landscape ? "landscape" : "portrait";
    const char* paper = landscape ? "portrait" : "landscape";
    return "page " + std::to_string(page) + " is " + own + " on " + paper + " paper: " + std::to_string(percent) +
           " % is cut off; Orientation=" + (landscape ? "Landscape" : "Portrait") + " prints it whole";
}

// What every print tells the walker: the plug-in makes the copies, a cut page is named once, notes are shown.
qvp::pdf::PrintOptions WalkerOptions(const PrintRequest& r)
{
    qvp::pdf::PrintOptions print;
    // The plug-in makes copies, collation and the rest from the job's settings, as a printer driver does: each
    // page is sent once.
    print.deviceCopies = true;
    // Pages are placed as they are, never turned: the first page in the other orientation than the paper's, which
    // loses what lies beyond the paper's edge, is named once for the document.
    auto cutTold = std::make_shared<bool>(false);
    print.pageCut = [cutTold, file = r.file](int page, bool landscape, double cut) {
        if (*cutTold) return;
        *cutTold = true;
        std::cerr << "qvhost print: " << file << ": " << CutWarning(page, landscape, cut) << "\n";
    };
    print.note = [file = r.file](const std::string& note) {
        std::cerr << "qvhost print: " << file << ": " << note << "\n";
    };
    return print;
}

// The --escape steps due at a time (-1 before the start, 0 after it, N after page N), in order.
void SendStepsAt(const PrintRequest& r, const EscapeSender& send, int when)
{
    for (const TimedStep& timed : r.steps)
        if (timed.when == when) SendEscapeStep(send, timed.step);
}

// The stream of --stream as the job's 'QPDj'; a refusal is told, not fatal, as the events would go on.
void SendStream(const PrintRequest& r, const EscapeSender& send)
{
    if (r.stream.empty()) return;
    const std::vector<BYTE>& stream = r.streamBytes;
    if (send(kStreamEscape, static_cast<ULONG>(stream.size()), stream.empty() ? nullptr : stream.data(), 0,
             nullptr) != 1)
        std::cerr << "qvhost print: the plug-in refused the stream of " << r.stream << "\n";
}

// The print as an application makes it: a printer's context of the job's DEVMODE, whose calls send the printer's
// user-interface plug-in its document events; the steps and the stream go through ExtEscape.
bool PrintAsApplication(const PrintRequest& r, const std::vector<BYTE>& devmode, std::string* why)
{
    const std::u16string printer = qvp::ToUtf16(r.printer);
    HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
    if (!dc) {
        *why = "the printer's context cannot be made (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const EscapeSender send = ThroughContext(dc);
    SendStepsAt(r, send, -1);
    qvp::pdf::PrintOptions print = WalkerOptions(r);
    // After StartDocW returned, so after STARTDOCPOST: the stream's records apply over the plug-in's.
    print.documentStarted = [&] {
        SendStream(r, send);
        SendStepsAt(r, send, 0);
    };
    print.pageDrawn = [&](int page) { SendStepsAt(r, send, page); };
    const bool printed = qvp::pdf::PrintFile(dc, r.file, qvp::ToUtf16(r.document), print, why);
    // The context ends here: the plug-in may still end jobs of its own as it is disabled.
    DeleteDC(dc);
    return printed;
}

// The print without a printer's context: the print device driven directly, the host playing the document events'
// part (the announcement before the start, the stream after it, the hand-over file once the job exists).
bool PrintWithoutEvents(const PrintRequest& r, HANDLE handle, const std::vector<BYTE>& devmode, std::string* why)
{
    qvp::PrintDeviceOptions options;
    options.printer = qvp::ToUtf16(r.printer);
    options.devmode = reinterpret_cast<const DEVMODEW*>(devmode.data());
    options.devmodeSize = static_cast<DWORD>(devmode.size());
    bool placed = true;
    if (!r.handover.empty())
        options.jobSubmitted = [&](DWORD jobId) {
            placed = PlaceHandOverFile(handle, jobId, r.handoverBytes) && placed;
        };
    std::unique_ptr<qvp::PrintDevice> device = qvp::PrintDevice::Open(options, why);
    if (!device) return false;
    const EscapeSender send = ThroughDevice(*device);
    SendStepsAt(r, send, -1);
    if (!r.stream.empty()) {
        const BYTE announce[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        if (send(kAnnounceEscape, sizeof announce, announce, 0, nullptr) != 1)
            std::cerr << "qvhost print: the plug-in refused the announcement of the job\n";
    }
    qvp::pdf::PrintOptions print = WalkerOptions(r);
    print.documentStarted = [&] {
        SendStream(r, send);
        SendStepsAt(r, send, 0);
    };
    print.pageDrawn = [&](int page) { SendStepsAt(r, send, page); };
    // The device ends when this returns: a plug-in may still end jobs of its own as it is disabled.
    return qvp::pdf::PrintFile(*device, r.file, qvp::ToUtf16(r.document), print, why) && placed;
}

int Print(const PrintRequest& r)
{
    std::error_code error;
    if (!fs::is_regular_file(r.file, error)) {
        std::cerr << "qvhost print: no file " << r.file << "\n";
        return 1;
    }
    // The document is opened while the printer's description is read, and stays open for the print; its first
    // page's photographs are decoded while the job's settings are made and the device starts.
    qvp::pdf::PreparedFile prepared(r.file);
    std::string why;
    // A document the walker refuses is refused before the job's settings are made, and so before any job.
    const auto refused = [&] {
        if (prepared.Wait(&why) >= 0) return false;
        std::cerr << "qvhost print: " << r.file << " cannot be printed: " << why << "\n";
        return true;
    };
    return WithJobDevmode(r, "print", refused, [&](HANDLE handle, const std::vector<BYTE>& devmode) {
        OutputFiles files(r.printer, r.output);
        JobsOfThePrint jobs;
        const bool printed = r.noEvents ? PrintWithoutEvents(r, handle, devmode, &why)
                                        : PrintAsApplication(r, devmode, &why);
        const std::vector<qvp::EndedJob> ended = jobs.InOrder();
        if (!printed || !jobs.AllDelivered()) {
            files.RemoveMade(ended);
            std::cerr << "qvhost print: " << r.file << ": "
                      << (why.empty() ? "a job of the print was not delivered" : why) << "\n";
            return 1;
        }
        for (const qvp::EndedJob& job : ended) std::cout << files.Shown(job.destination) << " " << job.bytes << "\n";
        return 0;
    });
}

// "qvhost escape": the steps sent to a device context of the printer, outside a job.
int RunEscape(const Args& all)
{
    PrintRequest r;
    OptionReader reader;
    AddAnswerOption(reader, &r.answers);
    const Args operands = reader.Read(all, 0, Placement::Anywhere);
    if (operands.empty()) throw UsageError("escape needs a printer and at least one STEP");
    r.printer = operands[0];
    std::vector<EscapeStep> steps;
    for (size_t i = 1; i < operands.size(); ++i) {
        // A pair names a feature; a step starts with its code, which holds no '='.
        if (operands[i].find('=') != std::string::npos && steps.empty())
            r.pairs.push_back(ReadFeaturePair(operands[i]));
        else steps.push_back(ReadEscapeStep(operands[i]));
    }
    if (steps.empty()) throw UsageError("escape needs at least one STEP after the printer's settings");
    return WithJobDevmode(r, "escape", {}, [&](HANDLE, const std::vector<BYTE>& devmode) {
        const std::u16string printer = qvp::ToUtf16(r.printer);
        HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
        if (!dc || !qvp::PrinterContextDevice(dc)) {
            const std::string why =
                dc ? qvp::PrinterContextFailure(dc)
                   : "the printer's context cannot be made (error " + std::to_string(GetLastError()) + ")";
            if (dc) DeleteDC(dc);
            std::cerr << "qvhost escape: " << why << "\n";
            return 1;
        }
        const EscapeSender send = ThroughContext(dc);
        for (const EscapeStep& step : steps) SendEscapeStep(send, step);
        DeleteDC(dc);
        return 0;
    });
}

int Run(const Args& all)
{
    // A print builds megabytes of small objects (settings, descriptions, the page walker's tables): 4.5 MB
    // for a page with a photo, 7.5 MB for the printed sample, and some more on the thread that opens the
    // document, which takes them from the same heap.
    qvp::ReserveHeap(size_t{7} << 20);
    const PrintRequest request = ReadRequest(all);
    // The job is submitted by this user on this computer: the process stands for them, as a client does.
    if (!request.user.empty()) setenv("QVPLATFORM_USER", request.user.c_str(), 1);
    if (!request.computer.empty()) setenv("QVPLATFORM_COMPUTER", request.computer.c_str(), 1);
    return Print(request);
}

Registration reg(
    {"print", "print a PDF to an installed printer as an application does",
     std::string("usage: qvhost print PRINTER FILE.pdf [-o OUT] [--devmode FILE] [--doc NAME] [--user NAME]\n"
                 "                     [--host NAME] [--no-events] [--escape WHEN=STEP ...] [--stream FILE]\n"
                 "                     [--handover FILE] [--answer yes|no|ok|cancel ...] [FEATURE=OPTION ...]\n"
                 "  prints the document as an application does: a printer's device context of the job's\n"
                 "  settings, StartDocW, each page between StartPage and EndPage, EndDoc (AbortDoc on a\n"
                 "  failure), so the printer's user-interface plug-in gets its document events and the\n"
                 "  rendering plug-in writes the job. The settings are the user's default ones (--devmode: an\n"
                 "  application's DEVMODE file instead, taken in through the core's convert and merge) changed\n"
                 "  by the pairs as the printing preferences change them (constraint rules and their messages;\n"
                 "  nothing is saved). The job goes to the printer's port, or with -o to the file OUT (further\n"
                 "  jobs the plug-ins open to OUT.2, OUT.3 ...).\n"
                 "  --doc: the document's name (default: the file's name); --user, --host: who submits the job\n"
                 "  (default: the platform's user and computer).\n"
                 "  One line per spooler job the print produced: its destination and its size in bytes.\n"
                 "  Exit 0 when every job was delivered; 1 when the printer, the document or a setting was\n"
                 "  refused, the document events refused the job (\"the document events refused the job\" and\n"
                 "  why) or the job failed (files made under -o are removed); 2 for usage errors.\n"
                 "  --escape WHEN=STEP (repeatable) sends an escape to the context with ExtEscape, so the\n"
                 "  plug-in sees it as an event first: WHEN is before-start (before StartDocW), after-start\n"
                 "  (once StartDocW returned) or page-N (after page N's drawing, before its EndPage); STEP as\n"
                 "  for \"qvhost escape\", whose lines it writes before the job lines. --stream FILE sends\n"
                 "  FILE's escape record stream once StartDocW returned, so its records apply after the\n"
                 "  events' own.\n"
                 "  --no-events drives the print core directly, without a device context or events; the host\n"
                 "  then announces a --stream job before its start, and --handover FILE (only with\n"
                 "  --no-events) places FILE as the hand-over file of the unannounced job before its start.\n") +
         kAnswerHelp,
     Run});

Registration escapeReg(
    {"escape", "send escapes to a device context of an installed printer, as an application does",
     std::string(
         "usage: qvhost escape PRINTER [FEATURE=OPTION ...] STEP ...\n"
         "  makes a device context of the printer (CreateDCW) with its user's settings changed by the\n"
         "  pairs (as the printing preferences change them) and sends each STEP to it with ExtEscape,\n"
         "  in order, outside a job: the user-interface plug-in sees each as a document event first. STEP is CODE[:INPUT[:OUTSIZE]]: CODE in decimal, in 0x hex\n"
         "  or as four letters (QPDm); INPUT lower-case hex or @FILE (empty: no input); OUTSIZE the\n"
         "  size of the output buffer (default 0), which is zero-filled before the call.\n"
         "  One line per step: CODE as given, the result in signed decimal and, when OUTSIZE is above\n"
         "  0, the whole output buffer in lower-case hex.\n"
         "  Exit 0 when every step was sent; 1 when the printer or a setting was refused; 2 for usage\n"
         "  errors.\n") +
         kAnswerHelp,
     RunEscape});

}  // namespace
}  // namespace qvhost
