// RenderPdev: the render side's record of one printer DC. It is a plain record, zero-filled when made, that
// lives on a private heap of its own: everything a job allocates from that heap goes with the record when
// FreeRenderPdev destroys the heap. Its first and last 32-bit words hold the signature 'RKQD', which every
// hook checks before it trusts a pointer the core hands back.
//
// The record holds the groups the render code works on; each group says which code fills it. Members of the
// job, page and output groups that no code reads yet come with that code.
#pragma once

#include <cstdint>
#include <string>

#include "render/escape/EscapeState.h"
#include "render/job/JobState.h"
#include "render/paper/HLPaperUtility.h"
#include "render/paper/PaperRecords.h"
#include "render/pdev/EscapeOverrides.h"
#include "win/ddi.h"
#include "win/types.h"

struct DescriptionData;
struct DescriptionFile;

namespace Qvrend {

class COemPDEVUni;
struct ColorState;
struct PdlOperatorLayer;
struct PdlOutputStream;
struct DeviceFontEntry;
struct DeviceFontNameEntry;
struct DeviceFontNameTable;
struct FontSubstitutionSet;

// 'RKQD' read as a little-endian 32-bit word.
inline constexpr uint32_t kRenderPdevSignature = 0x524B5144;

// Bit of RenderPdev::stateFlags: the setting-item cache is filled.
inline constexpr uint32_t kStateDdmCacheValid = 0x1000;

// Bit of RenderPdev::jobFlags: the job's output has begun.
inline constexpr uint32_t kJobOutputBegun = 0x2;

// Bits of RenderPdev::stateFlags around ResetPDEV: a document is started; the record took a job over from an
// older record; the record handed its job to a newer record (DisablePDEV then leaves the job alone); the bits
// the newer record carries over from the older one.
inline constexpr uint32_t kStateDocumentStarted = 0x4;
inline constexpr uint32_t kStateJobTakenOver = 0x100000;
inline constexpr uint32_t kStateJobHandedOver = 0x80000000;
inline constexpr uint32_t kStateCarriedAtReset = 0x1094104;
// Bits of RenderPdev::jobFlags read at ResetPDEV: the job started (0x1 with kJobOutputBegun), a page is being
// drawn, the job was reset onto a newer record, the job was aborted.
inline constexpr uint32_t kJobStarted = 0x1;
inline constexpr uint32_t kJobPageOpen = 0x8;
inline constexpr uint32_t kJobResetOnto = 0x40;
inline constexpr uint32_t kJobAborted = 0x8000;

// Bytes of the record's work buffer.
inline constexpr size_t kRenderWorkBufferSize = 6148;
// Bits 0-2 of RenderPdev::jobFlags all set: a page is open for drawing.
inline constexpr uint32_t kJobPageOpenMask = 0x7;

// The distinct colours drawn on a page, for the job information. A colour is byte 0 << 16 | byte 1 << 8 |
// byte 2 of a pixel or palette entry.
struct PageColorUsage {
    int32_t active;     // 1 while colours are collected
    uint16_t count;     // capacity + 1 once there were too many
    uint16_t capacity;  // at most 16
    int32_t mode;       // 0 white not counted; 1 white and black not counted; 2 as 0 with every gray counted as black
    int32_t colors[16];  // a recorded page keeps its block with its item; 0xFFFFFF marks a slot never filled
};
static_assert(sizeof(PageColorUsage) == 76);

// One entry of the setting-item cache; an entry with id 0 ends the list.
struct DdmCacheEntry {
    uint32_t valid;
    uint16_t id;
    uint16_t kind;
    uint32_t value;
};
inline constexpr size_t kDdmCacheEntries = 13;
// RenderPdev::ddmRuleAnswers: not worked out yet, the item applies, it is switched off, or its controlling
// item cannot be read.
inline constexpr uint8_t kDdmRuleUnknown = 0;
inline constexpr uint8_t kDdmRuleApplies = 1;
inline constexpr uint8_t kDdmRuleOff = 2;
inline constexpr uint8_t kDdmRuleUnreadable = 3;

// The job identity block handed to the security-marking library: five zero-terminated UTF-16 texts, each in
// a fixed field.
struct JobIdentity {
    WCHAR hostName[261];
    WCHAR documentName[261];
    WCHAR networkAddress[16];
    WCHAR userName[257];
    WCHAR printerName[261];
};


struct RenderPdev {
    uint32_t signature;  // kRenderPdevSignature

    // Printer and description.
    HANDLE heap;           // the record's own heap
    HANDLE printerHandle;  // the core's printer handle at EnablePDEV; not owned
    uint32_t stateFlags;   // kStateDdmCacheValid and the flags of the page flow
    DescriptionData* descriptionData;
    DescriptionFile* dddFile;
    DescriptionFile* cddFile;

    // Job options, filled at every document start.
    uint32_t specVersion;
    uint16_t osMajorVersion;
    uint16_t osMinorVersion;
    uint32_t colorMode;
    uint16_t jobDuplex;
    uint16_t jobNupCount;
    uint16_t copies;
    uint32_t collate;
    uint32_t tonerSave;
    uint32_t jobOutputType;
    uint32_t overlayMode;
    WCHAR documentName[260];
    HANDLE docPrinterHandle;

    // Job and page state.
    uint32_t jobFlags;            // kJobOutputBegun …
    PdlOutputStream* dataStream;  // the job's writer; owned by the job
    uint32_t sheetCount;
    uint16_t physicalPageCount;
    uint16_t logicalPageCount;
    PdlOperatorLayer* operatorLayer;  // the job's operator layer (PdlOpCreate); FreeRenderPdev frees one left

    // Recorded page segments (render/stream/PdlSegments.h): the open set and item (the colour of the page
    // being recorded is the page's colour state below).
    uint32_t segmentState;  // 0 no set; kSegmentSetOpen; kSegmentItemOpen with the item's record kinds
    uint16_t segmentBaseIndex;
    uint16_t segmentItemCount;

    // Temporary files (render/support/TempFiles.h): the registry root under which this job lists its
    // temporary files for clean-up; empty until the job starts.
    WCHAR tempKeyRoot[513];

    // Hand-over data.
    JobIdentity jobIdentity;

    // Links and caches.
    COemPDEVUni* oemPdev;  // the plug-in PDEV of this DC; not owned
    HMODULE resourceDll;   // the model's resource-string module (LoadResourceDll), one use counted
    DdmCacheEntry ddmCache[kDdmCacheEntries];
    // What the availability rule of each cache entry answered on its last read (kDdmRule…); the item resolver
    // clears it whenever the cache is reset and at every write through SetDdmValue.
    uint8_t ddmRuleAnswers[kDdmCacheEntries];
    uint8_t colorDeviceKind;  // "*RMColorDevice:": 1 black and white, 2 colour, 18 colour only

    // The PDEV's set-up (EnablePDEV, render/pdev/PdevLifecycle.cpp) and its papers (render/paper/).
    HANDLE engine;                 // the engine's handle of the device; not owned
    void* workBuffer;              // kRenderWorkBufferSize bytes from the heap
    uint32_t logicalResolution;    // setting item 20 x scale / 100
    int32_t copyCount;             // setting item 12
    HPALETTE palette;              // DEVINFO's default palette; DisablePDEV deletes it
    PaperRecord inputPaper;        // turned for landscape
    PaperRecord outputPaper;       // never turned
    UserPaperMargins userMargins;  // "SpecifyMargins"
    uint32_t preconfiguredColor;   // the pre-configuration fixes "OutputColor"
    uint32_t directFax;            // the description's device mode is "DIRECTFAX"
    // The printer's font substitution table (new), read with the settings, or at the first substitution of a
    // record made without them; RenderDisablePdev or FreeRenderPdev deletes it.
    std::u16string* fontSubstitution;

    // Job state that ResetPDEV moves to the newer record (MoveJobState in PdevLifecycle.cpp lists every member
    // it moves: a member of this kind added elsewhere in the record goes into that list too). Objects a job
    // owns are never allocated from the record's heap, which dies with the older record.
    uint32_t jobWord;
    uint32_t jobCounter;
    uint32_t jobResources;  // cleared when the job's resources are freed
    uint64_t jobValue64;    // the two values of a started document
    uint32_t jobValue32;
    EscapeOverrideBlock escapeOverrides;
    BYTE jobOwnerInfo[kJobOwnerInfoSize];
    RenderEscapeState escapeState;  // render/escape: modes, header/footer store, security-marking data

    // Device fonts (render/fonts): built by LoadDeviceFonts at EnablePDEV, on the record's heap. The three
    // counts come last so that the group ends without padding.
    DeviceFontEntry** fontEntries;   // the published fonts in record order, then the others; null: none
    DeviceFontNameEntry* fontNames;  // one per font record, in record order
    uint32_t* fontEntryRecords;      // for each entry, the index of its record in fontNames
    uint32_t* fontRecordNumbers;     // the record numbers in record order, 0-terminated
    const DeviceFontNameTable* fontNameTable;
    const FontSubstitutionSet* fontSubstitutionSet;  // the job's set; null until a job chooses one (full set)
    uint32_t publishedFontCount;                     // the fonts the engine is told of
    uint32_t fontRecordCount;  // entries of fontEntries, fontNames, fontEntryRecords and fontRecordNumbers
    uint32_t fontFiller;       // keeps the closing signature the record's last word
    // Colour of the job and page.
    ColorState* colorState;  // the job's colour conversions (InitColorConversion); freed with the job
    uint32_t dualColor;      // the dual-colour printing colour, 0 off
    uint32_t dualColorMode;  // 1: every saturated colour becomes one full tone
    uint32_t pageColorMode;  // 0 undecided, 1 black and white, 2 colour
    uint32_t pageColorFlag;  // 2 once colour was found on the page
    uint32_t nearGrayAsGray;
    int32_t imageColorResult;  // the last detection's result
    PageColorUsage pageColorUsage;

    // Job options (render/job/JobOptions.h): the rest of the block that LoadJobOptions fills from the settings
    // at the document start and again at the first page, and the inputs it reads besides the settings.
    uint32_t pageColorCounting;    // few-colour counting of each page
    uint32_t pageColorCountKind;   // 0, 1 or 2
    uint16_t pageColorCountLimit;  // low byte of setting item 5126
    int16_t deferJobHeader;        // 1: the job header waits for the end of the document
    uint32_t skipBlankPages;
    uint32_t posterOn;
    uint16_t posterColumns;
    uint16_t posterRows;
    uint32_t posterMarks;
    uint32_t bookletOn;
    uint32_t bookletDivision;  // 0 undivided, 1 automatic, 2 manual
    uint16_t bookletDivisionSheets;
    uint16_t transparencyMethod;  // "TransparentProcessMethod": 0 to 3
    uint32_t bookletFaceDown;     // cleared by the options; set by the booklet and page set-up
    uint32_t coverSingleSided;
    uint32_t bookletFinishing;  // the device folds and staples the booklet
    uint32_t stampKindA;
    uint32_t stampKindB;
    uint32_t stampFirstPageOnly;
    uint32_t stampOption;
    uint32_t outputSizeSameAsPage;
    uint32_t perPageTray;
    uint32_t perPageDuplex;
    uint32_t printModeA;  // 0xFFFFFFFF below data-stream version 0x01010701
    uint32_t printModeB;
    uint32_t formRegistrationJob;
    uint32_t defaultFontSet;
    uint32_t coverMode;  // 0 none, 1 first page on the cover tray's paper, 2 blank cover sheet
    uint32_t headerFooterOn;
    uint32_t bookletHeaderFooter;
    uint16_t headerFooterPositions[6];  // 0xFFFF for an item that is off
    uint16_t stapleEdgeCode;            // setting item 326 as read
    uint16_t punchEdgeCodeSetting;      // setting item 344 as read
    uint32_t pageEdgeCheck;
    uint32_t edgeToEdge;
    uint32_t customPrintableArea;
    uint32_t storedJob;   // pages are recorded and replayed at the end of the document
    uint32_t hostCopies;  // copies are made by replaying the stored pages; the device is told one copy
    uint32_t reverseOrder;
    uint32_t securityMarking;
    uint32_t qvJobInfoOn;
    uint32_t slipSheet;  // 0 none, 1 blank, 2 a copy of the page
    int16_t coverTray;
    int16_t backCoverTray;
    int16_t insertSheetTray;
    uint16_t insertSheetPages[20];  // sheet numbers before which a blank sheet goes; 0 no entry
    uint32_t backCoverOn;
    uint32_t insertSheetsOn;
    uint32_t redTextEmphasis;  // 0 none, 1 shade light, 2 shade dark, 3 underline
    uint32_t clipBlitToRect;
    uint32_t dualColorCommand;
    uint32_t stapleOn;
    uint32_t punchOn;
    uint32_t saddleStitch;
    uint16_t stapleCode;     // staple position, two bytes
    uint16_t punchEdgeCode;  // punch position, two bytes
    uint8_t punchHoleKind;   // 0 two holes, 1 four, 2 three, 3 coil
    uint8_t jobOptionsFiller[3];
    uint32_t mixedSizeKind;  // 1 no mixed sizes, 2 first pattern, 3 second pattern
    uint32_t jobInfoExtended;
    uint32_t swbJobFlag;     // the job information carries security-marking data
    int32_t swbOutputCount;  // the security-marking outputs the job asks for; 0 none
    // The direct-fax destination list the document events handed over, with its size in bytes (the list is
    // read only within it); not owned.
    const BYTE* faxJobSetList;
    uint32_t faxJobSetListSize;
    uint16_t faxJobCount;
    uint16_t faxFiller;
    uint32_t faxJobSets;    // the recorded job is written once for each destination
    uint32_t faxCoverPage;  // each destination's job begins with a fax cover page

    // Page set-up (render/job/PageSetup.h).
    int16_t firstPageTray;      // the tray of the job's first sheet side
    uint16_t pageInputBin;      // the tray of the current sheet side
    int16_t customMargins[6];   // set flag, on flag, left, right, top, bottom margin (tenths of a millimetre)
    uint32_t customPaperSize;   // the page's paper is a custom size
    uint32_t imageQuarterTurn;  // the page's images are sent turned by a quarter turn

    // The device's clip (render/draw/Paths.h): its state (kClip…), the clip rectangle in pixels, and the clip
    // path last written, copied onto the record's heap with its byte size and entry count, and the unique value
    // (CLIPOBJ::iUniq) of the clip object it came from (0: none, or from a copy).
    uint32_t clipState;
    int32_t clipRect[4];
    uint32_t savedClipSize;
    uint32_t savedClipCount;
    uint32_t savedClipUniq;
    void* savedClipPath;

    // The job and page control's state (render/job), moved whole at ResetPDEV.
    JobState job;
    uint32_t jobFiller;  // keeps the closing signature the record's last word

    // The closing signature must stay the record's last 32-bit word, with no padding after it (RenderPdev.cpp
    // asserts it): members added above may need a filler here.
    uint32_t endSignature;  // kRenderPdevSignature
};

// A new zero-filled record on a heap of its own, both signatures set and the printer handle and plug-in PDEV
// recorded; null when the heap or the record cannot be had. The caller frees it with FreeRenderPdev.
RenderPdev* CreateRenderPdev(HANDLE printer, COemPDEVUni* oemPdev);
// Destroys the record's heap, and with it the record and every block allocated from that heap. Null is
// accepted.
void FreeRenderPdev(RenderPdev* pdev);
// Both signature words are 'RKQD'.
bool IsValidRenderPdev(const RenderPdev* pdev);
// A zero-filled block from the record's heap, freed with the record (or earlier with FreeFromRenderPdev).
void* AllocFromRenderPdev(RenderPdev* pdev, size_t bytes);
void FreeFromRenderPdev(RenderPdev* pdev, void* block);

}  // namespace Qvrend
