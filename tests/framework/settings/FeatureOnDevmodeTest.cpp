// Value objects: the text forms of every data type, their refusals, and the option numbers of PickOne values.
#include "framework/settings/FeatureOnDevmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/ModelFolder.h"
#include "win/error.h"

namespace Qvpf {
namespace {

// The type and the flags share one byte, so they are ORed together here. The default offset of 4
// leaves four bytes in front of the value, which a test can fill and check for stray writes.
PreservationItem Item(BYTE type, uint16_t count, uint8_t elementSize, uint16_t offset = 4, BYTE flags = 0)
{
    PreservationItem item;
    item.count = count;
    item.offset = offset;
    item.elementSize = elementSize;
    item.flags = static_cast<BYTE>(type | flags);
    return item;
}

// One row is one write. For a refused text the read column is null, and the loop moves on before
// it would be compared.
struct TextCase {
    const char* label;
    BYTE type;
    uint16_t count;
    uint8_t elementSize;
    const char* written;
    bool accepted;
    const char* read;  // what reads back after an accepted write
};

// Expected texts follow the rules of each type: numbers in decimal ("%lf" with six decimals for reals),
// texts cut to count - 1 elements, truth values compared without case, byte arrays in lower-case hex.
constexpr TextCase kTextCases[] = {
    {"char cut to count-1", DataType_Char, 8, 1, "abcdefghij", true, "abcdefg"},
    {"char short", DataType_Char, 8, 1, "ab", true, "ab"},
    {"short negative", DataType_Short, 1, 2, "-12", true, "-12"},
    {"short too large", DataType_Short, 1, 2, "40000", false, nullptr},
    {"short trailing junk", DataType_Short, 1, 2, "12a", false, nullptr},
    {"short empty", DataType_Short, 1, 2, "", false, nullptr},
    {"long minimum", DataType_Long, 1, 4, "-2147483648", true, "-2147483648"},
    {"float", DataType_Float, 1, 4, "1.5", true, "1.500000"},
    {"float that does not scan", DataType_Float, 1, 4, "abc", false, nullptr},
    {"float with junk", DataType_Float, 1, 4, "1.5x", false, nullptr},
    {"float out of range", DataType_Float, 1, 4, "1e39", false, nullptr},
    {"double", DataType_Double, 1, 8, "-2.25", true, "-2.250000"},
    {"bool False", DataType_Bool, 1, 1, "False", true, "False"},
    {"bool lower-case false", DataType_Bool, 1, 1, "false", true, "False"},
    {"bool upper-case TRUE", DataType_Bool, 1, 1, "TRUE", true, "True"},
    {"bool other text", DataType_Bool, 1, 1, "yes", false, nullptr},
    {"word maximum", DataType_Word, 1, 2, "65535", true, "65535"},
    {"word too large", DataType_Word, 1, 2, "70000", false, nullptr},
    {"dword maximum", DataType_Dword, 1, 4, "4294967295", true, "4294967295"},
    {"dword negative", DataType_Dword, 1, 4, "-1", false, nullptr},
    {"byte", DataType_Byte, 1, 1, "255", true, "255"},
    {"byte too large", DataType_Byte, 1, 1, "256", false, nullptr},
    {"byte array", DataType_Byte, 4, 1, "0aFF10", true, "0aff1000"},
    {"byte array bad digit", DataType_Byte, 4, 1, "0g", false, nullptr},
    {"byte array too long", DataType_Byte, 2, 1, "010203", false, nullptr},
    {"str cut to count-1", DataType_Str, 4, 2, "abcdef", true, "abc"},
    {"str pair alone cut", DataType_Str, 2, 2, "\xF0\x9F\x98\x80", true, ""},
    {"str pair fits", DataType_Str, 4, 2, "a\xF0\x9F\x98\x80", true, "a\xF0\x9F\x98\x80"},
    {"str never half a pair", DataType_Str, 3, 2, "ab\xF0\x9F\x98\x80", true, "ab"},
    {"str not UTF-8", DataType_Str, 8, 2, "\xFF\xFE", false, nullptr},
    {"bit", DataType_Bit, 1, 0, "1", false, nullptr},
    {"short count 2", DataType_Short, 2, 2, "1", false, nullptr},
};

// Each row writes into a fresh block, so no case sees bytes left by an earlier one. A wrong answer
// from SetValue ends the whole test at that row, because the later checks depend on it.
TEST(FeatureOnDevmodeTest, TextFormsOfEveryType)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.label);
        // With no description there are no limits to look up, so only the rules of the data type
        // decide whether a text is taken.
        CFeatureOnDevmode_any value(Item(c.type, c.count, c.elementSize), nullptr);
        // The block is four filler bytes, the value, then four more. Eight one-byte elements give
        // 16 bytes with the value at 4 to 11. The bit row has element size 0, so its block is
        // filler only.
        std::vector<BYTE> block(4 + c.count * c.elementSize + 4, 0xEE);
        const std::vector<BYTE> before = block;
        ASSERT_EQ(value.SetValue(block.data(), c.written), c.accepted);
        // Bytes outside the value are never touched.
        EXPECT_EQ(block[3], 0xEE);
        // This index is the first byte after the value: 16 - 4 = 12 for eight one-byte elements. A
        // terminator written one element too far would show here.
        EXPECT_EQ(block[block.size() - 4], 0xEE);
        if (!c.accepted) {
            EXPECT_EQ(block, before);  // a refused text leaves the bytes as they were
            continue;
        }
        const char* text = nullptr;
        // Reading goes through the same item, so the row covers the round trip. "0aFF10" in a
        // four-byte array is stored as 0A FF 10 00 and reads "0aff1000"; the missing byte must
        // have been written as zero, since the filler was 0xEE.
        ASSERT_TRUE(value.GetValue(block.data(), &text));
        EXPECT_STREQ(text, c.read);
    }
}

// Looks at the raw bytes, because a round trip alone would also pass if writing and reading shared
// the same wrong byte order.
TEST(FeatureOnDevmodeTest, StoredBytesAreLittleEndianAndSized)
{
    std::vector<BYTE> block(16, 0);
    CFeatureOnDevmode_any shortValue(Item(DataType_Short, 1, 2, 0), nullptr);
    ASSERT_TRUE(shortValue.SetValue(block.data(), "-2"));
    // -2 in 16 bits is 0xFFFE, so the low byte FE comes first.
    EXPECT_EQ(block[0], 0xFE);
    EXPECT_EQ(block[1], 0xFF);
    // The value owns two bytes only. A four-byte write of -2 would have put 0xFF here.
    EXPECT_EQ(block[2], 0x00);
    CFeatureOnDevmode_any str(Item(DataType_Str, 3, 2, 4), nullptr);
    ASSERT_TRUE(str.SetValue(block.data(), "\xC3\xA9z"));  // U+00E9, 'z'
    // Three elements of two bytes from offset 4 fill bytes 4 to 9. The two UTF-8 bytes of the
    // first character become one UTF-16 unit, E9 00, and the third element is the terminating
    // zero.
    EXPECT_EQ((std::vector<BYTE>(block.begin() + 4, block.begin() + 10)),
              (std::vector<BYTE>{0xE9, 0x00, 'z', 0x00, 0x00, 0x00}));
}

TEST(FeatureOnDevmodeTest, CharValuesLongerThanTheWorkingBufferAreRefused)
{
    // No zero byte exists anywhere in the block, so the length read back can come only from the
    // item's count. 2000 bytes also cover the largest item below.
    std::vector<BYTE> block(2000, 'x');
    CFeatureOnDevmode_any big(Item(DataType_Char, 1025, 1, 0), nullptr);
    const char* text = nullptr;
    EXPECT_FALSE(big.SetValue(block.data(), "abc"));
    EXPECT_FALSE(big.GetValue(block.data(), &text));
    // 1024 elements is the largest count accepted, one less than the refused item above.
    CFeatureOnDevmode_any largest(Item(DataType_Char, 1024, 1, 0), nullptr);
    ASSERT_TRUE(largest.GetValue(block.data(), &text));
    EXPECT_EQ(std::strlen(text), 1023u);  // the last byte is read as the end of the text
}

class PickOneTest : public qvtest::RootedTest {
protected:
    // The feature's item as the area builds it: positions counted from the feature's first child.
    PreservationItem FeatureItem(const char* name, BYTE type, uint8_t elementSize, uint8_t defaultEntry)
    {
        // The search starts at the root. EXPECT is used because ASSERT returns without a value and
        // so cannot stand in a function that returns an item.
        DxdNode node;
        EXPECT_EQ(description_->FindNode(nullptr, &node, "*Feature:", name), S_OK);
        PreservationItem item = Item(type, 1, elementSize, 0, kItemPickOne);
        item.featureEntry = node.row;
        // In "Staple" the second child, position 1, is "*DefaultOption:". "Twice" has no such
        // line, so there position 1 is its first option.
        item.defaultEntry = defaultEntry;
        return item;
    }

    // Must stay declared before description_, whose initialiser calls it; members are initialised
    // in the order of their declaration.
    qvtest::ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_ = folder_.Load(
        "*Feature: Staple\n{\n*InputType: PickOne\n*DefaultOption: Right\n*Option: None\n"
        "*Option: Left\n{\n*Value: 10\n}\n*Option: Right\n}\n"
        "*Feature: Twice\n{\n*InputType: PickOne\n*Option: X\n{\n*Value: \" +2\"\n}\n"
        "*Option: Y\n{\n*Value: 1\n}\n*Option: Z\n*Option: Far\n{\n*Value: 300\n}\n}\n");
};

// "None" has no value and takes 1, "Left" states 10, and "Right" has no value and continues from
// there with 11.
TEST_F(PickOneTest, OptionsAreNumberedFromOneAndValuesRestartTheCount)
{
    CFeatureOnDevmode_pickOne value(FeatureItem("Staple", DataType_Byte, 1, 1), description_.get());
    const auto& numbers = value.GetOptionNumbers();
    EXPECT_EQ(numbers, (std::map<int32_t, std::string>{{1, "None"}, {10, "Left"}, {11, "Right"}}));

    BYTE block[1] = {0};
    ASSERT_TRUE(value.SetValue(block, "Right"));
    EXPECT_EQ(block[0], 11);
    const char* text = nullptr;
    ASSERT_TRUE(value.GetValue(block, &text));
    EXPECT_STREQ(text, "Right");
    EXPECT_FALSE(value.SetValue(block, "right"));  // names compare exactly

    block[0] = 5;  // no option has 5
    EXPECT_FALSE(value.GetValue(block, &text));
    std::string fallback;
    // The default is asked for without the block, so it is available even while the stored byte
    // matches no option.
    value.GetDefaultText(&fallback);
    EXPECT_EQ(fallback, "Right");
    EXPECT_FALSE(value.IsEncrypted());
}

TEST_F(PickOneTest, AShareNumberKeepsTheFirstOptionAndNumbersMustFitTheType)
{
    // X takes 2, Y 1, Z 2 again (X keeps it), Far 300.
    CFeatureOnDevmode_pickOne value(FeatureItem("Twice", DataType_Byte, 1, 1), description_.get());
    // X's value is the text " +2", which counts as 2 despite the space and the sign. Far stays in
    // the map although 300 is too large for this item's byte; the size matters only when a value
    // is written.
    EXPECT_EQ(value.GetOptionNumbers(), (std::map<int32_t, std::string>{{1, "Y"}, {2, "X"}, {300, "Far"}}));
    BYTE block[1] = {7};
    // Z is a declared option, but X holds its number 2, so the name cannot be written.
    EXPECT_FALSE(value.SetValue(block, "Z"));
    EXPECT_FALSE(value.SetValue(block, "Far"));  // 300 does not fit one byte
    EXPECT_EQ(block[0], 7);
    std::string fallback;
    value.GetDefaultText(&fallback);
    EXPECT_EQ(fallback, "X");  // no "*DefaultOption:": the first option

    CFeatureOnDevmode_pickOne wide(FeatureItem("Twice", DataType_Short, 2, 0), description_.get());
    BYTE shortBlock[2] = {0, 0};
    ASSERT_TRUE(wide.SetValue(shortBlock, "Far"));
    // 300 is 0x012C, stored as 2C 01: 44 + 256 = 300.
    EXPECT_EQ(shortBlock[0] | shortBlock[1] << 8, 300);

    // Four bytes have ample room for X's 2, so it is the type and not the size that refuses.
    CFeatureOnDevmode_pickOne real(FeatureItem("Twice", DataType_Float, 4, 0), description_.get());
    BYTE realBlock[4] = {0, 0, 0, 0};
    EXPECT_FALSE(real.SetValue(realBlock, "X"));  // a real cannot hold an option number
}

// Values held to the description's limits: a number or text outside them is neither written nor read back, so
// that a values block from outside (a document's DEVMODE, a store) cannot hand one on.
class LimitedValueTest : public qvtest::RootedTest {
protected:
    // The row number in featureEntry together with the description leads the value to its
    // feature's limits. The item has no kItemPickOne flag, since these features hold free numbers
    // and texts.
    CFeatureOnDevmode_any Value(const char* name, BYTE type, uint16_t count, uint8_t elementSize)
    {
        DxdNode node;
        EXPECT_EQ(description_->FindNode(nullptr, &node, "*Feature:", name), S_OK);
        PreservationItem item = Item(type, count, elementSize, 0);
        item.featureEntry = node.row;
        return CFeatureOnDevmode_any(item, description_.get());
    }

    qvtest::ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_ = folder_.Load(
        "*Feature: Shift\n{\n*InputType: Integer\n*MinValue: -50\n*MaxValue: 50\n*DefaultOption: 0\n}\n"
        "*Feature: Copies\n{\n*InputType: Integer\n*MinValue: 1\n*MaxValue: 999\n*DefaultOption: 1\n}\n"
        "*Feature: Box\n{\n*InputType: Text\n*MaxLength: 3\n*DefaultOption: \"A\"\n}\n");
};

// Limits are inclusive: -50 and 50 pass for Shift while -51 and 51 do not. Box has eight elements,
// room for "abcd" and its terminator, so that refusal comes from the maximum length of 3 and not
// from lack of space.
TEST_F(LimitedValueTest, NumbersAndTextsOutsideTheLimitsAreNeitherWrittenNorRead)
{
    struct Case {
        const char* feature;
        BYTE type;
        uint16_t count;
        uint8_t elementSize;
        const char* written;
        bool accepted;
    } cases[] = {
        {"Shift", DataType_Long, 1, 4, "-50", true},
        {"Shift", DataType_Long, 1, 4, "-51", false},
        {"Shift", DataType_Long, 1, 4, "50", true},
        {"Shift", DataType_Long, 1, 4, "51", false},
        {"Copies", DataType_Dword, 1, 4, "999", true},
        {"Copies", DataType_Dword, 1, 4, "1000", false},
        {"Copies", DataType_Dword, 1, 4, "0", false},
        {"Copies", DataType_Dword, 1, 4, "4294967295", false},
        {"Box", DataType_Str, 8, 2, "abc", true},
        {"Box", DataType_Str, 8, 2, "abcd", false},
        {"Box", DataType_Str, 8, 2, "\xC3\xA9\xC3\xA9\xC3\xA9", true},  // three characters in six bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feature << "=" << c.written);
        CFeatureOnDevmode_any value = Value(c.feature, c.type, c.count, c.elementSize);
        std::vector<BYTE> block(c.count * c.elementSize, 0xEE);
        const std::vector<BYTE> before = block;
        EXPECT_EQ(value.SetValue(block.data(), c.written), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(block, before);
        }
        const char* text = nullptr;
        // The same bytes written past the check (as a document's DEVMODE brings them) do not read either.
        CFeatureOnDevmode_any raw(value.GetItem(), nullptr);
        // Must succeed for every row. It shows that the text suits the type, so a refusal above
        // came from the limits, and it puts the real value in the block; otherwise the read below
        // would only see the filler.
        ASSERT_TRUE(raw.SetValue(block.data(), c.written));
        // For Shift the block now holds -51, a valid long, and the limited value still refuses to
        // read it.
        EXPECT_EQ(value.GetValue(block.data(), &text), c.accepted);
        if (c.accepted) {
            EXPECT_STREQ(text, c.written);
        }
    }
}

}  // namespace
}  // namespace Qvpf
