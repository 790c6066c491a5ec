// The control creator of the control tests: the control library's generic classes by layout type, as the
// factory makes them for names without a class of their own.
#include "support/ControlFixture.h"
#include "ui/controls/ActionBitmap.h"
#include "ui/controls/BitmapCtrl.h"
#include "ui/controls/Button.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ClickIconCtrl.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/ComboBox_InputBinAndPaperInfo.h"
#include "ui/controls/CtrlBase.h"
#include "ui/controls/EditBox.h"
#include "ui/controls/EditBoxMBCS.h"
#include "ui/controls/EditBoxSBCS.h"
#include "ui/controls/EditBox_Value.h"
#include "ui/controls/IconCtrl.h"
#include "ui/controls/IconicComboBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/RadioButtons.h"
#include "ui/controls/RadioButtons_Units.h"
#include "ui/controls/SelectOptionBitmap.h"
#include "ui/controls/SliderCtrl.h"
#include "ui/controls/SpinEditBox.h"
#include "ui/controls/SpinEditBox_Decimal.h"
#include "ui/controls/StaticControl.h"
#include "ui/controls/StaticText.h"
#include "ui/controls/StaticTextDescription.h"
#include "ui/controls/StaticTextTitle.h"
#include "ui/controls/StaticTextWithGroup.h"
#include "ui/controls/StaticText_Units.h"
#include "ui/controls/TimeCtrl.h"
#include "ui/controls/TreeView.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "ui/specialpages/SpecialPagesControls.h"

namespace Qvui {

// The first match wins: special page controls, then name prefixes, then the layout type. A test
// therefore picks a class by how it names an element, whatever type the layout gives it. The
// object is returned as a raw pointer from new, and createParam is ignored.
CCtrlBase* CCtrCreator::CreateDialogControl(const std::string& controlName, HWND parent, const std::string& ownerName,
                                            void* /*createParam*/)
{
    // Null here only means that the name is not a special page control, so the search goes on.
    if (CCtrlBase* special = CreateSpecialPagesControl(controlName, uiInfo_, dataMgr_, parent, ownerName))
        return special;
    // The unit controls come from the named tables; here their names say it.
    if (controlName.rfind("TXT_Units", 0) == 0)
        return new CStaticText_Units(uiInfo_, dataMgr_, parent, controlName, ownerName, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "RDO_Units2" matches, "X_RDO_Units" does not.
    if (controlName.rfind("RDO_Units", 0) == 0)
        return new CRadioButtons_Units(uiInfo_, dataMgr_, parent, controlName, 3);
    // The edit boxes by the kind their names give.
    const auto named = [&controlName](const char* prefix) { return controlName.rfind(prefix, 0) == 0; };
    // These checks must stay ahead of the switch. The edit box tests give "EDT_Plain" and
    // "EDT_SBCS" layout type 12, which would make both a RecordingEdit.
    if (named("EDT_Plain")) return new CEditBox(uiInfo_, dataMgr_, parent, controlName);
    if (named("EDT_SBCS")) return new CEditBoxSBCS(uiInfo_, dataMgr_, parent, controlName);
    if (named("EDT_MBCS")) return new CEditBoxMBCS(uiInfo_, dataMgr_, parent, controlName);
    if (named("EDT_Summary")) return new qvtest::TestSummaryBox(uiInfo_, dataMgr_, parent, controlName);
    if (named("EDT_Value")) return new CEditBox_Value(uiInfo_, dataMgr_, parent, controlName);
    // Shares its class with "SPN_Whole" further down; the two differ only in the argument 1 or 0.
    // An "SPN_" name that matches neither goes by its layout type, for example 19 for
    // CSpinEditBox.
    if (named("SPN_Decimal")) return new CSpinEditBox_Decimal(uiInfo_, dataMgr_, parent, controlName, 1, 10, true);
    // Both names make the same class. The prefix is tested again for the last argument, which is
    // true for the "CMB_T016" name and false for the "CMB_D009" one.
    if (named("CMB_T016_InputBin") || named("CMB_D009_OHPPaperTray"))
        return new CComboBox_InputBinAndPaperInfo(uiInfo_, dataMgr_, parent, controlName, named("CMB_T016"));
    // Pictures and icons by the class their names give.
    if (named("BMP_Plain")) return new CBitmapCtrl(uiInfo_, dataMgr_, parent, controlName);
    if (named("BMP_Action")) return new CActionBitmap(uiInfo_, dataMgr_, parent, controlName);
    if (named("BMP_Select")) return new CSelectOptionBitmap(uiInfo_, dataMgr_, parent, controlName);
    if (named("ICO_Plain")) return new CIconCtrl(uiInfo_, dataMgr_, parent, controlName);
    if (named("ICO_Button")) return new CClickIconCtrl(uiInfo_, dataMgr_, parent, controlName, 8, 8);
    if (named("SPN_Whole")) return new CSpinEditBox_Decimal(uiInfo_, dataMgr_, parent, controlName, 0, 10, true);
    // Reached only by names that no check above has taken.
    switch (LayoutTypeOfElement(dataMgr_, controlName)) {
    // Type 0 makes no control, so callers have to expect null from this function.
    case 0: return nullptr;
    // Types 5 to 8, like the button of type 14, are also given the owner's name; the other classes
    // in this switch do without it.
    case 5: return new CStaticText(uiInfo_, dataMgr_, parent, controlName, ownerName, 0);
    case 6: return new CStaticTextWithGroup(uiInfo_, dataMgr_, parent, controlName, ownerName);
    case 7: return new CStaticTextTitle(uiInfo_, dataMgr_, parent, controlName, ownerName);
    case 8: return new CStaticTextDescription(uiInfo_, dataMgr_, parent, controlName, ownerName);
    case 9: return new CComboBox(uiInfo_, dataMgr_, parent, controlName);
    case 10: return new CIconicComboBox(uiInfo_, dataMgr_, parent, controlName);
    case 11: return new CListBox(uiInfo_, dataMgr_, parent, controlName);
    // Types 12 and 13 make the test support's own classes. A test that wants the library's
    // CEditBox itself has to use an "EDT_Plain" name.
    case 12: return new qvtest::RecordingEdit(uiInfo_, dataMgr_, parent, controlName, 0);
    case 13: return new qvtest::TestFavoriteBox(uiInfo_, dataMgr_, parent, controlName);
    case 14: return new CButton(uiInfo_, dataMgr_, parent, controlName, ownerName);
    case 15: return new CRadioButtons(uiInfo_, dataMgr_, parent, controlName, 3);
    case 18: return new CCheckBox(uiInfo_, dataMgr_, parent, controlName);
    case 19: return new CSpinEditBox(uiInfo_, dataMgr_, parent, controlName);
    case 24: return new CTimeCtrl(uiInfo_, dataMgr_, parent, controlName);
    case 25: return new CSliderCtrl(uiInfo_, dataMgr_, parent, controlName);
    case 29: return new CTreeView(uiInfo_, dataMgr_, parent, controlName);
    case 32: return new CStaticControl(uiInfo_, dataMgr_, parent, controlName);
    // A type without a case, such as 26, still gets a plain CCtrlBase and not null, so a missing
    // case shows up as a control without special behaviour.
    default: return new CCtrlBase(uiInfo_, dataMgr_, parent, controlName, 0);
    }
}

}  // namespace Qvui
