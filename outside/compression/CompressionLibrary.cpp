// Stand-in for the driver family's compression library: it codes 1-bit bitmaps (bands and glyphs) in the
// run-length format described in README.md beside this file, codec type 1 over the rows as they are, codec
// type 2 over each row XORed with the row above. Every call answers 0 on success.
//
// For tests, a file "qvmmr.ini" beside the loaded library may set what the calls answer: section [Results],
// keys LoadCompress (non-zero: no codec is given), InitBitmap, CompressBitmap, GetBitmap and FinishBitmap
// (the number the call answers instead of doing its work). It is read when a codec is opened.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "outside/common/StandInFiles.h"

#define QV_OUTSIDE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Call { kInit, kCompress, kGet, kFinish, kCallCount };

struct Codec {
    int results[kCallCount] = {};
    int32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
    bool open = false;  // InitBitmap accepted a bitmap
    std::vector<uint8_t> output;
};

// The [Results] of "qvmmr.ini" beside this library: key to value.
std::vector<std::pair<std::string, int>> ReadResults()
{
    std::vector<std::pair<std::string, int>> values;
    const std::string path = qvstandin::Beside(reinterpret_cast<const void*>(&ReadResults), "qvmmr.ini");
    for (const auto& [key, value] : qvstandin::ReadIniSection(path, "Results"))
        values.emplace_back(key, std::atoi(value.c_str()));
    return values;
}

// Codes `data` as run-length items: a control byte 0x00-0x7F is followed by that many plus one literal
// bytes; 0x80-0xFF by one byte repeated (control - 0x7E) times.
void RunLength(const uint8_t* data, size_t size, std::vector<uint8_t>* out)
{
    size_t i = 0;
    size_t literalStart = 0;
    auto flushLiterals = [&](size_t end) {
        while (literalStart < end) {
            const size_t n = std::min<size_t>(end - literalStart, 128);
            out->push_back(static_cast<uint8_t>(n - 1));
            out->insert(out->end(), data + literalStart, data + literalStart + n);
            literalStart += n;
        }
    };
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 129 && data[i + run] == data[i]) ++run;
        if (run >= 3) {
            flushLiterals(i);
            out->push_back(static_cast<uint8_t>(run + 0x7E));
            out->push_back(data[i]);
            i += run;
            literalStart = i;
        } else {
            i += run;
        }
    }
    flushLiterals(size);
}

Codec* AsCodec(void* handle) { return static_cast<Codec*>(handle); }

}  // namespace

QV_OUTSIDE_EXPORT void* qvcmp_LoadCompress()
{
    auto* codec = new Codec;
    for (const auto& [key, value] : ReadResults()) {
        if (key == "LoadCompress" && value != 0) {
            delete codec;
            return nullptr;
        }
        if (key == "InitBitmap") codec->results[kInit] = value;
        if (key == "CompressBitmap") codec->results[kCompress] = value;
        if (key == "GetBitmap") codec->results[kGet] = value;
        if (key == "FinishBitmap") codec->results[kFinish] = value;
    }
    return codec;
}

QV_OUTSIDE_EXPORT int qvcmp_InitBitmap(void* handle, int32_t type, int32_t width, int32_t height, int32_t bytesPerRow)
{
    Codec* c = AsCodec(handle);
    if (!c) return 1;
    if (c->results[kInit]) return c->results[kInit];
    if ((type != 1 && type != 2) || width <= 0 || height <= 0 || bytesPerRow != (width + 7) / 8) return 1;
    c->type = type;
    c->width = width;
    c->height = height;
    c->bytesPerRow = bytesPerRow;
    c->output.clear();
    c->open = true;
    return 0;
}

QV_OUTSIDE_EXPORT int qvcmp_CompressBitmap(void* handle, const uint8_t* rows, int32_t height, uint32_t* length)
{
    Codec* c = AsCodec(handle);
    if (!c || !rows || !length) return 1;
    if (c->results[kCompress]) return c->results[kCompress];
    if (!c->open || height != c->height) return 1;
    const size_t stride = size_t(c->bytesPerRow);
    const size_t size = stride * size_t(height);
    c->output.clear();
    if (c->type == 1) {
        RunLength(rows, size, &c->output);
    } else {
        std::vector<uint8_t> delta(rows, rows + size);
        for (size_t i = stride; i < size; ++i) delta[i] = rows[i] ^ rows[i - stride];
        RunLength(delta.data(), size, &c->output);
    }
    *length = static_cast<uint32_t>(c->output.size());
    return 0;
}

QV_OUTSIDE_EXPORT int qvcmp_GetBitmap(void* handle, uint8_t* out)
{
    Codec* c = AsCodec(handle);
    if (!c || !out) return 1;
    if (c->results[kGet]) return c->results[kGet];
    if (!c->open) return 1;
    std::memcpy(out, c->output.data(), c->output.size());
    return 0;
}

QV_OUTSIDE_EXPORT int qvcmp_FinishBitmap(void* handle)
{
    Codec* c = AsCodec(handle);
    if (!c) return 1;
    c->open = false;
    c->output.clear();
    return c->results[kFinish];
}

#ifndef QVCMP_WITHOUT_FREE
QV_OUTSIDE_EXPORT void qvcmp_FreeCompress(void* handle) { delete AsCodec(handle); }
#endif
