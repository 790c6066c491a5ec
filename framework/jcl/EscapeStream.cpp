/*
 * Collects records as zero-padded copies and lays them out as one contiguous byte stream when
 * asked. AddRecord only stores and marks the cached stream stale; GetBuffer rebuilds it if needed
 * and lends out a pointer into it.
 */
#include "framework/jcl/EscapeStream.h"

#include <cstring>
#include <limits>

namespace Qvpf {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    // Shifting fixes the order at low byte first, whatever the host's own byte order.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

uint32_t CRenderSendData::AddRecord(uint32_t id, uint32_t length, const void* data)
{
    if (length == 0 || !data) return 0;
    // Rounds up to a multiple of 4: length 5 gives 8 bytes, the last three staying zero.
    Record record{id, length, std::vector<uint8_t>((static_cast<size_t>(length) + 3) & ~size_t{3}, 0)};
    std::memcpy(record.padded.data(), data, length);
    paddedTotal_ += record.padded.size();
    records_.push_back(std::move(record));
    dirty_ = true;
    return length;
}

uint32_t CRenderSendData::GetBuffer(uint32_t* size, const uint8_t** bytes)
{
    if (!size || !bytes || records_.empty()) return 0;
    const size_t recordBytes = kStreamRecordHead * records_.size() + paddedTotal_;
    // The stream's size and its record bytes are u32 fields: a larger stream cannot be written.
    if (recordBytes > std::numeric_limits<uint32_t>::max() - kStreamFrameSize) return 0;
    // Without a new record, repeated calls return the same bytes, so earlier pointers stay valid.
    if (dirty_) {
        stream_.clear();
        stream_.reserve(recordBytes + kStreamFrameSize);
        Put32(stream_, kStreamSignature);
        Put32(stream_, kStreamHeaderLength);
        Put32(stream_, kStreamVersion);
        Put32(stream_, static_cast<uint32_t>(records_.size()));
        Put32(stream_, static_cast<uint32_t>(recordBytes));
        for (const Record& r : records_) {
            Put32(stream_, r.id);
            // The unpadded length; a reader must round it up to reach the next record.
            Put32(stream_, r.length);
            stream_.insert(stream_.end(), r.padded.begin(), r.padded.end());
        }
        Put32(stream_, kStreamEndId);
        Put32(stream_, 0);
        dirty_ = false;
    }
    *size = static_cast<uint32_t>(stream_.size());
    *bytes = stream_.data();
    return *size;
}

}  // namespace Qvpf
