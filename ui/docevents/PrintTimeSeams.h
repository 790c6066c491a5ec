// What the document events use of the print-time output that is built later: the application-escape session
// of a DC, the PostScript watermark texts and the watermark stamp painted on the DC. Each answers here what lets
// a job print unchanged; the number of pages per sheet is built from its settings.
#pragma once

#include <cstdint>
#include <string>

#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/RkqEscapes.h"
#include "win/types.h"

namespace Qvui {

// An application's escape session on a DC (the private functions an application drives across several
// escapes).
class CEscapeSession {
public:
    virtual ~CEscapeSession() = default;
    // Whether the session took the escape.
    virtual bool HandleRequest(IUnknown* coreHelper, int escape, const void* input, bool postScript) = 0;
};

// The session an escape opens, or null. No escape opens a session until the application-escape sessions are
// built: every escape is then left to the driver's own handling.
CEscapeSession* OpenEscapeSession(HANDLE printer, IUnknown* coreHelper, int escape, const void* input);
// Ends and frees a session from OpenEscapeSession; null does nothing.
void CloseEscapeSession(CEscapeSession* session);

// What the PostScript watermark producers are handed for one page.
struct PostScriptPageContext {
    int pagesPerSheet = 1;
    int16_t printQuality = 0;
    Qvpf::IDeviceModelMgr* model = nullptr;
    const DEVMODEW* devmode = nullptr;
    uint16_t landscape = 0;
    int16_t paperLength = 0;
    int16_t paperWidth = 0;
    int32_t imageableArea[4] = {};
    HANDLE printer = nullptr;
    uint16_t pageIndex = 0;
};

// The PostScript texts of the watermark: its procedure set (defines "DrawWatermark"), the page set-up and the
// drawing. Until the PostScript watermark texts are built they append nothing, and the pages carry empty
// decorations.
void AppendWatermarkProcSetPS(const PostScriptPageContext& page, std::string* text);
void AppendWatermarkPageSetupPS(const PostScriptPageContext& page, std::string* text);
void AppendWatermarkDrawingPS(const PostScriptPageContext& page, std::string* text);

// Paints the watermark stamp on the DC for the page the information describes, in the rendering side's stamp
// mode. Until the watermark is painted on the DC this paints nothing and succeeds, so the stamp mode is still
// entered and left as the rendering side expects.
bool PaintWatermarkStamp(HDC dc, Qvpf::IDeviceModelMgr* model, const DEVMODEW* devmode, const Qvpf::PageInfo& page);

// Pages per sheet from "MultipleUp": "2Up" 2, "4Up" 4, "6Up" 6, "9Up" 9, "16Up" 16, anything else (and a
// setting that cannot be read) 1.
int GetPagesPerSheet(Qvpf::IDeviceModelMgr* model);

}  // namespace Qvui
