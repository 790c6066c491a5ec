// The property-sheet objects answering the common property-sheet UI's reasons: the info header, the pages of
// the layout's root (a tab without a template adds none), and what closing with OK stores and invalidates by host
// mode; and a page's Apply with the security-marking product.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/devcaps/DevCapsHandler.h"
#include "framework/facade/DataMgr.h"
#include "host/model/SwbProduct.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "support/DisplayFixture.h"
#include "support/SampleManager.h"
#include "support/ScreenFont.h"
#include "support/SwbProductFixture.h"
#include "support/TempRoot.h"
#include "ui/display/DspTab.h"
#include "ui/sheet/PropSheet.h"
#include "win/compstui.h"
#include "win/dialog.h"
#include "win/error.h"
#include "win/prsht.h"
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

// Every page that was shown takes PSN_APPLY on OK and hands the result on to the sheet; the user's settings are
// still saved once, as one change of the whole sheet. Cancel saves nothing.
TEST_F(PropSheetTest, OkAfterBothPagesWereShownSavesTheSettingsOnce)
{
    for (const int button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button);
        data_.savedKinds.clear();
        reasons_.clear();
        sheet_.reset();
        qvp::UiDriver ui;
        ui.Then([&](qvp::UiDriver& d) {
            HWND tabs = d.Find(d.ActiveWindow(), u"SysTabControl32", 0);
            ASSERT_NE(tabs, nullptr);
            ASSERT_TRUE(d.Select(tabs, 1));
        });
        ui.Then([&](qvp::UiDriver& d) { d.Click(d.Find(d.ActiveWindow(), button)); });
        DWORD result = 0;
        EXPECT_EQ(CommonPropertySheetUIW(nullptr, &Forward, reinterpret_cast<LPARAM>(this), &result), 0);
        EXPECT_TRUE(ui.Errors().empty());
        EXPECT_EQ(result, static_cast<DWORD>(button == IDOK ? CPSUI_OK : CPSUI_CANCEL));
        EXPECT_EQ(data_.savedKinds.size(), button == IDOK ? 1u : 0u);
    }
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

// The sheets over the sample printer's own manager: what OK stores and which capabilities it invalidates by host
// mode, and the security-marking product asked by the document sheet's pages alone. The stored answer of
// DC_DUPLEX shows an invalidation: it is 1 until a refresh reads the duplex unit gone.
class SampleSheetTest : public qvtest::SampleManagerTest {
protected:
    void SetUp() override
    {
        topLines_ +=
            "*Feature: PrinterPreference\n{\n    *InputType: PickOne\n    *DefaultOption: False\n"
            "    *Option: False\n    *Option: True\n}\n"
            "*Feature: DocPropFileName\n{\n    *InputType: Text\n    *DataType: STR(260)\n    *DefaultOption: \"\"\n}\n";
        SampleManagerTest::SetUp();
        cst_ = Qvpf::CCstHandler::Create(description_, &Manager());
        ASSERT_NE(cst_, nullptr);
        data_.SetDeviceModelMgr(&Manager());
        data_.SetCstHandler(cst_.get());
        parameters_.cbSize = sizeof parameters_;
        parameters_.hPrinter = printer_;
        Qvpf::CDevCaps_Handler(&Manager(), false, printer_, true)
            .RefreshCapabilities(Qvpf::kCapsRefreshIndices, Qvpf::kCapsRefreshOnChange, Qvpf::kCapsStorePrinter,
                                 false);
        ASSERT_EQ(StoredDuplex(), 1u);
        ASSERT_EQ(Manager().SetOption(std::string("DuplexOption"), std::string("False")), S_OK);
    }
    void TearDown() override
    {
        qvp::ClearMessageBoxLog();
        SampleManagerTest::TearDown();
    }

    DWORD StoredDuplex()
    {
        Qvpf::CDevCaps_Handler cold(nullptr, false, printer_, true);
        DWORD result = 99;
        EXPECT_TRUE(cold.GetCapability(false, DC_DUPLEX, nullptr, 0, &result));
        return result;
    }
    std::string Option(const char* feature)
    {
        std::string option;
        return SUCCEEDED(Manager().GetOption(std::string(feature), &option)) ? option : "(failed)";
    }
    LONG SetResult(Qvui::CPropSheet& sheet)
    {
        PROPSHEETUI_INFO info = InfoFor(PROPSHEETUI_REASON_SET_RESULT);
        SETRESULT_INFO result{sizeof result, 0, nullptr, CPSUI_OK};
        return sheet.HandleReason(&info, reinterpret_cast<LPARAM>(&result));
    }

    std::unique_ptr<Qvpf::CCstHandler> cst_;
    Qvpf::CDataMgr data_;
    OEMUIPSPARAM parameters_{};
};

TEST_F(SampleSheetTest, PreferencesUnderAKnownTitleStoreNoFileNorPreferenceYetInvalidateTheCapabilities)
{
    // The preferences sheet of the printer's own "Printing Defaults" window (host mode 1).
    HWND top = CreateWindowExW(0, u"#32770", u"host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND frame = CreateWindowExW(0, u"#32770", u"QV Sample Printing Defaults", WS_POPUP, 0, 0, 300, 200, top, nullptr,
                                 nullptr, nullptr);
    HWND page = CreateWindowExW(0, u"#32770", u"page", WS_CHILD, 0, 0, 200, 100, frame, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top && frame && page);
    parameters_.dwFlags = DM_USER_DEFAULT;
    Qvui::CDocumentPropSheet sheet(nullptr, &parameters_, nullptr, &data_);
    sheet.GetUIInfo().SetWindow(page);
    ASSERT_EQ(sheet.GetUIInfo().GetHostMode(page), 1);
    // A recorded document file that is gone, which the application's sheet would write anew.
    ASSERT_EQ(Manager().SetOption(std::string("DocPropFileName"), std::string("C:\\gone.qdp")), S_OK);
    EXPECT_EQ(SetResult(sheet), 0);
    EXPECT_EQ(Option("PrinterPreference"), "False");
    EXPECT_EQ(Option("DocPropFileName"), "C:\\gone.qdp");
    EXPECT_EQ(StoredDuplex(), 0u);
    DestroyWindow(top);
}

TEST_F(SampleSheetTest, APrinterSheetWithoutPermissionInvalidatesNothing)
{
    ASSERT_EQ(Manager().SetOption(std::string("CapsOtherChanged"), std::string("On")), S_OK);
    parameters_.dwFlags = DPS_NOPERMISSION;
    Qvui::CDevicePropSheet refused(nullptr, &parameters_, nullptr, &data_);
    ASSERT_FALSE(refused.GetUIInfo().HasPermission());
    EXPECT_EQ(SetResult(refused), 0);
    EXPECT_EQ(StoredDuplex(), 1u);
    // With permission the same change is refreshed.
    parameters_.dwFlags = 0;
    Qvui::CDevicePropSheet allowed(nullptr, &parameters_, nullptr, &data_);
    EXPECT_EQ(SetResult(allowed), 0);
    EXPECT_EQ(StoredDuplex(), 0u);
}

// A page's Apply: on the document sheet a conflict the security-marking product reports keeps the page; the
// printer sheet never asks the product.
TEST_F(SampleSheetTest, OnlyTheDocumentSheetsPagesAskTheSecurityMarkingProductOnApply)
{
    qvtest::SwbProduct::Install();
    std::string error;
    ASSERT_TRUE(qvhost::RegisterSwbDriver("QV Sample Printer", &error)) << error;
    ASSERT_NE(Manager().GetSwbInfo(), nullptr);
    Manager().GetSwbInfo()->SetBlob({0x05});
    HMODULE module = qvtest::LoadTemplateBundle({{100, qvtest::DialogTemplate(1001)}});
    ASSERT_NE(module, nullptr);
    HWND window = CreateDialogParamW(
        module, MAKEINTRESOURCEW(100), nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
    ASSERT_NE(window, nullptr);
    struct Case {
        int kind;
        LRESULT answer;
        LONG_PTR msgResult;
        bool asked;
    };
    // The printer sheet first: what the product received is then still empty. Its page keeps the answer it sets
    // before validating, which only a refusal would hand over: the sheet stays on the page that holds the field.
    const Case cases[] = {{Qvui::kPrinterSheet, PSNRET_NOERROR, PSNRET_INVALID_NOCHANGEPAGE, false},
                          {Qvui::kDocumentSheet, 1, PSNRET_INVALID_NOCHANGEPAGE, true}};
    for (const Case& c : cases) {
        qvtest::SwbProduct::Answers("IDs=0x0008\nConflict=0\n");
        Qvui::CSystemUIInfo context(nullptr, &parameters_, nullptr, c.kind);
        Qvui::CDspTab tab(&context, &data_, "TAB_T013_Basic", true);
        tab.AttachWindow(window);
        NMHDR apply{window, 0, static_cast<UINT>(PSN_APPLY)};
        Qvui::CMsgInfo msg(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply), window);
        EXPECT_EQ(tab.HandleMessage(msg), c.answer) << c.kind;
        EXPECT_EQ(GetWindowLongPtrW(window, DWLP_MSGRESULT), c.msgResult) << c.kind;
        EXPECT_EQ(!qvtest::SwbProduct::Received("ConflictValues").empty(), c.asked) << c.kind;
    }
    DestroyWindow(window);
    FreeLibrary(module);
}
