/*
 * Links the custom form dialog's controls to the form database through settings kept in the data
 * manager. The controls hardly call each other: one writes settings such as "CustomFormListView"
 * or "SaveCustomForm" and posts a refresh, and the others read them again. Choosing a row loads
 * its form into the fields, an edit of the name or paper type turns saving on, and saving or
 * deleting changes the database and then the settings. The next refresh lists the forms again and
 * rebuilds the rows if they differ. The value "None" in "CustomFormListView" means that the fields
 * show no stored form.
 */
#include "ui/dialogcontrols/customform/CustomFormControls.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "framework/constraints/CstMessageCreator.h"
#include "framework/constraints/CstMessages.h"
#include "framework/features/Form.h"
#include "framework/features/HostHelpers.h"
#include "framework/model/IDataMgr.h"
#include "qvplatform/PaperUnits.h"
#include "ui/controls/DspInfo_Text.h"
#include "ui/dialogcontrols/customform/DlgCustomForm.h"
#include "ui/sheet/SystemUIInfo.h"
#include "ui/tabs/Margins.h"
#include "win/dialog.h"
#include "win/msgbox.h"
#include "win/resource.h"
#include "win/window.h"

namespace Qvui {
namespace {

constexpr int kIconSize = 13;
// The list's extended styles: grid lines and full-row selection.
constexpr DWORD kFormListExStyles = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT;
// Item data of the rows: the store type of their form.
constexpr LPARAM kSharedRow = 1;
constexpr LPARAM kUserRow = 2;
// "PaperSize" options listed by the paper-size feature (flags of its option list): every one of them.
constexpr int kAllPaperOptions = 0;

std::u16string StringSource(Qvpf::IDataMgr* dataMgr)
{
    std::u16string dlls;
    if (!dataMgr->GetDefaultResourceDll("String", &dlls)) dlls.clear();
    return dlls;
}

// A failed read gives an empty string; callers that must tell it from a setting that is really
// empty pass read.
std::string NarrowSetting(Qvpf::IDataMgr* dataMgr, const char* feature, bool* read = nullptr)
{
    std::string value;
    const bool ok = SUCCEEDED(dataMgr->GetOption(feature, &value));
    if (!ok) value.clear();
    if (read) *read = ok;
    return value;
}

// The selected row, or -1.
int SelectedRow(HWND list)
{
    // Starting from -1 makes the search include row 0.
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void SetRowState(HWND list, int row, UINT state, UINT mask)
{
    // Only the state bits named in mask change, so a row can take the focus without its selection
    // being touched.
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// A paper's display name up to the blank before its size in parentheses: from the character before the last
// "(" on, the name is cut off; a name without "(" stays whole.
std::u16string PaperNameWithoutSize(const std::u16string& name)
{
    const size_t open = name.rfind(u'(');
    if (open == std::u16string::npos) return name;
    // "A4 (210 x 297 mm)" has its "(" at 3, so two characters stay: "A4". A "(" at 0 is handled
    // apart because open - 1 would wrap around to the largest size_t.
    return open == 0 ? std::u16string() : name.substr(0, open - 1);
}

}  // namespace

std::u16string FormSizeColumnText(const std::u16string& description)
{
    // The last "(" is taken because a form's own name may hold one: "Card (old) (100 x 150 mm)"
    // still gives the size.
    const size_t open = description.rfind(u'(');
    if (open == std::u16string::npos) return description;
    // Between the "(" and the last character, both left out.
    if (description.size() < open + 2) return {};
    // For "Label (100 x 150 mm)", 20 characters with the "(" at 6, this takes 20 - 6 - 2 = 12
    // characters from 7 on: "100 x 150 mm". The check before it keeps the subtraction from
    // wrapping when the "(" is the last character.
    return description.substr(open + 1, description.size() - open - 2);
}

// --- the form list ----------------------------------------------------------------------------------------------

CListView_FormList::CListView_FormList(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                       const std::string& name, Qvpf::CForm* forms)
    : CListView(uiInfo, dataMgr, dialog, name, 0), forms_(forms)
{
}

CListView_FormList::~CListView_FormList()
{
    if (images_) ImageList_Destroy(images_);
}

bool CListView_FormList::Init(CToolTip* /*toolTip*/) { return CListView::Init(nullptr); }

void CListView_FormList::InitControl(CMsgInfo& msg)
{
    HWND list = GetWindow();
    if (list) {
        // The control owns the rows' image list: the list only shows it.
        const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
        // Without LVS_SHAREIMAGELISTS the list view would destroy the image list along with its
        // window, and the destructor would then destroy it a second time.
        SetWindowLongPtrW(list, GWL_STYLE, style | LVS_REPORT | LVS_SHAREIMAGELISTS);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, kFormListExStyles, kFormListExStyles);
        InsertColumns();
        SizeColumns();
    }
    Refresh(msg);
    // Cleared only after the first fill: until then OnItemChanged with no row selected leaves the
    // loaded name, size and paper type alone instead of resetting them to the defaults.
    initialising_ = false;
}

void CListView_FormList::InsertColumns()
{
    const std::u16string titles[] = {std::u16string(), LoadCustomFormString(GetDataMgr(), kNameColumnString),
                                     LoadCustomFormString(GetDataMgr(), kSizeColumnString)};
    for (int column = 0; column < 3; ++column) {
        // pszText is a non-const pointer, so each title is copied into a buffer that lives until
        // the message returns.
        std::u16string title = titles[column];
        LVCOLUMNW info{};
        info.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
        info.fmt = LVCFMT_LEFT;
        info.pszText = title.data();
        info.iSubItem = column;
        SendMessageW(GetWindow(), LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
    }
}

void CListView_FormList::SizeColumns()
{
    RECT client{};
    if (!GetClientRect(GetWindow(), &client)) return;
    const int width = client.right - client.left;
    // One tenth for the icon, five for the name and four for the size. The divisions round down,
    // so the columns never exceed the client width: 405 pixels give 40 + 202 + 162 = 404.
    const int widths[] = {width / 10, width * 5 / 10, width * 4 / 10};
    for (int column = 0; column < 3; ++column)
        SendMessageW(GetWindow(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(widths[column], 0));
}

bool CListView_FormList::Refresh(CMsgInfo& /*msg*/)
{
    if (!forms_ || !GetWindow()) return false;
    std::vector<Qvpf::FormRecord> current;
    // When listing fails, the rows and records_ stay as they were, so the two still match.
    if (!forms_->EnumForms(&current, Qvpf::kEnumCommonForms | Qvpf::kEnumLocalForms, false)) return false;
    // Rows are rebuilt only on a real difference, since a rebuild drops the selection and the
    // scroll position. records_ starts empty, so the first refresh that finds a form fills the
    // list.
    if (HasFormsChanged(current)) {
        // Replaced before the rows are rebuilt: FillList reads records_, and an item change raised
        // by its selection must find the new record under the row number.
        records_ = std::move(current);
        FillList();
    }
    UpdateTabStop();
    return true;
}

bool CListView_FormList::HasFormsChanged(const std::vector<Qvpf::FormRecord>& forms)
{
    // Forms are compared by position, so the same forms in another order also count as a change.
    // That is needed because row i stands for records_[i].
    if (forms.size() != records_.size()) return true;
    for (size_t i = 0; i < forms.size(); ++i)
        if (!Qvpf::FormRecordsEqual(forms[i], records_[i])) return true;
    return false;
}

// Rebuilds all rows in the order of records_ and then selects the form named by
// "CustomFormListView". OnItemChanged uses the row number as an index into records_, so the list
// must not be sorted on its own.
void CListView_FormList::FillList()
{
    HWND list = GetWindow();
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // The image list is made once, for the first fill that has rows, and kept for later ones. If
    // the icon cannot be loaded the image list stays empty and the rows are still added.
    if (!records_.empty() && !images_) {
        images_ = ImageList_Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, 1, 0);
        std::u16string dlls;
        if (images_ && GetDataMgr()->GetDefaultResourceDll("Layout", &dlls)) {
            HMODULE module = GetDataMgr()->FindResourceModule(dlls, kSharedFormIcon, RT_GROUP_ICON);
            auto icon = static_cast<HICON>(
                module ? LoadImageW(module, MAKEINTRESOURCEW(kSharedFormIcon), IMAGE_ICON, kIconSize, kIconSize, 0)
                       : nullptr);
            if (icon) {
                ImageList_AddIcon(images_, icon);
                // ImageList_AddIcon copies the picture, and an icon loaded without LR_SHARED
                // belongs to the caller, so it is freed here.
                DestroyIcon(icon);
            }
        }
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
    }
    for (size_t i = 0; i < records_.size(); ++i) {
        const Qvpf::FormRecord& record = records_[i];
        const bool shared = record.storeType == Qvpf::FormStoreType_Common;
        std::u16string empty;
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = empty.data();
        // Per-user rows name an image the list does not hold: they show none.
        item.iImage = shared ? 0 : 1;
        item.lParam = shared ? kSharedRow : kUserRow;
        const auto row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (row < 0) continue;
        std::u16string texts[] = {record.formName, FormSizeColumnText(FormSizeDescription(GetDataMgr(), record))};
        // Column 0 holds only the icon, so the texts are shifted by one: column 1 takes texts[0],
        // the name, and column 2 takes texts[1], the size.
        for (int column = 1; column <= 2; ++column) {
            LVITEMW text{};
            text.iSubItem = column;
            text.pszText = texts[column - 1].data();
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&text));
        }
    }
    // The new rows may bring or remove a vertical scroll bar, which changes the client width the
    // columns are measured from.
    SizeColumns();
    const std::string selected = NarrowSetting(GetDataMgr(), "CustomFormListView");
    if (selected.empty() || selected == "None") return;
    // Rows are matched by internal name. When the named form is no longer stored, no row is
    // selected here and the setting keeps its value.
    for (size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].internalName != selected) continue;
        SetRowState(list, static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        SetFocus(list);
        break;
    }
}

void CListView_FormList::UpdateTabStop()
{
    HWND list = GetWindow();
    const auto rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
    // An empty list is taken out of the tab order, and the first refresh that finds rows puts it
    // back.
    if (rows <= 0) {
        SetWindowLongPtrW(list, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        return;
    }
    SetWindowLongPtrW(list, GWL_STYLE, style | WS_TABSTOP);
    // With nothing selected, the first row gets the focus but not the selection, which gives the
    // arrow keys a starting point.
    if (SelectedRow(list) < 0) SetRowState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
}

LRESULT CListView_FormList::OnItemChanged(CMsgInfo& msg)
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    HWND list = GetWindow();
    // Written before the row is looked up, so it holds when no row is selected; SetFieldsFromForm
    // then replaces it with the form's internal name.
    dataMgr->SetOption("CustomFormListView", std::string("None"));
    SetFocus(list);
    const int row = SelectedRow(list);
    if (row >= 0 && static_cast<size_t>(row) < records_.size()) {
        SetFieldsFromForm(dataMgr, records_[static_cast<size_t>(row)]);
    } else {
        if (initialising_) return 1;
        // Unlike loading a form, which turns "AddCustomForm" off, the reset leaves that setting as
        // it is.
        ResetFieldsToDefaults(dataMgr);
    }
    msg.PostRefresh();
    return 1;
}

// --- the name field -----------------------------------------------------------------------------------------------

size_t CEditBox_CustomFormName::GetNameLimit()
{
    CDspInfo* info = GetDspInfo();
    const int maximum = info ? info->GetMaxLength() : 0;
    // A missing binding and a maximum of zero or less both fall back to the form name limit; a
    // larger maximum is capped to it.
    if (maximum <= 0) return Qvpf::kMaxFormNameLength;
    return std::min(static_cast<size_t>(maximum), Qvpf::kMaxFormNameLength);
}

bool CEditBox_CustomFormName::Init(CToolTip* toolTip)
{
    if (!CEditBoxMBCS::Init(toolTip)) return false;
    // Without "*MaxLength:" the feature would get a binding that holds no text; the name still takes what a form
    // name holds.
    if (!dynamic_cast<CDspInfo_Text*>(GetDspInfo()))
        SetDspInfo(new (std::nothrow) CDspInfo_Text(GetDataMgr(), nullptr));
    // The nothrow allocation may have given null, so success depends on a binding being there in
    // the end.
    return GetDspInfo() != nullptr;
}

LRESULT CEditBox_CustomFormName::OnCommand(CMsgInfo& msg)
{
    if (msg.message != WM_COMMAND) return 0;
    switch (HIWORD(msg.wParam)) {
    case EN_KILLFOCUS: return OnKillFocus(msg);
    // An edit control sends EN_UPDATE before it draws the changed text and EN_CHANGE after, so an
    // overlong name is cut before the user sees it.
    case EN_UPDATE: return OnTextUpdate(msg);
    case EN_CHANGE:
        // The focus test tells typing from text the program puts into the field while the focus is
        // elsewhere. Acting only on "Disable" means that the first edit posts a refresh and later
        // keystrokes do not.
        if (GetFocus() == GetWindow() && ReadSetting("SaveCustomForm") == "Disable") {
            GetDataMgr()->SetOption("SaveCustomForm", std::string("Enable"));
            msg.PostRefresh();
        }
        return 1;
    default: return CEditBoxMBCS::OnCommand(msg);
    }
}

LRESULT CEditBox_CustomFormName::OnTextUpdate(CMsgInfo& /*msg*/)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return 1;
    std::u16string text = ReadText();
    // The field is written back only when something was cut. An EN_UPDATE raised by that write
    // finds the text within the limit, so the handling ends there.
    if (TruncateToLimit(&text)) WriteText(text);
    if (text != info->GetText()) {
        info->SetText(text);
        info->StoreValue();
    }
    return 1;
}

bool CEditBox_CustomFormName::TruncateToLimit(std::u16string* text)
{
    return Qvpf::TruncateAtCharBoundary(text, GetNameLimit(), false);
}

bool CEditBox_CustomFormName::IsLengthValid(const std::u16string& text)
{
    CDspInfo* info = GetDspInfo();
    // The empty test must come before front(), which is undefined on an empty string.
    if (!info || text.empty() || text.front() == u' ' || text.front() == u'\\') return false;
    // Length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    const auto length = static_cast<int64_t>(text.size());
    return length >= info->GetMinLength() && static_cast<size_t>(length) <= GetNameLimit() && IsCharsetValid(text);
}

void CEditBox_CustomFormName::ShowInputError()
{
    Qvpf::CCstMessage_96(GetDataMgr(), StringSource(GetDataMgr()), GetDlgWindow()).ShowWithArgs("CustomFormName");
}

// --- the paper type -----------------------------------------------------------------------------------------------

LRESULT CComboBox_PaperType_CustomForm::OnSelect(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    const auto row = static_cast<int>(SendMessageW(GetWindow(), CB_GETCURSEL, 0, 0));
    if (!info || row < 0) return 1;
    // Rows count only the visible options while GetSelectedIndex counts options, so the row is
    // converted for the comparison. SelectOptionChecked takes the row itself.
    const uint32_t option = info->VisibleToOptionIndex(static_cast<uint32_t>(row));
    if (option != info->GetSelectedIndex()) {
        Qvpf::CCstMessageCreator creator(GetDataMgr(), StringSource(GetDataMgr()), GetDlgWindow());
        if (info->SelectOptionChecked(&creator, static_cast<uint32_t>(row))) {
            bool read = false;
            const std::string save = NarrowSetting(GetDataMgr(), "SaveCustomForm", &read);
            if (read && save == "Disable" && GetFocus() == GetWindow())
                GetDataMgr()->SetOption("SaveCustomForm", std::string("Enable"));
        }
    }
    // Posted after a refused choice too.
    msg.PostRefresh();
    UpdateToolTipText();
    return 1;
}

// --- the size description -----------------------------------------------------------------------------------------

bool CStaticText_FormSizeInfo::Refresh(CMsgInfo& /*msg*/)
{
    std::u16string text;
    // A failed read clears the text, so the size of an earlier form does not stay on display.
    if (FAILED(GetDataMgr()->GetOption("CustomFormSizeInfo", &text))) text.clear();
    if (GetWindow()) SetWindowTextW(GetWindow(), text.c_str());
    UpdateDisplayState();
    return true;
}

// --- save ---------------------------------------------------------------------------------------------------------

CButton_SaveCustomForm::CButton_SaveCustomForm(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                               const std::string& name, std::string ownerName, Qvpf::CForm* forms)
    : CButton(uiInfo, dataMgr, dialog, name, std::move(ownerName)), forms_(forms)
{
}

void CButton_SaveCustomForm::UpdateDisplayState()
{
    // Both conditions are needed: with "AddCustomForm" on, "None" means that a new form is being
    // entered, and the base class decides the state.
    if (ReadSetting("AddCustomForm") == "Off" && ReadSetting("CustomFormListView") == "None") {
        SetDisplayState(kStateDimmed, nullptr);
        return;
    }
    CButton::UpdateDisplayState();
}

bool CButton_SaveCustomForm::BuildFormRecord(Qvpf::FormRecord* record)
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    int width = 0, length = 0;
    if (FAILED(dataMgr->GetOption("CustomFormWidth", &width)) ||
        FAILED(dataMgr->GetOption("CustomFormLength", &length)))
        return false;
    // A record holds thousandths of a millimetre in 32 bits.
    constexpr int kLargest = std::numeric_limits<int32_t>::max() / 100;
    // The bound is 2147483647 / 100 = 21474836, and 21474836 * 100 = 2147483600 still fits.
    // Checking before the multiplication avoids signed overflow.
    if (width <= 0 || length <= 0 || width > kLargest || length > kLargest) return false;
    *record = Qvpf::FormRecord{};
    if (FAILED(dataMgr->GetOption("CustomFormName", &record->formName))) return false;
    // The settings hold tenths of a millimetre: 2100, or 210 mm, becomes 210000.
    record->width = width * 100;
    record->length = length * 100;
    // The whole form is imageable (the record measures top and bottom up from the lower edge).
    record->area = {0, record->length, record->width, 0};
    record->storeType = ReadSetting("ShareCustomForm") == "On" ? Qvpf::FormStoreType_Common
                                                               : Qvpf::FormStoreType_Local;
    record->id = 0;
    // SaveFields puts in the flags reported for the stored form when it replaces one; a new form
    // keeps 0.
    record->spoolerFlags = 0;
    bool read = false;
    const std::string paperType = NarrowSetting(dataMgr, "PaperType_CustomForm", &read);
    // An unreadable or unknown type becomes 0, the code of "None"; "SideopeningEnvelope" gives 2.
    record->paperType = read ? PaperTypeCode(paperType) : 0;
    return true;
}

bool CButton_SaveCustomForm::IsSmallerThanMargins(const Qvpf::FormRecord& record)
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    if (ReadSetting("PDLKind") == "PS") return false;
    if (GetUIInfo() && GetUIInfo()->GetSheetKind() == kPrinterSheet) return false;
    CMargins table(dataMgr);
    int entry = CMargins::kDefaultEntry;
    // Looks for the margin entry whose paper has the form's name once the size is cut from its
    // display name. The first match wins, and without one the default entry applies.
    for (int n = CMargins::kFirstEntry; n <= CMargins::kLastEntry; ++n) {
        std::string paper;
        if (!table.GetPaperSize(&paper, n) || paper == "NotDefined") continue;
        std::u16string name;
        if (!dataMgr->GetOptionDisplayName("PaperSize", paper, &name)) continue;
        if (PaperNameWithoutSize(name) == record.formName) {
            entry = n;
            break;
        }
    }
    MarginValues margins;
    table.GetMargins(entry, &margins);
    int item = 0;
    // Equality counts as too small because nothing printable would be left: margins of 50 + 50
    // tenths refuse a width of 10000 thousandths, which is 100 tenths. Length is tested only when
    // the width passes, so one message is shown and the focus goes to the field at fault.
    if (qvp::MicronsToTenths(record.width) <= margins.left + margins.right) item = kCustomFormWidthItem;
    else if (qvp::MicronsToTenths(record.length) <= margins.top + margins.bottom) item = kCustomFormLengthItem;
    else return false;
    Qvpf::CCstMessage_51(dataMgr, StringSource(dataMgr), GetDlgWindow()).Show();
    if (HWND field = GetDlgItem(GetDlgWindow(), item)) SetFocus(field);
    return true;
}

// Called for a name already in use. Returns true only when the database took the update; after a
// No it returns false without a further message.
bool CButton_SaveCustomForm::ReplaceForm(const Qvpf::FormRecord& record)
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    const int mode = forms_->GetDBAccessMode();
    if (forms_->CheckForm(record, mode)) {
        const int answer = Qvpf::CCstMessage_97(dataMgr, StringSource(dataMgr), GetDlgWindow())
                               .ShowWithArgs(4075, 4076, record.formName);
        // The margins are checked only after a Yes, so a user who declines gets no message about
        // them.
        if (answer != IDYES || IsSmallerThanMargins(record)) return false;
        if (forms_->UpdateForm(record)) return true;
        ShowCustomFormWarning(dataMgr, GetDlgWindow(), kFormNotSavedString, record.formName);
        return false;
    }
    Qvpf::CCstMessage_98(dataMgr, StringSource(dataMgr), GetDlgWindow()).ShowWithArgs(record.formName);
    // The form may not be replaced, so the focus goes to the name field, where another name can be
    // entered.
    if (HWND name = GetDlgItem(GetDlgWindow(), kCustomFormNameItem)) SetFocus(name);
    return false;
}

LRESULT CButton_SaveCustomForm::OnCommand(CMsgInfo& msg)
{
    if (msg.message != WM_COMMAND || HIWORD(msg.wParam) != BN_CLICKED) return 0;
    SaveFields();
    // Needed after a failed save as well, because EnsurePortraitSize may have swapped the width
    // and length settings.
    msg.PostRefresh();
    return 1;
}

// Also called by the dialog's OK when "AddCustomForm" is on; OK then reads "CustomFormListView" to
// find the form to apply, so that setting must name the saved form before this returns true.
bool CButton_SaveCustomForm::SaveFields()
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    HWND dialog = GetDlgWindow();
    if (!forms_) {
        ShowCustomFormWarning(dataMgr, dialog, kFormNotSavedString, std::u16string());
        return false;
    }
    // A landscape size saves nothing the first time: 2970 by 2100 is swapped to 2100 by 2970 after
    // a message, and the user has to save again.
    if (!EnsurePortraitSize(dataMgr, dialog)) return false;
    Qvpf::FormRecord record;
    // A size that cannot make a record saves nothing.
    if (!BuildFormRecord(&record)) {
        ShowCustomFormWarning(dataMgr, dialog, kFieldsUnreadableString);
        return false;
    }
    const std::string add = ReadSetting("AddCustomForm");
    DWORD flags = 0;
    bool saved = false;
    // The name is looked up within the chosen store type, so the shared setting takes part in
    // deciding between replacing and adding.
    if (forms_->IsNameUsed(record.formName, record.storeType, &flags)) {
        record.spoolerFlags = flags;
        saved = ReplaceForm(record);
    } else {
        // A new form is stored without a margin check.
        saved = forms_->AddForm(record);
        if (!saved) ShowCustomFormWarning(dataMgr, dialog, kFormNotSavedString, record.formName);
    }
    if (!saved) return false;
    // Reads the form back from the database, because the record built from the fields has no
    // internal name and the list setting needs one.
    forms_->GetForm(record.formName, record.storeType, &record);
    std::vector<std::string> options;
    dataMgr->EnumOptions("PaperSize", &options, kAllPaperOptions);
    // Turned off once the form is stored, so that a later OK does not save it again.
    if (add == "On") dataMgr->SetOption("AddCustomForm", std::string("Off"));
    dataMgr->SetOption("CustomFormListView", record.internalName);
    // The fields now match the stored form; the next edit of the name or paper type enables saving
    // again.
    dataMgr->SetOption("SaveCustomForm", std::string("Disable"));
    return true;
}

// --- delete -------------------------------------------------------------------------------------------------------

CButton_DeleteCustomForm::CButton_DeleteCustomForm(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                                   const std::string& name, std::string ownerName, Qvpf::CForm* forms)
    : CButton(uiInfo, dataMgr, dialog, name, std::move(ownerName)), forms_(forms)
{
}

void CButton_DeleteCustomForm::UpdateDisplayState()
{
    const std::string selected = ReadSetting("CustomFormListView");
    if (selected.empty() || selected == "None") {
        SetDisplayState(kStateDimmed, nullptr);
        return;
    }
    CButton::UpdateDisplayState();
}

LRESULT CButton_DeleteCustomForm::OnCommand(CMsgInfo& msg)
{
    if (msg.message != WM_COMMAND || HIWORD(msg.wParam) != BN_CLICKED) return 0;
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    bool read = false;
    const std::string selected = NarrowSetting(dataMgr, "CustomFormListView", &read);
    if (!read || selected == "None" || !forms_) return 0;
    Qvpf::FormRecord record;
    // A form that went away meanwhile is not asked about: the list only shows what is left.
    if (!forms_->FindForm(selected, &record)) {
        msg.PostRefresh();
        return 1;
    }
    const std::u16string strings = StringSource(dataMgr);
    // Any answer but Yes, closing the question included, leaves the form and the fields as they
    // are.
    if (Qvpf::CCstMessage_97(dataMgr, strings, GetDlgWindow()).ShowWithArgs(4083, 4084, record.formName) != IDYES)
        return 1;
    Qvpf::CCstMessageCreator creator(dataMgr, strings, GetDlgWindow());
    dataMgr->ApplyConstraintAction(GetFeatureName(), std::string(), dataMgr->GetCstHandler(), &creator);
    // A failed delete keeps the fields on the form, which is still stored; they are reset only
    // after success.
    if (!forms_->DeleteForm(record)) {
        ShowCustomFormWarning(dataMgr, GetDlgWindow(), kFormNotDeletedString, record.formName);
        msg.PostRefresh();
        return 1;
    }
    // Sets "CustomFormListView" to "None", so no setting goes on naming the deleted form and the
    // next display update dims this button.
    ResetFieldsToDefaults(dataMgr);
    std::vector<Qvpf::FormRecord> left;
    // With no form left the list loses its tab stop and this button is dimmed, so the focus moves
    // to the next control that can take it.
    if (forms_->EnumForms(&left, Qvpf::kEnumCommonForms | Qvpf::kEnumLocalForms, false) && left.empty()) {
        if (HWND next = GetNextDlgTabItem(GetDlgWindow(), GetWindow(), FALSE)) SetFocus(next);
    }
    msg.PostRefresh();
    return 1;
}

// --- OK and Cancel ------------------------------------------------------------------------------------------------

bool CButton_CustomFormOK::Init(CToolTip* toolTip)
{
    if (GetUIInfo() && GetUIInfo()->GetSheetKind() == kPrinterSheet) {
        // Hidden first, then false is returned without running the base initialisation, so the
        // button is never bound in this sheet.
        SetDisplayState(kStateHidden, nullptr);
        return false;
    }
    return CButton::Init(toolTip);
}

std::u16string CButton_CustomFormCancel::GetDisplayText()
{
    if (GetUIInfo() && GetUIInfo()->GetSheetKind() == kPrinterSheet)
        return LoadCustomFormString(GetDataMgr(), kCloseButtonString);
    return CButton::GetDisplayText();
}

}  // namespace Qvui
