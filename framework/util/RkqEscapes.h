// What both plug-ins agree on for the driver escapes between the document events (user-interface side) and
// the rendering side: the escape numbers of the page, stamp and header/footer exchange, and the byte layouts
// of the header/footer record and the page information. The rendering side answers these escapes; the
// user-interface side sends them on the application's printer DC. Both are little-endian, UTF-16 texts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qvpf {

// The private escapes of the document events, four-character codes with the first character in the most
// significant byte: the record stream ('QPDj'), the job's announcement ('QPDl'), the queries of the job state,
// the DEVMODE and the stored device options ('QPDm'), the hand-over file a carrier job opens ('QPDn') and the
// PostScript page decoration chunks ('QPDo').
inline constexpr uint32_t kEscapeStreamData = 0x5150446A;       // 'QPDj'
inline constexpr uint32_t kEscapeSetJobAnnounced = 0x5150446C;  // 'QPDl'
inline constexpr uint32_t kEscapeQuery = 0x5150446D;            // 'QPDm'
inline constexpr uint32_t kEscapeOpenJobInfoFile = 0x5150446E;  // 'QPDn'
inline constexpr uint32_t kEscapeReserved = 0x5150446F;         // 'QPDo'

// 'QPDm' sub-codes, the first u32 of its 8-byte input {sub-code, 0}.
inline constexpr uint32_t kQueryAnnounced = 2;  // answer's first u32: 2 = announced and not started
inline constexpr uint32_t kQueryDevmodeUni = 3;
inline constexpr uint32_t kQueryDevmodePs = 4;
inline constexpr uint32_t kQueryStoredSettings = 5;
inline constexpr uint32_t kQueryStarted = 6;  // answer's first u32: 1 = a job was started

// Escape numbers (ExtEscape) of the rendering side's driver escapes.
inline constexpr uint32_t kRkqGetPageInfo = 0x5001;
inline constexpr uint32_t kRkqGetSetStampMode = 0x5003;
inline constexpr uint32_t kRkqSetPaperOffset = 0x5004;
inline constexpr uint32_t kRkqGetHeaderFooter = 0x5006;
inline constexpr uint32_t kRkqSetHeaderFooter = 0x5007;
inline constexpr uint32_t kRkqGetSetHeaderMode = 0x5008;
inline constexpr uint32_t kRkqGetHeaderFooterPageNum = 0x500D;
inline constexpr uint32_t kRkqGetPescStatus = 0x5028;
inline constexpr uint32_t kRkqSetPescStatus = 0x5029;
inline constexpr uint32_t kRkqDisableFormFile = 0x502B;
inline constexpr uint32_t kRkqGetSwbData = 0x502E;
inline constexpr uint32_t kRkqSetJobOwnerInfo = 0x5033;
inline constexpr uint32_t kRkqGetJobOwnerInfo = 0x5034;
inline constexpr uint32_t kRkqGetJobId = 0x5043;
inline constexpr uint32_t kRkqGetSetCallStartPage = 0x5044;
// The size of the RKQESC_GETPESC_STATUS answer.
inline constexpr uint32_t kPescStatusSize = 12;

// The header/footer record: which of the six items print where, and their texts. A position is -1 for an item
// that is not printed, else column × 256 + row (columns and rows 1 to 3). Each text ends with a NUL within its
// field.
struct HeaderFooterRecord {
    uint32_t flag;  // 1 when at least one item is to be printed
    // User name, user ID, document name, page number, date, time (the order of kHeaderFooterItems).
    int16_t positions[6];
    char16_t userName[64];  // at most 63 characters
    char16_t userId[33];    // at most 32 characters
    char16_t documentName[261];
    uint16_t pageNumber;
    char16_t date[11];
    char16_t time[6];
};
static_assert(sizeof(HeaderFooterRecord) == 768);
static_assert(offsetof(HeaderFooterRecord, positions) == 4);
static_assert(offsetof(HeaderFooterRecord, userName) == 16);
static_assert(offsetof(HeaderFooterRecord, userId) == 144);
static_assert(offsetof(HeaderFooterRecord, documentName) == 210);
static_assert(offsetof(HeaderFooterRecord, pageNumber) == 732);
static_assert(offsetof(HeaderFooterRecord, date) == 734);
static_assert(offsetof(HeaderFooterRecord, time) == 756);
inline constexpr uint32_t kHeaderFooterRecordSize = sizeof(HeaderFooterRecord);

// What the rendering side answers to kRkqGetPageInfo for the page that just ended.
struct PageInfo {
    uint32_t sheetDecorationDue;  // for the sheet completed now (at the document's end: on an extra page)
    uint32_t stampDue;            // the watermark stamp for the page just ended
    uint32_t headerFooterDue;
    int32_t printable[4];  // device units: left, top, right, bottom
    int32_t paper[4];
};
static_assert(sizeof(PageInfo) == 44);
static_assert(offsetof(PageInfo, printable) == 12);
static_assert(offsetof(PageInfo, paper) == 28);
inline constexpr uint32_t kPageInfoSize = sizeof(PageInfo);

}  // namespace Qvpf
