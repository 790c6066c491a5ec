// Display objects of the user interface under test: a data manager over a map model with a layout of its own
// (elements with their type, template, title and help topic, and children), a resource bundle of dialog
// templates in the root, constraint answers that a test sets, and test controls that the test creator
// (ui/display/TestCtrCreator.cpp) makes by layout name and that record what the page asks of them.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/MessageDataMgr.h"
#include "ui/controls/CtrlBase.h"
#include "ui/controls/ToolTip.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/window.h"

namespace qvtest {

// The notification code of WM_COMMAND by which a test makes a control change its setting.
constexpr WORD kTestChange = 0x7777;

// What the test controls were asked, in order: "NAME:Op" for each call.
std::vector<std::string>& DisplayEvents();

class TestControl : public Qvui::CCtrlBase {
public:
    struct Behaviour {
        int id = 0;  // the dialog item the control is bound to (0: none)
        bool initSucceeds = true;
        bool validates = true;
        const bool* validFlag = nullptr;  // when set, read at each Validate in place of validates
        bool selfValidating = false;
        bool wantsToolTip = false;
        std::u16string hotKeys;
        // On WM_COMMAND kTestChange for its id: this setting is set to the value and a refresh is asked for.
        std::string changes;
        std::string changeTo;
        // At each Init (during the page's WM_INITDIALOG): this setting is read into *readInto.
        std::string reads;
        std::string* readInto = nullptr;
    };

    TestControl(std::string name, Behaviour behaviour, Qvpf::IDataMgr* data, HWND parent)
        : Qvui::CCtrlBase(nullptr, nullptr, parent, name, 0),
          name_(std::move(name)),
          b_(std::move(behaviour)),
          data_(data),
          parent_(parent)
    {
    }
    ~TestControl() override { Note("Deleted"); }

    bool Init(Qvui::CToolTip* tip) override
    {
        Note(tip ? "Init+tip" : "Init");
        window_ = b_.id ? GetDlgItem(parent_, b_.id) : nullptr;
        if (b_.readInto && FAILED(data_->GetOption(b_.reads, b_.readInto))) *b_.readInto = "<unreadable>";
        return b_.initSucceeds;
    }
    bool WantsToolTip() override { return b_.wantsToolTip; }
    void InitControl(Qvui::CMsgInfo&) override { Note("InitControl"); }
    bool Refresh(Qvui::CMsgInfo&) override
    {
        Note("Refresh");
        if (window_) SetWindowTextW(window_, u"refreshed");
        return false;
    }
    bool Validate() override
    {
        Note("Validate");
        return b_.validFlag ? *b_.validFlag : b_.validates;
    }
    bool IsSelfValidating() override { return b_.selfValidating; }
    void OnCancel(Qvui::CMsgInfo&) override { Note("OnCancel"); }
    bool IsCtrlId(int id) override { return b_.id != 0 && id == b_.id; }
    bool IsCtrlWindow(HWND window) override { return window_ && window == window_; }
    bool IsTitleWindow(HWND) override { return false; }
    LRESULT OnHelp(Qvui::CMsgInfo&) override { return Note("OnHelp"), 7; }
    std::u16string GetHotKeyChars() override { return b_.hotKeys; }
    LRESULT OnDrawItem(DRAWITEMSTRUCT*) override { return Note("OnDrawItem"), 5; }
    LRESULT OnCommand(Qvui::CMsgInfo& msg) override
    {
        Note("OnCommand");
        if (HIWORD(msg.wParam) == kTestChange && !b_.changes.empty()) {
            Note("Changed");
            data_->SetOption(b_.changes, b_.changeTo);
            msg.PostRefresh();
        }
        return 9;
    }
    LRESULT OnHScroll(Qvui::CMsgInfo&) override { return Note("OnHScroll"), 9; }
    LRESULT OnDateTimeChange(Qvui::CMsgInfo&) override { return Note("OnDateTimeChange"), 3; }
    LRESULT OnDeltaPos(Qvui::CMsgInfo&) override { return Note("OnDeltaPos"), 3; }
    LRESULT OnClick(Qvui::CMsgInfo&) override { return Note("OnClick"), 3; }
    LRESULT OnDblClick(Qvui::CMsgInfo&) override { return Note("OnDblClick"), 3; }
    LRESULT OnItemChanged(Qvui::CMsgInfo&) override { return Note("OnItemChanged"), 3; }
    LRESULT OnKeyDown(Qvui::CMsgInfo&) override { return Note("OnKeyDown"), 3; }
    LRESULT OnToolTipText(Qvui::CMsgInfo&) override { return Note("OnToolTipText"), 3; }
    LRESULT OnCtlColorStatic(Qvui::CMsgInfo&) override { return Note("OnCtlColorStatic"), 3; }

private:
    void Note(const char* what) { DisplayEvents().push_back(name_ + ":" + what); }

    std::string name_;
    Behaviour b_;
    Qvpf::IDataMgr* data_;
    HWND parent_;
    HWND window_ = nullptr;
};

// The controls the test creator makes, by layout name; names without an entry make no control.
std::map<std::string, TestControl::Behaviour>& TestControlBehaviours();

// One element of the fake layout.
struct FakeLayoutItem {
    int type = 0;
    DWORD resource = 0;  // template or item id ("Resource"); 0: no attribute
    DWORD nameId = 0;    // title string ("Name"); 0: no attribute
    std::string helpTopic;
    std::vector<std::string> children;
};

class DisplayDataMgr : public MessageDataMgr {
public:
    struct Resolution {
        bool solved = true;
        std::vector<Qvpf::FeatureValueEntry> list;
        bool messageWanted = false;
    };

    explicit DisplayDataMgr(MapDeviceModelMgr* model) : MessageDataMgr(model) {}

    // The layout: an element the layout does not hold throws, as the real layout handler does.
    const FakeLayoutItem& Item(const std::string& element) const
    {
        auto it = layout.find(element);
        if (it == layout.end()) throw std::invalid_argument("no layout element " + element);
        return it->second;
    }
    bool EnumLayout(const std::string& element, std::list<std::string>* names, bool) override
    {
        for (const auto& child : Item(element).children) names->push_back(child);
        return true;
    }
    bool GetResource(const std::string& element, const std::string& resource, std::u16string* dlls,
                     DWORD* id) override
    {
        const FakeLayoutItem& item = Item(element);
        *id = resource == "Resource" ? item.resource : resource == "Name" ? item.nameId : 0;
        *dlls = u"pages.dll";
        return *id != 0;
    }
    int GetLayoutTypeID(const std::string& element) override { return Item(element).type; }
    bool EnumTabs(const std::string& root, std::list<std::string>* names) override
    {
        auto it = roots.find(root);
        if (it == roots.end()) return false;
        names->insert(names->end(), it->second.begin(), it->second.end());
        return true;
    }
    std::string GetLayoutAttrID(const std::string& keyword, const std::string& element) override
    {
        return keyword == "*HelpTopic:" ? Item(element).helpTopic : std::string();
    }
    HMODULE FindResourceModule(const std::u16string&, DWORD id, LPCWSTR type) override
    {
        if (type != RT_DIALOG || !module) return nullptr;
        return FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG) ? module : nullptr;
    }
    bool GetDefaultResourceDll(const std::string&, std::u16string* dlls) override
    {
        *dlls = u"strings.dll";
        return true;
    }

    // Settings: loads are counted.
    void LoadSettings(HANDLE p, int kind, bool markLoaded, bool force) override
    {
        ++loads;
        MessageDataMgr::LoadSettings(p, kind, markLoaded, force);
    }
    bool SaveSettings(HANDLE, int kind) override
    {
        savedKinds.push_back(kind);
        return true;
    }
    bool RefreshFeatureStates() override
    {
        ++refreshes;
        return true;
    }

    // Constraints, as the test sets them; a pair without an answer is free and solved with nothing to change.
    bool GetConstraintDefault(void*, int, const std::string& feature, const std::string& option,
                              Qvpf::CWhyCstInfo* why) override
    {
        auto it = constrained.find({feature, option});
        why->SetActionKind(it == constrained.end() ? 0 : it->second);
        return true;
    }
    bool GetConstraintWithSwitches(void*, int, const std::string& feature, const std::string& option,
                                   Qvpf::CWhyCstInfo* why) override
    {
        auto it = causes.find({feature, option});
        if (it != causes.end())
            for (const auto& entry : it->second) why->AddTarget(entry.feature, entry.value, 0);
        return true;
    }
    bool ResolveWithFollowUps(void*, int, const std::string& feature, const std::string& option,
                              Qvpf::CFinalSolutionsInfo* solutions) override
    {
        resolved.push_back(feature + "=" + option);
        auto it = resolutions.find({feature, option});
        if (it == resolutions.end()) return true;
        for (const auto& pair : it->second.list) solutions->SetSolution(pair.feature, pair.value);
        solutions->SetMessageWanted(it->second.messageWanted);
        return it->second.solved;
    }

    std::map<std::string, FakeLayoutItem> layout;
    std::map<std::string, std::vector<std::string>> roots;  // the tabs of "DOCPROP" and "DEVPROP"
    std::vector<int> savedKinds;
    HMODULE module = nullptr;
    int loads = 0;
    int refreshes = 0;
    std::map<std::pair<std::string, std::string>, int> constrained;
    std::map<std::pair<std::string, std::string>, std::vector<Qvpf::FeatureValueEntry>> causes;
    std::map<std::pair<std::string, std::string>, Resolution> resolutions;
    std::vector<std::string> resolved;
};

// The bundle "pages.dll" in the root's C:\ with the given dialog templates (id → JSON object text), loaded.
inline HMODULE LoadTemplateBundle(const std::map<int, std::string>& dialogs)
{
    std::string text = "{\"format\":\"qvresources/1\",\"dialogs\":{";
    bool first = true;
    for (const auto& [id, body] : dialogs) {
        if (!first) text += ",";
        first = false;
        text += "\"" + std::to_string(id) + "\":" + body;
    }
    text += "}}";
    const std::string path = qvp::MapPath(u"C:\\pages.dll");
    std::ofstream(path, std::ios::binary) << text;
    return LoadLibraryW(u"C:\\pages.dll");
}

// A child page template of three edit boxes (ids first, first + 1, first + 2).
inline std::string PageTemplate(int first, const char* caption = "Page")
{
    std::string items;
    for (int i = 0; i < 3; ++i) {
        if (i) items += ",";
        items += "{\"class\":\"Edit\",\"id\":" + std::to_string(first + i) +
                 ",\"styles\":[\"WS_CHILD\",\"WS_VISIBLE\",\"WS_TABSTOP\",\"WS_BORDER\"],\"rect\":[10," +
                 std::to_string(10 + 20 * i) + ",100,14]}";
    }
    return std::string("{\"caption\":\"") + caption +
           "\",\"styles\":[\"DS_CONTROL\",\"WS_CHILD\"],\"font\":{\"face\":\"MS Shell Dlg\",\"size\":8},"
           "\"rect\":[0,0,200,120],\"items\":[" +
           items + "]}";
}

// A modal dialog template with OK, Cancel and two edit boxes (ids first, first + 1).
inline std::string DialogTemplate(int first)
{
    return "{\"caption\":\"Dialog\",\"styles\":[\"DS_MODALFRAME\",\"WS_POPUP\",\"WS_CAPTION\",\"WS_SYSMENU\"],"
           "\"font\":{\"face\":\"MS Shell Dlg\",\"size\":8},\"rect\":[0,0,200,100],\"items\":["
           "{\"class\":\"Edit\",\"id\":" +
           std::to_string(first) +
           ",\"styles\":[\"WS_CHILD\",\"WS_VISIBLE\",\"WS_TABSTOP\"],\"rect\":[10,10,100,14]},"
           "{\"class\":\"Edit\",\"id\":" +
           std::to_string(first + 1) +
           ",\"styles\":[\"WS_CHILD\",\"WS_VISIBLE\",\"WS_TABSTOP\"],\"rect\":[10,30,100,14]},"
           "{\"class\":\"Button\",\"id\":1,\"text\":\"OK\",\"styles\":[\"BS_DEFPUSHBUTTON\",\"WS_CHILD\","
           "\"WS_VISIBLE\",\"WS_TABSTOP\"],\"rect\":[40,70,50,14]},"
           "{\"class\":\"Button\",\"id\":2,\"text\":\"Cancel\",\"styles\":[\"BS_PUSHBUTTON\",\"WS_CHILD\","
           "\"WS_VISIBLE\",\"WS_TABSTOP\"],\"rect\":[100,70,50,14]}]}";
}

}  // namespace qvtest
