/*
 * Shows part of the layout as the core's standard tree page and keeps its rows in step with the
 * settings. BuildNodes turns layout items into TreeNode objects and OPTITEM records that point
 * into them; AddPage then gives those records to the core, and the item list must not grow
 * afterwards. User actions come back through TreeTabCallback to OnCallback, whose handlers write
 * to the data manager and call RefreshItems. A refresh keeps several arrays indexed like items_
 * and reads again only the values that may have changed. The page, tree and button subclasses are
 * detached before the object goes.
 */
#include "ui/display/DspTreeTab.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <list>

#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/features/FeatureLogic.h"
#include "framework/features/PaperTexts.h"
#include "framework/model/IDataMgr.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"
#include "ui/commands/UICmd_OpenDlg.h"
#include "ui/controls/ContextMenu.h"
#include "ui/controls/HtmlHelp.h"
#include "ui/controls/ModuleContext.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/host/HostChecks.h"
#include "ui/sheet/SystemUIInfo.h"
#include "ui/tabs/TreeTabSubClass.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/message.h"
#include "win/prsht.h"
#include "win/resource.h"
#include "win/window.h"

namespace Qvui {
namespace {

// These layout types steer the build: the children of the detail node become rows, a tree item is
// a row, and a sub-feature normally becomes the check box or push button of the row above it.
constexpr int kDetailNodeType = 29;
constexpr int kTreeItemType = 30;
constexpr int kSubFeatureType = 31;
// The property's value is compared with a subclass pointer to tell which subclass holds the window
// at present.
constexpr char16_t kSubClassProperty[] = u"QvpfSubClassInfo";

// Puts a window's procedure back when the subclass still holds it, so that no window outlives the object it
// calls. A window that is gone, or that another subclass took over since, is left alone.
void DetachSubclass(CSubClassBase* subclass)
{
    HWND window = subclass->GetWindow();
    if (!window || !IsWindow(window) || GetPropW(window, kSubClassProperty) != subclass) return;
    if (subclass->GetSavedProc())
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass->GetSavedProc()));
    RemovePropW(window, kSubClassProperty);
}

bool ParseInt(const std::string& text, LONG* value)
{
    // The whole text must be a number: "12" gives 12, while "12mm", " 12", "+12", an empty text
    // and a number too large for a LONG are refused. After "12mm" *value already holds 12, so
    // callers must look at the result first.
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

// The comparison is exact: "on" or "TRUE" counts as off.
bool IsOn(const std::string& value) { return value == "On" || value == "True"; }

// An item's flags with its feature's state applied: disabled at 9, hidden at 10, neither at 0, as they were at
// any other level; marked changed when they changed.
inline DWORD LevelFlags(DWORD flags, int state)
{
    const DWORD before = flags;
    // Most features are at level 0: tested first.
    if (state == 0) [[likely]] {
        flags &= ~(OPTIF_DISABLED | OPTIF_HIDE);
    } else if (state == 9) {
        flags |= OPTIF_DISABLED;
    } else if (state == 10) {
        // States 9 and 10 each add their own flag without taking the other away, so an item that
        // goes from 9 to 10 carries both until state 0 clears them.
        flags |= OPTIF_HIDE;
    }
    return flags != before ? flags | OPTIF_CHANGED : flags;
}

// The names come in by value because sorting would otherwise disturb the caller's order, and a
// list item's Sel is an index into that order.
bool AllDifferent(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) == names.end();
}

}  // namespace

// Owns an OPTTYPE together with the arrays it points into. types_ holds the blocks by pointer, so
// they stay in place as it grows, but params and texts must not be resized once their addresses
// have been stored.
struct CDspTreeTab::TypeBlock {
    OPTTYPE type{};
    std::vector<OPTPARAM> params;
    std::vector<std::u16string> texts;
};

// --- subclasses -----------------------------------------------------------------------------------------------

LRESULT CButtonSubClass::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT:
        // While a caption is held here it replaces whatever text the button is given; with none
        // held the text passes unchanged.
        if (!text_.empty()) lParam = reinterpret_cast<LPARAM>(text_.c_str());
        break;
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // The button is measured only when it is about to be shown; other moves and size changes
        // pass through.
        if (!pos || !(pos->flags & SWP_SHOWWINDOW)) break;
        RECT text{};
        HDC dc = GetDC(window);
        if (!dc) break;
        // A fresh device context has the system font selected, so the button's own font goes in
        // for the measurement and the old one comes back before the release.
        HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0));
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &text, DT_CALCRECT);
        if (old) SelectObject(dc, old);
        ReleaseDC(window, dc);
        RECT bounds{};
        GetWindowRect(window, &bounds);
        const int width = bounds.right - bounds.left;
        const int height = bounds.bottom - bounds.top;
        const int wantWidth = text.right - text.left;
        // Five pixels are added to the text height. A button of 80 by 20 with a text of 100 by 13
        // needs 100 by 18, so it becomes 100 by 20: a side is only ever enlarged.
        const int wantHeight = text.bottom - text.top + 5;
        if (width >= wantWidth && height >= wantHeight) break;
        // GetWindowRect answers in screen coordinates, but a child's WINDOWPOS counts from its
        // parent's client area; unconverted, the button would jump away.
        POINT at{bounds.left, bounds.top};
        if (HWND parent = GetParent(window)) ScreenToClient(parent, &at);
        pos->x = at.x;
        pos->y = at.y;
        pos->cx = std::max(width, wantWidth);
        pos->cy = std::max(height, wantHeight);
        // With SWP_NOSIZE set the new cx and cy would be ignored.
        if (pos->flags & SWP_NOSIZE) pos->flags = (pos->flags & ~SWP_NOSIZE) | SWP_FRAMECHANGED;
        break;
    }
    case WM_SIZE: {
        RECT client{};
        GetClientRect(window, &client);
        // SWP_SHOWWINDOW makes this call pass the test in the WM_WINDOWPOSCHANGING case, so a
        // resized button is measured against its caption again.
        SetWindowPos(window, nullptr, 0, 0, client.right, client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
        break;
    }
    // The subclass object can outlive the button, and the caption must not carry over to the next
    // window.
    case WM_DESTROY: text_.clear(); break;
    default: break;
    }
    return CSubClassBase::WindowProc(window, message, wParam, lParam);
}

CTreeViewSubClass::CTreeViewSubClass() = default;

// Deleting the menu through its unique_ptr needs the complete CContextMenu type, which is included
// here.
CTreeViewSubClass::~CTreeViewSubClass() = default;

// The menu held before is deleted; null leaves the tree without a context menu.
void CTreeViewSubClass::SetContextMenu(std::unique_ptr<CContextMenu> menu) { contextMenu_ = std::move(menu); }

LRESULT CTreeViewSubClass::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CONTEXTMENU: {
        if (!contextMenu_) return 0;
        // These macros keep the sign: on a monitor to the left of or above the primary one the
        // coordinates are negative.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // From the keyboard the message names no point: the menu opens at the tree's corner.
        if (lParam == -1) {
            RECT rect{};
            GetWindowRect(window, &rect);
            at = POINT{rect.left, rect.top};
        }
        // The menu stays alive while it is tracked even when the window goes meanwhile; it is kept afterwards
        // only while the window lives and no other menu took its place.
        std::unique_ptr<CContextMenu> menu = std::move(contextMenu_);
        // While this call runs, contextMenu_ is empty, so a second WM_CONTEXTMENU that arrives
        // meanwhile returns at once.
        menu->TrackAtPoint(at);
        if (!contextMenu_ && IsWindow(window) && GetWindow() == window) contextMenu_ = std::move(menu);
        return 0;
    }
    case WM_HELP:
        if (!helpPath_.empty()) ShowHtmlHelp(GetDesktopWindow(), helpPath_);
        return 0;
    // The tree's own right-button handling is kept out; the menu opens from WM_CONTEXTMENU alone.
    case WM_RBUTTONDOWN: return 0;
    // Deletes a menu at rest. One being tracked has been moved to a local above and is not
    // touched.
    case WM_DESTROY: contextMenu_.reset(); return 0;
    default: return CSubClassBase::WindowProc(window, message, wParam, lParam);
    }
}

LONG CALLBACK TreeTabCallback(PCPSUICBPARAM param)
{
    // UserData is the page pointer that AddPage put into sheetUi_. The cast back has to name the
    // same type, CDspTreeTab.
    if (!param || !param->UserData) return 0;
    return reinterpret_cast<CDspTreeTab*>(param->UserData)->OnCallback(param);
}

// --- construction and building ---------------------------------------------------------------------------------

CDspTreeTab::CDspTreeTab(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission)
    : CDspBase(uiInfo, dataMgr, name, permission), cstHandler_(dataMgr ? dataMgr->GetCstHandler() : nullptr)
{
}

CDspTreeTab::~CDspTreeTab()
{
    // The core's windows may live longer than this object, so all three subclasses let go of them
    // before their memory is released.
    if (pageSubclass_) DetachSubclass(pageSubclass_.get());
    pageSubclass_.reset();
    DetachSubclass(&treeViewSubclass_);
    DetachSubclass(&buttonSubclass_);
}

void CDspTreeTab::SetPageSubclass(std::unique_ptr<CTreeTabSubClass> subclass)
{
    // The old subclass must be detached while it still exists. Setting null is allowed, and the
    // next OnSetActive then creates a new one.
    if (pageSubclass_) DetachSubclass(pageSubclass_.get());
    pageSubclass_ = std::move(subclass);
}

// A failed look-up gives 0, which equals none of the three type constants, so the item is passed
// over and the build goes on.
int CDspTreeTab::LayoutType(const std::string& name)
{
    try {
        return GetDataMgr()->GetLayoutTypeID(name);
    } catch (const std::exception& e) {
        Qvpf::CLog() << "tree page: \"" << name << "\" has no layout type: " << e.what() << "\n";
        return 0;
    }
}

// A failure is logged and answered with false instead of being thrown, so one bad layout entry
// costs only its own branch.
bool CDspTreeTab::ChildrenOf(const std::string& name, std::list<std::string>* children)
{
    try {
        return GetDataMgr()->EnumLayout(name, children, true);
    } catch (const std::exception& e) {
        Qvpf::CLog() << "tree page: \"" << name << "\" has no children: " << e.what() << "\n";
        return false;
    }
}

// A missing name gives an empty text, not an error: the row or title stays and is blank.
std::u16string CDspTreeTab::NameString(const std::string& name)
{
    std::u16string dlls, text;
    DWORD id = 0;
    try {
        if (GetDataMgr()->GetResource(name, "Name", &dlls, &id)) GetDataMgr()->LoadResourceString(dlls, id, &text);
    } catch (const std::exception& e) {
        Qvpf::CLog() << "tree page: \"" << name << "\" has no name: " << e.what() << "\n";
    }
    return text;
}

// The empty string stands for a failed call, no values and an empty first value alike; callers
// take it as no attribute at all.
std::string CDspTreeTab::FirstAttribute(const std::string& feature, const std::string& key)
{
    std::vector<std::string> values;
    if (FAILED(GetDataMgr()->GetFeatureAttribute(feature, key, &values)) || values.empty()) return {};
    return values.front();
}

// Takes the first child of the detail type. When there is none, detailNodeName_ keeps what it
// held.
bool CDspTreeTab::FindDetailNode()
{
    std::list<std::string> children;
    if (!ChildrenOf(GetName(), &children)) return false;
    for (const auto& child : children) {
        if (LayoutType(child) == kDetailNodeType) {
            detailNodeName_ = child;
            return true;
        }
    }
    return false;
}

bool CDspTreeTab::BuildNodes()
{
    FindDetailNode();
    tabTitle_ = NameString(GetName());
    callerName_.clear();
    if (!detailNodeName_.empty()) itemListTitle_ = NameString(detailNodeName_);
    // The settings have to be loaded before BuildItems, because that ends with a refresh that
    // reads each row's value from them.
    GetDataMgr()->LoadSettings(GetDataMgr()->GetPrinter(), 0, /*markLoaded=*/false, /*force=*/true);
    BuildItems();
    return true;
}

void CDspTreeTab::BuildItems()
{
    std::list<std::string> children;
    if (!detailNodeName_.empty() && ChildrenOf(detailNodeName_, &children)) {
        for (const auto& child : children) BuildItem(child, false);
    }
    RefreshItems();
}

bool CDspTreeTab::BuildItem(const std::string& name, bool force) { return BuildItemAt(name, force, 0); }

// Without a level of its own the page counts as level 0, and rows are then placed by their plain
// layout level.
int CDspTreeTab::PageLevel()
{
    try {
        return GetDataMgr()->GetLayoutLevel(GetName());
    } catch (const std::exception& e) {
        Qvpf::CLog() << "tree page \"" << GetName() << "\" has no level: " << e.what() << "\n";
        return 0;
    }
}

// Adds the row for a layout item and then, by recursion, those below it. False means that the item
// is of another type, too deep or without a usable level; the callers ignore it, so the next
// siblings are still tried. The depth bound ends the recursion even if the layout leads back to
// itself.
bool CDspTreeTab::BuildItemAt(const std::string& name, bool force, int depth)
{
    if (!force && LayoutType(name) != kTreeItemType) return false;
    if (depth >= kMaxTreeDepth) {
        Qvpf::CLog() << "tree page: \"" << name << "\" lies deeper than " << kMaxTreeDepth
                     << " levels; the tree ends there\n";
        return false;
    }
    int level = 0;
    try {
        // The tree's top rows lie two levels below the page. With the page at 1 and the detail
        // node at 2, a row at layout level 3 gets 3 - 1 - 2 = 0.
        level = GetDataMgr()->GetLayoutLevel(name) - PageLevel() - 2;
    } catch (const std::exception& e) {
        Qvpf::CLog() << "tree page: \"" << name << "\" has no level: " << e.what() << "\n";
        return false;
    }
    // Tested before the cast to the BYTE field below, where -1 would turn into 255.
    if (level < 0 || level >= kMaxTreeDepth) {
        Qvpf::CLog() << "tree page: \"" << name << "\" is at a level the tree cannot show; the tree ends there\n";
        return false;
    }
    OPTITEM item{};
    item.cbSize = sizeof(OPTITEM);
    item.Level = static_cast<BYTE>(level);
    item.Flags = OPTIF_CALLBACK;
    // The node comes first because the OPTITEM keeps plain pointers to it and to its display name;
    // the name must not change while the core holds the item.
    TreeNode* node = CreateNode(name);
    item.UserData = reinterpret_cast<ULONG_PTR>(node);
    item.pName = const_cast<LPWSTR>(node->displayName.c_str());

    bool childForce = force;
    std::string feature;
    bool bound = false;
    try {
        bound = GetDataMgr()->GetFeature(name, &feature) && !feature.empty();
    } catch (const std::exception& e) {
        Qvpf::CLog() << "tree page: \"" << name << "\" has no feature: " << e.what() << "\n";
    }
    if (bound) {
        std::vector<std::string> features;
        GetDataMgr()->EnumFeatures(&features);
        // An empty feature list switches this test off, so a model that lists nothing does not
        // lose each of its rows.
        if (!features.empty() && std::find(features.begin(), features.end(), feature) == features.end()) {
            // The model lacks the feature: the item and its children are left out.
            nodes_.pop_back();
            return true;
        }
        item.pOptType = BuildOptType(feature);
        if (!node->subFeature.empty()) {
            std::vector<std::string> action;
            if (SUCCEEDED(GetDataMgr()->GetFeatureAttribute(node->subFeature, "*Action:", &action)) &&
                !action.empty()) {
                // For a feature that must not change the sub-feature gets no button. Its children
                // are forced into the tree as rows instead, whatever their layout type.
                if (Qvpf::CCustomizeInfo(GetDataMgr()->GetDeviceModelMgr()).IsNotChange(feature)) {
                    childForce = true;
                } else {
                    // pExtPush and pExtChkBox share one union in OPTITEM, and this flag tells the
                    // core which of them is meant. A test of pExtChkBox in the refresh code is
                    // therefore true for a push button too.
                    item.Flags |= OPTIF_EXT_IS_EXTPUSH;
                    item.pExtPush = BuildExtPush(node);
                }
            } else {
                item.pExtChkBox = BuildExtChkBox(node);
            }
        }
    } else {
        // A row without a feature is a heading: with no pOptType the core takes Sel as the icon to
        // show.
        item.Sel = static_cast<LONG>(kIconHeader);
    }
    // The parent has to go in before its children, since the core builds the tree from the order
    // of the items and their levels.
    AddItem(item);
    std::list<std::string> children;
    if (ChildrenOf(name, &children)) {
        for (const auto& child : children) {
            // Force is handed down, so everything below a forced item is forced too; otherwise
            // only tree items are followed.
            if (childForce) BuildItemAt(child, true, depth + 1);
            else if (LayoutType(child) == kTreeItemType) BuildItemAt(child, false, depth + 1);
        }
    }
    return true;
}

TreeNode* CDspTreeTab::CreateNode(const std::string& name)
{
    auto node = std::make_unique<TreeNode>();
    std::string feature;
    bool bound = false;
    try {
        bound = GetDataMgr()->GetFeature(name, &feature) && !feature.empty();
    } catch (const std::exception&) {
        bound = false;
    }
    if (bound) {
        node->feature = feature;
        std::u16string display;
        GetDataMgr()->GetFeatureDisplayName(feature, &display);
        node->displayName = Qvpf::PickKeyedText(name, Qvpf::RemoveMnemonics(display));
        GetDataMgr()->EnumOptions(feature, &node->options, 0);
        // Lets MarkOptions stop at the first option with a state's name instead of searching on
        // for duplicates.
        node->uniqueOptions = AllDifferent(node->options);
        std::list<std::string> children;
        // Only the first child is looked at: a sub-feature that stands later among the children
        // gives the row no extended control.
        if (ChildrenOf(name, &children) && !children.empty() && LayoutType(children.front()) == kSubFeatureType) {
            std::string sub;
            try {
                if (GetDataMgr()->GetFeature(children.front(), &sub) && !sub.empty()) {
                    node->subFeature = sub;
                    GetDataMgr()->GetFeatureDisplayName(sub, &node->subFeatureName);
                }
            } catch (const std::exception& e) {
                Qvpf::CLog() << "tree page: \"" << children.front() << "\" has no feature: " << e.what() << "\n";
            }
        }
    } else {
        node->displayName = NameString(name);
    }
    // nodes_ holds pointers, so the address returned here and kept in OPTITEM.UserData survives
    // later additions.
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
}

// Makes a value part with zeroed parameters that only have their sizes set. The count must fit the
// 16-bit field, so callers limit it first. The new block is types_.back(), where BuildListOptType
// picks it up to add the texts.
OPTTYPE* CDspTreeTab::NewType(BYTE type, size_t count)
{
    auto block = std::make_unique<TypeBlock>();
    block->params.resize(count);
    for (auto& param : block->params) param.cbSize = sizeof(OPTPARAM);
    block->type.cbSize = sizeof(OPTTYPE);
    block->type.Type = type;
    block->type.Count = static_cast<WORD>(count);
    block->type.pOptParam = block->params.data();
    types_.push_back(std::move(block));
    return &types_.back()->type;
}

OPTTYPE* CDspTreeTab::BuildOptType(const std::string& feature)
{
    switch (GetDataMgr()->GetInputType(feature)) {
    case TVOT_UDARROW: return BuildRangeOptType(feature);
    case TVOT_COMBOBOX: return BuildListOptType(feature);
    case TVOT_PUSHBUTTON: return BuildPushOptType(feature);
    // Other input types get no value part, so a refresh has no value to read for such a row.
    default: return nullptr;
    }
}

OPTTYPE* CDspTreeTab::BuildListOptType(const std::string& feature)
{
    std::vector<std::string> options;
    // A feature without options gets no list at all, so each list that is built has at least one
    // entry for Sel 0 to name.
    if (FAILED(GetDataMgr()->EnumOptions(feature, &options, 0)) || options.empty()) return nullptr;
    // The count is a 16-bit field: a longer list shows its first 65,535 options.
    const size_t count = std::min<size_t>(options.size(), 0xFFFF);
    OPTTYPE* type = NewType(TVOT_COMBOBOX, count);
    TypeBlock& block = *types_.back();
    // Sized in full before any c_str() is taken: growing the vector later would move short strings
    // and leave pData pointing at freed memory.
    block.texts.resize(count);
    for (size_t i = 0; i < count; ++i) {
        GetDataMgr()->GetOptionDisplayName(feature, options[i], &block.texts[i]);
        block.params[i].pData = const_cast<LPWSTR>(block.texts[i].c_str());
        block.params[i].IconID = kIconOption;
    }
    return type;
}

OPTTYPE* CDspTreeTab::BuildRangeOptType(const std::string& feature)
{
    std::vector<std::string> limits;
    if (FAILED(GetDataMgr()->GetFeatureAttribute(feature, "*MinValue:", &limits)) || limits.empty()) return nullptr;
    // The second call adds its values behind the first ones. With {"1"} read, the list becomes
    // {"1", "99"}, and the maximum is at index 1, the count noted here. A list that has not grown
    // means there is no maximum.
    const size_t minimumCount = limits.size();
    if (FAILED(GetDataMgr()->GetFeatureAttribute(feature, "*MaxValue:", &limits)) || limits.size() <= minimumCount)
        return nullptr;
    LONG minimum = 0, maximum = 0;
    if (!ParseInt(limits.front(), &minimum) || !ParseInt(limits[minimumCount], &maximum)) return nullptr;
    OPTTYPE* type = NewType(TVOT_UDARROW, 2);
    // An up-down control takes its minimum from IconID and its maximum from lParam of the second
    // parameter. Going through ULONG keeps a negative minimum in 32 bits: -5 is stored as
    // 0xFFFFFFFB, without sign bits above.
    type->pOptParam[1].IconID = static_cast<ULONG_PTR>(static_cast<ULONG>(minimum));
    type->pOptParam[1].lParam = maximum;
    return type;
}

OPTTYPE* CDspTreeTab::BuildPushOptType(const std::string& /*feature*/)
{
    OPTTYPE* type = NewType(TVOT_PUSHBUTTON, 1);
    // With this style pData is a function address, not a text; presses arrive in OnPushButton.
    type->pOptParam[0].Style = PUSHBUTTON_TYPE_CALLBACK;
    type->pOptParam[0].pData = reinterpret_cast<LPWSTR>(reinterpret_cast<void*>(&TreeTabCallback));
    return type;
}

// The titles point into the node's subFeatureName, so the node has to outlive the box; checkBoxes_
// owns the box itself.
EXTCHKBOX* CDspTreeTab::BuildExtChkBox(TreeNode* node)
{
    auto box = std::make_unique<EXTCHKBOX>();
    *box = EXTCHKBOX{};
    box->cbSize = sizeof(EXTCHKBOX);
    box->pTitle = const_cast<LPWSTR>(node->subFeatureName.c_str());
    box->pCheckedName = box->pTitle;
    // A resource number put in the place of a string pointer, which the core accepts for its
    // texts.
    box->pSeparator = reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(kStringSeparator));
    checkBoxes_.push_back(std::move(box));
    return checkBoxes_.back().get();
}

EXTPUSH* CDspTreeTab::BuildExtPush(TreeNode* node)
{
    auto push = std::make_unique<EXTPUSH>();
    *push = EXTPUSH{};
    push->cbSize = sizeof(EXTPUSH);
    push->pTitle = const_cast<LPWSTR>(node->subFeatureName.c_str());
    pushes_.push_back(std::move(push));
    return pushes_.back().get();
}

// Each list in pending holds the siblings still to visit on one level, the deepest last. A layout
// of A with children B and C, followed by D, gives A, B, C, D. A feature placed twice is also
// listed twice.
bool CDspTreeTab::CollectLayoutFeatures(const std::string& name, std::vector<std::string>* features)
{
    // Iterative, in layout order: a deep layout costs no stack.
    std::vector<std::list<std::string>> pending(1);
    ChildrenOf(name, &pending.back());
    while (!pending.empty()) {
        if (pending.back().empty()) {
            pending.pop_back();
            continue;
        }
        // Copied, because pop_front destroys the string that front() refers to.
        const std::string child = pending.back().front();
        pending.back().pop_front();
        std::string feature;
        try {
            if (GetDataMgr()->GetFeature(child, &feature) && !feature.empty()) features->push_back(feature);
        } catch (const std::exception& e) {
            Qvpf::CLog() << "tree page: \"" << child << "\" has no feature: " << e.what() << "\n";
        }
        // At the depth limit the item itself has been counted, but its children are not followed;
        // its siblings still are.
        if (pending.size() >= static_cast<size_t>(kMaxTreeDepth)) continue;
        pending.emplace_back();
        ChildrenOf(child, &pending.back());
    }
    return true;
}

// Finds the features of this sheet's kind that its layout shows nowhere. Without UI information
// the page counts as part of a printer sheet.
bool CDspTreeTab::CollectUnplacedFeatures(std::vector<std::string>* features)
{
    const bool document = GetUIInfo() && GetUIInfo()->GetSheetKind() == kDocumentSheet;
    std::list<std::string> tops;
    std::vector<std::string> placed;
    if (GetDataMgr()->EnumTopLevels(document ? "DOCPROP" : "DEVPROP", &tops)) {
        for (const auto& top : tops) CollectLayoutFeatures(top, &placed);
    }
    std::vector<std::string> all;
    GetDataMgr()->EnumFeatures(&all);
    const int kind = document ? kDocumentSheet : kPrinterSheet;
    for (const auto& feature : all) {
        auto found = std::find(placed.begin(), placed.end(), feature);
        if (found != placed.end()) {
            // Taking a found name out shortens later searches. It also pairs names one to one: a
            // feature that EnumFeatures lists twice must be placed twice to be passed over both
            // times.
            placed.erase(found);
            continue;
        }
        if (GetDataMgr()->GetFeatureType(feature) != kind) continue;
        features->push_back(feature);
    }
    return true;
}

bool CDspTreeTab::AddFeatureItems(const std::vector<std::string>& features)
{
    int level = 0;
    try {
        // One less than the detail node's relative level plus its children's step gives the level
        // of the ordinary top rows: with the page at 1 and the detail node at 2 the result is 2 -
        // 1 - 1 = 0.
        level = GetDataMgr()->GetLayoutLevel("ND_T007_Detail") - PageLevel() - 1;
    } catch (const std::exception& e) {
        Qvpf::CLog() << "tree page: no detail node for the unplaced features: " << e.what() << "\n";
        // A layout without the detail node is no failure: nothing is added and the answer is still
        // true.
        return true;
    }
    if (level < 0 || level >= kMaxTreeDepth) return true;
    for (const auto& feature : features) {
        // These nodes have no layout item behind them, hence no sub-feature and no extended
        // control; otherwise they are filled as in CreateNode.
        auto node = std::make_unique<TreeNode>();
        node->feature = feature;
        GetDataMgr()->GetFeatureDisplayName(feature, &node->displayName);
        GetDataMgr()->EnumOptions(feature, &node->options, 0);
        node->uniqueOptions = AllDifferent(node->options);
        nodes_.push_back(std::move(node));
        OPTITEM item{};
        item.cbSize = sizeof(OPTITEM);
        item.Level = static_cast<BYTE>(level);
        item.Flags = OPTIF_CALLBACK;
        item.UserData = reinterpret_cast<ULONG_PTR>(nodes_.back().get());
        item.pName = const_cast<LPWSTR>(nodes_.back()->displayName.c_str());
        item.pOptType = BuildOptType(feature);
        AddItem(item);
    }
    return true;
}

void CDspTreeTab::AddItem(const OPTITEM& item)
{
    // AddPage sets cbSize and gives the core the address of the items. A later push_back could
    // move them and leave the core with a dead pointer.
    if (sheetUi_.cbSize) {
        Qvpf::CLog() << "tree page \"" << GetName() << "\": an item added after the page is not shown\n";
        return;
    }
    items_.push_back(item);
}

INT_PTR CDspTreeTab::AddPage()
{
    // The records are members because the core goes on using them, and the texts and items they
    // point to, after this call.
    dlgPage_ = DLGPAGE{};
    dlgPage_.cbSize = sizeof(DLGPAGE);
    dlgPage_.pTabName = const_cast<LPWSTR>(tabTitle_.c_str());
    dlgPage_.DlgTemplateID = DP_STD_TREEVIEWPAGE;

    sheetUi_ = COMPROPSHEETUI{};
    // From here on AddItem refuses new items, so everything has to be built before AddPage is
    // called.
    sheetUi_.cbSize = sizeof(COMPROPSHEETUI);
    sheetUi_.Flags = CPSUIF_UPDATE_PERMISSION | CPSUIF_ABOUT_CALLBACK;
    sheetUi_.hInstCaller = ModuleHandle();
    sheetUi_.pCallerName = const_cast<LPWSTR>(callerName_.c_str());
    sheetUi_.UserData = reinterpret_cast<ULONG_PTR>(this);
    sheetUi_.pfnCallBack = &TreeTabCallback;
    sheetUi_.pOptItem = items_.empty() ? nullptr : items_.data();
    sheetUi_.cOptItem = static_cast<WORD>(std::min<size_t>(items_.size(), 0xFFFF));
    sheetUi_.pDlgPage = &dlgPage_;
    sheetUi_.cDlgPage = 1;
    sheetUi_.IconID = kIconHeaderList;
    sheetUi_.pOptItemName = const_cast<LPWSTR>(itemListTitle_.c_str());
    sheetUi_.CallerVersion = 0x100;
    sheetUi_.OptItemVersion = 0x100;

    INT_PTR handle = 0;
    CSystemUIInfo* context = GetUIInfo();
    if (context && context->GetComPropSheetCallback()) {
        // The callback needs a place for its second result; only the handle is used here.
        DWORD added = 0;
        handle = context->GetComPropSheetCallback()(context->GetComPropSheet(), CPSFUNC_ADD_PCOMPROPSHEETUIW,
                                                    reinterpret_cast<LPARAM>(&sheetUi_),
                                                    reinterpret_cast<LPARAM>(&added));
    }
    SetPageHandle(handle);
    return handle;
}

// --- callbacks -------------------------------------------------------------------------------------------------

LONG CDspTreeTab::OnCallback(PCPSUICBPARAM param)
{
    switch (param->Reason) {
    case CPSUICB_REASON_SEL_CHANGED: return OnSelChanged(param);
    case CPSUICB_REASON_PUSHBUTTON: return OnPushButton(param);
    case CPSUICB_REASON_ECB_CHANGED: return OnCheckChanged(param);
    case CPSUICB_REASON_EXTPUSH: return OnExtPush(param);
    case CPSUICB_REASON_APPLYNOW: return OnApplyNow(param);
    case CPSUICB_REASON_OPTITEM_SETFOCUS: return OnItemFocus(param);
    case CPSUICB_REASON_SETACTIVE: {
        HWND tree = FindWindowExW(param->hDlg, nullptr, u"SysTreeView32", nullptr);
        // Runs before OnSetActive, whose refresh reads the settings; onceOnly makes repeated
        // activation harmless.
        Initialize(/*onceOnly=*/true, tree);
        return OnSetActive(param);
    }
    default: return CPSUICB_ACTION_NONE;
    }
}

LONG CDspTreeTab::OnSetActive(PCPSUICBPARAM param)
{
    // Made at the first activation, when the page window exists, and kept for later ones.
    if (!pageSubclass_) CreatePageSubclass(param->hDlg);
    HWND tree = FindWindowExW(param->hDlg, nullptr, u"SysTreeView32", nullptr);
    ShowHelp(tree);
    HWND parent = tree ? GetParent(tree) : nullptr;
    if (tree && parent) {
        RECT treeRect{}, parentRect{}, client{};
        GetWindowRect(tree, &treeRect);
        GetWindowRect(parent, &parentRect);
        GetClientRect(parent, &client);
        // The tree's present left and top offsets become the margin on all sides: at an offset of
        // 10 in a client area 400 wide, the tree gets 400 - 20 = 380.
        const int x = treeRect.left - parentRect.left;
        const int y = treeRect.top - parentRect.top;
        MoveWindow(tree, x, y, client.right - 2 * x, client.bottom - 2 * y, TRUE);
    }
    // While the page was away the core, another page or the host may have changed the DEVMODEs themselves.
    InvalidateItemValues();
    return RefreshItems() ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
}

LONG CDspTreeTab::OnSelChanged(PCPSUICBPARAM param)
{
    // By now the core has already put the user's choice into the item. Each path below therefore
    // ends by comparing it with the model, so the row does not keep a choice that was not taken.
    OPTITEM* item = param->pCurItem;
    TreeNode* node = item ? NodeOf(*item) : nullptr;
    if (!node || !item->pOptType) return CPSUICB_ACTION_NONE;
    // Without permission nothing is written; the item goes back to the model's value.
    if (!Permitted()) return UpdateItemValue(item) ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
    std::string value;
    // In an up-down control Sel is the number itself, so 7 is written as "7"; in a list it is an
    // index into the node's options.
    if (item->pOptType->Type == TVOT_UDARROW) {
        value = std::to_string(item->Sel);
    } else {
        if (item->Sel < 0 || static_cast<size_t>(item->Sel) >= node->options.size()) {
            // Not an option of the feature: nothing to apply; the item goes back to the model's value.
            return UpdateItemValue(item) ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
        }
        value = node->options[static_cast<size_t>(item->Sel)];
    }
    // The constraint check can refuse the value, and then nothing further is opened or refreshed.
    // The page window goes along as the owner for anything it shows.
    const bool accepted = GetDataMgr()->ApplyConstraintAction(node->feature, value, cstHandler_, param->hDlg);
    if (accepted) {
        std::vector<std::string> action;
        // An accepted option can name a dialog in its action: the first part must be "OpenDialog"
        // and the second is the dialog's name.
        if (SUCCEEDED(GetDataMgr()->GetOptionAttribute(node->feature, value, "*Action:", &action)) &&
            action.size() >= 2 && action[0] == "OpenDialog")
            OpenItemDialog(action[1], param->hDlg);
        // One choice can change other features through the constraints, so every row is brought up
        // to date, not just this one.
        RefreshItems();
    }
    // Needed in both cases: it undoes a refused choice, and corrects an accepted one if the model
    // ended up with another value.
    const bool reverted = UpdateItemValue(item);
    return accepted || reverted ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
}

LONG CDspTreeTab::OnCheckChanged(PCPSUICBPARAM param)
{
    OPTITEM* item = param->pCurItem;
    TreeNode* node = item ? NodeOf(*item) : nullptr;
    if (!node || node->subFeature.empty()) return CPSUICB_ACTION_NONE;
    // The core lets the box be clicked on a page without permission too: the click is undone, nothing written
    // (so nothing logged: every value is read again).
    if (!Permitted()) {
        InvalidateItemValues();
        return RefreshItems() ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
    }
    // The core has already switched the flag, so it shows the state the user wants and not the one
    // before the click.
    const bool checked = (item->Flags & OPTIF_ECB_CHECKED) != 0;
    std::vector<std::string> options;
    GetDataMgr()->EnumOptions(node->subFeature, &options, 0);
    std::string chosen;
    for (const auto& option : options) {
        // The names in use come from the feature's own options, either On and Off or True and
        // False. If several fit, the last one is taken.
        if (checked ? IsOn(option) : (option == "Off" || option == "False")) chosen = option;
    }
    if (chosen.empty() || FAILED(GetDataMgr()->SetOption(node->subFeature, chosen))) {
        // The box shows the click that was not written: the next refresh reads every value again.
        InvalidateItemValues();
        return CPSUICB_ACTION_NONE;
    }
    RefreshItems();
    return CPSUICB_ACTION_OPTIF_CHANGED;
}

LONG CDspTreeTab::OnExtPush(PCPSUICBPARAM param)
{
    OPTITEM* item = param->pCurItem;
    TreeNode* node = item ? NodeOf(*item) : nullptr;
    if (!node || node->subFeature.empty()) return CPSUICB_ACTION_NONE;
    std::vector<std::string> action;
    // The evaluation order matters: the dialog opens only after the action has proved complete,
    // and the sheet is marked as changed only when the dialog ends with IDOK.
    if (SUCCEEDED(GetDataMgr()->GetFeatureAttribute(node->subFeature, "*Action:", &action)) && action.size() >= 2 &&
        action[0] == "OpenDialog" && OpenItemDialog(action[1], param->hDlg) == IDOK)
        SendMessageW(GetParent(param->hDlg), PSM_CHANGED, reinterpret_cast<WPARAM>(param->hDlg), 0);
    return CPSUICB_ACTION_NONE;
}

LONG CDspTreeTab::OnPushButton(PCPSUICBPARAM param)
{
    OPTITEM* item = param->pCurItem;
    TreeNode* node = item ? NodeOf(*item) : nullptr;
    if (!node) return CPSUICB_ACTION_NONE;
    // "Help" and "Defaults" are handled by name before any action is read, so they need no
    // "*Action:" attribute.
    if (node->feature == "Help") {
        std::u16string file;
        const std::string topic = GetDataMgr()->GetLayoutAttrID("*HelpTopic:", GetName());
        if (GetUIInfo() && GetUIInfo()->GetHelpFile(&file) && !file.empty() && !topic.empty())
            ShowHtmlHelp(GetDesktopWindow(), file + u"::" + Qvpf::Utf8ToWide(topic));
        return CPSUICB_ACTION_NONE;
    }
    if (node->feature == "Defaults") return ResetToDefaults() ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
    std::vector<std::string> action;
    if (FAILED(GetDataMgr()->GetFeatureAttribute(node->feature, "*Action:", &action)) || action.size() < 2 ||
        action[0] != "OpenDialog" || OpenItemDialog(action[1], param->hDlg) != IDOK)
        return CPSUICB_ACTION_NONE;
    HWND sheet = GetParent(param->hDlg);
    if (RefreshItems()) {
        // Posted, so the sheet receives it only after this callback has returned and the core
        // knows that items changed. With nothing to redraw it is sent at once below.
        PostMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(param->hDlg), 0);
        return CPSUICB_ACTION_OPTIF_CHANGED;
    }
    SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(param->hDlg), 0);
    return CPSUICB_ACTION_NONE;
}

LONG CDspTreeTab::OnApplyNow(PCPSUICBPARAM /*param*/)
{
    CSystemUIInfo* context = GetUIInfo();
    if (!context || !context->HasPermission()) return CPSUICB_ACTION_NONE;
    // An answer of -1 means that the core did not take the result; the action returned then keeps
    // the sheet from closing.
    if (context->GetComPropSheetCallback() &&
        context->GetComPropSheetCallback()(context->GetComPropSheet(), CPSFUNC_SET_RESULT, GetPageHandle(),
                                           CPSUI_OK) == -1)
        return CPSUICB_ACTION_NO_APPLY_EXIT;
    // The items have to show the model's values before the core is told that they are applied.
    RefreshItems();
    return CPSUICB_ACTION_ITEMS_APPLIED;
}

LONG CDspTreeTab::OnItemFocus(PCPSUICBPARAM param)
{
    OPTITEM* item = param->pCurItem;
    TreeNode* node = item ? NodeOf(*item) : nullptr;
    if (!node || !item->pOptType || item->pOptType->Type != TVOT_PUSHBUTTON) return CPSUICB_ACTION_NONE;
    // These two buttons keep their own captions.
    if (node->feature == "OpenVersions" || node->feature == "Defaults") return CPSUICB_ACTION_NONE;
    std::u16string text;
    // A string that cannot be loaded leaves the caption as it is.
    if (GetDataMgr()->LoadDescriptionString(4, &text)) buttonSubclass_.AppendText(text);
    return CPSUICB_ACTION_NONE;
}

INT_PTR CDspTreeTab::OpenItemDialog(const std::string& name, HWND owner)
{
    CSystemUIInfo* context = GetUIInfo();
    // The dialog belongs to this function and is deleted on return, after the command has finished
    // with it.
    std::unique_ptr<CDspDlg> dialog(
        CDspCreator().CreateDialog(context, GetDataMgr(), context ? context->HasPermission() : false, name));
    // 0 differs from IDOK, so callers treat a dialog that could not be made like one that was not
    // confirmed.
    if (!dialog) return 0;
    dialog->SetParentWindow(owner);
    INT64 result = 0;
    if (name == "DLG_D027_EMailJobConfirmation") {
        result = Qvpf::CUICmd_OpenDlg_EmailJobConfirmation(dialog.get(), GetDataMgr()).Execute();
    } else {
        // The URL dialog ("DLG_D075_EnterURL") gets a command of its own with the dialog controls; until then it
        // opens as any other dialog.
        result = Qvpf::CUICmd_OpenDlg(dialog.get(), GetDataMgr()).Execute();
    }
    return static_cast<INT_PTR>(result);
}

void CDspTreeTab::ShowHelp(HWND treeView)
{
    std::u16string file;
    if (GetUIInfo()) GetUIInfo()->GetHelpFile(&file);
    const std::string topic = GetDataMgr()->GetLayoutAttrID("*HelpTopic:", GetName());
    auto menu = std::make_unique<CContextMenu>(GetUIInfo(), GetDataMgr(), treeView, "MN_AdvancedContextMenu", topic);
    // Setup has to run before GetChildren is asked, since the menu is judged empty or not by what
    // it holds then.
    menu->Setup();
    // Without a topic the path set earlier stays in place.
    if (!topic.empty()) treeViewSubclass_.SetHelpPath(file + u"::" + Qvpf::Utf8ToWide(topic));
    // A layout without the menu, or with nothing in it to show, leaves the tree without one.
    if (menu->GetChildren().empty()) menu.reset();
    // Each activation replaces the menu of the previous one.
    treeViewSubclass_.SetContextMenu(std::move(menu));
    treeViewSubclass_.Attach(treeView);
}

// --- refresh ---------------------------------------------------------------------------------------------------

bool CDspTreeTab::ModelSel(const OPTITEM& item, LONG* sel)
{
    // False means that the model has nothing this row can show, and *sel is then left untouched. A
    // push button has no selection and ends there too.
    TreeNode* node = NodeOf(item);
    if (!node || !item.pOptType) return false;
    switch (item.pOptType->Type) {
    case TVOT_UDARROW: {
        int value = 0;
        if (FAILED(GetDataMgr()->GetOption(node->feature, &value))) return false;
        *sel = value;
        return true;
    }
    case TVOT_COMBOBOX: {
        std::string option;
        if (FAILED(GetDataMgr()->GetOption(node->feature, &option))) return false;
        // The option's index among the node's options, which are the feature's as the list was built: the same
        // answer as the data manager's, without a second look-up of the feature.
        const auto found = std::find(node->options.begin(), node->options.end(), option);
        const auto index = found - node->options.begin();
        // The core refuses a Sel outside the list: an option the list does not show leaves the item as it is.
        if (found == node->options.end() || index >= item.pOptType->Count) return false;
        *sel = static_cast<LONG>(index);
        return true;
    }
    default: return false;
    }
}

bool CDspTreeTab::IsTicked(const std::string& subFeature)
{
    std::string value;
    // A sub-feature that cannot be read counts as not ticked.
    return SUCCEEDED(GetDataMgr()->GetOption(subFeature, &value)) && IsOn(value);
}

// Turns the logged feature names into marks per row: 1 for the row's own value, 2 for its extended
// box. If only the sub-feature was written, the row gets 2 and its main value is not read again.
// Names that no row shows are passed over.
void CDspTreeTab::MarkLoggedChanges(const std::vector<std::string>& features)
{
    reread_.assign(items_.size(), 0);
    for (const auto& feature : features) {
        auto found = itemsByFeature_.find(feature);
        if (found == itemsByFeature_.end()) continue;
        for (size_t index : found->second) {
            const TreeNode* node = NodeOf(items_[index]);
            reread_[index] |= (node->feature == feature ? 1 : 0) | (node->subFeature == feature ? 2 : 0);
        }
    }
}

// Permission is a template argument because it is the same for all rows: the usual, permitted loop
// then carries no test for it. The result is true when the core has something to redraw.
template <bool kPermitted>
bool CDspTreeTab::RefreshRows()
{
    // The loop below uses the masked bit directly as the flag to set, which is right only while
    // both have the same value.
    static_assert(kRowCount == OPTIF_CHANGED, "a plain list's mark is its count bit");
    bool changed = false;
    const size_t count = items_.size();
    // Nothing the loop calls resizes these: held in locals, they need not be read again after every write of an
    // item.
    OPTITEM* item = items_.data();
    ItemRow* row = rows_.data();
    const int* const states = itemStates_.data();
    const uint8_t* const modes = rowModes_.data();
    // The handler whose states were read for this refresh (rowModes_ asks it only when there is one).
    Qvpf::ICstHandler* const handler = cstHandler_;
    for (size_t i = 0; i < count; ++i, ++item, ++row) {
        // The items lie in memory that the core also writes to, so each one is compared with what
        // its row was made from before the row's copies are used.
        if (item->UserData != row->node || item->pOptType != row->type) [[unlikely]] {
            // Not as the row was made: the item's own node and value part, and new rows next time.
            rowsStale_ = true;
            if (TreeNode* node = NodeOf(*item)) {
                const int state = cstHandler_ ? cstHandler_->GetFeatureState(node->feature) : 0;
                if (ApplyItemState(item, node, state, kPermitted)) changed = true;
            }
            if (RefreshItemRest(i)) changed = true;
            continue;
        }
        if (row->node) {
            // UpdateItemState's rules, with the state read above and what the row keeps of the node and the value
            // part; a list item's option states are collected here, and marked only when there are any or the
            // options still show some. The engine is asked first, so that little is held across its call.
            const unsigned mode = modes[i];
            DWORD marked = 0;
            if (mode & kRowList) {
                // A feature that no rule of the handler gives option states has none to collect.
                if (mode & kRowAsk) handler->CollectOptionStates(nullptr, 0, row->feature, &optionStates_);
                // No option state now and none the last time: the options need no writing. The
                // masked bit is OPTIF_CHANGED for a list with entries and 0 for an empty one.
                if ((mode & kRowPlain) && optionStates_.GetList().empty()) {
                    marked = mode & kRowCount;
                } else {
                    if (MarkOptions(item, NodeOf(*item), optionStates_)) marked = OPTIF_CHANGED;
                    // Left empty for the next list item, which adds its states without clearing
                    // first.
                    optionStates_.Clear();
                }
            }
            const int state = states[i];
            const DWORD before = item->Flags;
            DWORD flags = LevelFlags(before, state) | marked;
            if constexpr (!kPermitted) {
                if (row->type) flags |= ItemActionFlags(row->feature, state, row->type->Type);
            }
            // Stored in one write after all the parts are known, so the core's record does not
            // pass through half-made values.
            item->Flags = flags;
            changed |= flags != before;
            // A stored value changes only with an entry in the change log. If there was none and
            // the row has no extended control, nothing is left to read.
            if ((mode & (kRowStored | kRowReread)) == kRowStored && !item->pExtChkBox) [[likely]]
                continue;
        }
        // An item without a value part and without an extended box has nothing more to read.
        if (!row->type && !item->pExtChkBox) continue;
        if (RefreshItemRest(i)) changed = true;
    }
    return changed;
}

bool CDspTreeTab::RefreshItems()
{
    // The handler has to work out its states first, because the rows below are marked from them.
    if (cstHandler_) cstHandler_->RefreshFeatureStates();
    // Reads below may write (and log) again; those count from here on, for the next refresh.
    Qvpf::IDeviceModelMgr* manager = GetDataMgr()->GetDeviceModelMgr();
    changedFeatures_.clear();
    const uint64_t now = manager ? manager->GetSettingsChangeCount() : 0;
    // Everything is read again on the first run, without a manager, after a change of manager or
    // item count, and when the log no longer reaches back to seenChange_. Otherwise the last call
    // has filled changedFeatures_ with what to look at.
    const bool all = !valuesSynced_ || !manager || manager != changeSource_ || reread_.size() != items_.size() ||
                     !manager->GetSettingsChangesSince(seenChange_, &changedFeatures_);
    if (all) {
        itemsByFeature_.clear();
        // 3 is both marks together: the row's own value and its extended box.
        reread_.assign(items_.size(), 3);
        for (size_t i = 0; i < items_.size(); ++i) {
            TreeNode* node = NodeOf(items_[i]);
            if (!node) continue;
            // Only stored features can be tracked through the log. For the others the flag stays
            // false, and they are read at each refresh.
            node->stored = manager && !node->feature.empty() && manager->IsStoredFeature(node->feature);
            node->subStored = manager && !node->subFeature.empty() && manager->IsStoredFeature(node->subFeature);
            if (!node->feature.empty()) itemsByFeature_[node->feature].push_back(i);
            // When both names are the same the row is already listed, and one entry is enough for
            // MarkLoggedChanges to set both marks.
            if (!node->subFeature.empty() && node->subFeature != node->feature)
                itemsByFeature_[node->subFeature].push_back(i);
        }
    } else {
        MarkLoggedChanges(changedFeatures_);
    }
    const bool remade = all || rowsStale_ || rows_.size() != items_.size();
    // Has to follow the loop above, since MakeRows copies the stored flags set there.
    if (remade) MakeRows();
    // The user's permission cannot change while the items are brought in line: asked once; so are the states.
    refreshPermission_ = -1;
    // The -1 set just before makes Permitted ask the UI information and not the remembered answer.
    refreshPermission_ = Permitted() ? 1 : 0;
    const bool permitted = refreshPermission_ != 0;
    ReadItemStates(remade);
    itemStatesRead_ = true;
    // The remembered permission and states hold for this refresh alone. A destructor clears them,
    // so they are dropped even when a call below throws.
    struct RefreshReset {
        CDspTreeTab* page;
        ~RefreshReset()
        {
            page->refreshPermission_ = -1;
            page->itemStatesRead_ = false;
        }
    } refreshReset{this};
    const size_t count = items_.size();
    // What the loop asks of each row, in one byte: the row's own bits, whether the handler is asked for its
    // option states, and whether its value is read again. Side by side in plain arrays, this pass is a few vector
    // instructions.
    {
        // Without a handler no row gets the ask bit, so the loop in RefreshRows does not call
        // through a null pointer.
        const uint8_t ask = cstHandler_ ? kRowAsk : 0;
        const uint8_t* const bits = rowBits_.data();
        const uint8_t* const reread = reread_.data();
        const uint8_t* const ruled = optionRuled_.data();
        rowModes_.resize(count);
        uint8_t* const modes = rowModes_.data();
        for (size_t i = 0; i < count; ++i)
            modes[i] = static_cast<uint8_t>(bits[i] | (ruled[i] != 0 ? ask : 0) | ((reread[i] & 1) ? kRowReread : 0));
    }
    // Held empty between the list items that use it, so that the handler's call needs no clearing before.
    optionStates_.Clear();
    const bool changed = permitted ? RefreshRows<true>() : RefreshRows<false>();
    // Noted only at the end: if the refresh breaks off with an exception, the next one starts from
    // the old position and meets the same changes again.
    changeSource_ = manager;
    seenChange_ = now;
    valuesSynced_ = manager != nullptr;
    return changed;
}

// Copies from each item and node what the refresh loop needs. The node and type pointers also
// serve to detect an item that has changed since.
void CDspTreeTab::MakeRows()
{
    rows_.resize(items_.size());
    rowBits_.resize(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        const OPTITEM& item = items_[i];
        ItemRow& row = rows_[i];
        const TreeNode* node = NodeOf(item);
        row.node = item.UserData;
        row.type = item.pOptType;
        row.feature = node ? node->feature : std::string();
        uint8_t& bits = rowBits_[i];
        bits = 0;
        if (node && item.pOptType && item.pOptType->Type == TVOT_COMBOBOX) bits |= kRowList;
        if (item.pOptType && item.pOptType->Count > 0) bits |= kRowCount;
        if (node && node->stored) bits |= kRowStored;
        // This bit mirrors the node's plainOptions; MarkOptions updates both together, so they
        // stay equal between two runs of this method.
        if (node && node->plainOptions) bits |= kRowPlain;
    }
    rowsStale_ = false;
}

// Reads what the flags pass does not cover: the value, then the extended control. A value is
// skipped only if it is stored and not marked for reading, and the box likewise under mark 2.
bool CDspTreeTab::RefreshItemRest(size_t i)
{
    OPTITEM& item = items_[i];
    TreeNode* node = NodeOf(item);
    bool changed = false;
    if ((!node || !node->stored || (reread_[i] & 1)) && UpdateItemValue(&item)) changed = true;
    if (node && item.pExtChkBox) {
        if (!node->subStored || (reread_[i] & 2)) {
            const bool ticked = IsTicked(node->subFeature);
            if (ticked != ((item.Flags & OPTIF_ECB_CHECKED) != 0)) {
                item.Flags = (ticked ? item.Flags | OPTIF_ECB_CHECKED : item.Flags & ~OPTIF_ECB_CHECKED) |
                             OPTIF_CHANGED;
                changed = true;
            }
        }
        // The sub-feature's state follows the constraints, not only its own value, so it is looked
        // at even when the box was not read again.
        if (UpdateExtState(&item)) changed = true;
    }
    return changed;
}

void CDspTreeTab::ReadItemStates(bool full)
{
    const size_t count = items_.size();
    // 0 means that there is no handler or that it offers no slots; any other value identifies the
    // slot table in use.
    const uint64_t table = cstHandler_ ? cstHandler_->GetFeatureSlotTable() : 0;
    // Filled whole below through slots; otherwise 0 for every item without a state asked by name, and every
    // item's option states asked for.
    if (table) {
        itemStates_.resize(count);
        optionRuled_.resize(count);
    } else {
        itemStates_.assign(count, 0);
        // Nothing is known about which features have option rules here, so 1 makes each list ask.
        optionRuled_.assign(count, 1);
        // Filled otherwise than through slots: nothing of it holds for a later read through them.
        slotVersion_ = 0;
    }
    if (!cstHandler_) return;
    if (!table) {
        // A handler without slots is asked by name.
        for (size_t i = 0; i < count; ++i)
            if (const TreeNode* node = NodeOf(items_[i]))
                itemStates_[i] = cstHandler_->GetFeatureState(node->feature);
        return;
    }
    bool found = false;
    // Looking up slots by name is the slow part, so the slots are kept until the handler, its
    // table or the number of items changes, or the caller asks for a full read.
    if (full || cstHandler_ != slotHandler_ || table != slotTable_ || stateSlots_.size() != count) {
        stateSlots_.assign(count, -1);
        subSlots_.assign(count, -1);
        slotsMissing_ = false;
        for (size_t i = 0; i < count; ++i) {
            const TreeNode* node = NodeOf(items_[i]);
            if (!node) continue;
            stateSlots_[i] = cstHandler_->FindFeatureSlot(node->feature);
            if (stateSlots_[i] < 0) slotsMissing_ = true;
            if (!node->subFeature.empty()) subSlots_[i] = cstHandler_->FindFeatureSlot(node->subFeature);
        }
        slotHandler_ = cstHandler_;
        slotTable_ = table;
        found = true;
    }
    // What was read through these slots before holds while the handler's answers have not changed since.
    const uint64_t version = cstHandler_->GetSlotAnswersVersion();
    // Version 0 does not count as unchanged, so a handler that answers 0 is read each time.
    // Freshly found slots are read whatever the version says.
    if (found || version == 0 || version != slotVersion_) {
        cstHandler_->GetFeatureStates(stateSlots_.data(), count, itemStates_.data());
        cstHandler_->GetOptionRuleFlags(stateSlots_.data(), count, optionRuled_.data());
        slotVersion_ = version;
    }
    if (!slotsMissing_) return;
    // A name the handler gave no slot is asked by name.
    for (size_t i = 0; i < count; ++i) {
        // A slot of -1 marks a name without one; its state is replaced here by the answer to the
        // name.
        if (stateSlots_[i] >= 0) continue;
        if (const TreeNode* node = NodeOf(items_[i])) itemStates_[i] = cstHandler_->GetFeatureState(node->feature);
    }
}

int CDspTreeTab::ItemFeatureState(const OPTITEM& item, const std::string& feature, bool sub)
{
    if (!cstHandler_) return 0;
    // The states read in advance count only during a refresh and while the rows match the items.
    // At other times the handler is asked by name.
    if (itemStatesRead_ && !rowsStale_) {
        // Only the page's own items, as their rows were made, have states read; an item whose slot the handler
        // could not give is asked by name.
        const auto at = reinterpret_cast<uintptr_t>(&item), first = reinterpret_cast<uintptr_t>(items_.data());
        // The addresses are compared as integers because the item may lie outside the array. An
        // item two records past the start gives index 2, and its node must still match the row's.
        const size_t count = items_.size();
        if (at >= first && at < first + count * sizeof(OPTITEM) && rows_.size() == count &&
            rows_[(at - first) / sizeof(OPTITEM)].node == item.UserData) {
            const size_t index = (at - first) / sizeof(OPTITEM);
            if (!sub) return itemStates_[index];
            // The sub-feature's slot is used only if it came from the present handler and table; a
            // slot number from another table would name a different feature.
            if (index < subSlots_.size() && subSlots_[index] >= 0 && slotHandler_ == cstHandler_ &&
                slotTable_ == cstHandler_->GetFeatureSlotTable()) {
                int state = 0;
                cstHandler_->GetFeatureStates(&subSlots_[index], 1, &state);
                return state;
            }
        }
    }
    return cstHandler_->GetFeatureState(feature);
}

bool CDspTreeTab::Permitted() const
{
    // -1 means that no answer is remembered. Without UI information the page is not permitted.
    if (refreshPermission_ >= 0) return refreshPermission_ != 0;
    const CSystemUIInfo* context = GetUIInfo();
    return context && context->HasPermission();
}

bool CDspTreeTab::UpdateItemValue(OPTITEM* item)
{
    LONG sel = 0;
    if (!ModelSel(*item, &sel)) {
        // A list's Sel stays inside the list whatever the model holds: the core refuses any other.
        const OPTTYPE* type = item->pOptType;
        // Without an answer from the model, only a list whose Sel lies outside it is corrected. In
        // a list of three, Sel 5 goes to 0, while Sel 1 stays and nothing is reported.
        if (!type || type->Type != TVOT_COMBOBOX || (item->Sel >= 0 && item->Sel < type->Count)) return false;
        sel = 0;
    }
    // Equal values are not marked as changed, so the core does not redraw the row for nothing.
    if (sel == item->Sel) return false;
    item->Sel = sel;
    item->Flags |= OPTIF_CHANGED;
    return true;
}

bool CDspTreeTab::UpdateItemState(OPTITEM* item)
{
    TreeNode* node = NodeOf(*item);
    if (!node) return false;
    return ApplyItemState(item, node, ItemFeatureState(*item, node->feature, false), Permitted());
}

// Applies to one item the same rules that the loop in RefreshRows applies to the rows it knows. A
// change to one has to be made in the other as well, or rows would look different depending on the
// path taken.
bool CDspTreeTab::ApplyItemState(OPTITEM* item, TreeNode* node, int state, bool permitted)
{
    const DWORD before = item->Flags;
    DWORD flags = LevelFlags(before, state);
    // The flags are put together in a local and stored whole once.
    const OPTTYPE* type = item->pOptType;
    if (type && type->Type == TVOT_COMBOBOX && ApplyListOptions(item, node)) flags |= OPTIF_CHANGED;
    if (!permitted && type) flags |= ItemActionFlags(node->feature, state, type->Type);
    item->Flags = flags;
    return flags != before;
}

// Gives the extra flag for a page without permission. Rows are disabled, except "Help" and buttons
// whose action opens a dialog, which can still be pressed.
DWORD CDspTreeTab::ItemActionFlags(const std::string& feature, int state, BYTE type)
{
    // From 8 up nothing is added; LevelFlags has already dealt with 9 and 10.
    if (state >= 8) return 0;
    if (feature.empty() || type != TVOT_PUSHBUTTON) return OPTIF_DISABLED;
    if (feature == "Help") return 0;
    if (FirstAttribute(feature, "*Action:") == "OpenDialog") return 0;
    return OPTIF_DISABLED;
}

bool CDspTreeTab::UpdateExtState(OPTITEM* item)
{
    TreeNode* node = NodeOf(*item);
    if (!node || node->subFeature.empty()) return false;
    const int state = ItemFeatureState(*item, node->subFeature, true);
    // A known state counts as a change even if the flags already agree with it, unlike in
    // LevelFlags. Other states leave the item alone.
    switch (state) {
    case 9: item->Flags |= OPTIF_EXT_DISABLED; break;
    case 10: item->Flags |= OPTIF_EXT_HIDE; break;
    case 0: item->Flags &= ~(OPTIF_EXT_DISABLED | OPTIF_EXT_HIDE); break;
    default: return false;
    }
    item->Flags |= OPTIF_CHANGED;
    return true;
}

bool CDspTreeTab::UpdateListOptions(OPTITEM* item)
{
    TreeNode* node = NodeOf(*item);
    if (!node || !item->pOptType) return false;
    // ApplyListOptions uses the node and the value part without testing them, so both are checked
    // before.
    return ApplyListOptions(item, node);
}

bool CDspTreeTab::ApplyListOptions(OPTITEM* item, TreeNode* node)
{
    Qvpf::CCstOptionsInfo states;
    if (cstHandler_) cstHandler_->CollectOptionStates(nullptr, 0, node->feature, &states);
    return MarkOptions(item, node, states);
}

bool CDspTreeTab::MarkOptions(OPTITEM* item, TreeNode* node, const Qvpf::CCstOptionsInfo& states)
{
    const std::vector<Qvpf::OptionStateEntry>& list = states.GetList();
    const WORD count = item->pOptType->Count;
    // The list is taken from pOptType without a test, so only items with a value part may be
    // passed in. The result says whether the list has entries, not whether a mark differs.
    OPTPARAM* params = item->pOptType->pOptParam;
    // Options that no state named the last time are as no state leaves them: nothing to write.
    if (list.empty() && node->plainOptions) return count > 0;
    // Remembered for the next call: once a list has had no states, a further empty set needs no
    // work; the run that removes old marks still happens.
    node->plainOptions = list.empty();
    // The refresh's row of the item keeps the mark too.
    const auto at = reinterpret_cast<uintptr_t>(item), first = reinterpret_cast<uintptr_t>(items_.data());
    if (at >= first && at < first + items_.size() * sizeof(OPTITEM)) {
        const size_t index = (at - first) / sizeof(OPTITEM);
        if (index < rows_.size() && rows_[index].node == item->UserData)
            rowBits_[index] =
                static_cast<uint8_t>(node->plainOptions ? rowBits_[index] | kRowPlain : rowBits_[index] & ~kRowPlain);
    }
    // Each option starts with its own icon; an option that no state of a known level names loses its marks.
    for (WORD i = 0; i < count; ++i) params[i].IconID = kIconOption;
    optionMarked_.assign(count, 0);
    // Asked once per item, and only when an option needs them.
    int warningDisplay = -1;
    HICON stopIcon = nullptr;
    bool stopIconLoaded = false;
    // A state applies to every shown option of its name, states in their order.
    auto apply = [&](const Qvpf::OptionStateEntry& entry, size_t i) {
        OPTPARAM& param = params[i];
        // Each state starts from clear flags but leaves the icon. An option given 6 and then 9
        // ends up disabled and still has the icon of 6.
        param.Flags = 0;
        switch (entry.level) {
        case 10: param.Flags |= OPTPF_HIDE; break;
        case 9: param.Flags |= OPTPF_DISABLED; break;
        case 6: param.IconID = kIconNotAvailable; break;
        case 5:
            if (!stopIconLoaded) {
                stopIcon = LayoutIcon(kIconStop);
                stopIconLoaded = true;
            }
            if (stopIcon) {
                param.Flags |= OPTPF_ICONID_AS_HICON;
                param.IconID = reinterpret_cast<ULONG_PTR>(stopIcon);
            }
            break;
        case 4: SetWarningIcon(&param); break;
        case 3:
        case 2:
            // The setting is asked at the first option that needs it; -1 means not asked yet. With
            // warnings off the option still counts as marked, only without the icon.
            if (warningDisplay < 0)
                warningDisplay = Qvpf::IsWarningDisplayOn(GetDataMgr()->GetDeviceModelMgr()) ? 1 : 0;
            if (warningDisplay) SetWarningIcon(&param);
            break;
        // An unknown level leaves the option unmarked, so the last loop treats it like one that no
        // state names.
        default: return;
        }
        optionMarked_[i] = 1;
    };
    // The shown list can be shorter than the node's options, as in a list cut to 65,535 entries;
    // indexes must stay inside both.
    const size_t shown = std::min<size_t>(count, node->options.size());
    size_t next = 0;
    for (const auto& entry : list) {
        if (node->uniqueOptions) {
            // The states come mostly in the options' order: the option after the last one is tried first.
            size_t i = next;
            // With options A, B, C and states for A and C, A is found at 0 and B is tried next. It
            // does not fit, so the search starts again from 0 and finds C at 2.
            if (i >= shown || node->options[i] != entry.option) {
                i = 0;
                while (i < shown && node->options[i] != entry.option) ++i;
            }
            if (i < shown) {
                apply(entry, i);
                next = i + 1;
            }
        } else {
            // With duplicate names each option of that name gets the state, so there is no early
            // end.
            for (size_t i = 0; i < shown; ++i)
                if (node->options[i] == entry.option) apply(entry, i);
        }
    }
    // Only the low four bits are cleared; higher bits of the flags are kept.
    for (WORD i = 0; i < count; ++i)
        if (!optionMarked_[i]) params[i].Flags &= ~0x0F;
    return count > 0;
}

HICON CDspTreeTab::LayoutIcon(WORD id)
{
    std::u16string dlls;
    if (!GetDataMgr()->GetDefaultResourceDll("Layout", &dlls)) return nullptr;
    HMODULE module = GetDataMgr()->FindResourceModule(dlls, id, RT_GROUP_ICON);
    if (!module) return nullptr;
    // A shared icon belongs to the system: it must not be destroyed, and loading it again for the
    // next option costs no further handle.
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

void CDspTreeTab::SetWarningIcon(OPTPARAM* param)
{
    // An icon that cannot be loaded leaves the option's own.
    if (HICON icon = LayoutIcon(IsVistaOrLater() ? kIconWarning : kIconWarningOld)) {
        // IconID normally holds a resource number; without this flag the core would take the
        // handle for one.
        param->Flags |= OPTPF_ICONID_AS_HICON;
        param->IconID = reinterpret_cast<ULONG_PTR>(icon);
    }
}

// Writes the default of each row's feature and sub-feature straight to the settings, without
// asking the constraint action as OnSelChanged does.
bool CDspTreeTab::ResetToDefaults()
{
    for (const auto& item : items_) {
        TreeNode* node = NodeOf(item);
        if (!node || node->feature.empty()) continue;
        // A feature without a default keeps its value rather than taking an empty one.
        const std::string value = FirstAttribute(node->feature, "DefaultOption");
        if (!value.empty()) GetDataMgr()->SetOption(node->feature, value);
        if (!item.pExtChkBox || node->subFeature.empty()) continue;
        const std::string subValue = FirstAttribute(node->subFeature, "DefaultOption");
        if (!subValue.empty()) GetDataMgr()->SetOption(node->subFeature, subValue);
    }
    // One refresh after all writes is enough, as it picks up every change at once; its answer
    // tells OnPushButton whether to redraw.
    return RefreshItems();
}

}  // namespace Qvui
