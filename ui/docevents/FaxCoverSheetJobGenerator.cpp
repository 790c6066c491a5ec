/*
 * Turns the texts of a fax cover sheet into a finished page in PostScript or PCL XL and hands it
 * to a sink as a record. AddFaxCoverSheetRecord checks the request and calls Generate, which reads
 * the block, lays the texts out and puts the drawing between the opening and closing bytes of an
 * injector chosen by language. The layout functions share one context and one rectangle: each
 * moves the rectangle's top down by what it drew, so the order of calls is the order on the page.
 * Coordinates are screen pixels until DrawTextAsPath scales them to the output resolution.
 */
#include "ui/docevents/FaxCoverSheetJobGenerator.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "framework/model/DeviceModelMgr.h"
#include "framework/model/IDataMgr.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/drawing/DC.h"
#include "ui/drawing/GDIInfo.h"
#include "ui/drawing/GDIObject.h"
#include "ui/drawing/Graphics.h"
#include "ui/drawing/Path.h"
#include "ui/drawing/XSpooler.h"
#include "win/ddi.h"
#include "win/debug.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/spooler.h"

namespace Qvui {

// The checked block -------------------------------------------------------------------------------------------

namespace {

// The string at p, which must lie in the block's string area, be aligned and end within the block; with `list`,
// the multi-string up to its closing empty entry, split into its entries.
bool ReadString(const FaxCoverSheetHolder& holder, const char16_t* p, std::u16string_view* text,
                std::vector<std::u16string_view>* entries = nullptr)
{
    *text = {};
    // A null pointer stands for an empty text and is no error; for the list it leaves the entries
    // empty.
    if (!p) return true;
    // The addresses are compared as integers, because ordering pointers that may not belong to the
    // same block is not defined.
    const auto base = reinterpret_cast<uintptr_t>(holder.data);
    const auto at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = base + holder.size;
    // In a block of 100 bytes a string may start at the even offsets 72 to 98. An offset below 72
    // would lie in the header, and 99 is odd.
    if (at < base + sizeof(FaxCoverSheetData) || at >= end || (at - base) % sizeof(char16_t) != 0) return false;
    // Whole characters only: from offset 72 in a block of 101 bytes there are 29 bytes, so 14
    // characters may be read.
    const size_t available = (end - at) / sizeof(char16_t);
    size_t n = 0;
    if (!entries) {
        while (n < available && p[n] != 0) ++n;
        // The end of the block was reached without a zero, so the string is refused rather than
        // cut.
        if (n == available) return false;
        *text = {p, n};
        return true;
    }
    // Entries each end with a zero; the list ends with an empty entry (a list that starts with one is empty).
    size_t start = 0;
    // For "A", 0, "BC", 0, 0 the zero at 1 adds "A" and sets start to 2, the zero at 4 adds "BC"
    // and sets start to 5, and the zero at 5 equals start, which closes the list.
    while (n < available) {
        if (p[n] == 0) {
            if (n == start) return true;
            entries->emplace_back(p + start, n - start);
            start = n + 1;
        }
        ++n;
    }
    // Without the closing empty entry the list is damaged, and the entries found so far are
    // dropped.
    entries->clear();
    return false;
}

}  // namespace

bool FaxCoverSheetWanted(const FaxCoverSheetHolder& holder)
{
    // The size is tested before the first word is read, since the block may be shorter than the
    // header.
    return holder.data && holder.size >= sizeof(FaxCoverSheetData) && holder.data->wanted != 0;
}

bool ReadFaxCoverSheet(const FaxCoverSheetHolder& holder, FaxCoverSheetTexts* texts)
{
    if (!texts || !holder.data || holder.size < sizeof(FaxCoverSheetData) ||
        reinterpret_cast<uintptr_t>(holder.data) % alignof(FaxCoverSheetData) != 0)
        return false;
    const FaxCoverSheetData& d = *holder.data;
    // Filled apart from the caller's object, which therefore stays unchanged when one of the
    // strings is refused. The views point into the block, so the block must outlive the texts.
    FaxCoverSheetTexts t;
    t.paperKind = d.paperKind;
    t.recipientKind = d.recipientKind;
    t.senderWanted = d.senderWanted != 0;
    // ReadString needs a place for a single text; for the list it stays empty and the entries go
    // to t.recipients.
    std::u16string_view list;
    const bool ok =
        ReadString(holder, d.recipientList, &list, &t.recipients) &&
        ReadString(holder, d.singleRecipient, &t.singleRecipient) && ReadString(holder, d.message, &t.message) &&
        ReadString(holder, d.senderLine1, &t.sender[0]) && ReadString(holder, d.senderLine2, &t.sender[1]) &&
        ReadString(holder, d.senderLine3, &t.sender[2]) && ReadString(holder, d.senderLine4, &t.sender[3]) &&
        ReadString(holder, d.senderLine5, &t.sender[4]);
    if (!ok) return false;
    *texts = std::move(t);
    return true;
}

// Paper and frame ---------------------------------------------------------------------------------------------

std::string GetCoverSheetPaperName(const FaxCoverSheetTexts& cover)
{
    // Another paper kind gives an empty name, which makes Generate refuse the page.
    return cover.paperKind == 0 ? "A4" : cover.paperKind == 1 ? "Letter" : "";
}

void GetCoverSheetPaperGeometry(Qvpf::IDeviceModelMgr* model, const FaxCoverSheetTexts& cover, int32_t* width,
                                int32_t* height)
{
    *width = *height = 0;
    std::vector<std::string> values;
    if (!model ||
        FAILED(model->GetOptionAttribute("PaperSize", GetCoverSheetPaperName(cover), "PaperDimension", &values)) ||
        values.size() < 2)
        return;
    // Both numbers are parsed before either is handed out, so the caller gets a complete pair or
    // two zeros.
    int32_t read[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const char* text = values[size_t(i)].c_str();
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        // A value must start with a number; text after the digits is ignored. The upper limit also
        // keeps the result within int32_t.
        if (end == text || v < 0 || v > 10'000'000) return;  // at most ten metres
        read[i] = int32_t(v);
    }
    *width = read[0];
    *height = read[1];
}

int32_t CoverSheetPoints(int32_t microns)
{
    const float inches = float(microns) / 1000.0f / 25.4f;
    // Adding 0.5 before the cut rounds to the nearest point for sizes that are not negative:
    // 210000 microns are 595.28 points and give 595, 297000 are 841.89 and give 842.
    return int32_t(double(inches) * 72.0 + 0.5);
}

namespace {

bool AppendText(ByteBuffer** holder, const char* text)
{
    return AppendToByteBuffer(holder, text, uint32_t(std::strlen(text)));
}

// One line formatted into a 260-byte buffer and ended by CR LF; false when it does not fit.
__attribute__((format(printf, 2, 3))) bool AppendLine(ByteBuffer** holder, const char* format, ...)
{
    char line[260];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // At most 257 characters pass, since CR, LF and the closing zero take the last three of the
    // 260 bytes.
    if (n < 0 || size_t(n) >= sizeof line - 2) return false;
    // The third byte copied is the zero, which AppendText needs to measure the line.
    std::memcpy(line + n, "\r\n", 3);
    return AppendText(holder, line);
}

}  // namespace

bool CDFaxCoverSheetInjection_PS::BeginCoverSheet(const std::string&, int32_t widthMicrons, int32_t heightMicrons,
                                                  int32_t resolutionX, int32_t resolutionY, ByteBuffer** holder)
{
    // Both resolutions are divisors below.
    if (resolutionX <= 0 || resolutionY <= 0) return false;
    const int32_t width = CoverSheetPoints(widthMicrons), height = CoverSheetPoints(heightMicrons);
    // The origin moves to the top left corner and y is flipped to grow downwards as in GDI, then
    // one output pixel becomes the unit. At 600 dpi the scale is 72 / 600 = 0.12, so on an A4 page
    // 842 points high, pixel row 600 lies at 842 - 72 = 770 points. The steps must keep this
    // order, because the translation is given in points.
    return AppendLine(holder, "%%%%DFax Cover Sheet") && AppendLine(holder, "save") &&
           AppendLine(holder, "<</PageSize [%d %d]>>setpagedevice", width, height) &&
           AppendLine(holder, "0 %d translate", height) && AppendLine(holder, "%.2f %.2f scale", 1.0, -1.0) &&
           AppendLine(holder, "%.2f %.2f scale", 72.0 / resolutionX, 72.0 / resolutionY);
}

bool CDFaxCoverSheetInjection_PS::EndCoverSheet(ByteBuffer** holder)
{
    // The restore pairs with the save written by BeginCoverSheet, so the page size and the scaling
    // do not reach what follows the cover sheet. The page is shown first, while they still apply.
    return AppendText(holder, "showpage\r\nrestore\r\n");
}

// The paper is chosen by its name alone, and sizes and resolutions play no part. A name other than
// the two adds no paper bytes.
bool CDFaxCoverSheetInjection_PCL::BeginCoverSheet(const std::string& paper, int32_t, int32_t, int32_t, int32_t,
                                                   ByteBuffer** holder)
{
    static const unsigned char kOrientation[] = {0xC0, 0x00, 0xF8, 0x28};
    static const unsigned char kA4[] = {0xC0, 0x02, 0xF8, 0x25};
    static const unsigned char kLetter[] = {0xC0, 0x00, 0xF8, 0x25};
    static const unsigned char kSourceAndPage[] = {0xC0, 0x01, 0xF8, 0x26, 0x43, 0x61};
    if (!AppendToByteBuffer(holder, kOrientation, sizeof kOrientation)) return false;
    if (paper == "A4" && !AppendToByteBuffer(holder, kA4, sizeof kA4)) return false;
    if (paper == "Letter" && !AppendToByteBuffer(holder, kLetter, sizeof kLetter)) return false;
    return AppendToByteBuffer(holder, kSourceAndPage, sizeof kSourceAndPage);
}

bool CDFaxCoverSheetInjection_PCL::EndCoverSheet(ByteBuffer** holder)
{
    static const unsigned char kEnd[] = {0x60, 0x44};
    return AppendToByteBuffer(holder, kEnd, sizeof kEnd);
}

// Layout ------------------------------------------------------------------------------------------------------

namespace {

// The height DrawTextW with DT_CALCRECT reports for the text in the screen's DC, with its current font.
int32_t ScreenTextHeight(std::u16string_view text, const RECT& rect, UINT format)
{
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    RECT r = rect;
    // DT_CALCRECT measures without drawing. The length is passed because a view need not end with
    // a zero.
    const int h = DrawTextW(screen, text.data(), int(text.size()), &r, format | DT_CALCRECT);
    ReleaseDC(nullptr, screen);
    return h > 0 ? h : 0;
}

LOGFONTW Bold(const LOGFONTW& font)
{
    LOGFONTW bold = font;
    bold.lfWeight = 700;
    return bold;
}

// A bold heading from the "String" resource DLL, one line high at least, word-wrapped: only its drawn height
// counts.
bool DrawHeading(CoverSheetLayoutContext* c, RECT* rect, DWORD id)
{
    std::u16string text;
    if (!c->dataMgr || !c->dataMgr->LoadResourceString(c->strings, id, &text)) text.clear();
    RECT r = *rect;
    r.bottom = r.top + c->lineHeight;
    int32_t height = 0;
    DrawTextAsPath(c, r, Bold(c->baseFont), text, DT_WORDBREAK, &height);
    if (height <= 0) return false;
    rect->top += height;
    return true;
}

// A body text in a rectangle of the given height: 0 drawn fails; the drawing's own result does not count.
bool DrawBody(CoverSheetLayoutContext* c, RECT* rect, int32_t bottom, std::u16string_view text, UINT format)
{
    // `bottom` is a coordinate on the page, not a height. Of the caller's rectangle only the top
    // moves, so the next block keeps the same left and right edges.
    RECT r = *rect;
    r.bottom = bottom;
    int32_t height = 0;
    DrawTextAsPath(c, r, c->baseFont, text, format, &height);
    if (height <= 0) return false;
    rect->top += height;
    return true;
}

bool DrawSingleRecipient(CoverSheetLayoutContext* c, RECT* rect)
{
    // The rectangle is one line high, and DT_NOCLIP lets a long name that wraps show its further
    // lines.
    if (!DrawBody(c, rect, rect->top + c->lineHeight, c->cover->singleRecipient, DT_WORDBREAK | DT_NOCLIP))
        return false;
    rect->top += c->lineHeight / 2;
    return true;
}

bool DrawRecipientList(CoverSheetLayoutContext* c, RECT* rect)
{
    std::u16string joined;
    for (std::u16string_view entry : c->cover->recipients) {
        // ReadString adds no empty entries, so `joined` is empty only before the first one and no
        // space is put in front.
        if (!joined.empty()) joined += u' ';
        joined += entry;
    }
    // The rectangle is 25 lines high, which bounds the room for a long list.
    if (!DrawBody(c, rect, rect->top + 25 * c->lineHeight, joined, DT_WORDBREAK)) return false;
    rect->top += c->lineHeight / 2;
    return true;
}

}  // namespace

// Records the outlines of the text in a GDI path on the memory DC and fills them through
// CGraphics, so the page holds shapes and needs no font. The height and the result are separate
// answers: the height is set as soon as the text was drawn into the path, even when capturing or
// filling it then fails. Callers differ in which of the two they heed.
bool DrawTextAsPath(CoverSheetLayoutContext* c, const RECT& rect, const LOGFONTW& font, std::u16string_view text,
                    UINT format, int32_t* height)
{
    *height = 0;
    CGraphics& g = *c->graphics;
    // Reset at each call, or the scaling below would multiply with that of the text drawn before.
    g.worldTransform = {1, 0, 0, 1, 0, 0};
    // The layout counts in screen pixels and the output in its own. With 96 and 600 dpi the factor
    // is 6.25, so x = 48 lands on 300.
    const bool scaled =
        g.ScaleTransform(float(g.resolutionX) / float(c->dpiX), float(g.resolutionY) / float(c->dpiY));
    CFont layerFont(font);
    HFONT created = CreateFontIndirectW(&layerFont.LogFont());
    if (!created) return false;
    HGDIOBJ previous = SelectObject(c->dc, created);
    // With an opaque background the character boxes would join the path, and the fill would not
    // give the plain letters.
    SetBkMode(c->dc, TRANSPARENT);
    CPath path;
    bool captured = false;
    if (BeginPath(c->dc)) {
        // A copy, because DrawTextW takes a rectangle it may change.
        RECT r = rect;
        *height = DrawTextW(c->dc, text.data(), int(text.size()), &r, format);
        if (EndPath(c->dc)) {
            // A text without outlines (spaces alone) captures an empty path, which fills nothing.
            const int count = GetPath(c->dc, nullptr, nullptr, 0);
            captured = count == 0 || (count > 0 && path.CopyGdiPath());
        }
        // Closes a bracket that EndPath could not end, or discards the path left in the DC once it
        // was copied.
        AbortPath(c->dc);
    }
    // The old font goes back first, since a font must not be deleted while it is selected into a
    // DC.
    SelectObject(c->dc, previous);
    DeleteObject(created);
    bool filled = true;
    if (captured && !path.Points().empty()) {
        CSolidBrush black(0);
        filled = g.FillPath(&black, &path);
    }
    // An empty path counts as filled, so a text of spaces alone succeeds.
    return scaled && captured && filled;
}

bool DrawTextLine(CoverSheetLayoutContext* c, RECT* rect, const LOGFONTW& font, std::u16string_view text)
{
    // An empty line succeeds without moving the rectangle and so leaves no gap on the page.
    if (text.empty()) return true;
    RECT r = *rect;
    r.bottom = r.top + ScreenTextHeight(text, *rect, DT_SINGLELINE);
    int32_t height = 0;
    const bool drawn = DrawTextAsPath(c, r, font, text, DT_WORDBREAK, &height);
    // Without a height the rectangle stays where it was. With one it moves on even if the fill
    // failed, and unlike in DrawBody that failure is reported.
    if (height <= 0) return false;
    rect->top += height;
    return drawn;
}

bool HasSenderText(const CoverSheetLayoutContext& c)
{
    if (!c.cover->senderWanted) return false;
    // A wanted sender block whose five lines are empty counts as none, so its heading does not
    // stand alone.
    for (std::u16string_view line : c.cover->sender)
        if (!line.empty()) return true;
    return false;
}

bool DrawSenderBlock(CoverSheetLayoutContext* c, RECT* rect)
{
    if (!DrawHeading(c, rect, 22547)) return false;
    const FaxCoverSheetTexts& cover = *c->cover;
    auto labelled = [c](DWORD id, std::u16string_view line) {
        // An empty line drops its label as well; DrawTextLine then skips it.
        if (line.empty()) return std::u16string();
        std::u16string label;
        if (!c->dataMgr || !c->dataMgr->LoadResourceString(c->strings, id, &label)) label.clear();
        return label + std::u16string(line);
    };
    // Both strings are held in locals because the loop below works on views into them.
    const std::u16string line4 = labelled(22550, cover.sender[3]);
    const std::u16string line5 = labelled(22551, cover.sender[4]);
    for (std::u16string_view line :
         {cover.sender[0], cover.sender[1], cover.sender[2], std::u16string_view(line4), std::u16string_view(line5)})
        if (!DrawTextLine(c, rect, c->baseFont, line)) return false;
    rect->top += c->lineHeight / 2;
    return true;
}

bool DrawRecipientBlock(CoverSheetLayoutContext* c, RECT* rect)
{
    std::u16string heading;
    if (!c->dataMgr || !c->dataMgr->LoadResourceString(c->strings, 22548, &heading)) heading.clear();
    RECT r = *rect;
    r.bottom = r.top + c->lineHeight;
    int32_t height = 0;
    // Drawn here and not through DrawHeading, because the result of the drawing is needed for the
    // default case below.
    const bool headingDrawn = DrawTextAsPath(c, r, Bold(c->baseFont), heading, DT_WORDBREAK, &height);
    if (height <= 0) return false;
    rect->top += height;
    // Kinds 1 and 2 answer for their body text alone. LayOutCoverSheet also sends kinds above 2
    // here; they get just the heading, and its drawing decides.
    switch (c->cover->recipientKind) {
    case 2: return DrawSingleRecipient(c, rect);
    case 1: return DrawRecipientList(c, rect);
    default: return headingDrawn;
    }
}

bool DrawMessageBlock(CoverSheetLayoutContext* c, RECT* rect)
{
    if (!DrawHeading(c, rect, 22549)) return false;
    const int32_t bottom = CoverSheetMessageBottom(rect->top, c->lineHeight, c->cover->paperKind, c->dpiY);
    return DrawBody(c, rect, bottom, c->cover->message, DT_WORDBREAK);
}

int32_t CoverSheetMessageBottom(int32_t top, int32_t lineHeight, uint8_t paperKind, int32_t dpiY)
{
    // The message gets 15 lines, but no more than the paper leaves. At 96 dpi with lines of 16, a
    // top of 300 gives 540; a top of 900 would give 1140 and is held to 1075 on A4 and 1008 on
    // Letter.
    const int32_t bottom = top + 15 * lineHeight;
    if (paperKind == 0) return std::min(bottom, int32_t(dpiY * 11.2));
    if (paperKind == 1) return std::min(bottom, int32_t(dpiY * 10.5));
    return bottom;
}

bool LayOutCoverSheet(CoverSheetLayoutContext* c)
{
    LOGFONTW& f = c->baseFont;
    f = LOGFONTW{};
    // 12 points in pixels, 16 at 96 dpi; the negative sign asks for that character height rather
    // than the cell height.
    f.lfHeight = -MulDiv(12, c->dpiX, 72);
    f.lfWeight = 400;
    f.lfCharSet = 1;
    const std::u16string_view face = u"MS Shell Dlg";
    std::copy(face.begin(), face.end(), f.lfFaceName);
    SetTextColor(c->dc, 0);
    // Must be set before the blocks are drawn, since their rectangles and the gaps between them
    // are multiples of it.
    c->lineHeight = ScreenTextHeight(u" ", RECT{0, 0, 0, 0}, 0);

    RECT rect{};
    // Half an inch from the left, one and a half from the top and seven inches wide: at 96 dpi
    // left 48, top 144, right 720. The bottom stays 0, as each drawing function sets its own.
    rect.left = int32_t(c->dpiX * 0.5);
    rect.top = int32_t(c->dpiY * 1.5);
    rect.right = rect.left + 7 * c->dpiX;
    const FaxCoverSheetTexts& cover = *c->cover;
    bool result = true;
    if (HasSenderText(*c)) result = DrawSenderBlock(c, &rect);
    // Kinds 1 and 2 need a text to show, kind 0 draws nothing, and kinds above 2 pass without one.
    const bool recipients = (cover.recipientKind == 2 && !cover.singleRecipient.empty()) ||
                            (cover.recipientKind == 1 && !cover.recipients.empty()) || cover.recipientKind > 2;
    if (recipients && result) result = DrawRecipientBlock(c, &rect) && result;
    if (cover.message.empty()) return result;
    // After a failed block the rectangle's top cannot be relied on, so the message is not drawn.
    if (!result) return false;
    return DrawMessageBlock(c, &rect);
}

// The generator ------------------------------------------------------------------------------------------------

template <typename TModel>
CFaxCoverSheetJobGenerator<TModel>::CFaxCoverSheetJobGenerator() : m_screen(new GDIInfo())
{
}

template <typename TModel>
CFaxCoverSheetJobGenerator<TModel>::~CFaxCoverSheetJobGenerator()
{
    delete m_screen;
}

namespace {

// A printer DC of the printer over its own DEVMODE, and a memory DC compatible with it; null when the printer
// cannot be read at level 2 or has no DC.
HDC CompatiblePageDC(HANDLE printer)
{
    DWORD needed = 0;
    // Called without a buffer to learn the size needed; it is expected to fail, so its result is
    // not looked at.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (!needed) return nullptr;
    // The name and the DEVMODE that `info` points to lie in this buffer too, so it must live until
    // CreateDCW has returned.
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return nullptr;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    if (!info->pPrinterName) return nullptr;
    HDC printerDC = CreateDCW(u"WINSPOOL", info->pPrinterName, nullptr, info->pDevMode);
    if (!printerDC) return nullptr;
    HDC memory = CreateCompatibleDC(printerDC);
    // The memory DC does not depend on the printer DC once made. The caller owns it and deletes
    // it.
    DeleteDC(printerDC);
    return memory;
}

}  // namespace

template <typename TModel>
bool CFaxCoverSheetJobGenerator<TModel>::Generate(ByteBuffer** out, Qvpf::IDataMgr* dataMgr, HANDLE printer,
                                                  const FaxCoverSheetHolder& holder, DEVMODEW* devmode)
{
    if (!out) return false;
    // Frees what the caller passed in, so *out must be null or a valid buffer on entry.
    FreeByteBuffer(out);
    // The page grows in a buffer of its own, and `memory` is declared out here as well, so that
    // both can be released after an exception.
    ByteBuffer* page = nullptr;
    bool made = false;
    HDC memory = nullptr;
    try {
        FaxCoverSheetTexts cover;
        auto* model = dataMgr ? dynamic_cast<TModel*>(dataMgr->GetDeviceModelMgr()) : nullptr;
        // A block that cannot be read gives an empty paper name, which stops the page at the test
        // below.
        const std::string paper = ReadFaxCoverSheet(holder, &cover) ? GetCoverSheetPaperName(cover) : "";
        std::string kind;
        if (model && FAILED(model->GetOption("PDLKind", &kind))) kind.clear();
        std::unique_ptr<IDFaxCoverSheetInjection> injector;
        if (kind == "PS") injector = std::make_unique<CDFaxCoverSheetInjection_PS>();
        else if (kind == "PCL") injector = std::make_unique<CDFaxCoverSheetInjection_PCL>();
        // CompatiblePageDC stands last, so a DC is made only when everything else is at hand.
        if (model && printer && devmode && !paper.empty() && injector && (memory = CompatiblePageDC(printer))) {
            // The order of these three matters: they are destroyed in reverse, so the spooler
            // outlives the DC that writes to it and the DC outlives the graphics.
            CXSpooler spooler;
            CPrintDC dc(memory, model, devmode);
            dc.SetOutputOwner(&spooler);
            CGraphics graphics(&dc);
            int32_t width = 0, height = 0;
            GetCoverSheetPaperGeometry(model, cover, &width, &height);
            if (graphics.HasBackEnd() && spooler.Buffer() && InitByteBuffer(&page) &&
                injector->BeginCoverSheet(paper, width, height, graphics.resolutionX, graphics.resolutionY, &page)) {
                CoverSheetLayoutContext context;
                context.graphics = &graphics;
                context.dc = memory;
                context.dpiX = m_screen->HorizontalResolution();
                context.dpiY = m_screen->VerticalResolution();
                context.cover = &cover;
                context.dataMgr = dataMgr;
                if (!dataMgr->GetDefaultResourceDll("String", &context.strings)) context.strings.clear();
                // DrawTextAsPath divides by both resolutions, so zero must not get that far.
                const bool laidOut = context.dpiX > 0 && context.dpiY > 0 && LayOutCoverSheet(&context);
                const ByteBuffer* drawn = spooler.Buffer();
                // The drawing gathered in the spooler's buffer while the opening bytes already
                // stood in `page`; joining them here gives opening, drawing, closing.
                made = laidOut && AppendToByteBuffer(&page, ByteBufferData(drawn), drawn->length) &&
                       injector->EndCoverSheet(&page);
            }
        }
    } catch (const std::exception&) {
        made = false;
    }
    // Deleted after the try block, when the objects that drew on it are gone.
    if (memory) DeleteDC(memory);
    // The result is a new buffer holding a copy of the page (of nothing when none was made).
    if (InitByteBuffer(out) && made && !AppendToByteBuffer(out, ByteBufferData(page), page->length)) made = false;
    // A failure leaves an empty buffer and not null, so the caller must go by the result and still
    // free *out.
    if (!made && *out) EmptyByteBuffer(*out);
    FreeByteBuffer(&page);
    return made && *out;
}

// The template's members are defined in this source file, so other files can link only the two
// models instantiated here.
template class CFaxCoverSheetJobGenerator<Qvpf::IDeviceModelMgr>;
template class CFaxCoverSheetJobGenerator<Qvpf::CDeviceModelMgr>;

// The record ----------------------------------------------------------------------------------------------------

int AddFaxCoverSheetRecord(const FaxCoverSheetHolder& cover, HANDLE printer, DEVMODEW* devmode,
                           Qvpf::IDataMgr* dataMgr, const CoverSheetRecordSink& sink)
{
    // The results are -1 when there is no record to make here, 0 when one was due but failed, with
    // the reason sent to the debug output, and 1 when the sink took it.
    if (!FaxCoverSheetWanted(cover)) return -1;
    // The RKQ rendering side composes its own cover page from the destinations; only PostScript and PCL XL
    // pages are made here, and a language that cannot be read is neither.
    Qvpf::IDeviceModelMgr* model = dataMgr ? dataMgr->GetDeviceModelMgr() : nullptr;
    std::string kind;
    if (model && FAILED(model->GetOption("PDLKind", &kind))) kind.clear();
    // A missing model does not end here: it is reported as a failure below and gives 0, while a
    // language that is neither of the two gives -1.
    if (model && kind != "PS" && kind != "PCL") return -1;
    FaxCoverSheetTexts texts;
    const char* failure = nullptr;
    // The first reason that applies is the one reported. The texts serve just this check, as
    // Generate reads the block again for itself.
    if (!ReadFaxCoverSheet(cover, &texts)) failure = "the cover data are damaged";
    else if (!model || !printer || !devmode) failure = "the settings, the printer or the job's DEVMODE are missing";
    else if (texts.paperKind > 1) failure = "the paper kind is neither A4 nor Letter";
    ByteBuffer* page = nullptr;
    if (!failure) {
        CFaxCoverSheetJobGenerator<Qvpf::IDeviceModelMgr> generator;
        if (!generator.Generate(&page, dataMgr, printer, cover, devmode)) failure = "the page could not be made";
    }
    int result = 0;
    if (!failure) {
        // An empty sink counts as a record not taken. The page is freed right after the call, so a
        // sink that needs it longer must keep its own copy.
        if (sink && sink(kFaxCoverSheetRecord, page, uint32_t(ByteBufferBlockSize(page)))) result = 1;
        else failure = "the record was not taken";
    }
    FreeByteBuffer(&page);
    if (failure) {
        const std::string line = std::string("qvui: no fax cover sheet record: ") + failure + "\n";
        OutputDebugStringW(Qvpf::Utf8ToWide(line).c_str());
    }
    return result;
}

}  // namespace Qvui
