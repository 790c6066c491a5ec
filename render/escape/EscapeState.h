// What the render escapes keep in a render record beside the escape override block: the stamp and header
// modes of the page-information escapes, the header/footer texts the document events hand over, the values
// the page control reads (call-start page, header/footer page number) and the security-marking data an
// application set. The record is zero-filled at its creation; ResetPDEV moves the state whole to the newer
// record (the security-marking buffer and a PNG transfer under way with it, the older record losing them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qvrend {

struct DirectPngTransfer;

// The parts of the header/footer record that the document events hand over, kept as they came.
inline constexpr size_t kHeaderFooterTextBytes = 128;
inline constexpr size_t kHeaderFooterNameBytes = 66;
inline constexpr size_t kHeaderFooterDocumentBytes = 522;
inline constexpr size_t kHeaderFooterBlockABytes = 22;
inline constexpr size_t kHeaderFooterBlockBBytes = 12;

struct HeaderFooterStore {
    uint32_t present;  // 1 once a record was set
    uint32_t parts;    // bit i: part i (text, name, document name, block A, block B) was given
    uint8_t text[kHeaderFooterTextBytes];
    uint8_t name[kHeaderFooterNameBytes];
    uint8_t documentName[kHeaderFooterDocumentBytes];
    uint8_t blockA[kHeaderFooterBlockABytes];
    uint8_t blockB[kHeaderFooterBlockBBytes];
};

struct RenderEscapeState {
    uint32_t stampMode;
    uint32_t headerMode;
    uint32_t offsetDrawing;
    // The job options' lock of the job-owner texts and the header/footer record (bit kJobOwnerLockBit).
    uint32_t jobOptionLocks;
    uint32_t callStartPage;
    uint16_t headerFooterPageNumber;
    uint16_t stateFiller;
    float stampClipOrigin[6];  // the page transform saved when a stamp clip was set up
    HeaderFooterStore headerFooter;
    // The security-marking data of PESC_SWB_INTERACTION: owned (new[]), freed with the record; null for none.
    uint8_t* swbData;
    uint32_t swbDataSize;
    uint32_t swbDataStored;  // 1 when the store holds data (an empty buffer counts)
    // The PNG transfer of the direct image escape under way: owned (new), freed with the record; null for none.
    DirectPngTransfer* directPng;
};

inline constexpr uint32_t kJobOwnerLockBit = 0x10;

}  // namespace Qvrend
