// The core's own answers to DeviceCapabilities, from its model of the printer (GPD or PPD) and its DEVMODE,
// and the winspool entry that opens the printer's core for a question.
#include <algorithm>
#include <cstring>
#include <vector>

#include "CoreDevmode.h"
#include "CoreState.h"
#include "qvplatform/PaperUnits.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "win/devcaps.h"
#include "win/error.h"
#include "win/printoemui.h"
#include "win/spooler.h"

namespace qvp {

namespace {

using printcore::CoreFeature;
using printcore::CoreModel;
using printcore::CoreOption;
using printcore::PublicField;

const CoreFeature* FieldFeature(const CoreModel& model, PublicField field)
{
    for (const auto& f : model.features)
        if (f.field == field) return &f;
    return nullptr;
}

// The options of the field's feature that carry a public value (papers also a size), in description order.
std::vector<const CoreOption*> PublicOptions(const CoreModel& model, PublicField field)
{
    std::vector<const CoreOption*> list;
    if (const CoreFeature* f = FieldFeature(model, field))
        for (const auto& o : f->options)
            if (o.hasPublic && (field != PublicField::PaperSize || o.hasPaper)) list.push_back(&o);
    return list;
}

bool AnyOption(const CoreModel& model, PublicField field, long value)
{
    for (const CoreOption* o : PublicOptions(model, field))
        if (o->publicValue == value) return true;
    return false;
}

void PutName(BYTE* out, size_t at, const std::u16string& name, size_t units)
{
    std::vector<char16_t> field(units, u'\0');
    size_t n = std::min(name.size(), units - 1);
    if (n > 0 && n < name.size() && name[n - 1] >= 0xD800 && name[n - 1] <= 0xDBFF) --n;
    std::copy_n(name.begin(), n, field.begin());
    std::memcpy(out + at * units * sizeof(char16_t), field.data(), units * sizeof(char16_t));
}

template <typename T>
void Put(BYTE* out, size_t at, T value)
{
    std::memcpy(out + at * sizeof(T), &value, sizeof(T));
}

// Tenths of a millimetre of a size in microns, 16 bits each, as width in the low and length in the high word.
long PackExtent(long widthMicrons, long lengthMicrons)
{
    const auto tenths = [](long microns) { return std::clamp<long>(qvp::MicronsToTenths(microns), 0, 0xFFFF); };
    return tenths(widthMicrons) | (tenths(lengthMicrons) << 16);
}

}  // namespace

// Windows: the core driver's DrvDeviceCapabilities; here from the core's model and current DEVMODE.
int PrintCore::Capability(WORD index, void* output) const
{
    const CoreModel& m = *state_->model;
    const DEVMODEW& dm = *state_->Current();
    auto* out = static_cast<BYTE*>(output);
    switch (index) {
    case DC_FIELDS: return int(dm.dmFields);
    case DC_SIZE: return dm.dmSize;
    case DC_EXTRA: return dm.dmDriverExtra;
    case DC_VERSION: return dm.dmSpecVersion;
    case DC_DRIVER: return dm.dmDriverVersion;
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES: {
        const auto papers = PublicOptions(m, PublicField::PaperSize);
        for (size_t i = 0; out && i < papers.size(); ++i) {
            if (index == DC_PAPERS) Put<WORD>(out, i, WORD(papers[i]->publicValue));
            else if (index == DC_PAPERNAMES) PutName(out, i, papers[i]->displayName, CCHPAPERNAME);
            else
                Put<POINT>(out, i,
                           POINT{qvp::MicronsToTenths(papers[i]->paper.cx),
                                 qvp::MicronsToTenths(papers[i]->paper.cy)});
        }
        return int(papers.size());
    }
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
        const bool max = index == DC_MAXEXTENT;
        if (m.custom.present) {
            const auto& w = m.custom.params[CUSTOMPARAM_WIDTH];
            const auto& h = m.custom.params[CUSTOMPARAM_HEIGHT];
            return int(max ? PackExtent(w.lMaxVal, h.lMaxVal) : PackExtent(w.lMinVal, h.lMinVal));
        }
        const auto papers = PublicOptions(m, PublicField::PaperSize);
        if (papers.empty()) return 0;
        long w = papers[0]->paper.cx, h = papers[0]->paper.cy;
        for (const CoreOption* o : papers) {
            w = max ? std::max<long>(w, o->paper.cx) : std::min<long>(w, o->paper.cx);
            h = max ? std::max<long>(h, o->paper.cy) : std::min<long>(h, o->paper.cy);
        }
        return int(PackExtent(w, h));
    }
    case DC_BINS:
    case DC_BINNAMES: {
        const auto bins = PublicOptions(m, PublicField::DefaultSource);
        for (size_t i = 0; out && i < bins.size(); ++i) {
            if (index == DC_BINS) Put<WORD>(out, i, WORD(bins[i]->publicValue));
            else PutName(out, i, bins[i]->displayName, CCHBINNAME);
        }
        return int(bins.size());
    }
    case DC_DUPLEX:
        return AnyOption(m, PublicField::Duplex, DMDUP_VERTICAL) ||
                       AnyOption(m, PublicField::Duplex, DMDUP_HORIZONTAL)
                   ? 1
                   : 0;
    case DC_ENUMRESOLUTIONS: {
        const auto resolutions = PublicOptions(m, PublicField::PrintQuality);
        for (size_t i = 0; out && i < resolutions.size(); ++i) {
            Put<LONG>(out, 2 * i, LONG(resolutions[i]->publicValue));
            Put<LONG>(out, 2 * i + 1, LONG(resolutions[i]->publicValue2));
        }
        return int(resolutions.size());
    }
    case DC_FILEDEPENDENCIES: return 0;
    case DC_TRUETYPE: return DCTT_BITMAP | DCTT_DOWNLOAD;
    case DC_ORIENTATION: return AnyOption(m, PublicField::Orientation, DMORIENT_LANDSCAPE) ? 90 : 0;
    case DC_COPIES: return 999;
    case DC_COLLATE: return FieldFeature(m, PublicField::Collate) ? 1 : 0;
    case DC_STAPLE: return 0;
    case DC_COLORDEVICE: return AnyOption(m, PublicField::Color, DMCOLOR_COLOR) ? 1 : 0;
    case DC_NUP: {
        static constexpr DWORD kUp[] = {1, 2, 4, 6, 9, 16};
        for (size_t i = 0; out && i < std::size(kUp); ++i) Put<DWORD>(out, i, kUp[i]);
        return int(std::size(kUp));
    }
    default: return -1;
    }
}

int PrintCore::CapabilityWith(IPrintOemUI* plugIn, HANDLE printer, std::u16string_view deviceName, WORD index,
                              void* output, size_t elementSize, const void* plugInPart)
{
    const int coreCount = Capability(index, nullptr);
    if (!plugIn) {
        if (!output || coreCount <= 0 || !elementSize) return coreCount;
        return Capability(index, output);
    }
    PublishHelper(plugIn);
    void* part = const_cast<void*>(plugInPart);
    std::u16string name(deviceName);
    const DWORD old = DWORD(coreCount);
    DWORD count = 0;
    const HRESULT countCode =
        plugIn->DeviceCapabilities(UIObject(), printer, name.data(), index, nullptr, Devmode(), part, old, &count);
    const bool plugInCounts = countCode == S_OK || countCode == S_DEVCAP_OUTPUT_FULL_REPLACEMENT;
    const int told = plugInCounts ? int(count) : coreCount;
    if (!output || !elementSize || told <= 0) return told;
    // The core's elements first, in a buffer as long as either side may need; the plug-in changes or replaces them.
    const size_t elements = size_t(std::max(std::max(coreCount, told), 0));
    std::vector<BYTE> scratch(elements * elementSize, 0);
    const int coreAnswer = coreCount > 0 ? Capability(index, scratch.data()) : coreCount;
    DWORD result = 0;
    const HRESULT code = plugIn->DeviceCapabilities(UIObject(), printer, name.data(), index, scratch.data(),
                                                    Devmode(), part, DWORD(coreAnswer), &result);
    int answer = code == S_OK || code == S_DEVCAP_OUTPUT_FULL_REPLACEMENT ? int(result) : coreAnswer;
    if (answer < 0) return answer;
    answer = std::min({answer, told, int(elements)});
    std::memcpy(output, scratch.data(), size_t(answer) * elementSize);
    return answer;
}

std::shared_ptr<PrintCore> PrintCore::OpenForPrinter(HANDLE printer, const DEVMODEW* devmode, std::string* error)
{
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!needed || !GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) {
        if (error) *error = "the printer's driver cannot be read";
        return nullptr;
    }
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    const std::u16string data = info->pDataFile ? info->pDataFile : u"";
    auto endsWith = [&data](std::u16string_view ext) {
        if (data.size() < ext.size()) return false;
        for (size_t i = 0; i < ext.size(); ++i) {
            char16_t c = data[data.size() - ext.size() + i];
            if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
            if (c != ext[i]) return false;
        }
        return true;
    };
    CoreKind kind;
    if (endsWith(u".gpd")) kind = CoreKind::Unidrv;
    else if (endsWith(u".ppd")) kind = CoreKind::PostScript;
    else {
        if (error) *error = "the printer's driver names no GPD or PPD file";
        return nullptr;
    }
    // Without a caller's DEVMODE the printer's default settings apply, as the spooler hands them to the core.
    std::vector<BYTE> defaults;
    if (!devmode) {
        DWORD size = 0;
        GetPrinterW(printer, 8, nullptr, 0, &size);
        defaults.resize(size ? size : 1);
        if (size && GetPrinterW(printer, 8, defaults.data(), size, &size))
            devmode = reinterpret_cast<const PRINTER_INFO_8W*>(defaults.data())->pDevMode;
    }
    const DWORD devmodeSize = devmode ? DWORD(devmode->dmSize) + devmode->dmDriverExtra : 0;
    return Open(kind, data, devmode, devmodeSize, 0, error);
}

}  // namespace qvp

using qvp::PrintCore;

namespace {

// Bytes of one element of a list answer; 0 for the indices that answer a value.
size_t ElementSize(WORD index)
{
    struct Element {
        WORD index;
        size_t size;
    };
    static constexpr Element kElements[] = {
        {DC_PAPERS, sizeof(WORD)},
        {DC_PAPERSIZE, sizeof(POINT)},
        {DC_BINS, sizeof(WORD)},
        {DC_BINNAMES, CCHBINNAME * sizeof(WCHAR)},
        {DC_ENUMRESOLUTIONS, 2 * sizeof(LONG)},
        {DC_FILEDEPENDENCIES, 64 * sizeof(WCHAR)},
        {DC_PAPERNAMES, CCHPAPERNAME * sizeof(WCHAR)},
        {DC_NUP, sizeof(DWORD)},
    };
    for (const Element& e : kElements)
        if (e.index == index) return e.size;
    return 0;
}

// The printer's own default DEVMODE (PRINTER_INFO_8), which the spooler hands the core when the caller gives none;
// empty when the printer keeps none.
std::vector<BYTE> PrinterDefaultDevmode(HANDLE printer)
{
    DWORD size = 0;
    GetPrinterW(printer, 8, nullptr, 0, &size);
    if (size < sizeof(PRINTER_INFO_8W)) return {};
    std::vector<BYTE> buffer(size);
    if (!GetPrinterW(printer, 8, buffer.data(), size, &size)) return {};
    const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_8W*>(buffer.data())->pDevMode;
    if (!dm) return {};
    const BYTE* first = reinterpret_cast<const BYTE*>(dm);
    const size_t room = buffer.data() + buffer.size() - first;
    if (first < buffer.data() || room < offsetof(DEVMODEW, dmFields)) return {};
    const size_t bytes = size_t(dm->dmSize) + dm->dmDriverExtra;
    if (bytes > room) return {};
    return std::vector<BYTE>(first, first + bytes);
}

}  // namespace

// Windows: the core driver answers from its own model, and offers its answer to the driver's user-interface
// plug-in (the one the driver names), which may change or replace it. Same; when the driver names no plug-in or
// it cannot be loaded, the core's own answer stands, as on Windows.
int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR, WORD fwCapability, LPWSTR pOutput, const DEVMODEW* pDevMode)
try {
    HANDLE raw = nullptr;
    if (!pDevice || !OpenPrinterW(const_cast<LPWSTR>(pDevice), &raw, nullptr)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    qvp::ScopedPrinter printer(raw);
    std::vector<BYTE> defaults;
    const DEVMODEW* devmode = pDevMode;
    if (!devmode) {
        defaults = PrinterDefaultDevmode(raw);
        if (!defaults.empty()) devmode = reinterpret_cast<const DEVMODEW*>(defaults.data());
    }
    std::string error;
    auto core = PrintCore::OpenForPrinter(raw, devmode, &error);
    if (!core) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    // Made after the printer and the core, so that the plug-in's object goes before them.
    std::unique_ptr<qvp::UiPlugIn> plugIn = qvp::UiPlugIn::ForPrinter(raw, &error);
    int answer;
    if (!plugIn) {
        answer = core->Capability(fwCapability, pOutput);
    } else {
        // The plug-in's own part of the DEVMODE, when it carries one, in a buffer of exactly its size.
        std::vector<BYTE> part;
        DWORD signature = 0, needed = 0, size = 0;
        if (devmode &&
            SUCCEEDED(plugIn->Object()->GetInfo(OEMGI_GETSIGNATURE, &signature, sizeof signature, &needed)))
            if (const BYTE* found = qvp::printcore::FindPlugInPart(core->Kind(), devmode,
                                                                   DWORD(devmode->dmSize) + devmode->dmDriverExtra,
                                                                   signature, &size))
                part.assign(found, found + size);
        answer = core->CapabilityWith(plugIn->Object(), raw, pDevice, fwCapability, pOutput,
                                      ElementSize(fwCapability), part.empty() ? nullptr : part.data());
    }
    if (answer < 0) SetLastError(ERROR_NOT_SUPPORTED);
    return answer;
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
}
