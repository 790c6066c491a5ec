// The print core's device context: loading and enabling a rendering plug-in in the order of the Windows Unidrv
// core, the document and page hooks, and the spooler job that takes the plug-in's output.
#include "qvplatform/PrintDevice.h"

#include <algorithm>
#include <cmath>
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

// Resolutions a device may have on an axis: a DEVMODE keeps them in a SHORT.
constexpr int64_t kMaxDpi = 0x7FFF;

// Two values of one of the page's quantities, wide enough for whatever a plug-in answers.
struct Pair64 {
    int64_t x = 0, y = 0;
};

// The page model of the surface: the paper in pixels, the printable area on it (offset from the paper's top left
// corner, size) and the resolution of each axis. The drawing surface is the printable area.
struct Geometry {
    Pair64 paper, offset, printable, dpi;
};

// The selected paper, printable area and resolution of the printer's core, turned for landscape: the page is
// turned a quarter counter-clockwise on the paper, so its left edge is the paper's lower edge and its top edge
// the paper's left edge.
Geometry PrinterGeometry(const PrintCore& core)
{
    SIZE paper{0, 0};
    POINT res{0, 0};
    RECT area{0, 0, 0, 0};
    bool landscape = false;
    if (!core.PageSetup(&paper, &res, &landscape, &area))
        throw PrintError("the printer's description gives no paper size or resolution for the job");
    Geometry g;
    g.dpi = {res.x, res.y};
    if (res.x <= 0 || res.y <= 0 || res.x > kMaxDpi || res.y > kMaxDpi) return g;  // refused by CheckGeometry
    g.paper = {Scale(paper.cx, res.x, 25400), Scale(paper.cy, res.y, 25400)};
    g.offset = {Scale(area.left, res.x, 25400), Scale(area.top, res.y, 25400)};
    g.printable = {Scale(area.right - area.left, res.x, 25400), Scale(area.bottom - area.top, res.y, 25400)};
    // Rounding may carry the area's far edge a pixel past the paper's.
    g.printable.x = std::min(g.printable.x, g.paper.x - g.offset.x);
    g.printable.y = std::min(g.printable.y, g.paper.y - g.offset.y);
    if (landscape) {
        Geometry t;
        t.dpi = {g.dpi.y, g.dpi.x};
        t.paper = {g.paper.y, g.paper.x};
        t.printable = {g.printable.y, g.printable.x};
        t.offset = {g.paper.y - g.offset.y - g.printable.y, g.offset.x};
        g = t;
    }
    return g;
}

// A page model the engine can draw on; whose answer it is goes first in the sentence.
void CheckGeometry(const Geometry& g, const std::string& whose)
{
    auto pair = [](Pair64 p) { return std::to_string(p.x) + " x " + std::to_string(p.y); };
    if (g.dpi.x <= 0 || g.dpi.y <= 0 || g.dpi.x > kMaxDpi || g.dpi.y > kMaxDpi)
        throw PrintError(whose + " a resolution of " + pair(g.dpi) + " dpi");
    if (g.paper.x <= 0 || g.paper.y <= 0 || g.paper.x > kMaxSurfaceSide || g.paper.y > kMaxSurfaceSide)
        throw PrintError(whose + " a paper of " + pair(g.paper) + " pixels");
    if (g.offset.x < 0 || g.offset.y < 0 || g.printable.x <= 0 || g.printable.y <= 0 ||
        g.offset.x + g.printable.x > g.paper.x || g.offset.y + g.printable.y > g.paper.y)
        throw PrintError(whose + " a printable area of " + pair(g.printable) + " pixels at (" +
                         std::to_string(g.offset.x) + ", " + std::to_string(g.offset.y) +
                         ") that does not lie within its paper of " + pair(g.paper) + " pixels");
    if (g.printable.x * g.printable.y > kMaxSurfacePixels)
        throw PrintError(whose + " a page of " + pair(g.printable) + " pixels at " + pair(g.dpi) +
                         " dpi, more than the " + std::to_string(kMaxSurfacePixels) + " pixels a surface may have");
}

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
    SIZE page{0, 0};  // the drawing surface: the printable area
    Geometry geometry;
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
    void FillGdiInfo(const Geometry& g);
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

// Windows: the core's GDIINFO before the plug-in sees it: the printable area as the surface (ulHorzRes,
// ulVertRes) at its offset on the paper (ptlPhysOffset), the paper (szlPhysSize), each axis at its resolution.
void PrintDevice::State::FillGdiInfo(const Geometry& g)
{
    gdiInfo = GDIINFO{};
    gdiInfo.ulVersion = GDI_DRIVER_VERSION;
    gdiInfo.ulTechnology = DT_RASPRINTER;
    gdiInfo.ulHorzSize = static_cast<ULONG>(Scale(g.printable.x, 254, g.dpi.x * 10));
    gdiInfo.ulVertSize = static_cast<ULONG>(Scale(g.printable.y, 254, g.dpi.y * 10));
    gdiInfo.ulHorzRes = static_cast<ULONG>(g.printable.x);
    gdiInfo.ulVertRes = static_cast<ULONG>(g.printable.y);
    gdiInfo.cBitsPixel = 24;
    gdiInfo.cPlanes = 1;
    gdiInfo.ulNumColors = 0xFFFFFF;
    gdiInfo.ulLogPixelsX = static_cast<ULONG>(g.dpi.x);
    gdiInfo.ulLogPixelsY = static_cast<ULONG>(g.dpi.y);
    // The aspect numbers are a pixel's relative width, height and diagonal: the finer axis has the narrower
    // pixels. Equal resolutions give R, R and R x 1414 / 1000.
    gdiInfo.ulAspectX = static_cast<ULONG>(g.dpi.y);
    gdiInfo.ulAspectY = static_cast<ULONG>(g.dpi.x);
    gdiInfo.ulAspectXY =
        static_cast<ULONG>(g.dpi.x == g.dpi.y ? g.dpi.x * 1414 / 1000 : std::lround(std::hypot(g.dpi.x, g.dpi.y)));
    gdiInfo.xStyleStep = gdiInfo.yStyleStep = 1;
    gdiInfo.denStyleStep = static_cast<ULONG>(std::max<int64_t>(1, g.dpi.x / 25));
    gdiInfo.ptlPhysOffset = {static_cast<LONG>(g.offset.x), static_cast<LONG>(g.offset.y)};
    gdiInfo.szlPhysSize = {static_cast<LONG>(g.paper.x), static_cast<LONG>(g.paper.y)};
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

    // The page: the printer's selected paper, its printable area and resolution, or the bare surface's size.
    Geometry g = core ? PrinterGeometry(*core)
                      : Geometry{{options.surfaceSize.cx, options.surfaceSize.cy},
                                 {0, 0},
                                 {options.surfaceSize.cx, options.surfaceSize.cy},
                                 {options.dpi, options.dpi}};
    CheckGeometry(g, core ? "the printer's description gives" : "the bare surface has");
    FillGdiInfo(g);
    PDEVMODEW dm = Public();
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

    // What the plug-in left in GDIINFO is the page the engine draws on: its printable area.
    Geometry left{{gdiInfo.szlPhysSize.cx, gdiInfo.szlPhysSize.cy},
                  {gdiInfo.ptlPhysOffset.x, gdiInfo.ptlPhysOffset.y},
                  {static_cast<int64_t>(gdiInfo.ulHorzRes), static_cast<int64_t>(gdiInfo.ulVertRes)},
                  {static_cast<int64_t>(gdiInfo.ulLogPixelsX), static_cast<int64_t>(gdiInfo.ulLogPixelsY)}};
    CheckGeometry(left, "the rendering plug-in's GDIINFO gives");
    geometry = left;
    page = {static_cast<LONG>(left.printable.x), static_cast<LONG>(left.printable.y)};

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
LONG PrintDevice::Dpi() const { return static_cast<LONG>(state_->geometry.dpi.x); }
SIZE PrintDevice::Resolution() const
{
    return {static_cast<LONG>(state_->geometry.dpi.x), static_cast<LONG>(state_->geometry.dpi.y)};
}
SIZE PrintDevice::PaperSize() const
{
    return {static_cast<LONG>(state_->geometry.paper.x), static_cast<LONG>(state_->geometry.paper.y)};
}
POINT PrintDevice::PrintableOffset() const
{
    return {static_cast<LONG>(state_->geometry.offset.x), static_cast<LONG>(state_->geometry.offset.y)};
}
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
