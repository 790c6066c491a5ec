// The cover page of a fax sent directly from the printer: laid out with GDI text on a grid of inches, turned into
// filled outlines through the drawing layer, framed as one PostScript or PCL XL page, and handed to the
// rendering side as record 0x2003 (the whole ByteBuffer block, length capacity + 12).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/docevents/FaxCoverSheetData.h"
#include "ui/drawing/ByteBuffer.h"
#include "win/types.h"

namespace Qvpf {
class IDataMgr;
class IDeviceModelMgr;
}  // namespace Qvpf

namespace Qvui {

class CGraphics;
class GDIInfo;

inline constexpr uint32_t kFaxCoverSheetRecord = 0x2003;
// The description flag of a model whose fax jobs may start with a cover sheet, read with
// Qvpf::IsDescriptionFlagTrue: the direct-fax library is then asked for the cover data this page is made from.
inline constexpr char kFaxCoverSheetFlag[] = "CapSupport_ENABLE_FAX_COVER_SHEET";

// "A4" for paper kind 0, "Letter" for 1, otherwise empty.
std::string GetCoverSheetPaperName(const FaxCoverSheetTexts& cover);
// The "PaperDimension" of the "PaperSize" option the paper kind names: width and height in micrometres; both 0
// when it cannot be read.
void GetCoverSheetPaperGeometry(Qvpf::IDeviceModelMgr* model, const FaxCoverSheetTexts& cover, int32_t* width,
                                int32_t* height);

// The page's frame: the set-up before the drawing and the end after it, appended to the buffer.
class IDFaxCoverSheetInjection {
public:
    virtual ~IDFaxCoverSheetInjection() = default;
    virtual bool BeginCoverSheet(const std::string& paper, int32_t widthMicrons, int32_t heightMicrons,
                                 int32_t resolutionX, int32_t resolutionY, ByteBuffer** holder) = 0;
    virtual bool EndCoverSheet(ByteBuffer** holder) = 0;
};

// PostScript: a page of the paper's size in points, its origin at the top left, y down, one unit per dot.
class CDFaxCoverSheetInjection_PS : public IDFaxCoverSheetInjection {
public:
    bool BeginCoverSheet(const std::string& paper, int32_t widthMicrons, int32_t heightMicrons, int32_t resolutionX,
                         int32_t resolutionY, ByteBuffer** holder) override;
    bool EndCoverSheet(ByteBuffer** holder) override;
};

// PCL XL: portrait, the media size by name, automatic media source, BeginPage and PushGS; PopGS and EndPage.
class CDFaxCoverSheetInjection_PCL : public IDFaxCoverSheetInjection {
public:
    bool BeginCoverSheet(const std::string& paper, int32_t widthMicrons, int32_t heightMicrons, int32_t resolutionX,
                         int32_t resolutionY, ByteBuffer** holder) override;
    bool EndCoverSheet(ByteBuffer** holder) override;
};

// A PostScript length in points from micrometres, as the page set-up computes it: single precision to inches,
// then double precision to points, rounded half up.
int32_t CoverSheetPoints(int32_t microns);

// What the layout functions share for one page.
struct CoverSheetLayoutContext {
    CGraphics* graphics = nullptr;
    HDC dc = nullptr;   // the page's memory DC, where text is recorded as paths
    int32_t dpiX = 96;  // the screen's resolution: layout units
    int32_t dpiY = 96;
    const FaxCoverSheetTexts* cover = nullptr;
    Qvpf::IDataMgr* dataMgr = nullptr;
    std::u16string strings;  // the "String" resource DLLs
    LOGFONTW baseFont{};
    int32_t lineHeight = 0;  // one line of the screen's current font
};

bool LayOutCoverSheet(CoverSheetLayoutContext* context);
// The message's bottom: 15 lines below its top, but on A4 at most 11.2 inches and on Letter 10.5 inches down
// (truncated to layout units); other paper kinds have no limit.
int32_t CoverSheetMessageBottom(int32_t top, int32_t lineHeight, uint8_t paperKind, int32_t dpiY);
bool HasSenderText(const CoverSheetLayoutContext& context);
bool DrawSenderBlock(CoverSheetLayoutContext* context, RECT* rect);
bool DrawRecipientBlock(CoverSheetLayoutContext* context, RECT* rect);
bool DrawMessageBlock(CoverSheetLayoutContext* context, RECT* rect);
bool DrawTextLine(CoverSheetLayoutContext* context, RECT* rect, const LOGFONTW& font, std::u16string_view text);
// The text recorded with DrawTextW in the rectangle on the page's DC and filled black on the page, scaled from
// layout units to the output's; *height is what DrawTextW answered. A text without outlines fills nothing.
bool DrawTextAsPath(CoverSheetLayoutContext* context, const RECT& rect, const LOGFONTW& font,
                    std::u16string_view text, UINT format, int32_t* height);

// Renders the cover page for one record. TModel is the device-model manager type the data manager's model is
// taken as.
template <typename TModel>
class CFaxCoverSheetJobGenerator {
public:
    CFaxCoverSheetJobGenerator();
    virtual ~CFaxCoverSheetJobGenerator();
    CFaxCoverSheetJobGenerator(const CFaxCoverSheetJobGenerator&) = delete;
    CFaxCoverSheetJobGenerator& operator=(const CFaxCoverSheetJobGenerator&) = delete;

    // *out (freed first when set) always receives a new buffer: the page description, or nothing when no page
    // could be made. True when a whole page was made: the data manager has a model, the printer and its DEVMODE
    // can be read, the paper is A4 or Letter, "PDLKind" is "PS" or "PCL", and every block was drawn.
    bool Generate(ByteBuffer** out, Qvpf::IDataMgr* dataMgr, HANDLE printer, const FaxCoverSheetHolder& cover,
                  DEVMODEW* devmode);

private:
    GDIInfo* m_screen;
};

// Where records go (later, the record stream): false when the record could not be taken.
using CoverSheetRecordSink = std::function<bool(uint32_t type, const void* data, uint32_t length)>;

// -1 when no cover sheet is wanted or the page description is neither "PS" nor "PCL" (the RKQ rendering side
// composes its own); 1 after record 0x2003 reached the sink; 0 when one was wanted but no page could be made (a
// damaged block, missing inputs, another paper kind, a failed drawing) or the sink refused it: nothing is added
// and a debug line says why.
int AddFaxCoverSheetRecord(const FaxCoverSheetHolder& cover, HANDLE printer, DEVMODEW* devmode,
                           Qvpf::IDataMgr* dataMgr, const CoverSheetRecordSink& sink);

}  // namespace Qvui
