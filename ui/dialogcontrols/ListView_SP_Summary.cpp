/*
 * Shows the special-pages record as rows and carries the selection between the two. Rows and
 * elements are paired by position alone, so each routine walks the elements in record order.
 * Clicks and keys end in a posted refresh, and Refresh decides whether to rebuild, rewrite or only
 * exchange selection states. The window is subclassed at the first refresh so that the tooltip
 * request for a row can be answered here; the destructor undoes this.
 */
#include "ui/dialogcontrols/ListView_SP_Summary.h"

#include "framework/model/IDataMgr.h"
#include "ui/dialogcontrols/SPListCommands.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "win/cctips.h"
#include "win/ccviews.h"
#include "win/controls.h"
#include "win/message.h"
#include "win/window.h"

namespace Qvui {
namespace {

// Header strings of the three columns; the first also opens a row's tooltip.
constexpr DWORD kColumnTitles[] = {54432, 54433, 54434};
constexpr int kColumnWidth = 90;
constexpr DWORD kGridAndFullRow = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT;  // 0x21

// Paper types whose paper text follows "NumberInSequence".
constexpr const char* kTabPaperTypes[] = {"Tab1", "Tab2", "Tab3", "Tab4", "Tab1Exception", "Tab2Exception"};

int RowCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// Only the bits in `mask` change; passing LVIS_SELECTED alone leaves a row's focus as it was.
void SetRowState(HWND list, int row, UINT state, UINT mask)
{
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The text is taken by value because pszText needs a writable buffer that lasts until SendMessageW
// returns.
void SetRowText(HWND list, int row, int column, std::u16string text)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

bool IsRowSelected(HWND list, int row)
{
    return (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// The element's row-selection state as the list shows it.
UINT RowStateOf(const CSPElement& element) { return element.GetItemState() == LVIS_SELECTED ? LVIS_SELECTED : 0; }

}  // namespace

CListView_SP_Summary::CListView_SP_Summary(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                           const std::string& name)
    : CListView(uiInfo, dataMgr, dialog, name, 3)
{
    // Report style is set before the columns are added, since only that view shows columns and
    // subitems.
    if (HWND list = GetWindow()) {
        SetWindowLongPtrW(list, GWL_STYLE, GetWindowLongPtrW(list, GWL_STYLE) | LVS_REPORT);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, kGridAndFullRow, kGridAndFullRow);
    }
    AddColumns();
}

CListView_SP_Summary::~CListView_SP_Summary()
{
    // savedProc_ is set only by Subclass, so a window that was never refreshed keeps its procedure
    // and user data. Clearing the user data also leaves no pointer to this object behind.
    if (savedProc_ && GetWindow()) {
        SetWindowLongPtrW(GetWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
        SetWindowLongPtrW(GetWindow(), GWLP_USERDATA, 0);
    }
    if (CSP_ListViewDisplayInfo* record = SPListRecord()) {
        record->Clear();
        record->ClearSnapshot();
    }
}

void CListView_SP_Summary::AddColumns()
{
    HWND list = GetWindow();
    if (!list) return;
    for (int column = 0; column < 3; ++column) {
        std::u16string title;
        // A title that cannot be loaded leaves an empty header, but the column is still inserted
        // because the rows write to all three.
        if (!GetDataMgr() || !GetDataMgr()->LoadDescriptionString(kColumnTitles[column], &title)) title.clear();
        LVCOLUMNW info{};
        info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        info.fmt = LVCFMT_LEFT;
        info.cx = kColumnWidth;
        info.pszText = title.data();
        info.iSubItem = column;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
    }
    // On the last column this value widens it to fill the rest of the list, or at least to fit its
    // header.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 2, static_cast<LPARAM>(LVSCW_AUTOSIZE_USEHEADER));
}

void CListView_SP_Summary::Subclass()
{
    HWND list = GetWindow();
    // Refresh calls this every time. A second pass would save ListWindowProc as the previous
    // procedure, and CallSavedProc would then call itself without end.
    if (savedProc_ || !list) return;
    // The pointer must be in place before the procedure is swapped, because ListWindowProc finds
    // its object through it.
    SetWindowLongPtrW(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    savedProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CListView_SP_Summary::ListWindowProc)));
}

LRESULT CALLBACK CListView_SP_Summary::ListWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CListView_SP_Summary*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo msg(message, wParam, lParam, self->GetDlgWindow());
    return self->HandleMessage(msg);
}

LRESULT CListView_SP_Summary::HandleMessage(CMsgInfo& msg)
{
    // The rows' tooltip control sends its text request to the list, its parent, so it arrives here
    // and not at the dialog. Everything else goes on to the saved procedure.
    if (msg.message == WM_NOTIFY && msg.lParam &&
        reinterpret_cast<const NMHDR*>(msg.lParam)->code == static_cast<UINT>(TTN_GETDISPINFOW))
        return ShowRowToolTip(msg);
    return CallSavedProc(msg);
}

LRESULT CListView_SP_Summary::CallSavedProc(CMsgInfo& msg)
{
    if (!savedProc_) return E_FAIL;
    return CallWindowProcW(savedProc_, GetWindow(), msg.message, msg.wParam, msg.lParam);
}

LRESULT CListView_SP_Summary::OnToolTipText(CMsgInfo& /*msg*/) { return 1; }

// The row number is used as the element's position in the record, so it holds only while the rows
// are in record order. The size check also covers a record that has shrunk since the rows were
// built.
std::u16string CListView_SP_Summary::GetRowToolTipText(int row)
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    if (!record || row < 0 || static_cast<size_t>(row) >= record->Elements().size()) return {};
    auto it = record->Elements().begin();
    std::advance(it, row);
    const CSPElement& element = **it;
    std::u16string header;
    if (!GetDataMgr() || !GetDataMgr()->LoadDescriptionString(kColumnTitles[0], &header)) header.clear();
    // Element texts are shown as they are: never a format.
    return header + u" " + element.GetPageText(GetDataMgr()) + u";  " + element.GetKindText(GetDataMgr()) + u";  " +
           element.GetDetailsText(GetDataMgr());
}

LRESULT CListView_SP_Summary::ShowRowToolTip(CMsgInfo& msg)
{
    HWND list = GetWindow();
    POINT cursor{};
    // The hit test takes client coordinates.
    if (!list || !GetCursorPos(&cursor) || !ScreenToClient(list, &cursor)) return 1;
    LVHITTESTINFO hit{};
    hit.pt = cursor;
    const auto row = static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // The hit test gives -1 when the cursor is over no row; the request is then left unfilled.
    if (row < 0) return 1;
    // The text is held in a member because the tooltip reads the pointer after this call has
    // returned; a local string would be gone by then.
    toolTipText_ = GetRowToolTipText(row);
    reinterpret_cast<NMTTDISPINFOW*>(msg.lParam)->lpszText = toolTipText_.data();
    return 0;
}

// Deletes all rows and inserts them anew, taking each row's selection from its element. Focus and
// scroll position do not survive this, unlike in UpdateRowsInPlace.
void CListView_SP_Summary::RebuildRows(CSP_ListViewDisplayInfo* record)
{
    HWND list = GetWindow();
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    int next = 0;
    for (const auto& element : record->Elements()) {
        std::u16string page = element->GetPageText(GetDataMgr());
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = next;
        item.pszText = page.data();
        const auto row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // A failed insert leaves `next` unchanged, so the following element takes that index and
        // no gap arises.
        if (row < 0) continue;
        SetRowText(list, row, 1, element->GetKindText(GetDataMgr()));
        SetRowText(list, row, 2, element->GetDetailsText(GetDataMgr()));
        SetRowState(list, row, RowStateOf(*element), LVIS_SELECTED);
        ++next;
    }
}

void CListView_SP_Summary::UpdateRowsInPlace(CSP_ListViewDisplayInfo* record)
{
    HWND list = GetWindow();
    // With a different count the positions no longer match, so nothing is written rather than
    // texts landing on the wrong rows.
    if (RowCount(list) != static_cast<int>(record->Elements().size())) return;
    int row = 0;
    for (const auto& element : record->Elements()) {
        SetRowText(list, row, 0, element->GetPageText(GetDataMgr()));
        SetRowText(list, row, 1, element->GetKindText(GetDataMgr()));
        SetRowText(list, row, 2, element->GetDetailsText(GetDataMgr()));
        SetRowState(list, row, RowStateOf(*element), LVIS_SELECTED);
        ++row;
    }
}

// Rewrites only the paper text and selection of rows with a tab paper type, as these depend on the
// sequence number. The row counter advances for the other elements too, which keeps the pairing.
void CListView_SP_Summary::UpdateTabRows(CSP_ListViewDisplayInfo* record)
{
    HWND list = GetWindow();
    if (RowCount(list) != static_cast<int>(record->Elements().size())) return;
    int row = 0;
    for (const auto& element : record->Elements()) {
        for (const char* type : kTabPaperTypes) {
            if (element->GetPaperType() != type) continue;
            SetRowText(list, row, 2, element->GetDetailsText(GetDataMgr()));
            SetRowState(list, row, RowStateOf(*element), LVIS_SELECTED);
            break;
        }
        ++row;
    }
}

// Copies the selection from the rows into the elements. Elements beyond the last row keep their
// state, and SyncCoverSelection runs only after the loop, when the elements hold what the rows
// show.
void CListView_SP_Summary::ReadRowSelection(CSP_ListViewDisplayInfo* record)
{
    HWND list = GetWindow();
    const int rows = RowCount(list);
    int row = 0;
    for (const auto& element : record->Elements()) {
        if (row >= rows) break;
        element->SetItemState(IsRowSelected(list, row) ? LVIS_SELECTED : 0);
        ++row;
    }
    record->SyncCoverSelection();
}

void CListView_SP_Summary::WriteRowSelection(CSP_ListViewDisplayInfo* record)
{
    HWND list = GetWindow();
    int row = 0;
    for (const auto& element : record->Elements()) SetRowState(list, row++, RowStateOf(*element), LVIS_SELECTED);
}

// Brings the rows in line with the record. A dimmed feature empties the list but leaves the record
// alone; otherwise a changed record is redrawn, and an unchanged one only exchanges selection. The
// tab stop and the focused row are settled last, from the rows that are then present.
bool CListView_SP_Summary::Refresh(CMsgInfo& /*msg*/)
{
    const int flags = GetRefreshFlags();
    RefreshValue(flags, false);
    const int state = GetDspInfo() ? GetDspInfo()->GetState() : kStateNormal;
    Subclass();
    HWND list = GetWindow();
    if (!list) return true;
    if (state == kStateDimmed) {
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        SetDisplayState(kStateDimmed, nullptr);
    } else if (CSP_ListViewDisplayInfo* record = SPListRecord()) {
        // Leaving the dimmed state needs a rebuild even for an unmodified record, because dimming
        // deleted the rows.
        if (record->IsModified() || (state == kStateNormal && previousState_ == kStateDimmed)) {
            if (record->IsModified() && record->GetMode() == CSP_ListViewDisplayInfo::kModeSelectionMoved)
                UpdateRowsInPlace(record);
            else RebuildRows(record);
            record->SetModified(false);
        } else {
            // After a key press the rows hold the newer selection, so they are read before
            // WriteRowSelection; the other order would overwrite the user's move with the old
            // element states.
            if (readSelection_) ReadRowSelection(record);
            WriteRowSelection(record);
            readSelection_ = false;
            // The sequence number can change without the record being marked as modified, so it is
            // checked on this path as well.
            if (record->RefreshNumberInSequence(GetDataMgr())) UpdateTabRows(record);
        }
        if (record->HasElements()) SendMessageW(list, LVM_SETCOLUMNWIDTH, 2, static_cast<LPARAM>(LVSCW_AUTOSIZE));
        UpdateDisplayState();
        // Searching from -1 covers the whole list; the result is -1 when no row has the focus.
        record->SetFocusIndex(static_cast<int>(
            SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_FOCUSED, 0))));
    }
    const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
    // An empty list is taken out of the tab order, and gets its tab stop back as soon as it has
    // rows.
    if (RowCount(list) == 0) {
        SetWindowLongPtrW(list, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    } else {
        // With nothing selected, row 0 takes the focus. The mask 0xF covers the focused, selected,
        // cut and drop-highlight bits, so the last three are cleared.
        if (SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == 0) SetRowState(list, 0, LVIS_FOCUSED, 0xF);
        SetWindowLongPtrW(list, GWL_STYLE, style | WS_TABSTOP);
    }
    previousState_ = state;
    return true;
}

// The rows already show the new selection when the click is reported, so it is read at once. The
// posted refresh then writes the elements' states back to the rows, including what
// SyncCoverSelection changed.
LRESULT CListView_SP_Summary::OnClick(CMsgInfo& msg)
{
    if (CSP_ListViewDisplayInfo* record = SPListRecord()) ReadRowSelection(record);
    msg.PostRefresh();
    return 1;
}

// The list reports a key before acting on it, so the rows still show the old selection here. The
// flag puts off reading them until the posted refresh.
LRESULT CListView_SP_Summary::OnKeyDown(CMsgInfo& msg)
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(msg.lParam);
    if (!record || !record->HasElements() || !key) return 1;
    // Space, page up and down, end, home, up and down move the selection; left and right do not.
    const WORD code = key->wVKey;
    // The codes from VK_SPACE (0x20) to VK_HOME (0x24) are contiguous; left (0x25) lies between
    // home and up (0x26), and right (0x27) between up and down (0x28), so up and down are tested
    // singly.
    if ((code >= VK_SPACE && code <= VK_HOME) || code == VK_UP || code == VK_DOWN) {
        readSelection_ = true;
        msg.PostRefresh();
    }
    return 1;
}

LRESULT CListView_SP_Summary::OnDblClick(CMsgInfo& /*msg*/)
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    if (!record) return 1;
    int count = 0;
    // A mixed or empty selection has no dialog and yields an empty name, so the double click does
    // nothing.
    const char* dialog = SPDialogForKind(record->GetSelectionKind(&count));
    if (*dialog == '\0') return 1;
    // An edit: OK makes it the last operation, anything else keeps the one before.
    RunTrackedSPDialog(this, dialog, CSP_ListViewDisplayInfo::kModeSelectionEdited, RecordOperation::OnOk);
    return 1;
}

}  // namespace Qvui
