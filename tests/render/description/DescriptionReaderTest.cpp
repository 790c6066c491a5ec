// The render description reader over pairs that the project's compiler writes: the header, the property area,
// record texts, the record types, typed values, and damaged files.
#include <cstring>

#include "support/RenderDescriptionFixture.h"

namespace qvtest {
namespace {

using json = nlohmann::json;

TEST(DescriptionVersionTest, GrammarAndLimits)
{
    struct Case {
        const char* text;
        bool accepted;
        WORD major, minor, build;
    };
    const Case cases[] = {
        {"Model:1.2.3", true, 1, 2, 3},
        {"Model 1.2.3", false, 0, 0, 0},      // no colon
        {"Model:1.2", false, 0, 0, 0},        // ends before the build number
        {"Model:1.2.", false, 0, 0, 0},       // likewise
        {"Model:256.0.0", false, 0, 0, 0},    // major above 255
        {"Model:1.256.0", false, 0, 0, 0},    // minor above 255
        {"Model:1.2.65536", false, 0, 0, 0},  // build above 65535
        {"Model:255-255_65535x", true, 255, 255,
         65535},                       // any one character separates; the build ends at a non-digit
        {"a:b:1.2.3", true, 0, 0, 1},  // after the first colon: no digits (0), "b", no digits (0), ":", build 1
    };
    for (const Case& c : cases) {
        WORD major = 9, minor = 9, build = 9;
        EXPECT_EQ(ParseDescriptionVersion(c.text, std::strlen(c.text), &major, &minor, &build), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(major, c.major) << c.text;
            EXPECT_EQ(minor, c.minor) << c.text;
            EXPECT_EQ(build, c.build) << c.text;
        }
    }
}

using DescriptionReaderTest = RenderDescriptionTest;

TEST_F(DescriptionReaderTest, HeaderReadsTheBigEndianLevelAndPacksTheVersion)
{
    const std::u16string path = WritePair(MinimalSource(1152));
    // The level lies at byte 92, most significant byte first.
    std::ifstream in(DriverPath("model.ddd"), std::ios::binary);
    char bytes[96];
    in.read(bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes + 92, 4), std::string("\x00\x00\x04\x80", 4));
    ASSERT_EQ(OpenPair(path), kDescriptionOk);
    EXPECT_EQ(ddd_.formatLevel, 1152u);
    EXPECT_EQ(ddd_.fileVersion, 0x01020003u);
    EXPECT_EQ(cdd_.formatLevel, 1152u);
    DescriptionHeaderRecord* header = nullptr;
    ASSERT_EQ(ReadDescriptionHeader(&ddd_, &header), kDescriptionOk);
    EXPECT_EQ(header->firstText, u"test");
    EXPECT_EQ(header->modelName, u"Test Model");
    EXPECT_EQ(header->baseName, u"model.cdd");
    DescriptionRecord* record = header;
    EXPECT_EQ(FreeDescriptionRecord(&record, kDescriptionPaperType), kDescriptionBad);  // not its type: kept
    EXPECT_EQ(record, nullptr);
    record = header;
    EXPECT_EQ(FreeDescriptionRecord(&record, -1), kDescriptionOk);
}

TEST_F(DescriptionReaderTest, APairFailsWithoutItsCompanionOrWithABadHeader)
{
    const std::u16string path = WritePair(MinimalSource(1280));
    std::filesystem::remove(DriverPath("model.cdd"));
    EXPECT_EQ(OpenPair(path), kDescriptionBad);
    EXPECT_FALSE(ddd_.loaded);
    EXPECT_EQ(OpenPair(WindowsPath("model")), kDescriptionBad);  // no extension
    EXPECT_EQ(OpenPair(WindowsPath("model.dd")), kDescriptionBad);
    json bad = MinimalSource(1280);
    bad["cddHeader"] = {{"version", "no colon"}};
    EXPECT_EQ(OpenPair(WritePair(bad)), kDescriptionBad);
    EXPECT_FALSE(ddd_.loaded);
    EXPECT_FALSE(cdd_.loaded);
    // The extension is compared without regard to case.
    const std::u16string upper = WritePair(MinimalSource(1280), "UPPER");
    std::filesystem::rename(DriverPath("UPPER.ddd"), DriverPath("UPPER.DDD"));
    EXPECT_EQ(OpenPair(WindowsPath("UPPER.DDD")), kDescriptionOk);
}

TEST_F(DescriptionReaderTest, PropertiesAreFoundPastStoredCountsAndSizes)
{
    // Property 4 (one u16) lies after property 3, whose count is stored: two more items put it 4 bytes later.
    DWORD positions[2] = {};
    const json threes[2] = {json::array(), json::array({7, 8})};
    for (int i = 0; i < 2; ++i) {
        json source = MinimalSource(1280);
        source["properties"] = {{"3", threes[i]}, {"4", 0x1234}, {"27", {5}}, {"35", {"lib.dll", "other.dll"}}};
        ASSERT_EQ(OpenPair(WritePair(source)), kDescriptionOk);
        ASSERT_NE(SeekDescriptionProperty(&ddd_, 4), nullptr);
        positions[i] = ddd_.position;
        ddd_.position = 17;
        EXPECT_EQ(GetPropertyNumber(&ddd_, 4, 2, 0), 0x1234u);
        EXPECT_EQ(ddd_.position, 17u);  // the caller's position survives
        // Index 1 of a property with a stored count of 1 copies item 0.
        WORD item = 0;
        EXPECT_EQ(ReadFixedProperty(&ddd_, 27, 2, 1, &item), kDescriptionOk);
        EXPECT_EQ(item, 5);
        std::u16string text;
        EXPECT_TRUE(GetPropertyText(&ddd_, 35, 1, &text));
        EXPECT_EQ(text, u"other.dll");
        EXPECT_EQ(ReadPropertyText(&ddd_, 35, 2, &text), kDescriptionBad);  // beyond the count
        EXPECT_EQ(SeekDescriptionProperty(&ddd_, 42), nullptr);
        CloseDescriptionFile(&cdd_);
        CloseDescriptionFile(&ddd_);
    }
    EXPECT_EQ(positions[1] - positions[0], 4u);
}

TEST_F(DescriptionReaderTest, ATextPropertyItemOfSizeZeroFails)
{
    json source = MinimalSource(1280);
    source["properties"] = {{"28", {json{{"bytes", ""}}, "second"}}};
    ASSERT_EQ(OpenPair(WritePair(source)), kDescriptionOk);
    std::u16string text = u"old";
    EXPECT_EQ(ReadPropertyText(&ddd_, 28, 0, &text), kDescriptionBad);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(ReadPropertyText(&ddd_, 28, 1, &text), kDescriptionOk);
    EXPECT_EQ(text, u"second");
}

// Property 28 item 0 holds the body 00 01 00 2A 00 00: string 42 of library 1 (property 35 item 0).
json ReferenceSource(const std::string& library)
{
    json source = RenderDescriptionTest::MinimalSource(1280);
    source["properties"] = {{"28", {json{{"bytes", "0001002a0000"}}}}, {"35", {library}}};
    return source;
}

TEST_F(DescriptionReaderTest, AReferenceIsAStringOfTheLibraryOrElseAComplementedText)
{
    WriteStrings("strings.dll", {{"42", "Forty-two"}});
    ASSERT_EQ(OpenPair(WritePair(ReferenceSource("strings.dll"))), kDescriptionOk);
    std::u16string text;
    EXPECT_EQ(ReadPropertyText(&ddd_, 28, 0, &text), kDescriptionOk);
    EXPECT_EQ(text, u"Forty-two");
    CloseDescriptionFile(&cdd_);
    CloseDescriptionFile(&ddd_);

    // Without the library the same body is the complement of FF FE FF D5 FF FF in code page 1252.
    ASSERT_EQ(OpenPair(WritePair(ReferenceSource("missing.dll"))), kDescriptionOk);
    EXPECT_EQ(ReadPropertyText(&ddd_, 28, 0, &text), kDescriptionOk);
    EXPECT_EQ(text, u"\u00FF\u00FE\u00FF\u00D5\u00FF\u00FF");
    EXPECT_EQ(ddd_.stringPool->referencesEnabled, 0u);
    // Once references are off, a library put in place later changes nothing for this pair.
    WriteStrings("missing.dll", {{"42", "Forty-two"}});
    EXPECT_EQ(ReadPropertyText(&ddd_, 28, 0, &text), kDescriptionOk);
    EXPECT_EQ(text, u"\u00FF\u00FE\u00FF\u00D5\u00FF\u00FF");
}

TEST_F(DescriptionReaderTest, LibraryNamesThatLeaveTheFolderAreNotLoaded)
{
    // A bundle one folder up, which a name with a parent part or a separator would reach.
    std::ofstream(DriverPath("../evil.dll"))
        << json{{"format", "qvresources/1"}, {"strings", {{"42", "evil"}}}}.dump();
    for (const char* name : {"..\\evil.dll", "../evil.dll", "C:evil.dll", "sub\\..\\..\\evil.dll"}) {
        ASSERT_EQ(OpenPair(WritePair(ReferenceSource(name))), kDescriptionOk) << name;
        std::u16string text;
        EXPECT_EQ(ReadPropertyText(&ddd_, 28, 0, &text), kDescriptionOk) << name;
        EXPECT_NE(text, u"evil") << name;
        CloseDescriptionFile(&cdd_);
        CloseDescriptionFile(&ddd_);
    }
}

TEST_F(DescriptionReaderTest, ReferencesToFurtherLibrariesUseThePropertyOfTheTextsFile)
{
    WriteStrings("own.dll", {{"7", "own seven"}});
    WriteStrings("second.dll", {{"7", "second seven"}});
    json source = MinimalSource(1280);
    // Library 2 is item 1 of property 35; a name that refers to library 2 itself is not followed.
    source["properties"] = {{"28", {json{{"library", 2}, {"id", 7}}, json{{"library", 3}, {"id", 7}}}},
                            {"35", {"own.dll", "second.dll", json{{"library", 3}, {"id", 1}}}}};
    ASSERT_EQ(OpenPair(WritePair(source)), kDescriptionOk);
    std::u16string text;
    EXPECT_EQ(ReadPropertyText(&ddd_, 28, 0, &text), kDescriptionOk);
    EXPECT_EQ(text, u"second seven");
    EXPECT_EQ(ReadPropertyText(&ddd_, 28, 1, &text), kDescriptionOk);  // decoded as stored, no endless walk
    EXPECT_NE(text, u"second seven");
}

// A pair with papers, bins, media types and fonts at the level, some records in the ".cdd".
json RecordSource(unsigned level)
{
    json source = RenderDescriptionTest::MinimalSource(level);
    source["sizePairs"] = json::array({
        {{"id", 1}, {"first", {2100, 2970}}, {"second", {2101, 2969}}},
        {{"id", 2}, {"first", {1000, 1500}}, {"second", {3000, 4500}}},
        {{"id", 3}, {"first", {40, 41}}, {"second", {42, 43}}, {"file", "cdd"}},
        {{"id", 4}, {"first", {900, 1400}}, {"second", {3048, 12000}}},
    });
    source["papers"] = json::array({
        {{"id", 9},
         {"name", "A4"},
         {"attribute", 3},
         {"size", 1},
         {"printable", 2},
         {"margins", 3},
         {"code1", 11},
         {"code2", 12},
         {"bypassRule", 2},
         {"bypassRange", 4},
         {"code3", 13}},
        {{"id", 262},
         {"name", "Custom"},
         {"size", 1},
         {"printable", 2},
         {"margins", 3},
         {"code1", 21},
         {"code2", 22},
         {"bypassRule", 1},
         {"bypassRange", 0},
         {"file", "cdd"}},
        {{"id", 5}, {"name", "No extent"}, {"size", 1}, {"printable", 99}, {"margins", 3}},
    });
    source["bins"] = json::array({
        {{"id", 257},
         {"name", "Tray 1"},
         {"sizePair", 2},
         {"code", 0x0101},
         {"keys", {9, 1}},
         {"values", {5, 6}},
         {"usable", 1},
         {"secondText", "T1"}},
        {{"id", 300}, {"name", "Lost"}, {"sizePair", 77}},
    });
    source["mediaTypes"] = json::array({{{"id", 2}, {"name", "OHP"}, {"sizePair", 3}, {"usable", 0}}});
    source["fonts"] = json::array({
        {{"id", 1},
         {"name", "Courier"},
         {"secondText", "C.QFM"},
         {"faces", {"Courier New", "Courier"}},
         {"aliases", {"CourierPS"}},
         {"skipped", "aabb"},
         {"data", "00112233"},
         {"number", 4},
         {"values", {{{"kind", 1}, {"value", 1}}, {{"kind", 6}, {"text", "fixed"}}, {{"kind", 2}, {"value", -5}}}}},
        {{"id", 2}, {"name", "Empty face"}, {"faces", {json{{"bytes", ""}}}}},
    });
    return source;
}

TEST_F(DescriptionReaderTest, PaperRecordsResolveTheirSizePairsAndLevelFields)
{
    ASSERT_EQ(OpenPair(WritePair(RecordSource(1280))), kDescriptionOk);
    HeldRecord<DescriptionPaperRecord> paper;
    ASSERT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionPaperType, 1, paper.Out()), kDescriptionOk);
    EXPECT_EQ(paper->id, 9);
    EXPECT_EQ(paper->source, 2);
    EXPECT_EQ(paper->name, u"A4");
    EXPECT_EQ(paper->attribute, 3);
    EXPECT_EQ(paper->paperSize.x, 2100);
    EXPECT_EQ(paper->paperSizeSecond.y, 2969);  // nominal and device sizes differ
    EXPECT_EQ(paper->printableSmallest.x, 1000);
    EXPECT_EQ(paper->printableLargest.y, 4500);
    EXPECT_EQ(paper->marginsFirst.x, 40);  // a size pair that lies in the ".cdd"
    EXPECT_EQ(paper->marginsSecond.y, 43);
    EXPECT_EQ(paper->code1, 11);
    EXPECT_EQ(paper->code2, 12);
    EXPECT_EQ(paper->bypassRule, 2);
    EXPECT_EQ(paper->bypassLargest.x, 3048);
    EXPECT_EQ(paper->code3, 13);
    const DescriptionPair *first = nullptr, *second = nullptr;
    EXPECT_EQ(GetPaperRecordParts(paper.record, &first, &second), kDescriptionOk);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->x, 42);

    // The custom paper lies in the ".cdd" and has no bypass range; it is also found by its own position.
    ASSERT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionPaperType, kDescriptionCustomPaperPosition,
                                    paper.Out()),
              kDescriptionOk);
    EXPECT_EQ(paper->id, 262);
    EXPECT_EQ(paper->source, 1);
    EXPECT_EQ(paper->owner, &cdd_);
    EXPECT_EQ(paper->name, u"Custom");
    EXPECT_EQ(paper->bypassRule, 1);
    EXPECT_EQ(paper->bypassSmallest.x, 0);
    EXPECT_EQ(paper->bypassLargest.y, 0);

    // Size pair 2 of the third paper names no record: status 2 and no record.
    EXPECT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionPaperType, 3, paper.Out()), kDescriptionNotFound);
    EXPECT_EQ(paper.record, nullptr);
    EXPECT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionPaperType, 4, paper.Out()), kDescriptionNotFound);
    EXPECT_EQ(ReadDescriptionRecordById(TRUE, &ddd_, &cdd_, kDescriptionPaperType, 10, paper.Out()),
              kDescriptionNotFound);
    EXPECT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, 12, 1, paper.Out()), kDescriptionNotFound);  // empty type
    EXPECT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, 2, 1, paper.Out()), kDescriptionNotFound);   // no slot
}

TEST_F(DescriptionReaderTest, BelowLevel512APaperEndsWithCode2)
{
    // The compiler writes no bypass fields at level 511, so the reader must not look for them: the record
    // after the first paper is still found in place.
    ASSERT_EQ(OpenPair(WritePair(RecordSource(511))), kDescriptionOk);
    HeldRecord<DescriptionPaperRecord> paper;
    ASSERT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionPaperType, 1, paper.Out()), kDescriptionOk);
    EXPECT_EQ(paper->code2, 12);
    EXPECT_EQ(paper->bypassRule, 0);
    EXPECT_EQ(paper->bypassLargest.x, 0);
    EXPECT_EQ(paper->code3, 0);
    HeldRecord<DescriptionBinRecord> bin;
    ASSERT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionBinType, 1, bin.Out()), kDescriptionOk);
    EXPECT_EQ(bin->usable, 0);
    EXPECT_TRUE(bin->secondText.empty());
}

TEST_F(DescriptionReaderTest, BinsAndMediaTypesCarryListsAndTheirSizePair)
{
    ASSERT_EQ(OpenPair(WritePair(RecordSource(1024))), kDescriptionOk);
    HeldRecord<DescriptionBinRecord> bin;
    WORD type = 0;
    const WORD tray = 257;
    ASSERT_EQ(FindDescriptionRecordForItem(FALSE, &ddd_, &cdd_, 32770, &tray, bin.Out(), &type), kDescriptionOk);
    EXPECT_EQ(type, kDescriptionBinType);
    EXPECT_EQ(bin->name, u"Tray 1");
    EXPECT_EQ(bin->code, 0x0101);
    EXPECT_EQ(bin->keys, (std::vector<WORD>{9, 1}));
    EXPECT_EQ(bin->values, (std::vector<WORD>{5, 6}));
    EXPECT_EQ(bin->usable, 1);
    EXPECT_EQ(bin->secondText, u"T1");
    EXPECT_EQ(bin->first.x, 1000);
    EXPECT_EQ(bin->second.y, 4500);
    // A bin whose size pair is missing is not returned.
    const WORD lost = 300;
    EXPECT_EQ(FindDescriptionRecordForItem(FALSE, &ddd_, &cdd_, 32770, &lost, bin.Out(), &type),
              kDescriptionNotFound);
    EXPECT_EQ(bin.record, nullptr);
    const WORD ohp = 2;
    ASSERT_EQ(FindDescriptionRecordForItem(FALSE, &ddd_, &cdd_, 32771, &ohp, bin.Out(), &type), kDescriptionOk);
    EXPECT_EQ(type, kDescriptionMediaType);
    EXPECT_EQ(bin->first.y, 41);
    EXPECT_EQ(FindDescriptionRecordForItem(FALSE, &ddd_, &cdd_, 16, &ohp, bin.Out(), &type), kDescriptionNotFound);
}

TEST_F(DescriptionReaderTest, FontRecordsByPositionFullAndPartial)
{
    ASSERT_EQ(OpenPair(WritePair(RecordSource(1024))), kDescriptionOk);
    HeldRecord<DescriptionFontRecord> font;
    EXPECT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionFontType, 0, font.Out()), kDescriptionBad);
    EXPECT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionFontType, 3, font.Out()), kDescriptionNotFound);
    ASSERT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionFontType, 1, font.Out()), kDescriptionOk);
    EXPECT_EQ(font->name, u"Courier");
    EXPECT_EQ(font->secondText, u"C.QFM");
    EXPECT_EQ(font->faceNames, (std::vector<std::u16string>{u"Courier New", u"Courier"}));
    EXPECT_EQ(font->aliasNames, (std::vector<std::u16string>{u"CourierPS"}));
    EXPECT_EQ(font->fontData, (std::vector<BYTE>{0x00, 0x11, 0x22, 0x33}));
    EXPECT_EQ(font->fontDataLength, 4u);
    EXPECT_EQ(font->number, 4);
    ASSERT_EQ(font->values.size(), 3u);
    EXPECT_EQ(font->values[0].slot[0], 1);
    EXPECT_TRUE(font->values[1].owned);
    EXPECT_EQ(font->values[1].text, u"fixed");
    int16_t signedValue = 0;
    std::memcpy(&signedValue, font->values[2].slot, 2);
    EXPECT_EQ(signedValue, -5);
    ASSERT_EQ(ReadDescriptionRecord(FALSE, &ddd_, &cdd_, kDescriptionFontType, 1, font.Out()), kDescriptionOk);
    EXPECT_TRUE(font->fontData.empty());
    EXPECT_EQ(font->number, 4);  // the block was skipped, the fields after it read
    // A face name of length 0 makes the record unreadable.
    EXPECT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionFontType, 2, font.Out()), kDescriptionBad);
}

// Reads the typed value at the start of a file made of the bytes.
struct TypedValueCase {
    const char* name;
    std::vector<BYTE> bytes;
    WORD status;
    DWORD endPosition;
};

TEST(DescriptionTypedValueTest, SizesMustFitTheirKind)
{
    const TypedValueCase cases[] = {
        {"switch with stored size 4 takes one byte", {1, 4, 0, 1, 9, 9, 9}, kDescriptionOk, 4},
        {"number of kind 10 takes four bytes", {10, 1, 0, 1, 2, 3, 4}, kDescriptionOk, 7},
        {"kind 3 of size 2", {3, 2, 0, 7, 0}, kDescriptionOk, 5},
        {"kind 3 of size 8 is refused", {3, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8}, kDescriptionBad, 3},
        {"kind 4 of size 2 is refused", {4, 2, 0, 1, 2}, kDescriptionBad, 3},
        {"an unknown kind larger than the slot",
         {9, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         kDescriptionBad,
         15},
        {"an empty value", {5, 0, 0}, kDescriptionOk, 3},
        {"a value past the end", {5, 4, 0, 1, 2}, kDescriptionBad, 3},
    };
    for (const TypedValueCase& c : cases) {
        DescriptionFile file;
        file.data = c.bytes;
        file.size = static_cast<DWORD>(c.bytes.size());
        file.loaded = 1;
        DescriptionInlineValue value;
        EXPECT_EQ(ReadInlineTypedValue(&file, &value), c.status) << c.name;
        EXPECT_EQ(file.position, c.endPosition) << c.name;
    }
}

// Every record and property of the pair, as a reader of any kind would ask for them; true when nothing failed.
bool ReadEverything(DescriptionFile* ddd, DescriptionFile* cdd)
{
    bool clean = true;
    for (WORD type : {kDescriptionBinType, kDescriptionMediaType, kDescriptionPaperType, kDescriptionFontType,
                      kDescriptionSizePairType}) {
        for (WORD p = 1; p < 64; ++p) {
            DescriptionRecord* record = nullptr;
            const WORD s = ReadDescriptionRecord(TRUE, ddd, cdd, type, p, &record);
            FreeDescriptionRecord(&record, -1);
            if (s == kDescriptionNotFound) break;
            if (s != kDescriptionOk) {
                EXPECT_TRUE(s == kDescriptionBad || s == kDescriptionNoMemory) << s;
                clean = false;
                break;
            }
        }
    }
    for (WORD p = 0; p < kDescriptionPropertyCount; ++p) {
        std::u16string text;
        GetPropertyText(ddd, p, 0, &text);
        GetPropertyNumber(ddd, p, 4, 0);
    }
    return clean;
}

// The pair held in memory from exactly these bytes, as OpenDescriptionPair leaves it (the reader sees no byte
// beyond them); false when a header is rejected.
bool HoldPairBytes(const std::vector<uint8_t>& dddBytes, const std::vector<uint8_t>& cddBytes, DescriptionFile* ddd,
                   DescriptionFile* cdd)
{
    ddd->data = dddBytes;
    cdd->data = cddBytes;
    ddd->size = static_cast<DWORD>(dddBytes.size());
    cdd->size = static_cast<DWORD>(cddBytes.size());
    ddd->loaded = cdd->loaded = 1;
    ddd->stringPool = cdd->stringPool = new StringPool;
    ddd->stringPool->libraryFolder = u"C:\\nowhere\\";
    cdd->companion = ddd;
    return LoadDescriptionVersion(ddd) == kDescriptionOk && LoadDescriptionVersion(cdd) == kDescriptionOk;
}

TEST_F(DescriptionReaderTest, EveryTruncationOfEitherFileFailsCleanly)
{
    const qvhost::CompiledDescription whole = qvhost::CompileDescription(RecordSource(1280));
    for (int file = 0; file < 2; ++file) {
        const std::vector<uint8_t>& bytes = file == 0 ? whole.ddd : whole.cdd;
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            std::vector<uint8_t> ddd = whole.ddd, cdd = whole.cdd;
            (file == 0 ? ddd : cdd).resize(cut);
            const bool opened = HoldPairBytes(ddd, cdd, &ddd_, &cdd_);
            EXPECT_EQ(opened, cut >= 160) << file << " " << cut;  // the header ends with the model name at 160
            if (opened) ReadEverything(&ddd_, &cdd_);
            CloseDescriptionFile(&cdd_);
            CloseDescriptionFile(&ddd_);
        }
    }
}

// Byte positions of the compiled pair, found from its layout (header 224 bytes, then the property area).
DWORD U32At(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<DWORD>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24);
}
void PutU32(std::vector<uint8_t>* b, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(std::vector<uint8_t>* b, size_t at, WORD v)
{
    (*b)[at] = static_cast<uint8_t>(v);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST_F(DescriptionReaderTest, DamagedOffsetsAndCountsGiveAStatus)
{
    const qvhost::CompiledDescription whole = qvhost::CompileDescription(RecordSource(1280));
    const size_t directory = 228 + U32At(whole.ddd, 224);
    // The paper slot is the 9th of the directory (types 3, 4, 5, 6, 17, 7, 8, 9, 10).
    const size_t paperSlot = directory + 6 + 7 * 8 + 3;
    const size_t paperBlock = U32At(whole.ddd, paperSlot);
    const size_t firstPaperEntry = paperBlock + 6;
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>*)> apply;
        WORD status;
    };
    const Damage damages[] = {
        {"directory offset past the end", [](auto* b) { PutU32(b, 224, 0xFFFFFFF0); }, kDescriptionBad},
        {"type block past the end", [&](auto* b) { PutU32(b, paperSlot, 0x7FFFFFFF); }, kDescriptionBad},
        {"entry count too large", [&](auto* b) { PutU16(b, paperBlock + 4, 0xFFFF); }, kDescriptionOk},
        {"record offset past the end", [&](auto* b) { PutU32(b, firstPaperEntry + 3, 0x00FFFFFF); }, kDescriptionBad},
        {"record at the file's last byte",
         [&](auto* b) { PutU32(b, firstPaperEntry + 3, static_cast<DWORD>(b->size() - 1)); }, kDescriptionBad},
        {"type block is the directory itself", [&](auto* b) { PutU32(b, paperSlot, static_cast<DWORD>(directory)); },
         kDescriptionNotFound},
        {"record points at the directory",
         [&](auto* b) { PutU32(b, firstPaperEntry + 3, static_cast<DWORD>(directory)); }, kDescriptionNotFound},
        {"text length past the end", [&](auto* b) { PutU16(b, U32At(*b, firstPaperEntry + 3) + 6, 0xFFFF); },
         kDescriptionBad},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> ddd = whole.ddd;
        d.apply(&ddd);
        WriteBytes("damaged.ddd", ddd);
        WriteBytes("damaged.cdd", whole.cdd);
        ASSERT_EQ(OpenPair(WindowsPath("damaged.ddd")), kDescriptionOk) << d.name;
        HeldRecord<DescriptionPaperRecord> paper;
        EXPECT_EQ(ReadDescriptionRecord(TRUE, &ddd_, &cdd_, kDescriptionPaperType, 1, paper.Out()), d.status)
            << d.name;
        ReadEverything(&ddd_, &cdd_);
        CloseDescriptionFile(&cdd_);
        CloseDescriptionFile(&ddd_);
    }
}

}  // namespace
}  // namespace qvtest
