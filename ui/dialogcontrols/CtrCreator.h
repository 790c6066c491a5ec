// The control creator: turns a control's layout name into a control object of the control library. Pages make
// one on the stack when they create their controls; buttons and menus make one to build a popup menu. It keeps
// no state of its own between calls: every object it makes passes to the caller.
//
// A name is first looked up whole, case-sensitively, among the named rows (controls with a class of their own);
// a name without a row gets the generic class of its layout type.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCtrlBase;
class CMenuEntry;
class CSystemUIInfo;

// What a named row's maker receives: the creator's UI information and data manager, the page's window, the
// control's name, the page's layout name and the page's create parameter.
struct NamedControlArgs {
    CSystemUIInfo* uiInfo;
    Qvpf::IDataMgr* dataMgr;
    HWND dialog;
    const std::string& name;
    const std::string& ownerName;
    void* createParam;
};

// One control name with a class of its own. The table number is the row's place in the fixed order in which the
// named tables are asked; a row that needs the page's create parameter is passed over when there is none.
struct NamedControlRow {
    const char* name;
    int table;
    bool needsCreateParam;
    CCtrlBase* (*make)(const NamedControlArgs& args);
};

// The named rows, looked up by whole name; built once from a list of rows. A name listed twice is kept at its
// first row and counted in Duplicates().
class CNamedControlTable {
public:
    explicit CNamedControlTable(const std::vector<NamedControlRow>& rows);

    // The row of the name, or null.
    const NamedControlRow* Find(const std::string& name) const;
    size_t Size() const { return rows_.size(); }
    const std::vector<std::string>& Duplicates() const { return duplicates_; }

    // The control library's named rows, built on first use.
    static const CNamedControlTable& Builtin();
    // The rows Builtin() is made of, in table order.
    static std::vector<NamedControlRow> BuiltinRows();

private:
    std::unordered_map<std::string, NamedControlRow> rows_;
    std::vector<std::string> duplicates_;
};

// Which class a clickable picture (layout type 21) gets from its feature.
enum class ClickBitmapKind { Action, SelectOption, Click };

class CCtrCreator {
public:
    CCtrCreator(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr) : uiInfo_(uiInfo), dataMgr_(dataMgr) {}
    virtual ~CCtrCreator() = default;

    // A new control for the layout name inside the parent window (owned by the caller), or null: the named row's
    // class, else the generic class of the layout type. The owner name is the page's or dialog's layout name;
    // the create parameter is the page's extra object for its controls (null for most pages).
    virtual CCtrlBase* CreateDialogControl(const std::string& controlName, HWND parent, const std::string& ownerName,
                                           void* createParam);
    // A menu entry of the layout type (26 menu, 27 item, 28 separator) for the name, its command ids starting at
    // the given one, already built (Setup); null for another type or an item whose feature is hidden.
    virtual CMenuEntry* CreateControl(HWND dialog, int layoutType, const std::string& name, uint32_t firstCommandId);
    // The generic entry of each menu layout type.
    virtual CMenuEntry* CreateSpecialControl(HWND dialog, int layoutType, const std::string& name,
                                             uint32_t firstCommandId);
    // The entry of a menu or menu item with a class of its own; null for any other name, and for a menu item
    // whose feature is hidden (state 10), whatever its name.
    virtual CMenuEntry* CreateMenuControl(HWND dialog, int layoutType, const std::string& name,
                                          uint32_t firstCommandId);
    // The generic control of the element's layout type, or null for a type without one (pages, single radio
    // buttons, menus, tree nodes, unknown codes) and for a name the layout lacks.
    virtual CCtrlBase* CreateBaseControl(const std::string& controlName, HWND parent, const std::string& ownerName);

    // The named row's control, or null when the name has none (or needs a create parameter it did not get).
    CCtrlBase* CreateNamedControl(const std::string& controlName, HWND parent, const std::string& ownerName,
                                  void* createParam);
    // The same over the given rows.
    CCtrlBase* CreateNamedControlFrom(const CNamedControlTable& table, const std::string& controlName, HWND parent,
                                      const std::string& ownerName, void* createParam);
    // An edit box by its feature's "*InputType:": "Text" a plain box, "Integer" a value box of scale 1; null for
    // any other value or none.
    CCtrlBase* CreateEditBoxByInputType(const std::string& controlName, HWND parent);
    // The kind of clickable picture the element's feature asks for: an "*Action:" of exactly two values, else
    // options to choose among, else a plain click.
    ClickBitmapKind ChooseClickBitmap(const std::string& controlName);

protected:
    CSystemUIInfo* uiInfo_;
    Qvpf::IDataMgr* dataMgr_;
};

}  // namespace Qvui
