// The print core's device context: loading and enabling a rendering plug-in in the order of the Windows Unidrv
// core, the document and page hooks, and the spooler job that takes the plug-in's output.
#include "qvplatform/PrintDevice.h"

#include <algorithm>
#include <cstring>

#include "DriverServices.h"
#include "RenderPlugIn.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "win/ddi.h"
#include "win/error.h"
#include "win/spooler.h"

namespace qvp {

using printcore::HresultText;
using printcore::PrintError;

namespace {

// A surface larger than this many pixels is refused: the engine's fallbacks may have to give it a bitmap.
constexpr int64_t kMaxSurfacePixels = int64_t(1) << 27;
// Coordinates of the DDI fit in 28.4 fixed point with room to spare at this size.
constexpr LONG kMaxSurfaceSide = 1 << 16;
// The private DEVMODE part of a plug-in shares dmDriverExtra (a WORD) with the core's part.
constexpr DWORD kMaxPlugInPart = 0xFFFF;
// More entries than there are DDI functions twice over is no table a driver means.
constexpr ULONG kMaxHookEntries = 2 * INDEX_LAST;

// The HOOK_ flag that a drawing call needs besides its table entry; 0 for calls the table alone decides.
DWORD HookFlagOf(ULONG index)
{
    struct Pair {
        ULONG index;
        DWORD flag;
    };
    static constexpr Pair kFlags[] = {
        {INDEX_DrvBitBlt, HOOK_BITBLT},
        {INDEX_DrvStretchBlt, HOOK_STRETCHBLT},
        {INDEX_DrvPlgBlt, HOOK_PLGBLT},
        {INDEX_DrvTextOut, HOOK_TEXTOUT},
        {INDEX_DrvStrokePath, HOOK_STROKEPATH},
        {INDEX_DrvFillPath, HOOK_FILLPATH},
        {INDEX_DrvStrokeAndFillPath, HOOK_STROKEANDFILLPATH},
        {INDEX_DrvLineTo, HOOK_LINETO},
        {INDEX_DrvCopyBits, HOOK_COPYBITS},
        {INDEX_DrvStretchBltROP, HOOK_STRETCHBLTROP},
        {INDEX_DrvTransparentBlt, HOOK_TRANSPARENTBLT},
        {INDEX_DrvAlphaBlend, HOOK_ALPHABLEND},
        {INDEX_DrvGradientFill, HOOK_GRADIENTFILL},
    };
    for (const Pair& p : kFlags)
        if (p.index == index) return p.flag;
    return 0;
}

// Rounds v * num / den to the nearest integer for non-negative values.
LONG Scale(int64_t v, int64_t num, int64_t den) { return static_cast<LONG>((v * num + den / 2) / den); }

std::vector<BYTE> SizeQueried(const char* what, const std::function<BOOL(BYTE*, DWORD, DWORD*)>& call)
{
    DWORD needed = 0;
    call(nullptr, 0, &needed);
    if (needed == 0)
        throw PrintError(std::string("the spooler gives no ") + what + " (error " + std::to_string(GetLastError()) +
                         ")");
    std::vector<BYTE> buffer(needed);
    if (!call(buffer.data(), needed, &needed))
        throw PrintError(std::string("the spooler gives no ") + what + " (error " + std::to_string(GetLastError()) +
                         ")");
    return buffer;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view end)
{
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char16_t a = text[text.size() - end.size() + i], b = end[i];
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
        if (a != b) return false;
    }
    return true;
}

}  // namespace

struct PrintDevice::State {
    PrintDeviceOptions options;
    ScopedPrinter printer;
    std::shared_ptr<PrintCore> core;
    ComPtr<IPrintCoreHelperUni> helper;
    std::unique_ptr<printcore::RenderPlugIn> plugIn;
    ComPtr<IPrintOemDriverUni> services;
    std::vector<BYTE> bareDevmode;   // a bare surface's DEVMODE; a printer's lives in its core
    std::vector<BYTE> inputDevmode;  // the caller's or the printer's DEVMODE as it came
    WORD coreExtra = 0;
    DWORD plugInPart = 0;
    DWORD signature = 0, version = 0;
    DEVOBJ devobj{};
    std::vector<DRVFN> hooks;
    DWORD hookFlags = 0;
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
    HSURF patterns[HS_DDI_MAX]{};
    SURFOBJ surface{};
    HSURF bitmap = nullptr;  // the page bitmap of the fallbacks, made on first use
    SURFOBJ* bitmapSurface = nullptr;
    bool bitmapDirty = false;
    SIZE page{0, 0};
    LONG dpi = 0;
    bool driverEnabled = false, pdevEnabled = false, docOpen = false, pageOpen = false;
    DWORD jobId = 0;
    std::u16string documentName;

    PDEVMODEW Public() const
    {
        return core ? core->Devmode() : reinterpret_cast<PDEVMODEW>(const_cast<BYTE*>(bareDevmode.data()));
    }
    BYTE* PlugInPart() const
    {
        PDEVMODEW dm = Public();
        return reinterpret_cast<BYTE*>(dm) + dm->dmSize + coreExtra;
    }

    DWORD Write(const BYTE* data, DWORD size)
    {
        DWORD written = size;
        if (printer && options.spool && !WritePrinter(printer.get(), const_cast<BYTE*>(data), size, &written))
            written = 0;
        if (options.spoolTap && written) options.spoolTap(data, written);
        return written;
    }

    void OpenPrinterAndCore();
    void MakeBareDevmode();
    void Publish();
    void NegotiateDevmode();
    void Enable();
    template <class Fn, class... Args>
    BOOL CallHook(ULONG index, Args... args)
    {
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
            if (it->iFunc == index) return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(it->pfn))(args...);
        return TRUE;  // a plug-in without the hook leaves the step to the core, which has nothing to add
    }
    void Shutdown();
};

// The printer's driver and core: the plug-in module is the driver file, the core reads the driver's data file
// (a GPD: this core drives Unidrv rendering plug-ins), and the job's DEVMODE is the caller's or the printer's.
void PrintDevice::State::OpenPrinterAndCore()
{
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(options.printer.c_str(), Out(printer), &defaults))
        throw PrintError("no printer \"" + ToUtf8(options.printer) + "\" (error " + std::to_string(GetLastError()) +
                         ")");
    auto info = SizeQueried("printer information", [&](BYTE* b, DWORD cb, DWORD* need) {
        return GetPrinterW(printer.get(), 2, b, cb, need);
    });
    auto driver = SizeQueried("driver information", [&](BYTE* b, DWORD cb, DWORD* need) {
        return GetPrinterDriverW(printer.get(), nullptr, 3, b, cb, need);
    });
    const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    const auto* d3 = reinterpret_cast<const DRIVER_INFO_3W*>(driver.data());
    if (options.plugIn.empty()) {
        if (!d3->pDriverPath || !*d3->pDriverPath) throw PrintError("the printer's driver names no driver file");
        options.plugIn = d3->pDriverPath;
    }
    std::u16string data = d3->pDataFile ? d3->pDataFile : u"";
    if (!EndsWithNoCase(data, u".gpd"))
        throw PrintError("the printer's driver has no GPD data file; rendering plug-ins run under the Unidrv core");
    std::u16string dataPath = data.find(u'\\') == std::u16string::npos ? std::u16string(DriverFolder()) + data : data;
    const DEVMODEW* dm = options.devmode ? options.devmode : p2->pDevMode;
    DWORD dmSize = options.devmode ? options.devmodeSize
                                   : (dm ? static_cast<DWORD>(dm->dmSize) + dm->dmDriverExtra : 0);
    if (dm && dmSize >= sizeof(DEVMODEW))
        inputDevmode.assign(reinterpret_cast<const BYTE*>(dm), reinterpret_cast<const BYTE*>(dm) + dmSize);
    std::string error;
    // The plug-in's part is added once the plug-in answered OEMDM_SIZE (NegotiateDevmode).
    core = PrintCore::Open(CoreKind::Unidrv, dataPath, dm, dmSize, 0, &error);
    if (!core) throw PrintError("the printer's core description cannot be used: " + error);
    coreExtra = core->CoreExtraSize();
}

void PrintDevice::State::MakeBareDevmode()
{
    bareDevmode.assign(sizeof(DEVMODEW), 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(bareDevmode.data());
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COPIES | DM_ORIENTATION;
    dm->dmOrientation = DMORIENT_PORTRAIT;
    dm->dmPaperSize = DMPAPER_USER;
    dm->dmPaperWidth = static_cast<SHORT>(std::min<int64_t>(Scale(options.surfaceSize.cx, 254, options.dpi), 0x7FFF));
    dm->dmPaperLength =
        static_cast<SHORT>(std::min<int64_t>(Scale(options.surfaceSize.cy, 254, options.dpi), 0x7FFF));
    dm->dmPrintQuality = static_cast<SHORT>(options.dpi);
    dm->dmYResolution = static_cast<SHORT>(options.dpi);
    dm->dmCopies = 1;
}

// Windows: the core publishes its driver services first, asks the plug-in what it is and which helpers it wants,
// and publishes IPrintCoreHelperUni when asked for it.
void PrintDevice::State::Publish()
{
    IPrintOemUni3* oem = plugIn->Object();
    services.Attach(printcore::NewDriverServices(&devobj, [this](const BYTE* d, DWORD n) { return Write(d, n); }));
    HRESULT hr = oem->PublishDriverInterface(services.get());
    if (FAILED(hr))
        throw PrintError("the rendering plug-in refused the core's driver services (" + HresultText(hr) + ")");

    DWORD needed = 0;
    hr = oem->GetInfo(OEMGI_GETSIGNATURE, &signature, sizeof signature, &needed);
    if (FAILED(hr) || needed != sizeof signature)
        throw PrintError("the rendering plug-in gives no signature (" + HresultText(hr) + ")");
    if (FAILED(oem->GetInfo(OEMGI_GETVERSION, &version, sizeof version, &needed))) version = 0;
    DWORD requested = OEMPUBLISH_DEFAULT;
    if (FAILED(oem->GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES, &requested, sizeof requested, &needed)))
        requested = OEMPUBLISH_DEFAULT;
    if ((requested & OEMPUBLISH_IPRINTCOREHELPER) && core) {
        helper.Attach(core->CreateUniHelper());
        hr = oem->PublishDriverInterface(helper.get());
        if (FAILED(hr)) throw PrintError("the rendering plug-in refused the core helper (" + HresultText(hr) + ")");
    }
}

// Windows: OEMDM_SIZE, then OEMDM_DEFAULT into a zeroed part; a caller's part that the plug-in wrote (its
// signature in the header) goes through OEMDM_CONVERT and OEMDM_MERGE over the default. Each answer is
// checked: a part whose header does not carry the plug-in's size and signature is not used.
void PrintDevice::State::NegotiateDevmode()
{
    IPrintOemUni3* oem = plugIn->Object();
    PDEVMODEW dm = Public();
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.pdriverobj = &devobj;
    param.hPrinter = printer.get();
    param.hModule = plugIn->Module();
    HRESULT hr = oem->DevMode(OEMDM_SIZE, &param);
    if (FAILED(hr)) throw PrintError("the rendering plug-in gives no DEVMODE size (" + HresultText(hr) + ")");
    DWORD size = param.cbBufSize;
    if (size == 0) return;
    if (size < sizeof(OEM_DMEXTRAHEADER) || size + coreExtra > kMaxPlugInPart)
        throw PrintError("the rendering plug-in asks for a private DEVMODE part of " + std::to_string(size) +
                         " bytes");

    auto valid = [&](const std::vector<BYTE>& part) {
        const auto* h = reinterpret_cast<const OEM_DMEXTRAHEADER*>(part.data());
        return h->dwSize == size && h->dwSignature == signature;
    };
    std::vector<BYTE> defaults(size, 0);
    param.pPublicDMIn = param.pPublicDMOut = dm;
    param.pOEMDMOut = defaults.data();
    param.cbBufSize = size;
    hr = oem->DevMode(OEMDM_DEFAULT, &param);
    if (FAILED(hr) || !valid(defaults))
        throw PrintError("the rendering plug-in gives no default private DEVMODE (" + HresultText(hr) + ")");

    // The caller's part, where the caller's DEVMODE has one of this plug-in.
    std::vector<BYTE> input;
    if (const DEVMODEW* in = reinterpret_cast<const DEVMODEW*>(inputDevmode.data()); !inputDevmode.empty()) {
        DWORD inSize = static_cast<DWORD>(inputDevmode.size());
        DWORD skip = DWORD(in->dmSize) + coreExtra;
        if (inSize >= sizeof(DEVMODEW) && in->dmSize <= inSize && DWORD(in->dmSize) + in->dmDriverExtra <= inSize &&
            DWORD(in->dmDriverExtra) >= coreExtra + sizeof(OEM_DMEXTRAHEADER)) {
            const BYTE* part = inputDevmode.data() + skip;
            DWORD avail = in->dmDriverExtra - coreExtra;
            OEM_DMEXTRAHEADER h;
            std::memcpy(&h, part, sizeof h);
            if (h.dwSignature == signature && h.dwSize >= sizeof(OEM_DMEXTRAHEADER) && h.dwSize <= avail)
                input.assign(part, part + h.dwSize);
        }
    }
    std::vector<BYTE> result = defaults;
    if (!input.empty()) {
        std::vector<BYTE> converted = defaults;
        param.pOEMDMIn = input.data();
        param.pOEMDMOut = converted.data();
        param.cbBufSize = size;
        hr = oem->DevMode(OEMDM_CONVERT, &param);
        if (SUCCEEDED(hr) && valid(converted)) {
            std::vector<BYTE> merged = defaults;
            param.pOEMDMIn = converted.data();
            param.pOEMDMOut = merged.data();
            param.cbBufSize = size;
            hr = oem->DevMode(OEMDM_MERGE, &param);
            if (SUCCEEDED(hr) && valid(merged)) result = std::move(merged);
        }
    }

    // The job's DEVMODE grows by the plug-in's part: public part, core part, plug-in part.
    if (core) {
        if (!core->ResetDevmode(core->Devmode(), core->DevmodeSize(), static_cast<WORD>(size)))
            throw PrintError("the job's DEVMODE cannot take the plug-in's part");
    } else {
        bareDevmode.resize(sizeof(DEVMODEW) + size);
        reinterpret_cast<DEVMODEW*>(bareDevmode.data())->dmDriverExtra = static_cast<WORD>(size);
    }
    plugInPart = size;
    std::memcpy(PlugInPart(), result.data(), size);
}

// Windows: EnableDriver gives the hook table, EnablePDEV the plug-in's PDEV over the core's GDIINFO and DEVINFO
// (which the plug-in may change), DriverDMS the hook flags of the device surface.
void PrintDevice::State::Enable()
{
    IPrintOemUni3* oem = plugIn->Object();
    DRVENABLEDATA table{};
    HRESULT hr = oem->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof table, &table);
    if (FAILED(hr)) throw PrintError("the rendering plug-in's EnableDriver failed (" + HresultText(hr) + ")");
    driverEnabled = true;
    if (table.c > kMaxHookEntries || (table.c && !table.pdrvfn))
        throw PrintError("the rendering plug-in's hook table has " + std::to_string(table.c) + " entries");
    for (ULONG i = 0; i < table.c; ++i) {
        const DRVFN& f = table.pdrvfn[i];
        if (f.iFunc >= INDEX_LAST || !f.pfn)
            throw PrintError("the rendering plug-in's hook table has an entry " + std::to_string(f.iFunc) +
                             " without a function");
        hooks.push_back(f);
    }

    // The page: the printer's selected paper and resolution, or the bare surface's size.
    PDEVMODEW dm = Public();
    LONG dpiX = options.dpi, dpiY = options.dpi;
    int64_t width = options.surfaceSize.cx, height = options.surfaceSize.cy;
    if (core) {
        SIZE paper{0, 0};
        POINT res{0, 0};
        bool landscape = false;
        if (!core->PageSetup(&paper, &res, &landscape))
            throw PrintError("the printer's description gives no paper size or resolution for the job");
        dpiX = res.x;
        dpiY = res.y;
        width = Scale(paper.cx, dpiX, 25400);
        height = Scale(paper.cy, dpiY, 25400);
        if (landscape) {
            std::swap(width, height);
            std::swap(dpiX, dpiY);
        }
    }
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
        width * height > kMaxSurfacePixels || dpiX <= 0 || dpiY <= 0)
        throw PrintError("a page of " + std::to_string(width) + " x " + std::to_string(height) + " pixels at " +
                         std::to_string(dpiX) + " dpi cannot be printed");

    gdiInfo.ulVersion = GDI_DRIVER_VERSION;
    gdiInfo.ulTechnology = DT_RASPRINTER;
    gdiInfo.ulHorzSize = static_cast<ULONG>(Scale(width, 254, int64_t(dpiX) * 10));
    gdiInfo.ulVertSize = static_cast<ULONG>(Scale(height, 254, int64_t(dpiY) * 10));
    gdiInfo.ulHorzRes = static_cast<ULONG>(width);
    gdiInfo.ulVertRes = static_cast<ULONG>(height);
    gdiInfo.cBitsPixel = 24;
    gdiInfo.cPlanes = 1;
    gdiInfo.ulNumColors = 0xFFFFFF;
    gdiInfo.ulLogPixelsX = static_cast<ULONG>(dpiX);
    gdiInfo.ulLogPixelsY = static_cast<ULONG>(dpiY);
    gdiInfo.ulAspectX = gdiInfo.ulAspectY = static_cast<ULONG>(dpiX);
    gdiInfo.ulAspectXY = static_cast<ULONG>(dpiX * 1414 / 1000);
    gdiInfo.xStyleStep = gdiInfo.yStyleStep = 1;
    gdiInfo.denStyleStep = static_cast<ULONG>(std::max<LONG>(1, dpiX / 25));
    gdiInfo.szlPhysSize = {static_cast<LONG>(width), static_cast<LONG>(height)};
    devInfo.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                             GCAPS_HALFTONE | GCAPS_OPAQUERECT;
    devInfo.iDitherFormat = BMF_24BPP;

    devobj.dwSize = sizeof devobj;
    devobj.hEngine = &surface;
    devobj.hPrinter = printer.get();
    devobj.hOEM = plugIn->Module();
    devobj.pPublicDM = dm;
    devobj.pOEMDM = plugInPart ? PlugInPart() : nullptr;
    DRVENABLEDATA coreTable{DDI_DRIVER_VERSION_NT5, 0, nullptr};
    std::u16string name = options.printer;
    PDEVOEM pdev = nullptr;
    hr = oem->EnablePDEV(&devobj, name.data(), HS_DDI_MAX, patterns, sizeof gdiInfo, &gdiInfo, sizeof devInfo,
                         &devInfo, &coreTable, &pdev);
    if (FAILED(hr) || !pdev) throw PrintError("the rendering plug-in's EnablePDEV failed (" + HresultText(hr) + ")");
    devobj.pdevOEM = pdev;
    pdevEnabled = true;

    // What the plug-in left in GDIINFO is the page the engine draws on.
    LONG w = gdiInfo.szlPhysSize.cx, h = gdiInfo.szlPhysSize.cy;
    LONG dx = static_cast<LONG>(gdiInfo.ulLogPixelsX);
    if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide || int64_t(w) * h > kMaxSurfacePixels ||
        dx <= 0 || dx > 0xFFFF)
        throw PrintError("the rendering plug-in's GDIINFO gives a page of " + std::to_string(w) + " x " +
                         std::to_string(h) + " pixels at " + std::to_string(dx) + " dpi");
    page = {w, h};
    dpi = dx;

    surface.dhpdev = reinterpret_cast<DHPDEV>(&devobj);
    surface.sizlBitmap = page;
    surface.iType = STYPE_DEVICE;
    surface.iBitmapFormat = BMF_24BPP;

    DWORD flags = 0, needed = 0;
    hr = oem->DriverDMS(&devobj, &flags, sizeof flags, &needed);
    hookFlags = SUCCEEDED(hr) ? flags : 0;
}

// Windows: an open document ends as aborted when the device context goes; then DisablePDEV, DisableDriver and the
// last release of the plug-in object before its module is freed.
void PrintDevice::State::Shutdown()
{
    if (docOpen) {
        if (pdevEnabled) CallHook<BOOL (*)(SURFOBJ*, FLONG)>(INDEX_DrvEndDoc, &surface, FLONG(ED_ABORTDOC));
        if (jobId) AbortPrinter(printer.get());
        docOpen = pageOpen = false;
    }
    if (plugIn) {
        if (pdevEnabled) plugIn->Object()->DisablePDEV(&devobj);
        pdevEnabled = false;
        if (driverEnabled) plugIn->Object()->DisableDriver();
        driverEnabled = false;
    }
    if (bitmapSurface) EngUnlockSurface(bitmapSurface);
    if (bitmap) EngDeleteSurface(bitmap);
    bitmapSurface = nullptr;
    bitmap = nullptr;
    printcore::DetachDriverServices(services.get());
    plugIn.reset();
    services.Reset();
    helper.Reset();
}

PrintDevice::PrintDevice(std::unique_ptr<State> state) : state_(std::move(state)) {}

PrintDevice::~PrintDevice() { state_->Shutdown(); }

std::unique_ptr<PrintDevice> PrintDevice::Open(const PrintDeviceOptions& options, std::string* error)
{
    auto state = std::make_unique<State>();
    state->options = options;
    try {
        if (options.printer.empty()) {
            if (options.plugIn.empty()) throw PrintError("a bare surface needs a rendering plug-in module");
            if (options.dpi <= 0 || options.dpi > 0x7FFF || options.surfaceSize.cx <= 0 ||
                options.surfaceSize.cy <= 0)
                throw PrintError("a bare surface needs a size and a resolution above zero");
            state->MakeBareDevmode();
            if (options.devmode && options.devmodeSize >= sizeof(DEVMODEW) &&
                options.devmode->dmSize >= sizeof(DEVMODEW)) {
                state->inputDevmode.assign(reinterpret_cast<const BYTE*>(options.devmode),
                                           reinterpret_cast<const BYTE*>(options.devmode) + options.devmodeSize);
                // The job's own public fields (copies, collation, orientation …) stand; the page stays the
                // surface's.
                auto* dm = reinterpret_cast<DEVMODEW*>(state->bareDevmode.data());
                DEVMODEW page = *dm;
                std::memcpy(dm, options.devmode, sizeof(DEVMODEW));
                dm->dmSize = sizeof(DEVMODEW);
                dm->dmDriverExtra = 0;
                dm->dmPaperSize = page.dmPaperSize;
                dm->dmPaperWidth = page.dmPaperWidth;
                dm->dmPaperLength = page.dmPaperLength;
                dm->dmPrintQuality = page.dmPrintQuality;
                dm->dmYResolution = page.dmYResolution;
                dm->dmFields |= page.dmFields;
            }
        } else {
            state->OpenPrinterAndCore();
        }
        state->plugIn = std::make_unique<printcore::RenderPlugIn>(state->options.plugIn);
        state->Publish();
        state->NegotiateDevmode();
        state->Enable();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        state->Shutdown();
        return nullptr;
    }
    if (error) error->clear();
    return std::unique_ptr<PrintDevice>(new PrintDevice(std::move(state)));
}

IPrintOemUni3* PrintDevice::PlugIn() const { return state_->plugIn ? state_->plugIn->Object() : nullptr; }
DWORD PrintDevice::HookFlags() const { return state_->hookFlags; }

// Windows: the engine calls a driver's function for a drawing call only when the surface hooks it (HOOK_ flags)
// and the table has it; the table alone decides for the document, page, brush, font and escape calls.
PFN PrintDevice::Hook(ULONG index) const
{
    DWORD flag = HookFlagOf(index);
    if (flag && !(state_->hookFlags & flag)) return nullptr;
    for (auto it = state_->hooks.rbegin(); it != state_->hooks.rend(); ++it)
        if (it->iFunc == index) return it->pfn;
    return nullptr;
}

SURFOBJ* PrintDevice::Surface() const { return &state_->surface; }

// Windows: the engine draws what the driver does not hook on the surface's bitmap; the Unidrv core bands it.
// Here one bitmap of the whole page.
SURFOBJ* PrintDevice::PageBitmap()
{
    State& s = *state_;
    if (!s.bitmap) {
        s.bitmap = reinterpret_cast<HSURF>(EngCreateBitmap(s.page, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
        if (!s.bitmap) return nullptr;
        s.bitmapSurface = EngLockSurface(s.bitmap);
        if (!s.bitmapSurface) return nullptr;
        s.bitmapSurface->dhpdev = reinterpret_cast<DHPDEV>(&s.devobj);
        s.bitmapDirty = true;
    }
    if (s.bitmapDirty) {
        RECTL all{0, 0, s.page.cx, s.page.cy};
        EngEraseSurface(s.bitmapSurface, &all, 0x00FFFFFF);
        s.bitmapDirty = false;
    }
    return s.bitmapSurface;
}
DEVOBJ* PrintDevice::DevObj() const { return &state_->devobj; }
SIZE PrintDevice::PageSize() const { return state_->page; }
LONG PrintDevice::Dpi() const { return state_->dpi; }
const DEVMODEW* PrintDevice::Devmode() const { return state_->Public(); }
DWORD PrintDevice::Signature() const { return state_->signature; }
DWORD PrintDevice::Version() const { return state_->version; }
DWORD PrintDevice::JobId() const { return state_->jobId; }

// Windows: the spooler job starts (StartDocPrinter) before the driver's DrvStartDoc, which gets its id.
bool PrintDevice::StartDoc(std::u16string_view documentName, std::string* error)
{
    State& s = *state_;
    if (s.docOpen) {
        if (error) *error = "a document is already open";
        return false;
    }
    s.documentName.assign(documentName);
    if (s.printer && s.options.spool) {
        std::u16string datatype = u"RAW";
        DOC_INFO_1W doc{s.documentName.data(), nullptr, datatype.data()};
        s.jobId = StartDocPrinterW(s.printer.get(), 1, reinterpret_cast<LPBYTE>(&doc));
        if (!s.jobId) {
            if (error)
                *error = "the printer's spooler job cannot start (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
    }
    s.docOpen = true;
    if (!s.CallHook<BOOL (*)(SURFOBJ*, LPWSTR, DWORD)>(INDEX_DrvStartDoc, &s.surface, s.documentName.data(),
                                                       s.jobId)) {
        if (error)
            *error = "the rendering plug-in's DrvStartDoc failed (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

bool PrintDevice::StartPage(std::string* error)
{
    State& s = *state_;
    if (!s.docOpen || s.pageOpen) {
        if (error) *error = s.docOpen ? "a page is already open" : "no document is open";
        return false;
    }
    if (s.jobId) StartPagePrinter(s.printer.get());
    s.pageOpen = true;
    s.bitmapDirty = true;
    if (!s.CallHook<BOOL (*)(SURFOBJ*)>(INDEX_DrvStartPage, &s.surface)) {
        if (error)
            *error = "the rendering plug-in's DrvStartPage failed (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

bool PrintDevice::SendPage(std::string* error)
{
    State& s = *state_;
    if (!s.pageOpen) {
        if (error) *error = "no page is open";
        return false;
    }
    s.pageOpen = false;
    BOOL ok = s.CallHook<BOOL (*)(SURFOBJ*)>(INDEX_DrvSendPage, &s.surface);
    if (s.jobId) EndPagePrinter(s.printer.get());
    if (!ok) {
        if (error)
            *error = "the rendering plug-in's DrvSendPage failed (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

// Windows: DrvEndDoc, then the spooler job ends: EndDocPrinter completes it, AbortPrinter deletes it.
bool PrintDevice::EndDoc(bool abort, std::string* error)
{
    State& s = *state_;
    if (!s.docOpen) {
        if (error) *error = "no document is open";
        return false;
    }
    s.docOpen = s.pageOpen = false;
    BOOL ok = s.CallHook<BOOL (*)(SURFOBJ*, FLONG)>(INDEX_DrvEndDoc, &s.surface, FLONG(abort ? ED_ABORTDOC : 0));
    bool ended = true;
    if (s.jobId) ended = abort || !ok ? AbortPrinter(s.printer.get()) : EndDocPrinter(s.printer.get());
    if (!ok) {
        if (error) *error = "the rendering plug-in's DrvEndDoc failed (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (!ended) {
        if (error) *error = "the printer's spooler job cannot end (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

}  // namespace qvp
