// Controls of the user interface under test on real windows of the platform: a data manager over a map model
// whose layout items name features (DisplayDataMgr's layout plus a feature per element), attribute lists set by
// the test, description strings, a constraint handler whose levels the test sets, and a constraint action that
// refuses the pairs the test names with a message box. The control creator of these tests
// (tests/ui/controls/ControlsTestCreator.cpp) makes the control library's classes by layout type.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstMessageCreator.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/UiDriver.h"
#include "qvplatform/WindowPicture.h"
#include "support/BmpFile.h"
#include "support/DisplayFixture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/controls/EditBox_Summary.h"
#include "ui/controls/EditComboBox_Favorite.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/display/MsgInfo.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/controls.h"
#include "win/metrics.h"
#include "win/msgbox.h"
#include "win/window.h"

namespace qvtest {

// Feature and option levels as the test sets them; every other question has no answer.
class LevelCstHandler : public Qvpf::ICstHandler {
public:
    bool CollectFeatureStates(void*, int, Qvpf::CCstFeaturesInfo*) override { return true; }
    bool GetForcedFeatureStates(Qvpf::CCstFeaturesInfo**) override { return false; }
    bool CollectOptionStates(void*, int, const std::string& feature, Qvpf::CCstOptionsInfo* states) override
    {
        for (const auto& [key, level] : optionLevels)
            if (key.first == feature) states->Add(key.second, level, "");
        return true;
    }
    bool GetConstraint(void*, int, const std::string&, const std::string&, Qvpf::CWhyCstInfo*, bool) override
    {
        return false;
    }
    bool GetConstraintWithSwitches(void*, int, const std::string&, const std::string&, Qvpf::CWhyCstInfo*) override
    {
        return false;
    }
    bool ResolveChange(void*, int, const std::string&, const std::string&, Qvpf::CFinalSolutionsInfo*) override
    {
        return false;
    }
    bool RefreshFeatureStates() override { return true; }
    int GetFeatureState(const std::string& feature) override
    {
        auto it = featureLevels.find(feature);
        return it == featureLevels.end() ? 0 : it->second;
    }
    bool EvaluateMacro(const std::string&, const std::string&, Qvpf::OptionList*) override { return false; }
    Qvpf::CCstDMM* GetDMM() override { return nullptr; }

    std::map<std::string, int> featureLevels;
    std::map<std::pair<std::string, std::string>, int> optionLevels;
};

class ControlDataMgr : public DisplayDataMgr {
public:
    using DisplayDataMgr::DisplayDataMgr;
    using DisplayDataMgr::ApplyConstraintAction;
    using DisplayDataMgr::GetFeatureAttribute;
    using DisplayDataMgr::GetOptionAttribute;
    using DisplayDataMgr::LoadDescriptionString;

    bool GetFeature(const std::string& element, std::string* feature) override
    {
        Item(element);  // an element the layout lacks throws, as the layout handler does
        auto it = features.find(element);
        if (it == features.end()) return false;
        *feature = it->second;
        return true;
    }
    // "Title" from the titles; the rest as DisplayDataMgr answers.
    bool GetResource(const std::string& element, const std::string& resource, std::u16string* dlls,
                     DWORD* id) override
    {
        if (resource == "SubResource") {
            Item(element);
            auto it = subResources.find(element);
            *id = it == subResources.end() ? 0 : it->second;
            return *id != 0;
        }
        if (resource != "Title") return DisplayDataMgr::GetResource(element, resource, dlls, id);
        Item(element);
        auto it = titles.find(element);
        *id = it == titles.end() ? 0 : it->second;
        return *id != 0;
    }
    // Layout attributes the test sets; "*HelpTopic:" as DisplayDataMgr answers.
    std::string GetLayoutAttrID(const std::string& keyword, const std::string& element) override
    {
        auto it = layoutAttributes.find({keyword, element});
        return it == layoutAttributes.end() ? DisplayDataMgr::GetLayoutAttrID(keyword, element) : it->second;
    }
    HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                std::vector<std::string>* values) override
    {
        auto it = featureValues.find({feature, key});
        if (it == featureValues.end()) return DisplayDataMgr::GetFeatureAttribute(feature, key, values);
        values->insert(values->end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                               std::vector<std::string>* values) override
    {
        auto it = optionValues.find({feature, option, key});
        if (it == optionValues.end()) return E_FAIL;
        values->insert(values->end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    bool LoadDescriptionString(DWORD id, std::u16string* text) override
    {
        auto it = descriptions.find(id);
        if (it == descriptions.end()) return false;
        *text = it->second;
        return true;
    }
    // Icons and bitmaps from the icon module when it holds that id, as a resource list is searched; dialog
    // templates as DisplayDataMgr finds them.
    HMODULE FindResourceModule(const std::u16string& dlls, DWORD id, LPCWSTR type) override
    {
        if (type == RT_GROUP_ICON || type == RT_BITMAP)
            return iconModule && id != 0 && FindResourceW(iconModule, MAKEINTRESOURCEW(id), type) ? iconModule
                                                                                                  : nullptr;
        return DisplayDataMgr::FindResourceModule(dlls, id, type);
    }
    Qvpf::ICstHandler* GetCstHandler() override { return &cst; }
    bool CollectOptionStates(void* context, int value, const std::string& feature,
                             Qvpf::CCstOptionsInfo* states) override
    {
        return cst.CollectOptionStates(context, value, feature, states);
    }
    int GetFeatureState(const std::string& feature) override { return cst.GetFeatureState(feature); }
    // Macros the test sets, by text and feature; the rest as MessageDataMgr answers.
    bool EvaluateMacro(const std::string& macro, const std::string& feature, Qvpf::OptionList* options) override
    {
        auto it = macros.find({macro, feature});
        if (it == macros.end()) return DisplayDataMgr::EvaluateMacro(macro, feature, options);
        *options = it->second;
        return true;
    }
    // A constraint action without messages: refused pairs change nothing, the rest is set.
    bool SolveConstraintAction(const std::string& feature, const std::string& option, Qvpf::ICstHandler*) override
    {
        applied.push_back(feature + "=" + option);
        if (refused.count({feature, option})) return false;
        return SUCCEEDED(SetOption(feature, option));
    }
    // A refused pair shows one message owned by the creator's window and changes nothing.
    bool ApplyConstraintAction(const std::string& feature, const std::string& option, Qvpf::ICstHandler*,
                               Qvpf::CCstMessageCreator* creator) override
    {
        applied.push_back(feature + "=" + option);
        if (refused.count({feature, option})) {
            MessageBoxW(creator ? creator->GetOwnerWindow() : nullptr, u"Not allowed", u"Settings", MB_OK);
            return false;
        }
        SetOption(feature, option);
        return true;
    }

    std::map<std::string, std::string> features;  // element → feature
    std::map<std::string, DWORD> titles;          // element → label id
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> featureValues;
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<std::string>> optionValues;
    std::map<DWORD, std::u16string> descriptions;
    std::map<std::string, DWORD> subResources;                                    // element → up-down id
    std::map<std::pair<std::string, std::string>, std::string> layoutAttributes;  // keyword, element → value
    std::map<std::pair<std::string, std::string>, Qvpf::OptionList> macros;       // macro, feature → options
    std::set<std::pair<std::string, std::string>> refused;
    std::vector<std::string> applied;
    HMODULE iconModule = nullptr;
    LevelCstHandler cst;
};

// A dialog template of the given items (JSON objects), modeless or modal, with the font given.
inline std::string ControlDialogTemplate(const std::string& items, const char* face = "MS Shell Dlg", int size = 8)
{
    return std::string(
               "{\"caption\":\"Controls\",\"styles\":[\"WS_POPUP\",\"WS_CAPTION\",\"WS_VISIBLE\"],"
               "\"font\":{\"face\":\"") +
           face + "\",\"size\":" + std::to_string(size) + "},\"rect\":[0,0,240,160],\"items\":[" + items + "]}";
}

// One template item: class, id, text, extra styles (JSON strings joined by commas) and rectangle.
inline std::string ControlItem(const char* windowClass, int id, const char* text, const std::string& styles, int x,
                               int y, int cx, int cy)
{
    return std::string("{\"class\":\"") + windowClass + "\",\"id\":" + std::to_string(id) + ",\"text\":\"" + text +
           "\",\"styles\":[\"WS_CHILD\",\"WS_VISIBLE\"" + (styles.empty() ? "" : "," + styles) + "],\"rect\":[" +
           std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(cx) + "," + std::to_string(cy) + "]}";
}

// An edit box's stand-in that records the notifications its page routes to it.
class RecordingEdit : public Qvui::CCtrlBase {
public:
    using CCtrlBase::CCtrlBase;
    void InitControl(Qvui::CMsgInfo& msg) override { Refresh(msg); }
    LRESULT OnCommand(Qvui::CMsgInfo& msg) override
    {
        Notifications().push_back(HIWORD(msg.wParam));
        return 0;
    }
    static std::vector<WORD>& Notifications()
    {
        static std::vector<WORD> notes;
        return notes;
    }
};

// A summary box whose menu is "MN_Summary".
class TestSummaryBox : public Qvui::CEditBox_Summary {
public:
    using CEditBox_Summary::CEditBox_Summary;
    std::string GetMenuName() override { return "MN_Summary"; }
};

// A saved-settings name box of 20 characters whose validity the test decides; it counts its revalidations.
class TestFavoriteBox : public Qvui::CEditComboBox_Favorite {
public:
    using CEditComboBox_Favorite::CEditComboBox_Favorite;
    int GetMaxLength() override { return 20; }
    int GetMinLength() override { return 1; }
    bool Revalidate() override
    {
        ++State().revalidations;
        return State().valid;
    }
    struct Shared {
        bool valid = true;
        int revalidations = 0;
    };
    static Shared& State()
    {
        static Shared state;
        return state;
    }
};

// A modal dialog of controls on a document sheet with permission: the test fills the model, the layout and the
// template bundle (data_.module), then opens the dialog by its layout name.
class ControlDialogTest : public RootedTest {
protected:
    void SetUp() override
    {
        InstallTestScreenFont();
        ResetMessageBoxes();
        ui_.SetPermission(true);
    }
    void TearDown() override
    {
        if (data_.module) FreeLibrary(data_.module);
        ResetMessageBoxes();
    }
    std::unique_ptr<Qvui::CDspDlg> Dialog(const std::string& name)
    {
        Qvui::CDspCreator creator;
        return std::unique_ptr<Qvui::CDspDlg>(creator.CreateDialog(&ui_, &data_, true, name));
    }
    // Opens the named dialog, runs the steps once it is up and presses Cancel: the dialog ends with Cancel and the
    // driver saw no error. The dialog object is gone when this returns.
    void RunThenCancel(const std::string& name, const std::function<void(qvp::UiDriver&, HWND)>& steps)
    {
        auto dialog = Dialog(name);
        ASSERT_NE(dialog, nullptr);
        qvp::UiDriver ui;
        ui.Then([&](qvp::UiDriver& d) {
            HWND window = d.ActiveWindow();
            steps(d, window);
            d.Click(d.Find(window, IDCANCEL));
        });
        EXPECT_EQ(dialog->Open(), IDCANCEL);
        EXPECT_TRUE(ui.Errors().empty()) << ::testing::PrintToString(ui.Errors());
    }
    std::string Setting(const char* feature)
    {
        std::string value;
        data_.GetOption(feature, &value);
        return value;
    }
    std::u16string WideSetting(const char* feature)
    {
        std::u16string value;
        data_.GetOption(feature, &value);
        return value;
    }
    int Stored(const char* feature)
    {
        int value = 0;
        data_.GetOption(feature, &value);
        return value;
    }
    // Stores a value as another control would, and lets the page refresh.
    void StoreAndRefresh(qvp::UiDriver& d, const char* feature, int value)
    {
        data_.SetOption(feature, value);
        PostMessageW(d.ActiveWindow(), Qvui::WM_APP_SETTINGS_CHANGED, 0, 0);
        d.RunUntilIdle();
    }

    MapDeviceModelMgr model_;
    ControlDataMgr data_{&model_};
    Qvui::CSystemUIInfo ui_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

// The whole text of a window.
inline std::u16string WindowText(HWND window)
{
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A 24-bit BMP of one colour, size × size pixels.
inline std::string SolidBmp(int size, BYTE red, BYTE green, BYTE blue)
{
    const uint32_t colour = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
    return Bmp24(size, [colour](int, int) { return colour; });
}

// Whether a colour (0xRRGGBB) occurs in a band of rows of a picture, between two x positions.
inline bool RowHas(const qvp::WindowPicture& picture, int top, int height, int fromX, int toX, uint32_t colour)
{
    for (int y = top; y < top + height && y < picture.height; ++y)
        for (int x = fromX; x < toX && x < picture.width; ++x)
            if (picture.At(x, y) == colour) return true;
    return false;
}

// The text a tooltip window holds for a window registered as its own tool with the owner given.
inline std::u16string ToolTipText(HWND tip, HWND owner, HWND tool)
{
    char16_t buffer[256] = {};
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = buffer;
    SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
    return buffer;
}

// A system colour as a picture shows it (0xRRGGBB).
inline uint32_t PictureColour(int systemColour)
{
    const COLORREF c = GetSysColor(systemColour) & 0xFFFFFF;
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A document sheet's context whose help file is "C:\\file.chm", with permission.
class HelpFileUIInfo : public Qvui::CSystemUIInfo {
public:
    HelpFileUIInfo() : CSystemUIInfo(nullptr, nullptr, nullptr, Qvui::kDocumentSheet) { SetPermission(true); }
    bool GetHelpFile(std::u16string* path) override
    {
        *path = u"C:\\file.chm";
        return true;
    }
};

}  // namespace qvtest
