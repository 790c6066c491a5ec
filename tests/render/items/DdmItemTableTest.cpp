// The item table against the runs of ids and kinds it was written from, id by id, and the model default sets
// against their documented values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "render/items/DdmItemTable.h"
#include "render/items/DdmItems.h"
#include "render/pdev/RenderPdev.h"

namespace {

// The runs as the documentation writes them: "FIRST-LAST: ID:KIND, FIRST-LAST:KIND(LENGTH), ..." per range,
// or "all kind K".
const char* const kDocumentedRuns[] = {
    "1-25: 1:6(64), 2-5:3, 6:5, 7-13:2, 14:5, 15-18:2, 19:6(64), 20-21:2, 22-25:5",
    "257-303: 257-258:3, 259:6(64), 260-261:5, 262-272:3, 273:5, 274-285:2, 286-288:3, 291-296:3, 297-298:6(66), 299:6(130), 300:3, 301:5, 302-303:3",
    "304-351: 304:9(92), 305:6(64), 306-307:10, 308:8, 309-311:10, 312-318:8, 319:10, 320-328:3, 329:6(49), 330-336:3, 338:6(18), 339:3, 340:6(18), 341-345:3, 346:8, 348-351:3",
    "352-399: 352-356:3, 357:9(92), 358:6(64), 359-360:10, 361:8, 362-364:10, 365-371:8, 372:10, 373:5, 374-375:6(258), 376-377:3, 379-391:3, 392-399:5",
    "400-447: 400-403:5, 404-414:3, 435-436:6(10), 437-447:8",
    "448-483: 448-452:8, 453:3, 454-455:8, 456:3, 457-459:8, 460-461:2, 462:5, 463-467:8, 468-470:3, 471:8, 472:3, 473-474:8, 475:3, 476:8, 477:5, 478:3, 479-480:8, 481-483:3",
    "1281-1376: 1281-1283:1, 1284:5, 1285-1295:1, 1296-1302:8, 1303-1321:1, 1322:3, 1323-1331:1, 1332:3, 1333-1376:1",
    "1793-1887: 1793-1794:3, 1795:6(258), 1796:3, 1797:6(82), 1798:6(166), 1799:6(522), 1800-1804:3, 1805:6(10), 1806:6(58), 1807-1812:3, 1813:6(10), 1814-1815:3, 1816:6(120), 1817-1818:6(42), 1819-1820:6(82), 1821:6(418), 1822-1823:6(62), 1824:3, 1825-1828:4, 1829:6(256), 1830:6(258), 1831:6(50), 1832-1833:6(258), 1834-1853:3, 1854:6(2), 1855:5, 1856:3, 1857:6(522), 1858:6(58), 1859-1860:3, 1861-1862:8, 1863-1864:2, 1865:6(58), 1866-1867:3, 1868:6(62), 1869-1875:5, 1876:6(258), 1877:6(50), 1878:2, 1879:5, 1880:8",
    "2305-2560: all kind 1",
    "4097-4371: 4097-4160:1, 4353-4363:8, 4364-4366:3, 4367-4369:8, 4370-4371:3",
    "4609-4640: all kind 1",
    "5121-5215: 5121:6(66), 5123:3, 5126-5127:3, 5129:6(50), 5130:6(10), 5131-5132:3, 5134-5137:3, 5138:8, 5141:6(12), 5142:3, 5143:6(12), 5144-5146:3, 5147:6(258), 5148:6(26), 5149:8, 5150:6(66), 5152:6(26), 5153:8, 5155-5157:3, 5159-5161:6(34), 5162-5165:8, 5166-5167:6(66), 5168-5173:1, 5174:6(66), 5175:6(34), 5176:6(66), 5177:8, 5178:3, 5179-5180:6(50), 5181-5182:6(34), 5183:8, 5184:6(50), 5185:6(34), 5186:1, 5187-5198:3, 5199-5201:1, 5202:8, 5203:1, 5204-5206:8, 5207:6(26), 5208-5209:6(346)",
    "5633-8216: 5633-5642:3, 5643-5647:6(30), 5648:1, 5649:3, 5650:1, 5651:3, 5652:8, 5653-5654:3, 5889-5928:3, 5929-5948:6(64), 6145-6324:3, 6401-6420:6(50), 8201:1, 8202-8204:3, 8205:5, 8206:1, 8207:5, 8208:3, 8209:6(44), 8210:3, 8211:8, 8212:6(66), 8213:6(84), 8214:8, 8215:3",
};

// The length is the number in parentheses after the kind, and 0 for a run that has none.
struct DocumentedItem {
    int kind;
    int length;
};

// Parses the documented runs into id -> kind and length.
std::map<int, DocumentedItem> ParseDocumentedRuns()
{
    // A repeated id overwrites its earlier entry, so two overlapping runs would leave the map
    // smaller than the count the first test expects.
    std::map<int, DocumentedItem> items;
    for (const char* line : kDocumentedRuns) {
        char* cursor = nullptr;
        // Each strtol leaves the cursor on the character that stopped it: for "1-25: 1:6(64)" the
        // first stops on the dash, which the + 1 below steps over, and the second on the colon.
        long rangeFirst = std::strtol(line, &cursor, 10);
        long rangeLast = std::strtol(cursor + 1, &cursor, 10);
        cursor += 2;  // ": "
        // This form has no separate runs: every id from the first to the last of the range gets
        // the one kind, without gaps and with length 0.
        if (std::strncmp(cursor, "all kind ", 9) == 0) {
            int kind = std::atoi(cursor + 9);
            for (long id = rangeFirst; id <= rangeLast; ++id) items[static_cast<int>(id)] = {kind, 0};
            continue;
        }
        // One run per pass. In "257-258:3, 259:6(64)" the first pass reads 257, 258 and kind 3 and
        // stops on the comma; the second has no dash, so first and last are both 259. The last run
        // ends on the terminating zero, which ends the loop.
        while (*cursor) {
            long first = std::strtol(cursor, &cursor, 10);
            long last = first;
            if (*cursor == '-') last = std::strtol(cursor + 1, &cursor, 10);
            int kind = static_cast<int>(std::strtol(cursor + 1, &cursor, 10));
            int length = 0;
            // The comma operator puts both steps under the if: the number is read, then the cursor
            // moves over the closing parenthesis. Without that move the check for a comma would
            // fail and the next run would be parsed from the wrong place.
            if (*cursor == '(') length = static_cast<int>(std::strtol(cursor + 1, &cursor, 10)), ++cursor;
            // A run written under the wrong range is reported with its line, but parsing goes on.
            EXPECT_TRUE(first >= rangeFirst && last <= rangeLast) << line;
            for (long id = first; id <= last; ++id) items[static_cast<int>(id)] = {kind, length};
            if (*cursor == ',') cursor += 2;
        }
    }
    return items;
}

TEST(DdmItemTable, ListsExactlyTheDocumentedIdsWithTheirKindsAndLengths)
{
    const std::map<int, DocumentedItem> documented = ParseDocumentedRuns();
    EXPECT_EQ(documented.size(), 1158u);
    EXPECT_EQ(Qvrend::CountDdmItems(), 1158u);
    // The counter is an int because a 16-bit one would wrap after 0xFFFF and never end the loop.
    for (int id = 0; id <= 0xFFFF; ++id) {
        const Qvrend::DdmItemRun* run = Qvrend::FindDdmItemRun(static_cast<Qvrend::DdmId>(id));
        auto found = documented.find(id);
        // Ids in the gaps inside a range, such as 289 and 290 between the runs 286-288 and
        // 291-296, must have no run either.
        if (found == documented.end()) {
            EXPECT_EQ(run, nullptr) << id;
            continue;
        }
        // This has to be an ASSERT, since the run is dereferenced next.
        ASSERT_NE(run, nullptr) << id;
        EXPECT_EQ(run->kind, found->second.kind) << id;
        EXPECT_EQ(run->length, found->second.length) << id;
    }
    size_t ranges = 0;
    Qvrend::GetDdmItemRanges(&ranges);
    // One range for each line of the documented runs.
    EXPECT_EQ(ranges, 13u);
}

TEST(DdmItemTable, ResolvesSizesByKind)
{
    // The size follows from the kind alone, while the length is passed on from the run: items 1
    // and 1799 are both of kind 6 and take 8 bytes, although their lengths are 64 and 522. The
    // null record shows that the table is enough to resolve an item.
    struct Case {
        Qvrend::DdmId id;
        uint16_t kind;
        uint32_t size;
        uint32_t length;
    } cases[] = {
        {7, 2, 2, 0},   {2, 3, 2, 0},    {1825, 4, 4, 0}, {6, 5, 4, 0},    {1, 6, 8, 64},   {1799, 6, 8, 522},
        {308, 8, 1, 0}, {304, 9, 8, 92}, {306, 10, 4, 0}, {1281, 1, 4, 0}, {8215, 3, 2, 0}, {5208, 6, 8, 346},
    };
    for (const Case& c : cases) {
        Qvrend::DdmItemInfo info = Qvrend::ResolveDdmItem(nullptr, c.id);
        EXPECT_TRUE(info.known) << c.id;
        EXPECT_EQ(info.kind, c.kind) << c.id;
        EXPECT_EQ(info.size, c.size) << c.id;
        EXPECT_EQ(info.length, c.length) << c.id;
    }
    // 289 lies in a gap inside a range, 29253 beyond the last range.
    EXPECT_FALSE(Qvrend::ResolveDdmItem(nullptr, 289).known);
    EXPECT_FALSE(Qvrend::ResolveDdmItem(nullptr, 29253).known);
}

// Reads a default as a number of its kind's width. The id must be a listed one, because its run
// supplies the kind.
uint32_t NumberDefault(Qvrend::DdmId id, Qvrend::DdmVariant variant)
{
    const Qvrend::DdmItemRun* run = Qvrend::FindDdmItemRun(id);
    const void* location = Qvrend::GetDdmDefaultLocation(id, run->kind, variant);
    // Zeroed first, because kinds 2 and 3 fill only two bytes and kind 8 only one; the rest must
    // be zero for the comparison with a 32-bit number.
    uint32_t value = 0;
    std::memcpy(&value, location, run->kind == 2 || run->kind == 3 ? 2 : run->kind == 8 ? 1 : 4);
    return value;
}

// For items of kind 6 only. The default's location holds a pointer to the text, not the
// characters, so the pointer is copied out first. It must not be null, even for an empty default
// such as item 297, because the returned string is built from it.
std::u16string TextDefault(Qvrend::DdmId id, Qvrend::DdmVariant variant)
{
    const char16_t* text = nullptr;
    std::memcpy(&text, Qvrend::GetDdmDefaultLocation(id, 6, variant), sizeof text);
    return text;
}

TEST(DdmItemTable, HoldsTheDocumentedDefaultsOfBothModels)
{
    using Qvrend::DdmVariant;
    // The models differ only in items 15, 20, 21, 270, 5137 and 8205; equal pairs check that both
    // sets hold the shared values. Items 5889, 5908, 5909 and 5928 are the ends of two blocks of
    // twenty within one run: 2100 through the first, 2970 through the second.
    struct Case {
        Qvrend::DdmId id;
        uint32_t color;
        uint32_t mono;
    } numbers[] = {
        {2, 1025, 1025},
        {3, 21040, 21040},
        {257, 21040, 21040},
        {1793, 21040, 21040},
        {8204, 21040, 21040},
        {4, 220, 220},
        {5, 1384, 1384},
        {6, 125959955, 125959955},
        {7, 1, 1},
        {12, 1, 1},
        {16, 1, 1},
        {18, 1, 1},
        {8, 9, 9},
        {9, 2970, 2970},
        {10, 2100, 2100},
        {11, 100, 100},
        {13, 15, 15},
        {15, 2, 1},
        {17, 3, 3},
        {20, 300, 600},
        {21, 300, 600},
        {22, 1, 1},
        {23, 1, 1},
        {24, 1, 1},
        {270, 0, 1},
        {293, 2, 2},
        {306, 72, 72},
        {307, 700, 700},
        {346, 11, 11},
        {359, 9, 9},
        {360, 700, 700},
        {5137, 1, 3},
        {5889, 2100, 2100},
        {5908, 2100, 2100},
        {5909, 2970, 2970},
        {5928, 2970, 2970},
        {8205, 0x01020008, 0x01010904},
    };
    for (const Case& c : numbers) {
        EXPECT_EQ(NumberDefault(c.id, DdmVariant::Color), c.color) << c.id;
        EXPECT_EQ(NumberDefault(c.id, DdmVariant::Monochrome), c.mono) << c.id;
    }
    // The expected texts are strings, so the comparison is by content and not by address. Items
    // 5929 and 5948 are the ends of a run of twenty names whose number is the id less 5928, giving
    // 1 and 20. Items 5121 and 5150 are empty for the colour model only.
    struct TextCase {
        Qvrend::DdmId id;
        std::u16string color;
        std::u16string mono;
    } texts[] = {
        {1, u"QV Corvane Color 1", u"QV Corvane 3"},
        {259, u"QV Corvane Color 1", u"QV Corvane 3"},
        {19, u"A4", u"A4"},
        {358, u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"},
        {1829, u"C:\\Velquist\\form", u"C:\\Velquist\\form"},
        {5121, u"", u"UnknownUser"},
        {5150, u"", u"UnknownUser"},
        {5929, u"\u30E6\u30FC\u30B6\u30FC\u5B9A\u7FA91", u"\u30E6\u30FC\u30B6\u30FC\u5B9A\u7FA91"},
        {5948, u"\u30E6\u30FC\u30B6\u30FC\u5B9A\u7FA920", u"\u30E6\u30FC\u30B6\u30FC\u5B9A\u7FA920"},
        {297, u"", u""},
    };
    for (const TextCase& c : texts) {
        EXPECT_EQ(TextDefault(c.id, DdmVariant::Color), c.color) << c.id;
        EXPECT_EQ(TextDefault(c.id, DdmVariant::Monochrome), c.mono) << c.id;
    }
}

}  // namespace
