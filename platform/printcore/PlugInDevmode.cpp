// The core's side of a user-interface plug-in's private DEVMODE part: the DevMode calls in the order the core
// makes them, around the core's own DEVMODE handling.
#include <cstring>
#include <string>

#include "CoreDevmode.h"
#include "CoreHelper.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"

namespace qvp {
namespace {

// The biggest private part a plug-in may ask for: the DEVMODE's driver data is counted in a WORD and the
// core's own part comes first.
DWORD MaxPlugInPart(WORD corePart) { return 0xFFFFu - corePart; }

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

OEMDMPARAM Param(HANDLE printer, DEVMODEW* publicIn, DEVMODEW* publicOut, void* in, std::vector<BYTE>& out)
{
    OEMDMPARAM param{};
    param.cbSize = sizeof(param);
    param.hPrinter = printer;
    param.pPublicDMIn = publicIn;
    param.pPublicDMOut = publicOut;
    param.pOEMDMIn = in;
    param.pOEMDMOut = out.data();
    param.cbBufSize = static_cast<DWORD>(out.size());
    return param;
}

}  // namespace

// Windows: before it asks a user-interface plug-in anything, the core publishes its helper interface to it.
// Same; the helper is the one of this core's kind.
void PrintCore::PublishHelper(IPrintOemUI* plugIn)
{
    PrintCore& core = *this;
    if (core.Kind() == CoreKind::Unidrv) {
        ComPtr<IPrintCoreHelperUni> helper;
        helper.Attach(core.CreateUniHelper());
        plugIn->PublishDriverInterface(helper.get());
    } else {
        ComPtr<IPrintCoreHelperPS> helper;
        helper.Attach(core.CreatePSHelper());
        plugIn->PublishDriverInterface(helper.get());
    }
}

// Windows: the core's DrvPrinterEvent hands the spooler's event on to each plug-in. Same, for the one plug-in.
HRESULT PrintCore::PrinterEventWith(IPrintOemUI* plugIn, std::u16string_view printerName, INT event, DWORD flags)
{
    PublishHelper(plugIn);
    std::u16string name(printerName);
    return plugIn->PrinterEvent(name.data(), event, flags, 0);
}

// The plug-in's part size (OEMDM_SIZE), checked against what the DEVMODE can hold; 0 and *error on refusal.
static DWORD PlugInPartSize(IPrintOemUI* plugIn, HANDLE printer, WORD corePart, std::string* error)
{
    std::vector<BYTE> none;
    OEMDMPARAM param = Param(printer, nullptr, nullptr, nullptr, none);
    HRESULT hr = plugIn->DevMode(OEMDM_SIZE, &param);
    if (FAILED(hr)) {
        *error = "the plug-in gives no size for its private DEVMODE part (" + Hex(hr) + ")";
        return 0;
    }
    if (param.cbBufSize < sizeof(OEM_DMEXTRAHEADER) || param.cbBufSize > MaxPlugInPart(corePart)) {
        *error = "the plug-in's private DEVMODE part of " + std::to_string(param.cbBufSize) +
                 " bytes does not fit a DEVMODE";
        return 0;
    }
    return param.cbBufSize;
}

// Windows: the core's default DEVMODE with the plug-ins' default parts (DocumentProperties without an input
// DEVMODE). Same order: size, then the default part over the core's default DEVMODE.
std::vector<BYTE> PrintCore::DefaultDevmodeWith(IPrintOemUI* plugIn, HANDLE printer, std::u16string_view deviceName,
                                                std::string* error)
{
    std::string why;
    PublishHelper(plugIn);
    const DWORD size = PlugInPartSize(plugIn, printer, CoreExtraSize(), &why);
    std::vector<BYTE> devmode;
    if (size) {
        // The plug-in sees the core's default DEVMODE before its own part is added to it, and may change its
        // public fields.
        std::vector<BYTE> core = DefaultDevmode(deviceName, 0);
        auto* dm = reinterpret_cast<DEVMODEW*>(core.data());
        std::vector<BYTE> part(size, 0);
        OEMDMPARAM param = Param(printer, dm, dm, nullptr, part);
        if (HRESULT hr = plugIn->DevMode(OEMDM_DEFAULT, &param); FAILED(hr)) {
            why = "the plug-in gives no default private DEVMODE part (" + Hex(hr) + ")";
        } else {
            devmode = DefaultDevmode(deviceName, static_cast<WORD>(size));
            std::memcpy(devmode.data(), core.data(), sizeof(DEVMODEW));
            auto* out = reinterpret_cast<DEVMODEW*>(devmode.data());
            out->dmDriverExtra = static_cast<WORD>(CoreExtraSize() + size);
            std::memcpy(devmode.data() + devmode.size() - size, part.data(), size);
        }
    }
    if (error) *error = devmode.empty() ? why : std::string();
    return devmode;
}

// Windows: DocumentProperties with DM_IN_BUFFER: the core converts the caller's DEVMODE to its own and asks
// each plug-in to convert its part (OEMDM_CONVERT) and to merge it into the default (OEMDM_MERGE). Same order.
// Differs: a part the plug-in refuses fails the whole call here instead of falling back silently, so that the
// caller knows the document's settings were not taken.
std::vector<BYTE> PrintCore::TakeInDevmodeWith(IPrintOemUI* plugIn, HANDLE printer, std::u16string_view deviceName,
                                               const DEVMODEW* devmode, DWORD devmodeSize, bool merge,
                                               std::string* error, std::string* note)
{
    if (note) note->clear();
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::vector<BYTE>();
    };
    std::string why;
    std::vector<BYTE> defaults = DefaultDevmodeWith(plugIn, printer, deviceName, &why);
    if (defaults.empty()) return fail("cannot be taken in: " + why);
    const DWORD size = static_cast<DWORD>(defaults.size() - sizeof(DEVMODEW) - CoreExtraSize());
    if (std::string malformed = DevmodeSizeFault(devmode, devmodeSize); !malformed.empty())
        return fail("is not a DEVMODE: " + malformed);
    std::vector<BYTE> result = ConvertDevmode(devmode, devmodeSize, static_cast<WORD>(size));
    if (result.empty()) return fail("cannot be converted to this core's DEVMODE");
    auto* dm = reinterpret_cast<DEVMODEW*>(result.data());
    // The device's name is the core's to write, as in its default: whatever name the caller's DEVMODE holds (none,
    // another printer's, a name cut short) comes back as this printer's.
    if (!deviceName.empty()) printcore::SetDeviceName(dm, deviceName);
    BYTE* outPart = result.data() + result.size() - size;
    const BYTE* defaultPart = defaults.data() + defaults.size() - size;
    std::memcpy(outPart, defaultPart, size);

    DWORD signature = 0, needed = 0;
    DWORD inSize = 0;
    const BYTE* found = nullptr;
    if (SUCCEEDED(plugIn->GetInfo(OEMGI_GETSIGNATURE, &signature, sizeof signature, &needed)))
        found = printcore::FindPlugInPart(Kind(), devmode, devmodeSize, signature, &inSize);
    if (!found) {
        if (note) *note = "carries no private part of this plug-in: the default's settings stand";
    } else {
        // The part alone, in a buffer of exactly its size, as the core hands it over.
        std::vector<BYTE> part(found, found + inSize);
        std::vector<BYTE> converted(defaultPart, defaultPart + size);
        auto* in = const_cast<DEVMODEW*>(devmode);
        OEMDMPARAM param = Param(printer, in, dm, part.data(), converted);
        if (HRESULT hr = plugIn->DevMode(OEMDM_CONVERT, &param); FAILED(hr))
            return fail("has a private part the plug-in refuses (" + Hex(hr) + ")");
        std::vector<BYTE> merged = converted;
        if (merge) {
            merged.assign(defaultPart, defaultPart + size);
            param = Param(printer, in, dm, converted.data(), merged);
            if (HRESULT hr = plugIn->DevMode(OEMDM_MERGE, &param); FAILED(hr))
                return fail("has a private part the plug-in cannot merge (" + Hex(hr) + ")");
        }
        std::memcpy(outPart, merged.data(), size);
    }
    if (error) error->clear();
    return result;
}

}  // namespace qvp
