// Lookups of the description access over the sample model and small descriptions.
#include "framework/description/DeviceDescription.h"

#include <gtest/gtest.h>

#include <fstream>

#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "win/error.h"

namespace Qvpf {
namespace {

// Checks how a description answers lookups by keyword, value and index. Each fixture test gets a
// description by parsing a file into a tree, turning the tree into a binary image and wrapping
// that image; the empty-image cases skip the parse. Nodes carry a row of that image, so a node
// means something only together with the description that filled it. The tests run from the full
// sample model, through small texts with known rows and failures, to repeated lookups across two
// descriptions alive at once. Two plain tests at the end cover splitting value lists and
// converting lengths.
class DeviceDescriptionTest : public qvtest::RootedTest {
protected:
    // Replaces description_ with one built from the file at path. The description held before is
    // destroyed by the assignment, so nodes and text pointers taken from it must not be used
    // afterwards; a test that needs both moves the first one out beforehand.
    void Open(const std::string& path)
    {
        // The tree lives until the end of this method, while the description goes on without it:
        // the lookups work on the image built from the tree.
        CDxdTree tree(qvp::ToUtf16(path));
        description_ = std::make_unique<CDeviceDescription_PlugIn_bin>(BuildBinaryImage(tree.GetRoot()));
    }
    // Builds a description from a literal text. The file name is the same on each call, so a
    // second call overwrites the first text; a description already built is not affected, since it
    // works on its own image.
    void OpenText(const std::string& text)
    {
        std::string path = root_.Path() + "/d.dxd";
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before Open reads it. A named stream would still be open at
        // that point.
        std::ofstream(path) << text;
        Open(path);
    }
    // Opens the full sample model from the source folder, not from the test's own root, which is
    // why its path is imported before Open hands it to the tree.
    void OpenSample()
    {
        const std::string sample = qvtest::SourceDir() + "/models/qvsample/qvsample.dxd";
        qvp::ImportHostPath(sample);  // the test stands in for the host that names the file
        Open(sample);
    }
    // Finds a top-level feature by name for tests that go on to read inside it. A failed search is
    // reported with the name but does not stop the test, so the caller then works with a node that
    // names no such feature.
    DxdNode Feature(const char* name)
    {
        DxdNode node;
        EXPECT_EQ(description_->FindNode(nullptr, &node, "*Feature:", name), S_OK) << name;
        return node;
    }
    // Owned by the fixture and null until one of the open methods, or the test itself, sets it.
    // The tests that compare two descriptions move it into a local before opening the next text.
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
};

// Walks from the list of features to the options of one feature, then to the attributes of one
// option, and ends with lookups that start at the top level or leave the block they start in.
TEST_F(DeviceDescriptionTest, FeaturesOptionsAndAttributesOfTheSample)
{
    OpenSample();
    std::vector<std::string> features;
    // The null parent stands for the top level, and false asks for the exact keyword rather than a
    // prefix.
    description_->EnumValueList(nullptr, &features, "*Feature:", false);
    // The special-pages rule settings, one per rule the special pages are checked against, are listed by the
    // rule checks; here they only count.
    const auto rules = std::erase_if(features, [](const std::string& f) { return f.starts_with("SP_CNST_"); });
    // The erase returns how many names it removed, so the rule settings are counted here and are
    // gone from the list compared next. Adding or removing a rule in the sample changes this
    // number and leaves that list alone.
    EXPECT_EQ(rules, 250u);
    // The comparison covers order as well as content, so a feature moved within the sample fails
    // here even if nothing else changed. Duplex, which is given a default by both the main and the
    // layout file, is listed once.
    EXPECT_EQ(features, (std::vector<std::string>{"RESDLL",
                                                  "PaperSize",
                                                  "SelectedFormName",
                                                  "SelectedFormType",
                                                  "pfsst_DisplayUserSize",
                                                  "pfsst_UseToolTip",
                                                  "DisplayOversizedPaper",
                                                  "DeviceSettings",
                                                  "PaperType_CustomForm",
                                                  "CustomPageWidth",
                                                  "CustomPageLength",
                                                  "Duplex",
                                                  "ColorMode",
                                                  "Orientation",
                                                  "Resolution",
                                                  "Copies",
                                                  "TTOption",
                                                  "Collate",
                                                  "UserPassword",
                                                  "MediaType",
                                                  "Staple",
                                                  "OutputBin",
                                                  "InputBin",
                                                  "FavoriteDefaultList",
                                                  "PDLKind",
                                                  "SeparatorOptions",
                                                  "CenterMargin",
                                                  "Smoothing",
                                                  "ImageCompression",
                                                  "ImageShift",
                                                  "JobComment",
                                                  "pfsst_FeatureSet",
                                                  "JobType",
                                                  "DelayedPrintTime",
                                                  "MailboxNumber",
                                                  "AccountingSystem",
                                                  "pfsst_PJLUTF8",
                                                  "PJLInfo",
                                                  "AccountIDSelection",
                                                  "DeviceSidePreview",
                                                  "LineWeightAdjustment",
                                                  "DocEventCreateJobType",
                                                  "KeepPrintedJob",
                                                  "LargeCapacityTray",
                                                  "pfsst_RQ4520",
                                                  "WBTOName",
                                                  "RMKDName",
                                                  "MailboxPassword",
                                                  "SecurePrintPasscode",
                                                  "JobOwnerNamePassword_Admin",
                                                  "JobOwnerNamePassword_User",
                                                  "JobOwnerNamePassword_Popup",
                                                  "BillingIDPassword_Admin",
                                                  "BillingIDPassword_User",
                                                  "BillingIDPassword_Popup",
                                                  "ProColorTemperature",
                                                  "RGBColorTemperature",
                                                  "ProGammaCorrection",
                                                  "RGBGammaCorrection",
                                                  "GraphicsMode",
                                                  "ImageAdjustmentMode",
                                                  "LowDensity_Cyan",
                                                  "MiddleDensity_Cyan",
                                                  "HighDensity_Cyan",
                                                  "LowDensity_Magenta",
                                                  "MiddleDensity_Magenta",
                                                  "HighDensity_Magenta",
                                                  "LowDensity_Yellow",
                                                  "MiddleDensity_Yellow",
                                                  "HighDensity_Yellow",
                                                  "LowDensity_Black",
                                                  "MiddleDensity_Black",
                                                  "HighDensity_Black",
                                                  "pfsst_TonerSave",
                                                  "TonerSave",
                                                  "pfsst_ImagerType",
                                                  "NegativeImage",
                                                  "GradationCorrection",
                                                  "ProfileInputImage",
                                                  "WatermarkOptions",
                                                  "wmStampName",
                                                  "wmColor",
                                                  "wmScale",
                                                  "FontSetupNotAppFontSize",
                                                  "HFFontSize",
                                                  "NetworkAddress",
                                                  "BiDirectionalCommunication",
                                                  "GetTrayInfomation",
                                                  "CommunityName",
                                                  "KVRResult",
                                                  "pfsst_KVRInputTrayPattern",
                                                  "InstallableOptionList",
                                                  "ROMVersion",
                                                  "HardDisk_KVR",
                                                  "FaxModule",
                                                  "HCFTray",
                                                  "OutputPaperSize",
                                                  "SelectedOutputFormCRC",
                                                  "SelectedLocalFormWidth",
                                                  "SelectedLocalFormLength",
                                                  "MarginsEntry1_PaperSize",
                                                  "MarginsEntry2_PaperSize",
                                                  "FitToNewPage",
                                                  "ApplicationZoom",
                                                  "SpecifyZoomValue",
                                                  "MultipleUp",
                                                  "ImageOrder",
                                                  "PageLayout",
                                                  "BookletLayout",
                                                  "EnableMixSizePrint",
                                                  "MixPageOrientation",
                                                  "StapleInMenu",
                                                  "1Staple",
                                                  "2Staple",
                                                  "PunchHoleInMenu",
                                                  "FoldingType",
                                                  "OffsetStacking",
                                                  "TrayComposition",
                                                  "PaperType",
                                                  "PaperColor",
                                                  "pfsst_QJTF_SpecialPages",
                                                  "SpecialPagesSummary",
                                                  "SPPaperType",
                                                  "SPPaperColor",
                                                  "SPPaperSize",
                                                  "SPTray8Inserter",
                                                  "InsertOptions",
                                                  "CoverPrintingOptions",
                                                  "CoverOptions",
                                                  "BackCoverPrintingOptions",
                                                  "SPPaperSize2nd",
                                                  "SPPaperColor2nd",
                                                  "SPPaperType2nd",
                                                  "SPTray8Inserter2nd",
                                                  "OpenSPAdvancedPaperSelection",
                                                  "OpenSPAdvancedPaperSelection2nd",
                                                  "SPCustomPageWidth",
                                                  "SPCustomPageLength",
                                                  "SPCustomPageWidth2nd",
                                                  "SPCustomPageLength2nd",
                                                  "Units",
                                                  "ExceptionDuplex",
                                                  "InsertQuantity",
                                                  "InsertPages",
                                                  "ExceptionPages",
                                                  "SPPaperSizeNoChange",
                                                  "SPPaperColorNoChange",
                                                  "SPPaperTypeNoChange",
                                                  "ExceptionDuplexNoChange",
                                                  "DecimalComma",
                                                  "Parentheses_Left",
                                                  "Parentheses_Right",
                                                  "NumberInSequence",
                                                  "PaperSize_Tray1",
                                                  "PaperSize_Tray2",
                                                  "PaperSize_Tray3",
                                                  "PaperSize_Tray4",
                                                  "PaperDirection_Tray1",
                                                  "PaperDirection_Tray2",
                                                  "PaperDirection_Tray3",
                                                  "PaperDirection_Tray4",
                                                  "PaperType_Tray1",
                                                  "PaperType_Tray2",
                                                  "PaperType_Tray3",
                                                  "PaperType_Tray4",
                                                  "PaperWidth_Tray1",
                                                  "PaperWidth_Tray2",
                                                  "PaperWidth_Tray3",
                                                  "PaperWidth_Tray4",
                                                  "PaperLength_Tray1",
                                                  "PaperLength_Tray2",
                                                  "PaperLength_Tray3",
                                                  "PaperLength_Tray4",
                                                  "PaperColor_Tray1",
                                                  "PaperColor_Tray2",
                                                  "PaperColor_Tray3",
                                                  "PaperColor_Tray4",
                                                  "wmPreviewPaperSize",
                                                  "PJLOutputBin",
                                                  "PageOrder",
                                                  "PJLCollate",
                                                  "DeviceCollate",
                                                  "OutputOption",
                                                  "InterposerPaperType",
                                                  "BannerSheet",
                                                  "TabMarginShiftValue",
                                                  "FaxResolution",
                                                  "FaxPrintReport",
                                                  "FaxSendMarker",
                                                  "PosterMode",
                                                  "PosterCropMarks",
                                                  "RetrieveDocType",
                                                  "RetrieveDocName",
                                                  "Sharpness",
                                                  "EcoLoomPrint",
                                                  "pfsst_PJLJobInfoCommentExtention",
                                                  "ImageRotation",
                                                  "Finisher",
                                                  "ZFoldHalfSheet",
                                                  "ZFoldHalfSheetOrientation",
                                                  "SquareFold",
                                                  "Strength",
                                                  "BookletFinishing",
                                                  "Divide",
                                                  "MaxBookletNumber",
                                                  "SheetsPerSubsets",
                                                  "BindEdge",
                                                  "BookletTrim",
                                                  "StandardPaperSize",
                                                  "TrimWidth",
                                                  "PageOffset",
                                                  "CollateOffset",
                                                  "pfsst_MixSizeSettingPattern",
                                                  "FitToOrientation",
                                                  "MixPageSize_RM",
                                                  "BindPosition",
                                                  "DuplexOption",
                                                  "HardDisk",
                                                  "RamDisk",
                                                  "PaperTraySelectionMethod",
                                                  "CapsOtherChanged",
                                                  "CapsInputBinsChanged",
                                                  "CapsExtentChanged",
                                                  "CapsPapersChanged",
                                                  "DevmodeEmulation",
                                                  "ChangePaperInfoHandling",
                                                  "DocumentTag",
                                                  "TransparentProcessMethod",
                                                  "DefaultDeviceFont",
                                                  "pfsst_DeviceType",
                                                  "BypassPaperType",
                                                  "pfsst_FeedDirection",
                                                  "BypassFeedOrientation",
                                                  "OHPInsertEnabled",
                                                  "OHPInsertPrint",
                                                  "OHPPaperTray",
                                                  "Separators",
                                                  "TabMarginShift",
                                                  "SubstituteTray",
                                                  "OverlayMode",
                                                  "SkipBlankPages",
                                                  "EnablePerfectBinding",
                                                  "FinishingSize",
                                                  "BodyPaperSize",
                                                  "CoverPaperSize",
                                                  "CutMethod",
                                                  "BindingPosition",
                                                  "CoverPaperPrintingOptions",
                                                  "CoverPaperType",
                                                  "CoverPaperColor",
                                                  "CoverPaperTray",
                                                  "EnableFinishingSizeShift",
                                                  "FinishingSizeShift_HeadTail",
                                                  "FinishingSizeShift_Fore",
                                                  "EnableImagePositionShift",
                                                  "ImagePositionShift_Height",
                                                  "ImagePositionShift_Width",
                                                  "EnableTrimAngleShift_HeadTail",
                                                  "TrimAngleShift_Head",
                                                  "TrimAngleShift_Tail",
                                                  "EnableTrimAngleShift_Fore",
                                                  "TrimAngleShift_Fore",
                                                  "EnableTrimPositionShift",
                                                  "TrimPositionShift_HeadTail",
                                                  "EnableCoverPositionShift",
                                                  "CoverPositionShift_Vertical",
                                                  "CoverPositionShift_Horizontal",
                                                  "OutputColor",
                                                  "ImageEnhancement",
                                                  "AdjustColorBalance",
                                                  "BitmapSmoothing",
                                                  "Trapping",
                                                  "MTFCorrection",
                                                  "TextSmoothing",
                                                  "LineSmoothing",
                                                  "BarcodeMode",
                                                  "PrintAsGray",
                                                  "GrayGuaranteed",
                                                  "ImageQuality",
                                                  "GuaranteePrint",
                                                  "TransparentProcessing",
                                                  "ImageType",
                                                  "Screen",
                                                  "HalftonePrint",
                                                  "HFUserNameToPrint",
                                                  "HFUserIDToPrint",
                                                  "HFDocNameToPrint",
                                                  "HFPageNumberToPrint",
                                                  "HFDateToPrint",
                                                  "HFTimeToPrint",
                                                  "HFUserNamePosition",
                                                  "HFUserIDPosition",
                                                  "HFDocNamePosition",
                                                  "HFPageNumberPosition",
                                                  "HFDatePosition",
                                                  "HFTimePosition",
                                                  "HFFont",
                                                  "HFFontBold",
                                                  "HFFontItalic",
                                                  "HFFontColor",
                                                  "AccountMode",
                                                  "AccountPopup_Admin",
                                                  "AccountPopup_User",
                                                  "SpecifyJobOwnerName_Admin",
                                                  "SpecifyJobOwnerName_User",
                                                  "JobOwnerName_Popup",
                                                  "JobOwnerName_Admin",
                                                  "JobOwnerName_User",
                                                  "PaperGroupTitle",
                                                  "CustomSizeGroupTitle",
                                                  "OutputGroupTitle",
                                                  "SecurityGroupTitle",
                                                  "DeviceGroupTitle",
                                                  "PaperListsGroupTitle",
                                                  "SizeFieldUnit",
                                                  "PrinterGroupTitle",
                                                  "PrinterWebPage",
                                                  "InvokeBidi",
                                                  "BidiLinkPicture",
                                                  "CorporationPicture",
                                                  "SecurePrintUserID",
                                                  "MinDigitPasscode",
                                                  "FormName",
                                                  "IsIEProtectedProcess",
                                                  "CustomFormName",
                                                  "CustomFormWidth",
                                                  "CustomFormLength",
                                                  "ShareCustomForm",
                                                  "AddCustomForm",
                                                  "IsSelectCommonForm",
                                                  "CustomFormListView",
                                                  "CustomFormSizeInfo",
                                                  "SaveCustomForm",
                                                  "IsCustomDlgReadyToClose",
                                                  "CustomFormGroupTitle",
                                                  "CustomFormSaveButton",
                                                  "CustomFormDeleteButton",
                                                  "CustomFormOKButton",
                                                  "CustomFormCancelButton",
                                                  "CustomPaperSizeDialog",
                                                  "MarginsEntry3_PaperSize",
                                                  "MarginsEntry4_PaperSize",
                                                  "MarginsEntry5_PaperSize",
                                                  "MarginsEntry6_PaperSize",
                                                  "MarginsEntry1_Left",
                                                  "MarginsEntry1_Right",
                                                  "MarginsEntry1_Top",
                                                  "MarginsEntry1_Bottom",
                                                  "MarginsEntry2_Left",
                                                  "MarginsEntry2_Right",
                                                  "MarginsEntry2_Top",
                                                  "MarginsEntry2_Bottom",
                                                  "MarginsEntry3_Left",
                                                  "MarginsEntry3_Right",
                                                  "MarginsEntry3_Top",
                                                  "MarginsEntry3_Bottom",
                                                  "MarginsEntry4_Left",
                                                  "MarginsEntry4_Right",
                                                  "MarginsEntry4_Top",
                                                  "MarginsEntry4_Bottom",
                                                  "MarginsEntry5_Left",
                                                  "MarginsEntry5_Right",
                                                  "MarginsEntry5_Top",
                                                  "MarginsEntry5_Bottom",
                                                  "MarginsEntry6_Left",
                                                  "MarginsEntry6_Right",
                                                  "MarginsEntry6_Top",
                                                  "MarginsEntry6_Bottom",
                                                  "Margins_Left",
                                                  "Margins_Right",
                                                  "Margins_Top",
                                                  "Margins_Bottom",
                                                  "PrivateFunctions",
                                                  "wmStampText",
                                                  "wmStampEachSheet",
                                                  "PhonebookExpansion",
                                                  "ReentryFaxAddress",
                                                  "RestrictMultiaddressSend",
                                                  "AddressSpecifyingMethod",
                                                  "wmName",
                                                  "wmType",
                                                  "wmText",
                                                  "wmBitmap",
                                                  "wmTimeFormat",
                                                  "wmLogfont",
                                                  "wmAngle",
                                                  "wmDensity",
                                                  "wmPosition",
                                                  "wmHorizontal",
                                                  "wmVertical",
                                                  "wmRepeatOnWholePage",
                                                  "wmBorder",
                                                  "wmOldName",
                                                  "IsNewWatermark",
                                                  "IsOpenWatermarkDialog",
                                                  "wmPreviewInColor",
                                                  "wmPreviewOrientation",
                                                  "Watermark",
                                                  "WaterMarkDefaultList"}));

    // PaperSize serves as the parent for both the enumeration and the named lookup of Letter
    // further down.
    DxdNode paper = Feature("PaperSize");
    const char* const* options = nullptr;
    DWORD count = 0;
    ASSERT_EQ(description_->EnumValues(&paper, &options, &count, "*Option:", false), S_OK);
    // The count is asserted, not merely expected, because the lines below index the array up to
    // its sixth entry and the terminator after it; with a shorter list those reads would go past
    // the end.
    ASSERT_EQ(count, 6u);
    EXPECT_STREQ(options[0], "A4");
    EXPECT_STREQ(options[1], "Letter");
    EXPECT_STREQ(options[4], "Envelope");
    EXPECT_STREQ(options[5], "SpecifySize");
    // The array ends with a null pointer that the count leaves out: six options fill indexes 0 to
    // 5, and index 6 is the terminator. Callers may therefore walk it by count or until null.
    EXPECT_EQ(options[6], nullptr);
    // Cached: the same array again; the prefix form is a list of its own.
    const char* const* again = nullptr;
    description_->EnumValues(&paper, &again, &count, "*Option:", false);
    // This compares the arrays' addresses, not their texts: a second call with the same parent,
    // keyword and flag gives back the array of the first.
    EXPECT_EQ(again, options);
    const char* const* prefixed = nullptr;
    // The keyword is written without its colon and the flag is true, so it matches by prefix. The
    // exact and the prefix form must not share a cached array, since a prefix may in general match
    // more keywords.
    description_->EnumValues(&paper, &prefixed, &count, "*Option", true);
    EXPECT_NE(prefixed, options);
    // The prefix call has written count anew. Six again means that no other keyword in PaperSize
    // begins with \"*Option\", so both forms find the same number of entries.
    EXPECT_EQ(count, 6u);

    DxdNode letter;
    // An option is looked up with its feature as the parent, so the name Letter is searched among
    // the options of PaperSize.
    ASSERT_EQ(description_->FindNode(&paper, &letter, "*Option:", "Letter"), S_OK);
    const char* value = nullptr;
    DWORD size = 0;
    ASSERT_EQ(description_->GetAttribute(&letter, &value, &size, "*PageDimensions:", 0), S_OK);
    // The parser keeps no blanks after a list's commas.
    EXPECT_STREQ(value, "PAIR(10200,13200)");
    // The size counts the terminating zero: 4 letters, 2 brackets, 2 numbers of 5 digits and 1
    // comma make 17 characters, plus 1 is 18.
    EXPECT_EQ(size, 18u);
    std::vector<std::string> items;
    // The word before the bracket becomes the first item and each value inside the brackets one
    // more. The brackets and the comma only separate here and do not appear in the items.
    EXPECT_TRUE(description_->SplitValueList(value, &items));
    EXPECT_EQ(items, (std::vector<std::string>{"PAIR", "10200", "13200"}));
    // A list that starts with its bracket gives the whole text first.
    DxdNode password = Feature("UserPassword");
    ASSERT_EQ(description_->GetAttribute(&password, &value, &size, "*MinMaxSb:", 0), S_OK);
    EXPECT_STREQ(value, "(0,8)");
    // The vector still holds the three items of the previous split. Emptying it makes the next
    // comparison speak for the second text alone, whether or not the call clears its output
    // itself.
    items.clear();
    EXPECT_TRUE(description_->SplitValueList(value, &items));
    EXPECT_EQ(items, (std::vector<std::string>{"(0,8)", "0", "8"}));

    // The later default of the layout file merged over the main file's.
    DxdNode duplex = Feature("Duplex");
    // The sample is parsed directly here, without the pre-configuration file. Through the loader,
    // which merges that file as well, the same feature's default reads None instead, as the
    // loader's own tests expect.
    ASSERT_EQ(description_->GetAttribute(&duplex, &value, &size, "*DefaultOption:", 0), S_OK);
    EXPECT_STREQ(value, "DuplexLongEdge");
    // Top level through a null parent; a feature found from inside another block.
    ASSERT_EQ(description_->GetAttribute(nullptr, &value, &size, "*RegSubKey:", 0), S_OK);
    EXPECT_STREQ(value, "QV Sample Printer");
    DxdNode copies;
    // Letter lies inside PaperSize and has no Copies of its own, yet the search succeeds: a
    // feature is found from wherever the caller happens to stand. Options do not behave so; they
    // are looked for in the given parent's list.
    EXPECT_EQ(description_->FindNode(&letter, &copies, "*Feature:", "Copies"), S_OK);
    EXPECT_STREQ(description_->GetNodeValue(&copies), "Copies");
    // Names are compared whole: PunchHoleInMenu is in the list above, and Punch must not match it.
    // A feature that is not found gives E_FAIL, whereas a missing option gives E_INVALIDARG, as
    // the next test shows.
    EXPECT_EQ(description_->FindNode(nullptr, &copies, "*Feature:", "Punch"), E_FAIL);
}

// Pins down which error code goes with which kind of failure and what counts as a list of
// children. Callers can tell a null argument, which gives E_FAIL here, from something that is
// merely absent, which gives E_INVALIDARG.
TEST_F(DeviceDescriptionTest, ChildIndexesAndFailures)
{
    // One block holds the three shapes needed below: two entries of the same keyword without a
    // block of their own, and an entry whose block is present but empty.
    OpenText("*F: f { *Option: a\n*Option: b\n*Empty: e { }\n}\n");
    DxdNode f;
    ASSERT_EQ(description_->GetChildNode(nullptr, &f, "*F:", 0), S_OK);
    DxdNode node;
    // The index starts at 0 and counts entries of the given keyword, so 1 is the second option, b.
    EXPECT_EQ(description_->GetChildNode(&f, &node, "*Option:", 1), S_OK);
    EXPECT_STREQ(description_->GetNodeValue(&node), "b");
    // With two options the valid indexes are 0 and 1; 2 is the first one past the end.
    EXPECT_EQ(description_->GetChildNode(&f, &node, "*Option:", 2), E_INVALIDARG);
    // An empty keyword counts as one that matches nothing, not as a wildcard, even though the
    // block has children.
    EXPECT_EQ(description_->GetChildNode(&f, &node, "", 0), E_INVALIDARG);
    // The arguments name an existing entry, so the null output node is what makes this call fail.
    EXPECT_EQ(description_->GetChildNode(&f, nullptr, "*Option:", 0), E_FAIL);
    EXPECT_EQ(description_->FindNode(&f, &node, "*Option:", "c"), E_INVALIDARG);
    // A null value fails with E_FAIL, while the value c just above, valid but absent, gives
    // E_INVALIDARG.
    EXPECT_EQ(description_->FindNode(&f, &node, "*Option:", nullptr), E_FAIL);
    const char* const* values = nullptr;
    // The count starts at 7, a value the call cannot give here, so the zero expected below must
    // have been written by the call.
    DWORD count = 7;
    // Enumerating a keyword that is absent succeeds with an empty list, unlike looking up one
    // entry of it. The array is still there and starts with its null terminator, so a caller that
    // walks it until null needs no special case.
    EXPECT_EQ(description_->EnumValues(&f, &values, &count, "*Missing:", false), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(values[0], nullptr);
    // A null keyword is an error, not an empty list.
    EXPECT_EQ(description_->EnumValues(&f, &values, &count, nullptr, false), E_FAIL);
    // Row 0 has no list; an entry with an empty block has a list of its end row only.
    DxdNode none;
    // The result is a row, not a plain yes or no: it tells where the node's list of children
    // begins, and 0 means that it has none. The named lookups further down subtract it from an
    // entry's row to get the entry's position.
    EXPECT_EQ(description_->IsValidNode(&none), 0u);
    // A null node means the top level, whose list begins at row 1.
    EXPECT_EQ(description_->IsValidNode(nullptr), 1u);
    // A node of row 0 is not the same as a null parent: it has no children, whereas null searches
    // the top level.
    EXPECT_EQ(description_->GetChildNode(&none, &node, "*Option:", 0), E_INVALIDARG);
    DxdNode empty;
    ASSERT_EQ(description_->GetChildNode(&f, &empty, "*Empty:", 0), S_OK);
    DxdNode first;
    // An empty block still counts as a list, so this succeeds and yields the end row, whose value
    // is the empty string. Code that steps from a first child must expect that row and not take
    // success to mean that there is an entry.
    ASSERT_TRUE(description_->GetFirstChild(&empty, &first));
    EXPECT_STREQ(description_->GetValueByIndex(first.row), "");
    // The node passed here was filled by the lookup of index 1. The failing calls in between were
    // given the same node, so the check speaks of option b only as long as a failed lookup leaves
    // its output alone.
    EXPECT_FALSE(description_->GetFirstChild(&node, &first));  // "*Option: b" has no block
    std::vector<DxdNode> all;
    // Collects the entries of the keyword in one call, with no index to step: a and b are found,
    // and the *Empty: entry is left out.
    description_->FindAllNodes(&f, "*Option:", &all);
    EXPECT_EQ(all.size(), 2u);
}

// The first entry of a keyword is remembered per list and per description: asked again, and asked of another
// description whose lists start at the same rows, each answer is the one its own list gives, a missing keyword
// included, and a later entry of the keyword is still found by its index.
TEST_F(DeviceDescriptionTest, ChildLookupsAskedAgainKeepTheirAnswers)
{
    // The two texts use the same names with other contents and order. In the first, *Value: is the
    // third child of f and in the second the first; g has only a *Value: in the first and only an
    // *Option: in the second.
    OpenText("*Feature: f { *Option: a\n*Option: b\n*Value: \"1\" }\n*Feature: g { *Value: \"2\" }\n");
    // Moved out before the next OpenText, whose assignment would otherwise destroy this
    // description. Both have to be alive together for their remembered rows to be mixed up.
    auto first = std::move(description_);
    OpenText("*Feature: f { *Value: \"9\"\n*Option: z }\n*Feature: g { *Option: y }\n");
    auto second = std::move(description_);
    // The first round asks each question for the first time, the second asks it again and may be
    // answered from what was remembered. The expected results are the same in both.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The descriptions take turns within a round, so by the second round each is asked again
        // after the other one has been asked about the same features.
        for (auto* d : {first.get(), second.get()}) {
            const bool one = d == first.get();
            DxdNode f, g, node;
            ASSERT_EQ(d->FindNode(nullptr, &f, "*Feature:", "f"), S_OK);
            ASSERT_EQ(d->FindNode(nullptr, &g, "*Feature:", "g"), S_OK);
            // A row remembered for the other description would point at the wrong entry here: the
            // value is 1 in the first, after two options, and 9 in the second, ahead of its
            // option.
            ASSERT_EQ(d->GetChildNode(&f, &node, "*Value:", 0), S_OK);
            EXPECT_STREQ(d->GetNodeValue(&node), one ? "1" : "9");
            ASSERT_EQ(d->GetChildNode(&f, &node, "*Option:", 0), S_OK);
            EXPECT_STREQ(d->GetNodeValue(&node), one ? "a" : "z");
            // Only the first description has a second option in f. What is remembered is the first
            // entry of a keyword, so index 1 must not be answered with it; the second description
            // has to report the index as past the end.
            EXPECT_EQ(d->GetChildNode(&f, &node, "*Option:", 1), one ? S_OK : E_INVALIDARG);
            // The node is read only where the lookup succeeded; in the second description it still
            // belongs to an earlier call.
            if (one) {
                EXPECT_STREQ(d->GetNodeValue(&node), "b");
            }
            // The two checks on g mirror each other: each description has exactly the keyword the
            // other lacks. An answer taken from the wrong description would turn a success into a
            // failure or the reverse.
            EXPECT_EQ(d->GetChildNode(&g, &node, "*Value:", 0), one ? S_OK : E_INVALIDARG);
            EXPECT_EQ(d->GetChildNode(&g, &node, "*Option:", 0), one ? E_INVALIDARG : S_OK);
            // Neither text has this keyword, so a remembered absence must be reported as
            // E_INVALIDARG the second time too, and not as an entry.
            EXPECT_EQ(d->GetChildNode(&f, &node, "*Missing:", 0), E_INVALIDARG);
            const char* value = nullptr;
            // Reads the attribute by way of its keyword in g, whose list has a single entry. The
            // size output is null here, which the call accepts when the caller wants the text
            // alone.
            EXPECT_EQ(d->GetAttribute(&g, &value, nullptr, one ? "*Value:" : "*Option:", 0), S_OK);
            EXPECT_STREQ(value, one ? "2" : "y");
            // The top-level list, and the empty list of row 0, asked again.
            ASSERT_EQ(d->GetChildNode(nullptr, &node, "*Feature:", 0), S_OK);
            // The first feature of either text is f, so the index lookup and the search by name
            // must arrive at the same row.
            EXPECT_EQ(node.row, f.row);
            // A node made without a row has row 0, which has no list. Its answer must stay apart
            // from that of the top level, which does have a *Feature: entry at index 0.
            const DxdNode none;
            EXPECT_EQ(d->GetChildNode(&none, &node, "*Feature:", 0), E_INVALIDARG);
        }
    }
}

// An entry found by keyword and value (an option by its name) is remembered per list and per description:
// asked again, and asked of another description whose lists start at the same rows, each answer is the one its
// own list gives, a name it lacks included; a name of the other keyword or of another list is not taken for it,
// and a name too long to be remembered is still found.
TEST_F(DeviceDescriptionTest, NamedLookupsAskedAgainKeepTheirAnswers)
{
    // At 200 characters this name stands for those that are not remembered, so each round has to
    // search the list for it.
    const std::string longName(200, 'n');
    // In the first text f holds a, b, the name c and the long option, and g holds b. In the
    // second, f holds b, a and c as options, and g holds z. The order of a and b is swapped on
    // purpose, so that their rows differ between the descriptions.
    OpenText("*Feature: f { *Option: a\n*Option: b\n*Name: \"c\"\n*Option: " + longName +
             " }\n*Feature: g { *Option: b }\n");
    // Kept alive in a local while description_ is set to the second text, as in the test above.
    auto first = std::move(description_);
    OpenText("*Feature: f { *Option: b\n*Option: a\n*Option: c }\n*Feature: g { *Option: z }\n");
    auto second = std::move(description_);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (auto* d : {first.get(), second.get()}) {
            const bool one = d == first.get();
            DxdNode f, g, a, b, node;
            ASSERT_EQ(d->FindNode(nullptr, &f, "*Feature:", "f"), S_OK);
            ASSERT_EQ(d->FindNode(nullptr, &g, "*Feature:", "g"), S_OK);
            // Both options are looked up before either is checked, so a memory that held one name
            // per list would have to notice that b is not a.
            ASSERT_EQ(d->FindNode(&f, &a, "*Option:", "a"), S_OK);
            ASSERT_EQ(d->FindNode(&f, &b, "*Option:", "b"), S_OK);
            // Reading the text back from the row proves that the node names the entry asked for,
            // not merely that some entry was found.
            EXPECT_STREQ(d->GetNodeValue(&a), "a");
            EXPECT_STREQ(d->GetNodeValue(&b), "b");
            // The rows of the entries, counted from the feature's first child.
            EXPECT_EQ(a.row - d->IsValidNode(&f), one ? 0u : 1u);
            EXPECT_EQ(b.row - d->IsValidNode(&f), one ? 1u : 0u);
            // "c" is a name in the first, an option in the second.
            EXPECT_EQ(d->FindNode(&f, &node, "*Option:", "c"), one ? E_INVALIDARG : S_OK);
            // The same value under another keyword is another question: c is found as a *Name: in
            // the first description and as an *Option: in the second, and never as both in one.
            EXPECT_EQ(d->FindNode(&f, &node, "*Name:", "c"), one ? S_OK : E_INVALIDARG);
            // Both descriptions have an option a in f but none in g, so an answer remembered for
            // the list of f must not serve for g.
            EXPECT_EQ(d->FindNode(&g, &node, "*Option:", "a"), E_INVALIDARG);
            // Here the name exists in f of both descriptions, but in g of the first alone. The
            // lookup must depend on the list and on the description at once.
            EXPECT_EQ(d->FindNode(&g, &node, "*Option:", "b"), one ? S_OK : E_INVALIDARG);
            // The second text lacks the long name, so the search must also end correctly when such
            // a name is not there.
            EXPECT_EQ(d->FindNode(&f, &node, "*Option:", longName.c_str()), one ? S_OK : E_INVALIDARG);
            if (one) {
                EXPECT_STREQ(d->GetNodeValue(&node), longName.c_str());
            }
        }
    }
}

// An image without any entries must be a valid object to ask: lookups end in the ordinary codes
// for something not found, and the count is zero.
TEST_F(DeviceDescriptionTest, EmptyImageFindsNothing)
{
    // The image is made directly, without a file or a parse, so this covers a description that
    // never had a source text.
    description_ = std::make_unique<CDeviceDescription_PlugIn_bin>(MakeEmptyImage());
    DxdNode node;
    // The codes differ by kind of lookup, as they do in a filled image: a feature not found by
    // name gives E_FAIL, an index with no entry behind it E_INVALIDARG.
    EXPECT_EQ(description_->FindNode(nullptr, &node, "*Feature:", "A"), E_FAIL);
    EXPECT_EQ(description_->GetChildNode(nullptr, &node, "*A:", 0), E_INVALIDARG);
    EXPECT_EQ(description_->CountMatches(nullptr, nullptr, "*A:", true), 0u);
}

// Splits single texts, without a model, to show how brackets, commas and blanks are treated.
TEST(SplitValueList, Cases)
{
    // One text with the items expected from it, in order.
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    // A bracket after a word separates like a comma, and blanks around an item are dropped, a line
    // break included. A text that begins with its bracket yields itself whole before its parts.
    // Two commas in a row do not yield an empty item: the second comma becomes an item of its own,
    // so \"a,,b\" gives three items.
    const Case cases[] = {
        {"BYTE(16)", {"BYTE", "16"}},   {"a, b", {"a", "b"}},      {"  word \n", {"word"}},
        {"(a,b)", {"(a,b)", "a", "b"}}, {"a,,b", {"a", ",", "b"}},
    };
    // The split works on the text passed in, so an empty image is enough to call it on.
    CDeviceDescription_PlugIn_bin d(MakeEmptyImage());
    for (const auto& c : cases) {
        // A new vector for each case keeps the items of one text out of the next comparison.
        std::vector<std::string> items;
        EXPECT_TRUE(d.SplitValueList(c.text, &items));
        EXPECT_EQ(items, c.items) << c.text;
    }
    std::vector<std::string> items;
    // A null text is refused with false, where the texts above return true.
    EXPECT_FALSE(d.SplitValueList(nullptr, &items));
}

// Covers a whole inch, a negative length, a length below one millimetre and zero. An inch is 254
// tenths of a millimetre and 72 points, so the result is the input times 72 divided by 254.
TEST(TenthMmToPoints, Cases)
{
    EXPECT_EQ(TenthMmToPoints(254), 72);
    // 2100 times 72 divided by 254 is about 595.28, and the sign is kept: the result is -595, not
    // the -596 that rounding down would give.
    EXPECT_EQ(TenthMmToPoints(-2100), -595);
    // 5 times 72 divided by 254 is about 1.42, which becomes 1; the fraction is dropped and the
    // small length does not vanish to 0.
    EXPECT_EQ(TenthMmToPoints(5), 1);
    EXPECT_EQ(TenthMmToPoints(0), 0);
}

}  // namespace
}  // namespace Qvpf
