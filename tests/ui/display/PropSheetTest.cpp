// The property-sheet objects answering the common property-sheet UI's reasons: the info header, the pages of
// the layout's root (a tab without a template adds none), and what closing with OK stores by host mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "support/DisplayFixture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/sheet/PropSheet.h"
#include "win/compstui.h"
#include "win/error.h"
#include "win/tabcontrol.h"

namespace {

PROPSHEETUI_INFO InfoFor(WORD reason)
{
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.Reason = reason;
    return info;
}

class PropSheetTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::InstallTestScreenFont();
        qvtest::TestControlBehaviours().clear();
        for (const char* name : {"CurrentDisplay", "DecimalComma", "DocPropFileName", "IsIEProtectedProcess"})
            model_.AddTextFeature(name);
        model_.AddFeature("PrinterPreference", {"False", "True"});
        model_.AddFeature("Units", {"Millimeters"});
        data_.module = qvtest::LoadTemplateBundle(
            {{100, qvtest::PageTemplate(1001, "One")}, {101, qvtest::PageTemplate(1101, "Two")}});
        ASSERT_NE(data_.module, nullptr);
        data_.layout["TAB_T400_One"] = qvtest::FakeLayoutItem{1, 100, 0, "", {}};
        data_.layout["TAB_T401_Missing"] = qvtest::FakeLayoutItem{1, 999, 0, "", {}};
        data_.layout["TAB_T402_Two"] = qvtest::FakeLayoutItem{1, 101, 0, "", {}};
        data_.layout["DLG_D403_NotATab"] = qvtest::FakeLayoutItem{2, 101, 0, "", {}};
        data_.roots["DOCPROP"] = {"TAB_T400_One", "TAB_T401_Missing", "DLG_D403_NotATab", "TAB_T402_Two"};
    }
    void TearDown() override
    {
        sheet_.reset();
        if (data_.module) FreeLibrary(data_.module);
    }

    // The sheet function of a test sheet: every reason goes to the sheet object.
    static LONG CALLBACK Forward(PPROPSHEETUI_INFO info, LPARAM lParam)
    {
        auto* self = reinterpret_cast<PropSheetTest*>(info->lParamInit);
        PROPSHEETUI_INFO mine = *info;
        mine.lParamInit = reinterpret_cast<LPARAM>(&self->parameters_);
        if (!self->sheet_)
            self->sheet_ = std::make_unique<Qvui::CDocumentPropSheet>(info->hComPropSheet, &self->parameters_,
                                                                      info->pfnComPropSheet, &self->data_);
        self->reasons_.push_back(info->Reason);
        const LONG result = self->sheet_->HandleReason(&mine, lParam);
        if (info->Reason == PROPSHEETUI_REASON_DESTROY) self->tabsAtDestroy_ = self->sheet_->Tabs().size();
        return result == 0 ? 1 : -1;
    }

    qvtest::MapDeviceModelMgr model_;
    qvtest::DisplayDataMgr data_{&model_};
    OEMUIPSPARAM parameters_{};
    std::unique_ptr<Qvui::CPropSheet> sheet_;
    std::vector<WORD> reasons_;
    size_t tabsAtDestroy_ = 99;
};

TEST_F(PropSheetTest, TheInfoHeaderIsAlwaysTheSameTitleAndABadInfoIsRefused)
{
    for (int kind : {Qvui::kDocumentSheet, Qvui::kPrinterSheet}) {
        Qvui::CPropSheet sheet(nullptr, &parameters_, nullptr, kind, &data_);
        PROPSHEETUI_INFO info = InfoFor(PROPSHEETUI_REASON_GET_INFO_HEADER);
        PROPSHEETUI_INFO_HEADER header{};
        header.cbSize = sizeof header;
        EXPECT_EQ(sheet.HandleReason(&info, reinterpret_cast<LPARAM>(&header)), 0);
        ASSERT_NE(header.pTitle, nullptr);
        EXPECT_EQ(std::u16string(header.pTitle), u"OEM UI Page");
        info.Version = 0x0200;
        info.Result = 77;
        SetLastError(0);
        EXPECT_EQ(sheet.HandleReason(&info, reinterpret_cast<LPARAM>(&header)), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(info.Result, 77u);
        EXPECT_EQ(sheet.HandleReason(nullptr, 0), 0);
    }
}

TEST_F(PropSheetTest, TheSheetOpensWithThePagesThatHaveTemplates)
{
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND tabs = d.Find(d.ActiveWindow(), u"SysTabControl32", 0);
        EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
        // The tab without a template is kept as an object, the dialog name is not a tab.
        EXPECT_EQ(sheet_->Tabs().size(), 3u);
        d.Click(d.Find(d.ActiveWindow(), IDOK));
    });
    DWORD result = 0;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, &Forward, reinterpret_cast<LPARAM>(this), &result), 0);
    EXPECT_TRUE(ui.Errors().empty());
    // DESTROY deleted the tabs.
    EXPECT_EQ(tabsAtDestroy_, 0u);
    EXPECT_EQ(reasons_.back(), PROPSHEETUI_REASON_DESTROY);
}

TEST_F(PropSheetTest, ClosingWithOkStoresTheSettingsAsTheHostModeKeepsThem)
{
    std::filesystem::create_directories(qvp::MapPath(u"C:\\docs"));
    std::ofstream(qvp::MapPath(u"C:\\docs\\kept.qdp")) << "x";
    struct Case {
        DWORD flags;  // DM_USER_DEFAULT: per-user preferences (mode 2 without a known title); else mode 3
        const char* recordedFile;
        const char* expectedFile;
        const char* expectedPreference;
        int savedKind;
    };
    const Case cases[] = {
        {DM_USER_DEFAULT, "", "", "True", 2},
        {0, "C:\\docs\\kept.qdp", "C:\\docs\\kept.qdp", "False", 3},
        // A recorded file that is gone is written anew; the document file cannot be written yet: the empty name.
        {0, "C:\\docs\\gone.qdp", "", "False", 3},
    };
    for (const Case& c : cases) {
        parameters_.dwFlags = c.flags;
        data_.savedKinds.clear();
        model_.SetOption("PrinterPreference", std::string("False"));
        model_.SetOption("DocPropFileName", std::string(c.recordedFile));
        Qvui::CDocumentPropSheet sheet(nullptr, &parameters_, nullptr, &data_);
        PROPSHEETUI_INFO info = InfoFor(PROPSHEETUI_REASON_SET_RESULT);
        SETRESULT_INFO result{sizeof result, 0, nullptr, CPSUI_OK};
        EXPECT_EQ(sheet.HandleReason(&info, reinterpret_cast<LPARAM>(&result)), 0);
        std::string file, preference;
        data_.GetOption("DocPropFileName", &file);
        data_.GetOption("PrinterPreference", &preference);
        EXPECT_EQ(file, c.expectedFile) << c.flags << c.recordedFile;
        EXPECT_EQ(preference, c.expectedPreference);
        EXPECT_EQ(data_.savedKinds, std::vector<int>{c.savedKind});
    }
}

}  // namespace
