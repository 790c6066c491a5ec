// "qvhost devcaps": a DeviceCapabilities question to an installed printer, asked as an application asks it
// (first the count with no buffer, then the data into a buffer of that many elements) and answered as the
// print core answers it: the core's own answer from its model, offered to the user-interface plug-in's
// capability handler for the indices the plug-in handles. The handler answers a first pass from the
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

const Capability& ReadCapability(const std::string& text)
{
    for (const auto& c : kCapabilities)
        if (text == c.name) return c;
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        const int index = ReadNumber(text, "a capability", 0, 65535);
        for (const auto& c : kCapabilities)
            if (c.index == index) return c;
    }
    throw UsageError("unknown capability \"" + text + "\" (a DC_ name such as DC_PAPERS, or its number)");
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

// One question as the core asks its user-interface plug-in: the handler's first pass from the cache; on a miss
// the model is bound once and the second pass computes. False when the plug-in does not answer (E_NOTIMPL).
class PlugInEntry {
public:
    PlugInEntry(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer, qvp::CoreKind kind,
                std::u16string coreFile, std::vector<FeaturePair> pairs)
        : description_(description),
          printer_(printer),
          kind_(kind),
          coreFile_(std::move(coreFile)),
          pairs_(std::move(pairs)),
          unbound_(std::make_unique<Qvpf::CDeviceModelMgr>()),
          manager_(unbound_.get()),
          handler_(manager_, kind == qvp::CoreKind::PostScript, printer, /*stampPrinterEntries=*/true)
    {
    }

    bool Ask(WORD index, void* output, DWORD coreResult, DWORD* result)
    {
        if (!Qvpf::IsHandledDeviceCapability(index, handler_.IsPostScript()) || !handler_.FindDevCap(index))
            return false;
        if (handler_.GetCapability(false, index, output, coreResult, result)) {
            std::cerr << "first pass: answered without the device model\n";
            return true;
        }
        if (!Bind()) return false;
        if (!handler_.GetCapability(true, index, output, coreResult, result)) return false;
        std::cerr << "second pass: answered from the device model\n";
        return true;
    }

private:
    bool Bind()
    {
        if (bound_) return true;
        if (!unbound_) return false;
        std::string error;
        bound_ = BoundManager::Open(description_, printer_, kind_, coreFile_, &error,
                                    BoundManager::Start::UserDefaults, std::move(unbound_));
        if (!bound_ || FAILED(bound_->Manager().Initialize(1))) {
            std::cerr << "the device model cannot be bound: " << error << "\n";
            return false;
        }
        bound_->Manager().LoadSettings(printer_, 0, false, false);
        return SetFeaturePairs(bound_->Manager(), pairs_);
    }

    Qvpf::CDeviceDescription_PlugIn* description_;
    HANDLE printer_;
    qvp::CoreKind kind_;
    std::u16string coreFile_;
    std::vector<FeaturePair> pairs_;
    std::unique_ptr<Qvpf::CDeviceModelMgr> unbound_;
    Qvpf::CDeviceModelMgr* manager_;
    std::unique_ptr<BoundManager> bound_;
    Qvpf::CDevCaps_Handler handler_;
};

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
        {
            Qvpf::CDevCaps_HandlerForDevice handler(&manager, kind == qvp::CoreKind::PostScript, full.get());
            handler.RefreshCapabilities(Qvpf::kCapsRefreshIndices,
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
        Qvpf::CDriverInfo3 driver;
        driver.Load(handle, 3);
        PlugInEntry entry(description, handle, core->Kind(), driver.Get()->pDataFile, pairs);
        // The count question, then the data question into a buffer of that many elements.
        int answer = core->Capability(capability.index, nullptr);
        DWORD result = 0;
        if (entry.Ask(capability.index, nullptr, DWORD(answer), &result)) answer = int(result);
        if (answer < 0) {
            std::cerr << "\"" << printer << "\" does not answer " << capability.name << "\n";
            return 1;
        }
        // The application's buffer holds the count it was told; the core fills its own buffer of its own count,
        // and what the plug-in does not replace is copied over only as far as the application's buffer goes.
        std::vector<BYTE> data(capability.elementSize * size_t(answer), 0);
        if (capability.elementSize && answer > 0) {
            const int coreCount = core->Capability(capability.index, nullptr);
            std::vector<BYTE> coreData(capability.elementSize * size_t(std::max(coreCount, 0)), 0);
            const int coreAnswer = core->Capability(capability.index, coreData.empty() ? nullptr : coreData.data());
            if (entry.Ask(capability.index, data.data(), DWORD(coreAnswer), &result)) {
                answer = int(std::min<DWORD>(result, DWORD(answer)));
            } else if (coreAnswer >= 0) {
                answer = std::min(answer, coreAnswer);
                std::memcpy(data.data(), coreData.data(), capability.elementSize * size_t(answer));
            } else {
                return 1;
            }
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
                  "  The plug-in's answer replaces the core's for the indices it handles; stderr says whether it\n"
                  "  came from the capabilities cache or from the device model. The pairs are set on the model\n"
                  "  when it is bound.\n"
                  "  refresh: stores the printer's long-time capability entries as its set-up does; with --changed\n"
                  "  as the device settings sheet does when applied: only when a Caps...Changed flag is \"On\" or\n"
                  "  the forms changed, only what changed, and the flags are \"Off\" afterwards.\n"
                  "  Exit code 0 on an answer, 1 when there is none, 2 on a usage error.\n",
                  Run});

}  // namespace
}  // namespace qvhost
