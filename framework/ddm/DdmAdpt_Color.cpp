/*
 * Maps numbered colour and print quality values onto the options of the model's features. Each
 * read or write first checks the id and, for a write, the value; it then reads or writes keywords
 * through the manager or the base class helpers and translates them with a small table or rule.
 * Some numbers depend on other settings as well: the page-description kind picks the feature
 * behind temperature and gamma, the model number can turn gradation round, and the object
 * adjustment summary is computed from other numbered values. Settings are read afresh on each
 * call, but whether the negative image id is listed is settled at construction.
 */
#include "framework/ddm/DdmAdpt_Color.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr DDMID kColorTemperatureId = 287;
constexpr DDMID kGammaId = 288;
constexpr DDMID kIcmModeId = 293;
constexpr DDMID kTonerSaveId = 1320;
constexpr DDMID kTonerSaveLevelId = 29199;
constexpr DDMID kNegativeImageId = 29215;
constexpr DDMID kGradationId = 1366;
constexpr DDMID kModelIdId = 5137;
constexpr DDMID kAdjustObjectId = 273;
constexpr DDMID kAdjustPerObjectId = 1314;
constexpr DDMID kProfileUsedId = 1304;
constexpr DDMID kMonitorProfileId = 1305;

// The position in each table is the number handed out, so the order is part of the interface:
// "6500K" is 1 and "Dark" is 3. Inserting a keyword before the end would shift the numbers after
// it.
constexpr PCSTR kColorTemperatures[] = {"5000K", "6500K", "9300K"};
constexpr PCSTR kGammas[] = {"Lightest", "Light", "Standard", "Dark", "Darkest"};

// The feature of the variant that the page-description kind selects.
std::string VariantFeature(PCSTR pdlKind, const char* stem)
{
    // Under "PS" the stem "GammaCorrection" becomes "RGBGammaCorrection"; under another kind, or a
    // null one, "ProGammaCorrection".
    return std::string(pdlKind && std::strcmp(pdlKind, "PS") == 0 ? "RGB" : "Pro") + stem;
}

// Codes of a keyword table: the position of the keyword, -1 when it is not there.
template <size_t N>
int CodeOf(const PCSTR (&table)[N], const std::string& keyword)
{
    for (size_t i = 0; i < N; ++i)
        if (keyword == table[i]) return static_cast<int>(i);
    return -1;
}

void AppendRange(std::vector<int>* values, int count)
{
    for (int i = 0; i < count; ++i) values->push_back(i);
}

}  // namespace

// ---- Colour temperature and gamma ---------------------------------------------------------------------

namespace {

// GetValue and SetValue of the two variant adapters, over their keyword table.
template <size_t N>
HRESULT GetVariant(CDeviceModelMgr* manager, PDEVMODEW devmode, DWORD size, const PCSTR (&table)[N], PCSTR stem,
                   int* value)
{
    PCSTR pdlKind = nullptr;
    if (!manager || FAILED(manager->GetOption(devmode, size, "PDLKind", &pdlKind))) return E_FAIL;
    const std::string feature = VariantFeature(pdlKind, stem);
    PCSTR keyword = nullptr;
    if (FAILED(manager->GetOption(devmode, size, feature.c_str(), &keyword)) || !keyword) return E_FAIL;
    const int code = CodeOf(table, keyword);
    // A keyword outside the table has no number; the call fails and leaves the caller's value
    // unchanged.
    if (code < 0) return E_FAIL;
    *value = code;
    return S_OK;
}

template <size_t N>
HRESULT SetVariant(CDeviceModelMgr* manager, PDEVMODEW devmode, DWORD size, const PCSTR (&table)[N], PCSTR stem,
                   int value)
{
    // The range check guards the table index below: of the three temperatures 0 to 2 pass, of the
    // five gammas 0 to 4.
    if (!manager || value < 0 || static_cast<size_t>(value) >= N) return E_FAIL;
    PCSTR pdlKind = nullptr;
    if (FAILED(manager->GetOption(devmode, size, "PDLKind", &pdlKind))) return E_FAIL;
    const std::string feature = VariantFeature(pdlKind, stem);
    // This call names only the variant of the current kind, so a later change of "PDLKind" brings
    // the other variant's setting into view.
    return manager->SetOption(devmode, size, feature.c_str(), table[value]);
}

}  // namespace

CDdmAdpt_ColorTemperature::CDdmAdpt_ColorTemperature(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_ColorTemperature::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kColorTemperatureId);
}

HRESULT CDdmAdpt_ColorTemperature::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kColorTemperatureId || !value) return E_FAIL;
    return GetVariant(Manager(), devmode, size, kColorTemperatures, "ColorTemperature", value);
}

HRESULT CDdmAdpt_ColorTemperature::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kColorTemperatureId) return E_FAIL;
    return SetVariant(Manager(), devmode, size, kColorTemperatures, "ColorTemperature", value);
}

bool CDdmAdpt_ColorTemperature::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    // An id of another adapter adds nothing yet still answers true; false is kept for a null list.
    // The other adapters here follow the same rule.
    if (id == kColorTemperatureId) AppendRange(values, static_cast<int>(std::size(kColorTemperatures)));
    return true;
}

CDdmAdpt_GammaCorrection::CDdmAdpt_GammaCorrection(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_GammaCorrection::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kGammaId);
}

HRESULT CDdmAdpt_GammaCorrection::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kGammaId || !value) return E_FAIL;
    return GetVariant(Manager(), devmode, size, kGammas, "GammaCorrection", value);
}

HRESULT CDdmAdpt_GammaCorrection::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kGammaId) return E_FAIL;
    return SetVariant(Manager(), devmode, size, kGammas, "GammaCorrection", value);
}

bool CDdmAdpt_GammaCorrection::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    if (id == kGammaId) AppendRange(values, static_cast<int>(std::size(kGammas)));
    return true;
}

// ---- CDdmAdpt_ICMMode ---------------------------------------------------------------------------------

namespace {
// The "ImageAdjustmentMode" keyword of each value under "Expert"; value 2 is "General".
struct IcmRow {
    int value;
    PCSTR adjustment;
};
constexpr IcmRow kIcmRows[] = {{1, "CMSAdjustment"}, {3, "ICMAdjustment"}, {4, "ComplementaryColorConversion"}};
constexpr int kIcmGeneral = 2;
}  // namespace

CDdmAdpt_ICMMode::CDdmAdpt_ICMMode(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_ICMMode::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kIcmModeId);
}

// Two options make up the one number. "GraphicsMode" decides first: "General" is 2 whatever
// "ImageAdjustmentMode" holds, and only under "Expert" does the adjustment choose 1, 3 or 4.
HRESULT CDdmAdpt_ICMMode::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kIcmModeId || !value) return E_FAIL;
    std::string mode;
    if (FAILED(ReadOption(devmode, size, "GraphicsMode", &mode)) || mode.empty()) return E_FAIL;
    if (mode == "General") {
        *value = kIcmGeneral;
        return S_OK;
    }
    if (mode != "Expert") return E_FAIL;  // a mode the table does not know has no value
    std::string adjustment;
    if (FAILED(ReadOption(devmode, size, "ImageAdjustmentMode", &adjustment)) || adjustment.empty()) return E_FAIL;
    for (const auto& row : kIcmRows)
        if (adjustment == row.adjustment) {
            *value = row.value;
            return S_OK;
        }
    return E_FAIL;
}

HRESULT CDdmAdpt_ICMMode::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kIcmModeId) return E_FAIL;
    if (value == kIcmGeneral) return WriteOption(devmode, size, "GraphicsMode", "General");
    for (const auto& row : kIcmRows)
        if (row.value == value) {
            // The mode goes first and its failure ends the write, so the adjustment is not touched
            // unless "Expert" was accepted. Value 4 writes "Expert" and then
            // "ComplementaryColorConversion".
            if (HRESULT hr = WriteOption(devmode, size, "GraphicsMode", "Expert"); FAILED(hr)) return hr;
            return WriteOption(devmode, size, "ImageAdjustmentMode", row.adjustment);
        }
    return E_FAIL;
}

bool CDdmAdpt_ICMMode::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    if (id == kIcmModeId) values->insert(values->end(), {1, 2, 3, 4});
    return true;
}

// ---- CDdmAdpt_FixedQuality ----------------------------------------------------------------------------

namespace {
// One numbered value per ink and density range. The shift is the lowest of the seven bits that
// code its level: bits 0 to 6 for low, 8 to 14 for middle and 16 to 22 for high.
struct DensityRow {
    DDMID id;
    PCSTR feature;
    int shift;
};
constexpr DensityRow kDensityRows[] = {
    {392, "LowDensity_Cyan", 0},    {393, "MiddleDensity_Cyan", 8},    {394, "HighDensity_Cyan", 16},
    {395, "LowDensity_Magenta", 0}, {396, "MiddleDensity_Magenta", 8}, {397, "HighDensity_Magenta", 16},
    {398, "LowDensity_Yellow", 0},  {399, "MiddleDensity_Yellow", 8},  {400, "HighDensity_Yellow", 16},
    {401, "LowDensity_Black", 0},   {402, "MiddleDensity_Black", 8},   {403, "HighDensity_Black", 16},
};
// The level keywords by bit position: bit 0 is level -3, bit 6 level 3.
constexpr PCSTR kDensityLevels[] = {"-3", "-2", "-1", "0", "1", "2", "3"};
constexpr int kLevelZeroBit = 3;

const DensityRow* FindDensity(DDMID id)
{
    for (const auto& row : kDensityRows)
        if (row.id == id) return &row;
    return nullptr;
}
}  // namespace

CDdmAdpt_FixedQuality::CDdmAdpt_FixedQuality(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_Integer) {}

void CDdmAdpt_FixedQuality::GetIds(std::vector<DDMID>* ids)
{
    if (!ids) return;
    for (const auto& row : kDensityRows) ids->push_back(row.id);
}

HRESULT CDdmAdpt_FixedQuality::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    const DensityRow* row = FindDensity(id);
    if (!row || !value) return E_FAIL;
    std::string keyword;
    if (FAILED(ReadOption(devmode, size, row->feature, &keyword))) return E_FAIL;
    // The parsed number is taken as signed, so 0xFFFFFFFD counts as -3.
    const auto level = static_cast<int32_t>(StringToUInt(keyword));
    // Level 1 is bit 4; for "MiddleDensity_Cyan", with shift 8, the answer is 1 << 12, or 4096. A
    // level outside -3 to 3 reads as level 0, bit 3.
    const int bit = level >= -3 && level <= 3 ? level + 3 : kLevelZeroBit;
    *value = 1 << (bit + row->shift);
    return S_OK;
}

HRESULT CDdmAdpt_FixedQuality::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    const DensityRow* row = FindDensity(id);
    if (!row) return E_FAIL;
    // Exactly one of the seven bits at the row's shift names a level; anything else is no level.
    const auto bits = static_cast<uint32_t>(value);
    // The bits must match exactly: for id 394 the value 524288 is 1 << 19, bit 3 above shift 16,
    // and writes "0". Zero, two bits at once or a bit from another range's seven fail.
    for (int bit = 0; bit < static_cast<int>(std::size(kDensityLevels)); ++bit)
        if (bits == (1u << (bit + row->shift))) return WriteOption(devmode, size, row->feature, kDensityLevels[bit]);
    return E_FAIL;
}

bool CDdmAdpt_FixedQuality::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    // The list holds the coded bits, not the levels: 1 to 64 for a low density, 256 to 16384 for a
    // middle one and 65536 to 4194304 for a high one, doubling at each step.
    if (const DensityRow* row = FindDensity(id))
        for (int bit = 0; bit < static_cast<int>(std::size(kDensityLevels)); ++bit)
            values->push_back(1 << (bit + row->shift));
    return true;
}

// ---- CDdmAdpt_TonerSave -------------------------------------------------------------------------------

namespace {
// Level codes of 29199; "On" (a model without levels) reads as "Lighter".
struct TonerLevel {
    PCSTR keyword;
    int level;
};
constexpr TonerLevel kTonerLevels[] = {{"Off", 0}, {"Light", 1}, {"Lighter", 2}, {"On", 2}, {"Lightest", 3}};
// Indexed by level. "On" is absent, so level 2 is written as "Lighter" although "On" reads as 2 as
// well.
constexpr PCSTR kTonerLevelWrites[] = {"Off", "Light", "Lighter", "Lightest"};
}  // namespace

CDdmAdpt_TonerSave::CDdmAdpt_TonerSave(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_TonerSave::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->insert(ids->end(), {kTonerSaveId, kTonerSaveLevelId});
}

HRESULT CDdmAdpt_TonerSave::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if ((id != kTonerSaveId && id != kTonerSaveLevelId) || !value) return E_FAIL;
    std::string keyword;
    if (FAILED(ReadOption(devmode, size, "TonerSave", &keyword))) return E_FAIL;
    // The plain switch counts every keyword but "Off" as on, "On" and the levels alike.
    if (id == kTonerSaveId) {
        *value = keyword == "Off" ? 0 : 1;
        return S_OK;
    }
    *value = 0;  // a keyword not listed counts as off
    for (const auto& row : kTonerLevels)
        if (keyword == row.keyword) *value = row.level;
    return S_OK;
}

HRESULT CDdmAdpt_TonerSave::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    // The two ids have different ranges: 1320 takes 0 and 1, 29199 takes 0 to 3, and any other id
    // falls into the second branch and fails.
    if (id == kTonerSaveId
            ? (value != 0 && value != 1)
            : id != kTonerSaveLevelId || value < 0 || value >= static_cast<int>(std::size(kTonerLevelWrites)))
        return E_FAIL;
    // This feature tells the kinds of model apart: "On" for one with levels, "Off" for one that
    // can only switch.
    std::string levels;
    ReadOption(devmode, size, "pfsst_TonerSave", &levels);  // unreadable: the model's kind is not known
    if (id == kTonerSaveLevelId) {
        // Only a model with levels takes a level.
        if (levels != "On") return S_FALSE;
        return WriteOption(devmode, size, "TonerSave", kTonerLevelWrites[value]);
    }
    if (value == 0) return WriteOption(devmode, size, "TonerSave", "Off");
    if (levels == "Off") return WriteOption(devmode, size, "TonerSave", "On");  // only on and off
    int current = 0;
    // Turning on while "Lightest" is set writes nothing and answers S_OK; from "Off" saving starts
    // at "Lighter". A state that cannot be read counts as off, so the write is still made.
    if (GetValue(devmode, size, kTonerSaveId, &current) != S_OK) current = 0;
    // Toner saving already on keeps its level.
    return current == 0 ? WriteOption(devmode, size, "TonerSave", "Lighter") : S_OK;
}

bool CDdmAdpt_TonerSave::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    if (id == kTonerSaveId) AppendRange(values, 2);
    if (id == kTonerSaveLevelId) AppendRange(values, 4);
    return true;
}

// ---- CDdmAdpt_NegativeImage ---------------------------------------------------------------------------

CDdmAdpt_NegativeImage::CDdmAdpt_NegativeImage(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne)
{
    // Read once, with no DEVMODE, when the adapter is built; a later change of the imager type
    // does not alter the list. Only GetIds looks at listed_, while GetValue and SetValue answer
    // for the id either way.
    std::string imager;
    listed_ = SUCCEEDED(ReadOption(nullptr, 0, "pfsst_ImagerType", &imager)) && imager == "Mono";
}

void CDdmAdpt_NegativeImage::GetIds(std::vector<DDMID>* ids)
{
    if (ids && listed_) ids->push_back(kNegativeImageId);
}

HRESULT CDdmAdpt_NegativeImage::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kNegativeImageId || !value) return E_FAIL;
    std::string keyword;
    if (FAILED(ReadOption(devmode, size, "NegativeImage", &keyword))) return E_FAIL;
    *value = keyword == "True" ? 1 : 0;
    return S_OK;
}

HRESULT CDdmAdpt_NegativeImage::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kNegativeImageId || (value != 0 && value != 1)) return E_FAIL;
    return WriteOption(devmode, size, "NegativeImage", value == 1 ? "True" : "False");
}

bool CDdmAdpt_NegativeImage::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    if (id == kNegativeImageId) values->insert(values->end(), {1, 0});
    return true;
}

// ---- CDdmAdpt_GradationEnhance ------------------------------------------------------------------------

bool IsReversedGradationFamily(uint32_t modelId)
{
    constexpr uint32_t kFamilies[] = {1968, 1984, 2000, 2048, 2064, 2080, 2096, 2112, 2128, 2144};
    // The mask drops the low four bits, so sixteen neighbouring numbers share a family: 1968 to
    // 1983 all match the first entry, while 2016 matches none.
    const uint32_t family = modelId & 0xFFF0;
    for (uint32_t f : kFamilies)
        if (family == f) return true;
    return false;
}

CDdmAdpt_GradationEnhance::CDdmAdpt_GradationEnhance(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_GradationEnhance::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kGradationId);
}

bool CDdmAdpt_GradationEnhance::Reversed(PDEVMODEW devmode, DWORD size)
{
    int model = 0;
    // A model number that cannot be read becomes 0, which is in no listed family, so the value is
    // then not reversed.
    if (!Manager() || Manager()->GetDdmValue(devmode, size, kModelIdId, &model) != S_OK) model = 0;
    return IsReversedGradationFamily(static_cast<uint32_t>(model));
}

// A reversed family swaps the answer: there "On" reads as 0 and any other keyword as 1, while
// elsewhere "On" reads as 1 and the rest as 0.
HRESULT CDdmAdpt_GradationEnhance::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kGradationId || !value) return E_FAIL;
    const bool reversed = Reversed(devmode, size);
    std::string keyword;
    if (FAILED(ReadOption(devmode, size, "GradationCorrection", &keyword))) return E_FAIL;
    *value = (keyword == "On") != reversed ? 1 : 0;
    return S_OK;
}

HRESULT CDdmAdpt_GradationEnhance::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kGradationId || (value != 0 && value != 1)) return E_FAIL;
    // The same swap as in GetValue, so a value written reads back as itself: 1 on a reversed model
    // stores "Off", which GetValue turns into 1 again.
    const bool on = (value == 1) != Reversed(devmode, size);
    return WriteOption(devmode, size, "GradationCorrection", on ? "On" : "Off");
}

bool CDdmAdpt_GradationEnhance::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    if (id == kGradationId) AppendRange(values, 2);
    return true;
}

// ---- CDdmAdpt_AdjustObject ----------------------------------------------------------------------------

namespace {
// The object groups: the ids of one kind of object's adjustments and the bits the first non-zero one adds.
struct AdjustGroup {
    DDMID ids[3];
    int bits;
};
constexpr AdjustGroup kPerObjectGroups[] = {{{275, 279, 283}, 1}, {{276, 280, 284}, 2}, {{277, 281, 285}, 4}};
constexpr AdjustGroup kAllObjectsGroup = {{274, 278, 282}, 7};
}  // namespace

CDdmAdpt_AdjustObject::CDdmAdpt_AdjustObject(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_AdjustObject::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kAdjustObjectId);
}

// Sums up other numbered values, read through the manager. With 1314 at 1 the three kinds are
// judged apart: a non-zero 279 and 285 with the rest zero give 1 | 4, or 5. Otherwise the shared
// group alone decides, giving 7 or 0.
HRESULT CDdmAdpt_AdjustObject::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kAdjustObjectId || !value || !Manager()) return E_FAIL;
    int perObject = 0;
    if (Manager()->GetDdmValue(devmode, size, kAdjustPerObjectId, &perObject) != S_OK) return E_FAIL;
    auto examine = [&](const AdjustGroup& group, int* bits) {
        for (DDMID member : group.ids) {
            // Zeroed for each member, since an adapter may write only the low 16 bits of the
            // value.
            int v = 0;
            // A member that cannot be read fails the whole answer, but one after the first
            // non-zero member is not read at all.
            if (Manager()->GetDdmValue(devmode, size, member, &v) != S_OK) return false;
            if (v != 0) {
                *bits |= group.bits;
                break;
            }
        }
        return true;
    };
    int bits = 0;
    if (perObject == 1) {
        for (const auto& group : kPerObjectGroups)
            if (!examine(group, &bits)) return E_FAIL;
    } else if (!examine(kAllObjectsGroup, &bits)) {
        return E_FAIL;
    }
    *value = bits;
    return S_OK;
}

HRESULT CDdmAdpt_AdjustObject::SetValue(PDEVMODEW, DWORD, DDMID id, int)
{
    return id == kAdjustObjectId ? S_FALSE : E_FAIL;  // a summary of other values, not a setting
}

bool CDdmAdpt_AdjustObject::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    if (id == kAdjustObjectId) AppendRange(values, 3);
    return true;
}

// ---- CDdmAdpt_ProfileInputImage -----------------------------------------------------------------------

HRESULT CDdmAdpt_ProfileInputImage::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if ((id != kProfileUsedId && id != kMonitorProfileId) || (value != 0 && value != 1)) return E_FAIL;
    std::string profile;
    if (FAILED(ReadOption(devmode, size, "ProfileInputImage", &profile))) return E_FAIL;
    // Two yes-or-no ids share one option with three states, so a write depends on the present
    // state and changes it only when it must. From "None", setting 1304 gives "FileName" and
    // setting 1305 gives "Monitor"; from "FileName", 1304 at 1 or 1305 at 0 changes nothing.
    PCSTR choice = nullptr;
    if (profile == "None") {
        if (value == 1) choice = id == kProfileUsedId ? "FileName" : "Monitor";
    } else if (profile == "FileName") {
        if (id == kProfileUsedId && value == 0) choice = "None";
        if (id == kMonitorProfileId && value == 1) choice = "Monitor";
    } else {
        // Taken for "Monitor" and for any other keyword. Clearing 1305 falls back to "FileName",
        // so a profile stays in use, while clearing 1304 gives "None".
        if (id == kProfileUsedId && value == 0) choice = "None";
        if (id == kMonitorProfileId && value == 0) choice = "FileName";
    }
    // Every other request is in force already.
    return choice ? WriteOption(devmode, size, "ProfileInputImage", choice) : S_OK;
}

}  // namespace Qvpf
