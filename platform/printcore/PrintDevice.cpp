// The print core's device context: loading and enabling a rendering plug-in in the order of the Windows Unidrv
// core, the document and page hooks, and the spooler job that takes the plug-in's output.
#include "qvplatform/PrintDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DriverServices.h"
#include "RenderPlugIn.h"
#include "qvplatform/Engine.h"
#include "qvplatform/PaperUnits.h"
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
    g.paper = {MicronsToUnits(paper.cx, res.x), MicronsToUnits(paper.cy, res.y)};
    g.offset = {MicronsToUnits(area.left, res.x), MicronsToUnits(area.top, res.y)};
    g.printable = {MicronsToUnits(int64_t{area.right} - area.left, res.x),
                   MicronsToUnits(int64_t{area.bottom} - area.top, res.y)};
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
    // One PDEV of the plug-in with what the core handed it; its address stays while it lives (the plug-in keeps
    // the DEVOBJ).
    struct Pdev {
        DEVOBJ devobj{};
        GDIINFO gdiInfo{};
        DEVINFO devInfo{};
        HSURF patterns[HS_DDI_MAX]{};
        Geometry geometry;
    };
    std::unique_ptr<Pdev> pdev = std::make_unique<Pdev>();  // the enabled one (pdevEnabled)
    std::unique_ptr<Pdev> next;                             // the one a reset enables, until it takes over
    std::vector<DRVFN> hooks;
    DWORD hookFlags = 0;
    // The device-managed surface the hooks draw on: an engine surface associated with the plug-in's DrvCopyBits,
    // so that the engine's bit transfers reach the plug-in; a bare SURFOBJ when the engine cannot make one.
    HSURF deviceSurface = nullptr;
    HDEV device = nullptr;
    SURFOBJ bareSurface{};
    SURFOBJ* surface = &bareSurface;
    HSURF bitmap = nullptr;  // the page bitmap of the fallbacks, made on first use
    SURFOBJ* bitmapSurface = nullptr;
    bool bitmapDirty = false;
    SIZE page{0, 0};  // the drawing surface: the printable area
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
    void TakeBareDevmode(const DEVMODEW* devmode, DWORD size);
    void EnableDriverTable();
    Geometry AdjustedGeometry(Pdev& p);
    void EnablePdev(Pdev& p);
    void TakeOver(std::unique_ptr<Pdev> p);
    void MakeSurface();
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

// A bare surface's DEVMODE: the surface's page, and the job's own public fields (copies, collation,
// orientation …) when the caller gives a DEVMODE, whose whole is kept for the plug-in's part.
void PrintDevice::State::TakeBareDevmode(const DEVMODEW* devmode, DWORD size)
{
    MakeBareDevmode();
    inputDevmode.clear();
    if (!devmode || size < sizeof(DEVMODEW) || devmode->dmSize < sizeof(DEVMODEW)) return;
    inputDevmode.assign(reinterpret_cast<const BYTE*>(devmode), reinterpret_cast<const BYTE*>(devmode) + size);
    auto* dm = reinterpret_cast<DEVMODEW*>(bareDevmode.data());
    DEVMODEW page = *dm;
    std::memcpy(dm, devmode, sizeof(DEVMODEW));
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = 0;
    dm->dmPaperSize = page.dmPaperSize;
    dm->dmPaperWidth = page.dmPaperWidth;
    dm->dmPaperLength = page.dmPaperLength;
    dm->dmPrintQuality = page.dmPrintQuality;
    dm->dmYResolution = page.dmYResolution;
    dm->dmFields |= page.dmFields;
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
    dm->dmPaperWidth =
        static_cast<SHORT>(std::min<int64_t>(ScaleRounded(options.surfaceSize.cx, 254, options.dpi), 0x7FFF));
    dm->dmPaperLength =
        static_cast<SHORT>(std::min<int64_t>(ScaleRounded(options.surfaceSize.cy, 254, options.dpi), 0x7FFF));
    dm->dmPrintQuality = static_cast<SHORT>(options.dpi);
    dm->dmYResolution = static_cast<SHORT>(options.dpi);
    dm->dmCopies = 1;
}

// Windows: the core publishes its driver services first, asks the plug-in what it is and which helpers it wants,
// and publishes IPrintCoreHelperUni when asked for it.
void PrintDevice::State::Publish()
{
    IPrintOemUni3* oem = plugIn->Object();
    services.Attach(
        printcore::NewDriverServices([this](const DEVOBJ*
                                                d) { return d == &pdev->devobj || (next && d == &next->devobj); },
                                     [this](const BYTE* d, DWORD n) { return Write(d, n); }));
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
    param.pdriverobj = &pdev->devobj;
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

namespace {

// Windows: the core's GDIINFO before the plug-in sees it: the printable area as the surface (ulHorzRes,
// ulVertRes) at its offset on the paper (ptlPhysOffset), the paper (szlPhysSize), each axis at its resolution.
void FillGdiInfo(const Geometry& g, GDIINFO& gdiInfo)
{
    gdiInfo = GDIINFO{};
    gdiInfo.ulVersion = GDI_DRIVER_VERSION;
    gdiInfo.ulTechnology = DT_RASPRINTER;
    gdiInfo.ulHorzSize = static_cast<ULONG>(ScaleRounded(g.printable.x, 254, g.dpi.x * 10));
    gdiInfo.ulVertSize = static_cast<ULONG>(ScaleRounded(g.printable.y, 254, g.dpi.y * 10));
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

// GetPDEVAdjustment's buffer: {paper width, paper height, printable width, printable height} in pixels.
constexpr DWORD kAdjustPaper = 16, kAdjustPrintable = 8;

}  // namespace

// Windows: EnableDriver gives the hook table, once for the device context.
void PrintDevice::State::EnableDriverTable()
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
}

// The page of the job's DEVMODE (the printer's selected paper, its printable area and resolution, or the bare
// surface's size), as the plug-in adjusts it before EnablePDEV: GetPDEVAdjustment with type 16 about the paper,
// then type 8 about the printable area, each over the sizes known so far. E_NOTIMPL and an answer that changes
// nothing keep them; any other failure fails the enable. The printable area keeps its offset unless the new size
// would carry it past the paper's edge, where it moves in to end there.
Geometry PrintDevice::State::AdjustedGeometry(Pdev& p)
{
    Geometry g = core ? PrinterGeometry(*core)
                      : Geometry{{options.surfaceSize.cx, options.surfaceSize.cy},
                                 {0, 0},
                                 {options.surfaceSize.cx, options.surfaceSize.cy},
                                 {options.dpi, options.dpi}};
    CheckGeometry(g, core ? "the printer's description gives" : "the bare surface has");
    for (DWORD type : {kAdjustPaper, kAdjustPrintable}) {
        LONG sizes[4] = {static_cast<LONG>(g.paper.x), static_cast<LONG>(g.paper.y), static_cast<LONG>(g.printable.x),
                         static_cast<LONG>(g.printable.y)};
        BOOL done = FALSE;
        HRESULT hr = plugIn->Object()->GetPDEVAdjustment(&p.devobj, type, sizes, sizeof sizes, &done);
        if (hr == E_NOTIMPL) continue;
        if (FAILED(hr))
            throw PrintError("the rendering plug-in's GetPDEVAdjustment (type " + std::to_string(type) +
                             ") failed (" + HresultText(hr) + ")");
        if (!done) continue;
        if (type == kAdjustPaper) g.paper = {sizes[0], sizes[1]};
        else g.printable = {sizes[2], sizes[3]};
    }
    g.offset.x = std::max<int64_t>(0, std::min(g.offset.x, g.paper.x - g.printable.x));
    g.offset.y = std::max<int64_t>(0, std::min(g.offset.y, g.paper.y - g.printable.y));
    CheckGeometry(g, "the rendering plug-in's GetPDEVAdjustment gives");
    return g;
}

// Windows: EnablePDEV, the plug-in's PDEV over the core's GDIINFO and DEVINFO (which the plug-in may change). A
// GDIINFO the engine cannot draw on disables the new PDEV again and fails.
void PrintDevice::State::EnablePdev(Pdev& p)
{
    p.devobj.dwSize = sizeof p.devobj;
    MakeSurface();
    p.devobj.hEngine = surface;
    p.devobj.hPrinter = printer.get();
    p.devobj.hOEM = plugIn->Module();
    p.devobj.pPublicDM = Public();
    p.devobj.pOEMDM = plugInPart ? PlugInPart() : nullptr;
    Geometry g = AdjustedGeometry(p);
    FillGdiInfo(g, p.gdiInfo);
    p.devInfo = DEVINFO{};
    p.devInfo.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                               GCAPS_HALFTONE | GCAPS_OPAQUERECT;
    p.devInfo.iDitherFormat = BMF_24BPP;

    DRVENABLEDATA coreTable{DDI_DRIVER_VERSION_NT5, 0, nullptr};
    std::u16string name = options.printer;
    PDEVOEM made = nullptr;
    HRESULT hr = plugIn->Object()->EnablePDEV(&p.devobj, name.data(), HS_DDI_MAX, p.patterns, sizeof p.gdiInfo,
                                              &p.gdiInfo, sizeof p.devInfo, &p.devInfo, &coreTable, &made);
    if (FAILED(hr) || !made) throw PrintError("the rendering plug-in's EnablePDEV failed (" + HresultText(hr) + ")");
    p.devobj.pdevOEM = made;

    // What the plug-in left in GDIINFO is the page the engine draws on: its printable area.
    const GDIINFO& gi = p.gdiInfo;
    p.geometry = {{gi.szlPhysSize.cx, gi.szlPhysSize.cy},
                  {gi.ptlPhysOffset.x, gi.ptlPhysOffset.y},
                  {static_cast<int64_t>(gi.ulHorzRes), static_cast<int64_t>(gi.ulVertRes)},
                  {static_cast<int64_t>(gi.ulLogPixelsX), static_cast<int64_t>(gi.ulLogPixelsY)}};
    try {
        CheckGeometry(p.geometry, "the rendering plug-in's GDIINFO gives");
    } catch (...) {
        plugIn->Object()->DisablePDEV(&p.devobj);
        throw;
    }
}

// The PDEV becomes the device context's: its page is the surface, DriverDMS gives the surface's hook flags.
void PrintDevice::State::TakeOver(std::unique_ptr<Pdev> p)
{
    pdev = std::move(p);
    pdevEnabled = true;
    SIZE size{static_cast<LONG>(pdev->geometry.printable.x), static_cast<LONG>(pdev->geometry.printable.y)};
    if (size.cx != page.cx || size.cy != page.cy) {
        if (bitmapSurface) EngUnlockSurface(bitmapSurface);
        if (bitmap) EngDeleteSurface(bitmap);
        bitmapSurface = nullptr;
        bitmap = nullptr;
    }
    page = size;
    surface->sizlBitmap = page;
    surface->iType = STYPE_DEVICE;
    surface->iBitmapFormat = BMF_24BPP;

    DWORD flags = 0, needed = 0;
    HRESULT hr = plugIn->Object()->DriverDMS(&pdev->devobj, &flags, sizeof flags, &needed);
    hookFlags = SUCCEEDED(hr) ? flags : 0;

    // The engine reaches the new PDEV's DrvCopyBits through the surface's device.
    gdi::DeviceCallbacks callbacks;
    callbacks.dhpdev = reinterpret_cast<DHPDEV>(&pdev->devobj);
    if (hookFlags & HOOK_COPYBITS)
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
            if (it->iFunc == INDEX_DrvCopyBits) {
                callbacks.copyBits = reinterpret_cast<PFN_DrvCopyBits>(reinterpret_cast<void (*)()>(it->pfn));
                break;
            }
    if (deviceSurface) {
        HDEV next = gdi::CreateDevice(callbacks);
        if (EngAssociateSurface(deviceSurface, next, hookFlags & HOOK_FLAGS)) {
            if (device) gdi::DeleteDevice(device);
            device = next;
        } else {
            gdi::DeleteDevice(next);
        }
    }
    surface->dhpdev = callbacks.dhpdev;
    if (bitmapSurface) bitmapSurface->dhpdev = surface->dhpdev;
}

// Windows: the driver's surface is made by the engine (EngCreateDeviceSurface) and associated with its hooks.
void PrintDevice::State::MakeSurface()
{
    if (deviceSurface || surface != &bareSurface) return;
    deviceSurface = EngCreateDeviceSurface(nullptr, SIZEL{1, 1}, BMF_24BPP);
    if (!deviceSurface) return;
    surface = EngLockSurface(deviceSurface);
    if (!surface) {
        EngDeleteSurface(deviceSurface);
        deviceSurface = nullptr;
        surface = &bareSurface;
    }
}

// Windows: an open document ends as aborted when the device context goes; then DisablePDEV, DisableDriver and the
// last release of the plug-in object before its module is freed.
void PrintDevice::State::Shutdown()
{
    if (docOpen) {
        if (pdevEnabled) CallHook<BOOL (*)(SURFOBJ*, FLONG)>(INDEX_DrvEndDoc, surface, FLONG(ED_ABORTDOC));
        if (jobId) AbortPrinter(printer.get());
        docOpen = pageOpen = false;
    }
    if (plugIn) {
        if (pdevEnabled) plugIn->Object()->DisablePDEV(&pdev->devobj);
        pdevEnabled = false;
        if (driverEnabled) plugIn->Object()->DisableDriver();
        driverEnabled = false;
    }
    if (bitmapSurface) EngUnlockSurface(bitmapSurface);
    if (bitmap) EngDeleteSurface(bitmap);
    bitmapSurface = nullptr;
    bitmap = nullptr;
    if (deviceSurface) {
        EngUnlockSurface(surface);
        EngDeleteSurface(deviceSurface);
    }
    deviceSurface = nullptr;
    surface = &bareSurface;
    if (device) gdi::DeleteDevice(device);
    device = nullptr;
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
            state->TakeBareDevmode(options.devmode, options.devmodeSize);
        } else {
            state->OpenPrinterAndCore();
        }
        state->plugIn = std::make_unique<printcore::RenderPlugIn>(state->options.plugIn);
        state->Publish();
        state->NegotiateDevmode();
        state->EnableDriverTable();
        auto first = std::make_unique<State::Pdev>();
        state->EnablePdev(*first);
        state->TakeOver(std::move(first));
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

SURFOBJ* PrintDevice::Surface() const { return state_->surface; }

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
        s.bitmapSurface->dhpdev = reinterpret_cast<DHPDEV>(&s.pdev->devobj);
        s.bitmapDirty = true;
    }
    if (s.bitmapDirty) {
        RECTL all{0, 0, s.page.cx, s.page.cy};
        EngEraseSurface(s.bitmapSurface, &all, 0x00FFFFFF);
        s.bitmapDirty = false;
    }
    return s.bitmapSurface;
}
DEVOBJ* PrintDevice::DevObj() const { return &state_->pdev->devobj; }
SIZE PrintDevice::PageSize() const { return state_->page; }
LONG PrintDevice::Dpi() const { return static_cast<LONG>(state_->pdev->geometry.dpi.x); }
SIZE PrintDevice::Resolution() const
{
    return {static_cast<LONG>(state_->pdev->geometry.dpi.x), static_cast<LONG>(state_->pdev->geometry.dpi.y)};
}
SIZE PrintDevice::PaperSize() const
{
    return {static_cast<LONG>(state_->pdev->geometry.paper.x), static_cast<LONG>(state_->pdev->geometry.paper.y)};
}
POINT PrintDevice::PrintableOffset() const
{
    return {static_cast<LONG>(state_->pdev->geometry.offset.x), static_cast<LONG>(state_->pdev->geometry.offset.y)};
}
const GDIINFO& PrintDevice::GdiInfo() const { return state_->pdev->gdiInfo; }
const DEVINFO& PrintDevice::DevInfo() const { return state_->pdev->devInfo; }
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
        std::u16string output = s.options.outputFile;
        DOC_INFO_1W doc{s.documentName.data(), output.empty() ? nullptr : output.data(), datatype.data()};
        s.jobId = StartDocPrinterW(s.printer.get(), 1, reinterpret_cast<LPBYTE>(&doc));
        if (!s.jobId) {
            if (error)
                *error = "the printer's spooler job cannot start (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
    }
    s.docOpen = true;
    if (s.options.jobSubmitted) s.options.jobSubmitted(s.jobId);
    if (!s.CallHook<BOOL (*)(SURFOBJ*, LPWSTR, DWORD)>(INDEX_DrvStartDoc, s.surface, s.documentName.data(),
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
    if (!s.CallHook<BOOL (*)(SURFOBJ*)>(INDEX_DrvStartPage, s.surface)) {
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
    BOOL ok = s.CallHook<BOOL (*)(SURFOBJ*)>(INDEX_DrvSendPage, s.surface);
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
    BOOL ok = s.CallHook<BOOL (*)(SURFOBJ*, FLONG)>(INDEX_DrvEndDoc, s.surface, FLONG(abort ? ED_ABORTDOC : 0));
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

// Windows: the core's side of ResetDC between pages. The new DEVMODE goes through the core and the plug-in's
// DevMode as at the start, a new PDEV is enabled over it, ResetPDEV(old, new) hands the job over and the old
// PDEV is disabled; the document and its spooler job go on. Until the new PDEV has taken over, the old one keeps
// a copy of its DEVMODE; on failure the device context is as it was.
bool PrintDevice::Reset(const DEVMODEW* devmode, DWORD devmodeSize, std::string* error)
{
    State& s = *state_;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (s.pageOpen) return fail("a page is open: a device context is reset between pages");
    if (!devmode || devmodeSize < sizeof(DEVMODEW) || devmode->dmSize < sizeof(DEVMODEW) ||
        DWORD(devmode->dmSize) + devmode->dmDriverExtra > devmodeSize)
        return fail("the new DEVMODE is malformed");

    PDEVMODEW current = s.Public();
    std::vector<BYTE> retired(reinterpret_cast<const BYTE*>(current),
                              reinterpret_cast<const BYTE*>(current) + current->dmSize + current->dmDriverExtra);
    std::vector<BYTE> retiredInput = s.inputDevmode;
    auto point = [&](DEVOBJ& d, BYTE* base) {
        auto* dm = reinterpret_cast<PDEVMODEW>(base);
        d.pPublicDM = dm;
        d.pOEMDM = s.plugInPart ? base + dm->dmSize + s.coreExtra : nullptr;
    };
    point(s.pdev->devobj, retired.data());
    auto restore = [&] {
        s.next.reset();
        if (s.core) {
            s.core->ResetDevmode(reinterpret_cast<const DEVMODEW*>(retired.data()),
                                 static_cast<DWORD>(retired.size()), static_cast<WORD>(s.plugInPart));
            const auto* old = reinterpret_cast<const DEVMODEW*>(retired.data());
            if (s.plugInPart) std::memcpy(s.PlugInPart(), retired.data() + old->dmSize + s.coreExtra, s.plugInPart);
        } else {
            s.bareDevmode = retired;
        }
        s.inputDevmode = retiredInput;
        point(s.pdev->devobj, reinterpret_cast<BYTE*>(s.Public()));
    };

    try {
        if (s.core) {
            if (!s.core->ResetDevmode(devmode, devmodeSize, 0)) throw PrintError("the new DEVMODE cannot be used");
            s.inputDevmode.assign(reinterpret_cast<const BYTE*>(devmode),
                                  reinterpret_cast<const BYTE*>(devmode) + devmodeSize);
        } else {
            s.TakeBareDevmode(devmode, devmodeSize);
        }
        s.NegotiateDevmode();
        s.next = std::make_unique<State::Pdev>();
        s.EnablePdev(*s.next);
    } catch (const std::exception& e) {
        restore();
        return fail(e.what());
    }
    IPrintOemUni3* oem = s.plugIn->Object();
    HRESULT hr = oem->ResetPDEV(&s.pdev->devobj, &s.next->devobj);
    if (FAILED(hr)) {
        oem->DisablePDEV(&s.next->devobj);
        restore();
        return fail("the rendering plug-in's ResetPDEV failed (" + HresultText(hr) + ")");
    }
    oem->DisablePDEV(&s.pdev->devobj);
    s.TakeOver(std::move(s.next));
    return true;
}

// Windows: ExtEscape reaches the driver's DrvEscape with the surface and both buffers; the engine answers 0 for a
// driver without it.
ULONG PrintDevice::Escape(ULONG escape, ULONG inSize, const void* in, ULONG outSize, void* out)
{
    using PFN_Escape = ULONG (*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
    PFN fn = Hook(INDEX_DrvEscape);
    if (!fn) return 0;
    return reinterpret_cast<PFN_Escape>(reinterpret_cast<void (*)()>(
        fn))(state_->surface, escape, in ? inSize : 0, const_cast<void*>(in), out ? outSize : 0, out);
}

}  // namespace qvp
