// The recording plug-in's private DEVMODE part: how a job asks the recorder to answer the core. Besides the hook
// flags it answers in DriverDMS, a job can make it change the core's GDIINFO in EnablePDEV, answer
// GetPDEVAdjustment with other sizes or a failure, and fail EnablePDEV or ResetPDEV, so that the core's checks
// of a plug-in's answers can be driven. A part of zeros (bar the header and hooks) asks for nothing unusual.
#pragma once

#include "win/printoem.h"

namespace qvrec {

constexpr DWORD kRecorderSignature = 0x43525651;  // 'QVRC'
constexpr DWORD kRecorderVersion = 0x00010001;

// Bits of RecorderDevmode::edits.
enum : DWORD {
    kEditOffset = 0x1,            // GDIINFO ptlPhysOffset = offset
    kEditSurface = 0x2,           // GDIINFO ulHorzRes, ulVertRes = surface
    kEditDpi = 0x4,               // GDIINFO ulLogPixelsX, ulLogPixelsY = dpi
    kEditPaperAdjust = 0x8,       // GetPDEVAdjustment type 16 answers adjustPaper
    kEditPrintableAdjust = 0x10,  // GetPDEVAdjustment type 8 answers adjustPrintable
    kAdjustResult = 0x20,         // GetPDEVAdjustment answers adjustResult and changes nothing
    kFailEnablePdev = 0x40,       // EnablePDEV fails with E_FAIL
    kFailResetPdev = 0x80,        // ResetPDEV into a PDEV of this part fails with E_FAIL
    kNoEscapeHook = 0x100,        // EnableDriver's table lacks DrvEscape (the core merges the part before it)
};

struct RecorderDevmode {
    OEM_DMEXTRAHEADER header;
    DWORD edits;
    LONG offset[2];
    LONG surface[2];
    LONG dpi[2];
    LONG adjustPaper[2];
    LONG adjustPrintable[2];
    HRESULT adjustResult;
    DWORD hooks;  // HOOK_ flags answered in DriverDMS; the part's last member
};
static_assert(sizeof(RecorderDevmode) == 64);

}  // namespace qvrec
