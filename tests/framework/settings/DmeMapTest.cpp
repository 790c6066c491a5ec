// The DEVMODE emulation map: reading the ".cfg" file's section "DME,1", mapping DEVMODE values and fields,
// and the map the device-model manager keeps for its printer.
#include "framework/settings/DmeMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "support/DescriptionFixture.h"
#include "support/SampleFiles.h"
#include "support/TempRoot.h"

namespace Qvpf {
namespace {

class DmeMapTest : public qvtest::RootedTest {
protected:
    // A configuration file of the given text; answers its path.
    std::u16string Config(const std::string& text, const std::string& name = "driver.cfg")
    {
        std::string path = root_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return qvp::ToUtf16(path);
    }
    // A map of the section's lines.
    ScopedDmeMap Section(const std::string& lines) { return LoadDmeMap(Config("[DME,1]\n" + lines).c_str()); }

    static const DmeEntry& At(const ScopedDmeMap& map, int index) { return map->entries[static_cast<size_t>(index)]; }
    // The driver value of a DEVMODE value, or a marker when the entry refuses.
    static int64_t Map(const ScopedDmeMap& map, int index, uint32_t value)
    {
        uint32_t mapped = 0;
        return DmeMapValue(&At(map, index), value, &mapped) == DME_OK ? int64_t{mapped} : -100;
    }
    static int16_t Merge(const ScopedDmeMap& map, int index)
    {
        int16_t merge = 0;
        EXPECT_EQ(DmeGetMerge(map.get(), index, &merge), DME_OK);
        return merge;
    }
};

// The sample's map, worked out by hand from its lines: bin lines swap the DMBIN_LOWER and DMBIN_MIDDLE
// trays and add two more, media lines add four Windows values.
TEST_F(DmeMapTest, TheSampleConfigurationMapsBinsMediaAndFields)
{
    std::string path = root_.Path() + "/qvsample.cfg";
    std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/qvsample.cfg", path);
    ScopedDmeMap map = LoadDmeMap(qvp::ToUtf16(path).c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->sectionFound, 1u);
    EXPECT_EQ(map->emulationSwitch, 0);
    EXPECT_EQ(map->entryCount, 6);

    const uint16_t ids[] = {6, 18, 14, 13, 24, 15};
    for (int i = 0; i < kDmeEntryCount; ++i) {
        EXPECT_EQ(At(map, i).id, ids[i]) << i;
        EXPECT_EQ(At(map, i).changed, 1) << i;
    }
    EXPECT_EQ(Merge(map, DmeEntry_Collate), 2);
    EXPECT_EQ(Merge(map, DmeEntry_Resolution), 0);
    EXPECT_EQ(Merge(map, DmeEntry_Bin), 1);
    EXPECT_EQ(Merge(map, DmeEntry_Media), 1);
    EXPECT_EQ(At(map, DmeEntry_Resolution).mode, 1);
    EXPECT_EQ(At(map, DmeEntry_Color).mode, 2);

    struct Case {
        int entry;
        uint32_t value;
        int64_t driver;
    };
    const Case cases[] = {
        {DmeEntry_Bin, 1, 1},       {DmeEntry_Bin, 2, 3},     {DmeEntry_Bin, 3, 2},
        {DmeEntry_Bin, 15, 7},      {DmeEntry_Bin, 5, 4},     {DmeEntry_Bin, 4, 4},
        {DmeEntry_Bin, 8, 7},  // unmapped: bin.default
        {DmeEntry_Media, 1, 513},   {DmeEntry_Media, 3, 514}, {DmeEntry_Media, 2, 516},
        {DmeEntry_Media, 256, 526}, {DmeEntry_Media, 7, 7},  // unmapped, no default: kept
        {DmeEntry_Collate, 0, 0},   {DmeEntry_Collate, 1, 1}, {DmeEntry_Resolution, 600, -100},
        {DmeEntry_Color, 2, -100},  // no mapping list
    };
    for (const Case& c : cases) EXPECT_EQ(Map(map, c.entry, c.value), c.driver) << c.entry << " " << c.value;

    std::vector<DmeBinPair> pairs;
    ASSERT_EQ(DmeGetChangedBinMappings(map.get(), &pairs), DME_OK);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const DmeBinPair& p : pairs) got.emplace_back(p.driverValue, p.windowsValue);
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 3}, {3, 2}, {7, 15}, {4, 5}}));

    // fields.MEDIATYPE=2 adds, fields.DITHERTYPE=1 removes; collate merge 2 keeps DM_COLLATE for an uncollated
    // DEVMODE only; resolution merge 0 clears, bin and media merge 1 set.
    DWORD fields = 0;
    const DWORD in = DM_DITHERTYPE | DM_PRINTQUALITY | DM_YRESOLUTION | DM_ORIENTATION;
    ASSERT_EQ(DmeComputeFields(map.get(), in, 0, &fields), DME_OK);
    EXPECT_EQ(fields, 0x2008201u);
    ASSERT_EQ(DmeComputeFields(map.get(), in | DM_COLLATE, 1, &fields), DME_OK);
    EXPECT_EQ(fields, 0x2000201u);

    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmCollate = 1;
    dm.dmDefaultSource = 2;
    dm.dmMediaType = 256;
    ASSERT_EQ(DmeMapDevmodeFields(map.get(), &dm), DME_OK);
    EXPECT_EQ(dm.dmCollate, 1);
    EXPECT_EQ(dm.dmDefaultSource, 3);
    EXPECT_EQ(dm.dmMediaType, 526u);
}

TEST_F(DmeMapTest, LinesFollowTheRulesOfTheFile)
{
    struct Case {
        const char* lines;
        int entry;
        uint32_t value;
        int64_t driver;
    };
    const Case cases[] = {
        {"bin.TRAY1=14\n", DmeEntry_Bin, 14, 1},
        {"bin.TRAY1=14\n", DmeEntry_Bin, 99, 99},                // unmapped and no default: kept
        {"bin.TRAY1=14\nbin.default=7\n", DmeEntry_Bin, 99, 7},  // ... unless the default is set
        {"bin.WindowsValue=1\n", DmeEntry_Bin, 8, 1},            // built-in pairs
        {"bin.WindowsValue=1\n", DmeEntry_Bin, 9, 1},
        {"bin.WindowsValue=1\n", DmeEntry_Bin, 14, 1},
        {"bin.WindowsValue=1\n", DmeEntry_Bin, 5, 4},
        {"bin.WindowsValue=1\n", DmeEntry_Bin, 11, 4},       // the first pair for 11 is {4, 11}
        {"media.WindowsValue=1\n", DmeEntry_Media, 2, 515},  // the first pair for 2
        {"BIN.TRAY1=3\n", DmeEntry_Bin, 3, 1},               // keys without regard to case
        {"bin.tray1=0X1f\n", DmeEntry_Bin, 31, 1},           // upper-case hexadecimal prefix
        {"bin.TRAY1_LARGE=40\n", DmeEntry_Bin, 40, 272},     // "TRAY1" does not match "TRAY1_LARGE"
        {"bin.TRAY1=4294967310\n", DmeEntry_Bin, 14, 1},     // 32 bits, wrapping
        {"collate.COLLATE_TRUE=7\n", DmeEntry_Collate, 7, 1},
        {"collate.default=9\n", DmeEntry_Collate, 5, 9},
    };
    for (const Case& c : cases) {
        ScopedDmeMap map = Section(c.lines);
        ASSERT_NE(map, nullptr) << c.lines;
        EXPECT_EQ(Map(map, c.entry, c.value), c.driver) << c.lines << " value " << c.value;
    }
    // Empty, signed, bare "0x" and other malformed values count as absent.
    for (const char* lines : {"bin.TRAY1=\n", "bin.TRAY1=-1\n", "bin.TRAY1=0x\n", "bin.TRAY1=1 2\n",
                              "bin.TRAY1=0x-1\n", "bin.TRAY1=12a\n"}) {
        ScopedDmeMap map = Section(lines);
        ASSERT_NE(map, nullptr) << lines;
        EXPECT_EQ(At(map, DmeEntry_Bin).changed, 0) << lines;
        EXPECT_EQ(At(map, DmeEntry_Bin).mappings.size(), 20u) << lines;
    }
}

TEST_F(DmeMapTest, SingleValuedKeysTakeTheirLastParsableLine)
{
    struct Case {
        const char* lines;
        uint8_t emulationSwitch;
        int16_t binMerge;
    };
    const Case cases[] = {
        {"formdb.mode=0\nformdb.mode=1\n", 1, 1},
        {"formdb.mode=1\nformdb.mode=x\n", 1, 1},
        {"formdb.mode=257\n", 1, 1},  // the low eight bits
        {"FORMDB.MODE=0x2\nbin.merge=0\n", 2, 0},
        {"bin.merge=0\nbin.merge=-1\n", 0, 0},
    };
    for (const Case& c : cases) {
        ScopedDmeMap map = Section(c.lines);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->emulationSwitch, c.emulationSwitch) << c.lines;
        EXPECT_EQ(Merge(map, DmeEntry_Bin), c.binMerge) << c.lines;
    }
}

// A stored value of -1 (a legal 16- or 32-bit field value) is an answer like any other, never a failure.
TEST_F(DmeMapTest, MinusOneIsAValueNotAFailure)
{
    ScopedDmeMap map = Section("bin.merge=0xFFFF\nmedia.PAPER_NORMAL=0xFFFFFFFF\n");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Merge(map, DmeEntry_Bin), -1);
    EXPECT_EQ(Map(map, DmeEntry_Media, 0xFFFFFFFF), 513);

    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmDefaultSource = -1;
    dm.dmMediaType = 0xFFFFFFFF;
    ASSERT_EQ(DmeMapDevmodeFields(map.get(), &dm), DME_OK);
    EXPECT_EQ(dm.dmDefaultSource, -1);
    EXPECT_EQ(dm.dmMediaType, 513u);
}

TEST_F(DmeMapTest, FieldsAndMergeRules)
{
    struct Case {
        const char* lines;
        DWORD fields;
        uint16_t collate;
        DWORD expected;
    };
    // Initial merges: collate 1 (set), resolution 1 (set), bin 1 (set), media 0 (cleared).
    const DWORD initial = DM_COLLATE | DM_PRINTQUALITY | DM_YRESOLUTION | DM_DEFAULTSOURCE;
    const Case cases[] = {
        {"", 0, 0, initial},
        {"", DM_MEDIATYPE, 0, initial},
        {"fields.MEDIATYPE=2\n", 0, 0, initial},  // added, then cleared by media merge 0
        {"fields.MEDIATYPE=2\nmedia.merge=1\n", 0, 0, initial | DM_MEDIATYPE},
        {"fields.ORIENTATION=2\nfields.COPIES=1\n", DM_COPIES, 0, initial | DM_ORIENTATION},
        {"collate.merge=0\n", DM_COLLATE, 0, initial & ~DWORD{DM_COLLATE}},
        {"collate.merge=2\n", 0, 0, initial},
        {"collate.merge=2\n", DM_COLLATE, 1, initial & ~DWORD{DM_COLLATE}},
        {"collate.merge=2\ncollate.COLLATE_FALSE=1\n", 0, 1, initial},                  // 1 now maps to 0: uncollated
        {"collate.merge=5\n", DM_SCALE, 0, (initial & ~DWORD{DM_COLLATE}) | DM_SCALE},  // left as it was
        {"resolution.merge=3\nbin.merge=0\n", 0, 0, DM_COLLATE},
    };
    for (const Case& c : cases) {
        ScopedDmeMap map = Section(c.lines);
        ASSERT_NE(map, nullptr);
        DWORD out = 0xDEAD;
        ASSERT_EQ(DmeComputeFields(map.get(), c.fields, c.collate, &out), DME_OK) << c.lines;
        EXPECT_EQ(out, c.expected) << c.lines << " fields " << c.fields;
    }
}

TEST_F(DmeMapTest, BadArgumentsAndFiles)
{
    EXPECT_EQ(LoadDmeMap(nullptr), nullptr);
    EXPECT_EQ(LoadDmeMap(u""), nullptr);
    EXPECT_EQ(LoadDmeMap(qvp::ToUtf16(root_.Path() + "/missing.cfg").c_str()), nullptr);
    EXPECT_EQ(LoadDmeMap(qvp::ToUtf16(root_.Path()).c_str()), nullptr);  // a folder

    int16_t merge = 0;
    uint32_t mapped = 0;
    DWORD fields = 0;
    std::vector<DmeBinPair> pairs;
    DEVMODEW dm{};
    EXPECT_EQ(DmeGetMerge(nullptr, 1, &merge), DME_E_ARGUMENT);
    EXPECT_EQ(DmeMapValue(nullptr, 1, &mapped), DME_E_ARGUMENT);
    EXPECT_EQ(DmeComputeFields(nullptr, 0, 0, &fields), DME_E_ARGUMENT);
    EXPECT_EQ(DmeMapDevmodeFields(nullptr, &dm), DME_E_ARGUMENT);
    EXPECT_EQ(DmeGetChangedBinMappings(nullptr, &pairs), DME_E_ARGUMENT);

    ScopedDmeMap map = Section("");
    ASSERT_NE(map, nullptr);
    for (int index : {0, 5, 6, -1}) EXPECT_EQ(DmeGetMerge(map.get(), index, &merge), DME_E_INDEX) << index;
    EXPECT_EQ(DmeGetMerge(map.get(), 1, nullptr), DME_E_ARGUMENT);
    EXPECT_EQ(DmeComputeFields(map.get(), 0, 0, nullptr), DME_E_ARGUMENT);
    // An empty section is still found.
    EXPECT_EQ(map->sectionFound, 1u);
}

// Files without a usable section give the map's initial values; a section name compares without regard
// to case.
TEST_F(DmeMapTest, WithoutAUsableSectionTheMapKeepsItsInitialValues)
{
    struct Case {
        const char* text;
        uint32_t sectionFound;
    };
    const Case cases[] = {
        {"", 0},
        {"[Other]\nbin.merge=0\nformdb.mode=1\n", 0},
        {"[DME,2]\nbin.merge=0\nformdb.mode=1\n", 0},
        {"[dme,1]\n", 1},
        {"[DME,1]\nbin.merge=zero\nbin.TRAY1=0x1g\nformdb.mode=+1\nbin.merge\n", 1},
    };
    for (const Case& c : cases) {
        ScopedDmeMap map = LoadDmeMap(Config(c.text).c_str());
        ASSERT_NE(map, nullptr) << c.text;
        EXPECT_EQ(map->sectionFound, c.sectionFound) << c.text;
        EXPECT_EQ(map->emulationSwitch, 0) << c.text;
        const int16_t merges[] = {-1, 1, 1, 1, 0, -1};
        for (int i = 0; i < kDmeEntryCount; ++i) {
            EXPECT_EQ(At(map, i).changed, 0) << c.text << i;
            EXPECT_EQ(At(map, i).merge, merges[i]) << c.text << i;
        }
        EXPECT_EQ(At(map, DmeEntry_Bin).mappings.size(), 20u);
        EXPECT_EQ(At(map, DmeEntry_Media).mappings.size(), 9u);
        EXPECT_EQ(At(map, DmeEntry_Fields).mappings.size(), 18u);
        EXPECT_FALSE(At(map, DmeEntry_Resolution).hasMappings);
    }
}

// Whatever the file holds, a load keeps a bounded number of mappings and reads a bounded section.
TEST_F(DmeMapTest, HugeFilesAreBounded)
{
    std::string many = "[DME,1]\nformdb.mode=1\n";
    for (int i = 0; i < 5000; ++i) many += "bin.TRAY1=" + std::to_string(1000 + i) + "\n";
    ScopedDmeMap map = LoadDmeMap(Config(many).c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(At(map, DmeEntry_Bin).mappings.size(), kDmeMaxMappings);
    EXPECT_EQ(map->emulationSwitch, 1);
    EXPECT_EQ(Map(map, DmeEntry_Bin, 1000), 1);
    EXPECT_EQ(Map(map, DmeEntry_Bin, 5999), 5999);  // left out: not mapped

    // A section longer than the bound is not read at all, rather than read cut in the middle of a line.
    std::string huge = "[DME,1]\nformdb.mode=1\n";
    const std::string line = "bin.TRAY2=" + std::string(1000, '0') + "9\n";
    while (huge.size() < kDmeMaxSectionChars + 4096) huge += line;
    map = LoadDmeMap(Config(huge).c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->sectionFound, 1u);
    EXPECT_EQ(map->emulationSwitch, 0);
    EXPECT_EQ(At(map, DmeEntry_Bin).changed, 0);
}

TEST_F(DmeMapTest, FieldsOutsideTheDevmodesSizeAreLeftAlone)
{
    ScopedDmeMap map = Section("bin.TRAY1=14\nmedia.PAPER_OHP=2\n");
    ASSERT_NE(map, nullptr);
    DEVMODEW dm{};
    dm.dmSize = offsetof(DEVMODEW, dmMediaType);  // an older, shorter DEVMODE
    dm.dmDefaultSource = 14;
    dm.dmMediaType = 2;
    ASSERT_EQ(DmeMapDevmodeFields(map.get(), &dm), DME_OK);
    EXPECT_EQ(dm.dmDefaultSource, 1);
    EXPECT_EQ(dm.dmMediaType, 2u);
}

// The manager keeps the map of its own printer's ".cfg" file: two printers of different packages in one
// process each see their own.
class ManagerDmeMapTest : public qvtest::DescriptionTest {
protected:
    std::unique_ptr<qvhost::BoundManager> Bind(const std::string& printer, const std::string& cfg)
    {
        std::string stem = printer;
        WriteDriverFile(stem + ".cfg", cfg);
        std::filesystem::copy_file(DriverPath("qvsample.dxd"), DriverPath(stem + ".dxd"),
                                   std::filesystem::copy_options::overwrite_existing);
        HANDLE h = AddPrinter(printer, printer + " Driver", {stem + ".dxd", stem + ".cfg"});
        CDeviceDescription_PlugIn* description = loader_.GetDescription(h);
        EXPECT_NE(description, nullptr);
        std::string error;
        auto bound = qvhost::BoundManager::Open(description, h, qvp::CoreKind::Unidrv,
                                                qvp::ImportHostPath(DriverPath("qvsample.gpd")), &error);
        EXPECT_NE(bound, nullptr) << error;
        if (bound) {
            EXPECT_EQ(bound->Manager().Initialize(1), S_OK);
        }
        return bound;
    }

    CDXDSingleton loader_;
};

TEST_F(ManagerDmeMapTest, EachPrinterHasTheMapOfItsOwnFile)
{
    CopySample(qvtest::kSampleMainDescription);
    for (const char* f : qvtest::kSampleDescriptionIncludes) CopySample(f);
    for (const char* f : {"qvsample.gpd"}) CopySample(f);
    auto on = Bind("Emulating", "[DME,1]\nformdb.mode=1\nbin.TRAY1=14\n");
    auto off = Bind("Plain", "[Other]\nformdb.mode=1\n");
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);

    const DmeMap* map = on->Manager().GetDmeMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->sectionFound, 1u);
    uint32_t mapped = 0;
    ASSERT_EQ(DmeMapValue(&map->entries[DmeEntry_Bin], 14, &mapped), DME_OK);
    EXPECT_EQ(mapped, 1u);
    // The sample's "DevmodeEmulation" starts "Off"; switched on, the map of the printer's own file applies.
    EXPECT_FALSE(on->Manager().IsDevmodeEmulationActive());
    ASSERT_EQ(on->Manager().SetOption(std::string("DevmodeEmulation"), std::string("On")), S_OK);
    EXPECT_TRUE(on->Manager().IsDevmodeEmulationActive());

    ASSERT_NE(off->Manager().GetDmeMap(), nullptr);
    EXPECT_EQ(off->Manager().GetDmeMap()->sectionFound, 0u);
    EXPECT_FALSE(off->Manager().IsDevmodeEmulationActive());
}

}  // namespace
}  // namespace Qvpf
