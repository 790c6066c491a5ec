// The sample model's pages and dialog as the display framework finds them through the data manager: each names
// a dialog template of the model's resource bundle that loads and holds an item for every id its controls and
// their labels name, a display name from the string table, and a help topic.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>

#include "framework/description/ResourceHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "qvplatform/Scoped.h"
#include "support/SampleManager.h"
#include "win/dialog.h"
#include "win/msgbox.h"
#include "win/resource.h"

namespace qvtest {
namespace {

class SampleLayoutTest : public SampleManagerTest {};

TEST_F(SampleLayoutTest, PagesAndTheDialogNameTemplatesThatHoldTheirControls)
{
    Qvpf::CLayoutHandler layout;
    ASSERT_TRUE(layout.Initialize(description_, &Manager()));
    Qvpf::CResourceHandler resources(description_->GetSourceFolder());
    Qvpf::CDataMgr data;
    data.SetDeviceModelMgr(&Manager());
    data.SetLayoutHandler(&layout);
    data.SetResourceHandler(&resources);
    qvp::ScopedWindow owner(
        CreateWindowExW(0, u"#32770", u"owner", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(owner, nullptr);

    struct Case {
        const char* name;
        const char16_t* title;
        const char* helpTopic;
        int controls;  // layout items with an item of their own in the template
    };
    const Case cases[] = {
        // The paper's group box, paper size, the custom size's group box, its width and length each with its
        // unit, the paper's zoom text, the output's group box, copies, colour mode, job comment, job type and the
        // printer-status button.
        {"TAB_T013_Basic", u"Basic", "basic.htm", 14},
        // The duplex group and its three buttons, the output's group box, staple, output bin, the security's
        // group box, user password, the finishing preview and the output bin's description.
        {"TAB_T002_Finishing", u"Finishing", "finishing.htm", 11},
        // The paper's group box, paper type and finishing size, the custom paper size button; the printer's group
        // box, its web-page button, the link picture and the maker's picture.
        {"TAB_T003_PaperOutput", u"Paper", "paper.htm", 8},
        // The group box, the two check boxes and the custom paper size button.
        {"CTAB_C001_PaperLists", u"Paper Lists", "device_paper_lists.htm", 4},
        {"DLG_D052_CustomForm", u"Custom Paper Size", "paper_custom_size.htm", 17},
        // The job types' dialogs: their edit boxes.
        {"DLG_D002_SecurePrint", u"Secure Print", "secure_print.htm", 2},
        {"DLG_D003_SamplePrint", u"Sample Print", "sample_print.htm", 1},
        {"DLG_D005_SaveToMailbox", u"Store in Mailbox", "mailbox.htm", 2},
        {"DLG_D047_CreateBackgroundForm", u"Register as Form", "register_form.htm", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string dlls, title;
        DWORD id = 0;
        ASSERT_TRUE(data.GetResource(c.name, "Resource", &dlls, &id));
        HMODULE module = data.FindResourceModule(dlls, id, RT_DIALOG);
        ASSERT_NE(module, nullptr);
        qvp::ScopedWindow dialog(CreateDialogParamW(module, MAKEINTRESOURCEW(id), owner.get(), nullptr, 0));
        ASSERT_NE(dialog, nullptr) << GetLastError();

        DWORD nameId = 0;
        std::u16string nameDlls;
        ASSERT_TRUE(data.GetResource(c.name, "Name", &nameDlls, &nameId));
        ASSERT_TRUE(data.LoadResourceString(nameDlls, nameId, &title));
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(data.GetLayoutAttrID("*HelpTopic:", c.name), c.helpTopic);

        // Every control's item and every label's item, through the groups.
        int controls = 0;
        std::function<void(const std::string&)> walk = [&](const std::string& parent) {
            std::list<std::string> children;
            ASSERT_TRUE(data.EnumLayout(parent, &children, true));
            for (const std::string& child : children) {
                DWORD item = 0;
                if (data.GetResource(child, "Resource", nullptr, &item)) {
                    ++controls;
                    EXPECT_NE(GetDlgItem(dialog.get(), static_cast<int>(item)), nullptr) << child << " " << item;
                }
                if (data.GetResource(child, "Title", nullptr, &item)) {
                    EXPECT_NE(GetDlgItem(dialog.get(), static_cast<int>(item)), nullptr) << child << " " << item;
                }
                walk(child);
            }
        };
        walk(c.name);
        EXPECT_EQ(controls, c.controls);
    }
}

TEST_F(SampleLayoutTest, TheCustomFormDialogHasTheItemsItAddresses)
{
    Qvpf::CLayoutHandler layout;
    ASSERT_TRUE(layout.Initialize(description_, &Manager()));
    Qvpf::CResourceHandler resources(description_->GetSourceFolder());
    Qvpf::CDataMgr data;
    data.SetLayoutHandler(&layout);
    data.SetResourceHandler(&resources);
    std::u16string dlls;
    DWORD id = 0;
    ASSERT_TRUE(data.GetResource("DLG_D052_CustomForm", "Resource", &dlls, &id));
    qvp::ScopedWindow dialog(
        CreateDialogParamW(data.FindResourceModule(dlls, id, RT_DIALOG), MAKEINTRESOURCEW(id), nullptr, nullptr, 0));
    ASSERT_NE(dialog, nullptr) << GetLastError();
    // The width and length fields, the form list, the name field, OK and Cancel.
    const struct {
        int id;
        const char16_t* windowClass;
    } items[] = {{20464, u"Edit"}, {20466, u"Edit"},  {20484, u"SysListView32"},
                 {20491, u"Edit"}, {IDOK, u"Button"}, {IDCANCEL, u"Button"}};
    for (const auto& item : items) {
        HWND window = GetDlgItem(dialog.get(), item.id);
        ASSERT_NE(window, nullptr) << item.id;
        WCHAR name[32] = {};
        GetClassNameW(window, name, 32);
        EXPECT_EQ(std::u16string(name), item.windowClass) << item.id;
    }
}

}  // namespace
}  // namespace qvtest
