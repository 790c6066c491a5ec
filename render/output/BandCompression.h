// Band compression: every raster band that the raster output sends passes through here just before its
// image header and data are written. From the job's requested method, the band's pixel format and size and
// the current raster operation it chooses JPEG (libjpeg), the row codec (RowEncoder.h) or the outside codec
// library for 1-bit bands, replaces the band's bytes by the compressed ones when that pays, and sets the
// method, format kind and byte count of the image header.
//
// A band that is not compressed keeps its bytes, its format kind and its byte count, with method 1; the one
// exception is a band of gray-table indices chosen for JPEG, which stays turned into gray (format kind 3).
// Every size is worked out in 64 bits and checked against the band's byte count before a byte is read: a
// band whose rows would not fit in its byte count is never compressed.
//
// One call per band, on the job's thread. The spool file is the job's scratch file for compressed output:
// it is reused from offset 0 for every band that needs it.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace Qvrend {

struct SpoolFile;

// Compression methods (the image header's method byte).
inline constexpr uint8_t kBandMethodNone = 1;
inline constexpr uint8_t kBandMethodJpeg = 4;
inline constexpr uint8_t kBandMethodCodecType2 = 6;
inline constexpr uint8_t kBandMethodCodecType1 = 7;
inline constexpr uint8_t kBandMethodRowCodec = 8;

// Format kinds (the image header's format byte) that compression reads or sets.
inline constexpr uint8_t kBandFormatGray = 3;
inline constexpr uint8_t kBandFormatRgb = 4;
inline constexpr uint8_t kBandFormatJpeg = 5;
inline constexpr uint8_t kBandFormatGrayTable = 10;
inline constexpr uint8_t kBandFormatRgbPalette = 11;

// Bands smaller than this are never compressed.
inline constexpr uint32_t kBandMinCompressBytes = 1024;

// Results of CompressImageBand and CompressBand.
inline constexpr uint16_t kBandCompressed = 0;
inline constexpr uint16_t kBandNotCompressed = 1;
inline constexpr uint16_t kBandFatal = 0x1000;

// Results of the three compressors.
inline constexpr int kCodecDone = 0;
inline constexpr int kCodecUnavailable = 2;
inline constexpr int kCodecNotSmaller = 3;
inline constexpr int kCodecNoMemory = 4;
inline constexpr int kCodecNoSpoolFile = 5;
inline constexpr int kCodecMissingArgument = 0x10;
inline constexpr int kCodecReadBackFailed = 0x1005;

// JPEG settings of every band.
inline constexpr int kBandJpegQuality = 83;
// Bytes the JPEG destination gathers before each write to the spool file.
inline constexpr uint32_t kBandJpegBufferBytes = 4096;

// The outside codec library's entry points. Every result but 0 is a failure.
using QvcmpLoadCompress = void* (*)();
using QvcmpInitBitmap = int (*)(void* codec, int32_t type, int32_t width, int32_t height, int32_t bytesPerRow);
using QvcmpCompressBitmap = int (*)(void* codec, const uint8_t* rows, int32_t height, uint32_t* length);
using QvcmpGetBitmap = int (*)(void* codec, uint8_t* out);
using QvcmpFinishBitmap = int (*)(void* codec);
using QvcmpFreeCompress = void (*)(void* codec);

// Codec types of qvcmp_InitBitmap.
inline constexpr int32_t kCodecType1 = 1;  // method 7
inline constexpr int32_t kCodecType2 = 2;  // method 6

// One per document, made by LoadCompressionLibrary and freed by FreeCompressionLibrary.
struct CompressionCodecTable {
    HMODULE module;
    void* codec;  // what qvcmp_LoadCompress answered
    QvcmpLoadCompress loadCompress;
    QvcmpInitBitmap initBitmap;
    QvcmpCompressBitmap compressBitmap;
    QvcmpGetBitmap getBitmap;
    QvcmpFinishBitmap finishBitmap;
    QvcmpFreeCompress freeCompress;
};

struct BandCompressionRequest {
    int32_t imageFlag = 0;      // 1: the band carries source pixels; only those are compressed
    uint8_t bitsPerPixel = 0;   // 1, 4, 8 or 24
    uint16_t width = 0;         // pixels
    uint16_t height = 0;        // rows
    uint8_t* method = nullptr;  // the image header's method byte; 1 on entry
    uint8_t requestedMethod = kBandMethodNone;
    uint8_t* formatKind = nullptr;  // the image header's format byte
    uint32_t* byteCount = nullptr;  // the band's length on entry, the compressed length on return
    SpoolFile* spool = nullptr;     // scratch file for compressed output
    uint8_t ropKind = 0;            // the raster operation set in the data stream
    int32_t ropCode = 0;
    // Format kind 10: one gray byte per palette index, `grayTableEntries` of them; an index beyond the table
    // keeps the band from being turned into gray.
    const uint8_t* grayTable = nullptr;
    uint16_t grayTableEntries = 0;
    CompressionCodecTable* codecTable = nullptr;  // the document's outside codec, or none
};

// Compresses the band in place (`data`: its *byteCount bytes). Answers kBandCompressed when it was
// compressed (or left as it is with method 1 by the outside codec), kBandNotCompressed when it stays as it
// was, kBandFatal when the compressed bytes were lost (the image must not be sent).
uint16_t CompressImageBand(const BandCompressionRequest& request, uint8_t* data);

// The method for the band: 1 (answer 1) when none applies, else the method (answer 0).
int SelectBandCompression(const BandCompressionRequest& request, const uint8_t* data, uint8_t* method);

// Runs `method` on the band; a compressor's result with bit 0x1000 gives kBandFatal, 0 kBandCompressed, any
// other kBandNotCompressed.
uint16_t CompressBand(const BandCompressionRequest& request, uint8_t* data, uint8_t method);

// Where the row codec puts its output: a buffer as large as the band when it can be had, else the spool
// file with a scratch of two rows (Auto); or only one of the two.
enum class RowCodecRoute { Auto, BufferOnly, SpoolOnly };

// The compressors: kCodecDone (data, byte count, method and for JPEG the format kind replaced) or one of the
// kCodec… failures, the band then unchanged (a gray JPEG band is handed over complemented and comes back
// so).
int CompressBandRowCodec(const BandCompressionRequest& request, uint8_t* data,
                         RowCodecRoute route = RowCodecRoute::Auto);
int CompressBandJpeg(const BandCompressionRequest& request, uint8_t* data);
int CompressBandOutsideCodec(const BandCompressionRequest& request, uint8_t* data, uint8_t method);

// Makes the band spool file (SpoolFileCreate) when it has no open handle yet; false when it cannot be had.
bool EnsureBandSpoolFile(SpoolFile* spool);

// Loads the outside codec library from its full path, binds its six functions by name and opens a codec.
// Null when the library cannot be loaded, lacks a function, or gives no codec; the library is then unloaded.
// The caller frees the table with FreeCompressionLibrary.
CompressionCodecTable* LoadCompressionLibrary(const WCHAR* path);
// Closes the codec, unloads the library and frees the table. Null is accepted.
void FreeCompressionLibrary(CompressionCodecTable* table);

}  // namespace Qvrend
