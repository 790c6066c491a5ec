// The standard tree-view page (DP_STD_TREEVIEWPAGE): one tree item per OPTITEM, nested by Level and named
// "name: value", and below the tree the value controls of the selected item (a combo box for a list, an edit with an
// up-down for a range, a push button, the extended check box or push button). Every change goes to the caller's
// OPTITEM in place and, for an item with OPTIF_CALLBACK, to the page's callback, whose answer the page acts on.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CommonSheet.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/debug.h"
#include "window/DialogTemplate.h"
#include "window/SystemPictures.h"
#include "windows.h"

namespace qvp::printcore {

namespace {

// The page's controls.
constexpr int kTreeId = 1000;
// OnCommand chooses its branch by these ids, so each must stay unique within the page's template;
// the name and unit labels are written to but never answered.
constexpr int kComboId = 1001;
constexpr int kEditId = 1002;
constexpr int kUpDownId = 1003;
constexpr int kPushId = 1004;
constexpr int kExtCheckId = 1005;
constexpr int kExtPushId = 1006;
constexpr int kNameId = 1007;
constexpr int kUnitId = 1008;

// The page's template: the standard page size, the tree above and the value controls below it, all but the tree and
// the name hidden until an item needs them.
class PageTemplate {
public:
    // The page is a child dialog with DS_CONTROL and WS_EX_CONTROLPARENT, so the Tab key goes
    // through its controls as if they belonged to the sheet itself.
    explicit PageTemplate(const std::u16string& title)
    {
        t_.style = DS_SETFONT | DS_CONTROL | WS_CHILD;
        t_.exStyle = WS_EX_CONTROLPARENT;
        t_.cx = 252;
        t_.cy = 218;
        t_.title = title;
        t_.pointSize = 8;
        t_.weight = 400;
        t_.charset = 1;
        t_.typeface = u"MS Shell Dlg";
    }
    // Adds WS_CHILD but not WS_VISIBLE: a control whose style lacks it stays hidden until Show.
    // The order of the calls is the order of the controls in the dialog, and so their tab order.
    void Item(const char16_t* cls, DWORD id, DWORD style, short x, short y, short cx, short cy)
    {
        window::DialogItemTemplate item;
        item.windowClass.name = cls;
        item.id = id;
        item.style = WS_CHILD | style;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        t_.items.push_back(std::move(item));
    }
    std::vector<BYTE> Bytes() const { return window::WriteDialogTemplateEx(t_); }

private:
    window::DialogTemplate t_;
};

// The caller's OPTITEM array is the page's only store of values; the tree and the controls are
// views of it. A user action reaches OnNotify or OnCommand, which write the item, send the reason
// through Call and pass the answer to Act, which redraws what changed. current_ is the item the
// controls stand for, and treeItems_ and comboParams_ lead from items and options to what is
// shown.
class StdTreePage final : public TreeViewPage {
public:
    // The COMPROPSHEETUI is copied, but its item array, strings and callbacks stay the caller's
    // and must outlive the page, as must the run. The DLGPAGE is read here and not kept.
    StdTreePage(const COMPROPSHEETUI& ui, const DLGPAGE& page, SheetRun* run) : ui_(ui), run_(run)
    {
        tabName_ = OptText(ui.hInstCaller, page.pTabName);
        PageTemplate t(tabName_);
        t.Item(WC_TREEVIEWW, kTreeId,
               WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                   TVS_SHOWSELALWAYS,
               7, 7, 238, 148);
        t.Item(u"Static", kNameId, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 7, 160, 238, 10);
        // The combo box, the edit and the push button share one place, since ShowValueControls
        // shows at most one kind at a time. The combo's height of 100 includes its dropped list.
        t.Item(u"ComboBox", kComboId, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 7, 172, 160, 100);
        t.Item(u"Edit", kEditId, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 172, 60, 12);
        // UDS_SETBUDDYINT makes the up-down write its position into the edit. There is no
        // UDS_AUTOBUDDY, so Init has to name the edit as its buddy.
        t.Item(UPDOWN_CLASSW, kUpDownId, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 67, 172, 10, 12);
        t.Item(u"Static", kUnitId, SS_LEFT | SS_NOPREFIX, 82, 174, 80, 10);
        t.Item(u"Button", kPushId, WS_TABSTOP | BS_PUSHBUTTON, 7, 172, 80, 14);
        // The extended controls sit below the value row because an item may show a value control
        // and one of them together.
        t.Item(u"Button", kExtCheckId, WS_TABSTOP | BS_AUTOCHECKBOX, 7, 192, 238, 10);
        t.Item(u"Button", kExtPushId, WS_TABSTOP | BS_PUSHBUTTON, 7, 190, 100, 14);
        template_ = t.Bytes();
    }

    // The structure points into template_ and tabName_ and carries this object in lParam, so the
    // page must stay alive and unmoved for as long as the sheet may create its dialog.
    PROPSHEETPAGEW Page() override
    {
        PROPSHEETPAGEW p{};
        p.dwSize = sizeof p;
        p.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        p.hInstance = ui_.hInstCaller;
        p.pResource = template_.data();
        p.pszTitle = tabName_.c_str();
        p.pfnDlgProc = Procedure;
        p.lParam = reinterpret_cast<LPARAM>(this);
        return p;
    }

private:
    static INT_PTR CALLBACK Procedure(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_INITDIALOG) {
            auto* page = reinterpret_cast<StdTreePage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
            // Stored before Init, because filling the tree already sends notifications back to
            // this procedure, which finds the page through DWLP_USER.
            SetWindowLongPtrW(h, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
            page->Init(h);
            return FALSE;
        }
        auto* page = reinterpret_cast<StdTreePage*>(GetWindowLongPtrW(h, DWLP_USER));
        // Messages that reach the dialog before WM_INITDIALOG, such as WM_SETFONT, find no page
        // yet.
        if (!page) return FALSE;
        switch (msg) {
        case WM_NOTIFY: return page->OnNotify(reinterpret_cast<const NMHDR*>(lParam));
        case WM_COMMAND: page->OnCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
        case WM_VSCROLL:
            // The position is asked of the up-down with UDM_GETPOS32, as the message itself
            // carries 16 bits of it: 70000 would arrive cut short.
            if (reinterpret_cast<HWND>(lParam) == page->updown_ && LOWORD(wParam) == SB_THUMBPOSITION)
                page->ChangeSel(static_cast<LONG>(SendMessageW(page->updown_, UDM_GETPOS32, 0, 0)));
            return TRUE;
        case WM_DESTROY:
            // With the window handle cleared, a callback's answer that arrives later stops in Act,
            // and ShowValueControls does nothing.
            page->hwnd_ = nullptr;
            // The tree lets go of its image list with its window; the list is the page's to destroy.
            SendMessageW(page->tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
            if (page->images_) ImageList_Destroy(page->images_);
            page->images_ = nullptr;
            // The cached indexes count into the list just destroyed; kept, they would name wrong
            // pictures in a list made by a later Init.
            page->iconIndexes_.clear();
            return FALSE;
        default: return FALSE;
        }
    }

    OPTITEM* Items() const { return ui_.pOptItem; }
    int Count() const { return ui_.cOptItem; }
    // Without the update permission values are shown but not changed. Push buttons are still
    // enabled, as they run a callback rather than set a value.
    bool Permitted() const { return (ui_.Flags & CPSUIF_UPDATE_PERMISSION) != 0; }

    void Init(HWND h)
    {
        hwnd_ = h;
        // The run learns the sheet's window from the first page created; PSN_SETACTIVE sets it
        // again.
        run_->sheet = GetParent(h);
        tree_ = GetDlgItem(h, kTreeId);
        combo_ = GetDlgItem(h, kComboId);
        edit_ = GetDlgItem(h, kEditId);
        updown_ = GetDlgItem(h, kUpDownId);
        push_ = GetDlgItem(h, kPushId);
        extCheck_ = GetDlgItem(h, kExtCheckId);
        extPush_ = GetDlgItem(h, kExtPushId);
        SendMessageW(updown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
        images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 8);
        SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
        int first = -1;
        // The loop does not stop at a match, so the last item with OPTIF_INITIAL_TVITEM wins. If
        // that item is hidden, or none is marked, BuildTree takes the first one that shows.
        for (int i = 0; i < Count(); ++i)
            if (Items()[i].Flags & OPTIF_INITIAL_TVITEM) first = i;
        BuildTree(first);
    }

    std::u16string ItemText(const OPTITEM& item) const
    {
        // With name "Duplex", value "On", separator ", " and checked name "Booklet" the text is
        // "Duplex: On, Booklet", or "Duplex: Booklet, On" with ECBF_CHECKNAME_AT_FRONT. An item
        // without any value shows its bare name.
        std::u16string text = OptText(ui_.hInstCaller, item.pName);
        std::u16string value = OptValueText(ui_.hInstCaller, item);
        // A ticked extended check box with a separator adds its checked name, after the value or before it.
        const EXTCHKBOX* box = (item.Flags & (OPTIF_EXT_IS_EXTPUSH | OPTIF_EXT_HIDE)) ? nullptr : item.pExtChkBox;
        // The checked name needs both its strings. With ECBF_CHECKNAME_ONLY_ENABLED a disabled box
        // adds nothing, even when ticked.
        if (box && (item.Flags & OPTIF_ECB_CHECKED) && box->pSeparator && box->pCheckedName &&
            !((box->Flags & ECBF_CHECKNAME_ONLY_ENABLED) && (item.Flags & OPTIF_EXT_DISABLED))) {
            const std::u16string separator = OptText(ui_.hInstCaller, box->pSeparator);
            const std::u16string checked = OptText(ui_.hInstCaller, box->pCheckedName);
            if (value.empty()) value = checked;
            else if (box->Flags & ECBF_CHECKNAME_AT_FRONT) value = checked + separator + value;
            else value += separator + checked;
        }
        if (!value.empty()) text += u": " + value;
        return text;
    }

    // The image of an item: the selected option's icon for a list, the first OPTPARAM's for another type, the Sel
    // of an item without a type (a header); an icon id names an icon of the caller's module, or is the icon itself
    // with OPTPF_ICONID_AS_HICON (OPTIF_SEL_AS_HICON for a header). -1 without one. Each icon enters the tree's
    // image list once.
    int ImageOf(const OPTITEM& item)
    {
        ULONG_PTR id = 0;
        bool handle = false;
        // A list's Sel is used as an index into pOptParam without a check here, so it must be in
        // range; Call has the items checked after each callback for that reason.
        if (const OPTTYPE* t = item.pOptType) {
            const OPTPARAM& p = t->pOptParam[IsListType(t->Type) ? item.Sel : 0];
            id = p.IconID;
            handle = (p.Flags & OPTPF_ICONID_AS_HICON) != 0;
        } else {
            handle = (item.Flags & OPTIF_SEL_AS_HICON) != 0;
            // The cast through ULONG keeps a negative Sel from being sign-extended: -1 becomes
            // 0xFFFFFFFF, which is above 0xFFFF and so loads no icon.
            id = handle ? reinterpret_cast<ULONG_PTR>(item.pSel)
                        : static_cast<ULONG_PTR>(static_cast<ULONG>(item.Sel));
        }
        if (!id || !images_) return -1;
        // The handle flag is part of the key, since an icon handle and a resource id may have the
        // same number and yet be different pictures.
        const auto key = std::make_pair(handle, id);
        if (auto it = iconIndexes_.find(key); it != iconIndexes_.end()) return it->second;
        HICON icon = nullptr;
        // A handle is tested first because its value could fall in any range. The common icons'
        // range goes before the caller's resources, so an id inside it never reaches LoadImageW; a
        // larger value that is no resource id leaves the icon null.
        if (handle) icon = reinterpret_cast<HICON>(id);
        else if (id >= kCommonIconFirst && id <= kCommonIconLast)
            icon = static_cast<HICON>(CommonUiIcon(static_cast<WORD>(id), 16));
        else if (id <= 0xFFFF)
            icon =
                static_cast<HICON>(LoadImageW(ui_.hInstCaller, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_SHARED));
        const int index = icon ? ImageList_AddIcon(images_, icon) : -1;
        // A failed load is remembered as -1 too, so it is not tried again at each redraw.
        iconIndexes_[key] = index;
        return index;
    }

    // Fills the tree from the items: a hidden item hides the items nested below it. Selects `select` when it shows,
    // else the first item that shows.
    void BuildTree(int select)
    {
        // While this is set, OnNotify ignores the selection changes that deleting, inserting and
        // selecting cause, and OnCommand ignores the controls. Otherwise a rebuild would move
        // current_ and call the plug-in's callback for changes the user did not make.
        building_ = true;
        SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        // A null entry means "not shown" from here on; Act compares it with OPTIF_HIDE to see
        // whether the tree must be rebuilt.
        treeItems_.assign(static_cast<std::size_t>(Count()), nullptr);
        // The parent of each level; Levels nest by at most one step, so this never grows past the deepest item.
        std::vector<HTREEITEM> parents;
        int hiddenBelow = -1;  // items deeper than this level are hidden with their hidden ancestor
        for (int i = 0; i < Count(); ++i) {
            const OPTITEM& item = Items()[i];
            const int level = item.Level;
            // With levels 0 (hidden), 1, 2, 0 the first sets hiddenBelow to 0, the next two are
            // skipped as deeper, and the last, being no deeper, ends the hiding and is shown.
            if (hiddenBelow >= 0 && level > hiddenBelow) continue;
            hiddenBelow = -1;
            // Cuts the chain back to the item's ancestors. For levels 0, 1, 1, 0 named A, B, C, D
            // it holds nothing at A, [A] at B, [A] again at C since B is dropped, and nothing at
            // D, which goes under the root.
            parents.resize(static_cast<std::size_t>(level));
            if (item.Flags & OPTIF_HIDE) {
                hiddenBelow = level;
                continue;
            }
            std::u16string text = ItemText(item);
            TVINSERTSTRUCTW insert{};
            insert.hParent = level && parents[static_cast<std::size_t>(level - 1)]
                                 ? parents[static_cast<std::size_t>(level - 1)]
                                 : TVI_ROOT;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            insert.item.pszText = text.data();
            insert.item.iImage = insert.item.iSelectedImage = ImageOf(item);
            // The item's index travels in lParam; OnNotify reads it back to learn which OPTITEM
            // was selected.
            insert.item.lParam = i;
            HTREEITEM made = reinterpret_cast<HTREEITEM>(
                SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
            treeItems_[static_cast<std::size_t>(i)] = made;
            parents.push_back(made);
        }
        // Expanding waits until the whole tree is filled, because an item without children yet has
        // nothing to expand.
        for (int i = 0; i < Count(); ++i)
            if (treeItems_[static_cast<std::size_t>(i)] && !(Items()[i].Flags & OPTIF_COLLAPSE))
                SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND,
                             reinterpret_cast<LPARAM>(treeItems_[static_cast<std::size_t>(i)]));
        if (select < 0 || select >= Count() || !treeItems_[static_cast<std::size_t>(select)]) {
            select = -1;
            for (int i = 0; i < Count() && select < 0; ++i)
                if (treeItems_[static_cast<std::size_t>(i)]) select = i;
        }
        // Set by hand, since the notification of the selection below is ignored while building;
        // for the same reason the value controls are refreshed explicitly at the end.
        current_ = select;
        if (select >= 0)
            SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET,
                         reinterpret_cast<LPARAM>(treeItems_[static_cast<std::size_t>(select)]));
        building_ = false;
        ShowValueControls();
    }

    void Show(HWND control, bool show)
    {
        // Shown as Windows' page shows its controls: SetWindowPos with SWP_SHOWWINDOW, which a subclass may watch.
        SetWindowPos(control, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                         (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }

    // The value controls of the current item.
    void ShowValueControls()
    {
        // The page may already be destroyed when a callback returns.
        if (!hwnd_) return;
        // Hiding them all first keeps the controls of the previously selected item from staying
        // beside those of the new one.
        for (HWND c : {combo_, edit_, updown_, push_, extCheck_, extPush_, GetDlgItem(hwnd_, kUnitId)})
            Show(c, false);
        comboParams_.clear();
        if (current_ < 0) {
            SetDlgItemTextW(hwnd_, kNameId, u"");
            return;
        }
        const OPTITEM& item = Items()[current_];
        const std::u16string name = OptText(ui_.hInstCaller, item.pName);
        SetDlgItemTextW(hwnd_, kNameId, name.c_str());
        const bool disabled = (item.Flags & OPTIF_DISABLED) != 0;
        if (const OPTTYPE* t = item.pOptType) {
            // Three things can lock the value: the item, its type, or a sheet opened without
            // update permission. The control is then still shown, but disabled.
            const bool editable = !disabled && Permitted() && !(t->Flags & OPTTF_TYPE_DISABLED);
            if (IsListType(t->Type)) {
                SendMessageW(combo_, CB_RESETCONTENT, 0, 0);
                // Stays -1 when the selected option is hidden; CB_SETCURSEL with -1 leaves the
                // combo box without a selection.
                int row = -1;
                for (WORD i = 0; i < t->Count; ++i) {
                    // Hidden options make rows and options differ. With options 0, 1, 2 and 1
                    // hidden, comboParams_ is {0, 2}, so row 1 stands for option 2 and a Sel of 2
                    // selects row 1.
                    if (t->pOptParam[i].Flags & OPTPF_HIDE) continue;
                    const std::u16string text = OptText(ui_.hInstCaller, t->pOptParam[i].pData);
                    SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
                    if (i == item.Sel) row = static_cast<int>(comboParams_.size());
                    comboParams_.push_back(i);
                }
                SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
                EnableWindow(combo_, editable);
                Show(combo_, true);
            } else if (t->Type == TVOT_UDARROW || t->Type == TVOT_TRACKBAR || t->Type == TVOT_SCROLLBAR) {
                // For a range type the second OPTPARAM holds the limits, one in IconID and the
                // other in lParam, while the first names the unit. The casts to LONG keep negative
                // limits negative.
                const OPTPARAM& range = t->pOptParam[1];
                SendMessageW(updown_, UDM_SETRANGE32, static_cast<WPARAM>(static_cast<LONG>(range.IconID)),
                             static_cast<LPARAM>(static_cast<LONG>(range.lParam)));
                // The position comes after the range, because the up-down forces a position into
                // the range it has at that moment; the other way round the previous item's limits
                // would apply.
                SendMessageW(updown_, UDM_SETPOS32, 0, item.Sel);
                const std::u16string unit = OptText(ui_.hInstCaller, t->pOptParam[0].pData);
                SetDlgItemTextW(hwnd_, kUnitId, unit.c_str());
                EnableWindow(edit_, editable);
                EnableWindow(updown_, editable);
                Show(edit_, true);
                Show(updown_, true);
                Show(GetDlgItem(hwnd_, kUnitId), true);
            } else if (t->Type == TVOT_PUSHBUTTON) {
                // The caption is set with WM_SETTEXT and the button shown with SWP_SHOWWINDOW: a subclass of the
                // plug-in's replaces the one and widens the button on the other.
                SendMessageW(push_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
                EnableWindow(push_, !disabled);
                Show(push_, true);
            }
        }
        // In Windows' OPTITEM pExtChkBox and pExtPush share one place, so this test covers both,
        // and OPTIF_EXT_IS_EXTPUSH tells which one it is.
        if (item.pExtChkBox && !(item.Flags & OPTIF_EXT_HIDE)) {
            const bool extDisabled = (item.Flags & OPTIF_EXT_DISABLED) != 0;
            if (item.Flags & OPTIF_EXT_IS_EXTPUSH) {
                std::u16string title = OptText(ui_.hInstCaller, item.pExtPush->pTitle);
                if (!(item.pExtPush->Flags & EPF_NO_DOT_DOT_DOT)) title += u"...";
                SendMessageW(extPush_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
                EnableWindow(extPush_, !extDisabled);
                Show(extPush_, true);
            } else {
                const std::u16string title = OptText(ui_.hInstCaller, item.pExtChkBox->pTitle);
                SendMessageW(extCheck_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
                // BM_SETCHECK sends no BN_CLICKED, so showing the state does not come back to
                // OnCommand as a user's click.
                SendMessageW(extCheck_, BM_SETCHECK, (item.Flags & OPTIF_ECB_CHECKED) ? BST_CHECKED : BST_UNCHECKED,
                             0);
                EnableWindow(extCheck_, !extDisabled && Permitted());
                Show(extCheck_, true);
            }
        }
    }

    // Calls the page's callback (or another the item names) and checks the items it may have changed.
    LONG Call(WORD reason, int index, LONG oldSel = 0, _CPSUICALLBACK callback = nullptr)
    {
        // After a failure the plug-in is not called again; callers get an answer that changes
        // nothing.
        if (run_->failed) return CPSUICB_ACTION_NONE;
        CPSUICBPARAM param{};
        param.cbSize = sizeof param;
        param.Reason = reason;
        param.hDlg = hwnd_;
        param.pOptItem = Items();
        param.cOptItem = static_cast<WORD>(Count());
        param.Flags = ui_.Flags;
        param.pCurItem = index >= 0 ? &Items()[index] : nullptr;
        param.OldSel = oldSel;
        param.UserData = ui_.UserData;
        // The callback can itself fail the run, so the flag is tested again before its answer or
        // its items are used.
        const LONG answer = GuardedCallback(run_, callback ? callback : ui_.pfnCallBack, &param, "OPTITEM callback");
        if (run_->failed) return CPSUICB_ACTION_NONE;
        std::string why;
        // The callback writes straight into the array that this page indexes by Sel and Level, so
        // unsound items end the run before anything is drawn from them.
        if (!CheckOptItems(Items(), static_cast<WORD>(Count()), 0, &why)) {
            run_->Fail("the OPTITEM callback left its items unsound: " + why, ERROR_INVALID_DATA);
            return CPSUICB_ACTION_NONE;
        }
        return answer;
    }

    // Governs the item's own events; page events such as PSN_APPLY and the push buttons go to Call
    // without this test.
    bool Calls(int index) const { return index >= 0 && (Items()[index].Flags & OPTIF_CALLBACK); }

    // The callback's answer: items marked OPTIF_CHANGED are shown anew and the mark cleared; REINIT_ITEMS shows
    // every item and the value controls anew.
    void Act(LONG answer)
    {
        // The callback may have closed the sheet, and the page's window with it.
        if (run_->failed || !hwnd_) return;
        if (answer != CPSUICB_ACTION_OPTIF_CHANGED && answer != CPSUICB_ACTION_REINIT_ITEMS) return;
        bool rebuild = false, current = answer == CPSUICB_ACTION_REINIT_ITEMS;
        std::vector<int> changed;
        for (int i = 0; i < Count(); ++i) {
            OPTITEM& item = Items()[i];
            if (answer == CPSUICB_ACTION_OPTIF_CHANGED && !(item.Flags & OPTIF_CHANGED)) continue;
            item.Flags &= ~OPTIF_CHANGED;
            // The flag and the tree disagree, so items must appear or go, which a text update
            // cannot do. An item below a hidden ancestor also counts here, as it has no tree item
            // though it is not marked hidden itself.
            if (((item.Flags & OPTIF_HIDE) != 0) != (treeItems_[static_cast<std::size_t>(i)] == nullptr))
                rebuild = true;
            changed.push_back(i);
            if (i == current_) current = true;
        }
        // BuildTree redraws all texts and the value controls as well, so nothing is left to update
        // one by one.
        if (rebuild) {
            BuildTree(current_);
            return;
        }
        for (int i : changed) UpdateText(i);
        if (current) ShowValueControls();
    }

    // Changes the text and picture in place, which keeps the selection and the expanded branches
    // that a rebuild would reset.
    void UpdateText(int index)
    {
        HTREEITEM h = treeItems_[static_cast<std::size_t>(index)];
        if (!h) return;
        std::u16string text = ItemText(Items()[index]);
        TVITEMW item{};
        item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        item.hItem = h;
        item.pszText = text.data();
        item.iImage = item.iSelectedImage = ImageOf(Items()[index]);
        SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }

    // A value the user chose for the current item.
    void ChangeSel(LONG sel)
    {
        if (current_ < 0 || run_->failed) return;
        OPTITEM& item = Items()[current_];
        const OPTTYPE* t = item.pOptType;
        if (!t) return;
        if (!Permitted() || (item.Flags & OPTIF_DISABLED)) {
            // Shown, not changeable: the controls go back to the item's value.
            ShowValueControls();
            return;
        }
        if (t->Type == TVOT_UDARROW || t->Type == TVOT_TRACKBAR || t->Type == TVOT_SCROLLBAR) {
            // The limits may be given in either order, and std::clamp needs the lower one first:
            // with 100 and 1 an entry of 250 becomes 100.
            const LONG a = static_cast<LONG>(t->pOptParam[1].IconID), b = static_cast<LONG>(t->pOptParam[1].lParam);
            sel = std::clamp(sel, std::min(a, b), std::max(a, b));
        }
        const LONG old = item.Sel;
        // An unchanged value neither marks the sheet as changed nor calls the plug-in, for example
        // when the edit loses the focus untouched.
        if (sel == old) return;
        item.Sel = sel;
        // Kept in a local so that the text, the callback and its current item all mean the item
        // that was changed. The item already holds the new value when the callback runs, and the
        // old one goes along as OldSel.
        const int index = current_;
        UpdateText(index);
        SendMessageW(GetParent(hwnd_), PSM_CHANGED, reinterpret_cast<WPARAM>(hwnd_), 0);
        if (Calls(index)) Act(Call(CPSUICB_REASON_SEL_CHANGED, index, old));
    }

    void OnCommand(WORD id, WORD code)
    {
        if (current_ < 0 || building_) return;
        OPTITEM& item = Items()[current_];
        switch (id) {
        case kComboId: {
            if (code != CBN_SELCHANGE) return;
            const LRESULT row = SendMessageW(combo_, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL answers a negative value when no row is selected.
            if (row < 0 || static_cast<std::size_t>(row) >= comboParams_.size()) return;
            const WORD param = comboParams_[static_cast<std::size_t>(row)];
            if (item.pOptType->pOptParam[param].Flags & OPTPF_DISABLED) {
                // A disabled option is offered but cannot be chosen.
                MessageBeep(0);
                ShowValueControls();
                return;
            }
            ChangeSel(param);
            return;
        }
        case kEditId:
            // The number is taken when the edit loses the focus, not at each key: with a range of
            // 10 to 50, typing 12 would otherwise turn the first "1" into 10. Text that is no
            // number is replaced by the item's value.
            if (code == EN_KILLFOCUS) {
                BOOL ok = FALSE;
                const int value = static_cast<int>(GetDlgItemInt(hwnd_, kEditId, &ok, TRUE));
                if (ok) ChangeSel(value);
                else ShowValueControls();
            }
            return;
        case kPushId: {
            if (code != BN_CLICKED || !item.pOptType || item.pOptType->Type != TVOT_PUSHBUTTON) return;
            const OPTPARAM& p = item.pOptType->pOptParam[0];
            if (p.Style != PUSHBUTTON_TYPE_CALLBACK) {
                OutputDebugStringW(
                    u"common property sheet: a push button of another type than "
                    u"PUSHBUTTON_TYPE_CALLBACK does nothing here\n");
                return;
            }
            // For this type of button pData holds the function to call, not a string; it takes the
            // place of the page's callback for this one call.
            auto callback = reinterpret_cast<_CPSUICALLBACK>(reinterpret_cast<void (*)()>(p.pData));
            Act(Call(CPSUICB_REASON_PUSHBUTTON, current_, 0, callback));
            return;
        }
        case kExtCheckId: {
            if (code != BN_CLICKED || !Permitted() || (item.Flags & OPTIF_EXT_DISABLED)) return;
            // BS_AUTOCHECKBOX has switched the box before BN_CLICKED arrives, so this reads the
            // new state.
            const bool checked = SendMessageW(extCheck_, BM_GETCHECK, 0, 0) == BST_CHECKED;
            if (checked == ((item.Flags & OPTIF_ECB_CHECKED) != 0)) return;
            item.Flags = checked ? item.Flags | OPTIF_ECB_CHECKED : item.Flags & ~OPTIF_ECB_CHECKED;
            SendMessageW(GetParent(hwnd_), PSM_CHANGED, reinterpret_cast<WPARAM>(hwnd_), 0);
            if (Calls(current_)) Act(Call(CPSUICB_REASON_ECB_CHANGED, current_));
            return;
        }
        case kExtPushId: {
            if (code != BN_CLICKED || !(item.Flags & OPTIF_EXT_IS_EXTPUSH)) return;
            const EXTPUSH& push = *item.pExtPush;
            // A null callback makes Call use the page's own, which is what a push with
            // EPF_PUSH_TYPE_DLGPROC gets here.
            _CPSUICALLBACK callback = (push.Flags & EPF_PUSH_TYPE_DLGPROC) ? nullptr : push.pfnCallBack;
            Act(Call(CPSUICB_REASON_EXTPUSH, current_, 0, callback));
            return;
        }
        default: return;
        }
    }

    // A dialog procedure answers a notification through DWLP_MSGRESULT; the sheet reads that value
    // only when the procedure returns TRUE.
    INT_PTR Reply(LRESULT value)
    {
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, value);
        return TRUE;
    }

    INT_PTR OnNotify(const NMHDR* n)
    {
        if (!n) return FALSE;
        if (n->hwndFrom == tree_ && n->code == TVN_SELCHANGEDW) {
            if (building_) return FALSE;
            const auto* tv = reinterpret_cast<const NMTREEVIEWW*>(n);
            const int index = static_cast<int>(tv->itemNew.lParam);
            if (index < 0 || index >= Count() || index == current_) return FALSE;
            // Moved before the controls are shown and the callback runs, as both work on current_.
            current_ = index;
            ShowValueControls();
            if (Calls(index)) Act(Call(CPSUICB_REASON_OPTITEM_SETFOCUS, index));
            return FALSE;
        }
        switch (n->code) {
        case PSN_SETACTIVE:
            run_->sheet = GetParent(hwnd_);
            Act(Call(CPSUICB_REASON_SETACTIVE, current_));
            return Reply(0);
        // The callback is told, but its answer is not used: FALSE lets the page lose activation in
        // any case.
        case PSN_KILLACTIVE: Call(CPSUICB_REASON_KILLACTIVE, current_); return Reply(FALSE);
        case PSN_APPLY: {
            const LONG answer = Call(CPSUICB_REASON_APPLYNOW, current_);
            // Keeps the sheet open on this page when the callback refuses to apply or the run has
            // failed; otherwise the answer is acted on before the apply is accepted.
            if (run_->failed || answer == CPSUICB_ACTION_NO_APPLY_EXIT) return Reply(PSNRET_INVALID_NOCHANGEPAGE);
            Act(answer);
            return Reply(PSNRET_NOERROR);
        }
        default: return FALSE;
        }
    }

    COMPROPSHEETUI ui_;
    // Shared with the code that runs the sheet, not owned: a failure noted here by Call stops
    // further callbacks.
    SheetRun* run_;
    std::u16string tabName_;
    std::vector<BYTE> template_;
    HWND hwnd_ = nullptr, tree_ = nullptr, combo_ = nullptr, edit_ = nullptr, updown_ = nullptr, push_ = nullptr,
         extCheck_ = nullptr, extPush_ = nullptr;
    std::vector<HTREEITEM> treeItems_;  // by item; null for an item that does not show
    std::vector<WORD> comboParams_;     // the OPTPARAM of each row of the combo box
    HIMAGELIST images_ = nullptr;
    std::map<std::pair<bool, ULONG_PTR>, int> iconIndexes_;  // by (handle or id, value)
    // An index into the caller's items, or -1 when no item shows; handlers test it before they use
    // an item.
    int current_ = -1;
    bool building_ = false;
};

}  // namespace

// The caller owns the page and must keep it until the sheet is done, since the result of Page()
// points into it.
std::unique_ptr<TreeViewPage> MakeTreeViewPage(const COMPROPSHEETUI& ui, const DLGPAGE& page, SheetRun* run)
{
    return std::make_unique<StdTreePage>(ui, page, run);
}

}  // namespace qvp::printcore
