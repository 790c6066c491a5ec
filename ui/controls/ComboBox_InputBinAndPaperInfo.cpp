/*
 * Shows each input bin with the paper it holds, as columns for name, size with direction, type and
 * colour. Init stores the usable trays in a setting and reads them back; a tray's place in that
 * list gives the tray index, the index gives a number, and the number completes the names of the
 * tray's settings. Each refresh collects these texts into row records and measures the columns.
 * Drawing and the tooltip then work from those records, so BuildTrayRows has to run before either
 * can be right.
 */
#include "ui/controls/ComboBox_InputBinAndPaperInfo.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/controls/DspInfo_Select.h"
#include "ui/controls/OwnerDrawRows.h"
#include "ui/controls/TrayTexts.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/message.h"
#include "win/metrics.h"
#include "win/window.h"

namespace Qvui {
namespace {

constexpr char kInputBin[] = "InputBin";
constexpr char kValidTray[] = "ValidTray";
constexpr int kHiddenLevel = 10;
constexpr int kMaxTrayNumber = 99;
constexpr DWORD kTypeDelimiters = 35092;
constexpr int kLongEdgeIcon = 22720;
constexpr int kShortEdgeIcon = 22721;
// Fixed columns, in dialog units: direction picture, paper type, paper colour.
constexpr int kFixedIconColumn = 71;
constexpr int kFixedTypeColumn = 123;
constexpr int kFixedColorColumn = 164;
constexpr int kColumnPad = 8;

// The room "*DataType:" leaves for a text ("STR(64)": 63 characters and the terminator); -1 without a limit.
int TextLimit(Qvpf::IDataMgr* dataMgr, const std::string& feature)
{
    std::vector<std::string> dataType;
    if (FAILED(dataMgr->GetFeatureAttribute(feature, "*DataType:", &dataType)) || dataType.empty()) return -1;
    const std::string& type = dataType.front();
    const size_t open = type.find('(');
    const size_t close = type.find(')', open == std::string::npos ? 0 : open);
    // "STR(64)" has its brackets at 3 and 6, so the digits between them give 64 and a limit of 63.
    // Missing or empty brackets mean no limit.
    if (open == std::string::npos || close == std::string::npos || close == open + 1) return -1;
    int64_t count = 0;
    for (size_t at = open + 1; at < close; ++at) {
        if (type[at] < '0' || type[at] > '9') return -1;
        count = count * 10 + (type[at] - '0');
        // The test after each digit stops a long number well before it could overflow the 64-bit
        // count.
        if (count > INT32_MAX) return -1;
    }
    return count > 0 ? static_cast<int>(count - 1) : 0;
}

// The logical horizontal resolution of a device context; 96 without one.
int DpiX(HDC dc)
{
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
    return dpi > 0 ? dpi : 96;
}

// The gap is 14 pixels at 96 dpi and grows with the resolution: 21 at 144 dpi.
int DirectionGap(HDC dc) { return static_cast<int>(DpiX(dc) / 96.0 * 14); }

}  // namespace

CComboBox_InputBinAndPaperInfo::CComboBox_InputBinAndPaperInfo(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr,
                                                               HWND dialog, const std::string& name, bool autoDetails)
    : CComboBox(uiInfo, dataMgr, dialog, name), autoDetails_(autoDetails)
{
}

CComboBox_InputBinAndPaperInfo::~CComboBox_InputBinAndPaperInfo()
{
    // The tooltip window is this control's own: it goes with the control, even while the dialog stays.
    if (HWND tip = ownToolTip_.GetWindow(); tip && IsWindow(tip)) DestroyWindow(tip);
}

bool CComboBox_InputBinAndPaperInfo::Init(CToolTip* /*toolTip*/)
{
    // This is read before the base Init, which also returns true for a control that was bound
    // earlier; afterwards the two cases look the same.
    const bool bound = HasDspInfo();
    const bool result = CComboBox::Init(&ownToolTip_);
    // Once: a second Init of a bound control changes nothing.
    if (result && !bound) {
        // Writing comes first: the list read back is the one the setting holds, and GetTrayIndex
        // counts places in that list.
        WriteValidTrays();
        ReadValidTrays();
    }
    return result;
}

void CComboBox_InputBinAndPaperInfo::SetToolTip(CToolTip* toolTip)
{
    // The tooltip window is created before the base registers the control with it, and only once.
    // It needs the control's window, so nothing is created without one.
    if (toolTip == &ownToolTip_ && !ownToolTip_.GetWindow() && GetWindow()) ownToolTip_.Create(GetWindow(), -1);
    CComboBox::SetToolTip(toolTip);
}

bool CComboBox_InputBinAndPaperInfo::Refresh(CMsgInfo& msg)
{
    const bool result = CComboBox::Refresh(msg);
    if (HWND window = GetWindow()) {
        // The tray details can change while the list of options stays the same and is not
        // refilled, so the field is repainted explicitly, and at once.
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
    }
    return result;
}

void CComboBox_InputBinAndPaperInfo::WriteValidTrays()
{
    Qvpf::IDataMgr* data = GetDataMgr();
    std::set<std::string> hidden;
    Qvpf::CCstOptionsInfo states;
    // Without a handler, or when it reports failure, no tray counts as hidden.
    if (Qvpf::ICstHandler* handler = data->GetCstHandler();
        handler && handler->CollectOptionStates(nullptr, 0, kInputBin, &states))
        for (const auto& entry : states.GetList())
            if (entry.level == kHiddenLevel) hidden.insert(entry.option);
    Qvpf::OptionList sequence;
    if (!data->EvaluateMacro("@CM_InputBin_KVRSequence", kInputBin, &sequence)) sequence.clear();
    // Whole names only: a name cut by the setting's size would name no tray, or the wrong one.
    const int limit = TextLimit(data, kValidTray);
    std::string joined;
    for (const std::string& name : sequence) {
        // A "#" inside a name would split it in two when the list is read back, so such a name is
        // left out.
        if (name.empty() || hidden.count(name) || name.find('#') != std::string::npos) continue;
        const std::string next = joined + name + "#";
        // With a limit of 10, "Tray1" and "Tray2" give "Tray1#" of 6 characters; the second would
        // make 12, so the list ends there. It stops instead of trying shorter names further on, so
        // no later tray moves into the place of one that did not fit.
        if (limit >= 0 && static_cast<int>(Qvpf::Utf8ToWide(next).size()) > limit) break;
        joined = next;
    }
    data->SetOption(kValidTray, joined);
}

void CComboBox_InputBinAndPaperInfo::ReadValidTrays()
{
    validTrays_.clear();
    std::string value;
    if (FAILED(GetDataMgr()->GetOption(kValidTray, &value))) return;
    size_t start = 0;
    // A name counts only when a "#" closes it, and empty names are skipped: "A##B#C" gives A and
    // B.
    for (size_t end = value.find('#'); end != std::string::npos; end = value.find('#', start)) {
        if (end > start) validTrays_.push_back(value.substr(start, end - start));
        start = end + 1;
    }
}

int CComboBox_InputBinAndPaperInfo::GetTrayIndex(int row)
{
    CDspInfo* info = GetDspInfo();
    if (!info || row < 0) return -1;
    int bypass = -1;
    int counted = 0;
    // Finds the position of "Bypass" among the shown bins, counted from 1 and without the
    // automatic entries. It stays -1 when the bypass is hidden or absent.
    for (uint32_t i = 0; i < info->GetOptionCount(); ++i) {
        const std::string& name = info->GetOptionName(i);
        if (name == "Auto" || name == "Auto_Type_Color" || info->GetOptionState(i) == kOptionHidden) continue;
        if (name == "Bypass") {
            bypass = counted + 1;
            break;
        }
        ++counted;
    }
    const uint32_t option = info->VisibleToOptionIndex(static_cast<uint32_t>(row));
    if (option >= info->GetOptionCount()) return -1;
    // Entries that are not in the stored list, whatever their kind, have no tray index.
    const auto found = std::find(validTrays_.begin(), validTrays_.end(), info->GetOptionName(option));
    if (found == validTrays_.end()) return -1;
    // With "Auto", "Tray1", "Bypass", "Tray2" shown and the two trays stored, the bypass is at 2.
    // "Tray1" has place 1 and stays 1; "Tray2" has place 2 and becomes 3.
    const int place = static_cast<int>(found - validTrays_.begin()) + 1;
    // The bypass takes a position of its own among the trays; without one the trays count from 1, as the
    // device query and the paper-in-device menu number them.
    return (bypass < 0 || place < bypass) ? place : place + 1;
}

std::string CComboBox_InputBinAndPaperInfo::TrayNumberText(int trayIndex)
{
    const int number = GetTrayNumber(GetDataMgr(), trayIndex);
    // An empty text tells the callers that the tray has no settings to read; otherwise a number
    // such as 3 completes a name like "PaperSize_Tray3".
    if (number < 1 || number > kMaxTrayNumber) return std::string();
    return std::to_string(number);
}

bool CComboBox_InputBinAndPaperInfo::TrayHasPaperColor(int trayIndex)
{
    const std::string number = TrayNumberText(trayIndex);
    std::u16string text;
    return !number.empty() && GetTrayPaperColorName("PaperColor_Tray" + number, &text, GetDataMgr());
}

bool CComboBox_InputBinAndPaperInfo::IsRkqTransparency(const std::string& paperType)
{
    return paperType == "OHP" && IsOptionSelected(GetDataMgr(), "PDLKind", "RKQ");
}

void CComboBox_InputBinAndPaperInfo::FormatTraySizeText(std::u16string* text, const std::string& trayNumber)
{
    text->clear();
    std::u16string size, direction;
    if (!GetTrayPaperSizeName("PaperSize_Tray" + trayNumber, &size, GetDataMgr(), duplicateNames_) || size.empty())
        return;
    GetTrayPaperDirectionName("PaperDirection_Tray" + trayNumber, &direction, GetDataMgr());
    *text = size + u" " + direction;
}

void CComboBox_InputBinAndPaperInfo::FormatTrayTypeText(std::u16string* text, const std::string& trayNumber)
{
    text->clear();
    const std::string setting = "PaperType_Tray" + trayNumber;
    std::string option;
    if (FAILED(GetDataMgr()->GetOption(setting, &option))) option.clear();
    // This paper type takes its name from a feature's display name, not from the tray's own
    // setting, so it is handled before the ordinary lookup.
    if (IsRkqTransparency(option)) {
        if (!GetDataMgr()->GetFeatureDisplayName("OHPPaperTypeDisplayName", text)) text->clear();
        return;
    }
    GetTrayPaperTypeName(setting, text, GetDataMgr());
}

void CComboBox_InputBinAndPaperInfo::FormatTrayColorText(std::u16string* text, const std::string& trayNumber)
{
    if (!GetTrayPaperColorName("PaperColor_Tray" + trayNumber, text, GetDataMgr())) text->clear();
}

void CComboBox_InputBinAndPaperInfo::FormatAutoPaperType(std::u16string* text)
{
    text->clear();
    std::string option;
    // An unreadable type and "None" both leave the cell empty.
    if (FAILED(GetDataMgr()->GetOption("PaperType", &option)) || option == "None") return;
    if (IsRkqTransparency(option)) {
        if (!GetDataMgr()->GetFeatureDisplayName("OHPPaperTypeDisplayName", text)) text->clear();
        return;
    }
    GetTrayPaperTypeName("PaperType", text, GetDataMgr());
}

void CComboBox_InputBinAndPaperInfo::FormatAutoPaperColor(std::u16string* text)
{
    text->clear();
    std::string option;
    if (FAILED(GetDataMgr()->GetOption("PaperColor", &option)) ||
        !GetDataMgr()->GetOptionDisplayName("PaperColor", option, text))
        text->clear();
}

void CComboBox_InputBinAndPaperInfo::FormatBypassPaperType(std::u16string* text)
{
    text->clear();
    Qvpf::IDataMgr* data = GetDataMgr();
    std::string pdl;
    if (FAILED(data->GetOption("PDLKind", &pdl))) return;
    std::string feature = "BypassPaperType";
    // For this one control under "PS" the type comes from a different setting: "PaperType" while
    // the bypass is the selected bin, "OHPPaperType" otherwise. Elsewhere it is "BypassPaperType".
    if (GetName() == "CMB_D009_OHPPaperTray" && pdl == "PS") {
        std::string bin;
        if (FAILED(data->GetOption(kInputBin, &bin))) return;
        feature = bin == "Bypass" ? "PaperType" : "OHPPaperType";
    }
    std::string option;
    if (FAILED(data->GetOption(feature, &option))) option.clear();
    const bool found = IsRkqTransparency(option) ? data->GetFeatureDisplayName("OHPPaperTypeDisplayName", text)
                                                 : data->GetOptionDisplayName(feature, option, text);
    if (!found) text->clear();
    StripDelimitedPart(text, kTypeDelimiters, data, 1);
}

int CComboBox_InputBinAndPaperInfo::DialogUnitsToPixels(int units)
{
    // The width travels in the rectangle's right edge, which MapDialogRect scales by the dialog's
    // font. If the mapping fails, the units are taken as pixels.
    RECT rect{0, 0, units, 0};
    if (!MapDialogRect(GetDlgWindow(), &rect)) return units;
    return rect.right;
}

void CComboBox_InputBinAndPaperInfo::BuildTrayRows()
{
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    int nameMax = 0, sizeMax = 0, typeMax = 0, colorMax = 0;
    // One scope covers the whole loop, so the many texts share a device context and the widths
    // kept from earlier refreshes.
    CMeasureScope measuring(this);
    for (uint32_t i = 0; i < info->GetOptionCount(); ++i) {
        if (info->GetOptionState(i) == kOptionHidden) continue;
        const std::string& name = info->GetOptionName(i);
        // The name column holds the text the row shows.
        const int nameWidth = MeasureTextWidth(FormatText(info->GetOptionDisplayName(i)));
        std::u16string size, type, color;
        if (name == "Auto") {
            if (autoDetails_) {
                FormatAutoPaperType(&type);
                FormatAutoPaperColor(&color);
            }
        } else if (name == "Bypass") {
            FormatBypassPaperType(&type);
        } else if (name != "Interposer") {
            // GetTrayIndex expects a row of the list, while this loop runs over all options, so
            // the index is converted first.
            const int tray = GetTrayIndex(static_cast<int>(info->GetVisibleOptionCount(i)));
            const std::string number = tray < 0 ? std::string() : TrayNumberText(tray);
            // Not a valid tray, or a tray without settings of its own: no record, no widths.
            if (number.empty()) continue;
            FormatTraySizeText(&size, number);
            FormatTrayTypeText(&type, number);
            if (TrayHasPaperColor(tray)) FormatTrayColorText(&color, number);
        }
        nameMax = std::max(nameMax, nameWidth);
        if (!size.empty()) sizeMax = std::max(sizeMax, MeasureTextWidth(size));
        if (!type.empty()) typeMax = std::max(typeMax, MeasureTextWidth(type));
        if (!color.empty()) colorMax = std::max(colorMax, MeasureTextWidth(color));
        // Records are keyed by option name, not by row, so a lookup still works when hidden
        // options shift the rows.
        CTrayInfo& record = rows_[name];
        record.paperSize = size;
        record.paperType = type;
        record.paperColor = color;
    }
    const int pad = DialogUnitsToPixels(kColumnPad);
    nameWidth_ = nameMax + pad;
    sizeWidth_ = sizeMax + pad;
    typeWidth_ = typeMax + pad;
    colorWidth_ = colorMax + pad;
    HWND window = GetWindow();
    HDC dc = window ? GetDC(window) : nullptr;
    // This sum has to match the column edges ColumnEdges computes in the extended layout, where it
    // serves as the end of the last column.
    rowWidth_ =
        GetSystemMetrics(SM_CXSMICON) + nameWidth_ + sizeWidth_ + typeWidth_ + colorWidth_ + DirectionGap(dc) + 4;
    if (dc) ReleaseDC(window, dc);
}

void CComboBox_InputBinAndPaperInfo::RefreshWith(int flags, bool loaded)
{
    CDspInfo* info = GetDspInfo();
    HWND window = GetWindow();
    // The rows are filled without a measuring callback: their width depends on all the columns,
    // which BuildTrayRows measures below.
    if (info && window && (flags & (kRefreshRebound | kRefreshOptionsChanged)))
        FillOptionRows(this, CB_RESETCONTENT, CB_ADDSTRING);
    // The device's answers may have changed with any setting: the rows are measured again on every refresh.
    GetDuplicateTrayPaperNames(&duplicateNames_, GetDataMgr());
    // The duplicate names must be fetched before this, since the size texts are formed with them.
    // The layout, the tooltip and later drawing use the widths it sets.
    BuildTrayRows();
    COMBOBOXINFO box{};
    box.cbSize = sizeof(box);
    if (window && IsOptionSelected(GetDataMgr(), "pfsst_UseComboBoxExtension", "On") &&
        GetComboBoxInfo(window, &box)) {
        // The space runs from the field's left edge to the right edge of the arrow button, as the
        // dropped list also lies under the button.
        const int available = box.rcButton.right - box.rcItem.left;
        if (available < rowWidth_) SetDroppedLayout(rowWidth_, true);
        else SetDroppedLayout(available, false);
    }
    if (info && window) SendMessageW(window, CB_SETCURSEL, info->GetVisibleOptionCount(info->GetSelectedIndex()), 0);
    // CComboBox's own version is passed over: it would fill the list again and replace the dropped
    // width with one measured from the names alone.
    CCtrlBase::RefreshWith(flags, loaded);
    UpdateToolTipText();
}

CComboBox_InputBinAndPaperInfo::Edges CComboBox_InputBinAndPaperInfo::ColumnEdges(HDC dc, const RECT& item)
{
    Edges edges;
    edges.extension = IsOptionSelected(GetDataMgr(), "pfsst_UseComboBoxExtension", "On");
    const int gap = DirectionGap(dc);
    if (edges.extension) {
        // With an icon of 16, columns of 80, 90, 70 and 40 and a gap of 14, the row is 314 wide.
        // The direction picture is then at 100, the size at 114, the type at 204 and the colour at
        // 274, which leaves exactly 40 up to the end.
        const int name = GetSystemMetrics(SM_CXSMICON) + nameWidth_;
        edges.icon = name + 4;
        edges.size = name + gap + 4;
        edges.type = edges.size + sizeWidth_;
        edges.color = edges.type + typeWidth_;
        edges.end = rowWidth_;
    } else {
        edges.icon = DialogUnitsToPixels(kFixedIconColumn);
        edges.size = edges.icon + gap;
        edges.type = DialogUnitsToPixels(kFixedTypeColumn);
        edges.color = DialogUnitsToPixels(kFixedColorColumn);
        edges.end = item.right;
    }
    return edges;
}

void CComboBox_InputBinAndPaperInfo::DrawCell(DRAWITEMSTRUCT* item, const std::u16string& text, int left, int right)
{
    // Callers may pass a column of no width to leave a cell out; it draws nothing.
    if (text.empty() || right <= left) return;
    SetBkMode(item->hDC, TRANSPARENT);
    RECT cell = item->rcItem;
    cell.left = left;
    cell.right = right;
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &cell,
              DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS);
}

void CComboBox_InputBinAndPaperInfo::DrawItemText(DRAWITEMSTRUCT* item)
{
    const RECT whole = item->rcItem;
    CComboBox::DrawItemText(item);
    // The base method moves the left edge to indent the name. The whole rectangle is put back, so
    // the caller finds the item unchanged.
    item->rcItem = whole;
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    const uint32_t option = info->VisibleToOptionIndex(item->itemID);
    if (option >= info->GetOptionCount()) return;
    const std::string& name = info->GetOptionName(option);
    auto found = rows_.find(name);
    // A row without a record shows its name alone.
    if (found == rows_.end()) return;
    const CTrayInfo& record = found->second;
    const Edges edges = ColumnEdges(item->hDC, whole);
    if (name == "Auto") {
        if (!autoDetails_) return;
        DrawCell(item, record.paperType, edges.type, edges.color);
        DrawCell(item, record.paperColor, edges.color, edges.end);
    } else if (name == "Bypass") {
        DrawCell(item, record.paperType, edges.type, edges.end);
    } else {
        const int tray = GetTrayIndex(static_cast<int>(item->itemID));
        if (tray < 0) return;
        // In the fixed layout a tray without a paper colour gives that column to the type text.
        // The colour cell then starts where it ends and is not drawn. In the extended layout the
        // columns stay where they are, so the rows line up.
        const int colorStart = (!edges.extension && !TrayHasPaperColor(tray)) ? edges.end : edges.color;
        DrawCell(item, record.paperSize, edges.size, edges.type);
        DrawCell(item, record.paperType, edges.type, colorStart);
        DrawCell(item, record.paperColor, colorStart, edges.end);
    }
}

HICON CComboBox_InputBinAndPaperInfo::LoadFeedDirectionIcon(const std::string& direction)
{
    // The setting exchanges the two pictures, so one direction can show either of them. A
    // direction other than these two has no picture.
    const bool swapped = IsOptionSelected(GetDataMgr(), "pfsst_FeedDirection", "FB");
    int id = 0;
    if (direction == "SEF") id = swapped ? kShortEdgeIcon : kLongEdgeIcon;
    else if (direction == "LEF") id = swapped ? kLongEdgeIcon : kShortEdgeIcon;
    else return nullptr;
    return LoadLayoutIcon(GetDataMgr(), id, 0, 0);
}

void CComboBox_InputBinAndPaperInfo::DrawItemImage(DRAWITEMSTRUCT* item)
{
    DrawStateIcon(item);
    const int tray = GetTrayIndex(static_cast<int>(item->itemID));
    if (tray < 0) return;
    const std::string number = TrayNumberText(tray);
    std::string direction;
    if (number.empty() || FAILED(GetDataMgr()->GetOption("PaperDirection_Tray" + number, &direction))) return;
    HICON icon = LoadFeedDirectionIcon(direction);
    if (!icon) return;
    // A picture taller than the row stays inside it: the rows below are not painted over.
    const int saved = SaveDC(item->hDC);
    IntersectClipRect(item->hDC, item->rcItem.left, item->rcItem.top, item->rcItem.right, item->rcItem.bottom);
    ::DrawIcon(item->hDC, ColumnEdges(item->hDC, item->rcItem).icon, item->rcItem.top, icon);
    if (saved) RestoreDC(item->hDC, saved);
}

const CTrayInfo* CComboBox_InputBinAndPaperInfo::FindTrayInfo(const std::string& option) const
{
    auto found = rows_.find(option);
    return found == rows_.end() ? nullptr : &found->second;
}

void CComboBox_InputBinAndPaperInfo::AppendPadded(std::u16string* out, const std::u16string& text, int width)
{
    const int space = MeasureTextWidth(u" ");
    int blanks = 0;
    // Adding half a blank rounds to the nearest count. With a blank of 4 and a column of 80, a
    // text of 50 gets 8 blanks and one of 51 gets 7. A blank that measures 0 adds none, which
    // avoids dividing by it.
    if (space > 0) blanks = static_cast<int>((width - MeasureTextWidth(text) + 0.5 * space) / space);
    // A text wider than its column gets no blanks; the count is bounded by the column's own width.
    blanks = std::clamp(blanks, 0, std::max(width, 0));
    *out += text;
    out->append(static_cast<size_t>(blanks), u' ');
}

bool CComboBox_InputBinAndPaperInfo::GetCurrentText(std::u16string* text)
{
    text->clear();
    CDspInfo* info = GetDspInfo();
    if (!info || info->GetOptionCount() == 0) return false;
    const uint32_t selected = info->GetSelectedIndex();
    // The tooltip shows one run of text, so the columns are imitated with blanks, using the widths
    // of the last BuildTrayRows.
    AppendPadded(text, FormatText(info->GetOptionDisplayName(selected)), nameWidth_);
    // A hidden option or a tray without a row record: its name alone.
    const CTrayInfo* record = FindTrayInfo(info->GetOptionName(selected));
    if (!record) return true;
    AppendPadded(text, record->paperSize, sizeWidth_);
    AppendPadded(text, record->paperType, typeWidth_);
    AppendPadded(text, record->paperColor, colorWidth_);
    return true;
}

}  // namespace Qvui
