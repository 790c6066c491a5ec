// The "Defaults" and "Defaults for all" commands: CUICmd_Default resets the settings of one page or dialog to
// their defaults through the constraint engine, CUICmd_DefaultAll those of the whole sheet. Both reset only
// features that are kept with the settings, belong to the sheet that shows the button, and are not locked by
// the administrator's header and footer setting. Each command is built on the stack by the button's control,
// executed once and destroyed.
#pragma once

#include <string>
#include <vector>

#include "framework/jcl/UICommand.h"
#include "win/types.h"

namespace Qvpf {

class IDataMgr;

// The sheet that shows the button, as its UI context gives it.
enum SheetKind : int { SheetKind_Document = 1, SheetKind_Printer = 2 };

using FeatureList = std::vector<std::string>;

class CUICmd_DefaultBase : public CUICommand {
public:
    // The data manager is not owned and must outlive the command. layoutName is the page or dialog of the
    // button; all is set for "Defaults for all".
    CUICmd_DefaultBase(IDataMgr* data, int sheetKind, bool all, std::string layoutName);

    virtual void RemoveInvocationFeatures(FeatureList* features);
    virtual void KeepStoredFeatures(FeatureList* features);
    virtual void KeepResettableFeatures(FeatureList* features);
    // Kept with the settings and not temporary.
    virtual bool IsResettable(const std::string& feature);
    // Sets each feature of the list to its default in list order, through the constraint engine (which
    // changes what the defaults bring along, silently) or directly.
    virtual void ResetFeatures(const FeatureList& features, bool throughConstraints);
    virtual bool IsTextFeature(const std::string& feature);
    virtual bool IsBinaryFeature(const std::string& feature);
    // A text feature without a default becomes the empty text.
    virtual void ResetTextFeature(const std::string& feature);
    // A feature without a default, or already at it, is left alone.
    virtual void ResetOptionFeature(const std::string& feature, bool throughConstraints);
    // Kept with the settings (a core keyword, or a data type other than "NODATA").
    virtual bool IsStoredFeature(const std::string& feature);
    // A feature that starts an action ("*InvocationFeature:" "True") rather than holding a setting.
    virtual bool IsInvocationFeature(const std::string& feature);

    // These two filters have no place among the virtual operations: nothing overrides them.
    // On the document sheet drops the printer's own features ("*Featuretype:" "PRINTER_PROPERTY"); on the
    // printer sheet keeps only those.
    void FilterBySheetKind(FeatureList* features);
    // Drops the features whose values live outside the settings ("*OEMDataType:" "EXTERNAL").
    void DropExternalFeatures(FeatureList* features);
    // KeepStoredFeatures and DropExternalFeatures at once, with one attribute read per feature; it stands for
    // the two only while IsStoredFeature is not overridden.
    void KeepStoredInternalFeatures(FeatureList* features);

protected:
    // Drops the 17 header and footer features when the administrator has locked them ("IsEnableChangeHF").
    void RemoveHeaderFooterFeatures(FeatureList* features);
    // The feature's attribute values; empty when it has none.
    std::vector<std::string> Attribute(const std::string& feature, const std::string& key);
    // The first value of the feature's attribute is the given one.
    bool FirstValueIs(const std::string& feature, const std::string& key, const char* value);
    // The feature stands for a feature of the core ("*GPDKeywordMap:" or "*PPDKeywordMap:").
    bool HasCoreKeyword(const std::string& feature);
    // The narrow setting is the given option (false when it cannot be read).
    bool SettingIs(const std::string& feature, const char* option);

    IDataMgr* data_;
    int sheetKind_;
    bool all_;
    std::string layoutName_;

private:
    void ResetSpecialPagesSummary();
    // IsStoredFeature by the feature's "*OEMDataType:" answer.
    bool IsStoredDataType(const std::string& feature, const std::vector<std::string>& dataType);
};

// "Defaults" of a page or dialog: its features, and for a top-level tab those of its groups too.
class CUICmd_Default : public CUICmd_DefaultBase {
public:
    CUICmd_Default(IDataMgr* data, int sheetKind, std::string layoutName);

    // Resets the features that differ from their defaults, in at most two rounds (a reset may move another
    // feature of the page away from its default; a third round could undo the second). 1.
    INT64 Execute() override;

    // The layout name, and for a top-level tab (unless the model is an "RKQ" one) its children, with the
    // special-pages dialogs' own paper selection. Appends.
    virtual void CollectLayouts(const std::string& layoutName, std::vector<std::string>* layouts);
    // Appends the features bound to the element's children (menus and trees through their own children),
    // then the fixed additions of the element, each only once.
    virtual void CollectLayoutFeatures(const std::string& layoutName, FeatureList* features);
    // Appends the features that have a default and differ from it; answers how many were appended.
    virtual size_t CollectChanged(const FeatureList& features, FeatureList* changed);
    // Every feature of the command's layouts that the filters keep.
    virtual void CollectAll(FeatureList* features);
};

class CUICmd_Default_PrintPosition : public CUICmd_Default {
public:
    using CUICmd_Default::CUICmd_Default;
    // As the base, without "PrintPositionBitmap".
    void CollectAll(FeatureList* features) override;
};

class CUICmd_Default_TransparencySeparators : public CUICmd_Default {
public:
    using CUICmd_Default::CUICmd_Default;
    // As the base, without "OpenAdvancedPaperSelection".
    void CollectAll(FeatureList* features) override;
};

class CUICmd_Default_FuncID1646 : public CUICmd_Default {
public:
    using CUICmd_Default::CUICmd_Default;
    // As the base, without the features whose values live outside the settings.
    void CollectAll(FeatureList* features) override;
};

// "Defaults for all": every feature of the sheet that the filters keep, set without constraint messages, then
// the constraints that apply when a document sheet opens.
class CUICmd_DefaultAll : public CUICmd_DefaultBase {
public:
    CUICmd_DefaultAll(IDataMgr* data, int sheetKind, std::string layoutName);

    INT64 Execute() override;

    virtual void CollectAllFeatures(FeatureList* features);
    // On the document sheet, the resolution of its opening ("DocProp" "OPEN"), pair by pair.
    virtual void ApplyOpenSolutions();
};

// The tabs of both sheets of the data manager's model ("DOCPROP" first), listed on first use and kept until the
// plug-in is unloaded or the model's description ends; one list per description, as one process serves
// printers of different models.
std::vector<std::string> TopLevelTabs(IDataMgr* data);

}  // namespace Qvpf
