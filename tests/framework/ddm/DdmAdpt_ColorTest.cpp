// The colour adapters over the sample model: the variant feature by page-description kind, the colour
// management mode, the density bits, toner saving with and without levels, negative printing, gradation on
// the reversed model families and the input profile's transitions.
#include "framework/ddm/DdmAdpt_Color.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/DdmModelFixture.h"

namespace qvtest {
namespace {

using Qvpf::DDMID;

// Drives the colour adapters from both ends: a number written under an id must show up as the
// option keyword of the feature behind it, and a keyword set in the model must read back as its
// number. SetUp makes the sample model anew for each test, and the tests build their adapters
// directly over the manager instead of registering them there. Several refused writes are followed
// by a second look at the feature, because a refusal must also leave the old option in place.
class DdmColorTest : public DdmModelFixture<> {
protected:
    void SetUp() override { Make(); }
};

// The two variants of each feature and the page-description kind that chooses between them.
std::string VariantModel()
{
    std::string text =
        "*Feature: PDLKind\n{\n    *InputType: PickOne\n    *DefaultOption: PCL\n"
        "    *Option: PCL\n    *Option: RKQ\n    *Option: PS\n}\n";
    // Both variants get the same options, so only the feature name tells which one a write
    // reached. The option order agrees with the numbers used in the test: 5000K is 0 and 9300K is
    // 2, Lightest is 0 and Darkest is 4. The defaults sit in the middle, so a write to either end
    // is visible.
    for (const char* variant : {"Pro", "RGB"}) {
        text += std::string("*Feature: ") + variant +
                "ColorTemperature\n{\n    *InputType: PickOne\n    *DefaultOption: 6500K\n"
                "    *Option: 5000K\n    *Option: 6500K\n    *Option: 9300K\n}\n";
        text += std::string("*Feature: ") + variant +
                "GammaCorrection\n{\n    *InputType: PickOne\n    *DefaultOption: Standard\n    *Option: Lightest\n"
                "    *Option: Light\n    *Option: Standard\n    *Option: Dark\n    *Option: Darkest\n}\n";
    }
    return text;
}

TEST_F(DdmColorTest, TemperatureAndGammaUseTheVariantOfThePageDescriptionKind)
{
    // The model with the variants must be in place before the adapters are built over its manager.
    Make(VariantModel());
    Qvpf::CDdmAdpt_ColorTemperature temperature(manager_.get());
    Qvpf::CDdmAdpt_GammaCorrection gamma(manager_.get());
    // The kind is set after the adapters exist and changes again below, so they have to look it up
    // at each call and cannot fix the variant in their constructors. RKQ leads to the "Pro"
    // features, PS to the "RGB" ones.
    Set("PDLKind", "RKQ");
    EXPECT_EQ(temperature.SetValue(nullptr, 0, 287, 2), S_OK);
    EXPECT_EQ(Get("ProColorTemperature"), "9300K");
    EXPECT_EQ(Get("RGBColorTemperature"), "6500K");
    EXPECT_EQ(gamma.SetValue(nullptr, 0, 288, 4), S_OK);
    EXPECT_EQ(Get("ProGammaCorrection"), "Darkest");
    Set("PDLKind", "PS");
    EXPECT_EQ(temperature.SetValue(nullptr, 0, 287, 0), S_OK);
    EXPECT_EQ(Get("RGBColorTemperature"), "5000K");
    // Still the option written under RKQ: switching the kind redirects later calls and copies
    // nothing between the variants.
    EXPECT_EQ(Get("ProColorTemperature"), "9300K");
    int value = -1;
    EXPECT_EQ(temperature.GetValue(nullptr, 0, 287, &value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(gamma.GetValue(nullptr, 0, 288, &value), S_OK);
    EXPECT_EQ(value, 2);  // the RGB gamma is still "Standard"
    // Three options give the values 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(temperature.SetValue(nullptr, 0, 287, 3), E_FAIL);
    EXPECT_EQ(gamma.SetValue(nullptr, 0, 288, -1), E_FAIL);
    std::vector<int> values;
    EXPECT_TRUE(gamma.GetValueList(288, &values));
    EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(DdmColorTest, ColourManagementModeCodes)
{
    Qvpf::CDdmAdpt_ICMMode adapter(manager_.get());
    struct Row {
        int value;
        const char* mode;
        const char* adjustment;
    };
    const Row rows[] = {{1, "Expert", "CMSAdjustment"},
                        {3, "Expert", "ICMAdjustment"},
                        {4, "Expert", "ComplementaryColorConversion"}};
    // The rows share one model without a reset. The last one leaves "ComplementaryColorConversion"
    // behind, which the check of value 2 below relies on.
    for (const Row& row : rows) {
        EXPECT_EQ(adapter.SetValue(nullptr, 0, 293, row.value), S_OK);
        EXPECT_EQ(Get("GraphicsMode"), row.mode);
        EXPECT_EQ(Get("ImageAdjustmentMode"), row.adjustment);
        int value = -1;
        EXPECT_EQ(adapter.GetValue(nullptr, 0, 293, &value), S_OK);
        EXPECT_EQ(value, row.value);
    }
    // "General" leaves the adjustment method as it was.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 293, 2), S_OK);
    EXPECT_EQ(Get("GraphicsMode"), "General");
    EXPECT_EQ(Get("ImageAdjustmentMode"), "ComplementaryColorConversion");
    // An unknown code is refused before the mode is touched.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 293, 5), E_FAIL);
    EXPECT_EQ(Get("GraphicsMode"), "General");
}

TEST_F(DdmColorTest, DensityLevelsAreOneBitAtTheRangesShift)
{
    // Levels run from -3 to 3 and level n is bit n + 3, moved up by 0, 8 or 16 places for the low,
    // middle and high range. Level -1 is therefore bit 2, or 4, and in the middle range 4 << 8 =
    // 1024.
    Qvpf::CDdmAdpt_FixedQuality adapter(manager_.get());
    Set("MiddleDensity_Magenta", "-1");
    int value = 0;
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 396, &value), S_OK);
    EXPECT_EQ(value, 1024);  // bit 2, shifted by 8
    Set("HighDensity_Black", "3");
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 403, &value), S_OK);
    EXPECT_EQ(value, 64 << 16);
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 392, &value), S_OK);
    EXPECT_EQ(value, 8);  // level 0

    struct Row {
        DDMID id;
        int value;
        HRESULT result;
        const char* feature;
        const char* level;
    };
    // 8192 is 32 << 8, so bit 5 and level 2. The refused values are a bit below the middle range's
    // shift (4) and two levels at once (1024 | 2048). Row order matters: both refusals expect the
    // "0" that the second row stored.
    const Row rows[] = {
        {396, 8192, S_OK, "MiddleDensity_Magenta", "2"}, {396, 2048, S_OK, "MiddleDensity_Magenta", "0"},
        {398, 1, S_OK, "LowDensity_Yellow", "-3"},       {400, 1 << 20, S_OK, "HighDensity_Yellow", "1"},
        {396, 4, E_FAIL, "MiddleDensity_Magenta", "0"},  {396, 1024 | 2048, E_FAIL, "MiddleDensity_Magenta", "0"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(adapter.SetValue(nullptr, 0, row.id, row.value), row.result) << row.id << " " << row.value;
        EXPECT_EQ(Get(row.feature), row.level) << row.id << " " << row.value;
    }
    std::vector<int> values;
    // Seven levels of a high range: 1 << 16 for -3 up to 1 << 22 for 3.
    EXPECT_TRUE(adapter.GetValueList(394, &values));
    EXPECT_EQ(values, (std::vector<int>{65536, 131072, 262144, 524288, 1048576, 2097152, 4194304}));
}

TEST_F(DdmColorTest, TonerSaveWithAndWithoutLevels)
{
    Qvpf::CDdmAdpt_TonerSave adapter(manager_.get());
    struct Read {
        const char* keyword;
        int on;
        int level;
    };
    // One feature answers two ids: 1320 says whether saving is on, 29199 how strongly. Every
    // keyword but "Off" counts as on.
    for (const Read& r : {Read{"Off", 0, 0}, Read{"Light", 1, 1}, Read{"Lighter", 1, 2}, Read{"Lightest", 1, 3}}) {
        Set("TonerSave", r.keyword);
        int on = -1, level = -1;
        EXPECT_EQ(adapter.GetValue(nullptr, 0, 1320, &on), S_OK);
        EXPECT_EQ(adapter.GetValue(nullptr, 0, 29199, &level), S_OK);
        EXPECT_EQ(on, r.on) << r.keyword;
        EXPECT_EQ(level, r.level) << r.keyword;
    }

    struct Write {
        const char* levels;  // "pfsst_TonerSave"
        const char* from;
        DDMID id;
        int value;
        HRESULT result;
        const char* to;
    };
    // Switching on from "Off" picks the middle level, "Lighter", but a level already chosen
    // survives another 1. Level 0 is the same as switching off. Without levels, a write to 29199
    // is ignored with S_FALSE, which is not an error, whereas numbers out of range give E_FAIL.
    const Write writes[] = {
        {"On", "Off", 1320, 1, S_OK, "Lighter"},    {"On", "Light", 1320, 1, S_OK, "Light"},
        {"On", "Lightest", 1320, 0, S_OK, "Off"},   {"On", "Off", 29199, 3, S_OK, "Lightest"},
        {"On", "Light", 29199, 0, S_OK, "Off"},     {"Off", "Off", 29199, 3, S_FALSE, "Off"},
        {"On", "Light", 29199, 4, E_FAIL, "Light"}, {"On", "Light", 1320, 2, E_FAIL, "Light"},
    };
    for (const Write& w : writes) {
        Set("pfsst_TonerSave", w.levels);
        Set("TonerSave", w.from);
        EXPECT_EQ(adapter.SetValue(nullptr, 0, w.id, w.value), w.result) << w.from << " " << w.id << "=" << w.value;
        EXPECT_EQ(Get("TonerSave"), w.to) << w.from << " " << w.id << "=" << w.value;
    }
    // A model without levels knows only "On".
    Set("pfsst_TonerSave", "Off");
    Set("TonerSave", "Off");
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 1320, 1), S_OK);
    EXPECT_EQ(Get("TonerSave"), "On");
    int level = -1;
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 29199, &level), S_OK);
    // "On" has no level of its own and reads as 2, the same number as "Lighter".
    EXPECT_EQ(level, 2);
}

TEST_F(DdmColorTest, NegativeImageIsListedOnMonochromeModelsOnly)
{
    {
        Qvpf::CDdmAdpt_NegativeImage colour(manager_.get());  // the sample's imager is "Color"
        std::vector<DDMID> ids;
        colour.GetIds(&ids);
        EXPECT_TRUE(ids.empty());
    }
    Set("pfsst_ImagerType", "Mono");
    // A new adapter is built after the imager type changes, so the test does not depend on whether
    // an existing one would notice the change.
    Qvpf::CDdmAdpt_NegativeImage mono(manager_.get());
    std::vector<DDMID> ids;
    mono.GetIds(&ids);
    EXPECT_EQ(ids, std::vector<DDMID>{29215});
    EXPECT_EQ(mono.SetValue(nullptr, 0, 29215, 1), S_OK);
    EXPECT_EQ(Get("NegativeImage"), "True");
    int value = -1;
    EXPECT_EQ(mono.GetValue(nullptr, 0, 29215, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(mono.SetValue(nullptr, 0, 29215, 2), E_FAIL);
    EXPECT_EQ(Get("NegativeImage"), "True");
}

TEST_F(DdmColorTest, ReversedGradationFamilies)
{
    struct Row {
        uint32_t model;
        bool reversed;
    };
    // The neighbours 2159 and 2160 pin down an upper edge. Model number 0 counts as not reversed.
    for (const Row& row : {Row{1968, true}, Row{1989, true}, Row{2047, false}, Row{2050, true}, Row{2159, true},
                           Row{2160, false}, Row{0, false}})
        EXPECT_EQ(Qvpf::IsReversedGradationFamily(row.model), row.reversed) << row.model;
    // The plain manager answers no model number: a normal model.
    Qvpf::CDdmAdpt_GradationEnhance adapter(manager_.get());
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 1366, 1), S_OK);
    EXPECT_EQ(Get("GradationCorrection"), "On");
    int value = -1;
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 1366, &value), S_OK);
    EXPECT_EQ(value, 1);
}

TEST_F(DdmColorTest, InputProfileTransitions)
{
    Qvpf::CDdmAdpt_ProfileInputImage adapter(manager_.get());
    struct Row {
        const char* from;
        DDMID id;
        int value;
        HRESULT result;
        const char* to;
    };
    // Two switches share one feature with three states: 1304 turns a profile on or off, 1305
    // chooses the monitor's. Turning 1305 off falls back to "FileName" and not to "None", and does
    // nothing when no profile is in use. Turning 1304 on keeps "Monitor" if that is already
    // chosen.
    const Row rows[] = {
        {"None", 1304, 1, S_OK, "FileName"},       {"None", 1305, 1, S_OK, "Monitor"},
        {"FileName", 1304, 0, S_OK, "None"},       {"FileName", 1305, 1, S_OK, "Monitor"},
        {"Monitor", 1304, 0, S_OK, "None"},        {"Monitor", 1305, 0, S_OK, "FileName"},
        {"None", 1305, 0, S_OK, "None"},           {"Monitor", 1304, 1, S_OK, "Monitor"},
        {"FileName", 1305, 2, E_FAIL, "FileName"},
    };
    for (const Row& row : rows) {
        // Each row sets its own starting state, so the rows can be reordered freely.
        Set("ProfileInputImage", row.from);
        EXPECT_EQ(adapter.SetValue(nullptr, 0, row.id, row.value), row.result) << row.from << " " << row.id;
        EXPECT_EQ(Get("ProfileInputImage"), row.to) << row.from << " " << row.id << "=" << row.value;
    }
}

}  // namespace
}  // namespace qvtest
