// Overlay mode: a job rendered for a merge step. Each recorded page is replayed into a page file of its own; a
// merge component combines that file with a form and writes the merged page as raw pixels, which go to the
// printer as one uncompressed image covering the output paper.
//
// This file holds the records the merge component is handed, the binding of the component, the diversion of a
// replayed page into its page file and the hand-back of the merged page. The records are little-endian, laid out
// byte for byte as the component reads them.
//
// The component is named by the driver's ".cfg" file, section "FormOverlay": "MergeLibrary" is the file name of
// the library and "Form" the file name of the form, both plain names of files in the driver folder. The library
// exports kOverlayMergeExport (OverlayMergeProc). Its contract, beside the records:
// - the page file holds one page of device data from its page begin ("Ec") to its physical page end ("ED"),
//   without job header, identification lines or job end. In this file the page's custom size ('Q') is in device
//   pixels of the page record's resolution, not in millimetres, and every page matrix ("Aa") maps to device
//   pixels from the sheet's top-left corner, not to points from its lower-left corner;
// - the form file is a print file of the device's language (as the form-registration job writes one); its
//   first page is put under the page;
// - the page's colour is the colour byte of its page begin in the page file: a low nibble of 2 is a colour page
//   (2, or 16 x colours + 2 for a counted colour page), anything else a grey one. The colour record tells only
//   the job's colour kind, which for automatic colour does not decide the page;
// - the result file holds the merged page as the page file's size in pixels, rows top down without padding:
//   3 bytes a pixel (blue, green, red) for a colour page, 1 byte of ink (0 white, 255 black) for a grey one.
// - the answer is nonzero for success; on failure the result file may hold anything and is not used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qvplatform/Platform.h"

namespace Qvrend {

struct PdlOperatorLayer;
struct RenderPdev;

inline constexpr size_t kOverlayColorRecordSize = 236;
inline constexpr size_t kOverlayFileRecordSize = 552;
inline constexpr size_t kOverlayWorkBufferSize = 14392;
inline constexpr size_t kOverlayPageRecordSize = 296;
// The text field of the page record that holds the folder of temporary files, its terminating zero included.
inline constexpr size_t kOverlayFolderField = 260;

// The colour record for the value of the colour setting (item 270): the colour kind is 0 for 0 and 4 to 9, 1 for
// 1 and 2 for 2. False, with `out` untouched, for any other value: the component would be told a kind it has no
// meaning for.
bool BuildOverlayColorRecord(uint32_t colorSetting, uint8_t out[kOverlayColorRecordSize]);

// The file record: its size, every other byte zero.
void BuildOverlayFileRecord(uint8_t out[kOverlayFileRecordSize]);

// What the page record is made from.
struct OverlayPageValues {
    uint32_t resolution = 0;     // dots per inch (setting item 20)
    int32_t paperWidth = 0;      // the output paper, tenths of a millimetre
    int32_t paperLength = 0;     // raised to 9000 (900 mm) when shorter
    std::string tempFolder;      // the folder of temporary files, ANSI; a trailing backslash is added when missing
    uint32_t duplex = 1;         // setting item 16: 2 long edge, 3 short edge, other values one-sided
    uint32_t shortEdgeTurn = 0;  // setting item 321: 2 turns a long-edge job into the short-edge code
};

// The page record. False, with `out` untouched, when a value does not fit its field: a resolution or a pixel size
// beyond 16 bits, a paper size that is not positive, or a folder that does not fit 259 characters.
bool BuildOverlayPageRecord(const OverlayPageValues& values, uint8_t out[kOverlayPageRecordSize]);

// A tenths-of-a-millimetre extent in device pixels, rounded to nearest (half a pixel rounds up).
int64_t OverlayPixels(int64_t tenths, uint32_t resolution);

// Writes a merged page: one image of `width` x `height` pixels at the origin with the identity placement, 8 bits a
// component, uncompressed: RGB (3 bytes a pixel) when `color`, else grey. The pixels are the first bytes of
// the result file, read in pieces. A result file that is missing or shorter than the image fails without writing
// anything; bytes beyond the image are not sent.
int EmitMergedPage(PdlOperatorLayer* layer, const WCHAR* resultFile, uint16_t width, uint16_t height, bool color);

// The driver configuration's names of the merge component.
inline constexpr char16_t kOverlaySection[] = u"FormOverlay";
inline constexpr char16_t kOverlayLibraryKey[] = u"MergeLibrary";
inline constexpr char16_t kOverlayFormKey[] = u"Form";
inline constexpr char kOverlayMergeExport[] = "QVFM_MergePage";
// Page file, result file, colour record, file record, page record, work buffer, form file; the names in the ANSI
// code page. Nonzero for success.
using OverlayMergeProc = int (*)(const char* pageFile, const char* resultFile, const void* colorRecord,
                                 const void* fileRecord, const void* pageRecord, void* workBuffer,
                                 const char* formFile);

// Whether a page begin's colour byte is a colour page: 2, or a counted colour page (16 x colours + 2).
inline bool IsColorPageByte(uint8_t colour) { return (colour & 0x0F) == 2; }

// Why a job in overlay mode cannot be printed (null when it can): no merge component or form named by the
// driver's configuration, or not found in the driver folder, or a form-registration job. Checked at the
// start of the job, before anything is rendered.
const char* OverlayJobProblem(RenderPdev* pdev);

// At the end of a document in overlay mode, before the recorded pages are replayed: the merge records are made
// and the component is loaded; it is kept until FreeFormOverlay. 0, or -1 with the reason in the debug log
// (nothing is held then). Without overlay mode nothing is done (0).
int InitFormOverlay(RenderPdev* pdev);
// Releases everything the mode holds: a page still diverted is abandoned (its file deleted, the stream's output
// given back), the records freed and the library unloaded. Always 0.
int FreeFormOverlay(RenderPdev* pdev);

// The replay of a page begin (mark state 2) in overlay mode: the stream's output goes into a new page file.
int BeginOverlayPage(RenderPdev* pdev);
// Whether the replayed page's output goes into its page file now.
bool IsOverlayPageDiverted(const RenderPdev* pdev);
// The page begin of a diverted page: the set-up is kept for the merged page and the size becomes the output
// paper's in device pixels, paper code 'Q'.
void KeepOverlayPageSetup(RenderPdev* pdev, uint8_t colour, uint8_t bin, uint8_t paperCode, float width, float length,
                          uint32_t orientationCode, uint8_t* sentCode, float* sentWidth, float* sentLength);
// The replay of the physical page end of a diverted page: the page file is closed, the output given back and the
// page merged (MergeOverlayPage). Both temporary files are deleted whatever happened.
int EndOverlayPage(RenderPdev* pdev);
// Drops a page still going into its page file: its file is closed and deleted, the stream's output given back.
void AbandonOverlayPage(RenderPdev* pdev);
// Runs the component over the page file just closed and writes the merged page to the printer: its page begin
// with the kept set-up, the image of the result, "FB" (not in a form-registration job) and "ED". -1 when the
// component fails or its result is short: nothing of the page is written then.
int MergeOverlayPage(RenderPdev* pdev);

// A page matrix in points (origin at the sheet's lower-left corner) made into device pixels from the sheet's
// top-left corner, with the layout's resolution and output paper length.
void ToDeviceMatrix(const RenderPdev* pdev, const float in[6], float out[6]);

}  // namespace Qvrend
