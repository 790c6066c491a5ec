// CDspTreeTab: a sheet page drawn by the core's standard tree-view page rather than by a dialog template of the
// plug-in. The page hands the core one OPTITEM per setting, built from the layout below its detail node (layout
// type 29): items (30) bound to a feature, each with an extended check box or push button when its first child
// (31) is bound to a second feature, and header items without a feature. The core draws the tree and its value
// controls and calls TreeTabCallback on every change; the page writes the setting at once and brings the items
// back in line with the model and the constraint states.
//
// The order of calls: made by the tab factory, BuildNodes at once (by the derived page), AddPage; then the core's
// callbacks (SETACTIVE on each activation, SEL_CHANGED, ECB_CHANGED, PUSHBUTTON, EXTPUSH, OPTITEM_SETFOCUS,
// APPLYNOW); deleted by the sheet object. Items are built before AddPage and never added afterwards: the core
// keeps a pointer to the array.
//
// Threads: the sheet's UI thread only; the core calls back on it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/constraints/CstOptionsInfo.h"
#include "ui/controls/SubClassBase.h"
#include "ui/display/DspBase.h"
#include "win/compstui.h"

namespace Qvpf {
class ICstHandler;
class IDeviceModelMgr;
}  // namespace Qvpf

namespace Qvui {

class CContextMenu;
class CTreeTabSubClass;

// The UserData of every item of a tree page.
struct TreeNode {
    std::string feature;
    std::u16string displayName;
    std::vector<std::string> options;
    std::string subFeature;
    std::u16string subFeatureName;
    // Whether the feature's (sub-feature's) value changes only by a logged write of it; found again on every
    // full re-read.
    bool stored = false;
    bool subStored = false;
    // No option name is listed twice (known for the nodes CreateNode makes).
    bool uniqueOptions = false;
    // The page's own mark: the option list's OPTPARAMs are as an empty list of option states leaves them.
    bool plainOptions = false;
};

// The icons and strings of the core's resources the items name, and those of the model's "Layout" bundle.
inline constexpr ULONG_PTR kIconOption = 64072;
inline constexpr ULONG_PTR kIconHeader = 64077;
inline constexpr ULONG_PTR kIconHeaderList = 64062;
inline constexpr ULONG_PTR kIconNotAvailable = 64002;
inline constexpr WORD kStringSeparator = 64710;
inline constexpr WORD kIconWarning = 7018;
inline constexpr WORD kIconWarningOld = 7019;
inline constexpr WORD kIconStop = 28709;

// The deepest item nesting a page builds; an OPTITEM's Level is a byte.
inline constexpr int kMaxTreeDepth = 256;

// Push buttons of the page that the derived page attaches it to: a caption of the page's own in place of the
// core's, and a button large enough to show it.
class CButtonSubClass : public CSubClassBase {
public:
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    const std::u16string& GetText() const { return text_; }
    void SetText(std::u16string text) { text_ = std::move(text); }
    void AppendText(const std::u16string& text) { text_ += text; }

private:
    std::u16string text_;
};

// The tree view of the page: help on F1 for the page's topic, the right button swallowed, and the page's context
// menu ("MN_AdvancedContextMenu") where the user asks for one. The menu is deleted with the window or with the
// page, whichever goes first.
class CTreeViewSubClass : public CSubClassBase {
public:
    CTreeViewSubClass();
    ~CTreeViewSubClass() override;

    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    const std::u16string& GetHelpPath() const { return helpPath_; }
    void SetHelpPath(std::u16string path) { helpPath_ = std::move(path); }
    CContextMenu* GetContextMenu() const { return contextMenu_.get(); }
    // Deletes the menu held before.
    void SetContextMenu(std::unique_ptr<CContextMenu> menu);

private:
    std::u16string helpPath_;
    std::unique_ptr<CContextMenu> contextMenu_;
};

// The one callback of every tree page (page and push buttons): OnCallback of the page in UserData; 0 without one.
LONG CALLBACK TreeTabCallback(PCPSUICBPARAM param);

class CDspTreeTab : public CDspBase {
public:
    // The constraint handler comes from the data manager.
    CDspTreeTab(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
    // Puts the page window's procedure back and frees the items with everything they own.
    ~CDspTreeTab() override;

    // Hands the items to the core as one standard tree-view page; the page handle, or 0.
    INT_PTR AddPage() override;

    virtual CButtonSubClass* GetButtonSubclass() { return &buttonSubclass_; }
    virtual CTreeTabSubClass* GetPageSubclass() { return pageSubclass_.get(); }
    virtual LONG OnCallback(PCPSUICBPARAM param);
    virtual LONG OnApplyNow(PCPSUICBPARAM param);
    virtual LONG OnSelChanged(PCPSUICBPARAM param);
    virtual LONG OnCheckChanged(PCPSUICBPARAM param);
    virtual LONG OnExtPush(PCPSUICBPARAM param);
    virtual LONG OnPushButton(PCPSUICBPARAM param);
    virtual LONG OnSetActive(PCPSUICBPARAM param);
    virtual LONG OnItemFocus(PCPSUICBPARAM param);
    // Finds the detail node, reads the titles, reloads the settings and builds the items; true.
    virtual bool BuildNodes();
    virtual void BuildItems();
    // The value part of a feature's item by its input type; null for a type without one.
    virtual OPTTYPE* BuildOptType(const std::string& feature);
    // Null when the feature's options cannot be listed or there are none.
    virtual OPTTYPE* BuildListOptType(const std::string& feature);
    // Null unless the feature has both "*MinValue:" and "*MaxValue:".
    virtual OPTTYPE* BuildRangeOptType(const std::string& feature);
    virtual OPTTYPE* BuildPushOptType(const std::string& feature);
    virtual bool FindDetailNode();
    // The item of a layout element with its children; false when nothing was built (not an item and not forced).
    virtual bool BuildItem(const std::string& name, bool force);
    // The model's features of the sheet's kind that no element below the sheet's top levels shows; true.
    virtual bool CollectUnplacedFeatures(std::vector<std::string>* features);
    // Appends the features bound anywhere below the element, in layout order; true.
    virtual bool CollectLayoutFeatures(const std::string& name, std::vector<std::string>* features);
    virtual bool AddFeatureItems(const std::vector<std::string>& features);
    // Brings every item in line with the model and the constraint states; true when an item changed. The
    // values of stored features are read again only when the settings' change log names them (or cannot
    // tell); every other value is read on every refresh. The states of every item are read at the start, and
    // the rules of UpdateItemState and UpdateListOptions are applied in place rather than through those two
    // (a page that changes the rules changes RefreshItems with them); option states are collected only for the
    // features that the handler may give some. The values, extended boxes and their states go through
    // UpdateItemValue and UpdateExtState; an item with neither a value part nor an extended box has no value to
    // show and is not handed to them.
    virtual bool RefreshItems();
    // The next refresh reads every value again.
    void InvalidateItemValues() { valuesSynced_ = false; }
    // Every shown feature and sub-feature to its default, without constraint resolution; then RefreshItems.
    virtual bool ResetToDefaults();
    virtual bool UpdateItemState(OPTITEM* item);
    virtual bool UpdateExtState(OPTITEM* item);
    virtual bool UpdateListOptions(OPTITEM* item);
    virtual void SetWarningIcon(OPTPARAM* param);
    virtual const std::string& GetDetailNodeName() const { return detailNodeName_; }
    virtual void SetDetailNodeName(const std::string& name) { detailNodeName_ = name; }
    // Appends a copy; refused once the page was added, as the core holds the array from then on.
    virtual void AddItem(const OPTITEM& item);
    virtual std::vector<OPTITEM>& GetItems() { return items_; }
    // A new node of the page (owned by it).
    virtual TreeNode* CreateNode(const std::string& name);
    virtual EXTCHKBOX* BuildExtChkBox(TreeNode* node);
    virtual EXTPUSH* BuildExtPush(TreeNode* node);
    virtual void SetDetailTitle(const std::u16string& title) { itemListTitle_ = title; }
    // IDOK, IDCANCEL, or 0 when the factory has no dialog of that name.
    virtual INT_PTR OpenItemDialog(const std::string& dialog, HWND owner);
    virtual void SetCstHandler(Qvpf::ICstHandler* handler) { cstHandler_ = handler; }
    virtual CTreeViewSubClass* GetTreeViewSubclass() { return &treeViewSubclass_; }
    virtual void ShowHelp(HWND treeView);
    // The flags that keep an item unusable without permission: help and dialog buttons stay usable.
    virtual DWORD ItemActionFlags(const std::string& feature, int state, BYTE type);
    virtual bool UpdateItemValue(OPTITEM* item);
    virtual void SetPageSubclass(std::unique_ptr<CTreeTabSubClass> subclass);
    // The derived page makes its page subclass, attaches it to the page window and stores it.
    virtual void CreatePageSubclass(HWND page) = 0;

    Qvpf::ICstHandler* GetCstHandler() const { return cstHandler_; }
    const std::u16string& GetTabTitle() const { return tabTitle_; }
    const std::u16string& GetItemListTitle() const { return itemListTitle_; }

    // The node of an item; null for an item without one.
    static TreeNode* NodeOf(const OPTITEM& item) { return reinterpret_cast<TreeNode*>(item.UserData); }

private:
    // Whether the sheet's user may change settings.
    bool Permitted() const;
    bool BuildItemAt(const std::string& name, bool force, int depth);
    // The page's own depth in the layout. Item levels count from it, so that the items right below the detail
    // node sit at the tree's top (level 0), which the core requires of the first item, wherever the layout
    // places the page.
    int PageLevel();
    bool ChildrenOf(const std::string& name, std::list<std::string>* children);
    int LayoutType(const std::string& name);
    std::u16string NameString(const std::string& name);
    std::string FirstAttribute(const std::string& feature, const std::string& key);
    // The model's value for an item with a value part, as its Sel; false when there is none to show.
    bool ModelSel(const OPTITEM& item, LONG* sel);
    // Whether the sub-feature's value ticks the extended box.
    bool IsTicked(const std::string& subFeature);
    // Marks in reread_ the items whose feature (bit 1) or sub-feature (bit 2) the change log names.
    void MarkLoggedChanges(const std::vector<std::string>& features);
    // The handler's state of the item's feature (or sub-feature); while RefreshItems runs, the one it read for
    // every item at its start.
    int ItemFeatureState(const OPTITEM& item, const std::string& feature, bool sub);
    // Reads the state of every item's feature into itemStates_ at once, and into optionRuled_ whether it may
    // have option states: through the handler's slots, or by name from a handler without them (which is asked
    // for every item's option states). The slots are found again when the handler, the number of items or
    // (with full) anything else may have changed; what was read through them is kept while the handler's
    // GetSlotAnswersVersion stays the same.
    void ReadItemStates(bool full);
    // The rules of UpdateItemState and UpdateListOptions for an item with a node, which RefreshItems applies to
    // every item itself (with the states it read and the permission it asked for) and those two to one.
    bool ApplyItemState(OPTITEM* item, TreeNode* node, int state, bool permitted);
    bool ApplyListOptions(OPTITEM* item, TreeNode* node);
    // The option states' marks on a list item's options; true when it has options.
    bool MarkOptions(OPTITEM* item, TreeNode* node, const Qvpf::CCstOptionsInfo& states);
    // The value, extended box and its state of item i, as RefreshItems brings them in line.
    bool RefreshItemRest(size_t i);
    // RefreshItems' pass over the items, with the rows and the refresh's bits of each (rowModes_) made; true when
    // an item changed.
    template <bool kPermitted>
    bool RefreshRows();
    // What a refresh reads of each item's node and value part, side by side in rows_; made again on every full
    // re-read and whenever an item's node or value part is not the one its row was made with.
    void MakeRows();
    HICON LayoutIcon(WORD id);
    // The storage of one value part: the OPTTYPE, its OPTPARAMs and their texts.
    struct TypeBlock;
    OPTTYPE* NewType(BYTE type, size_t count);

    std::vector<OPTITEM> items_;
    std::string detailNodeName_;
    std::u16string tabTitle_;
    std::u16string callerName_;
    std::u16string itemListTitle_;
    Qvpf::ICstHandler* cstHandler_;
    CButtonSubClass buttonSubclass_;
    CTreeViewSubClass treeViewSubclass_;
    std::unique_ptr<CTreeTabSubClass> pageSubclass_;

    // What the items point at, freed with the page.
    std::vector<std::unique_ptr<TreeNode>> nodes_;
    std::vector<std::unique_ptr<TypeBlock>> types_;
    std::vector<std::unique_ptr<EXTCHKBOX>> checkBoxes_;
    std::vector<std::unique_ptr<EXTPUSH>> pushes_;
    // Where the items' values were last read: the manager and its change count then.
    Qvpf::IDeviceModelMgr* changeSource_ = nullptr;
    uint64_t seenChange_ = 0;
    bool valuesSynced_ = false;
    std::vector<std::string> changedFeatures_;
    std::vector<uint8_t> reread_;
    // Scratch of UpdateListOptions: the options a state of a known level marked.
    std::vector<uint8_t> optionMarked_;
    // The user's permission while RefreshItems runs (1 or 0), -1 otherwise.
    int refreshPermission_ = -1;
    // The handler's slots of the items' features and sub-features (-1 for none), as found in the handler whose
    // slot table is slotTable_; and the states of the features, read through them by the refresh under way.
    Qvpf::ICstHandler* slotHandler_ = nullptr;
    uint64_t slotTable_ = 0;
    std::vector<int> stateSlots_;
    std::vector<int> subSlots_;
    // Some item's feature got no slot (and is asked by name).
    bool slotsMissing_ = false;
    // The handler's GetSlotAnswersVersion when itemStates_ and optionRuled_ were read through the slots; 0 when
    // they were not.
    uint64_t slotVersion_ = 0;
    std::vector<int> itemStates_;
    // Whether the handler may give the option states of each item's feature (0 when it tells that it gives
    // none), read with the states.
    std::vector<uint8_t> optionRuled_;
    bool itemStatesRead_ = false;
    // The option states of one list item, kept for the next.
    Qvpf::CCstOptionsInfo optionStates_;
    // An item's value part is the one it was built with or a new one, never one changed in place: a row keeps
    // its type and option count.
    struct ItemRow {
        std::string feature;
        ULONG_PTR node = 0;
        const OPTTYPE* type = nullptr;
    };
    std::vector<ItemRow> rows_;
    // What each row knows of its item besides, side by side with the rows: kRow* bits.
    static constexpr uint8_t kRowList = 1;    // a list (with a node)
    static constexpr uint8_t kRowStored = 2;  // the node's stored
    static constexpr uint8_t kRowPlain = 4;   // the node's plainOptions
    static constexpr uint8_t kRowCount = 8;   // a value part of at least one option
    // Set by the refresh under way only: the handler is asked for the item's option states; the item's value is
    // read again.
    static constexpr uint8_t kRowAsk = 16;
    static constexpr uint8_t kRowReread = 32;
    std::vector<uint8_t> rowBits_;
    // The refresh's bits of every row.
    std::vector<uint8_t> rowModes_;
    bool rowsStale_ = false;
    // The items of each feature and sub-feature name, made on a full re-read.
    std::unordered_map<std::string, std::vector<size_t>> itemsByFeature_;
    COMPROPSHEETUI sheetUi_{};
    DLGPAGE dlgPage_{};
};

}  // namespace Qvui
