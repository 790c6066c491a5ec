/*
 * Paints a printer's current watermark into a file, as a PNG picture or as a PostScript or PCL XL
 * page. The paint subcommand separates the output option from the pairs, opens a session that
 * saves nothing and hands its manager to PaintWatermark, which turns the settings into a watermark
 * record and a paper size. The PNG path then draws on a memory bitmap and reads its pixels back.
 * The printer path collects the back-end's bytes in a spooler and places them between the start
 * and end of a page. Both paths measure the page in screen pixels and paint through Draw.
 */
#include "host/WatermarkPaint.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/model/DeviceModelMgr.h"
#include "framework/util/DriverInfo.h"
#include "host/CommandLine.h"
#include "host/WatermarkCommand.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Engine.h"
#include "qvplatform/Platform.h"
#include "ui/docevents/FaxCoverSheetJobGenerator.h"
#include "ui/drawing/ByteBuffer.h"
#include "ui/drawing/DC.h"
#include "ui/drawing/GDIInfo.h"
#include "ui/drawing/Graphics.h"
#include "ui/drawing/XDriverPCL.h"
#include "ui/drawing/XDriverPS.h"
#include "ui/drawing/XSpooler.h"
#include "ui/watermark/WatermarkInfo.h"
#include "ui/watermark/WatermarkPainter.h"
#include "windows.h"

namespace qvhost {

const char kWatermarkPaintUsage[] =
    "  paint draws the current watermark (after the pairs) with the watermark painter on the current paper:\n"
    "  --png FILE a picture of the page at the screen's resolution, as the preview draws it (grey unless\n"
    "  wmPreviewInColor is On); --ps FILE and --pclxl FILE the page the printer back-ends write at the\n"
    "  DEVMODE's resolution, framed as a page of its own (PostScript viewers show the --ps page).\n";

namespace {

// A picture of the page is at most this many pixels a side.
constexpr int32_t kMaxPictureSide = 16384;

// Sizes are in microns, with landscape already applied, so users of this struct must not turn the
// page again.
struct PaperGeometry {
    std::string name;
    int32_t widthMicrons = 0;
    int32_t heightMicrons = 0;
};

// The current "PaperSize" option and its "PaperDimension", turned for landscape; false when it cannot be read.
bool CurrentPaper(Qvpf::CDeviceModelMgr& manager, PaperGeometry* paper, std::string* why)
{
    std::string option;
    std::vector<std::string> values;
    if (FAILED(manager.GetOption("PaperSize", &option)) ||
        FAILED(manager.GetOptionAttribute("PaperSize", option, "PaperDimension", &values)) || values.size() < 2) {
        *why = "the current paper size cannot be read";
        return false;
    }
    int32_t read[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const char* text = values[size_t(i)].c_str();
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        // Rejects text with no leading digits, zero, negative numbers and anything above
        // 10,000,000 microns, which is 10 metres. The upper limit also catches the value strtol
        // returns on overflow and keeps the result within int32_t.
        if (end == text || v <= 0 || v > 10'000'000) {
            *why = "the paper size \"" + option + "\" has no usable dimension";
            return false;
        }
        read[i] = int32_t(v);
    }
    // The caller's struct is filled only after both dimensions have passed, so a refusal leaves it
    // unchanged.
    paper->name = option;
    paper->widthMicrons = read[0];
    paper->heightMicrons = read[1];
    const DEVMODEW* dm = manager.GetPublicDevmode();
    // dmOrientation counts only when its bit in dmFields is set. A4 in landscape goes from 210000
    // x 297000 to 297000 x 210000; a missing DEVMODE leaves the paper upright.
    if (dm && (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(paper->widthMicrons, paper->heightMicrons);
    return true;
}

// An inch is 25400 microns. The product is taken in 64 bits because 10,000,000 microns at 300 dpi
// already exceeds 32. The division rounds down: 210000 microns at 96 dpi gives 793 pixels.
int32_t ToPixels(int32_t microns, int32_t dpi) { return int32_t(int64_t(microns) * dpi / 25400); }

// A printer DC whose back-end is the one the output asks for, whatever the model's page description.
class OutputPrintDC : public Qvui::CPrintDC {
public:
    OutputPrintDC(HDC hdc, Qvpf::IDeviceModelMgr* settings, DEVMODEW* devmode, WatermarkOutput kind)
        : CPrintDC(hdc, settings, devmode), kind_(kind)
    {
    }
    // Chooses the back-end from kind_; anything other than PostScript gets the PCL driver. The
    // driver is pointed at the DC's output owner as it is created, so SetOutputOwner must be
    // called before this runs.
    Qvui::IXDriver* CreateXDriver() override
    {
        Qvui::CXDriver* driver = nullptr;
        if (kind_ == WatermarkOutput::PostScript) driver = new Qvui::CXDriverPS();
        else driver = new Qvui::CXDriverPCL();
        driver->SetOutput(OutputOwner());
        return driver;
    }

private:
    WatermarkOutput kind_;
};

bool Draw(Qvui::CWatermarkPainter& painter)
{
    // Text and time stamp watermarks both go through DrawText; only a bitmap takes the other path.
    return painter.record.type == Qvui::kWatermarkBitmap ? painter.DrawBitmap() : painter.DrawText();
}

// The memory DC's page written as a PNG file: its pixels read as a 24-bit top-down DIB into an engine bitmap.
bool WritePagePng(HDC memory, HBITMAP page, int32_t width, int32_t height, const std::string& path, std::string* why)
{
    BITMAPINFO info{};
    // The negative height asks for rows from the top down, matching the BMF_TOPDOWN given to
    // EngCreateBitmap below. If the two disagreed, the picture would be upside down.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // DIB rows are padded to a multiple of four bytes: 793 pixels need 2379 bytes and take 2380.
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> rows(stride * size_t(height));
    // GetDIBits answers the number of rows it copied, so a partial read counts as a failure too.
    // The bitmap must not be selected into a DC during this call; PaintPng takes it out first.
    if (GetDIBits(memory, page, 0, UINT(height), rows.data(), &info, DIB_RGB_COLORS) != height) {
        *why = "the page's pixels cannot be read";
        return false;
    }
    // The surface uses the vector's memory for its pixels instead of its own, so rows must outlive
    // it. The surface is unlocked and then deleted before the function returns.
    HBITMAP surface = EngCreateBitmap({width, height}, LONG(stride), BMF_24BPP, BMF_TOPDOWN, rows.data());
    SURFOBJ* pso = surface ? EngLockSurface(reinterpret_cast<HSURF>(surface)) : nullptr;
    const bool ok = pso && qvp::gdi::WritePng(pso, path, why);
    if (pso) EngUnlockSurface(pso);
    if (surface) EngDeleteSurface(reinterpret_cast<HSURF>(surface));
    if (!pso && why->empty()) *why = "no picture of the page can be made";
    return ok;
}

int PaintPng(Qvpf::CDeviceModelMgr& manager, const Qvui::WatermarkRecord& record, const PaperGeometry& paper,
             const std::string& file)
{
    Qvui::GDIInfo screen;
    const SIZE page{ToPixels(paper.widthMicrons, screen.HorizontalResolution()),
                    ToPixels(paper.heightMicrons, screen.VerticalResolution())};
    // Catches a side that rounds down to nothing as well as one over the limit, before any bitmap
    // is requested. A4 at 96 dpi is 793 x 1122 and passes.
    if (page.cx < 1 || page.cy < 1 || page.cx > kMaxPictureSide || page.cy > kMaxPictureSide) {
        std::cerr << "the paper \"" << paper.name << "\" is too large for a picture\n";
        return 1;
    }
    HDC screenDC = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screenDC);
    // Made compatible with the screen and not with the memory DC, because a new memory DC holds a
    // one-pixel monochrome bitmap and would yield a monochrome page.
    HBITMAP bitmap = CreateCompatibleBitmap(screenDC, page.cx, page.cy);
    ReleaseDC(nullptr, screenDC);
    // A non-null old means that both objects exist and the bitmap is selected, so it serves as the
    // test for a usable page. It is also what has to be put back afterwards.
    HGDIOBJ old = memory && bitmap ? SelectObject(memory, bitmap) : nullptr;
    bool drawn = false;
    std::string why;
    if (old) {
        const RECT all{0, 0, page.cx, page.cy};
        // A new bitmap's contents are undefined, so the paper is filled with white before the
        // painter runs.
        FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        Qvui::CPaintDC dc(memory, &manager);
        Qvui::CGraphics graphics(&dc);
        Qvui::CWatermarkPainter painter(&graphics, memory, page, all, {0, 0, 0, 0});
        painter.record = record;
        // As the preview shows it: in colour only while "wmPreviewInColor" is "On", grey otherwise.
        std::string inColor;
        // If the option cannot be read, the picture is grey.
        painter.isColor = SUCCEEDED(manager.GetOption("wmPreviewInColor", &inColor)) && inColor == "On" ? 1 : 0;
        drawn = Draw(painter);
        if (!drawn) why = "the painter refused the watermark";
        // Takes the bitmap out of the DC, which both GetDIBits and DeleteObject require.
        SelectObject(memory, old);
    } else {
        why = "no page of " + std::to_string(page.cx) + " x " + std::to_string(page.cy) + " pixels can be made";
    }
    // Writing is skipped when drawing failed, so the reason set above is the one reported. The
    // bitmap and the DC are released below on either outcome.
    const bool written = drawn && WritePagePng(memory, bitmap, page.cx, page.cy, file, &why);
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    if (!written) {
        std::cerr << why << "\n";
        return 1;
    }
    return 0;
}

int PaintPrinterPage(Qvpf::CDeviceModelMgr& manager, const Qvui::WatermarkRecord& record, const PaperGeometry& paper,
                     WatermarkOutput kind, const std::string& file)
{
    DEVMODEW* devmode = manager.GetPublicDevmode();
    // dmPrintQuality is a resolution in dots per inch only when positive; negative values are the
    // generic draft-to-high quality codes.
    if (!devmode || devmode->dmPrintQuality <= 0) {
        std::cerr << "the printer's resolution cannot be read\n";
        return 1;
    }
    std::string options;
    const bool transparent = SUCCEEDED(manager.GetOption("WatermarkOptions", &options)) && options == "Transparency";
    Qvui::GDIInfo screen;
    // The painter gets its page in screen pixels, while BeginCoverSheet gets the paper in microns
    // and the resolution of the graphics object.
    const SIZE page{ToPixels(paper.widthMicrons, screen.HorizontalResolution()),
                    ToPixels(paper.heightMicrons, screen.VerticalResolution())};
    // The page set-up names A4 and Letter alone; another paper goes by its size.
    const std::string frameName = paper.name == "A4" || paper.name == "Letter" ? paper.name : "";
    HDC memory = CreateCompatibleDC(nullptr);
    // Declared outside the block because the finished page is written to the file after the
    // drawing objects are gone. It is freed below whether or not the page succeeded.
    Qvui::ByteBuffer* out = nullptr;
    std::string why;
    {
        // Declared first so that it is destroyed last, since the DC sends its output here. The
        // enclosing block also ends the DC wrapper and the painter before DeleteDC releases the
        // handle they use.
        Qvui::CXSpooler spooler;
        OutputPrintDC dc(memory, &manager, devmode, kind);
        dc.SetOutputOwner(&spooler);
        Qvui::CGraphics graphics(&dc);
        std::unique_ptr<Qvui::IDFaxCoverSheetInjection> frame;
        if (kind == WatermarkOutput::PostScript) frame = std::make_unique<Qvui::CDFaxCoverSheetInjection_PS>();
        else frame = std::make_unique<Qvui::CDFaxCoverSheetInjection_PCL>();
        Qvui::CWatermarkPainter painter(&graphics, memory, page, {0, 0, page.cx, page.cy}, {0, 0, 0, 0});
        painter.record = record;
        painter.isTransparent = transparent ? 1 : 0;
        // The chain stops at the first failure and keeps its reason. The page start goes into out
        // first, Draw then fills the spooler's buffer, and those bytes are appended to out before
        // the page end; another order would put the drawing outside its page.
        if (!memory || !spooler.Buffer() || !Qvui::InitByteBuffer(&out) ||
            !frame->BeginCoverSheet(frameName, paper.widthMicrons, paper.heightMicrons, graphics.resolutionX,
                                    graphics.resolutionY, &out))
            why = "the page cannot be set up";
        else if (!Draw(painter)) why = "the painter refused the watermark";
        else if (!Qvui::AppendToByteBuffer(&out, Qvui::ByteBufferData(spooler.Buffer()), spooler.Buffer()->length) ||
                 !frame->EndCoverSheet(&out))
            why = "the page cannot be ended";
    }
    if (memory) DeleteDC(memory);
    // The file is opened only once the whole page is built, so a failed paint does not truncate an
    // existing file.
    if (why.empty()) {
        std::ofstream stream(file, std::ios::binary);
        stream.write(reinterpret_cast<const char*>(Qvui::ByteBufferData(out)), out->length);
        // Stream errors persist, so this one test covers a failed open, a failed write and a
        // failed flush.
        if (!stream.flush()) why = "cannot write " + file;
    }
    Qvui::FreeByteBuffer(&out);
    if (!why.empty()) {
        std::cerr << why << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

Args ReadWatermarkOutput(const Args& args, size_t first, WatermarkOutput* kind, std::string* file)
{
    std::string png, ps, pclxl;
    OptionReader reader;
    reader.Text("--png", "FILE", &png).Text("--ps", "FILE", &ps).Text("--pclxl", "FILE", &pclxl);
    Args rest = reader.Read(args, first, Placement::Anywhere);
    // Exactly one output must be named: --png a.png together with --ps b.ps counts as 2 and is
    // refused, as is none at all. An empty file name counts as not given.
    if (int(!png.empty()) + int(!ps.empty()) + int(!pclxl.empty()) != 1)
        throw UsageError("paint needs one of --png FILE, --ps FILE or --pclxl FILE");
    *kind = !png.empty() ? WatermarkOutput::Png : !ps.empty() ? WatermarkOutput::PostScript : WatermarkOutput::PclXl;
    *file = !png.empty() ? png : !ps.empty() ? ps : pclxl;
    // What remains are the words that belong to no output option, which the caller reads as
    // FEATURE=OPTION pairs.
    return rest;
}

int PaintWatermark(Qvpf::CDeviceModelMgr& manager, WatermarkOutput kind, const std::string& file)
{
    Qvui::WatermarkRecord record{};
    Qvui::CWatermarkInfo info(&manager);
    if (!info.BuildWatermarkRecord(&record)) {
        std::cerr << "the watermark settings cannot be read into a watermark\n";
        return 1;
    }
    // A picture the description names by its file name alone was installed with the driver's files.
    std::u16string picture(record.bitmap);
    if (record.type == Qvui::kWatermarkBitmap && Qvpf::IsPlainFileName(picture)) {
        const std::u16string full = Qvpf::GetDriverFolder(manager.GetPrinter()) + picture;
        // The strict comparison leaves room for the terminator, which the copy includes. A path
        // that does not fit leaves the bare file name in the record.
        if (full.size() < Qvui::kWatermarkBitmapUnits)
            std::copy(full.c_str(), full.c_str() + full.size() + 1, record.bitmap);
    }
    PaperGeometry paper;
    std::string why;
    if (!CurrentPaper(manager, &paper, &why)) {
        std::cerr << why << "\n";
        return 1;
    }
    if (kind == WatermarkOutput::Png) return PaintPng(manager, record, paper, file);
    return PaintPrinterPage(manager, record, paper, kind, file);
}

namespace {

// The settings are painted as the pairs leave them and kept as they were.
int Paint(const std::string& printer, const Args& rest)
{
    WatermarkOutput kind = WatermarkOutput::Png;
    std::string file;
    // The output option has to be taken out first, because ReadWatermarkPairs throws for a word
    // that is not a pair.
    const Args operands = ReadWatermarkOutput(rest, 0, &kind, &file);
    const std::vector<FeaturePair> pairs = ReadWatermarkPairs(operands, 0);
    return WithWatermarkSession(printer, pairs, /*keep=*/false,
                                [&](WatermarkSession& s) { return PaintWatermark(s.bound.Manager(), kind, file); });
}

// Registering here makes paint reachable through the shared subcommand table, without Run having
// to know this function.
WatermarkRegistration paintReg({"paint", Paint});

}  // namespace

}  // namespace qvhost
