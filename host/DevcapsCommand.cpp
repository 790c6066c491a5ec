// "qvhost devcaps": a DeviceCapabilities question to an installed printer, asked as an application asks it
// (first the count with no buffer, then the data into a buffer of that many elements) through the platform's
// DeviceCapabilitiesW: the core's own answer from its model, offered to the printer's user-interface plug-in,
// whose capability handler answers the indices it handles. The handler answers a first pass from the
// capabilities cache without the device model, and binds the model only when the cache misses.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/devcaps/DevCapsHandler.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "win/devcaps.h"
#include "win/error.h"

namespace qvhost {
namespace {

// How an answer's elements are laid out and printed.
enum class Shape { Value, Words, Points, Names, Longs, LongPairs, Extent };

struct Capability {
    const char* name;
    WORD index;
    Shape shape;
    size_t elementSize;  // bytes of one output element; 0 for value answers
};

constexpr Capability kCapabilities[] = {
    {"DC_FIELDS", DC_FIELDS, Shape::Value, 0},
    {"DC_PAPERS", DC_PAPERS, Shape::Words, 2},
    {"DC_PAPERSIZE", DC_PAPERSIZE, Shape::Points, 8},
    {"DC_MINEXTENT", DC_MINEXTENT, Shape::Extent, 0},
    {"DC_MAXEXTENT", DC_MAXEXTENT, Shape::Extent, 0},
    {"DC_BINS", DC_BINS, Shape::Words, 2},
    {"DC_DUPLEX", DC_DUPLEX, Shape::Value, 0},
    {"DC_SIZE", DC_SIZE, Shape::Value, 0},
    {"DC_EXTRA", DC_EXTRA, Shape::Value, 0},
    {"DC_VERSION", DC_VERSION, Shape::Value, 0},
    {"DC_DRIVER", DC_DRIVER, Shape::Value, 0},
    {"DC_BINNAMES", DC_BINNAMES, Shape::Names, 2 * CCHBINNAME},
    {"DC_ENUMRESOLUTIONS", DC_ENUMRESOLUTIONS, Shape::LongPairs, 8},
    {"DC_TRUETYPE", DC_TRUETYPE, Shape::Value, 0},
    {"DC_PAPERNAMES", DC_PAPERNAMES, Shape::Names, 2 * CCHPAPERNAME},
    {"DC_ORIENTATION", DC_ORIENTATION, Shape::Value, 0},
    {"DC_COPIES", DC_COPIES, Shape::Value, 0},
    {"DC_COLLATE", DC_COLLATE, Shape::Value, 0},
    {"DC_STAPLE", DC_STAPLE, Shape::Value, 0},
    {"DC_COLORDEVICE", DC_COLORDEVICE, Shape::Value, 0},
    {"DC_NUP", DC_NUP, Shape::Longs, 4},
};

// Elements the data question's buffer holds beyond the count the count question gave.
constexpr size_t kSpareElements = 64;

const Capability& ReadCapability(const std::string& text)
{
    for (const auto& c : kCapabilities)
        if (text == c.name) return c;
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        const int index = ReadNumber(text, "capability", 0, 65535);
        for (const auto& c : kCapabilities)
            if (c.index == index) return c;
    }
    throw UsageError("unknown capability \"" + text + "\" (a DC_ name such as DC_PAPERS, or its number)");
}

std::string CapabilityName(WORD index)
{
    for (const auto& c : kCapabilities)
        if (c.index == index) return c.name;
    return std::to_string(index);
}

void Print(const Capability& c, const std::vector<BYTE>& data, int answer)
{
    const BYTE* p = data.data();
    auto at = [&](size_t i, size_t offset, auto* value) {
        std::memcpy(value, p + i * c.elementSize + offset, sizeof *value);
    };
    for (int i = 0; c.elementSize && i < answer; ++i) {
        switch (c.shape) {
        case Shape::Words: {
            WORD w = 0;
            at(i, 0, &w);
            std::cout << w << "\n";
            break;
        }
        case Shape::Longs: {
            DWORD v = 0;
            at(i, 0, &v);
            std::cout << v << "\n";
            break;
        }
        case Shape::Points:
        case Shape::LongPairs: {
            LONG x = 0, y = 0;
            at(i, 0, &x);
            at(i, 4, &y);
            std::cout << x << " " << y << "\n";
            break;
        }
        case Shape::Names: {
            std::u16string name(c.elementSize / 2, u'\0');
            std::memcpy(name.data(), p + i * c.elementSize, c.elementSize);
            name.resize(name.find(u'\0') == std::u16string::npos ? name.size() : name.find(u'\0'));
            std::cout << qvp::ToUtf8(name) << "\n";
            break;
        }
        default: break;
        }
    }
    if (c.shape == Shape::Extent) std::cout << (DWORD(answer) & 0xFFFF) << " " << (DWORD(answer) >> 16) << "\n";
    else if (c.shape == Shape::Value) std::cout << answer << "\n";
}

// What the printer's user-interface plug-in says, while a question runs, about where its capability handler
// found the answer: its first pass answers from the capabilities cache without the device model, its second
// binds the model. The plug-in tells a debugger watching the process; here the host is that debugger, and
// repeats the plug-in's line on stderr. Nothing is said for the indices the plug-in leaves to the core.
class PassReport {
public:
    PassReport()
    {
        previous_ = qvp::SetDebugOutputListener([](std::u16string_view text) {
            constexpr std::u16string_view kPrefix = u"qvui: DeviceCapabilities ";
            if (text.substr(0, kPrefix.size()) == kPrefix) std::cerr << qvp::ToUtf8(text.substr(kPrefix.size()));
        });
    }
    ~PassReport() { qvp::SetDebugOutputListener(std::move(previous_)); }
    PassReport(const PassReport&) = delete;
    PassReport& operator=(const PassReport&) = delete;

private:
    qvp::DebugOutputListener previous_;
};

// The DEVMODE of the printer's current settings with the pairs set, as an application hands it with its question.
bool DevmodeWithPairs(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer, qvp::CoreKind kind,
                      const std::u16string& coreFile, const std::vector<FeaturePair>& pairs,
                      std::vector<BYTE>* devmode)
{
    std::string error;
    std::unique_ptr<BoundManager> bound = BoundManager::Open(description, printer, kind, coreFile, &error);
    if (!bound || FAILED(bound->Manager().Initialize(1))) {
        std::cerr << "the device model cannot be bound: " << error << "\n";
        return false;
    }
    bound->Manager().LoadSettings(printer, 0, false, false);
    if (!SetFeaturePairs(bound->Manager(), pairs)) return false;
    const auto* first = reinterpret_cast<const BYTE*>(bound->Core().Devmode());
    devmode->assign(first, first + bound->Core().DevmodeSize());
    return true;
}

// The refresh of the printer's long-time cache entries, as the printer's set-up does (every index) or as the
// device settings sheet does when it is applied (the six indices, only when a flag or the forms say so, and
// only the changed classes; the flags are "Off" afterwards and kept so).
int Refresh(const std::string& printer, bool changedOnly)
{
    return WithPrinterCore(printer, [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn*, HANDLE handle,
                                        qvp::CoreKind kind) {
        // Printer data is written with a handle that may administer the printer.
        qvp::ScopedPrinter full;
        if (!Qvpf::OpenPrinterFullAccess(handle, &full)) {
            std::cerr << "refreshing the capabilities of \"" << printer << "\" needs full access to the printer\n";
            return 1;
        }
        Qvpf::CDeviceModelMgr& manager = bound.Manager();
        if (changedOnly && !Qvpf::IsCapsRefreshNeeded(full.get(), &manager)) {
            std::cout << "no refresh needed\n";
            return 0;
        }
        std::vector<WORD> failed;
        {
            Qvpf::CDevCaps_HandlerForDevice handler(&manager, kind == qvp::CoreKind::PostScript, full.get());
            failed = handler.RefreshCapabilities(Qvpf::kCapsRefreshIndices,
                                                 changedOnly ? Qvpf::kCapsRefreshOnChange
                                                             : int(std::size(Qvpf::kCapsRefreshIndices)),
                                                 Qvpf::kCapsStorePrinter, changedOnly);
        }
        if (changedOnly) {
            for (const char* flag : Qvpf::kCapsChangedFlags) manager.SetOption(std::string(flag), std::string("Off"));
            if (!manager.SaveSettings(full.get(), 0)) {
                std::cerr << "the change flags of \"" << printer << "\" could not be saved\n";
                return 1;
            }
        }
        std::cout << "refreshed\n";
        // An answer the printer's model cannot give (or a store that failed) keeps no entry: the question then
        // goes to the model, or to the core, each time.
        if (!failed.empty()) {
            std::cout << "not kept:";
            for (WORD index : failed) std::cout << " " << CapabilityName(index);
            std::cout << " (the printer's model gives no answer to keep)\n";
        }
        return 0;
    });
}

int Run(const Args& args)
{
    if (args.size() < 2) throw UsageError("devcaps needs a printer and a capability");
    const std::string printer = args[0];
    if (args[1] == "refresh") {
        if (args.size() > 3 || (args.size() == 3 && args[2] != "--changed"))
            throw UsageError("devcaps PRINTER refresh takes only --changed");
        return Refresh(printer, args.size() == 3);
    }
    const Capability& capability = ReadCapability(args[1]);
    std::vector<FeaturePair> pairs;
    for (size_t i = 2; i < args.size(); ++i) pairs.push_back(ReadFeaturePair(args[i]));
    return WithPrinterDescription(printer, [&](Qvpf::CDeviceDescription_PlugIn* description, HANDLE handle) {
        std::string error;
        std::shared_ptr<qvp::PrintCore> core = qvp::PrintCore::OpenForPrinter(handle, nullptr, &error);
        if (!core) {
            std::cerr << "the core of \"" << printer << "\" cannot be opened: " << error << "\n";
            return 1;
        }
        std::vector<BYTE> devmode;
        if (!pairs.empty()) {
            Qvpf::CDriverInfo3 driver;
            driver.Load(handle, 3);
            if (!DevmodeWithPairs(description, handle, core->Kind(), driver.Get()->pDataFile, pairs, &devmode))
                return 1;
        }
        const auto* dm = devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data());
        const PassReport report;
        // The count question, then the data question into a buffer of that many elements, as an application
        // asks. Another process may change the printer's lists between the two; the buffer keeps room for that.
        const std::u16string name = qvp::ToUtf16(printer);
        int answer = DeviceCapabilitiesW(name.c_str(), nullptr, capability.index, nullptr, dm);
        if (answer < 0) {
            std::cerr << "\"" << printer << "\" does not answer " << capability.name << "\n";
            return 1;
        }
        std::vector<BYTE> data;
        if (capability.elementSize && answer > 0) {
            const size_t room = size_t(answer) + kSpareElements;
            data.assign(capability.elementSize * room, 0);
            const int filled = DeviceCapabilitiesW(name.c_str(), nullptr, capability.index,
                                                   reinterpret_cast<LPWSTR>(data.data()), dm);
            if (filled < 0) {
                std::cerr << "\"" << printer << "\" does not answer " << capability.name << "\n";
                return 1;
            }
            answer = int(std::min<size_t>(size_t(filled), room));
        }
        Print(capability, data, answer);
        return 0;
    });
}

Registration reg({"devcaps", "answer a DeviceCapabilities question for a printer, as the print core does",
                  "usage: qvhost devcaps PRINTER CAPABILITY [FEATURE=OPTION ...]\n"
                  "       qvhost devcaps PRINTER refresh [--changed]\n"
                  "  CAPABILITY is a DC_ name (DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES, DC_MINEXTENT, DC_MAXEXTENT,\n"
                  "  DC_BINS, DC_BINNAMES, DC_DUPLEX, DC_ENUMRESOLUTIONS, DC_TRUETYPE, DC_ORIENTATION, DC_COPIES,\n"
                  "  DC_COLLATE, DC_STAPLE, DC_COLORDEVICE, DC_NUP, DC_FIELDS, DC_SIZE, DC_EXTRA, DC_VERSION,\n"
                  "  DC_DRIVER) or its number. The count is asked first, then the data into a buffer of that\n"
                  "  size. Lists print one item per line: paper and bin numbers, names, sizes and resolutions as\n"
                  "  \"X Y\"; extents as \"WIDTH LENGTH\" in tenths of a millimetre; values as a number.\n"
                  "  The plug-in's answer replaces the core's for the indices it handles; for each question the\n"
                  "  plug-in answers, stderr repeats what it said: whether the answer came from the capabilities\n"
                  "  cache or from the device model. The pairs are set in the DEVMODE handed with the question.\n"
                  "  refresh: stores the printer's long-time capability entries as its set-up does; with --changed\n"
                  "  as the device settings sheet does when applied: only when a Caps...Changed flag is \"On\" or\n"
                  "  the forms changed, only what changed, and the flags are \"Off\" afterwards. Entries that\n"
                  "  could not be computed or stored are named on a \"not kept:\" line.\n"
                  "  Exit code 0 on an answer, 1 when there is none, 2 on a usage error.\n",
                  Run});

}  // namespace
}  // namespace qvhost
