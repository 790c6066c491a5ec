// "qvhost fax": the direct-fax library of an installed printer, driven as the document events start a fax job and
// as the fax settings' phone-book button shows the phone book. The library is the one the printer's model names
// under "*DFaxDLL:", bound from the folder of the printer's user-interface plug-in; FEATURE=OPTION pairs are set as
// current settings first (without the constraint rules). The host has no window, so the library is given none.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "framework/description/ResourceHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "ui/docevents/bindings/DFaxHandlerProxy.h"
#include "ui/sheet/SystemUIInfo.h"
#include "windows.h"

namespace qvhost {
namespace {

// Exit codes: the library's go-on, a cancel, any other failure, a misuse of the command line.
constexpr int kGoOn = 0;
// Returned when the library did not go on and also set the cancelled flag; without the flag the
// same result gives kFailed.
constexpr int kCancelled = 1;
constexpr int kFailed = 2;
// Covers malformed arguments, reported as UsageError, as well as FEATURE=OPTION pairs that
// SetFeaturePairs refuses.
constexpr int kUsage = 4;

// Start and StartEx run the same steps but call different entry points of the proxy, for the
// option bits and for the job; StartEx also lists destinations.
enum class Action { Start, StartEx, Phonebook };

struct Request {
    std::string printer;
    Action action = Action::Start;
    std::vector<FeaturePair> pairs;
};

// Turns the command line into a Request before the printer is touched, so a wrong action fails
// without loading a description or a library.
Request ReadRequest(const Args& args)
{
    if (args.size() < 2) throw UsageError("fax needs a printer name and start, start-ex or phonebook");
    Request r;
    r.printer = args[0];
    if (args[1] == "start") r.action = Action::Start;
    else if (args[1] == "start-ex") r.action = Action::StartEx;
    else if (args[1] == "phonebook") r.action = Action::Phonebook;
    else throw UsageError("unknown fax action \"" + args[1] + "\"");
    // The pairs keep their command-line order. They are accepted for phonebook too, since Run
    // applies them before it looks at the action.
    for (size_t i = 2; i < args.size(); ++i) r.pairs.push_back(ReadFeaturePair(args[i]));
    return r;
}

// The printer's user-interface plug-in, loaded for its file's place only (none of its code runs).
qvp::ScopedModule OpenPlugin(HANDLE printer)
{
    Qvpf::CDriverInfo3 driver;
    driver.Load(printer, 3);
    const DRIVER_INFO_3W* info = driver.Get();
    // No driver information, no configuration file and a failed load below all end in an empty
    // module, which Run reports in one place.
    if (!info || !info->pConfigFile) return nullptr;
    return qvp::ScopedModule(LoadLibraryExW(info->pConfigFile, nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

// Prints the library's text indented by two spaces, splitting it at line feeds and converting one
// line at a time to UTF-8.
void PrintText(const std::string& text)
{
    if (text.empty()) {
        std::cout << "text: (none)\n";
        return;
    }
    std::cout << "text:\n";
    size_t start = 0;
    // The bound is inclusive, and a pass that starts at the very end prints nothing. "a\nb\n" has
    // size 4: passes at 0 and 2 print a and b, the pass at 4 finds nothing, and start becomes 5.
    // In "a\n\nb" the pass at 2 has end == start but end < size, so the empty middle line is kept.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        // Without this replacement, start = end + 1 would wrap from npos to 0 and the loop would
        // begin again.
        if (end == std::string::npos) end = text.size();
        if (end > start || end < text.size())
            std::cout << "  " << Qvpf::AnsiToUtf8(text.substr(start, end - start)) << "\n";
        start = end + 1;
    }
}

int Run(const Request& r, BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer)
{
    Qvpf::CDeviceModelMgr& manager = bound.Manager();
    // The options are set before the proxy is built, so whatever it reads from the model already
    // reflects them.
    if (!SetFeaturePairs(manager, r.pairs)) return kUsage;
    Qvpf::CResourceHandler resources(description->GetSourceFolder());
    // The data manager is given plain pointers to the model manager and the resources, and the
    // proxy gets pointers to it and to ui. Locals are destroyed in reverse order, so keep these
    // declarations ahead of the proxy.
    Qvpf::CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    data.SetResourceHandler(&resources);
    Qvui::CPrintingUIInfo ui(printer);
    qvp::ScopedModule plugin = OpenPlugin(printer);
    if (!plugin) {
        std::cerr << "the user-interface plug-in of \"" << r.printer << "\" cannot be found\n";
        return kFailed;
    }
    Qvui::CDFaxHandlerProxy proxy(&ui, &data, plugin.get());
    // Nothing is asked of the library until the binding is known to have worked.
    if (!proxy.Binding().bound) {
        std::cerr << "the model of \"" << r.printer
                  << "\" names no direct-fax library in its driver folder (\"*DFaxDLL:\", a plain file name)\n";
        return kFailed;
    }
    // "0x" with eight hex digits and the terminating null takes 11 characters, so 16 are enough;
    // option bits of 5 print as 0x00000005.
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%08X",
                  unsigned(r.action == Action::StartEx ? proxy.GetFaxOptionsEx() : proxy.GetFaxOptions()));
    std::cout << "options: " << bits << "\n";
    // The help file is handed over for all three actions. Its result is printed for information
    // and has no influence on the exit code.
    std::cout << "help result: " << proxy.SetHelpFile() << "\n";
    std::u16string key;
    proxy.GetPhonebookPath(&key);
    std::cout << "phone-book key: " << (key.empty() ? std::string("(none)") : qvp::ToUtf8(key)) << "\n";

    // The phone book ends here, before any job is started; both remaining actions run a job.
    if (r.action == Action::Phonebook) {
        if (!proxy.ShowPhonebook(nullptr)) {
            std::cerr << "the direct-fax library cannot show its phone book (no entry point or no phone-book key)\n";
            return kFailed;
        }
        std::cout << "phone book shown\n";
        return kGoOn;
    }
    std::string text;
    bool cancelled = false;
    // Filled by the extended start and read by GetFaxDestinations below, so it has to outlive the
    // call.
    Qvui::DFaxResultHolder holder;
    const int result = r.action == Action::Start ? proxy.RunStartDocFax(nullptr, &text, &cancelled)
                                                 : proxy.RunStartDocFaxEx(nullptr, &text, &holder, &cancelled);
    std::cout << "result: " << result << (cancelled ? " (cancelled)" : "") << "\n";
    // The cancelled flag is consulted after the result: a go-on result exits with 0 whatever the
    // flag says. The text and the destinations are printed in that case alone.
    if (result != Qvui::kDFaxGoOn) return cancelled ? kCancelled : kFailed;
    PrintText(text);
    if (r.action == Action::StartEx) {
        std::vector<std::u16string> destinations;
        Qvui::GetFaxDestinations(holder, &destinations);
        if (destinations.empty()) std::cout << "destinations: (none)\n";
        else std::cout << "destinations:\n";
        for (const auto& d : destinations) std::cout << "  " << qvp::ToUtf8(d) << "\n";
    }
    return kGoOn;
}

const char kUsageText[] =
    "usage: qvhost fax PRINTER start|start-ex|phonebook [FEATURE=OPTION …]\n"
    "  start: starts a fax job as the document events do, letting the direct-fax library ask for the\n"
    "  destinations; start-ex: the same with the cover sheet's record, whose destinations are listed\n"
    "  phonebook: shows the library's phone book, as the fax settings' button does\n"
    "  Prints the option bits, the library's answer to the help file, the phone-book key, and the library's\n"
    "  result and text. Exit 0 when the library goes on, 1 when the user cancelled, 2 on any other failure,\n"
    "  4 on a misuse of the command line.\n";

// Handles its exceptions itself instead of leaving them to the caller, so that the exit codes keep
// the meanings given in the usage text.
int Main(const Args& args)
{
    try {
        const Request r = ReadRequest(args);
        // Records whether the callback was reached. If it was not, the code from WithPrinterCore
        // is replaced by kFailed, since a plain 1 from there would read as a cancel by the user.
        bool ran = false;
        const int code = WithPrinterCore(r.printer, [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* d,
                                                        HANDLE printer, qvp::CoreKind) {
            ran = true;
            return Run(r, bound, d, printer);
        });
        return ran ? code : kFailed;
    } catch (const UsageError& e) {
        // Handlers are tried in order, so this one must precede std::exception for a misuse to
        // keep its usage text and exit code 4.
        std::cerr << "qvhost fax: " << e.what() << "\n" << kUsageText;
        return kUsage;
    } catch (const std::exception& e) {
        std::cerr << "qvhost fax: " << e.what() << "\n";
        return kFailed;
    }
}

Registration reg({"fax", "the direct-fax library of a printer: start a fax job, show the phone book", kUsageText,
                  Main});

}  // namespace
}  // namespace qvhost
