#include "framework/description/DxdBinaryImage.h"

#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>

#include "framework/description/DxdTree.h"
#include "framework/util/QvFile.h"

namespace Qvpf {

namespace {

uint32_t Get32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Get16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put32(BYTE* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
void Put16(BYTE* p, uint16_t v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

void MakeEmpty(DxdBinaryImage* image)
{
    image->bytes.assign(DxdBinaryImage::kHeaderSize, 0);
    image->SetField32(DxdBinaryImage::kHashAt, DxdBinaryImage::kEmptyHash);
    image->SetField32(DxdBinaryImage::kTotalAt, DxdBinaryImage::kHeaderSize);
}

}  // namespace

// DxdBinaryImage ---------------------------------------------------------------------------------

uint32_t DxdBinaryImage::Field32(uint32_t offset) const
{
    return offset + 4 <= bytes.size() ? Get32(bytes.data() + offset) : 0;
}

uint16_t DxdBinaryImage::Field16(uint32_t offset) const
{
    return offset + 2 <= bytes.size() ? Get16(bytes.data() + offset) : 0;
}

void DxdBinaryImage::SetField32(uint32_t offset, uint32_t value)
{
    if (offset + 4 <= bytes.size()) Put32(bytes.data() + offset, value);
}

uint16_t DxdBinaryImage::RowField16(uint32_t row, uint32_t at) const
{
    if (row >= GetRowCount()) return 0;
    return Field16(Field32(kRowTableAt) + row * RowSize() + at);
}

uint32_t DxdBinaryImage::RowField32(uint32_t row, uint32_t at) const
{
    if (row >= GetRowCount()) return 0;
    return Field32(Field32(kRowTableAt) + row * RowSize() + at);
}

uint32_t DxdBinaryImage::ChildRow(uint32_t row) const { return RowField32(row, wide ? 12 : 8); }

const char* DxdBinaryImage::Text(uint32_t index) const
{
    if (index == 0 || index >= GetStringCount()) return "";
    uint32_t offset = Field32(Field32(kOffsetTableAt) + 4 * index);
    // Images are checked when made or read, so the offset lies inside the pool, whose last byte is 0.
    return reinterpret_cast<const char*>(bytes.data() + Field32(kPoolAt) + offset);
}

uint16_t DxdTextHash(const char* text)
{
    uint16_t h = 0;
    for (const char* p = text; *p; ++p) h = static_cast<uint16_t>(h * 137 + static_cast<signed char>(*p));
    return h;
}

// Building ---------------------------------------------------------------------------------------

DxdBinaryImage* BuildBinaryImage(const CParseNode* root, ImageUse use)
{
    struct Row {
        const CParseNode* node = nullptr;  // null for row 0 and end rows
        uint32_t child = 0;
    };
    // Breadth first: each queued list is laid out whole, then closed by its end row. A work queue,
    // not recursion, so that a deeply nested description cannot exhaust the stack.
    std::vector<Row> rows(1);
    std::deque<std::pair<uint32_t, const CParseNode*>> queue;
    if (root) queue.emplace_back(0, root);
    std::map<std::string, uint32_t> texts;
    while (!queue.empty()) {
        auto [parent, placeholder] = queue.front();
        queue.pop_front();
        rows[parent].child = static_cast<uint32_t>(rows.size());
        for (const CParseNode* entry = placeholder->GetNext(); entry; entry = entry->GetNext()) {
            texts.emplace(entry->GetKeyword(), 0);
            texts.emplace(entry->GetValue(), 0);
            rows.push_back({entry, 0});
            if (entry->GetFirstChild()) queue.emplace_back(static_cast<uint32_t>(rows.size() - 1), entry->GetFirstChild());
        }
        rows.push_back({});
    }
    const bool wide = texts.size() > 0xFFFE;
    if (wide && use == ImageUse::kFile) {
        throw std::invalid_argument("the description holds more than 65534 distinct texts");
    }

    uint32_t index = 0;
    uint64_t poolSize = 0;
    for (auto& [text, id] : texts) {
        id = ++index;
        poolSize += text.size() + 1;
    }
    const uint64_t rowCount = rows.size();
    const uint64_t strings = static_cast<uint64_t>(index) + 1;
    const uint32_t rowSize = wide ? DxdBinaryImage::kWideRowSize : DxdBinaryImage::kRowSize;
    const uint64_t rowTable = DxdBinaryImage::kHeaderSize;
    const uint64_t offsetTable = rowTable + rowSize * rowCount;
    const uint64_t pool = offsetTable + 4 * strings;
    const uint64_t total = pool + poolSize;
    if (total > 0xFFFFFFFFu) throw std::invalid_argument("the description is too large for an image");

    auto* image = new DxdBinaryImage;
    image->wide = wide;
    std::vector<BYTE>& b = image->bytes;
    b.assign(static_cast<size_t>(total), 0);
    std::memcpy(b.data() + DxdBinaryImage::kMagicAt, "BDXD", 4);
    Put16(b.data() + DxdBinaryImage::kVersionAt, 1);
    Put16(b.data() + DxdBinaryImage::kHeaderSizeAt, DxdBinaryImage::kHeaderSize);
    // Every size and offset below was checked to fit 32 bits with the total.
    Put32(b.data() + DxdBinaryImage::kTotalAt, static_cast<uint32_t>(total));
    Put32(b.data() + DxdBinaryImage::kRowsAt, static_cast<uint32_t>(rowCount));
    Put32(b.data() + DxdBinaryImage::kStringsAt, static_cast<uint32_t>(strings));
    Put32(b.data() + DxdBinaryImage::kPoolSizeAt, static_cast<uint32_t>(poolSize));
    Put32(b.data() + DxdBinaryImage::kRowTableAt, static_cast<uint32_t>(rowTable));
    Put32(b.data() + DxdBinaryImage::kOffsetTableAt, static_cast<uint32_t>(offsetTable));
    Put32(b.data() + DxdBinaryImage::kPoolAt, static_cast<uint32_t>(pool));

    // Row 0 holds the number of rows where every row keeps its child row.
    Put32(b.data() + rowTable + (wide ? 12 : 8), static_cast<uint32_t>(rowCount));
    for (uint64_t r = 1; r < rowCount; ++r) {
        const Row& row = rows[r];
        if (!row.node) continue;
        BYTE* p = b.data() + rowTable + r * rowSize;
        const std::string& keyword = row.node->GetKeyword();
        const std::string& value = row.node->GetValue();
        if (wide) {
            Put32(p, texts[keyword]);
            Put32(p + 4, texts[value]);
            Put16(p + 8, DxdTextHash(keyword.c_str()));
            Put16(p + 10, DxdTextHash(value.c_str()));
            Put32(p + 12, row.child);
        } else {
            Put16(p, static_cast<uint16_t>(texts[keyword]));
            Put16(p + 2, static_cast<uint16_t>(texts[value]));
            Put16(p + 4, DxdTextHash(keyword.c_str()));
            Put16(p + 6, DxdTextHash(value.c_str()));
            Put32(p + 8, row.child);
        }
    }
    Put32(b.data() + offsetTable, static_cast<uint32_t>(strings));
    uint32_t at = 0;
    for (const auto& [text, id] : texts) {
        Put32(b.data() + offsetTable + 4 * id, at);
        std::memcpy(b.data() + pool + at, text.data(), text.size());
        at += static_cast<uint32_t>(text.size()) + 1;
    }
    return image;
}

// Reading ----------------------------------------------------------------------------------------

bool ParseBinaryImage(const BYTE* data, size_t size, DxdBinaryImage* image)
{
    MakeEmpty(image);
    const uint32_t header = DxdBinaryImage::kHeaderSize;
    if (!data || size <= header || size > 0xFFFFFFFFu) return false;
    const uint64_t headerSize = Get16(data + DxdBinaryImage::kHeaderSizeAt);
    const uint64_t rows = Get32(data + DxdBinaryImage::kRowsAt);
    const uint32_t stringField = Get32(data + DxdBinaryImage::kStringsAt);
    const uint64_t strings = stringField & 0xFFFF;
    const uint64_t poolSize = Get32(data + DxdBinaryImage::kPoolSizeAt);
    const uint64_t rowTable = Get32(data + DxdBinaryImage::kRowTableAt);
    const uint64_t offsetTable = Get32(data + DxdBinaryImage::kOffsetTableAt);
    const uint64_t pool = Get32(data + DxdBinaryImage::kPoolAt);
    const uint64_t total = Get32(data + DxdBinaryImage::kTotalAt);

    // The layout: every region where the header says, the regions adding up to the file. Sums are
    // taken in 64 bits so that no field can wrap another into range.
    if (rowTable != headerSize || headerSize < header) return false;
    if (offsetTable != rowTable + DxdBinaryImage::kRowSize * rows) return false;
    if (pool != offsetTable + 4 * strings) return false;
    if (total != pool + poolSize || total != size) return false;
    // A count written from a 16-bit counter has no upper bits.
    if (stringField > 0xFFFF) return false;
    // Row 0 and the top-level list's end row at least, and a string table with its count.
    if (rows < 2 || strings < 1) return false;
    if (Get32(data + rowTable + 8) != rows) return false;
    if (Get32(data + offsetTable) != strings) return false;

    // Every text starts inside the pool and ends there: the pool's last byte is a zero.
    if (strings > 1 && (poolSize == 0 || data[pool + poolSize - 1] != 0)) return false;
    for (uint64_t i = 1; i < strings; ++i) {
        if (Get32(data + offsetTable + 4 * i) >= poolSize) return false;
    }
    auto text = [&](uint32_t index) { return reinterpret_cast<const char*>(data + pool + Get32(data + offsetTable + 4 * index)); };

    // The rows must form the tree the builder lays out: lists breadth first, each starting at the
    // next free row and closed by an end row, each child list referred to by exactly one entry that
    // comes before it. Readers can then follow rows without ever leaving the table or looping.
    auto rowAt = [&](uint64_t r) { return data + rowTable + DxdBinaryImage::kRowSize * r; };
    {
        const BYTE* row0 = rowAt(0);
        if (Get16(row0) || Get16(row0 + 2) || Get16(row0 + 4) || Get16(row0 + 6)) return false;
    }
    // Lists nest no deeper than the parser lets blocks nest.
    std::deque<std::pair<uint64_t, int32_t>> lists;  // rows of the entries whose child lists come next
    uint64_t next = 1;
    int32_t depth = 0;
    bool top = true;
    while (top || !lists.empty()) {
        if (!top) {
            uint64_t parent = lists.front().first;
            depth = lists.front().second;
            lists.pop_front();
            if (Get32(rowAt(parent) + 8) != next || depth > CDxdTree::kMaxBlockDepth) return false;
        }
        top = false;
        for (;; ++next) {
            if (next >= rows) return false;
            const BYTE* row = rowAt(next);
            const uint16_t keyword = Get16(row);
            if (keyword == 0) {
                if (Get16(row + 2) || Get16(row + 4) || Get16(row + 6) || Get32(row + 8)) return false;
                ++next;
                break;
            }
            const uint16_t value = Get16(row + 2);
            if (keyword >= strings || value == 0 || value >= strings) return false;
            if (Get16(row + 4) != DxdTextHash(text(keyword)) || Get16(row + 6) != DxdTextHash(text(value))) return false;
            if (Get32(row + 8) != 0) lists.emplace_back(next, depth + 1);
        }
    }
    if (next != rows) return false;

    image->bytes.assign(data, data + size);
    return true;
}

DxdBinaryImage* LoadBinaryImage(const std::u16string& path)
{
    auto* image = new DxdBinaryImage;
    MakeEmpty(image);
    CQvFile file;
    if (!file.Open(path, CQvFile::kRead)) return image;
    const DWORD size = file.GetSize();
    if (size <= DxdBinaryImage::kHeaderSize) return image;
    std::vector<BYTE> data(size);
    DWORD got = file.Read(data.data(), size);
    // A file that grew since it was measured is not the file that was measured.
    BYTE extra = 0;
    if (got != size || file.Read(&extra, 1) != 0) return image;
    ParseBinaryImage(data.data(), data.size(), image);
    return image;
}

DxdBinaryImage* MakeEmptyImage()
{
    auto* image = new DxdBinaryImage;
    MakeEmpty(image);
    return image;
}

void ReleaseBinaryImage(DxdBinaryImage* image) { delete image; }

}  // namespace Qvpf
