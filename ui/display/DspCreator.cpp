/*
 * Turns a layout name into a display object in two steps. The name is first looked up in a table
 * that maps it to a class of its own, and MakeOwn builds that class if it has a case for it;
 * otherwise the layout type of the name chooses a generic class or null. Tabs, dialogs and
 * configuration pages each have their own table and public method, and share the lookup and type
 * helpers. Nothing is cached: each successful call makes a new object, which the caller has to
 * delete or hold in a smart pointer.
 */
#include "ui/display/DspCreator.h"

#include <exception>
#include <new>
#include <string_view>

#include "framework/model/IDataMgr.h"
#include "framework/util/Log.h"
#include "ui/dialogcontrols/customform/DlgCustomForm.h"
#include "ui/display/DspDlg.h"
#include "ui/display/DspTab.h"
#include "ui/tabs/DlgAdvancedTraySelection.h"
#include "ui/tabs/DlgBookletCreation.h"
#include "ui/tabs/DlgFolding.h"
#include "ui/tabs/DlgPosterBooklet.h"
#include "ui/tabs/DlgSamplePrint.h"
#include "ui/tabs/DlgSecurePrint.h"
#include "ui/tabs/DlgSeparatorsCovers.h"
#include "ui/tabs/DlgTransparencySeparators.h"
#include "ui/tabs/DlgTrimmerSquareFold.h"
#include "ui/tabs/TabBasic.h"
#include "ui/tabs/TabPaperOutput.h"

namespace Qvui {
namespace {

// The classes with behaviour of their own that the tables name. Each comes with the subsystem that builds it
// (the property-sheet tabs and dialogs, the special pages, the favourites and custom forms, the watermarks, the
// tree-view tabs); until a class is built here, MakeOwn answers null and its names take the generic path of their
// layout type.
enum class OwnClass {
    // An enumerator does nothing but select a case in MakeOwn; its number is neither stored nor
    // compared, so the order here is free.
    TabPaperOutput,
    DspAdvanced,
    DspAdvancedConfiguration,
    TabSpecialPage,
    TabLayoutWatermark,
    TabBasic,
    TabWatermarkForm,
    TabFax,
    TabConfiguration,
    TabTrayOutput,
    TabPerfectBinding,
    DlgAdvancedTraySelection,
    DlgSeparatorsCovers,
    DlgTransparencySeparators,
    DlgSaveSetting,
    DlgLoadSetting,
    DlgEditWatermark,
    DlgAbout,
    DlgEnterUserDetails,
    DlgAddCovers,
    DlgAddInserts,
    DlgAddExceptions,
    DlgSpecifyPaperSize,
    DlgMixedSizeSettings,
    DlgSpecialPage,
    DlgSPSpecifyPaperSize,
    DlgSPSpecifyPaperSize2nd,
    DlgCustomForm,
    DlgBookletCreation,
    DlgEditSetting,
    DlgFavoriteSaveSetting,
    DlgTrimmerSquareFold,
    DlgFolding,
    DlgPosterBooklet,
    DlgAccounting,
    DlgSecurePrint,
    DlgSamplePrint,
    DlgProFileSettings,
    PropPageEdgeErase,
    DlgBodyFinishingSettings,
};

// One table row. Several rows may share a class: "TAB_T013_Basic" and "TAB_T013_Basic_Marten" both
// lead to TabBasic, and the object still receives the name it was asked for. The view refers to a
// string literal, so it stays valid for the whole run.
struct NamedClass {
    std::string_view name;
    OwnClass ownClass;
};

// Names compare exactly, case included; the first match decides.
constexpr NamedClass kTabClasses[] = {
    {"TAB_T003_PaperOutput", OwnClass::TabPaperOutput},
    {"TAB_T007_Advanced", OwnClass::DspAdvanced},
    {"TAB_T008_AdvancedConfiguration", OwnClass::DspAdvancedConfiguration},
    {"TAB_T010_SpecialPages", OwnClass::TabSpecialPage},
    {"TAB_T006_LayoutWatermark", OwnClass::TabLayoutWatermark},
    {"TAB_T013_Basic", OwnClass::TabBasic},
    {"TAB_T013_Basic_Marten", OwnClass::TabBasic},
    {"TAB_T014_WatermarkForm", OwnClass::TabWatermarkForm},
    {"TAB_T012_Fax", OwnClass::TabFax},
    {"TAB_T001_Configuration", OwnClass::TabConfiguration},
    {"TAB_T016_TrayOutput", OwnClass::TabTrayOutput},
    {"TAB_T016_TrayOutput_Marten", OwnClass::TabTrayOutput},
    {"TAB_T018_PerfectBinding", OwnClass::TabPerfectBinding},
};

// "D032_InstallableOptions" lacks the "DLG_" of every dialog name of the layout, so no layout reaches its row;
// it is kept, harmless, as the paper-size dialog it names.
constexpr NamedClass kDialogClasses[] = {
    {"DLG_D066_AdvancedTraySelection", OwnClass::DlgAdvancedTraySelection},
    {"DLG_D008_SeparatorsCovers", OwnClass::DlgSeparatorsCovers},
    {"DLG_D009_TransparencySeparators", OwnClass::DlgTransparencySeparators},
    {"DLG_D060_TransparencySeparators", OwnClass::DlgTransparencySeparators},
    {"DLG_D018_SaveSetting", OwnClass::DlgSaveSetting},
    {"DLG_D019_LoadSetting", OwnClass::DlgLoadSetting},
    {"DLG_D026_EditWatermark", OwnClass::DlgEditWatermark},
    {"DLG_D029_About", OwnClass::DlgAbout},
    {"DLG_D030_EnterUserDetails", OwnClass::DlgEnterUserDetails},
    {"DLG_D035_AddCovers", OwnClass::DlgAddCovers},
    {"DLG_D036_AddInserts", OwnClass::DlgAddInserts},
    {"DLG_D037_AddExceptions", OwnClass::DlgAddExceptions},
    {"DLG_D034_SpecifyPaperSize", OwnClass::DlgSpecifyPaperSize},
    {"DLG_D010_MixedSizeSettings", OwnClass::DlgMixedSizeSettings},
    {"DLG_D010_MixedSizeSettings_Second", OwnClass::DlgMixedSizeSettings},
    {"D032_InstallableOptions", OwnClass::DlgSpecifyPaperSize},
    {"DLG_D045_SpecialPages", OwnClass::DlgSpecialPage},
    {"DLG_D040_SPSpecifyPaperSize", OwnClass::DlgSPSpecifyPaperSize},
    {"DLG_D040_SPSpecifyPaperSize2nd", OwnClass::DlgSPSpecifyPaperSize2nd},
    {"DLG_D052_CustomForm", OwnClass::DlgCustomForm},
    {"DLG_D016_BookletCreation", OwnClass::DlgBookletCreation},
    {"DLG_D025_BookletFinishing", OwnClass::DlgBookletCreation},
    {"DLG_D048_EditSetting", OwnClass::DlgEditSetting},
    {"DLG_D058_SaveSetting", OwnClass::DlgFavoriteSaveSetting},
    {"DLG_D059_TrimmerSquareFold", OwnClass::DlgTrimmerSquareFold},
    {"DLG_D014_Folding", OwnClass::DlgFolding},
    {"DLG_D014_FoldingWithTrimmer", OwnClass::DlgFolding},
    {"DLG_D061_PosterBooklet", OwnClass::DlgPosterBooklet},
    {"DLG_D061_PosterBookletWithTrimmer", OwnClass::DlgPosterBooklet},
    {"DLG_D061_PosterBooklet_Creep", OwnClass::DlgPosterBooklet},
    {"DLG_D061_PosterBookletWithTrimmer_Creep", OwnClass::DlgPosterBooklet},
    {"DLG_D001_Accounting", OwnClass::DlgAccounting},
    {"DLG_D002_SecurePrint", OwnClass::DlgSecurePrint},
    {"DLG_D003_SamplePrint", OwnClass::DlgSamplePrint},
};

// MakeOwn has no specialisation for CDspPropPage, so these rows resolve to null and the pages come
// out as the generic CDspPropPage, provided their layout type is 4.
constexpr NamedClass kConfigPageClasses[] = {
    {"CTAB_C002_ProFileSettings", OwnClass::DlgProFileSettings},
    {"CTAB_C004_EdgeErase", OwnClass::PropPageEdgeErase},
    {"CTAB_C008_BodyFinishingSettings", OwnClass::DlgBodyFinishingSettings},
};

// Scans the rows in order; the array reference lets the compiler supply the length of the table.
// The result points into a static table and is not to be deleted; null means the name has no row.
template <size_t N>
const NamedClass* FindClass(const NamedClass (&table)[N], const std::string& name)
{
    for (const auto& row : table) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// A display class constructed as the generic one is; null when memory runs out.
template <typename Class>
Class* Make(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission, const std::string& name)
{
    // The constructors take the name before the permission, the reverse of this function's own
    // order. The nothrow form covers the allocation alone: an exception from the constructor still
    // reaches the caller.
    return new (std::nothrow) Class(uiInfo, dataMgr, name, permission);
}

// The object of a class with behaviour of its own; null while that class is not built.
template <typename Base>
Base* MakeOwn(OwnClass /*ownClass*/, CSystemUIInfo* /*uiInfo*/, Qvpf::IDataMgr* /*dataMgr*/, bool /*permission*/,
              const std::string& /*name*/)
{
    // The general case, used for a base without a specialisation below, here CDspPropPage. Its
    // null sends the caller on to the layout type.
    return nullptr;
}

// Tab classes. To give a tab behaviour of its own, add the enumerator, a row in kTabClasses and a
// case here; a row without a case falls back to the generic tab. The specialisation has to stay
// above CreateTab, because a specialisation must be declared before its first use.
template <>
CDspBase* MakeOwn<CDspBase>(OwnClass ownClass, CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission,
                            const std::string& name)
{
    switch (ownClass) {
    case OwnClass::TabBasic: return Make<CTabBasic>(uiInfo, dataMgr, permission, name);
    case OwnClass::TabPaperOutput: return Make<CTabPaperOutput>(uiInfo, dataMgr, permission, name);
    default: return nullptr;
    }
}

// Dialog classes, with the same rule for additions in kDialogClasses. "DLG_D025_BookletFinishing",
// for example, finds the DlgBookletCreation row and becomes a CDlgBookletCreation carrying the
// D025 name, so names that share a class remain distinct objects.
template <>
CDspDlg* MakeOwn<CDspDlg>(OwnClass ownClass, CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission,
                          const std::string& name)
{
    switch (ownClass) {
    // The custom form dialog comes from a factory function instead of Make, with the same
    // arguments.
    case OwnClass::DlgCustomForm: return CreateCustomFormDialog(uiInfo, dataMgr, permission, name);
    case OwnClass::DlgBookletCreation: return Make<CDlgBookletCreation>(uiInfo, dataMgr, permission, name);
    case OwnClass::DlgSecurePrint: return Make<CDlgSecurePrint>(uiInfo, dataMgr, permission, name);
    case OwnClass::DlgSamplePrint: return Make<CDlgSamplePrint>(uiInfo, dataMgr, permission, name);
    case OwnClass::DlgSeparatorsCovers: return Make<CDlgSeparatorsCovers>(uiInfo, dataMgr, permission, name);
    case OwnClass::DlgTransparencySeparators:
        return Make<CDlgTransparencySeparators>(uiInfo, dataMgr, permission, name);
    case OwnClass::DlgFolding: return Make<CDlgFolding>(uiInfo, dataMgr, permission, name);
    case OwnClass::DlgTrimmerSquareFold: return Make<CDlgTrimmerSquareFold>(uiInfo, dataMgr, permission, name);
    case OwnClass::DlgPosterBooklet: return Make<CDlgPosterBooklet>(uiInfo, dataMgr, permission, name);
    case OwnClass::DlgAdvancedTraySelection:
        return Make<CDlgAdvancedTraySelection>(uiInfo, dataMgr, permission, name);
    default: return nullptr;
    }
}

// The layout type of a name; 0 for a name the layout does not hold.
int LayoutTypeOf(Qvpf::IDataMgr* dataMgr, const std::string& name)
{
    // The data manager throws for an unknown name. The 0 returned instead equals none of the
    // LayoutType values, so the creating methods end in null and the exception stays here.
    try {
        return dataMgr->GetLayoutTypeID(name);
    } catch (const std::exception& e) {
        Qvpf::CLog() << "display: \"" << name << "\" has no layout type: " << e.what() << "\n";
        return 0;
    }
}

}  // namespace

// A tab with a class of its own is returned without its layout type being checked; the type
// matters just for the generic tab. "TAB_T012_Fax" has a row but no case in MakeOwn, so it goes on
// to the type test: type 1 gives a CDspTab, any other type null.
CDspBase* CDspCreator::CreateTab(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission,
                                 const std::string& name)
{
    if (!dataMgr) return nullptr;
    if (const NamedClass* row = FindClass(kTabClasses, name)) {
        if (CDspBase* own = MakeOwn<CDspBase>(row->ownClass, uiInfo, dataMgr, permission, name)) return own;
    }
    if (LayoutTypeOf(dataMgr, name) != kLayoutTab) return nullptr;
    return new (std::nothrow) CDspTab(uiInfo, dataMgr, name, permission);
}

// Works as CreateTab does, but two layout types are accepted here. A name such as
// "DLG_D029_About", with a row and no case, becomes a plain dialog or a configuration sheet
// according to its type.
CDspDlg* CDspCreator::CreateDialog(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission,
                                   const std::string& name)
{
    if (!dataMgr) return nullptr;
    if (const NamedClass* row = FindClass(kDialogClasses, name)) {
        if (CDspDlg* own = MakeOwn<CDspDlg>(row->ownClass, uiInfo, dataMgr, permission, name)) return own;
    }
    switch (LayoutTypeOf(dataMgr, name)) {
    case kLayoutConfigSheet: {
        auto* sheet = new (std::nothrow) CDspPropSheet(uiInfo, dataMgr, name, permission);
        // The pages are made as a separate step once the sheet exists, so the caller receives it
        // complete. A failed allocation skips the step and null is returned.
        if (sheet) sheet->CreatePages();
        return sheet;
    }
    case kLayoutDialog: return new (std::nothrow) CDspDlg(uiInfo, dataMgr, name, permission);
    default: return nullptr;
    }
}

// The form used through the IDialogCreator interface. It calls the overload above with the stored
// context, so both follow the same tables and types. The raw result goes straight into a
// unique_ptr, which keeps it from leaking if setting the parent throws, and is then handed over as
// the interface type.
std::unique_ptr<Qvpf::IModalDialog> CDspCreator::CreateDialog(const std::string& layoutName, HWND owner)
{
    std::unique_ptr<CDspDlg> dialog(CreateDialog(uiInfo_, dataMgr_, permission_, layoutName));
    // The owner is set before the dialog is handed out, since the interface type is all the caller
    // sees afterwards.
    if (dialog) dialog->SetParentWindow(owner);
    return dialog;
}

CDspPropPage* CDspCreator::CreateConfigPage(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission,
                                            const std::string& name)
{
    if (!dataMgr) return nullptr;
    // Asked before the table is searched, unlike in the other two methods, so a name the layout
    // does not hold is logged even when it has a row. The value itself decides just the generic
    // case below.
    const int type = LayoutTypeOf(dataMgr, name);
    if (const NamedClass* row = FindClass(kConfigPageClasses, name)) {
        if (CDspPropPage* own = MakeOwn<CDspPropPage>(row->ownClass, uiInfo, dataMgr, permission, name)) return own;
    }
    if (type != kLayoutConfigPage) return nullptr;
    return new (std::nothrow) CDspPropPage(uiInfo, dataMgr, name, permission);
}

}  // namespace Qvui
