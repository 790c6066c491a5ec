/*
 * Lists the papers in the device's trays as menu items and applies the chosen one to the settings.
 * Setup fixes the feature names, loads the ambiguous size names, reads one row per usable tray and
 * then adds one item per row. Items and rows stay in the same order, so an id minus the first id
 * is the row's index. The items also point to the texts inside the rows, so the rows must not
 * change once the items exist. Applying a row sets custom dimensions first where needed, then
 * size, type and colour.
 */
#include "ui/controls/MenuItems_PaperInDevice.h"

#include <algorithm>
#include <memory>

#include "framework/constraints/CstOptionsInfo.h"
#include "framework/model/IDataMgr.h"
#include "qvplatform/PaperUnits.h"
#include "ui/controls/TrayTexts.h"

namespace Qvui {
namespace {

constexpr int kHiddenLevel = 10;
// Papers using an option at the hidden level get no row, while those using one at this level are
// listed but greyed.
constexpr int kDimmedLevel = 9;
constexpr int kMaxTrayNumber = 99;
constexpr char kUndefined[] = "*Undefined";

}  // namespace

void CMenuItems_PaperInDevice::Setup()
{
    // Once: the items point into the rows, which a second reading would replace.
    if (ItemCount() != 0 || !IsBidiCommunicationEnabled(GetDataMgr())) return;
    // The names and the duplicate list must be set before the rows are read, because the item
    // texts are made from them.
    SetFeatureNames();
    GetDuplicateTrayPaperNames(&duplicateNames_, GetDataMgr());
    LoadTrayRows();
    BuildItems();
}

void CMenuItems_PaperInDevice::SetFeatureNames()
{
    sizeFeature_ = "PaperSize";
    typeFeature_ = "PaperType";
    colorFeature_ = "PaperColor";
}

void CMenuItems_PaperInDevice::CollectOptionsAtLevel(const std::string& feature, std::vector<std::string>* options,
                                                     int level)
{
    Qvpf::CCstOptionsInfo states;
    if (!GetDataMgr()->CollectOptionStates(nullptr, 0, feature, &states)) return;
    // The level must match exactly, so a hidden option does not turn up in the dimmed list. When
    // the states cannot be read, the list stays as it was.
    for (const auto& entry : states.GetList())
        if (entry.level == level) options->push_back(entry.option);
}

bool CMenuItems_PaperInDevice::ListContains(const std::string& option, const std::vector<std::string>& options)
{
    return std::find(options.begin(), options.end(), option) != options.end();
}

bool CMenuItems_PaperInDevice::UsesListedOption(const TrayPaperRow& row, const std::vector<std::string>& sizes,
                                                const std::vector<std::string>& types,
                                                const std::vector<std::string>& colors)
{
    // One listed part is enough to hide or dim the whole paper.
    return ListContains(row.paperSize, sizes) || ListContains(row.paperType, types) ||
           ListContains(row.paperColor, colors);
}

void CMenuItems_PaperInDevice::LoadTrayRows()
{
    rows_.clear();
    std::vector<std::string> bins, hiddenBins, hiddenSizes, hiddenTypes, hiddenColors;
    if (FAILED(GetDataMgr()->EnumOptions("InputBin", &bins, 0))) return;
    CollectOptionsAtLevel("InputBin", &hiddenBins, kHiddenLevel);
    CollectOptionsAtLevel(sizeFeature_, &hiddenSizes, kHiddenLevel);
    CollectOptionsAtLevel(typeFeature_, &hiddenTypes, kHiddenLevel);
    CollectOptionsAtLevel(colorFeature_, &hiddenColors, kHiddenLevel);
    int position = 1;
    for (const std::string& bin : bins) {
        if (bin == "Auto" || bin == "Auto_Type_Color" || ListContains(bin, hiddenBins)) continue;
        // The position advances for Bypass and for trays rejected further down, but not for the
        // bins skipped above. With Auto, A, Bypass and B, A is at position 1 and B at 3.
        const int tray = GetTrayNumber(GetDataMgr(), position++);
        if (bin == "Bypass") continue;
        TrayPaperRow row;
        if (!ReadTrayRow(tray, &row) || UsesListedOption(row, hiddenSizes, hiddenTypes, hiddenColors)) continue;
        // Trays whose texts are equal share one item, and the first in bin order supplies the
        // paper.
        const bool seen = std::any_of(rows_.begin(), rows_.end(),
                                      [&row](const TrayPaperRow& taken) { return taken.itemText == row.itemText; });
        if (!seen) rows_.push_back(std::move(row));
    }
}

std::string CMenuItems_PaperInDevice::MakeTrayKey(const std::string& prefix, int trayNumber)
{
    return prefix + std::to_string(trayNumber);
}

bool CMenuItems_PaperInDevice::ReadTrayRow(int trayNumber, TrayPaperRow* row)
{
    // A tray number of more than two digits names no tray setting: the tray is left out, never cut to another.
    if (trayNumber < 1 || trayNumber > kMaxTrayNumber) return false;
    Qvpf::IDataMgr* data = GetDataMgr();
    // A tray needs all three settings; a missing or empty one leaves it out.
    for (auto [prefix, value] :
         {std::pair{"PaperSize_Tray", &row->paperSize}, std::pair{"PaperColor_Tray", &row->paperColor},
          std::pair{"PaperType_Tray", &row->paperType}})
        if (FAILED(data->GetOption(MakeTrayKey(prefix, trayNumber), value)) || value->empty()) return false;
    // A custom size arrives as a "*Size:" value. Its dimensions move into the row and the size
    // becomes the option "SpecifySize", which the level checks, the selection test and
    // ApplyTrayPaper work with.
    if (row->paperSize.rfind("*Size:", 0) == 0) {
        int64_t width = 0, length = 0;
        if (!ParseTraySize(row->paperSize, &width, &length)) return false;
        row->width = static_cast<int32_t>(width);
        row->length = static_cast<int32_t>(length);
        row->paperSize = "SpecifySize";
    }
    row->itemText.clear();
    std::u16string part;
    if (GetPaperSizeText(*row, &part)) row->itemText = part;
    // Colour comes before type, as in "A4, White, Plain". A part without a text is left out along
    // with its comma.
    for (bool color : {true, false}) {
        const bool found = color ? GetPaperColorText(row->paperColor, &part)
                                 : GetPaperTypeText(row->paperType, &part);
        if (!found) continue;
        if (!row->itemText.empty()) row->itemText += u", ";
        row->itemText += part;
    }
    return IsRowDefined(*row);
}

bool CMenuItems_PaperInDevice::IsRowDefined(const TrayPaperRow& row)
{
    // A tray with even one undefined part describes no paper that could be applied.
    return row.paperSize != kUndefined && row.paperColor != kUndefined && row.paperType != kUndefined;
}

bool CMenuItems_PaperInDevice::GetPaperSizeText(const TrayPaperRow& row, std::u16string* text)
{
    text->clear();
    if (row.paperSize == "SpecifySize") return FormatCustomPaperSize(GetDataMgr(), row.width, row.length, text);
    std::u16string name;
    // A size whose name is "unknown" counts as having no text, so the row's text starts with the
    // next part found.
    if (!GetDataMgr()->GetOptionDisplayName(sizeFeature_, row.paperSize, &name) || name == u"unknown") return false;
    *text = PickPaperSizeName(GetDataMgr(), name, duplicateNames_);
    return true;
}

bool CMenuItems_PaperInDevice::GetPaperTypeText(const std::string& type, std::u16string* text)
{
    return GetPaperOptionText(GetDataMgr(), typeFeature_, type, true, text);
}

bool CMenuItems_PaperInDevice::GetPaperColorText(const std::string& color, std::u16string* text)
{
    return GetPaperOptionText(GetDataMgr(), colorFeature_, color, false, text);
}

void CMenuItems_PaperInDevice::BuildItems()
{
    std::vector<std::string> sizes, types, colors;
    CollectOptionsAtLevel(sizeFeature_, &sizes, kDimmedLevel);
    CollectOptionsAtLevel(typeFeature_, &types, kDimmedLevel);
    CollectOptionsAtLevel(colorFeature_, &colors, kDimmedLevel);
    for (TrayPaperRow& row : rows_) {
        // Dimmed and checked can combine: the current paper keeps its check mark even when it
        // cannot be chosen.
        UINT state = UsesListedOption(row, sizes, types, colors) ? StateToMenuState(kStateDimmed) : 0;
        if (IsTrayPaperSelected(row)) state |= StateToMenuState(kStateChecked);
        // Each row uses exactly one id, and stopping at the first refusal keeps ids and row
        // indexes in step.
        if (!AddItem(kItemMask, MFT_STRING, state, row.itemText.data())) return;
    }
}

bool CMenuItems_PaperInDevice::IsTrayPaperSelected(const TrayPaperRow& row)
{
    Qvpf::IDataMgr* data = GetDataMgr();
    if (!IsOptionSelected(data, sizeFeature_, row.paperSize) ||
        !IsOptionSelected(data, typeFeature_, row.paperType) ||
        !IsOptionSelected(data, colorFeature_, row.paperColor))
        return false;
    // Custom papers share one size option, so only their dimensions tell them apart. They are
    // converted just as ApplyTrayPaper converts them, so a paper that was applied compares equal.
    if (row.paperSize != "SpecifySize") return true;
    int width = 0, length = 0;
    return SUCCEEDED(data->GetOption("CustomPageWidth", &width)) &&
           SUCCEEDED(data->GetOption("CustomPageLength", &length)) && width == qvp::MicronsToTenths(row.width) &&
           length == qvp::MicronsToTenths(row.length);
}

bool CMenuItems_PaperInDevice::OnMenuCommand(uint32_t id)
{
    if (!CMenuEntry::OnMenuCommand(id)) return false;
    const uint32_t index = id - GetFirstCommandId();
    // A refused paper returns false, so the menu reports the choice as not handled.
    return index < rows_.size() && ApplyTrayPaper(rows_[index]);
}

bool CMenuItems_PaperInDevice::SelectFeatureOption(const std::string& feature, const std::string& option)
{
    return GetDataMgr()->SolveConstraintAction(feature, option, GetDataMgr()->GetCstHandler());
}

bool CMenuItems_PaperInDevice::ApplyTrayPaper(const TrayPaperRow& row)
{
    Qvpf::IDataMgr* data = GetDataMgr();
    // Half a paper is no paper: a refusal puts back everything the choice changed, the engine's consequences too.
    std::unique_ptr<Qvpf::SettingsSnapshot> before(data->CreateSettingsSnapshot());
    bool applied = true;
    // The dimensions are set before the size option, so they are in place when the engine handles
    // "SpecifySize".
    if (row.paperSize == "SpecifySize")
        applied = SUCCEEDED(data->SetOption("CustomPageWidth", qvp::MicronsToTenths(row.width))) &&
                  SUCCEEDED(data->SetOption("CustomPageLength", qvp::MicronsToTenths(row.length)));
    // The chain stops at the first refusal, so later features are not tried before the settings
    // are put back.
    applied = applied && SelectFeatureOption(sizeFeature_, row.paperSize) &&
              SelectFeatureOption(typeFeature_, row.paperType) && SelectFeatureOption(colorFeature_, row.paperColor);
    if (!applied && before) data->ApplySettingsSnapshot(*before);
    return applied;
}

}  // namespace Qvui
