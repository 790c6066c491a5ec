// "qvhost swb": the security-marking bridge of an installed printer, as the settings dialogs, the document
// events and the rendering plug-in use it, over the installed security-marking product; and the product's
// installation (the stand-in library built beside qvhost, in place of the product's own installer).
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "framework/swb/SwbClient.h"
#include "framework/swb/SwbHandler.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "host/model/SwbProduct.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "windows.h"

namespace qvhost {
namespace {

// The printer's marking block as the printer properties keep it (printer data).
constexpr int kPrinterBlock = 1;

// Writes two uppercase digits per byte, high half first, with no separator: the bytes 0x0A 0xF3
// become "0AF3", and an empty block becomes an empty string. ReadHex accepts this form, so a block
// printed by Dialog can be given back with --block.
std::string Hex(const std::vector<BYTE>& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (BYTE b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

// Turns pairs of digits, in either case, into bytes: "0aF3" gives 0x0A 0xF3, and empty text gives
// an empty block. The parameter what names the option in the usage error.
std::vector<BYTE> ReadHex(const std::string& text, const char* what)
{
    // Both tests come before the loop: an odd length would leave a last pair of one digit, and
    // std::stoul throws on a pair that starts with no digit or silently stops at a bad second one.
    if (text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError(std::string(what) + " must be hexadecimal bytes");
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Installs the library first, then registers the driver behind each printer named. The first
// failure ends the run with 1, and what was done before it stays done. With no printers, only the
// library is installed.
int Install(const Args& printers)
{
    // A failed canonical() sets ec and returns an empty path, which would make the library path a
    // bare relative name. The condition below therefore tests ec before it uses the path, and the
    // message takes its text from ec or from error accordingly.
    std::error_code ec;
    const std::filesystem::path library =
        std::filesystem::canonical("/proc/self/exe", ec).parent_path() / "libqvswb.so";
    std::string error;
    if (ec || !qvhost::InstallSwbProduct(library.string(), &error)) {
        std::cerr << (ec ? "cannot find the folder of qvhost: " + ec.message() : error) << "\n";
        return 1;
    }
    std::cout << "installed the security-marking product: " << qvp::ToUtf8(kSwbLibraryPath) << "\n";
    for (const auto& printer : printers) {
        qvp::ScopedPrinter handle;
        const std::u16string name = qvp::ToUtf16(printer);
        // No defaults are passed, so no particular access is asked for; the handle serves here to
        // look up the driver's name.
        if (!OpenPrinterW(name.c_str(), qvp::Out(handle), nullptr)) {
            std::cerr << "no printer named \"" << printer << "\"\n";
            return 1;
        }
        // Registration goes by driver name, not by printer name, so two printers sharing a driver
        // register the same name.
        const std::string driver = Qvpf::WideToAnsi(Qvpf::GetDriverName(handle.get()));
        if (!qvhost::RegisterSwbDriver(driver, &error)) {
            std::cerr << error << "\n";
            return 1;
        }
        std::cout << "registered the driver \"" << driver << "\"\n";
    }
    return 0;
}

// Purely a report: a "no" or "disabled" still exits 0, so a caller has to read the lines and not
// the exit code.
int Status(Qvpf::CDeviceModelMgr& manager, HANDLE printer)
{
    std::string flag;
    // A model without this attribute is not an error here; the placeholder takes the place of the
    // value.
    if (FAILED(manager.GetGlobalAttribute(std::string("*CapSupport_ENABLE_SWB_INTERACTION:"), &flag)))
        flag = "(none)";
    Qvpf::CSwbHandler bridge(printer, &manager);
    const bool installed = Qvpf::SwbIsInstalled();
    const bool registered = bridge.IsPrinterRegistered();
    std::cout << "model allows it: " << flag << "\nproduct installed: " << (installed ? "yes" : "no")
              << "\ndriver registered: " << (registered ? "yes" : "no")
              << "\ninteraction: " << (bridge.IsInteractionEnabled() ? "enabled" : "disabled") << "\n";
    return 0;
}

int Check(Qvpf::CDeviceModelMgr& manager, HANDLE printer)
{
    Qvpf::CSwbHandler bridge(printer, &manager);
    // Three outcomes are told apart: -1 means the check could not be made, 0 means a conflict, and
    // another value means none. The first two both exit 1, but a failure is reported on stderr and
    // a conflict on stdout.
    const int answer = bridge.CheckConflict(nullptr);
    if (answer == -1) {
        std::cerr << "the security-marking library could not check the settings\n";
        return 1;
    }
    std::cout << (answer == 0 ? "conflict: the settings conflict with the marking settings\n" : "no conflict\n");
    return answer == 0 ? 1 : 0;
}

int Outputs(Qvpf::CDeviceModelMgr& manager, HANDLE printer, const std::vector<BYTE>& first,
            const std::vector<BYTE>& second)
{
    Qvpf::CSwbHandler bridge(printer, &manager);
    int count = 0;
    // The count is printed only when the call reports success; the 0 it starts with is never shown
    // as an answer after a failure.
    if (!bridge.GetNumberOfOutputs(first, second, &count)) {
        std::cerr << "the security-marking library gave no number of outputs\n";
        return 1;
    }
    std::cout << "outputs: " << count << "\n";
    return 0;
}

// Runs the dialog and, on result 1, stores the marking block held by the manager. Results 2 and -1
// exit 1, other results exit 0, and in neither case is anything saved.
int Dialog(Qvpf::CDeviceModelMgr& manager, HANDLE printer, const std::string& name)
{
    Qvpf::CSwbHandler bridge(printer, &manager);
    const int result = bridge.ShowSettingsDialog(nullptr);
    std::cout << "dialog result: " << result << "\n";
    if (result != 1) return result == 2 || result == -1 ? 1 : 0;
    // Accepted: the block is kept as the printer properties keep it, which needs full access.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // The save uses a second handle, because the one passed in was not opened here with full
    // access. It is opened after the dialog is accepted, so the other results do not depend on
    // that right.
    qvp::ScopedPrinter full;
    const std::u16string wide = qvp::ToUtf16(name);
    if (!OpenPrinterW(wide.c_str(), qvp::Out(full), &defaults)) {
        std::cerr << "saving the marking settings needs full access to the printer; nothing is kept\n";
        return 1;
    }
    if (!manager.GetSwbInfo()->Save(full.get(), kPrinterBlock)) {
        std::cerr << "the marking settings could not be kept in the printer's data\n";
        return 1;
    }
    std::string marking;
    // The block is already saved at this point, so an option that cannot be read just drops its
    // line and the exit code stays 0.
    if (SUCCEEDED(manager.GetOption(std::string("Sealweave"), &marking)))
        std::cout << "Sealweave=" << marking << "\n";
    std::cout << "marking settings: " << Hex(manager.GetSwbInfo()->GetBlob()) << "\n";
    return 0;
}

int Run(const Args& all)
{
    // Handled before the options are read: the words after "install" are all taken as printer
    // names, and none of the checks below apply to them.
    if (!all.empty() && all[0] == "install") return Install(Args(all.begin() + 1, all.end()));
    std::string firstHex, secondHex;
    Args args = OptionReader()
                    .Text("--block", "HEX", &firstHex)
                    .Text("--second", "HEX", &secondHex)
                    .Read(all, 0, Placement::Anywhere);
    if (args.size() != 2) throw UsageError("swb needs a printer name and status, check, outputs or dialog");
    const std::string action = args[1];
    if (action != "status" && action != "check" && action != "outputs" && action != "dialog")
        throw UsageError("unknown swb action \"" + action + "\"");
    // The test is on the option's text, so an option given with an empty value counts as not
    // given.
    if (action != "outputs" && (!firstHex.empty() || !secondHex.empty()))
        throw UsageError("--block and --second belong to swb outputs");
    // Both blocks are decoded before the printer is opened, so a malformed one ends as a usage
    // error without touching it.
    const std::vector<BYTE> second = ReadHex(secondHex, "--second");
    const std::vector<BYTE> givenFirst = ReadHex(firstHex, "--block");
    return WithPrinterCore(args[0], [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn*, HANDLE printer,
                                        qvp::CoreKind) {
        Qvpf::CDeviceModelMgr& manager = bound.Manager();
        // Has to come before the actions: Outputs is given this block when --block is absent, and
        // Dialog saves and prints the block of the same object.
        manager.GetSwbInfo()->Load(printer, kPrinterBlock);
        if (action == "status") return Status(manager, printer);
        if (action == "check") return Check(manager, printer);
        // Without --block the first block is the printer's own; without --second the second one is
        // empty.
        if (action == "outputs")
            return Outputs(manager, printer, firstHex.empty() ? manager.GetSwbInfo()->GetBlob() : givenFirst, second);
        // Only "dialog" can reach this line, since other actions were refused above or have
        // returned.
        return Dialog(manager, printer, args[0]);
    });
}

// Run is local to this file, so this object is what hands it, with its name and texts, to the rest
// of the program.
Registration reg({"swb", "the security-marking product: install it, and ask it about a printer's settings",
                  "usage: qvhost swb install [PRINTER …]\n"
                  "       qvhost swb PRINTER status|check|dialog\n"
                  "       qvhost swb PRINTER outputs [--block HEX] [--second HEX]\n"
                  "  install: installs the security-marking product (the stand-in library beside qvhost, whose\n"
                  "  answers come from qvswb.ini in its folder) and registers the drivers of the printers named\n"
                  "  status: whether the printer's settings dialogs may use the product, and why not\n"
                  "  check: the product's conflict check of the current settings against the printer's marking\n"
                  "  settings (exit 1 on a conflict or a failure)\n"
                  "  outputs: the number of outputs a job produces, for the printer's marking settings or the\n"
                  "  given blocks\n"
                  "  dialog: runs the product's settings dialog; accepted settings are kept in the printer's data\n",
                  Run});

}  // namespace
}  // namespace qvhost
