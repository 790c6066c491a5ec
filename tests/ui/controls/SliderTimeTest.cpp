// The slider and the time picker on a modal dialog of the display framework, driven with the keyboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/UiDriver.h"
#include "support/ControlFixture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/display/MsgInfo.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/ccbars.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;

// These tests drive a slider and a time picker with keys and set times, and compare what the
// controls show with what the data manager stores. The fixture describes both controls in one
// dialog, giving the slider its limits and step and the picker its packed starting time. Each test
// queues a step and then opens the dialog; within the step it stores a value, refreshes, acts on
// the control, lets the message queue run empty and reads the result back.
constexpr int kSlideSliderId = 5201;
constexpr int kSlideTimeId = 5202;

class SliderTimeTest : public qvtest::ControlDialogTest {
protected:
    // The base fixture is set up first, before its model and data are filled in here.
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        model_.AddTextFeature("CurrentDisplay");
        model_.AddFeature("Units", {"Millimeters"});
        model_.AddTextFeature("Zoom");
        model_.AddTextFeature("SendTime");
        // The limits and the step reach the data as text; the first test expects the slider to
        // report them as numbers.
        data_.featureValues[{"Zoom", "*MinValue:"}] = {"25"};
        data_.featureValues[{"Zoom", "*MaxValue:"}] = {"400"};
        data_.featureValues[{"Zoom", "*Frequency:"}] = {"25"};
        data_.featureValues[{"SendTime", "*MinValue:"}] = {"0"};
        data_.featureValues[{"SendTime", "*MaxValue:"}] = {"65535"};
        // 4382 is 17 * 256 + 30, the packed form of 17:30.
        data_.SetOption("SendTime", 4382);
        const std::string items =
            qvtest::ControlItem("msctls_trackbar32", kSlideSliderId, "", "\"WS_TABSTOP\"", 5, 10, 150, 20) + "," +
            qvtest::ControlItem("SysDateTimePick32", kSlideTimeId, "", "\"WS_TABSTOP\"", 5, 40, 80, 14) + "," +
            qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14);
        data_.module = qvtest::LoadTemplateBundle({{212, qvtest::ControlDialogTemplate(items)}});
        ASSERT_NE(data_.module, nullptr);
        data_.layout["DLG_D912_Slider"] = FakeLayoutItem{2, 212, 0, "", {"SLD_Zoom", "TIM_Send"}};
        data_.layout["SLD_Zoom"] = FakeLayoutItem{25, kSlideSliderId, 0, "", {}};
        data_.features["SLD_Zoom"] = "Zoom";
        data_.layout["TIM_Send"] = FakeLayoutItem{24, kSlideTimeId, 0, "", {}};
        data_.features["TIM_Send"] = "SendTime";
    }
};

// Both limits are approached from a value off the step grid, so a clamped result differs from a
// plain step: 390 + 25 would be 415 and ends at 400, 30 - 25 would be 5 and ends at 25.
TEST_F(SliderTimeTest, PagesStepByTheFrequencyWithinTheLimitsAndLinesChangeNothing)
{
    auto dialog = Dialog("DLG_D912_Slider");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND slider = GetDlgItem(d.ActiveWindow(), kSlideSliderId);
        EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 400);
        EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 25);
        EXPECT_EQ(SendMessageW(slider, TBM_GETPAGESIZE, 0, 0), 25);
        StoreAndRefresh(d, "Zoom", 390);
        // The keys go to the focused window, so the slider needs the focus before the first one.
        SetFocus(slider);
        d.Key("PageDown");
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Zoom"), 400);
        EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 400);
        StoreAndRefresh(d, "Zoom", 30);
        d.Key("PageUp");
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Zoom"), 25);
        StoreAndRefresh(d, "Zoom", 30);
        // One step right and two left would end at 29 if lines counted; an equal number each way
        // would cancel out and prove nothing.
        d.Key("Right");
        d.Key("Left");
        d.Key("Left");
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Zoom"), 30);
        EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 30);
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(SliderTimeTest, TheTimeIsPackedHourAndMinute)
{
    auto dialog = Dialog("DLG_D912_Slider");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND picker = GetDlgItem(d.ActiveWindow(), kSlideTimeId);
        EXPECT_EQ(qvtest::WindowText(picker), u" 17 : 30");
        // The picker takes a whole SYSTEMTIME, so the date must be valid too, although only hour
        // and minute are stored.
        SYSTEMTIME time{};
        time.wYear = 2026;
        time.wMonth = 1;
        time.wDay = 1;
        time.wHour = 8;
        time.wMinute = 5;
        EXPECT_TRUE(d.SetTime(picker, time));
        d.RunUntilIdle();
        // 8 * 256 + 5 = 2053.
        EXPECT_EQ(Stored("SendTime"), 2053);
        // No time of day: the picker keeps its time and nothing is stored.
        StoreAndRefresh(d, "SendTime", 30 << 8);
        EXPECT_EQ(qvtest::WindowText(picker), u" 08 : 05");
        EXPECT_EQ(Stored("SendTime"), 30 << 8);
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

}  // namespace
