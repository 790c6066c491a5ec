// The colour and graphics controls: the image-type preview's keys in both columns, the colour-correction lists'
// handler, the Defaults buttons' profiles, the toner-save label, the zoom slider's scale items, the zoom box's
// check on other tabs, and the print-position summary.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "support/ControlFixture.h"
#include "ui/dialogcontrols/BitmapCtrl_ImageTypePreview.h"
#include "ui/dialogcontrols/Button_DefaultColor.h"
#include "ui/dialogcontrols/CheckBox_TonerSave.h"
#include "ui/dialogcontrols/ComboBox_TonerSave.h"
#include "ui/dialogcontrols/CstHandler_GraphicsMode.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "ui/dialogcontrols/EditBox_AppZoomValue.h"
#include "ui/dialogcontrols/EditBox_ImageShiftSummary.h"
#include "ui/dialogcontrols/ListBox_GraphicsMode.h"
#include "ui/dialogcontrols/SliderCtrl_AppZoomValue.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;

// A top-level window holding child windows by id, as a dialog holds its items.
class ItemWindows {
public:
    // The parent needs WS_VISIBLE: IsWindowVisible on a child also looks at its ancestors, so
    // under a hidden parent the checks that a control is shown would fail whatever the control
    // did.
    ItemWindows()
    {
        parent_ = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                  nullptr);
    }
    // Destroying the parent destroys its children too, so the handles returned by Add need no
    // cleanup of their own and must not be used after this object is gone.
    ~ItemWindows() { DestroyWindow(parent_); }
    // For a WS_CHILD window the menu argument carries the control id, by which a dialog item is
    // looked up. The id must match the one given to Make, or to the layout entry, for the control
    // under test.
    HWND Add(const char16_t* windowClass, int id, DWORD style = 0)
    {
        return CreateWindowExW(0, windowClass, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, parent_,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    HWND Parent() const { return parent_; }

private:
    HWND parent_;
};

// Base of the tests that build one control by name over a fake device model. A test puts features
// into model_, chooses options through data_, creates the control with Make, then drives it and
// looks at its return values or at real windows.
class GraphicsControlsTest : public ::testing::Test {
protected:
    void SetUp() override { ui_.SetPermission(true); }
    // Registers the option with the model before choosing it, so a test can name a feature it has
    // not declared earlier.
    void Set(const std::string& feature, const std::string& option)
    {
        model_.AddFeature(feature, {option});
        data_.SetOption(feature, option);
    }
    // Writes the layout entry and, when a feature is given, the binding before the creator runs,
    // because the creator is handed only the name and the data. An empty feature adds no binding.
    // The name decides the class, which is why callers check the result with dynamic_cast. The
    // creator ends with this call, while the control belongs to the caller and must not outlive
    // ui_ and data_.
    std::unique_ptr<Qvui::CCtrlBase> Make(const std::string& name, HWND dialog, int type, int id,
                                          const std::string& feature)
    {
        data_.layout[name] = FakeLayoutItem{type, static_cast<DWORD>(id), 0, "", {}};
        if (!feature.empty()) data_.features[name] = feature;
        Qvui::CCtrCreator creator(&ui_, &data_);
        return std::unique_ptr<Qvui::CCtrlBase>(
            creator.CreateDialogControl(name, dialog, "TAB_T005_Graphics", nullptr));
    }

    // Declared before data_, which keeps its address: members are built in this order and
    // destroyed in reverse.
    qvtest::MapDeviceModelMgr model_;
    qvtest::ControlDataMgr data_{&model_};
    Qvui::CSystemUIInfo ui_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

TEST_F(GraphicsControlsTest, ThePreviewKeyPicksThePictureOfTheColumnChosenAtConstruction)
{
    // Expected id 0 means no picture. The second and third rows differ only in quality and share
    // 59053, so with "CMSAdjustment" the quality does not count there. The seventh and eighth rows
    // differ only in the kind, which gives 59080 in one column and 59039 in the other; the ninth,
    // made with "PS" but drawn with "RKQ", still expects 59039.
    const struct {
        const char* madeWith;  // "PDLKind" when the picture is made
        const char* pdl;       // "PDLKind" when it is drawn
        const char* colour;
        const char* type;
        const char* quality;
        const char* mode;
        const char* correction;
        const char* adjustment;
        int id;
    } kCases[] = {
        {"PS", "PS", "Auto", "Standard", "HighQuality", "Expert", "Saturation", "Recommended", 59049},  // 203
        {"PCL", "PCL", "Auto", "Photo", "HighSpeed", "General", "Perceptual", "CMSAdjustment", 59053},  // 640
        {"PCL", "PCL", "Auto", "Photo", "HalfSpeed", "General", "Perceptual", "CMSAdjustment", 59053},
        {"PS", "PS", "Gray", "POP", "HighResolution", "Expert", "Saturation", "Recommended", 59030},  // 2
        {"RKQ", "RKQ", "Gray", "CAD", "HighResolution", "General", "Perceptual", "ICMAdjustment", 59030},
        {"RKQ", "RKQ", "Colour", "Web", "HighQuality", "General", "Perceptual", "Recommended", 59031},   // 3
        {"RKQ", "RKQ", "Auto", "Web", "HighResolution", "General", "Perceptual", "Recommended", 59080},  // 154
        {"PS", "PS", "Auto", "Web", "HighResolution", "General", "Perceptual", "Recommended", 59039},
        // The column stays the one of construction; the rule follows the kind of the moment.
        {"PS", "RKQ", "Auto", "Web", "HighResolution", "General", "Perceptual", "Recommended", 59039},
        {"RKQ", "PS", "Auto", "Standard", "Standard", "Expert", "AbsoluteColorimetric", "Recommended", 59050},
        {"RKQ", "KOLMI", "Auto", "Web", "HighResolution", "General", "Perceptual", "Recommended", 0},
        {"RKQ", "", "Auto", "Web", "HighResolution", "General", "Perceptual", "Recommended", 0},
        // An unlisted option counts 0: "Auto" with an unknown type is the standard picture.
        {"RKQ", "RKQ", "Auto", "Mystery", "Mystery", "General", "Perceptual", "Mystery", 59063},
    };
    // The model and data carry over from row to row, so each pass sets the kind and all six other
    // features again; one left out would keep the value of the row before.
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.madeWith) + "/" + c.pdl + " " + c.colour + " " + c.type + " " + c.quality);
        // Has to come before Make, since the column is fixed while the control is built. The
        // second "PDLKind" below changes only the rule for the key.
        Set("PDLKind", c.madeWith);
        auto control = Make("BMP_T009_ImageTypePreview", nullptr, 20, 0, "");
        auto* preview = dynamic_cast<Qvui::CBitmapCtrl_ImageTypePreview*>(control.get());
        ASSERT_NE(preview, nullptr);
        Set("PDLKind", c.pdl);
        Set("OutputColor", c.colour);
        Set("ImageType", c.type);
        Set("ImageQuality", c.quality);
        Set("GraphicsMode", c.mode);
        Set("RGBColorCorrection", c.correction);
        Set("ImageAdjustmentMode", c.adjustment);
        EXPECT_EQ(preview->GetBitmapId(), c.id);
        // Expected for the rows without a picture as well, where the id is 0.
        EXPECT_TRUE(preview->NeedsRedraw(0, false));
    }
}

// Both columns hold the same 58 keys; the blocks of five share pictures by quality, the adjustment keys are
// single and the same in both.
TEST_F(GraphicsControlsTest, BothColumnsHoldTheFiftyEightKeys)
{
    const auto ps = Qvui::CBitmapCtrl_ImageTypePreview::Column(true);
    const auto other = Qvui::CBitmapCtrl_ImageTypePreview::Column(false);
    ASSERT_EQ(ps.size(), 58u);
    ASSERT_EQ(other.size(), 58u);
    // A 0 in both columns stands for a key that must be missing: 134 lies between the listed 130
    // and 140, 214 between 212 and 220, and 385 just after 384. Keys 140 and 212 show two keys
    // sharing one picture, 59034 in the first column and 59067 in the second.
    const struct {
        int32_t key;
        uint32_t ps;
        uint32_t other;
    } kSamples[] = {
        {0, 59029, 59029},   {1, 59029, 59029},   {4, 59031, 59031},   {130, 59027, 59065},
        {134, 0, 0},         {140, 59034, 59067}, {148, 59037, 59073}, {168, 59044, 59069},
        {196, 59040, 59079}, {212, 59034, 59067}, {214, 0, 0},         {220, 59052, 59052},
        {384, 59054, 59054}, {640, 59053, 59053}, {896, 59055, 59055}, {385, 0, 0},
    };
    // Gives 0 for a key that is not in the column, which lets the samples test for absence with
    // the same comparison as for an id.
    auto find = [](auto column, int32_t key) -> uint32_t {
        for (const auto& entry : column)
            if (entry.key == key) return entry.bitmapId;
        return 0;
    };
    for (const auto& s : kSamples) {
        EXPECT_EQ(find(ps, s.key), s.ps) << s.key;
        EXPECT_EQ(find(other, s.key), s.other) << s.key;
    }
    // Compares position by position, so the order of the keys must agree too. The ASSERTs on both
    // sizes keep other[i] in range.
    for (size_t i = 0; i < ps.size(); ++i) EXPECT_EQ(ps[i].key, other[i].key);
}

// Levels as these tests see them on the windows: 0 is shown and enabled, 9 is shown but disabled,
// 10 is hidden. The first half asks the handler directly, the second checks that a created list
// box obeys it.
TEST_F(GraphicsControlsTest, GeneralGraphicsModeHidesTheCorrectionLists)
{
    // A level other than 0 and 10 makes it plain when the handler passes on the engine's answer
    // instead of its own.
    data_.cst.featureLevels["RGBColorCorrection"] = 9;
    Qvui::CCstHandler_GraphicsMode handler(&data_.cst, &data_);
    EXPECT_EQ(handler.GetFeatureState("RGBColorCorrection"), 9);  // unreadable mode: the engine's level
    Set("GraphicsMode", "General");
    EXPECT_EQ(handler.GetFeatureState("RGBColorCorrection"), 10);
    // "General" answers 10 even for a name the engine has no level for; under "Expert" the same
    // name gives 0.
    EXPECT_EQ(handler.GetFeatureState("Anything"), 10);
    Set("GraphicsMode", "Expert");
    EXPECT_EQ(handler.GetFeatureState("RGBColorCorrection"), 9);
    EXPECT_EQ(handler.GetFeatureState("Anything"), 0);

    // The list's binding asks that handler: hidden at the refresh after "General", shown after "Expert".
    model_.AddFeature("RGBColorCorrection", {"Perceptual", "Saturation"});
    // Drops the 9 set above, which would otherwise leave the list disabled and fail the last check
    // under "Expert".
    data_.cst.featureLevels.clear();
    ItemWindows windows;
    HWND list = windows.Add(u"ListBox", 301);
    auto control = Make("LST_T009_RGBColorCorrection", windows.Parent(), 10, 301, "RGBColorCorrection");
    ASSERT_NE(dynamic_cast<Qvui::CListBox_GraphicsMode*>(control.get()), nullptr);
    ASSERT_TRUE(control->Init(nullptr));
    Set("GraphicsMode", "General");
    // A changed option reaches the window only through a refresh, so GetRefreshFlags and then
    // UpdateDisplayState run after each change and before the window is examined.
    control->GetRefreshFlags();
    control->UpdateDisplayState();
    EXPECT_FALSE(IsWindowVisible(list));
    Set("GraphicsMode", "Expert");
    control->GetRefreshFlags();
    control->UpdateDisplayState();
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_TRUE(IsWindowEnabled(list));
}

TEST_F(GraphicsControlsTest, DefaultsForgetTheColourProfiles)
{
    for (const char* name : {"BTN_T011_Defaults", "BTN_C002_Defaults"}) {
        SCOPED_TRACE(name);
        // Done again for each button, because the first one has already emptied both profiles and
        // the second would otherwise have nothing to clear.
        model_.AddTextFeature("MonitorICCSetting");
        model_.AddTextFeature("InputImageICCSetting");
        data_.SetOption("MonitorICCSetting", std::u16string(u"sRGB.icc"));
        data_.SetOption("InputImageICCSetting", std::u16string(u"input.icc"));
        auto control = Make(name, nullptr, 14, 0, "");
        auto* button = dynamic_cast<Qvui::CButton*>(control.get());
        ASSERT_NE(button, nullptr);
        button->ResetDefaults();
        // Starts with text that is neither profile nor empty, so the first check passes only if
        // GetOption really writes an empty string.
        std::u16string value = u"left";
        data_.GetOption("MonitorICCSetting", &value);
        EXPECT_EQ(value, u"");
        data_.GetOption("InputImageICCSetting", &value);
        EXPECT_EQ(value, u"");
    }
}

// The label goes with the check box when the layout binds it to "TonerSaveTitle", never with the combo box then.
TEST_F(GraphicsControlsTest, TheTonerSaveLabelFollowsTheControlItBelongsTo)
{
    model_.AddFeature("TonerSave", {"Off", "On"});
    model_.AddFeature("TonerSaveTitle", {"On"});
    // Level 9 disables without hiding, so a label that follows its control turns grey but stays
    // visible.
    data_.cst.featureLevels["TonerSave"] = 9;
    ItemWindows windows;
    HWND label = windows.Add(u"Static", 401);
    windows.Add(u"Button", 402);
    windows.Add(u"ComboBox", 403);
    data_.layout["TXT_T005_TonerSave"] = FakeLayoutItem{5, 401, 0, "", {}};
    data_.features["TXT_T005_TonerSave"] = "TonerSaveTitle";
    auto combo = Make("CMB_T005_TonerSave", windows.Parent(), 9, 403, "TonerSave");
    ASSERT_NE(dynamic_cast<Qvui::CComboBox_TonerSave*>(combo.get()), nullptr);
    ASSERT_TRUE(combo->Init(nullptr));
    combo->GetRefreshFlags();
    combo->UpdateDisplayState();
    // The combo box has the same level 9, yet the label stays enabled: bound to "TonerSaveTitle"
    // it belongs to the check box, whose refresh further down disables it.
    EXPECT_TRUE(IsWindowEnabled(label));
    auto check = Make("CHK_T005_TonerSave", windows.Parent(), 11, 402, "TonerSave");
    ASSERT_NE(dynamic_cast<Qvui::CCheckBox_TonerSave*>(check.get()), nullptr);
    ASSERT_TRUE(check->Init(nullptr));
    check->GetRefreshFlags();
    check->UpdateDisplayState();
    EXPECT_FALSE(IsWindowEnabled(label));
    EXPECT_TRUE(IsWindowVisible(label));
    // Bound to the combo box's title, the label goes with the combo box.
    data_.features["TXT_T005_TonerSave"] = "TonerSaveTitleComboBox";
    // The label is already disabled by the check box, so the level moves to 10: only hiding can
    // now show that the combo box acted on it.
    data_.cst.featureLevels["TonerSave"] = 10;
    combo->GetRefreshFlags();
    combo->UpdateDisplayState();
    EXPECT_FALSE(IsWindowVisible(label));
}

TEST_F(GraphicsControlsTest, TheZoomScaleGoesWithTheSlider)
{
    model_.AddTextFeature("AppZoomValue");
    ItemWindows windows;
    HWND slider = windows.Add(u"msctls_trackbar32", 501);
    HWND marks[5];
    // The scale items have the consecutive ids 10533 to 10537. The next id, 10538, is given to a
    // window that must not be touched, which catches a range one too long.
    for (int i = 0; i < 5; ++i) marks[i] = windows.Add(u"Static", 10533 + i);
    HWND other = windows.Add(u"Static", 10538);
    auto control = Make("SLD_T005_AppZoomValue", windows.Parent(), 25, 501, "AppZoomValue");
    ASSERT_NE(dynamic_cast<Qvui::CSliderCtrl_AppZoomValue*>(control.get()), nullptr);
    ASSERT_TRUE(control->Init(nullptr));
    // Each row is a level with the visibility and enabling it should give. Level 0 comes last,
    // after 10 has hidden the items, so it also proves that they are shown and enabled again.
    for (const auto& [level, visible, enabled] : {std::tuple{9, true, false}, {10, false, false}, {0, true, true}}) {
        SCOPED_TRACE(level);
        data_.cst.featureLevels["AppZoomValue"] = level;
        control->GetRefreshFlags();
        control->UpdateDisplayState();
        EXPECT_EQ(IsWindowVisible(slider) != 0, visible);
        for (HWND mark : marks) {
            EXPECT_EQ(IsWindowVisible(mark) != 0, visible);
            EXPECT_EQ(IsWindowEnabled(mark) != 0, enabled);
        }
        EXPECT_TRUE(IsWindowVisible(other));
    }
}

// The same bad text is validated twice with only "CurrentDisplay" changed, so the tab alone
// accounts for the different results.
TEST_F(GraphicsControlsTest, AWrongZoomIsCheckedOnlyOnTheGraphicsTab)
{
    model_.AddTextFeature("SpecifyZoomValue");
    // The limits are attributes of the feature, held as text. The 9999 typed below is over the
    // maximum of 400.
    model_.featureAttributes[{"SpecifyZoomValue", "*MinValue:"}] = "25";
    model_.featureAttributes[{"SpecifyZoomValue", "*MaxValue:"}] = "400";
    data_.SetOption("SpecifyZoomValue", 100);
    ItemWindows windows;
    HWND edit = windows.Add(u"Edit", 601);
    auto control = Make("EDT_T005_AppZoomValue", windows.Parent(), 12, 601, "SpecifyZoomValue");
    ASSERT_NE(dynamic_cast<Qvui::CEditBox_AppZoomValue*>(control.get()), nullptr);
    ASSERT_TRUE(control->Init(nullptr));
    SetWindowTextW(edit, u"9999");
    Set("CurrentDisplay", "TAB_T013_Basic");
    EXPECT_TRUE(control->Validate());
    // Accepting the text on another tab must not store it: the option still holds 100, and the 0
    // here cannot be mistaken for that.
    int stored = 0;
    data_.GetOption("SpecifyZoomValue", &stored);
    EXPECT_EQ(stored, 100);
    Set("CurrentDisplay", "TAB_T005_Graphics");
    EXPECT_FALSE(control->Validate());
}

// Builds the summary box once in SetUp; Summary then stores a pair of shifts, refreshes the box
// and returns its text. Init is not called, as Refresh alone fills the window.
class ImageShiftSummaryTest : public GraphicsControlsTest {
protected:
    void SetUp() override
    {
        GraphicsControlsTest::SetUp();
        model_.AddFeature("SpecifyPrintPosition", {"Custom"});
        model_.AddFeature("PrintPosition", {"Adjust", "Off"});
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        model_.AddTextFeature("LeftRightShift");
        model_.AddTextFeature("UpDownShift");
        // The expected texts drop the ampersand from this title but keep the one in "&Adjust".
        data_.displayNames["PrintPositionTitle"] = u"Print &Position";
        data_.displayNames["AdjustPrintPosition"] = u"&Adjust";
        data_.SetOption("PrintPosition", std::string("Adjust"));
        // The summary holds a line break, hence the multi-line edit box.
        edit_ = windows_.Add(u"Edit", 701, ES_MULTILINE);
        control_ = Make("EDT_T005_ImageShiftSummary", windows_.Parent(), 12, 701, "SpecifyPrintPosition");
    }
    std::u16string Summary(int x, int y)
    {
        data_.SetOption("LeftRightShift", x);
        data_.SetOption("UpDownShift", y);
        Qvui::CMsgInfo msg(0, 0, 0, nullptr);
        control_->Refresh(msg);
        return qvtest::WindowText(edit_);
    }

    // Declared before control_, so the control is destroyed while its window still exists.
    ItemWindows windows_;
    HWND edit_ = nullptr;
    std::unique_ptr<Qvui::CCtrlBase> control_;
};

TEST_F(ImageShiftSummaryTest, TheShiftsInMillimetresAndInches)
{
    ASSERT_NE(dynamic_cast<Qvui::CEditBox_ImageShiftSummary*>(control_.get()), nullptr);
    const std::u16string first = u"Print Position: Custom\r\n";
    EXPECT_EQ(Summary(50, -25), first + u"&Adjust: X:5.0mm, Y:-2.5mm");
    // The whole part of -0.3 is 0, so the minus sign would be lost if it came from that part
    // alone.
    EXPECT_EQ(Summary(-3, 0), first + u"&Adjust: X:-0.3mm, Y:0.0mm");
    // The limits of int: INT_MIN has no positive counterpart in an int, so negating it there to
    // print the digits would overflow.
    EXPECT_EQ(Summary(INT_MIN, INT_MAX), first + u"&Adjust: X:-214748364.8mm, Y:214748364.7mm");
    // The unit is switched through the default option of "Units" in the model, not through a
    // chosen option. The next Summary call picks it up without a new control.
    model_.featureAttributes[{"Units", "DefaultOption"}] = "Inches";
    // 50 tenths of a millimetre are 0.197 inch, shown 0.20; -25 are -0.098, shown -0.10; 1 is 0.004, shown 0.00.
    EXPECT_EQ(Summary(50, -25), first + u"&Adjust: X:0.20\", Y:-0.10\"");
    EXPECT_EQ(Summary(1, -13), first + u"&Adjust: X:0.00\", Y:-0.05\"");
    // -214748364.8 mm divided by 25.4 is about -8454660.03, so the conversion has to keep two
    // decimals at this size.
    EXPECT_EQ(Summary(INT_MIN, 0), first + u"&Adjust: X:-8454660.03\", Y:0.00\"");
    data_.SetOption("PrintPosition", std::string("Off"));
    // With the position off, the shifts are still stored but not shown; the first line keeps its
    // line break.
    EXPECT_EQ(Summary(50, -25), first);
    EXPECT_EQ(dynamic_cast<Qvui::CEditBox_Summary*>(control_.get())->GetMenuName(), "");
}

}  // namespace
