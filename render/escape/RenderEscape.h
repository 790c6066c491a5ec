// The render side's escapes: the standard escapes GETTECHNOLOGY, SETCOPYCOUNT and PASSTHROUGH, the private
// functions an application reaches through the private gate (PESC_*), and the driver escapes the document
// events use to exchange page information, stamp and header/footer state, security-marking data, the
// job-owner block and status with the render side (RKQESC_*). RenderEscape is the body of DrvEscape for
// every escape that the private-escape dispatcher does not take.
//
// Every size an application gives is checked before its buffer is read or written; nothing is read or
// written beyond either buffer. The job-owner block, its passwords and the security-marking data are never
// written to the call trace or the debug log.
//
// Threads: the escapes of one device context come on one thread, as do the job set-up and page control that
// read what they store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/util/RkqEscapes.h"
#include "win/ddi.h"
#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

// Escape numbers; those the document events send too, with the header/footer record and the page
// information, are shared with the user-interface side.
using Qvpf::kHeaderFooterRecordSize;
using Qvpf::kPageInfoSize;
using Qvpf::kPescStatusSize;
using Qvpf::kRkqGetHeaderFooter;
using Qvpf::kRkqGetHeaderFooterPageNum;
using Qvpf::kRkqGetJobId;
using Qvpf::kRkqGetPageInfo;
using Qvpf::kRkqGetSetHeaderMode;
using Qvpf::kRkqGetSetStampMode;
using Qvpf::kRkqSetHeaderFooter;
using Qvpf::kRkqSetPaperOffset;
using Qvpf::kRkqDisableFormFile;
using Qvpf::kRkqGetJobOwnerInfo;
using Qvpf::kRkqGetPescStatus;
using Qvpf::kRkqGetSetCallStartPage;
using Qvpf::kRkqGetSwbData;
using Qvpf::kRkqSetJobOwnerInfo;
using Qvpf::kRkqSetPescStatus;
inline constexpr uint32_t kEscQueryEscSupport = 0x8;
inline constexpr uint32_t kEscSetCopyCount = 0x11;
inline constexpr uint32_t kEscPassThrough = 0x13;
inline constexpr uint32_t kEscGetTechnology = 0x14;
inline constexpr uint32_t kPescPrivateGate = 0x1071;
inline constexpr uint32_t kPescDirectBlt = 0x1072;
inline constexpr uint32_t kPescSetPageColorMode = 0x1073;
inline constexpr uint32_t kPescLayout = 0x1074;
inline constexpr uint32_t kPescSwbInteraction = 0x1078;
inline constexpr uint32_t kPescJobOwner = 0x1080;
inline constexpr uint32_t kPescAccountId = 0x1081;
inline constexpr uint32_t kPescJobOwnerPassword = 0x1082;
inline constexpr uint32_t kPescBillingId = 0x1083;
inline constexpr uint32_t kPescBillingIdPassword = 0x1084;
inline constexpr uint32_t kPescLoginName = 0x1085;
inline constexpr uint32_t kPescDocName = 0x1086;

// The signature the gate's operation 0x6585 answers: 'QVPE'.
inline constexpr uint32_t kPrivateGateSignature = 0x51565045;
// The size of a capability answer of the gate and of the PESC status.
inline constexpr uint32_t kCapabilityAnswerSize = 18;
// The largest security-marking data an application may set.
inline constexpr uint32_t kMaxSwbDataSize = 0xFFFC;
// A job-owner password: at most this many characters; a longer one is refused, never cut.
inline constexpr size_t kMaxJobOwnerPasswordChars = 12;

// Offsets of the job-owner block's fields and the flags of the fields present.
inline constexpr size_t kOwnerFieldOffset = 2;
inline constexpr size_t kOwnerPasswordOffset = 67;
inline constexpr size_t kBillingIdOffset = 132;
inline constexpr size_t kBillingPasswordOffset = 197;
inline constexpr size_t kAccountIdOffset = 262;
inline constexpr size_t kLoginNameOffset = 327;
inline constexpr size_t kDocNameOffset = 588;
inline constexpr size_t kJobOwnerPasswordField = 17;

// One row of the capability table (20 bytes out of CheckPrivateFunction).
struct PrivateCapability {
    uint16_t function;
    uint16_t escape;
    uint32_t minimumVersion;
    uint32_t flags;
    uint32_t value2;
    uint32_t value3;
};
static_assert(sizeof(PrivateCapability) == 20);

// The escape's result: 0 not supported or not done, 1 done, a size, or a negative code (-1 missing record,
// input or output or a refused allocation; -2 unknown gate operation; -3 refused capability or unknown
// request; -4 wrong size; -5 value out of range or item locked; -6 not allowed now).
int32_t RenderEscape(SURFOBJ* pso, ULONG escape, ULONG inputSize, const void* input, ULONG outputSize, void* output);
// The same on a record (what RenderEscape runs once the record passed its check).
int32_t RenderEscapeOnRecord(RenderPdev* pdev, uint32_t escape, uint32_t inputSize, const void* input,
                             uint32_t outputSize, void* output);
// The name of an escape number as the trace writes it; null for a number the table does not list.
const char16_t* EscapeName(uint32_t escape);

// PESC_JOBOWNER … PESC_DOCNAME once the gate and capability check passed: the text (terminated within the
// input) into its field of the job-owner block, cut to the field; a password of more than 12 characters is
// refused (-5), else stored encoded. 1, or -1 for a missing, unterminated or refused text.
int32_t SetJobOwnerField(RenderPdev* pdev, uint32_t escape, uint32_t inputSize, const void* input);
// 0 when the private function is allowed now (the matching row copied to `row` when given), -1 when not.
int CheckPrivateFunction(RenderPdev* pdev, uint32_t function, PrivateCapability* row);
// Writes the overrides the escapes set into the record's settings at the first page of a job; 0, or -1
// without a record.
int ApplyEscapeLayoutOverrides(RenderPdev* pdev);
// 1 when the setting "pfsst_FeatureSet" is "QV" and "PDLKind" is "PS", else 0.
int IsPostScriptFeatureSet(RenderPdev* pdev);
// The job's page colour mode for its colour mode value (1 → 4, 2 → 6, 3 → 5, 4 → 7, 5 → 8, 6 → 9, else 0).
uint16_t GetDefaultPageColorMode(const RenderPdev* pdev);
// True when the gate is closed, or the item's feature ("MultipleUp" 295, "ImageOrder" 264,
// "NupOrientation" 294) is not marked "NotChange"; true for any other item.
bool IsNupItemChangeable(RenderPdev* pdev, uint16_t id);

// The page-information, stamp and header/footer escapes: 1, or -1.
int GetPageInfo(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output);
int GetSetStampMode(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output);
int GetSetHeaderMode(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output);
int SetPaperOffset(RenderPdev* pdev, uint32_t inputSize, const void* input);
int GetHeaderFooter(RenderPdev* pdev, uint32_t outputSize, void* output);
int SetHeaderFooter(RenderPdev* pdev, uint32_t inputSize, const void* input);
// Switches the stamp and header modes; 0, or -1 when no sheet is open or a stamp has nothing to draw.
int SetStampHeaderMode(RenderPdev* pdev, bool stamp, bool header);

// One chunk of a direct image as its escape record gives it.
struct DirectImageChunk {
    uint32_t total;   // bytes of the whole compressed image
    uint32_t offset;  // of this chunk within the image
    uint32_t length;
    uint16_t transfer;  // 0 in the first chunk, then the id the first call answered
    uint16_t rotation;
    const uint8_t* data;
};
// The transfer id of an accepted chunk, 0 for a rejected one; a chunk counts as received only once it passed
// every check (at most 0xFF00 bytes, in order, within the total).
uint16_t AssembleDirectImageChunk(RenderPdev* pdev, const DirectImageChunk& chunk);
// The image matrix for a rotation of 0, 90, 180 or 270 degrees (any other value: none) with scales sx, sy of
// an image w x h.
void SetRotatedImageMatrix(float m[6], uint32_t rotation, float sx, float sy, float w, float h);

// The direct image escape (PESC_DIRECT_BLT) once the gate and capability check passed: the transfer id, or
// 0 / a negative code.
int32_t DirectBlit(RenderPdev* pdev, uint32_t inputSize, const void* input);

}  // namespace Qvrend
