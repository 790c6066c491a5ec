/*
 * Pins the BER encoding rules byte by byte, in both directions. Writer cases hand a lambda to
 * Written, which runs it on a fresh buffer and returns the bytes to compare. Reader cases wrap
 * literal bytes through Over, so the vector has to outlive the reader that walks it. Writer
 * overflow and reader decode errors stay set on their object, which is why the table-driven reader
 * cases build a new reader for each row. The size and mapping helpers work on plain numbers and
 * are called directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsBer.h"
#include "devplugin/snmp/MgsBerReader.h"
#include "devplugin/snmp/MgsBerWriter.h"
#include "devplugin/snmp/MgsOid.h"

namespace {

using Bytes = std::vector<unsigned char>;
using BufferPtr = CMgcReleasePtr<IMgcByteBuffer>;
using OidPtr = CMgcReleasePtr<IMgsOid>;

// Runs a write into a fresh 64-byte buffer and answers what was written.
template <class Write>
Bytes Written(Write write)
{
    BufferPtr buffer(mgc_create_byte_buffer(nullptr));
    buffer->allocate(64);
    CMgsBerWriter writer(buffer.get());
    write(writer);
    // EXPECT rather than ASSERT: a fatal assertion may only stand in a function returning void.
    // After a failure the bytes are still returned and compared.
    EXPECT_FALSE(writer.overflowed());
    // After the write, position() is the first byte of the output and the written size runs
    // forward from it. The bytes are copied into the result because the buffer is released on
    // return.
    return Bytes(writer.position(), writer.position() + writer.get_written_size());
}

// A buffer over the given bytes (the test keeps the storage).
BufferPtr Over(Bytes& bytes)
{
    // The buffer only points into the vector, so the vector must not be resized or destroyed while
    // a reader uses it.
    BufferPtr buffer(mgc_create_byte_buffer(nullptr));
    buffer->attach(bytes.data(), bytes.size(), MGC_BUFFER_NOT_OWNED);
    return buffer;
}

// Up to 127 the length is its own single byte. From 128 on, the first byte is 0x80 plus the number
// of length bytes: 256 is 0x0100, two bytes, hence 82 01 00.
TEST(MgsBerWriterTest, Lengths)
{
    struct Case {
        size_t length;
        Bytes bytes;
    } cases[] = {{0, {0x00}},          {127, {0x7F}},  {128, {0x81, 0x80}}, {256, {0x82, 0x01, 0x00}},
                 {65536, {0x83, 0x01, 0x00, 0x00}}, {0xFFFFFFFFu, {0x84, 0xFF, 0xFF, 0xFF, 0xFF}}};
    for (const Case& c : cases) {
        size_t count = 0;
        // The lambda stores the returned byte count while Written runs, so the count can only be
        // checked after this line.
        EXPECT_EQ(Written([&](CMgsBerWriter& w) { count = w.write_length(c.length); }), c.bytes) << c.length;
        EXPECT_EQ(count, c.bytes.size());
    }
}

// Sub-identifiers are written in groups of seven bits, with the high bit set on each byte but the
// last. 128 is 1 * 128 + 0, so 81 00. The largest 32-bit value needs five groups, and the first
// holds just the top four bits: 8F.
TEST(MgsBerWriterTest, SubIdentifiers)
{
    struct Case {
        uint32_t value;
        Bytes bytes;
    } cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x00}}, {4294967295u, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const Case& c : cases) {
        EXPECT_EQ(Written([&](CMgsBerWriter& w) { w.write_subid(c.value); }), c.bytes) << c.value;
    }
}

TEST(MgsBerWriterTest, IntegerContents)
{
    // Contents are the shortest two's complement form. 128 needs the leading 00, since 80 alone
    // would read as -128. The lowest value is spelled -2147483647 - 1 because 2147483648 does not
    // fit an int.
    struct Signed {
        int32_t value;
        Bytes bytes;
    } signedCases[] = {{0, {0x00}},        {127, {0x7F}},     {128, {0x00, 0x80}},
                       {-1, {0xFF}},       {-129, {0xFF, 0x7F}}, {-2147483647 - 1, {0x80, 0x00, 0x00, 0x00}}};
    for (const Signed& c : signedCases) {
        EXPECT_EQ(Written([&](CMgsBerWriter& w) { w.write_signed(c.value); }), c.bytes) << c.value;
    }
    // Unsigned values are still encoded as signed contents, so a set top bit costs an extra 00: 32
    // bits become five bytes. The parentheses around the expected list keep the macro from
    // splitting it at its commas.
    EXPECT_EQ(Written([](CMgsBerWriter& w) { w.write_unsigned(4294967295u); }),
              (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Written([](CMgsBerWriter& w) { w.write_unsigned(128); }), (Bytes{0x00, 0x80}));
    // The low half comes first in the arguments: (0, 1) is 2^32, encoded as 01 followed by four
    // zero bytes.
    EXPECT_EQ(Written([](CMgsBerWriter& w) { w.write_unsigned64(0, 1); }), (Bytes{0x01, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(mgs_ber_unsigned64_size(5, 0), 1u);
    // Eight value bytes with the top bit set, plus the leading 00, make nine.
    EXPECT_EQ(mgs_ber_unsigned64_size(0, 0x80000000u), 9u);
}

TEST(MgsBerWriterTest, OidContents)
{
    // The first two arcs share one sub-identifier, 40 * first + second. 1.3 gives 43, or 2B; 2.999
    // gives 1079, which is 8 * 128 + 55, or 88 37. An empty OID writes nothing and still succeeds.
    struct Case {
        const char* oid;
        Bytes bytes;
    } cases[] = {{"1.3.6.1", {0x2B, 0x06, 0x01}},
                 {"1.3.6.1.2.1.1.2.0", {0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00}},
                 {"2.999", {0x88, 0x37}},
                 {"", {}}};
    for (const Case& c : cases) {
        OidPtr oid(mgs_create_oid(c.oid, nullptr));
        int status = 1;
        EXPECT_EQ(Written([&](CMgsBerWriter& w) { status = w.write_oid_content(oid.get(), nullptr); }), c.bytes);
        EXPECT_EQ(status, MGC_OK) << c.oid;
    }
    BufferPtr buffer(mgc_create_byte_buffer(nullptr));
    buffer->allocate(16);
    CMgsBerWriter writer(buffer.get());
    // A single arc cannot form the combined first sub-identifier.
    OidPtr single(mgs_create_oid("1", nullptr));
    EXPECT_EQ(writer.write_oid_content(single.get(), nullptr), MGC_E_INVALIDARG);
    // A first arc this large cannot be combined either: 40 times it exceeds 32 bits.
    OidPtr tooBig(mgs_create_oid("4294967295.1", nullptr));
    EXPECT_EQ(writer.write_oid_content(tooBig.get(), nullptr), MGC_E_INVALIDARG);
}

TEST(MgsBerWriterTest, OverflowSticksAndWritesNothingMore)
{
    BufferPtr buffer(mgc_create_byte_buffer(nullptr));
    buffer->allocate(10);
    CMgsBerWriter writer(buffer.get());
    const unsigned char eight[8] = {};
    EXPECT_TRUE(writer.write_bytes(eight, 8));
    // Eight of ten bytes are used, so three more do not fit. The write is refused whole, without
    // filling the two free bytes.
    EXPECT_FALSE(writer.write_bytes(eight, 3));
    EXPECT_TRUE(writer.overflowed());
    EXPECT_EQ(writer.get_written_size(), 8u);
    // One byte would still fit, but the earlier overflow blocks it.
    EXPECT_FALSE(writer.write_byte(1));
    EXPECT_EQ(writer.get_written_size(), 8u);
}

TEST(MgsBerReaderTest, Lengths)
{
    struct Case {
        Bytes bytes;
        // In the failing rows this is a filler and is not compared.
        uint32_t length;
        int status;
    } cases[] = {
        {{0x7F}, 127, MGC_OK},
        {{0x82, 0x01, 0x00}, 256, MGC_OK},
        {{0x84, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu, MGC_OK},
        {{0x80}, 0, MGS_E_DECODE},                                    // indefinite
        {{0x85, 0x00, 0x00, 0x00, 0x01, 0x00}, 0, MGS_E_DECODE},      // wider than 32 bits
        {{0x82, 0x01}, 0, MGS_E_DECODE},                              // truncated
        {{}, 0, MGS_E_DECODE},
    };
    // Not const, because Over takes modifiable bytes.
    for (Case& c : cases) {
        BufferPtr buffer = Over(c.bytes);
        CMgsBerReader reader(buffer.get());
        int status = 1;
        const uint32_t length = reader.read_length(&status);
        EXPECT_EQ(status, c.status) << c.bytes.size();
        if (c.status == MGC_OK) {
            EXPECT_EQ(length, c.length);
        } else {
            EXPECT_TRUE(reader.failed());
        }
    }
}

TEST(MgsBerReaderTest, IntegerContents)
{
    // The unsigned path returns the 32-bit pattern as int32_t, so 0xFFFFFFFF is expected as -1.
    // Five bytes are accepted there only with a leading 00; 01 00 00 00 00 is 2^32 and fails.
    struct Case {
        Bytes bytes;
        bool isSigned;
        int32_t value;
        int status;
    } cases[] = {
        {{0x7F}, true, 127, MGC_OK},
        {{0x00, 0x80}, true, 128, MGC_OK},
        {{0xFF, 0x7F}, true, -129, MGC_OK},
        {{0xFF}, true, -1, MGC_OK},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF}, false, -1, MGC_OK},          // 0xFFFFFFFF
        {{0x01, 0x00, 0x00, 0x00, 0x00}, false, 0, MGS_E_DECODE},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, false, 0, MGS_E_DECODE},  // longer than any 32-bit type
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF}, true, 0, MGS_E_DECODE},       // does not fit a signed INTEGER
        {{0x01, 0x02}, true, 0, MGS_E_DECODE},                          // claims three bytes below
    };
    for (Case& c : cases) {
        BufferPtr buffer = Over(c.bytes);
        CMgsBerReader reader(buffer.get());
        // Only the row 01 02 gets a claimed size of three, one more than its bytes; the other
        // two-byte rows start with 00 or FF.
        const uint32_t n = c.bytes.size() == 2 && c.bytes[0] == 0x01 ? 3 : static_cast<uint32_t>(c.bytes.size());
        int status = 1;
        const int32_t value = c.isSigned ? reader.read_signed_content(n, &status) : reader.read_integer_content(n, &status);
        EXPECT_EQ(status, c.status);
        if (c.status == MGC_OK) {
            EXPECT_EQ(value, c.value);
        }
    }
    Bytes none;
    BufferPtr buffer = Over(none);
    CMgsBerReader reader(buffer.get());
    // Empty contents give 0 and leave the status alone, so the arbitrary 5 must survive.
    int status = 5;
    EXPECT_EQ(reader.read_integer_content(0, &status), 0);
    EXPECT_EQ(status, 5);
}

TEST(MgsBerReaderTest, Counter64Contents)
{
    Bytes nine = {0x00, 0x80, 0, 0, 0, 0, 0, 0, 1};
    BufferPtr buffer = Over(nine);
    CMgsBerReader reader(buffer.get());
    uint32_t high = 0;
    uint32_t low = 0;
    // The reader returns the high half first, the reverse of write_unsigned64. After the leading
    // 00, the bytes 80 00 00 00 go to high and 00 00 00 01 to low.
    EXPECT_EQ(reader.read_unsigned64_content(9, &high, &low), MGC_OK);
    EXPECT_EQ(high, 0x80000000u);
    EXPECT_EQ(low, 1u);
    // Nine bytes that start with 01 would need 65 bits.
    Bytes bad = {0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    BufferPtr badBuffer = Over(bad);
    CMgsBerReader badReader(badBuffer.get());
    EXPECT_EQ(badReader.read_unsigned64_content(9, &high, &low), MGS_E_DECODE);
}

TEST(MgsBerReaderTest, OidContents)
{
    // The first sub-identifier is split back into two arcs: 43 becomes 1 and 3, 1079 becomes 2 and
    // 999. In 90 80 80 80 00 the first group is 16, and 16 * 2^28 is 2^32, one more than an arc
    // can hold.
    struct Case {
        Bytes bytes;
        const char* oid;
        int status;
    } cases[] = {
        {{0x2B}, "1.3", MGC_OK},
        {{0x88, 0x37}, "2.999", MGC_OK},
        {{0x2B, 0x06, 0x01}, "1.3.6.1", MGC_OK},
        {{0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, "1.3.4294967295", MGC_OK},
        {{0x2B, 0x90, 0x80, 0x80, 0x80, 0x00}, "", MGS_E_DECODE},    // 2^32 does not fit
        {{0x2B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "", MGS_E_DECODE},
        {{0x2B, 0x86}, "", MGS_E_DECODE},                           // runs past the element
    };
    for (Case& c : cases) {
        BufferPtr buffer = Over(c.bytes);
        CMgsBerReader reader(buffer.get());
        OidPtr oid(mgs_create_empty_oid(nullptr));
        EXPECT_EQ(reader.read_oid_content(static_cast<uint32_t>(c.bytes.size()), oid.get()), c.status);
        if (c.status == MGC_OK) {
            EXPECT_STREQ(oid->c_str(), c.oid);
        }
    }
}

TEST(MgsBerReaderTest, HeadersBytesAndTheStickyErrorFlag)
{
    Bytes message = {0x04, 0x03, 'a', 'b', 'c', 0x05, 0x00};
    BufferPtr buffer = Over(message);
    CMgsBerReader reader(buffer.get());
    unsigned char tag = 0;
    uint32_t length = 0;
    EXPECT_EQ(reader.read_header(0x04, &tag, &length), MGC_OK);
    EXPECT_EQ(length, 3u);
    int status = 1;
    // The header took two of the seven bytes, so five remain and a request for six fails. Nothing
    // is consumed, which is why the peek below still sees 'a'.
    CMgcByteString* bytes = reader.read_bytes(6, &status);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(status, MGS_E_DECODE);
    EXPECT_EQ(reader.peek_byte(&status), 'a');
    EXPECT_EQ(status, MGS_E_DECODE);  // the earlier failure sticks
    EXPECT_EQ(reader.read_header(0x04, &tag, &length), MGS_E_DECODE);
}

TEST(MgsBerReaderTest, ReadsWithinTheGivenEnd)
{
    Bytes message = {0x05, 0x00, 0xAA, 0xBB};
    BufferPtr buffer = Over(message);
    CMgsBerReader reader(buffer.get());
    // An end beyond the four bytes of the buffer is refused; a nearer one is accepted.
    EXPECT_FALSE(reader.set_end(5));
    EXPECT_TRUE(reader.set_end(2));
    // Starts at 9 so that the expected 0 must come from read_header. The tag pointer may be null
    // when the caller has no use for the tag.
    uint32_t length = 9;
    EXPECT_EQ(reader.read_header(0x05, nullptr, &length), MGC_OK);
    EXPECT_EQ(length, 0u);
    int status = 0;
    // The header used up both allowed bytes, so this fails although 0xAA follows in the buffer.
    reader.read_byte(&status);
    EXPECT_EQ(status, MGS_E_DECODE);
}

TEST(MgsBerMapsTest, TagsVersionsAndStatuses)
{
    // Type 4 is the one shown here whose tag depends on the second argument: A7 for 1, A4 for 0.
    EXPECT_EQ(mgs_ber_pdu_tag(4, 1), 0xA7);
    EXPECT_EQ(mgs_ber_pdu_tag(4, 0), 0xA4);
    EXPECT_EQ(mgs_ber_pdu_tag(2, 1), 0xA2);
    const int tags[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0x30};
    // Runs parallel to tags. Both A4 and A7 lead back to type 4, so the tag alone does not
    // round-trip; tags without a type give -1.
    const int types[] = {0, 1, 2, 3, 4, 5, 6, 4, 8, -1, -1};
    for (size_t i = 0; i < sizeof tags / sizeof tags[0]; ++i) {
        EXPECT_EQ(mgs_ber_pdu_type(tags[i]), types[i]) << std::hex << tags[i];
    }
    EXPECT_EQ(mgs_ber_check_version(1), 1);
    EXPECT_EQ(mgs_ber_check_version(3), -1);
    EXPECT_EQ(mgs_ber_check_error_status(18), 18);
    EXPECT_EQ(mgs_ber_check_error_status(19), -1);
    EXPECT_EQ(mgs_ber_check_value_type(0x46), 0x46);
    // An unknown value type is reported as 0xFFFF, not as -1 like the checks above.
    EXPECT_EQ(mgs_ber_check_value_type(0x48), 0xFFFF);
    EXPECT_EQ(mgs_ber_signed_size(-129), 2u);
    EXPECT_EQ(mgs_ber_unsigned_size(2147483648u), 5u);
}

}  // namespace
