// How the document events reach the job's DC and the spooler: the driver escapes to the rendering plug-in, the
// extra pages of the page decorations, and the carrier job's DC. The platform's implementation calls the
// Win32 functions; a test replaces it process-wide with a stand-in of the rendering side.
#pragma once

#include "ui/docevents/HeaderFooterContext.h"
#include "win/gdi.h"
#include "win/types.h"

namespace Qvui {

class IDocEventDc : public IHeaderFooterDc {
public:
    // StartPage, EndPage, EndDoc on the DC: positive is success.
    virtual int StartPage(HDC dc) = 0;
    virtual int EndPage(HDC dc) = 0;
    virtual int EndDoc(HDC dc) = 0;
    // CreateDCW("WINSPOOL", printer, NULL, devmode), StartDocW, DeleteDC.
    virtual HDC CreatePrinterDc(const char16_t* printer, const DEVMODEW* devmode) = 0;
    virtual int StartDoc(HDC dc, const DOCINFOW* info) = 0;
    virtual BOOL DeleteDc(HDC dc) = 0;
    // SetJobW and GetPrinterW on the printer.
    virtual BOOL SetJob(HANDLE printer, DWORD jobId, DWORD level, BYTE* job, DWORD command) = 0;
    virtual BOOL GetPrinter(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) = 0;
};

class CPlatformDocEventDc : public IDocEventDc {
public:
    int Escape(HDC dc, uint32_t escape, uint32_t inSize, const void* in, uint32_t outSize, void* out) override;
    BOOL GetJob(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) override;
    int StartPage(HDC dc) override;
    int EndPage(HDC dc) override;
    int EndDoc(HDC dc) override;
    HDC CreatePrinterDc(const char16_t* printer, const DEVMODEW* devmode) override;
    int StartDoc(HDC dc, const DOCINFOW* info) override;
    BOOL DeleteDc(HDC dc) override;
    BOOL SetJob(HANDLE printer, DWORD jobId, DWORD level, BYTE* job, DWORD command) override;
    BOOL GetPrinter(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) override;

private:
    CPlatformHeaderFooterDc escapes_;
};

// The access the handlers use: the platform's unless replaced.
IDocEventDc& DocEventDc();
// Replaces the access for the process (null restores the platform's); the previous replacement, or null.
IDocEventDc* SetDocEventDc(IDocEventDc* access);

}  // namespace Qvui
