// A printer's render description pair opened from its driver's dependent files, several models side by side,
// and the description keys of the render side.
#include "support/MapDeviceModelMgr.h"
#include "support/RenderDescriptionFixture.h"
#include "support/SampleManager.h"

namespace qvtest {
namespace {

using json = nlohmann::json;
using DescriptionDataTest = RenderDescriptionTest;

// Closes the pair at the end of the scope, also when a failed ASSERT leaves the test early. A null
// pointer is fine, since CloseDescriptionData accepts it.
struct HeldData {
    DescriptionData* data;
    ~HeldData() { CloseDescriptionData(data); }
};

TEST_F(DescriptionDataTest, TheDependentFileIsFoundInAnyCaseAndItsCompanionIsRequired)
{
    WritePair(MinimalSource(1280), "model");
    // Only the ".ddd" is renamed. Its companion stays "model.cdd", while the name derived from the
    // ".ddd" is "MODEL.cdd", so the companion must be found without regard to case too.
    std::filesystem::rename(DriverPath("model.ddd"), DriverPath("MODEL.DDD"));
    std::ofstream(DriverPath("model.cfg")) << "[Log]\nLog=0\n";
    std::ofstream(DriverPath("notes.txt")) << "x";
    std::ofstream(DriverPath("other.ddd")) << "x";
    // The order of the list matters: a file of another type comes before the description and a
    // second ".ddd" comes after it. The search must skip the first and stop before the last, which
    // holds no valid description.
    HANDLE printer = AddPrinter("Upper", "Upper Driver", {"notes.txt", "MODEL.DDD", "model.cdd", "other.ddd"});
    EXPECT_NE(FindDriverDescriptionFile(printer).find(u"MODEL.DDD"), std::u16string::npos);
    HeldData held{OpenDescriptionData(printer)};
    ASSERT_NE(held.data, nullptr);
    EXPECT_EQ(GetDescriptionFormatLevel(held.data), 1280u);
    // The ".cdd" points back to its ".ddd", and both use the very same string pool object, not
    // equal copies.
    EXPECT_EQ(held.data->cdd->companion, held.data->ddd);
    EXPECT_EQ(held.data->cdd->stringPool, held.data->ddd->stringPool);
    EXPECT_EQ(held.data->ddd->baseName, u"MODEL.cdd");  // the ".ddd" path with its extension replaced

    std::filesystem::remove(DriverPath("model.cdd"));
    // The listed ".ddd" still exists and opened before, so the null result comes from the missing
    // companion alone.
    HANDLE noCompanion = AddPrinter("Alone", "Alone Driver", {"MODEL.DDD"});
    EXPECT_EQ(OpenDescriptionData(noCompanion), nullptr);
    HANDLE none = AddPrinter("None", "None Driver", {"notes.txt"});
    EXPECT_EQ(OpenDescriptionData(none), nullptr);
    EXPECT_EQ(CloseDescriptionData(nullptr), 0);
}

TEST_F(DescriptionDataTest, TwoModelsKeepTheirOwnLevelAndStrings)
{
    // Two models whose pairs lie in different folders, each with a resource library of the same name whose
    // string 42 differs, one at level 1280 and one below 512.
    json high = MinimalSource(1280), low = MinimalSource(511);
    // Both sources get the same properties and paper, so any difference in the records read comes
    // from the level or the folder. The paper's name is string 42 of library 1, which is the first
    // item of property 35.
    for (json* source : {&high, &low}) {
        (*source)["properties"] = {{"35", {"strings.dll"}}};
        (*source)["papers"] = json::array({{{"id", 9},
                                            {"name", {{"library", 1}, {"id", 42}}},
                                            {"size", 1},
                                            {"printable", 1},
                                            {"margins", 1},
                                            {"code2", 7},
                                            {"bypassRule", 1},
                                            {"bypassRange", 1},
                                            {"code3", 5}}});
    }
    std::filesystem::create_directories(DriverPath("high"));
    std::filesystem::create_directories(DriverPath("low"));
    // The base names are equal on purpose: a library remembered by its bare name would give one
    // model the other's strings.
    WritePair(high, "high/model");
    WritePair(low, "low/model");
    WriteStrings("high/strings.dll", {{"42", "High paper"}});
    WriteStrings("low/strings.dll", {{"42", "Low paper"}});
    DescriptionFile highDdd, highCdd, lowDdd, lowCdd;
    ASSERT_EQ(OpenDescriptionPair(WindowsPath("high\\model.ddd"), &highDdd, &highCdd), kDescriptionOk);
    ASSERT_EQ(OpenDescriptionPair(WindowsPath("low\\model.ddd"), &lowDdd, &lowCdd), kDescriptionOk);
    for (int round = 0; round < 2; ++round) {  // the second read comes after the other model was read
        HeldRecord<DescriptionPaperRecord> a, b;
        ASSERT_EQ(ReadDescriptionRecord(TRUE, &highDdd, &highCdd, kDescriptionPaperType, 1, a.Out()), kDescriptionOk);
        ASSERT_EQ(ReadDescriptionRecord(TRUE, &lowDdd, &lowCdd, kDescriptionPaperType, 1, b.Out()), kDescriptionOk);
        EXPECT_EQ(a->name, u"High paper");
        EXPECT_EQ(b->name, u"Low paper");
        EXPECT_EQ(a->bypassRule, 1);
        EXPECT_EQ(a->code3, 5);
        EXPECT_EQ(b->code2, 7);
        // The source sets bypassRule to 1 and code3 to 5 here as well, but a paper below level 512
        // ends with code2, so the later fields stay 0.
        EXPECT_EQ(b->bypassRule, 0);
        EXPECT_EQ(b->code3, 0);
    }
    EXPECT_EQ(highDdd.formatLevel, 1280u);
    EXPECT_EQ(lowDdd.formatLevel, 511u);
    // Each ".cdd" is closed ahead of the ".ddd" it points to.
    for (DescriptionFile* f : {&highCdd, &highDdd, &lowCdd, &lowDdd}) EXPECT_EQ(CloseDescriptionFile(f), 0);
    // Closing a file that is already closed is reported with 1 and does no harm to the test's
    // other files.
    EXPECT_EQ(CloseDescriptionFile(&lowDdd), 1);
}

TEST(DescriptionKeysTest, ValuesCompareExactly)
{
    // Both tables below share this type; for the device modes, colorStatus and color hold the
    // status and value of the mode key.
    struct Case {
        const char* value;  // null: the key is missing
        WORD colorStatus;
        BYTE color;
    };
    // Status 1 means that the key is missing or its text is not recognized. A different case or a
    // trailing blank is enough for that, and the output must then stay as it was.
    const Case colors[] = {{"BW", 0, 1},       {"COLOR", 0, 2},     {"COLORONLY", 0, 18},
                           {"color", 1, 0xEE}, {"COLOR ", 1, 0xEE}, {nullptr, 1, 0xEE}};
    for (const Case& c : colors) {
        MapDeviceModelMgr manager;
        if (c.value) manager.globalAttributes["*RMColorDevice:"] = c.value;
        // No recognized text yields 0xEE, so finding it afterwards proves that the call did not
        // write.
        BYTE kind = 0xEE;
        EXPECT_EQ(GetColorDeviceKind(&manager, &kind), c.colorStatus) << (c.value ? c.value : "(missing)");
        EXPECT_EQ(kind, c.color) << (c.value ? c.value : "(missing)");
    }
    const Case modes[] = {{"PRINTER", 0, 0}, {"DIRECTFAX", 0, 1},  {"PRINTER_WS", 0, 2},
                          {"MF_WS", 0, 3},   {"printer", 1, 0xEE}, {"FAX", 1, 0xEE}};
    for (const Case& c : modes) {
        MapDeviceModelMgr manager;
        manager.globalAttributes["*RMDeviceMode:"] = c.value;
        BYTE mode = 0xEE;
        EXPECT_EQ(GetDeviceModeKey(&manager, &mode), c.colorStatus) << c.value;
        EXPECT_EQ(mode, c.color) << c.value;
    }
    BYTE unchanged = 0xEE;
    EXPECT_EQ(GetColorDeviceKind(nullptr, &unchanged), 1);  // no data manager: the key counts as missing

    MapDeviceModelMgr manager;
    int32_t stream = -7;
    EXPECT_EQ(GetFontStreamSetting(&manager, &stream), 1);
    EXPECT_EQ(stream, -7);
    // Trailing characters make the whole text invalid; the leading 12 is not used.
    manager.globalAttributes["*RMFontStream:"] = "12x";
    EXPECT_EQ(GetFontStreamSetting(&manager, &stream), 1);
    // One more than 16 bits can hold, so a value cut to a WORD would show up as 0.
    manager.globalAttributes["*RMFontStream:"] = "65536";
    EXPECT_EQ(GetFontStreamSetting(&manager, &stream), 0);
    EXPECT_EQ(stream, 65536);
    // A value that would not fit the 256-byte buffer of the setting reader is missing.
    manager.globalAttributes["*RMOkrDLL:"] = std::string(256, 'a');
    std::u16string name = u"kept";
    EXPECT_EQ(GetDescriptionDllName(&manager, 1, &name), 1);
    EXPECT_EQ(name, u"kept");
    // The number passed selects the key: 1 reads the "*RMOkrDLL:" value and 5 reads this one.
    manager.globalAttributes["*RMMMRDLL:"] = "codec.dll";
    EXPECT_EQ(GetDescriptionDllName(&manager, 5, &name), 0);
    EXPECT_EQ(name, u"codec.dll");
    EXPECT_EQ(GetDescriptionDllName(&manager, 2, &name), 1);
}

using DescriptionKeysSampleTest = SampleManagerTest;

TEST_F(DescriptionKeysSampleTest, TheSampleDescriptionNamesTheRenderKeys)
{
    // The starting values differ from the expected ones, so each check also proves that the call
    // wrote its result.
    BYTE kind = 0, mode = 9;
    int32_t stream = 0;
    std::u16string names[3];
    EXPECT_EQ(GetColorDeviceKind(&Manager(), &kind), 0);
    // By the table in ValuesCompareExactly, 2 is the text "COLOR", and the mode 0 below is
    // "PRINTER".
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(GetDeviceModeKey(&Manager(), &mode), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(GetFontStreamSetting(&Manager(), &stream), 0);
    EXPECT_EQ(stream, 2097152);
    EXPECT_EQ(GetDescriptionDllName(&Manager(), 1, &names[0]), 0);
    EXPECT_EQ(GetDescriptionDllName(&Manager(), 4, &names[1]), 0);
    EXPECT_EQ(GetDescriptionDllName(&Manager(), 5, &names[2]), 0);
    EXPECT_EQ(names[0], u"qvokr.dll");
    EXPECT_EQ(names[1], u"qvokrif.dll");
    EXPECT_EQ(names[2], u"qvmmr.dll");
    std::u16string keyPath;
    EXPECT_EQ(BuildDriverDataKeyPath(printer_, &keyPath), 0);
    // The path names no root key and ends with a backslash, so a further key name can be appended
    // directly.
    EXPECT_EQ(keyPath, u"Software\\QV Sample Printer\\");
    EXPECT_TRUE(IsWindowsXpOrLater());
}

}  // namespace
}  // namespace qvtest
