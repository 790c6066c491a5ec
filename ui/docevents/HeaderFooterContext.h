// The header and footer of a print job on the Unidrv core: up to six items (user name, user ID, document
// name, page number, date, time) printed in the page margins, each at the position its settings choose.
//
// The items are composed into a HeaderFooterRecord in two ways: from the settings, the log-on user and the
// clock (FillHeaderFooterRecord, sent to the rendering side with the job's records), and from the DC's spooler
// job (BuildHeaderFooterFromJob, when the rendering side holds no record). DrawHeaderFooter paints the items
// of the record at the end of a page, in the rendering side's header mode.
//
// The Unidrv document-event handler owns one context per printer DC and refreshes its links (device model,
// description, DEVMODE copy, printer, DC) before each use. The DC is reached only through driver escapes and
// the job look-up, behind IHeaderFooterDc; the text painting and its font go through IHeaderFooterPainter.
// Nothing here throws; everything runs on the caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/RkqEscapes.h"
#include "win/spooler.h"
#include "win/types.h"

namespace Qvui {

// The DC as the header and footer reach it.
class IHeaderFooterDc {
public:
    virtual ~IHeaderFooterDc() = default;
    // ExtEscape on the DC: positive is success (or a size), 0 not supported, negative an error.
    virtual int Escape(HDC dc, uint32_t escape, uint32_t inSize, const void* in, uint32_t outSize, void* out) = 0;
    // GetJobW on the printer.
    virtual BOOL GetJob(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) = 0;
};

// The platform's: ExtEscape on the DC, which reaches the rendering plug-in's DrvEscape, and the spooler's jobs.
class CPlatformHeaderFooterDc : public IHeaderFooterDc {
public:
    int Escape(HDC dc, uint32_t escape, uint32_t inSize, const void* in, uint32_t outSize, void* out) override;
    BOOL GetJob(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) override;
};

struct HeaderFooterContext;

// The painting of one item text and the font it is painted in.
class IHeaderFooterPainter {
public:
    virtual ~IHeaderFooterPainter() = default;
    // The font from "HFFont", "HFFontSize", "HFFontBold" and "HFFontItalic".
    virtual bool GetHeaderFooterFont(HeaderFooterContext& context, LOGFONTW* font) = 0;
    // Places and paints the text at the position code on the page the page information describes.
    virtual bool PaintHeaderFooterText(HeaderFooterContext& context, HDC dc, const Qvpf::PageInfo& page,
                                       int resolution, const LOGFONTW& font, const std::u16string& text,
                                       COLORREF color, int16_t position, bool booklet) = 0;
};

// What the header and footer use until the print-time painting (font look-up and the placement and output of
// the text on the DC) is built with the document events: no font (false), and nothing painted (true).
class CHeaderFooterPaintSeam : public IHeaderFooterPainter {
public:
    bool GetHeaderFooterFont(HeaderFooterContext& context, LOGFONTW* font) override;
    bool PaintHeaderFooterText(HeaderFooterContext& context, HDC dc, const Qvpf::PageInfo& page, int resolution,
                               const LOGFONTW& font, const std::u16string& text, COLORREF color, int16_t position,
                               bool booklet) override;
};

struct HeaderFooterContext {
    // The handler's links, refreshed before each use; none is owned.
    Qvpf::IDeviceModelMgr* model = nullptr;
    Qvpf::CDeviceDescription_PlugIn* description = nullptr;
    DEVMODEW* devmode = nullptr;
    HANDLE printer = nullptr;
    // The DC the handler serves: its spooler job names the user when the process runs as "SYSTEM".
    HDC dc = nullptr;
    // Null takes the platform's DC and the paint seam.
    IHeaderFooterDc* dcAccess = nullptr;
    IHeaderFooterPainter* painter = nullptr;

    // Created zero-filled with the context.
    Qvpf::HeaderFooterRecord record{};
    // From the DOCINFO at the document's start, at most 260 characters.
    std::u16string documentName;
};

// Composes the record from the settings, the log-on user and the clock; -1 without a device model, else 1.
int FillHeaderFooterRecord(HeaderFooterContext& context);
// The record from the DC's spooler job into out (768 bytes); once the context's record is flagged, only its page
// number is refreshed. False without out or without the DC's job.
bool BuildHeaderFooterFromJob(HeaderFooterContext& context, HDC dc, Qvpf::HeaderFooterRecord* out);
// Paints the items of the rendering side's record (else of the DC's job) at the end of a page: 1 done, 0 a
// page information or painting failed, -1 no record or the header mode refused. Header mode is always left.
int DrawHeaderFooter(HeaderFooterContext& context, HDC dc, const Qvpf::PageInfo& page, bool final);

// The items of the context's record from a job (or the DC); each answers false when its item failed.
bool SetUserNameItem(HeaderFooterContext& context, const JOB_INFO_1W& job);
bool SetUserIdItem(HeaderFooterContext& context, const JOB_INFO_1W& job);
bool SetDocNameItem(HeaderFooterContext& context, const JOB_INFO_1W& job);
bool SetPageNumberItem(HeaderFooterContext& context, HDC dc);
bool SetDateTimeItems(HeaderFooterContext& context, const JOB_INFO_1W& job);

// The DC's spooler job (level 1) in *block, whose texts are checked to lie within it (one that does not reads
// as empty); null when the DC names no job or the spooler does not answer.
const JOB_INFO_1W* ReadDcJob(HeaderFooterContext& context, HDC dc, std::vector<BYTE>* block);
// A job text as read from a block of ReadDcJob; empty for null.
std::u16string JobText(const LPWSTR text);

// Stores the text NUL-terminated in the field of capacity + 1 characters: at most capacity characters when the
// model sends job texts in UTF-8, else as the ANSI code page carries it in capacity bytes (a longer text is cut
// at a character's boundary).
void StoreItemText(HeaderFooterContext& context, const std::u16string& text, char16_t* field, size_t capacity);
// The position, owner-name mode or account mode code of the feature's current option; false, out unchanged,
// for an option the table does not hold.
bool GetOptionCode(HeaderFooterContext& context, const char* feature, int16_t* out);
// The COLORREF of the feature's current colour option; false, out unchanged, for another option.
bool GetHeaderFooterColor(HeaderFooterContext& context, const char* feature, COLORREF* out);
// The log-on user of the process into buffer (1,024 characters) and its length into *length. A process running
// as "SYSTEM" names the user of the context's DC job instead. An empty or blank result is "UnknownUser". True
// when one of the two gave a name.
bool GetLoginUserName(HeaderFooterContext& context, char16_t* buffer, DWORD* length);
// Whether the feature's current option is the keyword.
bool OptionIs(HeaderFooterContext& context, const char* feature, const char* option);

}  // namespace Qvui
