// The fax cover page's items laid out from a destination and the cover settings, the lines of a row, and the
// destination texts of the job-monitor report, with the labels from a strings module of the test's own.
#include "render/job/CoverLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

using namespace Qvrend;

// An item as the test writes it: x, y, size and text.
using Item = std::tuple<int, int, int, std::u16string>;

std::vector<Item> Items(const std::vector<CoverTextItem>& items)
{
    std::vector<Item> out;
    for (const CoverTextItem& item : items) {
        EXPECT_EQ(item.style, 1);
        out.emplace_back(item.x, item.y, item.fontSize, std::u16string(item.text));
    }
    return out;
}

void PutText(BYTE* at, const std::u16string& text) { std::memcpy(at, text.data(), text.size() * 2); }

std::vector<BYTE> Entry(uint16_t kind, const std::u16string& number, uint16_t prefixKind, const std::u16string& name,
                        const std::u16string& second)
{
    std::vector<BYTE> entry(kFaxListEntrySize, 0);
    std::memcpy(entry.data(), &kind, 2);
    PutText(entry.data() + 2, number);
    std::memcpy(entry.data() + 260, &prefixKind, 2);
    PutText(entry.data() + 262, name);
    PutText(entry.data() + 344, second);
    return entry;
}

// A destination list: the header with its count and texts, then the entries.
std::vector<BYTE> List(uint16_t count, const std::vector<std::vector<BYTE>>& entries)
{
    std::vector<BYTE> list(kFaxListHeaderSize, 0);
    std::memcpy(list.data() + 16, &count, 2);
    for (const auto& e : entries) list.insert(list.end(), e.begin(), e.end());
    return list;
}

void Copy(WCHAR* field, size_t size, const std::u16string& text)
{
    ASSERT_LT(text.size(), size);
    std::copy(text.begin(), text.end(), field);
}

class CoverLayout : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        // Each label is "T" and its id; string 0 is the count text.
        std::string strings = "{\"format\": \"qvresources/1\", \"strings\": {\"0\": \"(+%d)\", \"26100\": \"-\"";
        for (int id = 1770; id <= 1789; ++id)
            strings += ", \"" + std::to_string(id) + "\": \"T" + std::to_string(id) + "\"";
        strings += "}}";
        std::filesystem::create_directories(root_.Path() + "/drive_c/drv");
        std::ofstream(root_.Path() + "/drive_c/drv/fax_res.dll") << strings;
        strings_ = LoadLibraryExW(u"C:\\drv\\fax_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(strings_, nullptr);

        const std::vector<BYTE> entry = Entry(0, u"0312345678", 1, u"Ann Lee", u"Sales");
        std::memcpy(record_.entry, entry.data(), entry.size());
        Copy(record_.subject, kFaxSubjectChars, u"Quote");
        Copy(record_.comment, kFaxCommentChars, u"Line one\r\nLine two");
        Copy(settings_.headerText, 5, u"FAX");
        settings_.nameSuffix = 1;
        settings_.secondTextSuffix = 2;
        settings_.usePrefix = 1;
        Copy(settings_.senderText1, 41, u"Bob");
        Copy(settings_.senderText2, 209, u"Street 1");
        Copy(settings_.senderText3, 31, u"0311");
        Copy(settings_.senderText4, 31, u"0322");
        prefixes_.prefix1 = u"0-";
        prefixes_.prefix2 = u"9-";
    }
    void TearDown() override
    {
        if (strings_) FreeLibrary(strings_);
    }
    std::vector<Item> Compose()
    {
        std::vector<CoverTextItem> items;
        EXPECT_EQ(ComposeHeaderFooterText(record_, settings_, prefixes_, strings_, &items), 1);
        return Items(items);
    }
    // The items of the comment row (block 4's last), at x 680.
    std::vector<Item> CommentItems(const std::u16string& comment)
    {
        std::fill(std::begin(record_.comment), std::end(record_.comment), u'\0');
        Copy(record_.comment, kFaxCommentChars, comment);
        std::vector<Item> all = Compose(), out;
        for (const Item& item : all)
            if (std::get<1>(item) >= 1744 && std::get<0>(item) == 680) out.push_back(item);
        return out;
    }

    HMODULE strings_ = nullptr;
    JobSetRecord record_{};
    CoverSheetSettings settings_{};
    CoverPrefixTexts prefixes_;
};

// Right-aligned rows end at their x by half an em per byte: at 10 points 10 x 25.4 / 72 x 0.5 x 10 = 17.6 tenths
// of a millimetre per byte, at 9 points 15.875.
TEST_F(CoverLayout, TheFirstVariantLaysOutEveryBlock)
{
    const std::vector<Item> expected = {
        {1750 - 88, 518, 100, u"T1774"},  // 5 bytes: 88.19
        {1397 - 52, 518, 100, u"FAX"},    // 3 bytes: 52.92
        {350, 680, 110, u"T1776"},       {680, 669, 145, u"Ann Lee"},      {1708, 676, 120, u"T1770"},
        {680, 762, 90, u"Sales"},        {1750 - 79, 762, 90, u"T1773"},  // 5 bytes at 9 points: 79.375
        {350, 870, 90, u"T1778"},        {680, 864, 120, u"0-0312345678"}, {350, 1021, 110, u"T1780"},
        {680, 1010, 145, u"Bob"},        {680, 1101, 90, u"Street 1"},     {350, 1335, 90, u"T1782"},
        {680, 1323, 140, u"0311"},       {350, 1418, 90, u"T1784"},        {680, 1406, 140, u"0322"},
        {350, 1650, 100, u"T1786"},      {680, 1640, 130, u"Quote"},       {350, 1744, 90, u"T1788"},
        {680, 1744, 110, u"Line one"},   {680, 1793, 110, u"Line two"},
    };
    EXPECT_EQ(Compose(), expected);
}

// The second variant has its own labels and no suffixes; an entry of kind 1 has no number line, and the
// recipient from the settings replaces the entry's name and second text.
TEST_F(CoverLayout, TheSecondVariantAndTheRecipientRules)
{
    settings_.layoutVariant = 2;
    const std::vector<BYTE> entry = Entry(1, u"0312345678", 2, u"Ann Lee", u"Sales");
    std::memcpy(record_.entry, entry.data(), entry.size());
    std::vector<Item> expected = {
        {1662, 518, 100, u"T1775"},    {1715 - 52, 518, 100, u"FAX"}, {350, 680, 110, u"T1777"},
        {680, 669, 145, u"Ann Lee"},   {680, 762, 90, u"Sales"},      {350, 1021, 110, u"T1781"},
        {680, 1010, 145, u"Bob"},      {680, 1101, 90, u"Street 1"},  {350, 1335, 90, u"T1783"},
        {680, 1323, 140, u"0311"},     {350, 1418, 90, u"T1785"},     {680, 1406, 140, u"0322"},
        {350, 1650, 100, u"T1787"},    {680, 1640, 130, u"Quote"},    {350, 1744, 90, u"T1789"},
        {680, 1744, 110, u"Line one"}, {680, 1793, 110, u"Line two"},
    };
    EXPECT_EQ(Compose(), expected);

    // Kind 0 with prefix kind 2: the number line comes back with prefix 2.
    const std::vector<BYTE> second = Entry(0, u"555", 2, u"Ann Lee", u"Sales");
    std::memcpy(record_.entry, second.data(), second.size());
    std::vector<Item> items = Compose();
    EXPECT_NE(std::find(items.begin(), items.end(), Item{350, 870, 90, u"T1779"}), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), Item{680, 864, 120, u"9-555"}), items.end());

    settings_.recipientFromSettings = 1;
    Copy(settings_.recipientName, 29, u"Whole Team");
    items = Compose();
    EXPECT_NE(std::find(items.begin(), items.end(), Item{680, 669, 145, u"Whole Team"}), items.end());
    for (const Item& item : items) {
        EXPECT_NE(std::get<3>(item), u"Sales");
        EXPECT_NE(std::get<3>(item), u"9-555");
        EXPECT_NE(std::get<3>(item), u"T1779");
    }
}

TEST_F(CoverLayout, TheCommentTakesSixteenLinesOfFortyBytes)
{
    std::u16string comment;
    for (int i = 0; i < 20; ++i) comment += (i ? u"\r\n" : u"") + std::u16string(u"c") + char16_t(u'A' + i);
    std::vector<Item> lines = CommentItems(comment);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.front(), (Item{680, 1744, 110, u"cA"}));
    EXPECT_EQ(lines.back(), (Item{680, 1744 + 15 * 49, 110, u"cP"}));

    // 45 bytes wrap after 40; an empty line keeps its place.
    lines = CommentItems(std::u16string(45, u'a') + u"\r\n\r\nend");
    const std::vector<Item> expected = {{680, 1744, 110, std::u16string(40, u'a')},
                                        {680, 1793, 110, u"aaaaa"},
                                        {680, 1744 + 3 * 49, 110, u"end"}};
    EXPECT_EQ(lines, expected);
}

TEST_F(CoverLayout, ALongFaxTextIsShrunkToItsWidth)
{
    // trunc(107 / 60 x 2 / 0.35277777777777775 x 10) = trunc(101.10) = 101.
    Copy(settings_.senderText4, 31, std::u16string(30, u'9'));
    CoverLayoutRow row = GetCoverLayoutRows(2, 0)[6];
    ASSERT_EQ(row.kind, 8);
    std::vector<CoverTextItem> items;
    ASSERT_TRUE(AddCoverTextItems(row, std::u16string(60, u'9'), &items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].fontSize, 101);
    items.clear();
    // 51 bytes keep the row's size; 52 are shrunk: trunc(107 / 52 x 2 / 0.3527... x 10) = 116.
    ASSERT_TRUE(AddCoverTextItems(row, std::u16string(51, u'9'), &items));
    ASSERT_TRUE(AddCoverTextItems(row, std::u16string(52, u'9'), &items));
    EXPECT_EQ(items[0].fontSize, 140);
    EXPECT_EQ(items[1].fontSize, 116);
    // An item holds 128 characters.
    EXPECT_EQ(std::u16string(items[1].text).size(), 52u);
    items.clear();
    ASSERT_TRUE(AddCoverTextItems(row, std::u16string(200, u'9'), &items));
    EXPECT_EQ(std::u16string(items[0].text).size(), kCoverTextChars - 1);
}

// The full set never passes its 40 items; a row that would is refused, not cut.
TEST_F(CoverLayout, TheItemSetHoldsFortyItems)
{
    std::vector<CoverTextItem> items(kMaxCoverTextItems - 1);
    CoverLayoutRow row = GetCoverLayoutRows(3, 0)[3];
    ASSERT_EQ(row.kind, 10);
    EXPECT_FALSE(AddCoverTextItems(row, u"a\r\nb", &items));
    EXPECT_EQ(items.size(), kMaxCoverTextItems);
}

TEST_F(CoverLayout, DoubleByteCharactersAreNeverSplit)
{
    qvp::SetSetting("acp", "932");
    // 39 single bytes and one double-byte character: the character starts the second line.
    const std::u16string text = std::u16string(39, u'a') + u"\u3042b";
    const std::vector<std::u16string> lines = SplitTextLines(text, 40, 5);
    const std::vector<std::u16string> expected = {std::u16string(39, u'a'), u"\u3042b"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(CutAnsi("ab\x82\xA0", 3), "ab");
    EXPECT_EQ(CutAnsi("ab\x82\xA0", 4), "ab\x82\xA0");
    qvp::SetSetting("acp", "1252");
}

TEST_F(CoverLayout, DestinationTextsForTheJobMonitor)
{
    const std::u16string name30 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    const std::vector<BYTE> list =
        List(3, {Entry(0, u"0123456789", 0, name30, u""), Entry(0, std::u16string(30, u'7'), 0, u"Short", u""),
                 Entry(0, u"1", 0, u"C", u"")});
    std::string name, number;
    ASSERT_EQ(FormatFaxDestinationTexts(list.data(), list.size(), 0, 3, strings_, &name, &number), 1);
    EXPECT_EQ(name, "ABCDEFGHIJKLMNOPQRST(+2)");
    EXPECT_EQ(number, "0123456789");
    // A number above 28 bytes keeps 25 and takes the count text; a short name takes it at its end.
    ASSERT_EQ(FormatFaxDestinationTexts(list.data(), list.size(), 1, 3, strings_, &name, &number), 1);
    EXPECT_EQ(name, "Short(+2)");
    EXPECT_EQ(number, std::string(25, '7') + "(+2)");
    // One destination: the texts as they are.
    ASSERT_EQ(FormatFaxDestinationTexts(list.data(), list.size(), 0, 1, strings_, &name, &number), 1);
    EXPECT_EQ(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
    EXPECT_EQ(number, "0123456789");

    // An index equal to the count, an entry the list does not hold, and no string 0.
    EXPECT_EQ(FormatFaxDestinationTexts(list.data(), list.size(), 3, 3, strings_, &name, &number), 0);
    const std::vector<BYTE> damaged(list.begin(), list.end() - 1);
    EXPECT_EQ(FormatFaxDestinationTexts(damaged.data(), damaged.size(), 2, 3, strings_, &name, &number), 0);
    EXPECT_EQ(FormatFaxDestinationTexts(list.data(), list.size(), 0, 3, nullptr, &name, &number), 0);
}

// Only the number goes into the count text: whatever else it holds is taken as it stands.
TEST_F(CoverLayout, TheCountTextTakesOnlyTheNumber)
{
    std::ofstream(root_.Path() + "/drive_c/drv/odd_res.dll")
        << R"({"format": "qvresources/1", "strings": {"0": "%s %d %d %n %%"}})";
    HMODULE odd = LoadLibraryExW(u"C:\\drv\\odd_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(odd, nullptr);
    std::string text;
    ASSERT_TRUE(FormatCountText(odd, 7, &text));
    EXPECT_EQ(text, "%s 7 %d %n %%");
    FreeLibrary(odd);
}

}  // namespace
