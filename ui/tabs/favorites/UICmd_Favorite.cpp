/*
 * Keeps named sets of print settings per printer in the current user's registry, one sub-key per
 * favourite and one string value per setting that differs from its default. Built-in favourites
 * take their settings from the model description and hold little more than a place in the order
 * here, except the "Previous" one, which stores values like a user's own. Construction creates or
 * migrates the store, then picks up the model's list of storable features, which later reads and
 * writes are checked against. A full save starts with SaveFavorite, continues with
 * SaveFavoriteValue per feature and finishes with EndSave.
 */
#include "ui/tabs/favorites/UICmd_Favorite.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <unordered_set>
#include <utility>

#include "framework/description/DeviceDescription.h"
#include "framework/features/PaperInfo.h"
#include "framework/model/IDataMgr.h"
#include "framework/settings/CriticalSection2.h"
#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/registry.h"

namespace Qvpf {

// The same feature names twice: the list keeps their order for enumeration, the set answers
// IsListedFeature without a search. Both are filled once and then shared as const.
struct FavoriteFeatureSet {
    FeatureList list;
    std::unordered_set<std::string> members;
};

// A save writes one value per feature of the model. Opening the favourite's key for each of them (as every other
// operation does) costs more than the writes themselves, so a save keeps it open from SaveFavorite to the end of
// its values; the favourite was checked once, when the save began.
struct CUICmd_Favorite::OpenSave {
    // SaveFavoriteValue compares this name with the one it is given; a value for another favourite
    // does not go through the open key.
    std::u16string name;
    qvp::ScopedKey key;
};

namespace {

constexpr char16_t kDriverVersionName[] = u"DriverVersion";
constexpr char16_t kDriverVersion[] = u"6.9.6.1";
constexpr char16_t kOrder[] = u"Order";
constexpr char16_t kComment[] = u"Comment";
constexpr char16_t kSelectedFormName[] = u"SelectedFormName";
constexpr char16_t kSelectedFormType[] = u"SelectedFormType";
constexpr char kDefaultList[] = "FavoriteDefaultList";
constexpr char kStandard[] = "Standard";
constexpr char kPrevious[] = "Previous";
constexpr char kZoom[] = "SpecifyZoomValue";
constexpr char kHeaderFooterSwitch[] = "IsEnableChangeHF";
// A key name holds at most 255 characters, four per UTF-16 unit of the name.
constexpr size_t kMaxNameUnits = 63;
// More than any value the store writes holds.
constexpr DWORD kMaxValueBytes = 1 << 20;
// The description string that names the header and footer font when the setting is empty.
constexpr DWORD kDefaultHeaderFooterFont = 20540;

// The header and footer items: the switch that prints each and the position where it goes, in the order in which
// a favourite's values are compared with those in effect.
struct HeaderFooterPair {
    const char* toPrint;
    const char* position;
};
constexpr HeaderFooterPair kHeaderFooterPairs[] = {
    {"HFUserNameToPrint", "HFUserNamePosition"}, {"HFUserIDToPrint", "HFUserIDPosition"},
    {"HFDocNameToPrint", "HFDocNamePosition"},   {"HFPageNumberToPrint", "HFPageNumberPosition"},
    {"HFDateToPrint", "HFDatePosition"},         {"HFTimeToPrint", "HFTimePosition"},
};
constexpr const char* kHeaderFooterFonts[] = {"HFFont", "HFFontSize", "HFFontBold", "HFFontItalic", "HFFontColor"};

std::u16string Decimal(size_t value) { return Utf8ToWide(std::to_string(value)); }

// A failed enumeration gives an empty list, so callers see a store that cannot be read as one
// without favourites.
std::vector<std::u16string> SubKeys(const std::u16string& keyPath)
{
    std::vector<std::u16string> names;
    if (!CCurrentUserRegAccess(keyPath).EnumSubKeys(&names)) names.clear();
    return names;
}

bool Contains(const std::vector<std::u16string>& names, const std::u16string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The feature lists, one per model description: one process serves printers of different models, whose features
// differ. A list is made on its model's first use and goes with its description.
struct FeatureSets {
    // Guards the map. The constructor holds it while a list is being made, so two commands of one
    // model do not build the list at the same time.
    CCriticalSection2 lock;
    std::map<const CDeviceDescription_PlugIn*, std::shared_ptr<const FavoriteFeatureSet>> sets;
    ~FeatureSets();
};

// Lives outside FeatureSets so that it can still be read after that static object has been
// destroyed.
std::atomic<bool> g_featureSetsGone{false};

FeatureSets::~FeatureSets()
{
    CCriticalSection2::CLock hold(lock);
    sets.clear();
    g_featureSetsGone = true;
}

FeatureSets& TheFeatureSets()
{
    static FeatureSets featureSets;
    return featureSets;
}

// The comma expression registers the callback during static initialisation; the variable's value
// is just a by-product. Erasing the entry matters because the map is keyed by address: a later
// description at the same address would otherwise get the old model's list. Commands that hold the
// shared pointer keep their list.
const bool g_forgetsEndedFeatureSets =
    (CDeviceDescription_PlugIn::OnDescriptionGone([](const CDeviceDescription_PlugIn* description) {
         if (g_featureSetsGone) return;
         FeatureSets& featureSets = TheFeatureSets();
         CCriticalSection2::CLock hold(featureSets.lock);
         featureSets.sets.erase(description);
     }),
     true);

CDeviceDescription_PlugIn* DescriptionOf(IDataMgr* data)
{
    IDeviceModelMgr* manager = data ? data->GetDeviceModelMgr() : nullptr;
    return manager ? manager->GetDeviceDescription() : nullptr;
}

}  // namespace

// An empty result stands for "no store": without a printer or its user key there is no path to
// append to.
std::u16string FavoriteStoreKeyPath(HANDLE printer)
{
    std::u16string path;
    if (!printer || !GetPrinterUserKey(printer, &path) || path.empty()) return {};
    return path + u"\\Favorite";
}

bool DecodeFavoriteKeyName(const std::u16string& subKey, std::u16string* name)
{
    *name = HexTextToWide(subKey);
    // A name takes four hex digits per UTF-16 unit, so a name of 3 units must come from a sub-key
    // of exactly 12 characters. Any other length means the sub-key is not a favourite's. The
    // output may have been overwritten even when the result is false.
    return !name->empty() && name->size() * 4 == subKey.size();
}

CUICmd_Favorite::CUICmd_Favorite(IDataMgr* data)
    : CUICmd_DefaultBase(data, SheetKind_Document, /*all=*/true, std::string())
{
    if (data_) keyPath_ = GetFavoriteKeyPath(data_->GetPrinter());
    // The path must be set before this step, as the store operations work on it. Migration returns
    // at once when the stored version matches; one that fails leaves the old version in place, so
    // the next construction tries again.
    if (Available()) {
        if (CCurrentUserRegAccess(keyPath_).KeyExists()) MigrateFavoriteStore(keyPath_);
        else InitFavoriteStore(keyPath_);
    }

    CDeviceDescription_PlugIn* description = DescriptionOf(data_);
    auto make = [this] {
        auto set = std::make_shared<FavoriteFeatureSet>();
        FilterFeaturesToSave(&set->list);
        set->members.insert(set->list.begin(), set->list.end());
        return set;
    };
    // Without a description there is nothing to key the list by: it is made for this object alone.
    if (!description) {
        features_ = make();
        return;
    }
    // The reference into the map stays valid while make() runs, because the lock is held until the
    // constructor ends.
    FeatureSets& featureSets = TheFeatureSets();
    CCriticalSection2::CLock hold(featureSets.lock);
    std::shared_ptr<const FavoriteFeatureSet>& kept = featureSets.sets[description];
    // A model whose list came out empty is asked again, as the list is filled while it is empty.
    if (!kept || kept->list.empty()) kept = make();
    features_ = kept;
}

CUICmd_Favorite::~CUICmd_Favorite() = default;

INT64 CUICmd_Favorite::Execute() { return 0; }

bool CUICmd_Favorite::IsResettable(const std::string& feature)
{
    return feature == "Booklet" || CUICmd_DefaultBase::IsResettable(feature);
}

// The hex text lets a name contain characters such as a backslash, which would otherwise split the
// path. An empty name would yield the store's own path, so callers rule it out first.
std::u16string CUICmd_Favorite::SubKeyPath(const std::u16string& name) const
{
    return keyPath_ + u"\\" + WideToHexText(name);
}

// The hex texts are compared, so names that differ only in case are different favourites although
// registry key names ignore case.
bool CUICmd_Favorite::FavoriteExists(const std::u16string& name)
{
    if (!Available() || name.empty()) return false;
    return Contains(SubKeys(keyPath_), WideToHexText(name));
}

// Listing also repairs the store: positions are rewritten as 0 to n-1 without gaps or duplicates.
// Stored positions 0, 2 and 5 become 0, 1 and 2, with two writes, as the first text already
// matches. Other methods rely on this numbering after calling it.
void CUICmd_Favorite::ListFavorites(std::vector<std::u16string>* names)
{
    if (!names) return;
    names->clear();
    if (!Available()) return;
    struct Entry {
        std::u16string subKey;
        std::u16string name;
        uint32_t order;
        std::u16string orderText;
    };
    std::vector<Entry> entries;
    for (const std::u16string& subKey : SubKeys(keyPath_)) {
        Entry entry{subKey, {}, 0, {}};
        if (!DecodeFavoriteKeyName(subKey, &entry.name)) continue;
        if (!CCurrentUserRegAccess(keyPath_ + u"\\" + subKey).GetString(kOrder, &entry.orderText))
            entry.orderText.clear();
        entry.order = StringToUInt(WideToUtf8(entry.orderText));
        entries.push_back(std::move(entry));
    }
    // A stable sort keeps enumeration order among equal positions, so no favourite hides another.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::u16string position = Decimal(i);
        // A failed write leaves the old text; the next listing sorts the same way and tries again.
        if (entries[i].orderText != position)
            CCurrentUserRegAccess(keyPath_ + u"\\" + entries[i].subKey).SetString(kOrder, position);
        names->push_back(std::move(entries[i].name));
    }
}

// Counts the sub-keys straight from the enumeration, built-in favourites included, without
// repairing the order.
DWORD CUICmd_Favorite::CountFavorites()
{
    if (!Available()) return 0;
    return static_cast<DWORD>(SubKeys(keyPath_).size());
}

// The comparison is by display name, as that is what the store's keys are made from.
bool CUICmd_Favorite::IsBuiltInFavorite(const std::u16string& name)
{
    std::vector<std::u16string> builtIns;
    ListBuiltInFavorites(&builtIns);
    return !name.empty() && Contains(builtIns, name);
}

void CUICmd_Favorite::ListBuiltInFavorites(std::vector<std::u16string>* names)
{
    if (!names) return;
    names->clear();
    if (!data_) return;
    std::vector<std::string> options;
    if (FAILED(data_->EnumOptions(kDefaultList, &options, 0))) return;
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    const bool customized = manager && manager->IsCustomizedDriver();
    for (const std::string& option : options) {
        // A customized driver offers just these two. Another option's display name then does not
        // count as built in, so a favourite of that name is handled as the user's own.
        if (customized && option != kStandard && option != kPrevious) continue;
        std::u16string display;
        // A built-in without a name would have the store key itself as its sub-key.
        if (data_->GetOptionDisplayName(kDefaultList, option, &display) && !display.empty())
            names->push_back(display);
    }
}

std::u16string CUICmd_Favorite::GetPreviousName()
{
    std::u16string display;
    if (!data_ || !data_->GetOptionDisplayName(kDefaultList, kPrevious, &display)) display.clear();
    return display;
}

// The "Comment" value is the mark of a finished favourite. AppendOrder writes "Order" alone, so a
// new favourite stays unusable until SetFavoriteComment succeeds. Built-in favourites as
// InitFavoriteStore writes them also fail this test.
bool CUICmd_Favorite::IsUsableFavorite(const std::u16string& name)
{
    if (!Available() || name.empty()) return false;
    std::u16string comment;
    return CCurrentUserRegAccess(SubKeyPath(name)).GetString(kComment, &comment);
}

void CUICmd_Favorite::ListUsableFavorites(std::vector<std::u16string>* names)
{
    if (!names) return;
    ListFavorites(names);
    names->erase(std::remove_if(names->begin(), names->end(),
                                [this](const std::u16string& n) { return !IsUsableFavorite(n); }),
                 names->end());
}

bool CUICmd_Favorite::ReorderFavorites(const std::vector<std::u16string>& names)
{
    std::vector<std::u16string> stored;
    ListFavorites(&stored);
    if (!Available() || stored.size() != names.size()) return false;
    // The same names, each once: a name given twice would leave another without a place of its own.
    std::vector<std::u16string> given = names;
    // Sorting both sides turns the check into a comparison of contents: C, A, A against the stored
    // A, B, C becomes A, A, C and is refused. The listing above has already repaired the
    // positions.
    std::sort(given.begin(), given.end());
    std::sort(stored.begin(), stored.end());
    if (given != stored) return false;
    for (size_t j = 0; j < names.size(); ++j)
        if (!CCurrentUserRegAccess(SubKeyPath(names[j])).SetString(kOrder, Decimal(j))) return false;
    // A write that failed before this point leaves some favourites with new positions and others
    // with old ones; the next ListFavorites makes them distinct again.
    return true;
}

bool CUICmd_Favorite::AppendOrder(const std::u16string& name)
{
    // The length limit keeps the key name within the registry's 255 characters: 63 units give 252
    // digits, 64 would give 256. An existing name is refused, as the write below would move that
    // favourite instead of adding one.
    if (!Available() || name.empty() || name.size() > kMaxNameUnits || FavoriteExists(name)) return false;
    // Counted after the repair, so that the new favourite takes a place of its own at the end.
    std::vector<std::u16string> listed;
    ListFavorites(&listed);
    // This write creates the sub-key. With three favourites at 0, 1 and 2 the new one gets 3.
    return CCurrentUserRegAccess(SubKeyPath(name)).SetString(kOrder, Decimal(listed.size()));
}

bool CUICmd_Favorite::DeleteFavorite(const std::u16string& name)
{
    // An open save may hold a handle to the very key that is about to go; values written through
    // it afterwards would fail.
    EndSave();
    if (!Available() || IsBuiltInFavorite(name)) return false;
    std::vector<std::u16string> listed;
    ListFavorites(&listed);
    auto found = std::find(listed.begin(), listed.end(), name);
    if (found == listed.end()) return false;
    if (!CCurrentUserRegAccess(keyPath_).DeleteSubKey(WideToHexText(name))) return false;
    // The listing numbered the favourites 0 to n-1: each one after the deleted one moves up by one.
    for (auto it = found + 1; it != listed.end(); ++it) {
        // With A, B, C, D and B deleted, C has index 2 in the old listing and gets 1, and D gets
        // 2. If a write fails the favourite is gone all the same, and the next listing closes the
        // gap.
        const size_t position = static_cast<size_t>(it - listed.begin()) - 1;
        if (!CCurrentUserRegAccess(SubKeyPath(*it)).SetString(kOrder, Decimal(position))) return false;
    }
    return true;
}

// Renames by copying the values to a new sub-key and then deleting the old one. The old key goes
// last, so a failure on the way leaves the favourite under its old name.
bool CUICmd_Favorite::RenameFavorite(const std::u16string& oldName, const std::u16string& newName)
{
    EndSave();
    if (!Available() || newName.empty() || newName.size() > kMaxNameUnits) return false;
    // Giving a favourite its present name is refused too, since that name exists. A built-in name
    // is closed to users' favourites even when its sub-key is absent, because lookups would take
    // its settings from the description.
    if (!FavoriteExists(oldName) || IsBuiltInFavorite(oldName) || IsBuiltInFavorite(newName) ||
        FavoriteExists(newName))
        return false;
    CCurrentUserRegAccess from(SubKeyPath(oldName)), to(SubKeyPath(newName));
    CCurrentUserRegAccess store(keyPath_);
    std::vector<std::u16string> valueNames;
    if (!from.EnumValueNames(&valueNames)) return false;
    // "Order" and "Comment" go along like the settings, so the favourite keeps its place and comment.
    for (const std::u16string& valueName : valueNames) {
        DWORD type = 0;
        std::vector<BYTE> bytes;
        // A value of another type reads as missing everywhere in the store: it is not carried over.
        const bool read = from.Read(valueName, &type, &bytes, kMaxValueBytes);
        if (read && type != REG_SZ) continue;
        if (!read || !to.Write(valueName, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()))) {
            // Half a copy would be a second favourite in the same place.
            store.DeleteSubKey(WideToHexText(newName));
            return false;
        }
    }
    // If no value was carried over, the new sub-key does not exist yet. Writing a position creates
    // it, and the next listing gives it a proper number.
    if (!to.KeyExists() && !to.SetString(kOrder, u"0")) return false;
    if (store.DeleteSubKey(WideToHexText(oldName))) return true;
    // The old key could not be deleted, so the copy is withdrawn; otherwise the favourite would
    // appear under both names.
    store.DeleteSubKey(WideToHexText(newName));
    return false;
}

// Of the built-in favourites "Previous" alone takes values. The existence test also keeps a write
// from creating a sub-key that has no position.
bool CUICmd_Favorite::MayWrite(const std::u16string& name)
{
    if (!Available() || !FavoriteExists(name)) return false;
    return !IsBuiltInFavorite(name) || name == GetPreviousName();
}

// Tells readers where a favourite's settings are: in its sub-key when true, in the model
// description when false. Unlike MayWrite it does not ask whether the favourite exists.
bool CUICmd_Favorite::StoresOwnValues(const std::u16string& name)
{
    return !IsBuiltInFavorite(name) || name == GetPreviousName();
}

bool CUICmd_Favorite::IsListedFeature(const std::string& feature) const
{
    return features_ && features_->members.count(feature) != 0;
}

void CUICmd_Favorite::EndSave() { save_.reset(); }

bool CUICmd_Favorite::SaveFavorite(const std::u16string& name)
{
    EndSave();
    if (!MayWrite(name)) return false;
    FeatureList stored;
    // MayWrite has passed, so the names come from the sub-key itself and not from the description.
    // Values that name no listed feature are not among them and survive the save.
    if (!LoadFavoriteSettings(name, &stored)) return false;
    auto save = std::make_unique<OpenSave>();
    save->name = name;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SubKeyPath(name).c_str(), 0, KEY_ALL_ACCESS, qvp::Out(save->key)) !=
        ERROR_SUCCESS)
        return false;
    // Old settings go first because a missing value means the default: a feature that the new save
    // does not write would otherwise keep its earlier value.
    for (const std::string& feature : stored)
        if (RegDeleteValueW(save->key.get(), Utf8ToWide(feature).c_str()) != ERROR_SUCCESS) return false;
    // Kept only after the deletions have succeeded. After a failure no save is open, although some
    // of the old values may already be gone.
    save_ = std::move(save);
    return true;
}

// A setting that cannot be read compares like an empty one.
std::u16string CUICmd_Favorite::CurrentOption(const std::string& feature)
{
    std::u16string option;
    if (!data_ || FAILED(data_->GetOption(feature, &option))) option.clear();
    return option;
}

bool CUICmd_Favorite::SavePaperSizeValue(const std::u16string& name, const std::string& feature,
                                         const std::u16string& value)
{
    if (!MayWrite(name) || !IsListedFeature(feature)) return false;
    std::u16string formType;
    // Read before the first write, so that a failure here leaves the favourite unchanged.
    if (FAILED(data_->GetOption("SelectedFormType", &formType))) return false;
    CCurrentUserRegAccess key(SubKeyPath(name));
    // The size, the form name and the form type belong together and are written even when the size
    // equals its default, unlike in SaveFavoriteValue.
    return key.SetString(Utf8ToWide(feature), value) && key.SetString(kSelectedFormName, value) &&
           key.SetString(kSelectedFormType, formType);
}

// A value equal to the default is deleted instead of stored, so the favourite follows the model's
// default. During a save of this favourite the open key is used and the name is not checked again;
// otherwise the key is opened for this one value.
bool CUICmd_Favorite::SaveFavoriteValue(const std::u16string& name, const std::string& feature,
                                        const std::u16string& value)
{
    if (save_ && save_->name == name) {
        if (!IsListedFeature(feature)) return false;
        const std::u16string valueName = Utf8ToWide(feature);
        if (IsDefaultValue(feature, value)) {
            RegDeleteValueW(save_->key.get(), valueName.c_str());
            return true;
        }
        // The byte count includes the terminating null, as REG_SZ requires: "A4" takes (2 + 1) * 2
        // = 6 bytes.
        const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
        return RegSetValueExW(save_->key.get(), valueName.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
    }
    if (!MayWrite(name) || !IsListedFeature(feature)) return false;
    CCurrentUserRegAccess key(SubKeyPath(name));
    if (IsDefaultValue(feature, value)) {
        // A value that was never stored is as deleted as one that was.
        key.DeleteValue(Utf8ToWide(feature));
        return true;
    }
    return key.SetString(Utf8ToWide(feature), value);
}

// The result tells whether the favourite itself gives the value. For an existing favourite that
// does not, the result is false, but the value is still filled with the default and isDefault is
// true. For an unknown favourite the outputs stay untouched.
bool CUICmd_Favorite::LoadFavoriteValue(const std::u16string& name, const std::string& feature, std::u16string* value,
                                        bool* isDefault)
{
    if (!value || !isDefault || !FavoriteExists(name)) return false;
    *isDefault = true;
    bool found = false;
    if (StoresOwnValues(name)) {
        std::u16string text;
        if (CCurrentUserRegAccess(SubKeyPath(name)).GetString(Utf8ToWide(feature), &text)) {
            *value = text;
            *isDefault = false;
            found = true;
        }
    } else if (feature == kZoom) {
        // A built-in favourite's zoom follows from its two paper sizes. ResolvePaperSizes calls
        // back into this method for those sizes, not for the zoom, so the recursion ends after one
        // level.
        found = ResolvePaperSizes(name, value, isDefault);
    } else {
        std::string option;
        std::vector<std::string> values;
        // The description lists a built-in favourite's settings as attributes of its option:
        // "PaperSize" is looked up as "*PaperSize:", and the first value counts.
        if (FindBuiltInFavorite(name, &option) &&
            SUCCEEDED(data_->GetOptionAttribute(kDefaultList, option, "*" + feature + ":", &values)) &&
            !values.empty()) {
            *value = Utf8ToWide(values.front());
            *isDefault = false;
            found = true;
        }
    }
    if (*isDefault) *value = GetDefaultValue(feature);
    return found;
}

bool CUICmd_Favorite::SetFavoriteComment(const std::u16string& name, const std::u16string& comment)
{
    // This refuses "Previous" as well, although its settings may be written: a built-in
    // favourite's comment comes from the description, where GetFavoriteComment reads it.
    if (!Available() || !FavoriteExists(name) || IsBuiltInFavorite(name)) return false;
    return CCurrentUserRegAccess(SubKeyPath(name)).SetString(kComment, comment);
}

bool CUICmd_Favorite::GetFavoriteComment(const std::u16string& name, std::u16string* comment)
{
    if (!comment || !FavoriteExists(name)) return false;
    if (!IsBuiltInFavorite(name)) return CCurrentUserRegAccess(SubKeyPath(name)).GetString(kComment, comment);
    std::string option;
    std::vector<std::string> values;
    if (!FindBuiltInFavorite(name, &option) ||
        FAILED(data_->GetOptionAttribute(kDefaultList, option, "*Comment:", &values)) || values.empty())
        return false;
    *comment = Utf8ToWide(values.front());
    return true;
}

// Maps a display name back to its option, which the attribute lookups need. The first match wins,
// and options that a customized driver hides from the built-in list are searched too.
bool CUICmd_Favorite::FindBuiltInFavorite(const std::u16string& displayName, std::string* option)
{
    if (!data_ || !option || displayName.empty()) return false;
    std::vector<std::string> options;
    if (FAILED(data_->EnumOptions(kDefaultList, &options, 0))) return false;
    for (const std::string& candidate : options) {
        std::u16string display;
        if (data_->GetOptionDisplayName(kDefaultList, candidate, &display) && display == displayName) {
            *option = candidate;
            return true;
        }
    }
    return false;
}

const FeatureList& CUICmd_Favorite::GetFavoriteFeatures()
{
    // Static because the method returns a reference, which has to outlive the call.
    static const FeatureList kNone;
    return features_ ? features_->list : kNone;
}

bool CUICmd_Favorite::LoadFavoriteSettings(const std::u16string& name, FeatureList* features)
{
    if (!features || !FavoriteExists(name)) return false;
    features->clear();
    if (StoresOwnValues(name)) {
        std::vector<std::u16string> valueNames;
        if (!CCurrentUserRegAccess(SubKeyPath(name)).EnumValueNames(&valueNames)) return false;
        // Values such as "Order" and "Comment" share the key with the settings; the list check
        // leaves out whatever is not a listed feature.
        for (const std::u16string& valueName : valueNames) {
            std::string feature = WideToUtf8(valueName);
            if (IsListedFeature(feature)) features->push_back(std::move(feature));
        }
        return true;
    }
    std::string option;
    if (!FindBuiltInFavorite(name, &option)) return true;
    for (const std::string& feature : GetFavoriteFeatures()) {
        std::vector<std::string> values;
        if (SUCCEEDED(data_->GetOptionAttribute(kDefaultList, option, "*" + feature + ":", &values)))
            features->push_back(feature);
    }
    return true;
}

bool CUICmd_Favorite::IsDefaultValue(const std::string& feature, const std::u16string& value)
{
    return value == GetDefaultValue(feature);
}

std::u16string CUICmd_Favorite::GetDefaultValue(const std::string& feature)
{
    if (!data_) return {};
    if (IsBinaryFeature(feature)) {
        // The value's bytes are as many as the feature holds; a default given shorter is padded with zeros and
        // never read past its own end.
        DWORD length = 0;
        // Asks for the length alone, as no buffer is passed.
        data_->GetOptionBinary(feature, nullptr, &length);
        DWORD type = 0, size = 0;
        PBYTE raw = nullptr;
        if (length == 0 || FAILED(data_->GetFeatureAttribute(feature.c_str(), "DefaultOption", &type, &raw, &size)) ||
            !raw)
            return {};
        std::vector<BYTE> bytes(length, 0);
        // The smaller size bounds the copy on both sides. With a length of 4 and the two default
        // bytes 12 34, the result is the hex text of 12 34 00 00; a longer default is cut to the
        // length.
        std::copy(raw, raw + std::min(size, length), bytes.begin());
        return Utf8ToWide(BytesToHexText(bytes.data(), bytes.size()));
    }
    std::vector<std::string> values;
    if (FAILED(data_->GetFeatureAttribute(feature, "DefaultOption", &values)) || values.empty()) return {};
    return Utf8ToWide(values.front());
}

bool CUICmd_Favorite::DropHeaderFooterFeatures(FeatureList* features)
{
    if (features) RemoveHeaderFooterFeatures(features);
    return true;
}

// Compares the favourite's header and footer values with those in effect and, where they differ,
// records a solution and the features concerned. Nothing happens unless the switch is "True", and
// an item whose switch the source does not give is passed over.
void CUICmd_Favorite::AdjustHeaderFooterValues(IFavoriteInterfaceForCstMsg* source, CFinalSolutionsInfo* solutions,
                                               FeatureList* changed, bool* changedFlag)
{
    if (!data_ || !source || !solutions || !changed || !changedFlag) return;
    if (!SettingIs(kHeaderFooterSwitch, "True")) return;
    // Sets the flag and the solution together. The list of changed features is filled separately,
    // as it can name other features than the one being solved.
    auto changes = [&](const char* feature, const std::u16string& option) {
        *changedFlag = true;
        solutions->SetSolution(feature, WideToUtf8(option));
    };
    for (const HeaderFooterPair& pair : kHeaderFooterPairs) {
        std::u16string favoriteSwitch, favoritePosition;
        if (!source->GetValue(pair.toPrint, &favoriteSwitch)) continue;
        const bool hasPosition = source->GetValue(pair.position, &favoritePosition);
        const std::u16string currentPosition = CurrentOption(pair.position);
        if (favoriteSwitch != CurrentOption(pair.toPrint)) {
            // When the switches differ, the position is solved as empty instead of taking the one
            // in effect.
            changes(pair.position, std::u16string());
            changed->push_back(pair.toPrint);
            if (hasPosition) changed->push_back(pair.position);
        } else if (hasPosition) {
            if (favoritePosition == currentPosition) continue;
            // The position in effect becomes the solution. If the favourite has position P and the
            // setting has Q, with equal switches, the solution is Q and both features are listed.
            changes(pair.position, currentPosition);
            changed->push_back(pair.toPrint);
            changed->push_back(pair.position);
        } else if (currentPosition != GetDefaultValue(pair.position)) {
            changes(pair.position, currentPosition);
            changed->push_back(pair.toPrint);
        }
    }
    for (const char* font : kHeaderFooterFonts) {
        std::u16string favoriteValue;
        if (!source->GetValue(font, &favoriteValue)) continue;
        std::u16string current = CurrentOption(font);
        // An empty font setting stands for the description's font name, so a favourite that holds
        // that name counts as unchanged.
        if (current.empty() && std::string(font) == "HFFont" &&
            !data_->LoadDescriptionString(kDefaultHeaderFooterFont, &current))
            current.clear();
        if (favoriteValue == current) continue;
        changes(font, current);
        changed->push_back(font);
    }
}

std::u16string CUICmd_Favorite::GetFavoriteKeyPath(HANDLE printer) { return FavoriteStoreKeyPath(printer); }

bool CUICmd_Favorite::InitFavoriteStore(const std::u16string& keyPath)
{
    if (keyPath.empty()) return false;
    CCurrentUserRegAccess store(keyPath);
    // Writing the version creates the store's key. An existing store is refused, so the positions
    // in it are not overwritten.
    if (store.KeyExists() || !store.SetString(kDriverVersionName, kDriverVersion)) return false;
    std::vector<std::u16string> builtIns;
    ListBuiltInFavorites(&builtIns);
    // The built-in favourites get their positions in the order of the description, starting at 0.
    for (size_t i = 0; i < builtIns.size(); ++i)
        if (!CCurrentUserRegAccess(keyPath + u"\\" + WideToHexText(builtIns[i])).SetString(kOrder, Decimal(i)))
            return false;
    return true;
}

bool CUICmd_Favorite::MigrateFavoriteStore(const std::u16string& keyPath)
{
    if (keyPath.empty()) return false;
    CCurrentUserRegAccess store(keyPath);
    if (!store.KeyExists()) return false;
    std::u16string version;
    if (store.GetString(kDriverVersionName, &version) && version == kDriverVersion) return true;
    // The operations below work on this object's store.
    if (keyPath != keyPath_) return false;

    std::vector<std::u16string> favorites, builtIns;
    ListFavorites(&favorites);
    ListBuiltInFavorites(&builtIns);
    std::vector<std::u16string> kept;
    for (const std::u16string& name : favorites) {
        // Built-in favourites need the second test because they may have no comment. With
        // Standard, X and Y stored and X lacking a comment, Standard and Y stay and X is deleted.
        if (IsUsableFavorite(name) || Contains(builtIns, name)) {
            kept.push_back(name);
            continue;
        }
        if (!store.DeleteSubKey(WideToHexText(name))) return false;
    }
    // Must follow the deletions: ReorderFavorites accepts exactly the names still in the store.
    ReorderFavorites(kept);
    // Built-in favourites that the store lacks go to the end: after two kept ones at 0 and 1, the
    // first gets 2.
    size_t next = kept.size();
    for (const std::u16string& builtIn : builtIns) {
        if (Contains(kept, builtIn)) continue;
        if (!CCurrentUserRegAccess(SubKeyPath(builtIn)).SetString(kOrder, Decimal(next++))) return false;
    }
    // The version is written last, so a migration that stopped halfway runs again.
    return store.SetString(kDriverVersionName, kDriverVersion);
}

void CUICmd_Favorite::FilterFeaturesToSave(FeatureList* features)
{
    if (!features) return;
    features->clear();
    if (!data_ || FAILED(data_->EnumFeatures(features))) {
        features->clear();
        return;
    }
    RemoveInvocationFeatures(features);
    KeepStoredFeatures(features);
    FilterBySheetKind(features);
    DropExternalFeatures(features);
    KeepResettableFeatures(features);
    // Added after the filters, which may have taken it out; the search avoids a second entry.
    if (SettingIs("PDLKind", "RKQ") &&
        std::find(features->begin(), features->end(), "WarningDisplaying") == features->end())
        features->push_back("WarningDisplaying");
    features->erase(std::remove(features->begin(), features->end(), "Sealweave"), features->end());
    // Favourites are plain REG_SZ values and leave the registry in export files: no secret goes with them.
    if (IDeviceModelMgr* manager = data_->GetDeviceModelMgr()) {
        // Runs last, so that it also covers the feature added above.
        features->erase(std::remove_if(features->begin(), features->end(),
                                       [manager](const std::string& f) { return IsProtectedFeature(*manager, f); }),
                        features->end());
    }
}

bool CUICmd_Favorite::ResolvePaperSizes(const std::u16string& name, std::u16string* value, bool* isDefault)
{
    if (!value || !isDefault || !data_) return false;
    std::u16string paper, output;
    bool paperDefault = true, outputDefault = true;
    // The results can be ignored: a size that the favourite does not give arrives as the default
    // with its flag still true.
    LoadFavoriteValue(name, "PaperSize", &paper, &paperDefault);
    LoadFavoriteValue(name, "OutputPaperSize", &output, &outputDefault);
    // Two defaults or two equal sizes need no zoom, so A4 on A4 ends here. One default beside one
    // given size is still compared by value. Returning false leaves the outputs alone, and
    // LoadFavoriteValue then supplies the default zoom.
    if ((paperDefault && outputDefault) || paper == output) return false;
    const int32_t zoom = ComputeFitZoom(data_->GetDeviceModelMgr(), WideToUtf8(paper), WideToUtf8(output));
    // No zoom can be given for papers without a printable extent.
    if (zoom <= 0) return false;
    *value = Utf8ToWide(std::to_string(zoom));
    *isDefault = false;
    return true;
}

}  // namespace Qvpf
