// The custom form dialog's rules that need no window: the margin records a replaced form is checked against, the
// form record the fields make, the name field's limits, the texts of the list's size column and of paper types,
// and a delete of a form that went away.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/features/Form.h"
#include "qvplatform/MessageBoxes.h"
#include "support/ControlFixture.h"
#include "ui/controls/DspInfo_Text.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "ui/dialogcontrols/customform/CustomFormControls.h"
#include "ui/dialogcontrols/customform/DlgCustomForm.h"
#include "ui/tabs/Margins.h"
#include "win/message.h"

namespace {

using qvtest::FakeLayoutItem;

// A form database of no form at all, which counts the deletes asked of it.
class EmptyForms : public Qvpf::CForm {
public:
    bool FindForm(const std::string&, Qvpf::FormRecord*) override { return false; }
    bool DeleteForm(const Qvpf::FormRecord&) override
    {
        ++deletes;
        return true;
    }
    bool EnumForms(std::vector<Qvpf::FormRecord>*, DWORD, bool) override { return true; }
    int deletes = 0;
};

class CustomFormTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        for (const char* name :
             {"CustomFormName", "CustomFormListView", "CustomFormSizeInfo", "CustomFormWidth", "CustomFormLength"})
            model_.AddTextFeature(name);
        model_.AddFeature("ShareCustomForm", {"On", "Off"});
        model_.AddFeature("SaveCustomForm", {"Disable", "Enable"});
        model_.AddFeature("AddCustomForm", {"Off", "On"});
        model_.AddFeature("IsSelectCommonForm", {"False", "True"});
        model_.AddFeature("PaperType_CustomForm", {"None", "EndopeningEnvelope", "SideopeningEnvelope", "Bogus"});
        model_.AddFeature("DeleteButton", {"Closed"});
        for (const char* element : {"EDT_Name", "BTN_Save", "BTN_Delete"})
            data_.layout[element] = FakeLayoutItem{element[0] == 'E' ? 12 : 14, 0, 0, "", {}};
        data_.features["EDT_Name"] = "CustomFormName";
        data_.features["BTN_Delete"] = "DeleteButton";
    }
};

TEST_F(CustomFormTest, MarginRecordsAreReadOnceAndResetToTheDescriptionsDefaults)
{
    const char* sides[] = {"_Left", "_Top", "_Right", "_Bottom"};
    for (int n = 1; n <= 7; ++n) {
        const std::string base = n == 7 ? std::string("Margins") : "MarginsEntry" + std::to_string(n);
        if (n < 7) model_.AddFeature(base + "_PaperSize", {n == 2 ? "A4" : "NotDefined", "A4"});
        for (int side = 0; side < 4; ++side) {
            model_.AddTextFeature(base + sides[side]);
            data_.SetOption(base + sides[side], n * 100 + side);
            model_.featureAttributes[{base + sides[side], "DefaultOption"}] = std::to_string(side + 1);
        }
    }
    Qvui::CMargins margins(&data_);
    const struct {
        int index;
        bool known;
        const char* paper;
        Qvui::MarginValues values;
    } kCases[] = {
        {1, true, "NotDefined", {100, 101, 102, 103}},
        {2, true, "A4", {200, 201, 202, 203}},
        {6, true, "NotDefined", {600, 601, 602, 603}},
        {7, true, "dummy", {700, 701, 702, 703}},
        {0, false, "", {}},
        {8, false, "", {}},
        {-1, false, "", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        std::string paper = "left over";
        Qvui::MarginValues values{9, 9, 9, 9};
        EXPECT_EQ(margins.GetPaperSize(&paper, c.index), c.known);
        EXPECT_EQ(margins.GetMargins(c.index, &values), c.known);
        EXPECT_EQ(paper, c.paper);
        EXPECT_EQ(values.left, c.values.left);
        EXPECT_EQ(values.top, c.values.top);
        EXPECT_EQ(values.right, c.values.right);
        EXPECT_EQ(values.bottom, c.values.bottom);
    }
    // An entry's reset takes each side's own default; any index above 6 resets the default set. The snapshot
    // keeps what it read.
    margins.ApplyEntry(2);
    EXPECT_EQ(Stored("MarginsEntry2_Left"), 1);
    EXPECT_EQ(Stored("MarginsEntry2_Top"), 2);
    EXPECT_EQ(Stored("MarginsEntry2_Right"), 3);
    EXPECT_EQ(Stored("MarginsEntry2_Bottom"), 4);
    EXPECT_EQ(Stored("MarginsEntry3_Left"), 300);
    EXPECT_EQ(Stored("Margins_Left"), 700);
    margins.ApplyEntry(9);
    EXPECT_EQ(Stored("Margins_Left"), 1);
    EXPECT_EQ(Stored("Margins_Bottom"), 4);
    data_.SetOption("Margins_Right", 55);
    margins.ApplyEntry(7);
    EXPECT_EQ(Stored("Margins_Right"), 3);
    Qvui::MarginValues kept;
    margins.GetMargins(2, &kept);
    EXPECT_EQ(kept.left, 200);
}

// The record of the fields: sizes times 100, the whole form imageable, the store the share setting names, the
// paper type's code; a size that is not positive or does not fit 32 bits once multiplied makes none.
TEST_F(CustomFormTest, TheFieldsMakeARecordOnlyFromSizesItCanHold)
{
    Qvui::CButton_SaveCustomForm save(&ui_, &data_, nullptr, "BTN_Save", "DLG_Test", nullptr);
    data_.SetOption("CustomFormName", std::u16string(u"Ticket"));
    const struct {
        int width, length;
        const char* share;
        const char* paperType;
        bool made;
        DWORD storeType, paperCode;
    } kCases[] = {
        {1000, 2000, "On", "SideopeningEnvelope", true, Qvpf::FormStoreType_Common, 2},
        {1000, 2000, "Off", "EndopeningEnvelope", true, Qvpf::FormStoreType_Local, 1},
        {1000, 2000, "Off", "Bogus", true, Qvpf::FormStoreType_Local, 0},
        {21474836, 21474836, "On", "None", true, Qvpf::FormStoreType_Common, 0},
        {21474837, 2000, "On", "None", false, 0, 0},
        {1000, 21474837, "On", "None", false, 0, 0},
        {0, 2000, "On", "None", false, 0, 0},
        {1000, -5, "On", "None", false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.length));
        data_.SetOption("CustomFormWidth", c.width);
        data_.SetOption("CustomFormLength", c.length);
        data_.SetOption("ShareCustomForm", std::string(c.share));
        data_.SetOption("PaperType_CustomForm", std::string(c.paperType));
        Qvpf::FormRecord record;
        ASSERT_EQ(save.BuildFormRecord(&record), c.made);
        if (!c.made) continue;
        EXPECT_EQ(record.formName, u"Ticket");
        EXPECT_EQ(record.width, c.width * 100);
        EXPECT_EQ(record.length, c.length * 100);
        EXPECT_EQ(record.area.left, 0);
        EXPECT_EQ(record.area.right, c.width * 100);
        EXPECT_EQ(record.area.top, c.length * 100);
        EXPECT_EQ(record.area.bottom, 0);
        EXPECT_EQ(record.storeType, c.storeType);
        EXPECT_EQ(record.paperType, c.paperCode);
        EXPECT_EQ(record.id, 0u);
        EXPECT_EQ(record.spoolerFlags, 0u);
        EXPECT_TRUE(record.internalName.empty());
    }
}

// A name is not empty, begins with neither a blank nor a backslash, and fits "*MaxLength:"; without one, and
// never beyond, what a spooler form name holds (31 units).
TEST_F(CustomFormTest, TheNameFieldTakesWhatAFormNameHolds)
{
    Qvui::CEditBox_CustomFormName name(&ui_, &data_, nullptr, "EDT_Name");
    ASSERT_TRUE(name.Init(nullptr));
    name.RebindFeature();
    const struct {
        const char* maxLength;  // null: none
        std::u16string text;
        bool valid;
    } kCases[] = {
        {nullptr, u"Ticket", true},
        {nullptr, u"", false},
        {nullptr, u" Ticket", false},
        {nullptr, u"\\Ticket", false},
        {nullptr, u"Ticket \\ stub", true},
        {nullptr, std::u16string(31, u'x'), true},
        {nullptr, std::u16string(32, u'x'), false},
        {"10", std::u16string(10, u'x'), true},
        {"10", std::u16string(11, u'x'), false},
        {"64", std::u16string(32, u'x'), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.maxLength ? c.maxLength : "none") + " / " + std::to_string(c.text.size()));
        if (c.maxLength) model_.featureAttributes[{"CustomFormName", "*MaxLength:"}] = c.maxLength;
        else model_.featureAttributes.erase({"CustomFormName", "*MaxLength:"});
        Qvui::CEditBox_CustomFormName field(&ui_, &data_, nullptr, "EDT_Name");
        ASSERT_TRUE(field.Init(nullptr));
        field.RebindFeature();
        // A text binding, whatever the description says of the length.
        EXPECT_NE(dynamic_cast<Qvui::CDspInfo_Text*>(field.GetDspInfo()), nullptr);
        EXPECT_EQ(field.IsLengthValid(c.text), c.valid);
    }
    // A cut never leaves half of a surrogate pair.
    std::u16string text = std::u16string(30, u'x') + u"\U0001F600";
    EXPECT_TRUE(name.TruncateToLimit(&text));
    EXPECT_EQ(text, std::u16string(30, u'x'));
}

TEST_F(CustomFormTest, SizeColumnAndPaperTypeTexts)
{
    const struct {
        std::u16string description, column;
    } kColumns[] = {
        {u"Ticket (100 x 200 mm)", u"100 x 200 mm"},
        {u"A (b) (c)", u"c"},
        {u"Ticket", u"Ticket"},
        {u"Open (", u""},
        {u"()", u""},
        {u"", u""},
    };
    for (const auto& c : kColumns) EXPECT_EQ(Qvui::FormSizeColumnText(c.description), c.column);
    // The size a form's description gives, or, where the model's strings made none, the name with the size in
    // millimetres and the user's separator: the size column never shows the name.
    model_.AddTextFeature("DecimalComma");
    data_.SetOption("DecimalComma", std::u16string(u","));
    const struct {
        std::u16string displayName;
        int32_t width, length;
        std::u16string description;
    } kDescriptions[] = {
        {u"Ticket (3.9 x 7.9 in)", 100000, 200000, u"Ticket (3.9 x 7.9 in)"},
        {u"Ticket", 100000, 200000, u"Ticket (100 x 200 mm)"},
        {u"", 215900, 279400, u"Ticket (215,9 x 279,4 mm)"},
        {u"Ticket (b", 100099, 200000, u"Ticket (100,1 x 200 mm)"},
    };
    for (const auto& c : kDescriptions) {
        Qvpf::FormRecord record;
        record.formName = u"Ticket";
        record.displayName = c.displayName;
        record.width = c.width;
        record.length = c.length;
        EXPECT_EQ(Qvui::FormSizeDescription(&data_, record), c.description);
    }
    EXPECT_EQ(Qvui::FormSizeColumnText(u"Ticket (215,9 x 279,4 mm)"), u"215,9 x 279,4 mm");
    EXPECT_EQ(Qvui::PaperTypeText(0), "None");
    EXPECT_EQ(Qvui::PaperTypeText(1), "EndopeningEnvelope");
    EXPECT_EQ(Qvui::PaperTypeText(2), "SideopeningEnvelope");
    EXPECT_EQ(Qvui::PaperTypeText(3), "");
    EXPECT_EQ(Qvui::PaperTypeCode("SideopeningEnvelope"), 2u);
    EXPECT_EQ(Qvui::PaperTypeCode("Plain"), 0u);
}

// The size stood upright before a save or OK: a width above the length is exchanged after message 87, and a size
// that cannot be read is not passed over in silence either.
TEST_F(CustomFormTest, AnUnusableSizeIsNeverRefusedWithoutAWord)
{
    data_.strings[Qvui::kCustomFormCaptionString] = u"Custom Form";
    data_.strings[Qvui::kFieldsUnreadableString] = u"The form's name or size could not be read.";
    const struct {
        std::u16string width, length;
        bool upright;
        std::u16string caption, text;  // the message shown, none when the caption is empty
        std::u16string widthAfter, lengthAfter;
    } kCases[] = {
        {u"1000", u"2000", true, u"", u"", u"1000", u"2000"},
        {u"2000", u"2000", true, u"", u"", u"2000", u"2000"},
        {u"2970", u"2100", false, u"[4047]", u"[4048]", u"2100", u"2970"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(qvp::ToUtf8(c.width + u" x " + c.length));
        data_.SetOption("CustomFormWidth", c.width);
        data_.SetOption("CustomFormLength", c.length);
        qvp::ClearMessageBoxLog();
        EXPECT_EQ(Qvui::EnsurePortraitSize(&data_, nullptr), c.upright);
        const auto log = qvp::MessageBoxLog();
        ASSERT_EQ(log.size(), c.caption.empty() ? 0u : 1u);
        if (!log.empty()) {
            EXPECT_EQ(log[0].caption, c.caption);
            EXPECT_EQ(log[0].text, c.text);
        }
        EXPECT_EQ(WideSetting("CustomFormWidth"), c.widthAfter);
        EXPECT_EQ(WideSetting("CustomFormLength"), c.lengthAfter);
    }
    // A model whose length cannot be read.
    qvtest::MapDeviceModelMgr bare;
    bare.AddTextFeature("CustomFormWidth");
    qvtest::ControlDataMgr bareData{&bare};
    bareData.strings = data_.strings;
    bareData.SetOption("CustomFormWidth", std::u16string(u"1000"));
    qvp::ClearMessageBoxLog();
    EXPECT_FALSE(Qvui::EnsurePortraitSize(&bareData, nullptr));
    const auto log = qvp::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].caption, u"Custom Form");
    EXPECT_EQ(log[0].text, u"The form's name or size could not be read.");
}

// A form that another program deleted while the dialog showed it: no question about an empty name, nothing
// deleted; and with no form shown the button does nothing.
TEST_F(CustomFormTest, DeletingAFormThatWentAwayAsksNothing)
{
    EmptyForms forms;
    Qvui::CButton_DeleteCustomForm button(&ui_, &data_, nullptr, "BTN_Delete", "DLG_Test", &forms);
    ASSERT_TRUE(button.Init(nullptr));
    qvp::ClearMessageBoxLog();
    data_.SetOption("CustomFormListView", std::string("QVL_7"));
    Qvui::CMsgInfo click(WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), 0, nullptr);
    EXPECT_EQ(button.OnCommand(click), 1);
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    EXPECT_EQ(forms.deletes, 0);
    EXPECT_EQ(Setting("CustomFormListView"), "QVL_7");
    data_.SetOption("CustomFormListView", std::string("None"));
    EXPECT_EQ(button.OnCommand(click), 0);
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
}

// The dialog's rows of the control creator: the list and the save and delete buttons need the dialog's form
// database and fall through to their layout types' classes without it; the others need nothing.
TEST_F(CustomFormTest, TheCreatorMakesTheDialogsOwnControls)
{
    EmptyForms forms;
    Qvui::CCtrCreator creator(&ui_, &data_);
    const auto made = [&](const char* name, void* parameter) {
        return std::unique_ptr<Qvui::CCtrlBase>(
            creator.CreateNamedControl(name, nullptr, "DLG_D052_CustomForm", parameter));
    };
    for (const char* name : {"LST_D052_CustomFormListView", "BTN_D052_SaveCustomForm", "BTN_D052_DeleteCustomForm"})
        EXPECT_EQ(made(name, nullptr), nullptr) << name;
    EXPECT_NE(dynamic_cast<Qvui::CListView_FormList*>(made("LST_D052_CustomFormListView", &forms).get()), nullptr);
    EXPECT_NE(dynamic_cast<Qvui::CButton_SaveCustomForm*>(made("BTN_D052_SaveCustomForm", &forms).get()), nullptr);
    EXPECT_NE(dynamic_cast<Qvui::CButton_DeleteCustomForm*>(made("BTN_D052_DeleteCustomForm", &forms).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<Qvui::CEditBox_CustomFormName*>(made("EDT_D052_CustomFormName", nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<Qvui::CButton_CustomFormCancel*>(made("BTN_D052_Cancel", nullptr).get()), nullptr);
    // The size fields, the range text, the preview and the check boxes have no class of their own yet.
    for (const char* name : {"SPN_D052_CustomFormWidth", "TXT_D052_CustomFormInfo", "BMP_D052_CustomFormPreview",
                             "CHK_D052_AddCustomForm"})
        EXPECT_EQ(made(name, &forms), nullptr) << name;
}

}  // namespace
