// The finishing preview picture on a modal dialog of the display framework: the settings it condenses, when it
// redraws, how its layers and texture compose (on the window's own pixels), its summary tooltips, and the
// output-bin label beside it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "qvplatform/WindowPicture.h"
#include "support/BmpFile.h"
#include "support/ControlFixture.h"
#include "support/MapDeviceModelMgr.h"
#include "support/MessageDataMgr.h"
#include "ui/controls/ToolTip.h"
#include "ui/display/MsgInfo.h"
#include "ui/tabs/FinishingBitmap.h"
#include "ui/tabs/FinishingBitmapTT.h"
#include "ui/tabs/StaticText_OutputBin.h"
#include "win/message.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;
using Qvui::CFinishingBitmap;
using Qvui::CFinishingBitmapTT;
using Qvui::FinishingState;

// The same id is given to the template's control, to the layout item in SetUp and to GetDlgItem in
// the tests, so the three must change together.
constexpr int kPictureId = 5401;
// Written as 0xRRGGBB, the form in which At returns a pixel. The five colours differ so that a
// pixel tells which layer it came from; magenta is also the key colour that the picture treats as
// a hole.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kMagenta = 0xFF00FF;

// The fields of a collection over a model of the given features (the first option of each is current).
FinishingState Collect(const std::vector<std::pair<std::string, std::vector<std::string>>>& features)
{
    // Declared in the order model, data, picture because the later ones are given pointers to the
    // earlier ones; they are destroyed in the reverse order.
    qvtest::MapDeviceModelMgr model;
    for (const auto& [feature, options] : features) model.AddFeature(feature, options);
    qvtest::MessageDataMgr data(&model);
    CFinishingBitmap picture(nullptr, &data, nullptr, "BMP_T016_FinishingBitmap");
    FinishingState state;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. The
    // collection succeeds even when the model has no features at all.
    EXPECT_TRUE(picture.CollectState(&state));
    return state;
}

// Reads the record of an empty model first, then a table of cases. Collect builds a new model for
// every case, so a case holds just the features it lists and no setting carries over to the next.
TEST(FinishingState, EachSettingTakesItsCodeAndAnUnreadableOneItsElseCode)
{
    // Nothing readable: every row's "else".
    const FinishingState none = Collect({});
    // The code for an unreadable setting is not uniformly zero, so a zeroed record would not equal
    // this one. Some codes are shared with real options: 32 pages is also what "64Up" gives, and
    // duplex 3 is also "DuplexShortEdge".
    EXPECT_EQ(none.nupOrientation, 2);
    EXPECT_EQ(none.orientation, 2);
    EXPECT_EQ(none.duplex, 3);
    EXPECT_EQ(none.pages, 32);
    EXPECT_EQ(none.imageOrder, 6);
    EXPECT_EQ(none.pageLayout, 2);
    // The two counts are packed one to a byte, the first in the high byte: "1x3" gives 0x0103 in
    // the table below, so 0x0404 holds 4 and 4.
    EXPECT_EQ(none.posterMode, 0x0404);
    EXPECT_EQ(none.posterCropMarks, 1);
    EXPECT_EQ(none.bindEdge, 1);
    EXPECT_EQ(none.subsets, 2);
    EXPECT_EQ(none.imageRotation, 3);
    EXPECT_EQ(none.bannerSheet, 0);
    EXPECT_EQ(none.separators, 1);
    EXPECT_EQ(none.mixedSizes, 1);
    EXPECT_EQ(none.monochrome, 0);
    EXPECT_EQ(none.collate, 0);

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::string>>> features;
        std::function<int(const FinishingState&)> field;
        int value;
    };
    // Some codes depend on two features. "Converse_Horz" gives order 2 with "2Up" but 5 with
    // "4Up", and "TopBind" gives 0 or 1 depending on "EnablePerfectBinding". Such a case has to
    // list both features, or the second one is read as missing.
    const Case cases[] = {
        {"64-up counts as 32", {{"MultipleUp", {"64Up"}}}, [](auto& s) { return s.pages; }, 32},
        {"9-up", {{"MultipleUp", {"9Up"}}}, [](auto& s) { return s.pages; }, 9},
        {"2-up right to left",
         {{"MultipleUp", {"2Up"}}, {"ImageOrder", {"Converse_Horz"}}},
         [](auto& s) { return s.imageOrder; },
         2},
        {"2-up top to bottom has no order",
         {{"MultipleUp", {"2Up"}}, {"ImageOrder", {"Regular_Vert"}}},
         [](auto& s) { return s.imageOrder; },
         0},
        {"4-up right to left",
         {{"MultipleUp", {"4Up"}}, {"ImageOrder", {"Converse_Horz"}}},
         [](auto& s) { return s.imageOrder; },
         5},
        {"mono switch wins",
         {{"ColorSwitch", {"Mono"}}, {"OutputColor", {"Color"}}},
         [](auto& s) { return s.monochrome; },
         1},
        {"grey output", {{"OutputColor", {"Gray"}}}, [](auto& s) { return s.monochrome; }, 1},
        {"short edge", {{"Duplex", {"DuplexShortEdge"}}}, [](auto& s) { return s.duplex; }, 3},
        {"1 x 3 poster", {{"PosterMode", {"1x3"}}}, [](auto& s) { return s.posterMode; }, 0x0103},
        {"binding read only with perfect binding",
         {{"EnablePerfectBinding", {"False"}}, {"BindingPosition", {"TopBind"}}},
         [](auto& s) { return s.bindingPosition; },
         0},
        {"top binding",
         {{"EnablePerfectBinding", {"True"}}, {"BindingPosition", {"TopBind"}}},
         [](auto& s) { return s.bindingPosition; },
         1},
        {"back cover only",
         {{"EnablePerfectBinding", {"True"}}, {"CoverPaperPrintingOptions", {"BackOnly"}}},
         [](auto& s) { return s.coverPrinting; },
         2},
        {"a header item", {{"HFTimeToPrint", {"On"}}}, [](auto& s) { return s.headerFooter; }, 1},
        {"a watermark", {{"wmName", {"Draft"}}}, [](auto& s) { return s.watermark; }, 1},
        {"outside fold", {{"FoldingType", {"ZTriFoldSingleOutside"}}}, [](auto& s) { return s.outsideFold; }, 1},
        {"inserts printed",
         {{"OHPInsertPrint", {"Printed"}}},
         [](auto& s) { return s.transparencyInsertsPrinted; },
         1},
        {"3 holes", {{"PunchHoleInMenu", {"3Hole"}}}, [](auto& s) { return s.punchHoles; }, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.field(Collect(c.features)), c.value) << c.what;
}

// Counts the paint messages of one window in front of its own procedure.
struct PaintCounter {
    // A window procedure is a plain function with no room for an object, so the count is static.
    // It outlives the test that uses it, which is why the test sets it to zero before counting.
    static int& Count()
    {
        static int count = 0;
        return count;
    }
    static WNDPROC& Previous()
    {
        static WNDPROC previous = nullptr;
        return previous;
    }
    // Passes every message on after counting, so the picture still paints and validates itself as
    // usual. Previous must be set before messages are dispatched to the window again.
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_PAINT) ++Count();
        // CallWindowProcW is used instead of a direct call because the value that
        // SetWindowLongPtrW returns may be a handle to a procedure and not its address.
        return CallWindowProcW(Previous(), window, message, wParam, lParam);
    }
};

// Shows the picture control on a dialog of two items, the picture and a Cancel button. A test
// calls LoadPictures first, since the icon module has to be there when the dialog paints, and then
// Run, which opens the dialog and carries out the test's steps while it is up.
class FinishingPictureTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        model_.AddFeature("Orientation", {"Portrait", "Landscape"});
        model_.AddFeature("MultipleUp", {"None"});
        model_.AddFeature("Duplex", {"None", "DuplexLongEdge"});
        model_.AddFeature("ImageOrder", {"Regular_Horz"});
        model_.AddFeature("PageLayout", {"None"});
        model_.AddFeature("ImageRotation", {"Off"});
        model_.AddFeature("BannerSheet", {"None"});
        // Starts as "Off", the first option. The redraw test switches it to "On" because it
        // changes the record without changing a pixel.
        model_.AddFeature("DrawOutlines", {"Off", "On"});

        // The numbers are a position and size in dialog units, so the size in pixels depends on
        // the font. The layer test therefore checks the client area before it reads fixed points.
        // Id 2 is IDCANCEL.
        const std::string items = qvtest::ControlItem("Static", kPictureId, "", "", 5, 5, 160, 110) + "," +
                                  qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 180, 130, 50, 14);
        data_.module = qvtest::LoadTemplateBundle({{230, qvtest::ControlDialogTemplate(items)}});
        ASSERT_NE(data_.module, nullptr);
        // The lookup goes by name: the dialog's item points to template 230 in the bundle and
        // lists its child element, and the child's own item gives the control id that is found in
        // that template.
        data_.layout["DLG_D930_Finishing"] = FakeLayoutItem{2, 230, 0, "", {"BMP_T016_FinishingBitmap"}};
        data_.layout["BMP_T016_FinishingBitmap"] = FakeLayoutItem{20, DWORD(kPictureId), 0, "", {}};
        data_.features["BMP_T016_FinishingBitmap"] = "Orientation";
    }
    void TearDown() override
    {
        // The handle is null when a test did not get as far as loading the pictures. It is cleared
        // after the release so that no stale handle is left in data_ for the base class's
        // TearDown.
        if (data_.iconModule) FreeLibrary(data_.iconModule);
        data_.iconModule = nullptr;
        ControlDialogTest::TearDown();
    }
    // The portrait sheet (a 64-pixel square, red, with a magenta 2 x 2 hole at 20, 20), the one-page image (8 x 8,
    // green, its last pixel magenta) and the colour strip (4 x 4, blue) of a one-sided portrait page, and the
    // texture (yellow) unless left out.
    void LoadPictures(bool texture)
    {
        // Each picture is a square given by its side and a function from a pixel to its colour.
        // The holes are small and in known places, so that a single point can show whether the
        // layer below comes through.
        const std::pair<const char16_t*, std::string> files[] = {
            {u"C:\\sheet.bmp",
             qvtest::Bmp24(64,
                           [](int x, int y) { return x >= 20 && x < 22 && y >= 20 && y < 22 ? kMagenta : kRed; })},
            {u"C:\\page.bmp", qvtest::Bmp24(8, [](int x, int y) { return x == 7 && y == 7 ? kMagenta : kGreen; })},
            {u"C:\\colour.bmp", qvtest::Bmp24(4, [](int, int) { return kBlue; })},
            {u"C:\\texture.bmp", qvtest::Bmp24(4, [](int, int) { return kYellow; })},
        };
        // The stream is a temporary that is closed at the end of the statement, so the bytes are
        // on disk before the module is loaded.
        for (const auto& [path, bytes] : files) std::ofstream(qvp::MapPath(path), std::ios::binary) << bytes;
        // The module is a small text file that maps bitmap ids to the files beside it. Without the
        // texture only its entry 24257 is left out; texture.bmp is still written but nothing
        // refers to it.
        std::ofstream(qvp::MapPath(u"C:\\finishing.dll"), std::ios::binary)
            << R"({"format":"qvresources/1","bitmaps":{"23301":"sheet.bmp","23303":"page.bmp","23427":"colour.bmp")"
            << (texture ? R"(,"24257":"texture.bmp")" : "") << "}}";
        // Has to come after the bitmaps and the map are written. The handle is kept in data_, from
        // where the picture gets its icons, and TearDown releases it.
        data_.iconModule = LoadLibraryW(u"C:\\finishing.dll");
        ASSERT_NE(data_.iconModule, nullptr);
    }
    void Run(const std::function<void(qvp::UiDriver&, HWND)>& steps)
    {
        // Taken before the dialog opens and compared after it has closed, so objects that were
        // alive already do not count and one left over from a paint does.
        const size_t drawing = qvp::LiveDrawingObjects();
        RunThenCancel("DLG_D930_Finishing", steps);
        // Every drawing object of the paints is deleted.
        EXPECT_EQ(qvp::LiveDrawingObjects(), drawing);
    }
    // The colour at a point of the picture's client area.
    static uint32_t At(HWND picture, int x, int y)
    {
        qvp::WindowPicture shot;
        EXPECT_TRUE(qvp::PictureOfWindow(picture, &shot));
        // The shot covers the whole window with its border, while x and y count from the client
        // area. The difference between the two origins is added: with an edge 2 pixels wide,
        // client point (100, 60) is read at (102, 62) of the shot.
        RECT frame{};
        GetWindowRect(picture, &frame);
        POINT origin{0, 0};
        ClientToScreen(picture, &origin);
        return shot.At(x + origin.x - frame.left, y + origin.y - frame.top);
    }
    // Posts the change to the dialog, not to the picture, and then pumps messages until none are
    // left. Any repaint that follows from the change has therefore happened by the time this
    // returns.
    void Refresh(qvp::UiDriver& d)
    {
        PostMessageW(d.ActiveWindow(), Qvui::WM_APP_SETTINGS_CHANGED, 0, 0);
        d.RunUntilIdle();
    }
};

TEST_F(FinishingPictureTest, LayersComposeOverTheTextureAndLaterOnesCoverEarlierOnes)
{
    LoadPictures(/*texture=*/true);
    Run([&](qvp::UiDriver&, HWND window) {
        HWND picture = GetDlgItem(window, kPictureId);
        RECT client{};
        GetClientRect(picture, &client);
        // The points below are fixed pixels laid out for a picture of 203 by 132. A smaller client
        // area would make them meaningless, so the steps stop here.
        ASSERT_GE(client.right, 203);
        ASSERT_GE(client.bottom, 132);
        EXPECT_NE(GetWindowLongPtrW(picture, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
        EXPECT_EQ(At(picture, 60, 100), kYellow);  // no layer: the texture (the missing icons are skipped)
        EXPECT_EQ(At(picture, 115, 35), kYellow);  // the sheet's magenta hole shows the texture
        EXPECT_EQ(At(picture, 100, 60), kRed);     // the sheet
        // The page's corner pixel (7, 7) lies at (111, 31), which puts its top left at (104, 24).
        // This point is therefore its pixel (6, 6), still green and just outside the colour strip.
        EXPECT_EQ(At(picture, 110, 30), kGreen);   // the page image over the sheet
        EXPECT_EQ(At(picture, 111, 31), kRed);     // the page's magenta pixel shows the sheet under it
        EXPECT_EQ(At(picture, 105, 25), kBlue);    // the colour strip, added later, covers the page
    });
}

TEST_F(FinishingPictureTest, WithoutTheTextureTheKeyColourStays)
{
    LoadPictures(/*texture=*/false);
    Run([&](qvp::UiDriver&, HWND window) {
        HWND picture = GetDlgItem(window, kPictureId);
        // The same point is yellow when there is a texture. With none to replace it, the magenta
        // background is shown as it is, while the sheet is still drawn over it.
        EXPECT_EQ(At(picture, 60, 100), kMagenta);
        EXPECT_EQ(At(picture, 100, 60), kRed);
    });
}

TEST_F(FinishingPictureTest, OnlyAChangedRecordRedraws)
{
    LoadPictures(/*texture=*/true);
    Run([&](qvp::UiDriver& d, HWND window) {
        HWND picture = GetDlgItem(window, kPictureId);
        // Cleared after the dialog is up, so paints from its opening are not counted.
        PaintCounter::Count() = 0;
        // Puts the counter in front of the control's own procedure and keeps that procedure in the
        // same statement, before Refresh lets messages through.
        PaintCounter::Previous() = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(picture, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaintCounter::Proc)));
        Refresh(d);
        Refresh(d);
        // Two refreshes with unchanged settings cause no paint: the new record equals the one
        // already drawn.
        EXPECT_EQ(PaintCounter::Count(), 0);
        // No layer shows the outlines, but the record changed.
        data_.SetOption("DrawOutlines", std::string("On"));
        Refresh(d);
        EXPECT_EQ(PaintCounter::Count(), 1);
        // The changed record has become the one to compare with, so a further refresh adds nothing
        // to the count.
        Refresh(d);
        EXPECT_EQ(PaintCounter::Count(), 1);
        // The control gets its own procedure back before Run closes the dialog, so its last
        // messages do not pass through the counter.
        SetWindowLongPtrW(picture, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaintCounter::Previous()));
    });
}

// Records what the tooltips ask of the page's tooltip window.
class RecordingToolTip : public Qvui::CToolTip {
public:
    // Shares one map with NewToolRect, so a later rectangle replaces the first one. The text given
    // here is dropped; texts holds what UpdateTipText sent.
    bool AddToolRect(UINT_PTR id, const RECT& rect, const std::u16string&) override
    {
        rects[id] = rect;
        return true;
    }
    bool NewToolRect(UINT_PTR id, const RECT& rect) override
    {
        rects[id] = rect;
        return true;
    }
    bool UpdateTipText(UINT_PTR id, const std::u16string& text) override
    {
        texts[id] = text;
        return true;
    }
    // Keyed by tool id. Looking up an id with operator[] that no call recorded adds and returns an
    // all-zero rectangle.
    std::map<UINT_PTR, RECT> rects;
    std::map<UINT_PTR, std::u16string> texts;
};

class FinishingToolTipsTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        // The pieces the texts are put together from: 26300 stands between a name and its value,
        // 26301 between two settings. With them a record reads "Orientation: Portrait,
        // ImageRotation: All".
        data_.descriptions = {{26300, u": "}, {26301, u", "}, {26302, u"On"}, {20510, u"Header/Footer"}};
        model_.AddFeature("Orientation", {"Portrait"});
        model_.AddFeature("ImageRotation", {"Off"});
        model_.AddFeature("Collate", {"On"});
        model_.AddFeature("StapleInMenu", {"Staple1"});
        model_.AddFeature("PunchHoleInMenu", {"2Hole"});
        model_.AddFeature("EnableMixSizePrint", {"False"});
        model_.AddFeature("Watermark", {"None"});  // its display name names the watermark
    }
    // A hidden record gives a fixed word, so that a test can tell it from a shown one with an
    // empty text.
    std::u16string Text(size_t i) { return tips_.GetRecord(i).shown ? tips_.GetRecord(i).text : u"(hidden)"; }

    RecordingToolTip tooltip_;
    // Holds pointers to tooltip_ and data_. It is declared after tooltip_, so it is created later
    // and destroyed earlier than the window it writes to.
    CFinishingBitmapTT tips_{&tooltip_, &data_, nullptr};
};

TEST_F(FinishingToolTipsTest, RecordsListTheSettingsBehindTheirIcons)
{
    model_.AddFeature("wmName", {"Draft"});
    // The options list the items that can be printed; the separate switches below turn them on.
    // Date and time are on and the user name is off, yet the record gets a single "Header/Footer:
    // On".
    model_.AddFeature("HFPrintedItems", {"UserName", "Date", "Time"});
    model_.AddFeature("HFUserNameToPrint", {"Off"});
    model_.AddFeature("HFDateToPrint", {"On"});
    model_.AddFeature("HFTimeToPrint", {"On"});
    model_.AddFeature("FormOverlay", {"On"});
    model_.AddFeature("AddBackCover", {"On"});
    model_.AddFeature("InsertSeparators", {"Blank"});  // drawn by the picture, not listed
    model_.AddFeature("BannerSheet", {"StartPage"});
    model_.AddFeature("FoldingType", {"Off"});
    model_.AddFeature("ZFoldHalfSheet", {"On"});
    ASSERT_TRUE(tips_.FillTexts());
    EXPECT_EQ(Text(0), u"Orientation: Portrait");
    EXPECT_EQ(Text(1), u"Collate: On");
    EXPECT_EQ(Text(2), u"AddBackCover: On, BannerSheet: StartPage");
    // Three items, two separators: one header/footer item however many are on.
    EXPECT_EQ(Text(3), u"Watermark: Draft, Header/Footer: On, FormOverlay: On");
    // Staples and holes alone show nothing without mixed sizes.
    EXPECT_EQ(Text(4), u"(hidden)");
    // "FoldingType" is "Off" and leaves no trace, not even a separator, so the text starts with
    // the half-sheet fold.
    EXPECT_EQ(Text(5), u"ZFoldHalfSheet: On");

    // Adding a feature again replaces its options, and so its current value. The next FillTexts
    // has to pick that up, as the texts are not refreshed by themselves.
    model_.AddFeature("ImageRotation", {"All"});
    model_.AddFeature("EnableMixSizePrint", {"True"});
    ASSERT_TRUE(tips_.FillTexts());
    EXPECT_EQ(Text(0), u"Orientation: Portrait, ImageRotation: All");
    // The staple and the holes were set all along and appear now that mixed sizes are on. The
    // "True" of that setting is shown as "On", the text 26302.
    EXPECT_EQ(Text(4), u"StapleInMenu: Staple1, PunchHoleInMenu: 2Hole, EnableMixSizePrint: On");
}

TEST_F(FinishingToolTipsTest, AFailedBuilderClearsItsRecordAndLaterOnesKeepTheirTexts)
{
    model_.AddFeature("AddFrontCover", {"On"});
    ASSERT_TRUE(tips_.FillTexts());
    EXPECT_EQ(Text(2), u"AddFrontCover: On");
    // The collation cannot be named any more; the special pages changed, but their record is not rebuilt.
    data_.displayNames["Collate"] = u"";
    model_.AddFeature("AddFrontCover", {"Off"});
    // Takes away the ": " that joins a name to its value. FillTexts still returns true; record 0
    // ends up hidden, while record 2 keeps the text of the first fill although the front cover is
    // now "Off".
    data_.descriptions.erase(26300);
    ASSERT_TRUE(tips_.FillTexts());
    EXPECT_EQ(Text(0), u"(hidden)");
    EXPECT_EQ(Text(2), u"AddFrontCover: On");
}

TEST_F(FinishingToolTipsTest, ALongTextIsCutAtACharacterBoundaryAndStaysShown)
{
    // 254 letters, then a character outside the basic plane: its two halves would straddle the 255th place.
    std::u16string name(254 - 11, u'w');  // "Watermark: " takes 11
    name += u"\U0001F600tail";
    // The model holds its options in UTF-8 while the tooltip text is UTF-16, so the length that
    // matters is counted in UTF-16 units after the conversion back.
    model_.AddFeature("wmName", {Qvpf::WideToUtf8(name)});
    ASSERT_TRUE(tips_.FillTexts());
    ASSERT_TRUE(tips_.GetRecord(3).shown);
    const std::u16string& text = tips_.GetRecord(3).text;
    // 11 units of "Watermark: " and 243 letters make 254. A plain cut at 255 would keep the first
    // half of the pair, so the cut moves back by one and the whole character goes.
    EXPECT_EQ(text.size(), 254u);
    EXPECT_EQ(text.back(), u'w');
}

TEST_F(FinishingToolTipsTest, ToolsLieOverTheirIconsInTheDialogsClientArea)
{
    // Placed away from the screen's corner and without a border, so rectangles given in screen
    // coordinates would be off by (100, 50) and fail the checks below.
    HWND dialog = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 100, 50, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 10, 20, 203, 132, dialog, reinterpret_cast<HMENU>(77),
                    nullptr, nullptr);
    EXPECT_FALSE(tips_.UpdateTools(dialog, 77));  // no tools yet
    ASSERT_TRUE(tips_.CreateTools());
    ASSERT_TRUE(tips_.UpdateTools(dialog, 77));
    auto rect = [&](UINT_PTR id) {
        const RECT& r = tooltip_.rects[id];
        // RECT has no comparison of its own; a vector can be compared and printed by the test
        // framework.
        return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
    };
    // The picture lies at (10, 20) in the dialog. The first icon starts 2 pixels to the right of
    // that and is 32 by 32, giving 12 to 44 and 20 to 52; the second follows directly below it.
    EXPECT_EQ(rect(23300), (std::vector<LONG>{12, 20, 44, 52}));
    EXPECT_EQ(rect(23301), (std::vector<LONG>{12, 52, 44, 84}));
    EXPECT_EQ(rect(23302), (std::vector<LONG>{0, 0, 0, 0}));  // nothing to list
    EXPECT_EQ(rect(23304), (std::vector<LONG>{0, 0, 0, 0}));
    // The test makes no call to FillTexts; setting up and updating the tools is enough to get the
    // text to the tooltip window.
    EXPECT_EQ(tooltip_.texts[23300], u"Orientation: Portrait");
    DestroyWindow(dialog);
}

// A data manager that counts the writes and answers the label's layout item.
class OutputBinDataMgr : public qvtest::MessageDataMgr {
public:
    using MessageDataMgr::MessageDataMgr;
    using MessageDataMgr::SetOption;
    // Notes the write before passing it on, so an attempt that fails is counted too. Overriding
    // one overload hides the others of that name, which is why the using declaration above is
    // needed.
    HRESULT SetOption(const std::string& feature, const std::string& option) override
    {
        writes.push_back(feature + "=" + option);
        return MessageDataMgr::SetOption(feature, option);
    }
    // Ties the label's element to the output bin. For any other element it returns false and
    // leaves *feature as it was.
    bool GetFeature(const std::string& element, std::string* feature) override
    {
        if (element != "TXT_T016_OutputBin") return false;
        *feature = "OutputBin";
        return true;
    }
    // The handler is a member of this manager: callers borrow the pointer, which is good for as
    // long as the manager lives.
    Qvpf::ICstHandler* GetCstHandler() override { return &engine; }
    std::vector<std::string> writes;
    qvtest::LevelCstHandler engine;
};

TEST(OutputBinLabel, SetsTheBinTheFinishingCallsForAndShowsItsDescription)
{
    qvtest::MapDeviceModelMgr model;
    model.AddFeature("OutputBin", {"CenterTray", "SideTray"});
    model.AddFeature("OutputMethod", {"FaceUp"});
    model.SetOptionText("OutputBin", "SideTray", "*Description:", "Printed side up.");
    OutputBinDataMgr data(&model);
    Qvui::CStaticText_OutputBin label(nullptr, &data, nullptr, "TXT_T016_OutputBin", "TAB_T016");
    ASSERT_TRUE(label.Init(nullptr));
    Qvui::CMsgInfo msg(WM_NULL, 0, 0, nullptr);
    label.Refresh(msg);
    // The bin starts as "CenterTray", and with face-up output the refresh writes "SideTray"
    // exactly once. The write comes through the data manager, which is what makes it countable.
    EXPECT_EQ(data.writes, (std::vector<std::string>{"OutputBin=SideTray"}));
    std::string bin;
    // Reads from the model instead of the recorded writes, to show that the value arrived there.
    ASSERT_EQ(model.GetOption("OutputBin", &bin), S_OK);
    EXPECT_EQ(bin, "SideTray");
    EXPECT_EQ(label.GetText(), u"Printed side up.");
    // The bin already matches: nothing is written.
    label.Refresh(msg);
    EXPECT_EQ(data.writes.size(), 1u);
}

}  // namespace
