// Raster output: one image blit of the drawing core becomes one image of the device data stream. The source
// rows are read into the formats the printer takes (palette indices of 1, 4 or 8 bits, or 24-bit pixels
// stored blue, green, red), reduced when the blit asks for it, checked for colour, converted
// (ColorConversion.h), turned by a quarter turn when the page asks for it, compressed (BandCompression.h)
// and written as header, mask and data. Images that the outside colour library adjusts a group at a time are
// held back in the band queue and written at the next raster flush. Black-and-white images drawn through a
// solid brush with the ROPs 0xB8 and 0xE2 go out as 1-bit stencils. A 24-bit image that goes out at once,
// unreduced, unturned and uncompressed, passes through these steps a band of rows at a time, with the same
// bytes and page state as a read of the whole image, but without a copy of it.
//
// Sizes from the blit are checked before anything is read: every byte count is worked out in 64 bits, and an
// image whose data would not fit the header's 32-bit byte count or kRasterMaxImageBytes is refused.
//
// One job's calls run on its drawing thread; nothing here takes a lock.
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/stream/PdlOperatorLayer.h"
#include "win/ddi.h"
#include "win/types.h"

namespace Qvrend {

struct ImageReducer;
struct RenderPdev;

// The largest image data a blit may make (after widening and conversion), in bytes: a full A3 page of 24-bit
// pixels at 1200 dpi needs about 0x3B000000, which the printer's own memory could not take either.
inline constexpr uint64_t kRasterMaxImageBytes = 0x20000000;

// Bit of ColorState::imageFlags: the image is held back for the outside colour library.
inline constexpr uint16_t kImageHoldForLibrary = 0x0100;

// Conversion flags of the row reader (GetXlateKind plus the bit offset bit).
inline constexpr uint32_t kXlateShift = 0x1;     // the first pixel does not start a byte
inline constexpr uint32_t kXlateEach = 0x2;      // every pixel through the translation
inline constexpr uint32_t kXlateSwap = 0x4;      // first and third byte exchanged
inline constexpr uint32_t kXlateLowBytes = 0x8;  // 32-bit pixels: the three low bytes as they are
inline constexpr uint32_t kXlateNone32 = 0xA;    // the kind GetXlateKind answers for the plain 32-bit case

// A rectangle with left <= right and top <= bottom.
inline RECTL Normalised(const RECTL& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// Row reading modes.
inline constexpr int kReadNormal = 0;
inline constexpr int kReadStencil = 1;

// The clip of a held-back image, restored at the flush. A complex clip's outline is kept as a copied path
// record: one entry {flags (PD_*), point count, points} per sub-path, then every point as POINTFIX.
struct CopiedPathEntry {
    uint32_t flags;
    uint32_t count;
    POINTFIX* points;
};
struct BandClipRecord {
    int32_t destination[4];  // left, top, right, bottom, as the blit gave them
    CLIPOBJ clip;            // the clip object's head (id, bounds, complexity, options)
    bool hasClip;            // false: the blit had no clip object
    uint8_t* path;           // DC_COMPLEX: the copied path record, owned; else null
    uint32_t pathBytes;
    uint32_t pathEntries;
};

// One held-back image.
struct QueuedBand {
    QueuedBand* next;
    BandClipRecord clip;
    ImageHeader header;
    HGLOBAL data;     // movable; unlocked while queued
    uint8_t* locked;  // the data's address while locked, else null
    QueuedBand* previous;
};

struct BandQueue {
    uint32_t count;
    QueuedBand* head;
    QueuedBand* tail;
};

// The scratch images are turned in; grows to the largest image turned in the job.
struct RotationBuffer {
    uint32_t size;
    uint8_t* buffer;
};

// What one image blit hands to OutputImage.
struct ImageBlitArgs {
    SURFOBJ* source = nullptr;       // none: a call without source pixels, which is refused
    SURFOBJ* mask = nullptr;         // 1-bit mask or none
    uint32_t width = 0, height = 0;  // source pixels and rows
    POINTL sourceOrigin{};
    POINTL maskOrigin{};
    // As the call gives it: a mirrored transfer has its left right of its right edge (or its top below its
    // bottom), with a negative transform coefficient to match. The image is placed from its left and top, where
    // the source's first pixel lands; the clip takes it normalised.
    RECTL destination{};
    XLATEOBJ* xlate = nullptr;
    float transform[6] = {1, 0, 0, 1, 0, 0};
    CLIPOBJ* clip = nullptr;
    ImageReducer* reducer = nullptr;  // active reduction or none
};

// What the stencil path needs of a blit.
struct StencilBlitArgs {
    SURFOBJ* source = nullptr;
    uint32_t width = 0, height = 0;
    POINTL sourceOrigin{};
    POINTL destination{};  // where the source's first pixel lands (see ImageBlitArgs::destination)
    XLATEOBJ* xlate = nullptr;
    float transform[6] = {1, 0, 0, 1, 0, 0};
    uint32_t ropCode = 0;
};

// Bits per pixel of a bitmap format code: BMF_1BPP … BMF_32BPP give 1, 4, 8, 16, 24, 32; any other 0.
int BitsPerPixelOfFormat(ULONG format);
// The translation kind of a source (0, 2, 6 or 10; 0 for sources below 16 bits).
uint32_t GetXlateKind(int bitsPerPixel, XLATEOBJ* xlate);

// Row helpers. ShiftRowBits moves `bitLength` bits left by `shift` (1-7) so that the first pixel starts at bit
// 7 of the first byte; the source must hold (bitLength + shift + 7) / 8 bytes.
void ShiftRowBits(const uint8_t* source, uint8_t* destination, uint32_t bitLength, int shift);
// 16-, 24- and 32-bit pixels to 24-bit ones, as the conversion flags say.
void TranslateRowTo24(const uint8_t* source, uint8_t* destination, uint32_t flags, XLATEOBJ* xlate, int bitsPerPixel,
                      uint32_t width);
// Any pixels to one bit each, set where the pixel is white.
void ConvertRowTo1Bit(const uint8_t* source, uint8_t* destination, uint32_t flags, XLATEOBJ* xlate, int bitsPerPixel,
                      uint32_t width);

// Reads the source rectangle into a new movable block (*out, unlocked); with a reducer, each row goes through
// it. Mode kReadStencil gives 1-bit rows, white as 1. 1 on success, 0 when a size is refused, the rectangle
// lies outside the surface or memory is short. `requestedMethod` widens 4-bit pixels to bytes when not 1.
int ReadImageRows(SURFOBJ* source, uint32_t width, uint32_t height, POINTL origin, XLATEOBJ* xlate, int mode,
                  HGLOBAL* out, ImageReducer* reducer, uint8_t requestedMethod, uint32_t* outBytes = nullptr);
// The source rectangle of a 16-, 24- or 32-bit source read as 24-bit pixels and turned in one pass: the block
// holds what ReadImageRows (kReadNormal, no reducer) followed by RotateImage gives, width rows of height pixels.
// 0 for sources below 16 bits and as ReadImageRows fails.
int ReadImageRowsTurned(SURFOBJ* source, uint32_t width, uint32_t height, POINTL origin, XLATEOBJ* xlate,
                        HGLOBAL* out, uint32_t* outBytes = nullptr);
// Rows of (width + 7) / 8 bytes of a 1-bit mask, shifted like the source rows, into a new movable block.
int ReadMaskRows(SURFOBJ* mask, uint32_t width, uint32_t height, POINTL origin, HGLOBAL* out);

// Turns `width` x `height` pixels of 8, 16, 24 or 32 bits a quarter turn clockwise into the scratch: source
// (column i, row j) goes to output row i, column height - 1 - j. Null when the pixel size is another, the
// scratch cannot grow or the size is refused; the scratch is then as it was.
uint8_t* RotateImage(RotationBuffer* scratch, const uint8_t* pixels, uint32_t width, uint32_t height,
                     int bitsPerPixel);
// The image header's position and transform after a quarter turn: (x, y) becomes the destination's left and
// bottom, (a, b, c, d, e, f) becomes (-b, a, -d, c, 0, 0), and width and height swap. Used by direct output
// and by the queue flush alike. The destination is the blit's as given: of a mirrored one, its left and bottom
// are where the turned image's first pixel lands.
void TurnImageHeader(ImageHeader* header, const RECTL& destination);

// Writes one image blit: 1 on success, 0 on failure (nothing of the image is written when it fails before its
// header). A call without source pixels writes nothing and fails.
int OutputImage(RenderPdev* pdev, const ImageBlitArgs& blit);
// 1 when the stencil path applies to the blit (ROP 0xB8 or 0xE2 through a solid brush, every pixel black or
// white).
int IsBlackWhiteImage(SURFOBJ* source, POINTL origin, XLATEOBJ* xlate, ULONG brushColor, uint32_t ropCode,
                      uint32_t width, uint32_t height);
// Writes the blit as a 1-bit stencil ("Cp" and its rows): 1 or 0.
int OutputImageHeader(RenderPdev* pdev, const StencilBlitArgs& blit);

// The queue. AddBandToList: 0 queued (the queue owns the data, left unlocked), -1 the clip cannot be copied or
// the data cannot be attached, -2 no memory for the record.
int AddBandToList(BandQueue* queue, CLIPOBJ* clip, const RECTL& destination, const ImageHeader& header,
                  uint8_t* lockedData, HGLOBAL data);
// Removes the band (it must be in the queue) and frees it, with its data when `freeData`: 0, or -1.
int RemoveBandFromList(BandQueue* queue, QueuedBand* band, bool freeData);
// The band's data, locked; null when it cannot be locked.
uint8_t* LockBandData(QueuedBand* band);
// Unlocks the band's data and keeps `data` (a new block replacing the old, which is freed, or the same one):
// 0, or -1 without a band.
int AttachBandData(QueuedBand* band, uint8_t* lockedData, HGLOBAL data);
// Removes every band with its data.
void DropBandList(BandQueue* queue);
// Writes every queued image in order: 1 when all were written or the queue is empty, else 0 (the bands not
// yet written stay queued; the caller drops them).
int FlushBandList(RenderPdev* pdev);

// Frees the rotation scratch.
void FreeRotationBuffer(RotationBuffer* scratch);

}  // namespace Qvrend
