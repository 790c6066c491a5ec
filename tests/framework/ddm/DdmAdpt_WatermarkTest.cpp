// The watermark and font-size adapters: the guarded watermark writes, the stamp scale and the two font sizes,
// and the forwarding adapters when nothing answers the ids they forward to.
#include "framework/ddm/DdmAdpt_Watermark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "support/DdmModelFixture.h"

namespace qvtest {
namespace {

using Qvpf::DDMID;

// The tests on this fixture build each adapter on the stack over the fixture's manager and call it
// directly, so no lookup by id takes part. Make() has to come first, because the adapters take the
// manager's raw pointer when they are constructed.
class DdmWatermarkTest : public DdmModelFixture<> {};

TEST_F(DdmWatermarkTest, WatermarkWritesKeepASettingThatAlreadySatisfiesThem)
{
    Make();
    Qvpf::CDdmAdpt_WatermarkOptions adapter(manager_.get());
    struct Row {
        const char* from;
        DDMID id;
        int value;
        HRESULT result;
        const char* to;
    };
    // A write moves the option only when the current one does not already give the requested
    // value. 1287 = 0 leaves "Background" alone but takes "Transparency" to "Foreground". The last
    // row's value 2 matches no option, so it fails and the setting stays.
    const Row rows[] = {
        {"Background", 1287, 0, S_OK, "Background"},     {"Transparency", 1287, 0, S_OK, "Foreground"},
        {"Transparency", 1338, 0, S_OK, "Transparency"}, {"Foreground", 1338, 1, S_OK, "Background"},
        {"Background", 1287, 1, S_OK, "Transparency"},   {"Foreground", 1287, 2, E_FAIL, "Foreground"},
    };
    for (const Row& row : rows) {
        Set("WatermarkOptions", row.from);
        EXPECT_EQ(adapter.SetValue(nullptr, 0, row.id, row.value), row.result) << row.from << " " << row.id;
        EXPECT_EQ(Get("WatermarkOptions"), row.to) << row.from << " " << row.id << "=" << row.value;
    }
}

TEST_F(DdmWatermarkTest, AModelWithoutABackgroundWatermarkIgnoresTheRequest)
{
    // "Background" is left out on purpose: it is the option that 1338 = 1 selects from
    // "Foreground" in the full sample.
    Make(R"(*Feature: WatermarkOptions
{
    *InputType: PickOne
    *DefaultOption: Foreground
    *Option: Foreground
    *Option: Transparency
}
)");
    Qvpf::CDdmAdpt_WatermarkOptions adapter(manager_.get());
    // S_FALSE still passes SUCCEEDED(), so a caller must compare the exact code to notice that
    // nothing was written.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 1338, 1), S_FALSE);
    EXPECT_EQ(Get("WatermarkOptions"), "Foreground");
}

TEST_F(DdmWatermarkTest, StampScaleAndFontSizes)
{
    Make();
    Qvpf::CDdmAdpt_StampScale scale(manager_.get());
    Qvpf::CDdmAdpt_DefaultFontSize font(manager_.get());
    Qvpf::CDdmAdpt_HeaderLFHeight header(manager_.get());
    int value = 0;
    // The id counts in tenths of the stored whole number: 75 reads as 750, and writing 1234 stores
    // 123, losing the last digit.
    Set("wmScale", "75");
    EXPECT_EQ(scale.GetValue(nullptr, 0, 1856, &value), S_OK);
    EXPECT_EQ(value, 750);
    EXPECT_EQ(scale.SetValue(nullptr, 0, 1856, 1234), S_OK);
    EXPECT_EQ(Get("wmScale"), "123");

    EXPECT_EQ(font.GetValue(nullptr, 0, 385, &value), S_OK);  // the sample's "10.5"
    EXPECT_EQ(value, 105);
    struct Row {
        int tenths;
        const char* text;
    };
    // The text always carries one decimal, so 120 becomes "12.0" and 3 becomes "0.3". Reading back
    // after each write checks that both directions agree.
    for (const Row& row : {Row{95, "9.5"}, Row{120, "12.0"}, Row{107, "10.7"}, Row{3, "0.3"}}) {
        EXPECT_EQ(font.SetValue(nullptr, 0, 385, row.tenths), S_OK);
        EXPECT_EQ(Get("FontSetupNotAppFontSize"), row.text);
        EXPECT_EQ(font.GetValue(nullptr, 0, 385, &value), S_OK);
        EXPECT_EQ(value, row.tenths) << row.text;
    }
    // Text that is not a number reads as 0 with S_OK, unlike a missing feature, which fails.
    Set("FontSetupNotAppFontSize", "big");
    EXPECT_EQ(font.GetValue(nullptr, 0, 385, &value), S_OK);
    EXPECT_EQ(value, 0);

    // This height is stored as a plain whole number, without the tenths used by the font size
    // above.
    EXPECT_EQ(header.SetValue(nullptr, 0, 359, 14), S_OK);
    EXPECT_EQ(Get("HFFontSize"), "14");
    EXPECT_EQ(header.GetValue(nullptr, 0, 359, &value), S_OK);
    EXPECT_EQ(value, 14);
}

TEST_F(DdmWatermarkTest, AModelWithoutTheFontSizeReportsNoValue)
{
    Make("*Feature: Other\n{\n    *InputType: PickOne\n    *DefaultOption: A\n    *Option: A\n}\n");
    Qvpf::CDdmAdpt_DefaultFontSize font(manager_.get());
    // The preset 42 shows that a failed read leaves the caller's variable untouched.
    int value = 42;
    EXPECT_TRUE(FAILED(font.GetValue(nullptr, 0, 385, &value)));
    EXPECT_EQ(value, 42);
}

TEST_F(DdmWatermarkTest, ForwardingFailsWhenNothingAnswersTheForwardedId)
{
    Make();  // a manager without adapters answers no id
    Qvpf::CDdmAdpt_StampNameList names(manager_.get());
    Qvpf::CDdmAdpt_StampColor color(manager_.get());
    std::u16string text = u"kept";
    EXPECT_EQ(names.GetText(nullptr, 0, 298, &text), E_FAIL);
    EXPECT_EQ(text, u"kept");
    int value = 7;
    EXPECT_EQ(color.GetValue(nullptr, 0, 301, &value), E_FAIL);
    EXPECT_EQ(value, 7);
}

// The sample maps the stamp text to 297 and its colour to 1855; the forwarding adapters reach them through the
// manager, with the capacity of 297's own adapter.
class DdmStampForwardingTest : public DdmModelFixture<Qvpf::CDeviceModelMgrDdm> {};

TEST_F(DdmStampForwardingTest, StampTextAndColourForwardToTheMappedIds)
{
    Make();
    // The manager's own adapters must be in place, since the two forwarding ones added next only
    // pass requests on to them.
    manager_->EnsureDdmAdapters();
    manager_->AddDdmAdapter(std::make_unique<Qvpf::CDdmAdpt_StampNameList>(manager_.get()));
    manager_->AddDdmAdapter(std::make_unique<Qvpf::CDdmAdpt_StampColor>(manager_.get()));

    EXPECT_EQ(manager_->SetDdmString(nullptr, 0, 298, "DRAFT", 5), S_OK);
    EXPECT_EQ(Get("wmStampName"), "DRAFT");
    char buffer[40] = {};
    // The length goes in as the room in the buffer, 40 characters here.
    DWORD length = sizeof buffer;
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 298, buffer, &length), S_OK);
    EXPECT_STREQ(buffer, "DRAFT");
    // A text of 33 characters exceeds the capacity and is refused whole, not cut, so "DRAFT"
    // survives.
    const std::string tooLong(33, 'X');
    EXPECT_EQ(manager_->SetDdmString(nullptr, 0, 298, tooLong.c_str(), 33), E_FAIL);
    EXPECT_EQ(Get("wmStampName"), "DRAFT");

    // The colour is kept as decimal text, so 65280 (0xFF00) comes back unchanged.
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 301, 65280), S_OK);
    EXPECT_EQ(Get("wmColor"), "65280");
    int value = 0;
    EXPECT_EQ(manager_->GetDdmValue(nullptr, 0, 301, &value), S_OK);
    EXPECT_EQ(value, 65280);
}

}  // namespace
}  // namespace qvtest
