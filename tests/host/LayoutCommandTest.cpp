// "qvhost layout" on the sample printer: both property sheets as the layout handler reads them, a switch that
// follows a setting given on the command line, and layouts that cannot be shown.
#include <gtest/gtest.h>

#include <fstream>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

// Checks the text and the exit code of the layout command against what the sample printer's
// description should give. The tests pass the fixture's root to RunHost, so the command reads the
// same installed files that ReplaceLayout overwrites. The first two tests use the layout as
// installed; the last one tries wrong arguments first, then swaps in small descriptions of its
// own. Exit code 0 comes with the printed layout, 1 with a message on what could not be found or
// read, and 2 with a command line of the wrong form.
class LayoutCommandTest : public SamplePrinterTest {
protected:
    // Replaces the installed printer's layout file; the description is parsed again on the next load.
    void ReplaceLayout(const std::string& text)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the next RunHost reads it. Truncation leaves nothing of the old layout
        // behind.
        std::ofstream(qvp::MapPath(qvp::DriverFolder()) + "/qvsample_ui.dxdt", std::ios::binary | std::ios::trunc)
            << text;
    }
};

TEST_F(LayoutCommandTest, PrintingPreferencesShowTabsGroupsAndControlsWithTheirFeatures)
{
    std::string out;
    // The whole text is compared, so a control that is added, lost, renamed or moved fails here.
    // Each level indents by two spaces: a tab by 2, its controls by 4, and the radio buttons
    // inside their group by 6, without a feature of their own.
    ASSERT_EQ(RunHost(root_.Path(), "layout 'QV Sample' DOCPROP", &out), 0) << out;
    // The paper-type list shows the media types unless the paper size is the user's own.
    EXPECT_EQ(out,
              "DOCPROP\n"
              "  Tab TAB_T013_Basic\n"
              "    StaticTextWithGroup GRP_T013_Paper: PaperGroupTitle\n"
              "    ComboBox CMB_T013_PaperSize: PaperSize\n"
              "    StaticText TXT_T013_PaperSizeZoomInfo: PaperSize\n"
              "    StaticTextWithGroup GRP_T013_CustomSize: CustomSizeGroupTitle\n"
              "    SpinEditBox SPN_T013_CustomPageWidth: CustomPageWidth\n"
              "    StaticText TXT_T013_CustomPageWidthUnit: SizeFieldUnit\n"
              "    SpinEditBox SPN_T013_CustomPageLength: CustomPageLength\n"
              "    StaticText TXT_T013_CustomPageLengthUnit: SizeFieldUnit\n"
              "    StaticTextWithGroup GRP_T013_Output: OutputGroupTitle\n"
              "    SpinEditBox SPN_T013_Copies: Copies\n"
              "    ComboBox CMB_T013_ColorMode: ColorMode\n"
              "    EditBox EDT_T013_JobComment: JobComment\n"
              "    ComboBox CMB_T013_JobType: JobType\n"
              "    PushButton BTN_T013_InvokeEWS: InvokeBidi\n"
              "  Tab TAB_T002_Finishing\n"
              "    RadioButtonsWithGroup RBN_T002_Duplex: Duplex\n"
              "      RadioButton RBN_T002_DuplexNone\n"
              "      RadioButton RBN_T002_DuplexLongEdge\n"
              "      RadioButton RBN_T002_DuplexShortEdge\n"
              "    StaticTextWithGroup GRP_T002_Output: OutputGroupTitle\n"
              "    ComboBox CMB_T002_Staple: Staple\n"
              "    ComboBox CMB_T002_OutputBin: OutputBin\n"
              "    StaticTextWithGroup GRP_T002_Security: SecurityGroupTitle\n"
              "    EditBox EDT_T002_UserPassword: UserPassword\n"
              "    Bitmap BMP_T016_FinishingBitmap: Orientation\n"
              "    StaticTextDescription TXT_T016_OutputBin: OutputBin\n"
              "  Tab TAB_T003_PaperOutput\n"
              "    StaticTextWithGroup GRP_T003_Paper: PaperGroupTitle\n"
              "    ComboBox CMB_T003_PaperType: MediaType (by the settings, one of MediaType, PaperType_CustomForm)\n"
              "    ComboBox CMB_T003_OutputPaperSize: OutputPaperSize\n"
              "    PushButton BTN_T003_CustomPaperSize: CustomPaperSizeDialog\n"
              "    StaticTextWithGroup GRP_T003_Printer: PrinterGroupTitle\n"
              "    PushButton BTN_T003_InvokeEWS: PrinterWebPage\n"
              "    Bitmap BMP_T003_BidiLink: BidiLinkPicture\n"
              "    Bitmap BMP_T003_Corporation: CorporationPicture\n");

    // The setting on the command line turns the list from MediaType to PaperType_CustomForm, while
    // the candidates in brackets stay the same.
    ASSERT_EQ(RunHost(root_.Path(), "layout 'QV Sample' DOCPROP PaperSize=SpecifySize", &out), 0) << out;
    EXPECT_NE(out.find("    ComboBox CMB_T003_PaperType: PaperType_CustomForm (by the settings, one of MediaType, "
                       "PaperType_CustomForm)\n"),
              std::string::npos)
        << out;
}

TEST_F(LayoutCommandTest, DeviceSettingsNestPagesInTheirSheet)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "layout 'QV Sample' DEVPROP", &out), 0) << out;
    // A PropSheet adds a level that a plain tab lacks: its page is indented by 4 and the page's
    // controls by 6, where the controls of TAB_T001_Configuration stand at 4.
    EXPECT_EQ(out,
              "DEVPROP\n"
              "  Tab TAB_T001_Configuration\n"
              "    StaticTextWithGroup GRP_T001_Device: DeviceGroupTitle\n"
              "    PushButton BTN_T001_DeviceSettings: DeviceSettings\n"
              "  PropSheet PSH_C000_DeviceSettings\n"
              "    PropPage CTAB_C001_PaperLists\n"
              "      StaticTextWithGroup GRP_C001_PaperLists: PaperListsGroupTitle\n"
              "      CheckBox CHK_C001_DisplayOversizedPaper: DisplayOversizedPaper\n"
              "      CheckBox CHK_C001_DisplayUserSize: pfsst_DisplayUserSize\n"
              "      PushButton BTN_C001_CustomPaperSize: CustomPaperSizeDialog\n");
}

TEST_F(LayoutCommandTest, LayoutsThatCannotBeShown)
{
    std::string out;
    // A known feature with a value it lacks and an unknown feature get different messages, both
    // with exit code 1, and no part of a layout is printed before them.
    EXPECT_EQ(RunHost(root_.Path(), "layout 'QV Sample' DOCPROP PaperSize=Huge", &out), 1);
    EXPECT_EQ(out, "feature \"PaperSize\" does not take \"Huge\"\n");
    EXPECT_EQ(RunHost(root_.Path(), "layout 'QV Sample' DOCPROP NoSuch=On", &out), 1);
    EXPECT_EQ(out, "the printer has no feature \"NoSuch\"\n");
    EXPECT_EQ(RunHost(root_.Path(), "layout Nobody DOCPROP", &out), 1);
    EXPECT_NE(out.find("no printer named \"Nobody\""), std::string::npos) << out;
    // The sheet name is case-sensitive. This and the next two command lines fail by their form,
    // with 2 instead of 1: a wrong sheet word, no sheet at all, and a setting without "=".
    EXPECT_EQ(RunHost(root_.Path(), "layout 'QV Sample' docprop", &out), 2);
    EXPECT_EQ(RunHost(root_.Path(), "layout 'QV Sample'", &out), 2);
    EXPECT_EQ(RunHost(root_.Path(), "layout 'QV Sample' DOCPROP Copies", &out), 2);

    // A page listed twice and a page that names an element the description lacks; no DEVPROP sheet.
    ReplaceLayout(
        "*LayoutHierarchy: DOCPROP\n{\n*PropPage: TAB_A\n*Dialog: DLG_Missing\n*Tab: TAB_A\n}\n"
        "*Tab: TAB_A\n{\n*CheckBox: CHK_A { *Feature: ColorMode }\n}\n");
    // The missing dialog and the repeated page do not fail the command. The Tab entry stands last
    // in the file but is printed first, with its check box; the PropPage entry for the same
    // element then comes out as a Tab marked as shown above, without its controls.
    ASSERT_EQ(RunHost(root_.Path(), "layout 'QV Sample' DOCPROP", &out), 0) << out;
    // The sheet's entries by the type table: the tab, the dialog, then the page.
    EXPECT_EQ(out,
              "DOCPROP\n  Tab TAB_A\n    CheckBox CHK_A: ColorMode\n  DLG_Missing (not defined in the description)\n"
              "  Tab TAB_A (shown above)\n");
    // DEVPROP is a valid sheet name, so the code is 1 and not 2: the replaced description just
    // holds no such hierarchy.
    EXPECT_EQ(RunHost(root_.Path(), "layout 'QV Sample' DEVPROP", &out), 1);
    EXPECT_EQ(out, "the description of \"QV Sample\" has no DEVPROP layout\n");

    // Here TAB_A is nested inside itself, not listed twice side by side as before. Printing it
    // would never end, so the whole layout is refused.
    ReplaceLayout("*LayoutHierarchy: DOCPROP\n{\n*Tab: TAB_A\n{\n*Tab: TAB_A\n}\n}\n");
    EXPECT_EQ(RunHost(root_.Path(), "layout 'QV Sample' DOCPROP", &out), 1);
    EXPECT_EQ(out,
              "the layout of \"QV Sample\" cannot be read: layout hierarchy: \"TAB_A\" is listed below itself\n");
}

}  // namespace
}  // namespace qvtest
