/*
 * Forwards the handlers' DC and spooler calls to Win32 and hands the results back unchanged;
 * escapes and GetJob go through the header-and-footer access held as a member. DocEventDc() picks
 * its target anew at each call from one process-wide atomic pointer, which SetDocEventDc() swaps.
 */
#include "ui/docevents/DocEventDc.h"

#include <atomic>

#include "windows.h"

namespace Qvui {

namespace {

std::atomic<IDocEventDc*> g_replaced{nullptr};

}  // namespace

int CPlatformDocEventDc::Escape(HDC dc, uint32_t escape, uint32_t inSize, const void* in, uint32_t outSize, void* out)
{
    return escapes_.Escape(dc, escape, inSize, in, outSize, out);
}

BOOL CPlatformDocEventDc::GetJob(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD size, DWORD* needed)
{
    return escapes_.GetJob(printer, jobId, level, buffer, size, needed);
}

int CPlatformDocEventDc::StartPage(HDC dc) { return ::StartPage(dc); }
int CPlatformDocEventDc::EndPage(HDC dc) { return ::EndPage(dc); }
int CPlatformDocEventDc::EndDoc(HDC dc) { return ::EndDoc(dc); }

HDC CPlatformDocEventDc::CreatePrinterDc(const char16_t* printer, const DEVMODEW* devmode)
{
    return CreateDCW(u"WINSPOOL", printer, nullptr, devmode);
}

int CPlatformDocEventDc::StartDoc(HDC dc, const DOCINFOW* info) { return StartDocW(dc, info); }
BOOL CPlatformDocEventDc::DeleteDc(HDC dc) { return DeleteDC(dc); }

BOOL CPlatformDocEventDc::SetJob(HANDLE printer, DWORD jobId, DWORD level, BYTE* job, DWORD command)
{
    return SetJobW(printer, jobId, level, job, command);
}

BOOL CPlatformDocEventDc::GetPrinter(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed)
{
    return GetPrinterW(printer, level, buffer, size, needed);
}

IDocEventDc& DocEventDc()
{
    static CPlatformDocEventDc platform;
    // Read once, so the null test and the dereference see the same pointer even if another thread
    // swaps it in between.
    IDocEventDc* replaced = g_replaced.load();
    return replaced ? *replaced : platform;
}

// The replacement is not owned and must outlive its use: a HeaderFooterContext keeps its address
// in dcAccess.
IDocEventDc* SetDocEventDc(IDocEventDc* access) { return g_replaced.exchange(access); }

}  // namespace Qvui
