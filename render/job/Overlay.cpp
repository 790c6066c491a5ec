#include "render/job/Overlay.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/util/Log.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "windows.h"

namespace Qvrend {
namespace {

// The page record asks the component for a page at least 900 mm long.
constexpr int32_t kOverlayMinLength = 9000;
// The result file is read and written on in pieces of this size.
constexpr DWORD kMergedChunk = 64 * 1024;

void PutU16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value)
{
    PutU16(at, value & 0xFFFF);
    PutU16(at + 2, value >> 16);
}

}  // namespace

bool BuildOverlayColorRecord(uint32_t colorSetting, uint8_t out[kOverlayColorRecordSize])
{
    uint32_t kind;
    if (colorSetting == 1) kind = 1;
    else if (colorSetting == 2) kind = 2;
    else if (colorSetting == 0 || (colorSetting >= 4 && colorSetting <= 9)) kind = 0;
    else return false;
    static constexpr uint32_t kFixed[] = {0, 1, 0, 0, 2, 4, 2, 1, 8, 0,    0,
                                          1, 0, 0, 8, 0, 2, 3, 0, 1, 8192, 0xFF000000};
    std::memset(out, 0, kOverlayColorRecordSize);
    PutU32(out, kOverlayColorRecordSize);
    PutU32(out + 4, kind);
    uint8_t* at = out + 8;
    for (uint32_t value : kFixed) {
        PutU32(at, value);
        at += 4;
    }
    at += 128;  // two 64-byte blocks of zeros
    PutU32(at, 2);
    return true;
}

void BuildOverlayFileRecord(uint8_t out[kOverlayFileRecordSize])
{
    std::memset(out, 0, kOverlayFileRecordSize);
    PutU32(out, kOverlayFileRecordSize);
}

int64_t OverlayPixels(int64_t tenths, uint32_t resolution) { return (tenths * resolution + 127) / 254; }

bool BuildOverlayPageRecord(const OverlayPageValues& values, uint8_t out[kOverlayPageRecordSize])
{
    if (values.resolution == 0 || values.resolution > 0x7FFF || values.paperWidth <= 0 || values.paperLength <= 0)
        return false;
    const int64_t width = OverlayPixels(values.paperWidth, values.resolution);
    const int64_t length = OverlayPixels(std::max(values.paperLength, kOverlayMinLength), values.resolution);
    if (width > 0x7FFF || length > 0x7FFF) return false;
    std::string folder = values.tempFolder;
    if (folder.empty() || folder.find('\0') != std::string::npos) return false;
    if (folder.back() != '\\') folder += '\\';
    if (folder.size() >= kOverlayFolderField) return false;

    std::memset(out, 0, kOverlayPageRecordSize);
    PutU32(out, kOverlayPageRecordSize);
    PutU32(out + 4, 0x01000000);
    PutU32(out + 8, 0x00800000);
    PutU32(out + 12, 0x00800000);
    for (int i = 0; i < 6; ++i) PutU16(out + 16 + 2 * i, values.resolution);
    PutU16(out + 28, static_cast<uint32_t>(width));
    PutU16(out + 30, static_cast<uint32_t>(length));
    std::memcpy(out + 32, folder.data(), folder.size());
    uint32_t duplex = 1;
    if (values.duplex == 2) duplex = values.shortEdgeTurn == 2 ? 3 : 2;
    else if (values.duplex == 3) duplex = 3;
    PutU16(out + 292, duplex);
    return true;
}

int EmitMergedPage(PdlOperatorLayer* layer, const WCHAR* resultFile, uint16_t width, uint16_t height, bool color)
{
    if (!layer || !layer->stream || !resultFile || width == 0 || height == 0) return -1;
    const uint64_t needed = uint64_t{width} * height * (color ? 3u : 1u);
    if (needed > 0xFFFFFFFFu) return -1;
    HANDLE file = CreateFileW(resultFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Qvpf::CLog() << "<EmitMergedPage> the merged page's file cannot be opened";
        return -1;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || static_cast<uint64_t>(size.QuadPart) < needed) {
        Qvpf::CLog() << "<EmitMergedPage> the merged page's file holds " << static_cast<long long>(size.QuadPart)
                     << " bytes, the page " << needed;
        CloseHandle(file);
        return -1;
    }
    ImageHeader header;
    header.transform[0] = header.transform[3] = 1;
    header.width = width;
    header.height = height;
    header.maskFlag = 1;
    header.sourceFlag = 2;
    header.formatKind = color ? 4 : 3;
    header.bitsPerComponent = 8;
    header.compression = 1;
    header.dataByteCount = static_cast<uint32_t>(needed);
    int status = PdlOpBeginImage(layer, &header);
    std::vector<uint8_t> chunk(kMergedChunk);
    for (uint64_t left = needed; status == 0 && left > 0;) {
        const auto want = static_cast<DWORD>(std::min<uint64_t>(left, kMergedChunk));
        DWORD got = 0;
        // The size was checked, but the file may still change under us: a short read fails the page.
        if (!ReadFile(file, chunk.data(), want, &got, nullptr) || got != want) {
            Qvpf::CLog() << "<EmitMergedPage> the merged page's file could not be read whole";
            status = -1;
            break;
        }
        if (PdlWriteBytes(layer->stream, want, chunk.data()) != static_cast<int>(want)) status = -1;
        left -= want;
    }
    CloseHandle(file);
    return status;
}

}  // namespace Qvrend
