/*
 * Translates tray settings between numeric ids and the text options kept in a DEVMODE, in both
 * directions. Two adapters answer the same id, 4357, for the tray layout: one by position in the
 * option list, the other by the codes 1 and 2. The third serves the tray papers: each read or
 * write takes the layout and feeder, exchanges the id if the feeder asks for it, looks up the
 * option feature of the resulting slot and passes on to the method for that quantity. Calls that
 * go back through the manager must carry the requested id, because the exchange is applied again
 * on the way in.
 */
#include "framework/ddm/DdmAdpt_Tray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "framework/ddm/DdmAdptSupport.h"
#include "framework/features/Form.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr DDMID kTrayModuleId = 4357;
constexpr char kTrayComposition[] = "TrayComposition";
constexpr char kHighCapacityLayout[] = "4TrayHC";
constexpr char kStandardLayout[] = "4Tray";
constexpr char kHcfTray[] = "HCFTray";
constexpr char kOutputPaperSize[] = "OutputPaperSize";
constexpr char kUndefined[] = "*Undefined";
constexpr char kSizePrefix[] = "*Size:";

// Fixed-layout families: model number with the low four bits cleared.
constexpr uint32_t kSingleLayoutFamilies[] = {0x7C0, 0x860};

// Tray ids: each quantity has 15 slots from its first base and 5 more (slots 16 to 20) from its second.
// The rows are in the order GetIds lists the quantities.
constexpr int kFirstSlots = 15;
constexpr int kSecondSlots = 5;
struct TrayQuantityRow {
    CDdmAdpt_PaperInDevice::Quantity quantity;
    DDMID firstBase;
    DDMID secondBase;
    const char* stem;  // the feature of slot s is stem + s
};
// The id ranges of the rows must stay disjoint, because FindTraySlot takes the first range that
// holds an id. Example: 6147 lies in 6145 to 6159, so it is the size of slot 3, and 6221 lies in
// 6220 to 6224, so it is the size of slot 17.
constexpr TrayQuantityRow kTrayQuantities[] = {
    {CDdmAdpt_PaperInDevice::Quantity_Width, 6190, 6265, "PaperWidth_Tray"},
    {CDdmAdpt_PaperInDevice::Quantity_Length, 6205, 6280, "PaperLength_Tray"},
    {CDdmAdpt_PaperInDevice::Quantity_Size, 6145, 6220, "PaperSize_Tray"},
    {CDdmAdpt_PaperInDevice::Quantity_Direction, 6160, 6235, "PaperDirection_Tray"},
    {CDdmAdpt_PaperInDevice::Quantity_Type, 6175, 6250, "PaperType_Tray"},
    {CDdmAdpt_PaperInDevice::Quantity_Color, 6295, 6310, "PaperColor_Tray"},
};
// Slots 1 to 7 have the features of trays 1 to 7; slot 11 has tray 8's; the others have none.
constexpr int kLastNumberedSlot = 7;
constexpr int kEighthTraySlot = 11;

// Slot pairs that the high-capacity feeder options exchange, in both directions, for every quantity.
struct HcfPairRow {
    // The chosen "HCFTray" option under which the two slots change places.
    const char* option;
    int slotA;
    int slotB;
};
// An option may have several rows, as "HCF2A3" has, but a slot may stand in just one row per
// option. That keeps the exchange its own inverse.
constexpr HcfPairRow kHcfPairs[] = {
    {"HCF2", 17, 7},
    {"HCF1A3", 16, 7},
    {"HCF2A3", 18, 7},
    {"HCF2A3", 19, 11},
};

// Size and dimension ids of the trays that a layout does not have: trays 3 and 4 under "4TrayHC", trays 5 and
// 6 under any other layout.
constexpr DDMID kSizesMissingHighCapacity[] = {6147, 6148};
// Each of these lists must be as long as its high-capacity partner. The callers choose between the
// two with a conditional expression, and arrays of different lengths would decay to pointers
// there, which InList cannot take.
constexpr DDMID kSizesMissingStandard[] = {6149, 6150};
constexpr DDMID kDimensionsMissingHighCapacity[] = {6192, 6193, 6207, 6208};
constexpr DDMID kDimensionsMissingStandard[] = {6194, 6195, 6209, 6210};

// Size codes of the tray papers.
constexpr int kSizeNone = 0;
constexpr int kSizeFirstForms = 262;  // forms 0 to 4
constexpr int kSizeFirstFormsLast = 266;
constexpr int kSizeUndefined = 273;
constexpr int kSizeByDimensions = 275;
// The form codes have a gap: positions 0 to 4 give 262 to 266, and positions 5 to 19 give 287 to
// 301, since 282 + 5 is 287 and 282 + 19 is 301. The bounds, the offset and the count of first
// forms have to change together.
constexpr int kSizeLaterForms = 287;  // forms 5 to 19: 282 + position
constexpr int kSizeLaterFormsLast = 301;
constexpr int kLaterFormsOffset = 282;
constexpr int kFirstFormsCount = 5;
constexpr int kListedForms = 20;
constexpr int kTypeUndefined = 28;
constexpr int kColorUndefined = 0;
// Tray dimensions are kept as hundredfold numbers; a form matches a tray within this many units either way.
constexpr int kDimensionScale = 100;
constexpr int kFormTolerance = 10;

// The list is taken by reference so that its length is deduced; list elements and value must have
// exactly the same type.
template <typename T, size_t N>
bool InList(const T (&list)[N], T value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The row and slot (1 to 20) of a tray id; false for other ids.
bool FindTraySlot(DDMID id, const TrayQuantityRow** found, int* slot)
{
    for (const TrayQuantityRow& row : kTrayQuantities) {
        if (id >= row.firstBase && id < row.firstBase + kFirstSlots) {
            *found = &row;
            *slot = id - row.firstBase + 1;
            return true;
        }
        if (id >= row.secondBase && id < row.secondBase + kSecondSlots) {
            *found = &row;
            *slot = id - row.secondBase + kFirstSlots + 1;
            return true;
        }
    }
    return false;
}

// Inverse of FindTraySlot for slots 1 to 20; the slot is not checked. For the size row, slot 7
// gives 6145 + 7 - 1 = 6151 and slot 17 gives 6220 + 17 - 15 - 1 = 6221.
DDMID TrayId(const TrayQuantityRow& row, int slot)
{
    return static_cast<DDMID>(slot <= kFirstSlots ? row.firstBase + slot - 1
                                                  : row.secondBase + slot - kFirstSlots - 1);
}

// The first row is a fallback for a quantity without a row; the callers ask for width, length and
// size, which all have one.
const TrayQuantityRow& QuantityRow(CDdmAdpt_PaperInDevice::Quantity quantity)
{
    for (const TrayQuantityRow& row : kTrayQuantities)
        if (row.quantity == quantity) return row;
    return kTrayQuantities[0];
}

// False means that there is no form database; a true answer can still come with an empty list.
// Reading and writing of form codes both count positions in this same enumeration, so its flags
// must stay the same for both.
bool ListForms(CDeviceModelMgr* manager, std::vector<FormRecord>* forms)
{
    CForm* database = CForm::GetInstance(manager);
    if (!database) return false;
    database->EnumForms(forms, kEnumCommonForms | kEnumLocalForms, /*remaining=*/false);
    return true;
}

// The first option of the feature (other than skip) whose "*DdmMap:" number is the value.
bool FindOptionByNumber(CDeviceModelMgr* manager, const char* feature, int value, const char* skip,
                        std::string* found)
{
    std::vector<std::string> options;
    if (!ListDdmOptions(manager, feature, &options)) return false;
    for (const std::string& option : options) {
        int number = 0;
        // The skipped option is passed over even if its number matches, so that a later option
        // with the same number can still be found.
        if (skip && option == skip) continue;
        if (!GetOptionDdmNumber(manager, feature, option, &number) || number != value) continue;
        *found = option;
        return true;
    }
    return false;
}

// The mask drops the low four bits and everything above bit 15, so 0x7C5 becomes 0x7C0 and belongs
// to the first family. The table entries must therefore end in a zero digit.
bool IsSingleLayoutFamily(uint32_t model) { return InList(kSingleLayoutFamilies, model & 0xFFF0); }

}  // namespace

// CDdmAdpt_TrayModuleSelect ----------------------------------------------------------------------------------------

CDdmAdpt_TrayModuleSelect::CDdmAdpt_TrayModuleSelect(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_TrayModuleSelect::GetIds(std::vector<DDMID>* ids) { ids->push_back(kTrayModuleId); }

bool CDdmAdpt_TrayModuleSelect::GetValueList(DDMID id, std::vector<int>* values)
{
    std::vector<std::string> options;
    if (!values || id != kTrayModuleId || !ListDdmOptions(Manager(), kTrayComposition, &options)) return false;
    // The values are positions from 0, so their meaning depends on the order of the options. They
    // are appended to what the caller already has in the list.
    for (size_t i = 0; i < options.size(); ++i) values->push_back(static_cast<int>(i));
    return true;
}

HRESULT CDdmAdpt_TrayModuleSelect::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    if (id != kTrayModuleId) return E_FAIL;
    *value = 0;
    std::string layout;
    std::vector<std::string> options;
    if (FAILED(ReadOption(devmode, size, kTrayComposition, &layout)) ||
        !ListDdmOptions(Manager(), kTrayComposition, &options))
        return E_FAIL;
    auto found = std::find(options.begin(), options.end(), layout);
    // A stored layout that is not among the options has no position, so the read fails, with the
    // value left at 0.
    if (found == options.end()) return E_FAIL;
    *value = static_cast<int>(found - options.begin());
    return S_OK;
}

HRESULT CDdmAdpt_TrayModuleSelect::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    std::vector<std::string> options;
    if (id != kTrayModuleId || !ListDdmOptions(Manager(), kTrayComposition, &options)) return E_FAIL;
    // The negative check comes first, because the cast would turn a negative value into a huge
    // index. With three options, 0 to 2 are accepted and 3 is refused.
    if (value < 0 || static_cast<size_t>(value) >= options.size()) return E_FAIL;
    return WriteOption(devmode, size, kTrayComposition, options[static_cast<size_t>(value)].c_str());
}

// CDdmAdpt_TrayModuleSelect_Kisyu ----------------------------------------------------------------------------------

CDdmAdpt_TrayModuleSelect_Kisyu::CDdmAdpt_TrayModuleSelect_Kisyu(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_TrayModuleSelect_Kisyu::GetIds(std::vector<DDMID>* ids) { ids->push_back(kTrayModuleId); }

bool CDdmAdpt_TrayModuleSelect_Kisyu::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kTrayModuleId) return false;
    values->push_back(1);
    // No devmode is at hand for a value list, so the model number is asked for without one.
    if (!IsSingleLayoutFamily(ReadDdmModelNumber(Manager(), nullptr, 0))) values->push_back(2);
    return true;
}

HRESULT CDdmAdpt_TrayModuleSelect_Kisyu::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    if (id != kTrayModuleId) return E_FAIL;
    // The layout is read only on models outside the single-layout families. An unreadable layout
    // or one other than "4TrayHC" counts as 1, so this read does not fail for the right id.
    std::string layout;
    *value = !IsSingleLayoutFamily(ReadDdmModelNumber(Manager(), devmode, size)) &&
                     SUCCEEDED(ReadOption(devmode, size, kTrayComposition, &layout)) && layout == kHighCapacityLayout
                 ? 2
                 : 1;
    return S_OK;
}

HRESULT CDdmAdpt_TrayModuleSelect_Kisyu::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kTrayModuleId || (value != 1 && value != 2)) return E_FAIL;
    // A single-layout model has only the standard layout, whatever is asked for.
    const bool highCapacity = value == 2 && !IsSingleLayoutFamily(ReadDdmModelNumber(Manager(), devmode, size));
    return WriteListedOption(this, Manager(), devmode, size, kTrayComposition,
                             highCapacity ? kHighCapacityLayout : kStandardLayout);
}

// CDdmAdpt_PaperInDevice -------------------------------------------------------------------------------------------

CDdmAdpt_PaperInDevice::CDdmAdpt_PaperInDevice(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

// Lists 120 ids, slot by slot with all six quantities together: 6190, 6205, 6145, 6160, 6175,
// 6295, then 6191 and so on. The second ranges follow after slot 15.
void CDdmAdpt_PaperInDevice::GetIds(std::vector<DDMID>* ids)
{
    for (int k = 0; k < kFirstSlots; ++k)
        for (const TrayQuantityRow& row : kTrayQuantities) ids->push_back(static_cast<DDMID>(row.firstBase + k));
    for (int k = 0; k < kSecondSlots; ++k)
        for (const TrayQuantityRow& row : kTrayQuantities) ids->push_back(static_cast<DDMID>(row.secondBase + k));
}

// Succeeds for whatever id is given but adds no values, so a caller gets an empty list and not a
// failure.
bool CDdmAdpt_PaperInDevice::GetValueList(DDMID, std::vector<int>* values) { return values != nullptr; }

// Applying the exchange twice gives the first id back. With "HCF2", 6221 (size, slot 17) becomes
// 6151 (slot 7) and 6151 becomes 6221. Ids outside the table, and options without a matching row,
// leave the id as it is.
DDMID CDdmAdpt_PaperInDevice::RemapHcfTrayId(DDMID id, const std::string& hcfOption)
{
    const TrayQuantityRow* row = nullptr;
    int slot = 0;
    if (!FindTraySlot(id, &row, &slot)) return id;
    for (const HcfPairRow& pair : kHcfPairs) {
        // The loop goes on after a row of the right option whose slots do not match, since
        // "HCF2A3" has a second row for slots 19 and 11.
        if (hcfOption != pair.option) continue;
        if (slot == pair.slotA) return TrayId(*row, pair.slotB);
        if (slot == pair.slotB) return TrayId(*row, pair.slotA);
    }
    return id;
}

// Tells two cases apart: Quantity_None for an id that is no tray id, and a real quantity with an
// empty feature for a slot without a tray, such as 8 or 12. Size slot 3 gives "PaperSize_Tray3",
// and size slot 11 gives "PaperSize_Tray8".
CDdmAdpt_PaperInDevice::Quantity CDdmAdpt_PaperInDevice::LookupTrayPaperId(DDMID id, std::string* feature)
{
    feature->clear();
    const TrayQuantityRow* row = nullptr;
    int slot = 0;
    if (!FindTraySlot(id, &row, &slot)) return Quantity_None;
    if (slot <= kLastNumberedSlot) *feature = row->stem + std::to_string(slot);
    else if (slot == kEighthTraySlot) *feature = row->stem + std::string("8");
    return row->quantity;
}

void CDdmAdpt_PaperInDevice::ReadLayout(PDEVMODEW devmode, DWORD size, bool* highCapacity, int* feederKind,
                                        std::string* hcfOption)
{
    std::string layout;
    *highCapacity = SUCCEEDED(ReadOption(devmode, size, kTrayComposition, &layout)) && layout == kHighCapacityLayout;
    std::vector<std::string> feeders;
    *feederKind = 0;
    hcfOption->clear();
    // Without feeder options the kind stays 0 and the callers leave out the exchange. Otherwise
    // the kind depends on which options are offered, while hcfOption receives the one that is
    // chosen.
    if (!ListDdmOptions(Manager(), kHcfTray, &feeders) || feeders.empty()) return;
    *feederKind = Contains(feeders, "HCF2") || Contains(feeders, "HCF2A3") ? 2 : 1;
    ReadOption(devmode, size, kHcfTray, hcfOption);
}

HRESULT CDdmAdpt_PaperInDevice::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    bool highCapacity = false;
    int feederKind = 0;
    std::string hcfOption, feature;
    ReadLayout(devmode, size, &highCapacity, &feederKind, &hcfOption);
    // From here on the read works with the exchanged id, because the lists of missing trays and
    // the limits on existing trays are about the tray that is really meant.
    const DDMID tray = feederKind != 0 ? RemapHcfTrayId(id, hcfOption) : id;
    switch (LookupTrayPaperId(tray, &feature)) {
    case Quantity_Size: return GetTraySizeValue(devmode, size, tray, feature, highCapacity, feederKind, value);
    case Quantity_Direction: return GetTrayDirectionValue(devmode, size, feature, value);
    case Quantity_Type: return GetTrayTypeValue(devmode, size, feature, "PaperType", kTypeUndefined, value);
    case Quantity_Width:
    case Quantity_Length: return GetTrayDimensionValue(devmode, size, tray, feature, highCapacity, value);
    case Quantity_Color: return GetTrayTypeValue(devmode, size, feature, "PaperColor", kColorUndefined, value);
    case Quantity_None: break;
    }
    return E_FAIL;
}

HRESULT CDdmAdpt_PaperInDevice::GetTraySizeValue(PDEVMODEW devmode, DWORD size, DDMID id, const std::string& feature,
                                                 bool highCapacity, int feederKind, int* value)
{
    *value = kSizeNone;
    // A slot without a tray reads as 0 with success; a write to the same slot answers S_FALSE.
    if (feature.empty()) return S_OK;
    // This check comes before the stored text is read, so text left in a tray that the layout
    // lacks is not reported. Under "4TrayHC", 6147 reads as 273 whatever is stored.
    if (InList(highCapacity ? kSizesMissingHighCapacity : kSizesMissingStandard, id)) {
        *value = kSizeUndefined;
        return S_OK;
    }
    // A tray that holds nothing readable holds no paper.
    std::string paper;
    if (FAILED(ReadOption(devmode, size, feature.c_str(), &paper))) return S_OK;
    std::vector<std::string> outputs;
    if (ListDdmOptions(Manager(), kOutputPaperSize, &outputs) && Contains(outputs, paper)) {
        if (GetOptionDdmNumber(Manager(), kOutputPaperSize, paper, value)) return S_OK;
        // A form: its place among the shared forms, for the first 20 of them.
        *value = kSizeByDimensions;
        std::vector<FormRecord> forms;
        if (!ListForms(Manager(), &forms)) return S_OK;
        const std::u16string wide = Utf8ToWide(paper);
        // The position counts every form in the list, but only a common form may match, by
        // internal name or by form name. A match at position 3 gives 265 and at position 6 gives
        // 288; a local form, or one beyond the first 20, stays at 275.
        for (size_t i = 0; i < forms.size() && i < static_cast<size_t>(kListedForms); ++i) {
            const FormRecord& form = forms[i];
            if (form.storeType != FormStoreType_Common || (form.internalName != paper && form.formName != wide))
                continue;
            const int position = static_cast<int>(i);
            *value = position < kFirstFormsCount ? kSizeFirstForms + position : kLaterFormsOffset + position;
            break;
        }
        return S_OK;
    }
    // Text in the form SetTraySizeValue makes when no form fits; the two numbers are not read
    // here, as the caller gets them from the width and length ids.
    if (paper.compare(0, sizeof kSizePrefix - 1, kSizePrefix) == 0) {
        *value = kSizeByDimensions;
        return S_OK;
    }
    // Trays the printer has (by its feeders) report an unknown paper as undefined; others as none.
    const DDMID limit = feederKind == 0 ? 6151 : 6152;
    // Slots 1 to 6 count as existing without a feeder, slot 7 (6151) once feeder options are
    // offered, and slot 11 (6155) only for feeder kind 2.
    const bool exists = id < limit || (feederKind == 2 && id == 6155);
    *value = exists ? kSizeUndefined : kSizeNone;
    return S_OK;
}

HRESULT CDdmAdpt_PaperInDevice::GetTrayDirectionValue(PDEVMODEW devmode, DWORD size, const std::string& feature,
                                                      int* value)
{
    *value = 0;
    if (feature.empty()) return S_OK;
    std::string feed, direction;
    // "FB" swaps the two codes: "SEF" reads as 2 normally and as 1 under "FB".
    // SetTrayDirectionValue makes the same swap, and the two must stay in step or a written value
    // would read back as the other one. An unreadable feed direction counts as not swapped.
    const bool reversed = SUCCEEDED(ReadOption(devmode, size, "pfsst_FeedDirection", &feed)) && feed == "FB";
    if (HRESULT hr = ReadOption(devmode, size, feature.c_str(), &direction); FAILED(hr)) return hr;
    if (direction == "SEF") *value = reversed ? 1 : 2;
    else if (direction == "LEF") *value = reversed ? 2 : 1;
    return S_OK;
}

HRESULT CDdmAdpt_PaperInDevice::GetTrayTypeValue(PDEVMODEW devmode, DWORD size, const std::string& feature,
                                                 const char* optionFeature, int undefined, int* value)
{
    *value = 0;
    if (feature.empty()) return S_OK;
    std::string text;
    std::vector<std::string> options;
    HRESULT hr = ReadOption(devmode, size, feature.c_str(), &text);
    // Serves both type and colour. Text that is a listed option must also have a number, or the
    // read fails; empty or unlisted text gives the undefined code.
    if (SUCCEEDED(hr) && !text.empty() && ListDdmOptions(Manager(), optionFeature, &options) &&
        Contains(options, text))
        return GetOptionDdmNumber(Manager(), optionFeature, text, value) ? S_OK : E_FAIL;
    *value = undefined;
    // If the option could not be read, the undefined code is set and the failure is still
    // returned.
    return hr;
}

HRESULT CDdmAdpt_PaperInDevice::GetTrayDimensionValue(PDEVMODEW devmode, DWORD size, DDMID id,
                                                      const std::string& feature, bool highCapacity, int* value)
{
    *value = 0;
    if (feature.empty() || InList(highCapacity ? kDimensionsMissingHighCapacity : kDimensionsMissingStandard, id))
        return S_OK;
    std::string text;
    if (HRESULT hr = ReadOption(devmode, size, feature.c_str(), &text); FAILED(hr)) return hr;
    int32_t number = 0;
    // Text that is not a number leaves 0 with success. Otherwise the hundredfold is undone with
    // the rest cut off: "29700" gives 297 and "21050" gives 210.
    if (ParseSigned(text.c_str(), &number)) *value = number / kDimensionScale;
    return S_OK;
}

HRESULT CDdmAdpt_PaperInDevice::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    bool highCapacity = false;
    int feederKind = 0;
    std::string hcfOption, feature;
    ReadLayout(devmode, size, &highCapacity, &feederKind, &hcfOption);
    const DDMID tray = feederKind != 0 ? RemapHcfTrayId(id, hcfOption) : id;
    const Quantity quantity = LookupTrayPaperId(tray, &feature);
    // The order matters: an id that is no tray id fails, while a known slot without a tray is
    // merely left undone.
    if (quantity == Quantity_None) return E_FAIL;
    if (feature.empty()) return S_FALSE;  // a slot without a tray: nothing to store
    switch (quantity) {
    // The feature already belongs to the exchanged tray, but size and dimensions also get the
    // requested id, because they call the manager again and that call makes the exchange itself.
    // Passing the exchanged id would undo the exchange and reach the other tray.
    case Quantity_Size: return SetTraySizeValue(devmode, size, id, feature, value);
    case Quantity_Direction: return SetTrayDirectionValue(devmode, size, feature, value);
    case Quantity_Type: return SetTrayTypeValue(devmode, size, feature, value);
    case Quantity_Width:
    case Quantity_Length: return SetTrayDimensionValue(devmode, size, id, feature, value);
    case Quantity_Color: return SetTrayColorValue(devmode, size, feature, value);
    case Quantity_None: break;
    }
    return E_FAIL;
}

HRESULT CDdmAdpt_PaperInDevice::SetTraySizeValue(PDEVMODEW devmode, DWORD size, DDMID requested,
                                                 const std::string& feature, int value)
{
    std::string paper;
    if (value == kSizeByDimensions) {
        // The tray's own dimensions, through the requested id so that the same feeder exchange applies.
        const TrayQuantityRow* row = nullptr;
        int slot = 0;
        // The result needs no check: SetValue has already found the quantity of the exchanged id,
        // and the exchange turns only tray ids into tray ids.
        FindTraySlot(requested, &row, &slot);
        int width = 0, length = 0;
        if (FAILED(ReadDdmValue(Manager(), devmode, size, TrayId(QuantityRow(Quantity_Width), slot), &width)))
            width = 0;
        if (FAILED(ReadDdmValue(Manager(), devmode, size, TrayId(QuantityRow(Quantity_Length), slot), &length)))
            length = 0;
        // The form size is brought down to tray units first. A form width of 21000 becomes 210 and
        // matches tray widths from 200 to 220; 221 is too far off. The subtraction is done in 64
        // bits so that it cannot overflow.
        auto near = [](int32_t formSize, int traySize) {
            return std::llabs(static_cast<long long>(formSize / kDimensionScale) - traySize) <= kFormTolerance;
        };
        std::vector<FormRecord> forms;
        if (ListForms(Manager(), &forms)) {
            // Local forms take part as well as common ones. The first form that fits, upright or
            // turned, is taken, even if a later one is nearer.
            for (const FormRecord& form : forms) {
                if ((near(form.width, width) && near(form.length, length)) ||
                    (near(form.width, length) && near(form.length, width))) {
                    paper = form.internalName;
                    break;
                }
            }
        }
        if (paper.empty()) {
            // The shorter side is written first, so both orientations give the same text: width
            // 297 and length 210 become "*Size:21000,29700". The multiplication is done in 64
            // bits.
            const long long shorter = std::min(width, length), longer = std::max(width, length);
            paper = kSizePrefix + std::to_string(shorter * kDimensionScale) + "," +
                    std::to_string(longer * kDimensionScale);
        }
    } else if ((value >= kSizeFirstForms && value <= kSizeFirstFormsLast) ||
               (value >= kSizeLaterForms && value <= kSizeLaterFormsLast)) {
        // Turns the code back into a list position: 265 gives 265 - 262 = 3, and 288 gives 288 -
        // 282 = 6.
        const size_t position =
            static_cast<size_t>(value <= kSizeFirstFormsLast ? value - kSizeFirstForms : value - kLaterFormsOffset);
        std::vector<FormRecord> forms;
        // A form that does not exist names no paper.
        if (!ListForms(Manager(), &forms) || position >= forms.size()) return E_FAIL;
        paper = forms[position].internalName;
    } else if (value == kSizeUndefined) {
        paper = kUndefined;
    } else if (value == kSizeNone) {
        // Code 0 has no paper text that could be stored, so the tray's option is not written here
        // and the shared helper gives the answer.
        return AnswerUnchangedWrite(this, devmode, size, requested, value);
    } else if (!FindOptionByNumber(Manager(), kOutputPaperSize, value, "SameAsPaperSize", &paper)) {
        return E_FAIL;
    }
    return WriteOption(devmode, size, feature.c_str(), paper.c_str());
}

HRESULT CDdmAdpt_PaperInDevice::SetTrayDirectionValue(PDEVMODEW devmode, DWORD size, const std::string& feature,
                                                      int value)
{
    std::string feed;
    const bool reversed = SUCCEEDED(ReadOption(devmode, size, "pfsst_FeedDirection", &feed)) && feed == "FB";
    const char* direction = nullptr;
    switch (value) {
    // Code 0 is stored as "*Undefined", which is neither "SEF" nor "LEF" and so reads back as 0.
    case 0: direction = kUndefined; break;
    case 1: direction = reversed ? "SEF" : "LEF"; break;
    case 2: direction = reversed ? "LEF" : "SEF"; break;
    default: return E_FAIL;
    }
    return WriteOption(devmode, size, feature.c_str(), direction);
}

HRESULT CDdmAdpt_PaperInDevice::SetTrayTypeValue(PDEVMODEW devmode, DWORD size, const std::string& feature, int value)
{
    std::string type;
    // The undefined code is handled before the search, so it is stored as "*Undefined" even if an
    // option has the number 28. "PaperType" is searched first and wins when "BypassPaperType" has
    // the same number.
    if (value == kTypeUndefined) type = kUndefined;
    else if (!FindOptionByNumber(Manager(), "PaperType", value, nullptr, &type) &&
             !FindOptionByNumber(Manager(), "BypassPaperType", value, nullptr, &type))
        return E_FAIL;
    return WriteOption(devmode, size, feature.c_str(), type.c_str());
}

HRESULT CDdmAdpt_PaperInDevice::SetTrayDimensionValue(PDEVMODEW devmode, DWORD size, DDMID requested,
                                                      const std::string& feature, int value)
{
    // Values from 0 to 21474836 pass the two checks; the largest gives the text "2147483600",
    // which still fits in 32 bits.
    if (value < 0) return E_FAIL;
    // The tray's text is read back as a 32-bit number: a dimension whose text would not read is refused.
    if (value > INT32_MAX / kDimensionScale) return E_INVALIDARG;
    const std::string text = std::to_string(static_cast<long long>(value) * kDimensionScale);
    // The new dimension must be stored before the size is made again, because SetTraySizeValue
    // reads width and length back through the manager.
    if (HRESULT hr = WriteOption(devmode, size, feature.c_str(), text.c_str()); FAILED(hr)) return hr;
    // A size given by its dimensions follows them: the tray's "*Size:" text (or the form it matches) is made
    // again. The size id is the requested tray's, so that the feeder exchange leads to the same tray.
    const TrayQuantityRow* row = nullptr;
    int slot = 0;
    if (!FindTraySlot(requested, &row, &slot)) return S_OK;
    const DDMID sizeId = TrayId(QuantityRow(Quantity_Size), slot);
    int current = 0;
    // Only a size that reads as 275 is made again; a numbered paper, a form with its own code or
    // an undefined size stays as stored. With a length of 300, changing the width from 250 to 240
    // turns "*Size:25000,30000" into "*Size:24000,30000" if no form fits. The answer is then that
    // of the size write, though the dimension is already stored.
    if (SUCCEEDED(ReadDdmValue(Manager(), devmode, size, sizeId, &current)) && current == kSizeByDimensions)
        return Manager()->SetDdmValue(devmode, size, sizeId, kSizeByDimensions);
    return S_OK;
}

HRESULT CDdmAdpt_PaperInDevice::SetTrayColorValue(PDEVMODEW devmode, DWORD size, const std::string& feature,
                                                  int value)
{
    std::string color;
    // A number that no "PaperColor" option has is refused before anything is written, so the
    // stored colour stays.
    if (!FindOptionByNumber(Manager(), "PaperColor", value, nullptr, &color)) return E_FAIL;
    return WriteOption(devmode, size, feature.c_str(), color.c_str());
}

}  // namespace Qvpf
