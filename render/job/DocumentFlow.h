// The document and page flow of the rendering plug-in: the bodies behind the core's DrvStartDoc,
// DrvStartPage, DrvSendPage and DrvEndDoc, and the protocol every drawing body follows before it writes
// (PrepareDrawing).
//
// Nothing is written at the start of a document: the job header and the first page begin at the first drawing
// call of the first page, or when the page ends without drawing. A job that the document events suppress
// (the setting "DocEventCreateJobType" is 1: the real job follows from the hand-over file) writes nothing at
// all: its pages are not begun, drawing into it is refused, and its end discards whatever the stream holds.
//
// Operations on the record answer 0 for success and -1 for failure; the hook bodies answer the hook's BOOL.
// Threads: the core calls the hooks of one PDEV on one thread at a time; nothing here takes a lock of its own.
#pragma once

#include <cstdint>

#include "win/ddi.h"
#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

// Bits of RenderPdev::stateFlags kept by the flow (kStateDocumentStarted and the reset bits are
// RenderPdev.h's).
inline constexpr uint32_t kStateJobFailed = 0x8;
inline constexpr uint32_t kStatePageOutputBegun = 0x4000;
inline constexpr uint32_t kStatePageOpen = 0x8000;
// Bits of RenderPdev::jobFlags beside those of RenderPdev.h.
inline constexpr uint32_t kJobSheetOpen = 0x4;
inline constexpr uint32_t kJobGeometryDue = 0x40;
inline constexpr uint32_t kJobPageDrawn = 0x80;

// COemPDEVBase::jobState.
inline constexpr uint32_t kJobStateNone = 0;
inline constexpr uint32_t kJobStateAnnounced = 1;
inline constexpr uint32_t kJobStateStartedAnnounced = 2;
inline constexpr uint32_t kJobStateStartedUnannounced = 3;

// The core's flag of DrvEndDoc for a job the application aborted.
inline constexpr FLONG kEndDocAbort = 1;

// Hook bodies (the trace lines, the checks of the record and the steps of the flow).
BOOL DocumentStartDoc(SURFOBJ* pso, LPWSTR documentName, DWORD jobId);
BOOL DocumentStartPage(SURFOBJ* pso);
BOOL DocumentSendPage(SURFOBJ* pso);
BOOL DocumentEndDoc(SURFOBJ* pso, FLONG flags);

// The two halves of the start of a job: the job options, the font substitution set and the output stream;
// then the operator layer, the job clock, the compression library, the job information and printer output.
int RenderStartDocPrepare(RenderPdev* pdev, HANDLE printer);
int RenderStartDoc(RenderPdev* pdev, const WCHAR* documentName);
// The end of a job whose page output began: open pages ended, the job end and the trailer written, the
// stream closed and the job's resources freed.
int RenderEndDoc(RenderPdev* pdev);
// Winds an open job down without further output: what the stream still holds is delivered, unless `discard`,
// then the stream is closed and the job's resources freed. -1 when the job was already aborted or never begun.
int AbortDocument(RenderPdev* pdev, bool discard = false);
// Releases the job's output stream and resources; at every end of a document and when the PDEV goes.
int CloseDocumentOutput(RenderPdev* pdev);
// Called by every drawing body before it writes: 0 to draw into the current page (begun here when needed),
// -1 to draw nothing.
int PrepareDrawing(RenderPdev* pdev);
// 1 while a stamp or a header/footer is being drawn, which must not begin a page.
int IsStampOrHeaderMode(const RenderPdev* pdev);
// Begins the physical output of a page (the job's output first, at its first page).
int BeginPageOutput(RenderPdev* pdev);
// The first page set-up of the job: its settings, the graphics state and the job header.
int BeginJobOutput(RenderPdev* pdev);

}  // namespace Qvrend
