// Pictures and icon buttons on a modal dialog of the display framework, checked on the window's own pixels: the
// transparent colour, the stretch to the screen's resolution, the layers of a mixed picture, the clicks, and the
// button's frames and shifted icon.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "qvplatform/WindowPicture.h"
#include "support/ControlFixture.h"
#include "ui/controls/BitmapCtrl.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;

// Paints pictures and icon buttons on a real dialog and compares single pixels with the colours of
// small generated bitmaps. The fixture writes these files, names them in a resource module and
// binds controls to features; a test then adjusts data_ or the screen resolution and calls Run.
// Run opens the dialog, carries out the steps, cancels it and checks that drawing objects and
// controls are back at their earlier counts. Settings must be changed before Run, or be followed
// by a refresh message inside it. The last test calls the id parser directly, without a dialog.
constexpr int kSingleId = 5301;
constexpr int kMixedId = 5302;
constexpr int kSelectId = 5303;
constexpr int kOtherStaticId = 5304;
constexpr int kButtonId = 5305;
constexpr int kBareButtonId = 5306;
constexpr int kTinyId = 5307;
constexpr int kActionId = 5308;

// Each picture has a colour of its own, so one pixel tells which picture lies on top.
constexpr uint32_t kPicRed = 0xFF0000, kPicGreen = 0x00FF00, kPicBlue = 0x0000FF, kPicYellow = 0xFFFF00,
                   kPicCyan = 0x00FFFF;
constexpr uint32_t kPicFrameNormal = 0x008000, kPicFramePressed = 0x800000, kPicFrameHot = 0x000080;

// A 24-bit BMP of size × size pixels in one colour (0xRRGGBB) whose four corner pixels are magenta.
std::string CorneredPicture(int size, uint32_t colour)
{
    std::string f = qvtest::SolidBmp(size, BYTE(colour >> 16), BYTE(colour >> 8), BYTE(colour));
    // BMP rows are padded to a multiple of four bytes: 8 pixels take 24 bytes, while 5 pixels
    // would take 15 and be padded to 16.
    const int stride = (size * 3 + 3) / 4 * 4;
    for (int y : {0, size - 1})
        for (int x : {0, size - 1}) {
            // 54 is the 14-byte file header plus the 40-byte info header. Bottom-up row order
            // makes no difference, as all four corners are set.
            const size_t at = size_t(54 + y * stride + x * 3);
            f[at] = char(0xFF);      // blue
            f[at + 1] = 0;           // green
            f[at + 2] = char(0xFF);  // red
        }
    return f;
}

// Splits 0xRRGGBB into the separate red, green and blue bytes that SolidBmp takes.
std::string SolidPicture(int size, uint32_t colour)
{
    return qvtest::SolidBmp(size, BYTE(colour >> 16), BYTE(colour >> 8), BYTE(colour));
}

class PictureIconTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        // The sizes carry the pixel checks: 8 for the cornered picture, 4 for a layer, 40 for a
        // frame and 32 for the icon inside it.
        const std::pair<const char16_t*, std::string> files[] = {
            {u"C:\\corners.bmp", CorneredPicture(8, kPicRed)},
            {u"C:\\green.bmp", SolidPicture(4, kPicGreen)},
            {u"C:\\blue.bmp", SolidPicture(4, kPicBlue)},
            {u"C:\\yellow.bmp", SolidPicture(4, kPicYellow)},
            {u"C:\\cyan.bmp", SolidPicture(4, kPicCyan)},
            {u"C:\\frame.bmp", SolidPicture(40, kPicFrameNormal)},
            {u"C:\\pressed.bmp", SolidPicture(40, kPicFramePressed)},
            {u"C:\\hot.bmp", SolidPicture(40, kPicFrameHot)},
            {u"C:\\mark.bmp", SolidPicture(32, kPicYellow)},
        };
        // Each stream is a temporary closed at the end of its statement, so the files are complete
        // before the module is loaded.
        for (const auto& [path, bytes] : files) std::ofstream(qvp::MapPath(path), std::ios::binary) << bytes;
        // The module is a text that maps resource ids to the files above. 28300, 28301 and 28302
        // are the normal, pressed and hot frames.
        std::ofstream(qvp::MapPath(u"C:\\pictures.dll"), std::ios::binary)
            << R"({"format":"qvresources/1","bitmaps":{"500":"corners.bmp","501":"green.bmp","502":"blue.bmp",)"
               R"("503":"yellow.bmp","504":"cyan.bmp"},"icons":{"28300":"frame.bmp","28301":"pressed.bmp",)"
               R"("28302":"hot.bmp","600":"mark.bmp"}})";
        data_.iconModule = LoadLibraryW(u"C:\\pictures.dll");
        ASSERT_NE(data_.iconModule, nullptr);

        model_.AddTextFeature("CurrentDisplay");
        model_.AddFeature("Units", {"Millimeters"});
        model_.AddFeature("Staple", {"Off", "Corner"});
        model_.AddFeature("Layers", {"A", "B", "C", "D", "E"});
        model_.AddFeature("Mode", {"One", "Two", "Three"});
        model_.AddFeature("Tray", {"Upper", "Lower", "Auto"});
        // Both options name the same picture, so the pixel checks do not depend on which one is
        // set.
        for (const char* option : {"Off", "Corner"})
            data_.optionValues[{"Staple", option, "*Bitmap:"}] = {"pictures.dll", "500"};
        // A mixed picture: one layer per hidden option, at its offsets.
        data_.featureValues[{"Layers", "*ImageMixed:"}] = {"True"};
        // Offsets are texts, so E can carry 4294967298, which is 2^32 + 2. Cut to 32 bits it would
        // be 2; counted as absent, it puts the layer at 12,0.
        const struct {
            const char* option;
            const char* id;
            const char* x;
            const char* y;
        } layers[] = {{"A", "501", "0", "0"},
                      {"B", "502", "2", "2"},
                      {"C", "504", "20", "0"},
                      {"D", "503", "12", "4"},
                      // Offsets that are no numbers or do not fit count as absent, never wrapped into range.
                      {"E", "504", "12", "4294967298"}};
        for (const auto& l : layers) {
            data_.optionValues[{"Layers", l.option, "*Bitmap:"}] = {"pictures.dll", l.id};
            data_.optionValues[{"Layers", l.option, "*XOffset:"}] = {l.x};
            data_.optionValues[{"Layers", l.option, "*YOffset:"}] = {l.y};
        }
        // C is the one option left visible, and therefore the one whose layer must not be drawn.
        data_.cst.optionLevels = {{{"Layers", "A"}, 10},
                                  {{"Layers", "B"}, 10},
                                  {{"Layers", "D"}, 10},
                                  {{"Layers", "E"}, 10}};
        // Lower and Auto get no icon, which lets the button test see a bare frame after one click.
        data_.optionValues[{"Tray", "Upper", "*Icon:"}] = {"pictures.dll", "600"};
        // The ampersand and the trailing colon and space are there for the tip test: the first
        // must go, the others must stay.
        data_.displayNames["Tray"] = u"Paper &source: ";

        // Without SS_NOTIFY a static control lets the mouse through to the window behind it and
        // reports no clicks.
        const std::string notify = "\"SS_NOTIFY\"";
        const std::string items = qvtest::ControlItem("Static", kSingleId, "", notify, 5, 5, 20, 20) + "," +
                                  qvtest::ControlItem("Static", kMixedId, "", notify, 40, 5, 30, 15) + "," +
                                  qvtest::ControlItem("Static", kSelectId, "", notify, 80, 5, 20, 20) + "," +
                                  qvtest::ControlItem("Static", kOtherStaticId, "Other", notify, 110, 5, 30, 10) +
                                  "," + qvtest::ControlItem("Static", kButtonId, "", notify, 5, 60, 50, 50) + "," +
                                  qvtest::ControlItem("Static", kBareButtonId, "", notify, 60, 60, 50, 50) + "," +
                                  qvtest::ControlItem("Static", kTinyId, "", notify, 150, 40, 2, 2) + "," +
                                  qvtest::ControlItem("Static", kActionId, "", notify, 160, 40, 20, 20) + "," +
                                  qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 180, 130, 50, 14);
        // Template 221 holds a control 2101, by which the action test recognises the second
        // dialog.
        data_.module = qvtest::LoadTemplateBundle(
            {{220, qvtest::ControlDialogTemplate(items)}, {221, qvtest::DialogTemplate(2101)}});
        ASSERT_NE(data_.module, nullptr);
        data_.layout["DLG_D920_Pictures"] =
            FakeLayoutItem{2,
                           220,
                           0,
                           "",
                           {"BMP_Plain_Staple", "BMP_Plain_Layers", "BMP_Select_Mode", "ICO_Button_Tray",
                            "ICO_Button_Bare", "BMP_Action_Staple"}};
        data_.layout["DLG_D921_Sub"] = FakeLayoutItem{2, 221, 0, "", {}};
        // Kind 20 is a plain picture, 21 one that answers clicks, 23 an icon button. The select
        // and action pictures share a kind; what a click does depends on whether the feature has
        // an "*Action:" value.
        const struct {
            const char* name;
            int type;
            int id;
            const char* feature;
        } controls[] = {{"BMP_Plain_Staple", 20, kSingleId, "Staple"},
                        {"BMP_Plain_Layers", 20, kMixedId, "Layers"},
                        {"BMP_Select_Mode", 21, kSelectId, "Mode"},
                        {"ICO_Button_Tray", 23, kButtonId, "Tray"},
                        {"ICO_Button_Bare", 23, kBareButtonId, "Tray"},
                        {"BMP_Action_Staple", 21, kActionId, "Staple"}};
        for (const auto& c : controls) {
            data_.layout[c.name] = FakeLayoutItem{c.type, DWORD(c.id), 0, "", {}};
            data_.features[c.name] = c.feature;
        }
    }
    // The module is still null if SetUp failed early, hence the test. The resolution is a setting
    // outside the fixture and would otherwise carry over into later tests.
    void TearDown() override
    {
        if (data_.iconModule) FreeLibrary(data_.iconModule);
        data_.iconModule = nullptr;
        qvp::SetSetting("screen.dpi", "");
        ControlDialogTest::TearDown();
    }
    // The picture of one window of the shown dialog.
    static qvp::WindowPicture Picture(HWND window)
    {
        // A failed capture is reported but does not stop the test, so the pixel checks after it
        // may fail as well.
        qvp::WindowPicture picture;
        EXPECT_TRUE(qvp::PictureOfWindow(window, &picture));
        return picture;
    }
    // Runs the steps on the shown dialog, then cancels it.
    // Every drawing object made for the paints is gone with the dialog; the shared icons stay for the process.
    void Run(const std::function<void(qvp::UiDriver&, HWND)>& steps)
    {
        // Loads the shared icons before the first count. They stay loaded after the dialog, so
        // loading them during a paint would look like a leak.
        for (int icon : {28300, 28301, 28302, 600})
            LoadImageW(data_.iconModule, MAKEINTRESOURCEW(icon), IMAGE_ICON, 0, 0, LR_SHARED);
        const size_t drawing = qvp::LiveDrawingObjects();
        const int controls = Qvui::CCtrlBase::LiveControlCount();
        RunDialog(steps);
        EXPECT_EQ(qvp::LiveDrawingObjects(), drawing);
        EXPECT_EQ(Qvui::CCtrlBase::LiveControlCount(), controls);
    }
    // The dialog must be closed and its controls destroyed on return, because Run counts again
    // straight afterwards.
    void RunDialog(const std::function<void(qvp::UiDriver&, HWND)>& steps)
    {
        RunThenCancel("DLG_D920_Pictures", steps);
    }
};

TEST_F(PictureIconTest, MagentaShowsTheDialogAndTheMixedLayersLieAtTheirOffsets)
{
    // The dialog's background, expected wherever a magenta pixel is left out or no picture
    // reaches.
    const uint32_t face = qvtest::PictureColour(COLOR_3DFACE);
    Run([&](qvp::UiDriver&, HWND window) {
        const qvp::WindowPicture single = Picture(GetDlgItem(window, kSingleId));
        EXPECT_EQ(single.At(0, 0), face);
        EXPECT_EQ(single.At(7, 0), face);
        EXPECT_EQ(single.At(0, 7), face);
        EXPECT_EQ(single.At(7, 7), face);
        // The neighbour of a corner is red: just the magenta pixel is transparent, not the area
        // around it.
        EXPECT_EQ(single.At(1, 0), kPicRed);
        EXPECT_EQ(single.At(4, 4), kPicRed);
        // The picture covers 0 to 7, so 8 is the first column beside it; at this resolution it is
        // not stretched.
        EXPECT_EQ(single.At(8, 4), face);

        // A, B and D are hidden: their layers in option order (B over A), C's none.
        const qvp::WindowPicture mixed = Picture(GetDlgItem(window, kMixedId));
        EXPECT_EQ(mixed.At(0, 0), kPicGreen);
        EXPECT_EQ(mixed.At(1, 1), kPicGreen);
        // A covers 0 to 3 and B covers 2 to 5 in both directions. At 3,3 both have a pixel, and
        // the later option wins.
        EXPECT_EQ(mixed.At(3, 3), kPicBlue);
        EXPECT_EQ(mixed.At(5, 5), kPicBlue);
        EXPECT_EQ(mixed.At(6, 6), face);
        EXPECT_EQ(mixed.At(12, 4), kPicYellow);
        EXPECT_EQ(mixed.At(15, 7), kPicYellow);
        // E lies at 12,0, directly above D; had its y offset wrapped to 2, this pixel would be
        // background.
        EXPECT_EQ(mixed.At(12, 0), kPicCyan);
        EXPECT_EQ(mixed.At(15, 3), kPicCyan);
        // C's cyan layer would cover 20 to 23 across and 0 to 3 down.
        EXPECT_EQ(mixed.At(21, 1), face);
    });
}

TEST_F(PictureIconTest, AtOneHundredTwentyDotsPerInchThePictureIsStretchedAndTheWindowGrows)
{
    // Must come before the dialog is made. 120 / 96 is 1.25, so the 8-pixel picture becomes 10
    // pixels wide and high.
    qvp::SetSetting("screen.dpi", "120");
    // A window smaller than the stretched picture.
    data_.layout["BMP_Plain_Staple"].resource = kTinyId;
    const uint32_t face = qvtest::PictureColour(COLOR_3DFACE);
    Run([&](qvp::UiDriver& d, HWND window) {
        HWND picture = GetDlgItem(window, kTinyId);
        RECT rect{};
        GetWindowRect(picture, &rect);
        EXPECT_EQ(rect.right - rect.left, 10);
        EXPECT_EQ(rect.bottom - rect.top, 10);
        // Paints the whole grown window again, so the picture taken next does not depend on the
        // area first painted.
        InvalidateRect(picture, nullptr, TRUE);
        d.RunUntilIdle();
        const qvp::WindowPicture stretched = Picture(picture);
        // The corners must stay fully transparent after stretching, with the red beginning at 1,1
        // and no mixed colour between.
        for (POINT corner : {POINT{0, 0}, POINT{9, 0}, POINT{0, 9}, POINT{9, 9}})
            EXPECT_EQ(stretched.At(corner.x, corner.y), face) << corner.x << "," << corner.y;
        EXPECT_EQ(stretched.At(5, 5), kPicRed);
        EXPECT_EQ(stretched.At(1, 1), kPicRed);
    });
}

TEST_F(PictureIconTest, ASelectClickSkipsHiddenOptionsAndADoubleClickStepsTwice)
{
    // Replaces the whole map, so the Layers options of SetUp are no longer hidden here.
    data_.cst.optionLevels = {{{"Mode", "Two"}, 10}};
    data_.SetOption("Mode", std::string("One"));
    Run([&](qvp::UiDriver& d, HWND window) {
        HWND select = GetDlgItem(window, kSelectId);
        EXPECT_TRUE(d.Click(select));
        // Two is hidden, so the step from One lands on Three; the next click wraps round to One.
        EXPECT_EQ(Setting("Mode"), "Three");
        EXPECT_TRUE(d.Click(select));
        EXPECT_EQ(Setting("Mode"), "One");
        // A refused option changes nothing and shows its message; the next click tries it again.
        data_.refused.insert({"Mode", "Three"});
        // Queued before the click, because the message box opens inside the click and holds it
        // until OK is pressed.
        d.Then([](qvp::UiDriver& m) { m.Click(m.Find(m.ActiveWindow(), IDOK)); });
        EXPECT_TRUE(d.Click(select));
        EXPECT_EQ(Setting("Mode"), "One");
        data_.refused.clear();
        data_.applied.clear();
        EXPECT_TRUE(d.Click(select));
        // A single entry: the click tried Three again at once, so the refusal had not moved the
        // picture on.
        EXPECT_EQ(data_.applied, std::vector<std::string>{"Mode=Three"});

        // Nothing hidden: a double click is two steps, and the static class keeps its double clicks.
        data_.cst.optionLevels.clear();
        data_.SetOption("Mode", std::string("One"));
        // The setting was changed behind the control's back; the refresh makes the next step start
        // from One.
        PostMessageW(window, Qvui::WM_APP_SETTINGS_CHANGED, 0, 0);
        d.RunUntilIdle();
        EXPECT_TRUE(d.DoubleClick(select));
        EXPECT_EQ(Setting("Mode"), "Three");
        // The style belongs to the window class, which all static controls share. Clearing it to
        // get two single clicks would take double clicks from the others too, as the next line
        // checks.
        EXPECT_NE(GetClassLongPtrW(select, GCL_STYLE) & CS_DBLCLKS, 0u);
        EXPECT_NE(GetClassLongPtrW(GetDlgItem(window, kOtherStaticId), GCL_STYLE) & CS_DBLCLKS, 0u);
    });
}

TEST_F(PictureIconTest, AnActionPictureOpensItsDialog)
{
    // This value turns a click on the picture from a step through the options into opening the
    // named dialog.
    data_.featureValues[{"Staple", "*Action:"}] = {"OpenDialog", "DLG_D921_Sub"};
    Run([&](qvp::UiDriver& d, HWND window) {
        bool opened = false;
        // Queued first, as the click returns when the second dialog has closed. A different window
        // holding control 2101 shows that the right template was opened.
        d.Then([&opened, window](qvp::UiDriver& m) {
            HWND sub = m.ActiveWindow();
            opened = sub != window && m.Find(sub, 2101) != nullptr;
            m.Click(m.Find(sub, IDCANCEL));
        });
        EXPECT_TRUE(d.Click(GetDlgItem(window, kActionId)));
        EXPECT_TRUE(opened);
        EXPECT_EQ(d.ActiveWindow(), window);
    });
}

TEST_F(PictureIconTest, TheIconButtonFollowsTheMouseAndShiftsItsIconWhilePressed)
{
    data_.SetOption("Tray", std::string("Upper"));
    Run([&](qvp::UiDriver& d, HWND window) {
        HWND button = GetDlgItem(window, kButtonId);
        qvp::WindowPicture picture = Picture(button);
        EXPECT_EQ(picture.At(0, 0), kPicFrameNormal);
        EXPECT_EQ(picture.At(7, 7), kPicFrameNormal);
        // The 32-pixel icon starts at 8,8 and so ends at 39,39, level with the edge of the
        // 40-pixel frame.
        EXPECT_EQ(picture.At(8, 8), kPicYellow);
        EXPECT_EQ(picture.At(39, 39), kPicYellow);
        EXPECT_EQ(picture.At(40, 40), qvtest::PictureColour(COLOR_3DFACE));
        // Under the mouse: the hot frame.
        d.MoveTo(button, POINT{20, 20});
        EXPECT_EQ(Picture(button).At(0, 0), kPicFrameHot);
        // Pressed: the pressed frame, the icon one pixel down and right.
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        // A picture is a snapshot, so it has to be taken again after each change.
        picture = Picture(button);
        EXPECT_EQ(picture.At(0, 0), kPicFramePressed);
        EXPECT_EQ(picture.At(8, 8), kPicFramePressed);
        EXPECT_EQ(picture.At(9, 9), kPicYellow);
        // Moved by one pixel, the icon now covers 9 to 40 and reaches one pixel past the frame.
        EXPECT_EQ(picture.At(40, 40), kPicYellow);
        // Released: the next option, which has no icon of its own; the frame stays.
        SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
        d.RunUntilIdle();
        EXPECT_EQ(Setting("Tray"), "Lower");
        picture = Picture(button);
        // Lower has no icon, so the frame shows in the middle, and the pressed one remains until
        // the mouse moves.
        EXPECT_EQ(picture.At(20, 20), kPicFramePressed);
        // The mouse leaves: the normal frame.
        d.MoveTo(window, POINT{300, 200});
        EXPECT_EQ(Picture(button).At(20, 20), kPicFrameNormal);
        // A second button bound to the option without an icon shows its frame all the same.
        EXPECT_EQ(Picture(GetDlgItem(window, kBareButtonId)).At(20, 20), kPicFrameNormal);
        // A double click is two clicks: Lower, Auto, Upper.
        EXPECT_TRUE(d.DoubleClick(button));
        EXPECT_EQ(Setting("Tray"), "Upper");
    });
}

TEST_F(PictureIconTest, AtOneHundredFortyFourDotsPerInchTheFrameIsSixtyPixels)
{
    // 144 / 96 is 1.5: the frame grows from 40 to 60 pixels, the icon from 32 to 48, and its
    // offset from 8 to 12.
    qvp::SetSetting("screen.dpi", "144");
    data_.SetOption("Tray", std::string("Upper"));
    Run([&](qvp::UiDriver&, HWND window) {
        HWND button = GetDlgItem(window, kButtonId);
        RECT client{};
        GetClientRect(button, &client);
        // The window must reach past pixel 60, or the background checks below would look outside
        // it.
        ASSERT_GT(client.right, 61);
        ASSERT_GT(client.bottom, 61);
        const qvp::WindowPicture picture = Picture(button);
        EXPECT_EQ(picture.At(11, 11), kPicFrameNormal);
        EXPECT_EQ(picture.At(12, 12), kPicYellow);
        EXPECT_EQ(picture.At(59, 59), kPicYellow);
        EXPECT_EQ(picture.At(60, 60), qvtest::PictureColour(COLOR_3DFACE));
        EXPECT_EQ(picture.At(59, 0), kPicFrameNormal);
        EXPECT_EQ(picture.At(60, 0), qvtest::PictureColour(COLOR_3DFACE));
    });
}

TEST_F(PictureIconTest, TheButtonsTipIsTheLabelWithoutMnemonicThenTheChoice)
{
    data_.SetOption("Tray", std::string("Lower"));
    Run([&](qvp::UiDriver&, HWND window) {
        HWND button = GetDlgItem(window, kButtonId);
        std::u16string text;
        HWND tip = nullptr;
        // Tooltips are top-level windows, and several may exist. Passing the last one found
        // continues the search after it, until one has a text for this button.
        while (text.empty() && (tip = FindWindowExW(nullptr, tip, u"tooltips_class32", nullptr)) != nullptr)
            text = qvtest::ToolTipText(tip, window, button);
        EXPECT_EQ(text, u"Paper source: Lower");
    });
}

TEST(PictureIds, OnlyTwoValuesWithAWholeResourceNumberNameAPicture)
{
    using V = std::vector<std::string>;
    // An id of 0 means no picture. 65535 is the largest accepted, and 4294967797 is 2^32 + 501,
    // which would name an existing bitmap if it were cut to 32 bits. Trailing letters, an empty id
    // and a wrong number of values also give 0.
    const struct {
        V values;
        int id;
    } cases[] = {
        {{"pictures.dll", "500"}, 500}, {{"pictures.dll", "65535"}, 65535}, {{"pictures.dll", "65536"}, 0},
        {{"pictures.dll", "0"}, 0},     {{"pictures.dll", "-5"}, 0},        {{"pictures.dll", "4294967797"}, 0},
        {{"pictures.dll", "12abc"}, 0}, {{"pictures.dll", ""}, 0},          {{"500"}, 0},
        {{"a.dll", "500", "extra"}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Qvui::PictureIdOfValues(c.values), c.id) << ::testing::PrintToString(c.values);
}

}  // namespace
