/*
 * Puts the font and colour dialogs through scripted input and checks what the caller's records
 * hold afterwards. Steps are queued on a UiDriver before ChooseFontW or ChooseColorW is called,
 * because that call returns only once the dialog has closed; the steps run meanwhile, in the order
 * queued. They copy what the dialog shows into locals of the test, and the expectations are
 * checked after the call. The message box log is shared between tests and its entries are counted,
 * so the fixture empties it first.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "support/DialogText.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

// Answers "(none)" when CB_GETCURSEL gives CB_ERR, which is -1. CB_GETLBTEXT is told no buffer
// size, so a row must fit in 99 characters and its terminator.
std::u16string ComboSelection(HWND combo)
{
    const int row = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    if (row < 0) return u"(none)";
    WCHAR text[100] = {};
    SendMessageW(combo, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(text));
    return text;
}

// Replaces a field's text as a user does: click, select all, type.
void Retype(qvp::UiDriver& d, HWND field, const std::u16string& text)
{
    // Key and Type name no window, so the click must come first to put the focus in the field.
    // Without Ctrl+A the new digits would join the old ones.
    d.Click(field);
    d.Key("Ctrl+A");
    d.Type(text);
}

// Packs red into the low byte, as COLORREF does: Colour(200, 100, 50) is 0x003264C8. The parts are
// not masked, so each must lie in 0 to 255 or it spills into its neighbours.
constexpr COLORREF Colour(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

class FontColorDialogsTest : public RootedTest {
protected:
    void SetUp() override
    {
        // The tests compare whole lists of faces, so the fonts must be exactly these three, one of
        // them fixed-pitch.
        PinScreenFonts({"DejaVuSans.ttf", "DejaVuSansMono.ttf", "DejaVuSerif.ttf"});
        qvp::ClearMessageBoxLog();
    }
};

// The font dialog as a stamp's font button calls it: started from the LOGFONTW, sizes limited (a typed size
// outside the limits gets a box and the dialog stays open), and the answer in pixels of the screen.
TEST_F(FontColorDialogsTest, FontStartsFromTheLogFontAndKeepsTheSizeLimits)
{
    LOGFONTW lf{};
    lf.lfHeight = -16;  // 12 points at 96 dpi
    lf.lfWeight = 700;
    std::u16string face = u"DejaVu Serif";
    // The copy writes no terminator; the zeroed LOGFONTW supplies it after the 12 characters.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.rgbColors = Colour(255, 0, 0);
    cf.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | CF_TTONLY;
    cf.nSizeMin = 8;
    cf.nSizeMax = 20;
    std::vector<std::u16string> faces, sizes;
    std::u16string faceShown, styleShown, sizeShown;
    // Starts as true so that the later EXPECT_FALSE fails if the step never runs.
    bool effectsShown = true;
    qvp::UiDriver ui;
    // Reads the opening state before it alters anything, then types 36, which is above the limit
    // of 20, so this OK raises the box.
    ui.Then([&](qvp::UiDriver& d) {
        HWND dlg = d.ActiveWindow();
        faces = BoxRows(d.Find(dlg, cmb1), true);
        sizes = BoxRows(d.Find(dlg, cmb3), true);
        faceShown = ComboSelection(d.Find(dlg, cmb1));
        styleShown = ComboSelection(d.Find(dlg, cmb2));
        sizeShown = WindowTextOf(d.Find(dlg, cmb3));
        effectsShown = IsWindowVisible(d.Find(dlg, chx2));
        Retype(d, d.Find(dlg, u"Edit", 0), u"36");
        d.Click(d.Find(dlg, IDOK));
    });
    // Enter answers the size box, which is in front now; after it the dialog is the active window
    // again for the next step.
    ui.Then([](qvp::UiDriver& d) { d.Key("Enter"); });
    ui.Then([](qvp::UiDriver& d) {
        HWND dlg = d.ActiveWindow();
        d.Select(d.Find(dlg, cmb3), u"14");
        d.Select(d.Find(dlg, cmb2), u"Italic");
        d.Click(d.Find(dlg, IDOK));
    });
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(faces, (std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Sans Mono", u"DejaVu Serif"}));
    EXPECT_EQ(sizes, (std::vector<std::u16string>{u"8", u"9", u"10", u"11", u"12", u"14", u"16", u"18", u"20"}));
    EXPECT_EQ(faceShown, u"DejaVu Serif");
    EXPECT_EQ(styleShown, u"Bold");
    EXPECT_EQ(sizeShown, u"12");
    EXPECT_FALSE(effectsShown);
    ASSERT_EQ(qvp::MessageBoxLog().size(), 1u);
    EXPECT_EQ(qvp::MessageBoxLog()[0].text, u"Size must be between 8 and 20 points.");
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Serif");
    EXPECT_EQ(lf.lfHeight, -19);  // 14 × 96 / 72 = 18.67
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfItalic, 1);
    // iPointSize counts tenths of a point: 14 × 10.
    EXPECT_EQ(cf.iPointSize, 140);
    EXPECT_EQ(cf.nFontType, ITALIC_FONTTYPE | SCREEN_FONTTYPE);
    EXPECT_EQ(cf.rgbColors, Colour(255, 0, 0));  // no effects: the colour stays
    EXPECT_TRUE(ui.Errors().empty());
}

// Fixed-pitch faces alone, and the effects: underline and a colour of the list. A face name that fills its field
// without a terminator is read no further than the field.
TEST_F(FontColorDialogsTest, FontEffectsAndFixedPitchFaces)
{
    LOGFONTW lf{};
    // All 32 units become x. The name matches none of the faces and lfHeight stays 0, so the
    // dialog must settle on a face and a size by itself.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'x');
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    std::vector<std::u16string> faces;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND dlg = d.ActiveWindow();
        faces = BoxRows(d.Find(dlg, cmb1), true);
        d.Select(d.Find(dlg, cmb4), u"Navy");
        d.Click(d.Find(dlg, chx2));
        d.Click(d.Find(dlg, IDOK));
    });
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(faces, (std::vector<std::u16string>{u"DejaVu Sans Mono"}));
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Sans Mono");
    // 10 × 96 / 72 = 13.33, rounded to 13 and negative because it is a character height.
    EXPECT_EQ(lf.lfHeight, -13);  // 10 points
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfStrikeOut, 0);
    EXPECT_EQ(cf.rgbColors, Colour(0, 0, 128));
    EXPECT_EQ(cf.nFontType, REGULAR_FONTTYPE | SCREEN_FONTTYPE);
    EXPECT_TRUE(ui.Errors().empty());
}

// The colour dialog as a stamp's colour button calls it: a basic colour chosen answers exactly 1 and the colour.
// Opened fully, a channel out of range gets a box; the colour typed goes into the custom slot chosen.
TEST_F(FontColorDialogsTest, ColourFromTheBasicListAndFromTheChannels)
{
    // lpCustColors must point at 16 colours that the caller owns; the dialog reads them and writes
    // back to them.
    COLORREF custom[16];
    std::fill(std::begin(custom), std::end(custom), Colour(255, 255, 255));
    custom[0] = Colour(10, 20, 30);
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = Colour(10, 20, 30);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT;
    // Both flags start at the opposite of what is expected, so a step that never ran would fail
    // the test.
    bool channelsShown = true, mixEnabled = false;
    std::u16string red;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND dlg = d.ActiveWindow();
        channelsShown = IsWindowVisible(d.Find(dlg, COLOR_RED));
        mixEnabled = IsWindowEnabled(d.Find(dlg, COLOR_MIX));
        // The channel fields are filled from rgbResult even while they are hidden.
        red = WindowTextOf(d.Find(dlg, COLOR_RED));
        d.Select(d.Find(dlg, COLOR_BOX1), u"255, 0, 0");
        d.Click(d.Find(dlg, IDOK));
    });
    EXPECT_EQ(ChooseColorW(&cc), 1);
    EXPECT_EQ(cc.rgbResult, Colour(255, 0, 0));
    EXPECT_FALSE(channelsShown);
    EXPECT_TRUE(mixEnabled);
    EXPECT_EQ(red, u"10");

    // cc is used again and now starts from the red chosen above. mixEnabled is still true from the
    // first call, so the EXPECT_FALSE below needs the next step to have run.
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    ui.Then([&](qvp::UiDriver& d) {
        HWND dlg = d.ActiveWindow();
        mixEnabled = IsWindowEnabled(d.Find(dlg, COLOR_MIX));
        d.Select(d.Find(dlg, COLOR_CUSTOM1), 1);
        // 300 is over 255 and raises the box. The green and blue typed here are valid and stay in
        // their fields, so the last step corrects red alone.
        Retype(d, d.Find(dlg, COLOR_RED), u"300");
        Retype(d, d.Find(dlg, COLOR_GREEN), u"100");
        Retype(d, d.Find(dlg, COLOR_BLUE), u"50");
        d.Click(d.Find(dlg, IDOK));
    });
    ui.Then([](qvp::UiDriver& d) { d.Key("Enter"); });
    ui.Then([](qvp::UiDriver& d) {
        HWND dlg = d.ActiveWindow();
        Retype(d, d.Find(dlg, COLOR_RED), u"200");
        // Add stores the mixed colour in the slot chosen in the first step, custom[1], so it must
        // be clicked before OK closes the dialog.
        d.Click(d.Find(dlg, COLOR_ADD));
        d.Click(d.Find(dlg, IDOK));
    });
    EXPECT_EQ(ChooseColorW(&cc), 1);
    EXPECT_FALSE(mixEnabled);
    EXPECT_EQ(cc.rgbResult, Colour(200, 100, 50));
    EXPECT_EQ(custom[0], Colour(10, 20, 30));
    EXPECT_EQ(custom[1], Colour(200, 100, 50));
    ASSERT_EQ(qvp::MessageBoxLog().size(), 1u);
    EXPECT_EQ(qvp::MessageBoxLog()[0].text, u"Enter a value between 0 and 255.");

    // Cancel changes nothing.
    ui.Then([](qvp::UiDriver& d) { d.Select(d.Find(d.ActiveWindow(), COLOR_BOX1), 0); });
    ui.Then([](qvp::UiDriver& d) { d.Key("Esc"); });
    EXPECT_EQ(ChooseColorW(&cc), 0);
    // A cancel and a failure both answer 0; an extended error of 0 tells that this was a cancel.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cc.rgbResult, Colour(200, 100, 50));
    EXPECT_TRUE(ui.Errors().empty());
}

// Records that fail their checks are answered before anything else is read or shown.
TEST_F(FontColorDialogsTest, BadRecordsAreRefused)
{
    // No steps are queued, as none of these calls should open a dialog.
    qvp::UiDriver ui;
    LOGFONTW lf{};
    // Rows that use sizeof pass the size check and so reach the check they are meant for. In the
    // CF_LIMITSIZE row the minimum of 20 is above the maximum of 8.
    const struct {
        DWORD size;
        bool logFont;
        DWORD flags;
        INT min, max;
        DWORD extended;
    } fonts[] = {
        {0, true, 0, 0, 0, CDERR_STRUCTSIZE},
        {100, true, 0, 0, 0, CDERR_STRUCTSIZE},  // the 32-bit size
        {108, true, 0, 0, 0, CDERR_STRUCTSIZE},
        {sizeof(CHOOSEFONTW), false, 0, 0, 0, CDERR_INITIALIZATION},
        {sizeof(CHOOSEFONTW), true, CF_LIMITSIZE, 20, 8, CFERR_MAXLESSTHANMIN},
        {sizeof(CHOOSEFONTW), true, CF_ENABLEHOOK, 0, 0, CDERR_NOHOOK},
        {sizeof(CHOOSEFONTW), true, CF_ENABLETEMPLATE, 0, 0, CDERR_NOTEMPLATE},
    };
    for (const auto& c : fonts) {
        CHOOSEFONTW cf{};
        cf.lStructSize = c.size;
        cf.lpLogFont = c.logFont ? &lf : nullptr;
        cf.Flags = c.flags;
        cf.nSizeMin = c.min;
        cf.nSizeMax = c.max;
        EXPECT_FALSE(ChooseFontW(&cf)) << c.size << " " << c.flags;
        EXPECT_EQ(CommDlgExtendedError(), c.extended) << c.size << " " << c.flags;
    }
    COLORREF custom[16] = {};
    // A row with custom false passes a null lpCustColors, which is refused just as a null
    // lpLogFont is above.
    const struct {
        DWORD size;
        bool custom;
        DWORD flags;
        DWORD extended;
    } colours[] = {
        {0, true, 0, CDERR_STRUCTSIZE},
        {36, true, 0, CDERR_STRUCTSIZE},  // the 32-bit size
        {80, true, 0, CDERR_STRUCTSIZE},
        {sizeof(CHOOSECOLORW), false, 0, CDERR_INITIALIZATION},
        {sizeof(CHOOSECOLORW), true, CC_ENABLETEMPLATEHANDLE, CDERR_NOTEMPLATE},
    };
    for (const auto& c : colours) {
        CHOOSECOLORW cc{};
        cc.lStructSize = c.size;
        cc.lpCustColors = c.custom ? custom : nullptr;
        cc.Flags = c.flags;
        EXPECT_FALSE(ChooseColorW(&cc)) << c.size;
        EXPECT_EQ(CommDlgExtendedError(), c.extended) << c.size;
    }
    EXPECT_TRUE(ui.Errors().empty());
}

}  // namespace
}  // namespace qvtest
