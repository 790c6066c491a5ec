// The render side's item resolver over a data manager whose answers the tests set: the cache, the model
// defaults and fallbacks, the availability and special rules, writes, the record map, capabilities and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/FakeDdmManager.h"
#include "support/RenderRecordFixture.h"
#include "support/TempRoot.h"

namespace {

using Qvrend::kDdmNotSet;

// A plug-in PDEV with a render record; the manager answers only when attached.
class DdmItems : public qvtest::RenderRecordTest {
protected:
    uint64_t Value(Qvrend::DdmId id, uint32_t kind = 0, uint32_t size = 0)
    {
        return Qvrend::GetDdmValue(record_, id, kind, size);
    }
    std::u16string Text(Qvrend::DdmId id)
    {
        uint64_t value = Value(id, 6, 8);
        if (value == kDdmNotSet || value == 0) return u"(none)";
        return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value));
    }
};

TEST_F(DdmItems, CachedItemsAnswerFromTheCacheUntilItIsReset)
{
    manager_.values = {{20, 600}, {1335, 0x00010002}, {270, 2}};
    Qvrend::ResetDdmCache(record_, /*fill=*/true);
    EXPECT_TRUE(record_->stateFlags & Qvrend::kStateDdmCacheValid);
    const int readsOf20 = manager_.reads[20];
    // A caller size of 2 takes the low two bytes of the cached 32-bit value.
    EXPECT_EQ(Value(1335, 3, 2), 2u);
    EXPECT_EQ(Value(1335), 0x00010002u);
    EXPECT_EQ(Value(20), 600u);
    manager_.values[20] = 300;
    manager_.values[1335] = 7;
    EXPECT_EQ(Value(20), 600u);
    EXPECT_EQ(Value(1335), 0x00010002u);
    EXPECT_EQ(manager_.reads[20], readsOf20);
    // A reset without filling drops the answers and the valid bit; a filled reset reads afresh.
    Qvrend::ResetDdmCache(record_, /*fill=*/false);
    EXPECT_FALSE(record_->stateFlags & Qvrend::kStateDdmCacheValid);
    EXPECT_EQ(Value(20), 300u);
    Qvrend::ResetDdmCache(record_, /*fill=*/true);
    EXPECT_EQ(Value(1335), 7u);
    // The cache answers with its own kind: item 270 is kept as one byte although the table says 2 bytes.
    uint32_t kind = 0;
    uint32_t size = 0;
    uint64_t raw = ~0ull;
    ASSERT_EQ(Qvrend::QueryDdmItem(270, record_, &kind, &size, &raw), Qvrend::kDdmOk);
    EXPECT_EQ(kind, 8u);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(raw & 0xFF, 2u);
}

// A manager whose write of item 295 also changes item 293, as an adapter that shares a setting with
// another id's adapter does.
class SharedSettingManager : public qvtest::FakeDdmManager {
public:
    HRESULT SetDdmValue(PDEVMODEW devmode, DWORD size, Qvpf::DDMID id, int value) override
    {
        if (id == 295) values[293] = value;
        return FakeDdmManager::SetDdmValue(devmode, size, id, value);
    }
};

TEST_F(DdmItems, CachedItemsWithRulesSeeEveryChangeOfTheirControllingItems)
{
    // Items 291 and 1307 are cached, and their rules look at items 293 and 271, which are not. The render side
    // changes settings through SetDdmValue, or reloads them and resets the cache: after either, the rule is
    // evaluated afresh. The rules of 454 and 346 look at cached items (270 and 20).
    SharedSettingManager manager;
    manager.values = {{270, 3},      {271, 0x0108}, {293, 2},  {291, 0x1234},
                      {1307, 0x1FF}, {454, 5},      {346, 11}, {20, 600}};
    pdev_.AttachDataManager(&manager);
    Qvrend::ResetDdmCache(record_, /*fill=*/true);
    // 291 is filled as 2 bytes (its table kind) but answers with its entry's kind, one byte, without a size.
    EXPECT_EQ(Value(291), 0x34u);
    EXPECT_EQ(Value(291, 3, 2), 0x1234u);
    EXPECT_EQ(Value(1307), 0x1FFu);
    EXPECT_EQ(Value(1307, 8, 1), 0xFFu);
    EXPECT_EQ(Value(454), 0u);
    EXPECT_EQ(Value(346), 11u);
    const int reads293 = manager.reads[293];
    const int reads271 = manager.reads[271];
    EXPECT_EQ(Value(291), 0x34u);
    EXPECT_EQ(Value(1307), 0x1FFu);
    EXPECT_EQ(manager.reads[293], reads293) << "the rule's answer is kept with the cache";
    EXPECT_EQ(manager.reads[271], reads271);

    // The controlling items written through the resolver.
    const int32_t layout = 1;
    const int32_t quality = 0x0107;
    ASSERT_EQ(Qvrend::SetDdmValue(293, record_, &layout), Qvrend::kDdmOk);
    EXPECT_EQ(Value(291), 0u);
    ASSERT_EQ(Qvrend::SetDdmValue(271, record_, &quality), Qvrend::kDdmOk);
    EXPECT_EQ(Value(1307), 0u);
    EXPECT_EQ(Value(291), 0u);
    // Another item's write that changes a controlling setting on the way.
    const int32_t shared = 4;
    ASSERT_EQ(Qvrend::SetDdmValue(295, record_, &shared), Qvrend::kDdmOk);
    EXPECT_EQ(Value(291, 3, 2), 0x1234u);
    // A write the manager refuses may still have changed part of the settings.
    manager.values[271] = 0x0A08;
    manager.refuseWrites = true;
    ASSERT_EQ(Qvrend::SetDdmValue(271, record_, &quality), Qvrend::kDdmUnavailable);
    EXPECT_EQ(Value(1307), 0x1FFu);
    manager.refuseWrites = false;

    // Settings reloaded (changed in the manager itself), then the cache reset: with and without filling.
    manager.values[293] = 3;
    Qvrend::ResetDdmCache(record_, /*fill=*/false);
    EXPECT_EQ(Value(291), 0u);
    manager.values[293] = 2;
    manager.values[271] = 0x0107;
    EXPECT_EQ(Value(291), 0x1234u) << "without the cache, with the table's kind";
    EXPECT_EQ(Value(1307), 0u);
    manager.values[270] = 1;
    manager.values[20] = 300;
    manager.values[271] = 0x0208;
    Qvrend::ResetDdmCache(record_, /*fill=*/true);
    EXPECT_EQ(Value(1307), 0x1FFu);
    EXPECT_EQ(Value(454), 5u);
    EXPECT_EQ(Value(291), 0u);
    EXPECT_EQ(Value(346), 0u);
    pdev_.AttachDataManager(&manager_);
}

TEST_F(DdmItems, SpecialRulesFollowTheirControllingItems)
{
    manager_.values = {{346, 11}, {20, 300}, {8205, 0x01020008}, {336, 0}};
    EXPECT_EQ(Value(346), 0u);
    manager_.values[20] = 600;
    EXPECT_EQ(Value(346), 11u);
    EXPECT_EQ(Value(8205), 0x01020008u);
    manager_.values[336] = 1;
    EXPECT_EQ(Value(8205), 0x01010802u);
    manager_.values[8205] = 0x01010904;
    EXPECT_EQ(Value(8205), 0x01010802u);
}

TEST_F(DdmItems, AvailabilityRulesSwitchItemsOff)
{
    manager_.values = {{293, 1}, {270, 0}, {271, 0x0108}};
    for (Qvrend::DdmId id : {273, 274, 277, 278, 281, 282, 285, 286, 288, 1303, 1304}) manager_.values[id] = 5;
    manager_.texts = {{1832, u"a"}, {1833, u"b"}};
    for (Qvrend::DdmId id : {273, 274, 277, 278, 281, 282, 285, 286, 288, 1303, 1304}) EXPECT_EQ(Value(id), 0u) << id;
    EXPECT_EQ(Value(1832, 6, 8), kDdmNotSet);
    EXPECT_EQ(Value(1833), kDdmNotSet);
    manager_.values[293] = 4;
    EXPECT_EQ(Value(273), 5u);
    EXPECT_EQ(Value(278), 5u);
    EXPECT_EQ(Text(1832), u"a");
    struct Case {
        Qvrend::DdmId id;
        int colorMode;  // item 270
        int mode271;
        uint64_t expected;
    } cases[] = {
        {278, 1, 0x0108, 0},  // colour duplex layout needs item 270 other than 1
        {291, 1, 0x0108, 0},  {291, 3, 0x0108, 9},  {392, 1, 0x0108, 0},  {392, 2, 0x0108, 9},
        {1317, 1, 0x0108, 0}, {454, 0, 0x0108, 0},  {454, 1, 0x0108, 9},  {1318, 1, 0x0108, 9},
        {1307, 0, 0x0108, 9}, {1307, 0, 0x0107, 0}, {1307, 0, 0x0A08, 9},
    };
    for (const Case& c : cases) {
        manager_.values[270] = c.colorMode;
        manager_.values[271] = c.mode271;
        manager_.values[c.id] = 9;
        EXPECT_EQ(Value(c.id), c.expected) << c.id << " 270=" << c.colorMode << " 271=" << c.mode271;
    }
}

TEST_F(DdmItems, UnansweredItemsTakeTheirModelDefaultsFallbacksOrZero)
{
    pdev_.AttachDataManager(nullptr);
    struct Case {
        Qvrend::DdmId id;
        uint32_t kind;
        uint32_t size;
        uint64_t color;
        uint64_t mono;
    } cases[] = {
        {270, 0, 0, 0, 1},
        {20, 0, 0, 300, 600},
        {15, 0, 0, 2, 1},
        {5137, 0, 0, 1, 3},
        {1289, 0, 0, 0, 0},  // a switch item has no default: zero
        {2305, 0, 0, 0, 0},
        {14, 0, 0, 0, 0},
        {392, 0, 0, 0, 0},
        {29244, 0, 0, 10000, 10000},
        {29245, 5, 4, 10000, 10000},
        {29253, 5, 4, 0, 0},
        {8205, 0, 0, 0x01020008, 0x01010904},
    };
    for (const Case& c : cases) {
        record_->colorDeviceKind = 2;
        EXPECT_EQ(Value(c.id, c.kind, c.size), c.color) << c.id;
        record_->colorDeviceKind = 1;
        EXPECT_EQ(Value(c.id, c.kind, c.size), c.mono) << c.id;
    }
    record_->colorDeviceKind = 18;
    EXPECT_EQ(Text(1), u"QV Corvane Color 1");
    EXPECT_EQ(Text(19), u"A4");
    EXPECT_EQ(Text(297), u"");
    EXPECT_EQ(Text(29300), u"");  // not listed: the shared empty text, never null
    record_->colorDeviceKind = 1;
    EXPECT_EQ(Text(259), u"QV Corvane 3");
    // After a text default the size reported is the text's bytes with its terminator.
    uint32_t kind = 0;
    uint32_t size = 0;
    uint64_t raw = 0;
    ASSERT_EQ(Qvrend::QueryDdmItem(259, record_, &kind, &size, &raw), Qvrend::kDdmOk);
    EXPECT_EQ(kind, 6u);
    EXPECT_EQ(size, 26u);
}

TEST_F(DdmItems, ManagerAnswersComeFirstAndUnlistedIdsUseTheCallersKind)
{
    manager_.values = {{1289, 1}, {29253, 77}, {20, 0x12345}};
    manager_.texts = {{1, u"Printer"}};
    EXPECT_EQ(Value(1289), 1u);
    EXPECT_EQ(Value(29253, 5, 4), 77u);
    EXPECT_EQ(Value(29253), 0u);    // no caller size: nothing of the answer is copied
    EXPECT_EQ(Value(20), 0x2345u);  // the table's 2 bytes
    EXPECT_EQ(Value(20, 5, 4), 0x12345u);
    EXPECT_EQ(Text(1), u"Printer");
}

TEST_F(DdmItems, StructuresAreZeroBytesAndOversizedReadsAreRefused)
{
    unsigned char font[92];
    std::memset(font, 0xAA, sizeof font);
    uint32_t kind = 9;
    uint32_t size = sizeof font;
    ASSERT_EQ(Qvrend::QueryDdmItem(304, record_, &kind, &size, font), Qvrend::kDdmOk);
    for (unsigned char byte : font) EXPECT_EQ(byte, 0);
    // The 64-bit answer cannot carry more than 8 bytes.
    EXPECT_EQ(Value(304, 9, 92), kDdmNotSet);
    EXPECT_EQ(Value(304), 0u);
}

TEST_F(DdmItems, WritesGoToTheManagerForListedNumbersOnly)
{
    int32_t value = 5;
    EXPECT_EQ(Qvrend::SetDdmValue(1289, record_, &value), Qvrend::kDdmOk);
    EXPECT_EQ(manager_.values[1289], 5);
    EXPECT_EQ(Qvrend::SetDdmValue(29253, record_, &value), Qvrend::kDdmUnavailable);
    EXPECT_EQ(manager_.values.count(29253), 0u);
    EXPECT_EQ(Qvrend::SetDdmValue(1, record_, &value), Qvrend::kDdmOk);  // a text is not written
    EXPECT_EQ(manager_.values.count(1), 0u);
    manager_.refuseWrites = true;
    EXPECT_EQ(Qvrend::SetDdmValue(20, record_, &value), Qvrend::kDdmUnavailable);
    pdev_.AttachDataManager(nullptr);
    EXPECT_EQ(Qvrend::SetDdmValue(20, record_, &value), Qvrend::kDdmUnavailable);
}

TEST_F(DdmItems, RecordsOfBothModelsKeepTheirOwnDefaults)
{
    pdev_.AttachDataManager(nullptr);
    Qvrend::COemPDEVUni other(nullptr, nullptr);
    Qvrend::RenderPdev* mono = Qvrend::CreateRenderPdev(nullptr, &other);
    ASSERT_NE(mono, nullptr);
    other.SetRenderPdev(mono);
    mono->colorDeviceKind = 1;
    record_->colorDeviceKind = 2;
    Qvrend::ResetDdmCache(mono, /*fill=*/true);
    Qvrend::ResetDdmCache(record_, /*fill=*/true);
    EXPECT_EQ(Qvrend::GetDdmValue(mono, 20, 0, 0), 600u);
    EXPECT_EQ(Qvrend::GetDdmValue(record_, 20, 0, 0), 300u);
    EXPECT_EQ(Qvrend::GetDdmValue(mono, 270, 0, 0), 1u);
    EXPECT_EQ(Qvrend::GetDdmValue(record_, 270, 0, 0), 0u);
}

TEST_F(DdmItems, SettingReadersCarryTheStatusAboveTheValue)
{
    manager_.values = {{7, -2}, {6, 0x0781FF13}, {293, 1}};
    EXPECT_EQ(Qvrend::GetSettingItem16(record_, 7), 0xFFFEu);
    EXPECT_EQ(Qvrend::GetSettingItemU16(record_, 7), 0xFFFEu);
    EXPECT_EQ(Qvrend::GetSettingFlags(record_), 0x0781FF13u);
    manager_.texts = {{1832, u"x"}};
    // Read as a 2-byte number, an item that its rule switches off is 0 with status 0.
    EXPECT_EQ(Qvrend::GetSettingItemU16(record_, 1832), 0u);
}

TEST(DdmItemRecords, MapItemsToDescriptionRecords)
{
    struct Case {
        Qvrend::DdmId id;
        uint32_t value;
        bool withValue;
        uint16_t type;
        uint32_t number;
    } cases[] = {
        {4363, 0, false, 4, 4363}, {4364, 0, false, 4, 4364}, {4365, 0, false, 4, 4365}, {4097, 0, false, 3, 4097},
        {4362, 0, false, 3, 4362}, {4366, 0, false, 3, 4366}, {4371, 0, false, 3, 4371}, {1, 0, false, 1, 1},
        {259, 0, false, 1, 259},   {274, 0, false, 4, 274},   {277, 0, false, 4, 274},   {278, 0, false, 4, 278},
        {281, 0, false, 4, 278},   {282, 0, false, 4, 282},   {285, 0, false, 4, 282},   {32769, 7, true, 10, 7},
        {32769, 0, false, 10, 0},  {32770, 3, true, 5, 3},    {32771, 4, true, 6, 4},    {32779, 9, true, 19, 9},
        {286, 0, false, 4, 286},   {4372, 0, false, 4, 4372}, {0, 0, false, 4, 0},
    };
    for (const Case& c : cases) {
        Qvrend::DescriptionRecordRef ref = Qvrend::MapItemToDescriptionRecord(c.id, c.withValue ? &c.value : nullptr);
        EXPECT_EQ(ref.type, c.type) << c.id;
        EXPECT_EQ(ref.number, c.number) << c.id;
    }
}

TEST_F(DdmItems, CapabilitiesFollowTheirDescriptionKeys)
{
    manager_.globals = {{"*CapSupport_BOOKLET_ORDER_FACEUP:", "True"},
                        {"*CapSupport_RYOBI_FONT:", "true"},
                        {"*CapSupport_JBA:", "False"},
                        {"*CapSupport_PCL_NEWSECTION_COMMAND:", "True"},
                        {"*CapSupport_CONST_BOXPRINT:", std::string(40, 'T')}};
    struct Case {
        uint32_t code;
        bool supported;
    } cases[] = {
        {0x10000, true}, {0x20000, true},    {0x40000, true},    {0x2000, false},     {0x400, true},
        {0x800, false},  // the value must be exactly "True"
        {0x1000, false}, {0x2000000, false}, {0xFFFF003C, true}, {0xFFFF002A, false}, {0x12345, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Qvrend::IsCapabilitySupported(record_, c.code), c.supported) << c.code;
    record_->oemPdev = nullptr;
    EXPECT_FALSE(Qvrend::IsCapabilitySupported(record_, 0x400));
}

TEST_F(DdmItems, SettingLimitsAreReadAsDecimalNumbers)
{
    manager_.attributes = {{"CreepSize/*MinValue:", "-5"},
                           {"CreepSize/*MaxValue:", "120"},
                           {"Half/*MinValue:", "1"},
                           {"Bad/*MinValue:", "1"},
                           {"Bad/*MaxValue:", "x2"}};
    int32_t low = 0;
    int32_t high = 0;
    ASSERT_TRUE(Qvrend::GetSettingMinMax(&pdev_, "CreepSize", &low, &high));
    EXPECT_EQ(low, -5);
    EXPECT_EQ(high, 120);
    EXPECT_FALSE(Qvrend::GetSettingMinMax(&pdev_, "Half", &low, &high));
    EXPECT_FALSE(Qvrend::GetSettingMinMax(&pdev_, "Bad", &low, &high));
    EXPECT_FALSE(Qvrend::GetSettingMinMax(nullptr, "CreepSize", &low, &high));
}

}  // namespace
