// The favourites store: named sets of document settings that a user keeps per printer below HKEY_CURRENT_USER,
// "<per-user root>\<printer id>\Favorite", one sub-key per favourite named by the hexadecimal text of its name.
// A sub-key holds its place in the list ("Order", decimal text), the user's "Comment" and one REG_SZ value per
// feature whose value differs from its default. The built-in favourites are the options of "FavoriteDefaultList";
// each has a sub-key holding its "Order" only, except "Previous", whose settings are stored like a user's.
//
// CUICmd_Favorite is the whole store; callers build one on the stack for each action (CFavoriteRegInfo, beside it,
// is the plain list of stored names that the save and load setting dialogs show). Neither keeps a registry handle between
// calls: every operation opens, uses and closes its keys. Failures are reported as false results only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/FinalSolutionsInfo.h"
#include "ui/commands/UICmd_Default.h"
#include "win/types.h"

namespace Qvpf {

class IDataMgr;

// Where a favourite's values come from when it is applied: the registry or an export file.
class IFavoriteInterfaceForCstMsg {
public:
    // True, with the value, when the favourite defines the feature.
    virtual bool GetValue(const std::string& feature, std::u16string* value) = 0;
    virtual ~IFavoriteInterfaceForCstMsg() = default;
};

// "<per-user root>\<printer id>\Favorite"; empty when either part cannot be had (no printer id, no description),
// so that no printer's favourites land in a key shared with others.
std::u16string FavoriteStoreKeyPath(HANDLE printer);
// The favourite's name of a sub-key; false for a name that is no hexadecimal text of four digits per UTF-16 unit.
bool DecodeFavoriteKeyName(const std::u16string& subKey, std::u16string* name);

// The features one model's favourites hold, with a quick membership test.
struct FavoriteFeatureSet;

class CUICmd_Favorite : public CUICmd_DefaultBase {
public:
    // Creates the store on first use or migrates a store of another layout, and fills the model's feature list on
    // its first use in the process. The data manager is not owned and must outlive the object. Without a printer
    // id (or a description to take the per-user root from) the store is unavailable: every operation answers
    // false or nothing, and nothing is written.
    explicit CUICmd_Favorite(IDataMgr* data);
    ~CUICmd_Favorite() override;

    // Does nothing; 0.
    INT64 Execute() override;

    // "Booklet" always, otherwise as the base.
    bool IsResettable(const std::string& feature) override;

    // Whether a sub-key named by the name's lower-case hexadecimal text exists (exact comparison).
    virtual bool FavoriteExists(const std::u16string& name);
    // The stored names in "Order" order. Repairs the order as it reads: names sort by "Order" (text that is no
    // number, or a missing value, reads as 0), ties by enumeration order, and "Order" is rewritten 0 to n-1 where
    // it differs. Sub-keys whose names are no hexadecimal text are left alone and not listed.
    virtual void ListFavorites(std::vector<std::u16string>* names);
    // The number of sub-keys of the store key; 0 when it cannot be opened.
    virtual DWORD CountFavorites();
    virtual bool IsBuiltInFavorite(const std::u16string& name);
    // Display names of the "FavoriteDefaultList" options in description order; only "Standard" and "Previous"
    // on a customised driver. Options without a display name are left out.
    virtual void ListBuiltInFavorites(std::vector<std::u16string>* names);
    virtual std::u16string GetPreviousName();
    // The favourite's sub-key holds a REG_SZ "Comment" (an empty one counts).
    virtual bool IsUsableFavorite(const std::u16string& name);
    virtual void ListUsableFavorites(std::vector<std::u16string>* names);
    // The names must be the stored ones, each once, in their new order.
    virtual bool ReorderFavorites(const std::vector<std::u16string>& names);
    // Creates a new favourite at the end of the list. Empty names, names of more than 63 UTF-16 units (their key
    // name would pass 255 characters) and existing names are refused.
    virtual bool AppendOrder(const std::u16string& name);
    // Deletes a user favourite and moves the ones after it up; false when nothing was deleted.
    virtual bool DeleteFavorite(const std::u16string& name);
    // Copies the old favourite's values to the new name and deletes the old one. A copy that fails takes the new
    // sub-key away again: false then leaves the store as it was.
    virtual bool RenameFavorite(const std::u16string& oldName, const std::u16string& newName);
    // Removes the favourite's stored feature values before they are written again, and starts a save: the
    // favourite's key stays open for the SaveFavoriteValue calls of the same name that follow, until this object
    // ends, another favourite is saved, or a favourite is deleted or renamed.
    virtual bool SaveFavorite(const std::u16string& name);
    // Writes the paper size with "SelectedFormName" and the current "SelectedFormType".
    virtual bool SavePaperSizeValue(const std::u16string& name, const std::string& feature,
                                    const std::u16string& value);
    // Writes a feature's value, or deletes it when it is the default. Only features of GetFavoriteFeatures are
    // written: "Order", "Comment" and the form values are written by their own operations.
    virtual bool SaveFavoriteValue(const std::u16string& name, const std::string& feature,
                                   const std::u16string& value);
    // The favourite's value of the feature. When the favourite does not define it, *value is the feature's
    // default, *isDefault true and the result false; an unknown favourite leaves both untouched.
    virtual bool LoadFavoriteValue(const std::u16string& name, const std::string& feature, std::u16string* value,
                                   bool* isDefault);
    virtual bool SetFavoriteComment(const std::u16string& name, const std::u16string& comment);
    virtual bool GetFavoriteComment(const std::u16string& name, std::u16string* comment);
    // The first "FavoriteDefaultList" option (of all, also on a customised driver) of that display name.
    virtual bool FindBuiltInFavorite(const std::u16string& displayName, std::string* option);
    // The features favourites of this model hold.
    virtual const FeatureList& GetFavoriteFeatures();
    // The features the favourite defines.
    virtual bool LoadFavoriteSettings(const std::u16string& name, FeatureList* features);
    virtual bool IsDefaultValue(const std::string& feature, const std::u16string& value);
    // The description's default; for a byte-array feature two lower-case hex digits per byte. Empty when the
    // description gives none.
    virtual std::u16string GetDefaultValue(const std::string& feature);
    // Drops the header and footer features the administrator has locked; true.
    virtual bool DropHeaderFooterFeatures(FeatureList* features);
    // Adds to the solutions the header and footer values in effect where the favourite's differ from them, and
    // appends the features concerned. Only when "IsEnableChangeHF" is "True".
    virtual void AdjustHeaderFooterValues(IFavoriteInterfaceForCstMsg* source, CFinalSolutionsInfo* solutions,
                                          FeatureList* changed, bool* changedFlag);
    // "<per-user root>\<printer id>\Favorite"; empty when either part cannot be had.
    virtual std::u16string GetFavoriteKeyPath(HANDLE printer);
    // Creates an absent store: "DriverVersion" and one sub-key per built-in with its "Order".
    virtual bool InitFavoriteStore(const std::u16string& keyPath);
    // Brings a store of another or no "DriverVersion" to the current layout.
    virtual bool MigrateFavoriteStore(const std::u16string& keyPath);
    // The features a favourite stores, in model order; secrets ("*Security:" "Encrypt") are never among them.
    virtual void FilterFeaturesToSave(FeatureList* features);
    // The zoom that fits the favourite's "PaperSize" onto its "OutputPaperSize" when it defines either and they
    // differ; false otherwise, with the outputs untouched.
    virtual bool ResolvePaperSizes(const std::u16string& name, std::u16string* value, bool* isDefault);

private:
    bool Available() const { return !keyPath_.empty(); }
    std::u16string SubKeyPath(const std::u16string& name) const;
    // The refusal rule of the writing operations.
    bool MayWrite(const std::u16string& name);
    // User favourites and "Previous" keep their values in their sub-key.
    bool StoresOwnValues(const std::u16string& name);
    bool IsListedFeature(const std::string& feature) const;
    std::u16string CurrentOption(const std::string& feature);
    // Closes the key of the save in progress.
    void EndSave();

    std::u16string keyPath_;
    // The save in progress: its favourite and open key.
    struct OpenSave;
    std::unique_ptr<OpenSave> save_;
    std::shared_ptr<const FavoriteFeatureSet> features_;
};

}  // namespace Qvpf
