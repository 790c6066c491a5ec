// The escape record stream: the job's print-time records as the user-interface plug-in's document events hand
// them to the rendering plug-in (by the 'QPDj' escape, in a hand-over file or through a carrier job). Both
// sides take the layout from here: the builder below writes it, the rendering side's walk reads it.
//
// Layout, little-endian: {u32 kStreamSignature, u32 header length 12}, the header {u32 version, u32 record
// count, u32 record bytes}, the records {u32 id, u32 data length, data zero-padded to a multiple of 4}, then the
// end record {u32 kStreamEndId, u32 0}. The record bytes count 8 per record and the padded data, not the end
// record, so a stream is 28 bytes longer than its record bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Qvpf {

inline constexpr uint32_t kStreamSignature = 0xFFFFFFFE;
inline constexpr uint32_t kStreamEndId = 0xFFFFFFFF;
inline constexpr uint32_t kStreamHeaderLength = 12;
inline constexpr uint32_t kStreamVersion = 0x10000;
inline constexpr size_t kStreamRecordHead = 8;
// Signature, header length, header and end record.
inline constexpr size_t kStreamFrameSize = 8 + kStreamHeaderLength + 8;

// Record ids.
inline constexpr uint32_t kRecordJobInfo = 0x1002;          // the job information blob
inline constexpr uint32_t kRecordDeviceOptions = 0x2001;    // feature NUL option NUL pairs, one more NUL
inline constexpr uint32_t kRecordFaxCover = 0x2003;         // the fax cover sheet
inline constexpr uint32_t kRecordHeaderFooter = 0x2004;     // the 768-byte header/footer record
inline constexpr uint32_t kRecordMarkingSettings = 0x2005;  // security-marking settings
inline constexpr uint32_t kRecordMarkingData = 0x2006;      // security-marking data
inline constexpr uint32_t kRecordMarkingOutputs = 0x2007;   // {u32 1, u32 number of outputs}
inline constexpr uint32_t kRecordPescStatus = 0x2008;       // the 12 bytes of the private-escape status
inline constexpr uint32_t kRecordJobOwner = 0x2009;         // the job-owner block

// The builder of one stream: records are kept in the order they are added (an id may come twice) and the
// stream is laid out on demand.
class CRenderSendData {
public:
    CRenderSendData() = default;
    virtual ~CRenderSendData() = default;
    CRenderSendData(const CRenderSendData&) = delete;
    CRenderSendData& operator=(const CRenderSendData&) = delete;

    // Copies the data as a record; a length of 0 adds nothing. The length added.
    virtual uint32_t AddRecord(uint32_t id, uint32_t length, const void* data);
    // The stream: its size, and *bytes pointing at it (owned by the builder, valid until the next AddRecord).
    // 0, nothing written, when an out pointer is null or there is no record: an empty stream is never sent.
    virtual uint32_t GetBuffer(uint32_t* size, const uint8_t** bytes);

    size_t RecordCount() const { return records_.size(); }

private:
    struct Record {
        uint32_t id;
        uint32_t length;
        std::vector<uint8_t> padded;
    };
    size_t paddedTotal_ = 0;
    std::vector<Record> records_;
    std::vector<uint8_t> stream_;
    bool dirty_ = false;
};

}  // namespace Qvpf
