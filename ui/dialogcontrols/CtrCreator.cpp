#include "ui/dialogcontrols/CtrCreator.h"

#include <new>

#include "ui/controls/ComboBox_InputBinAndPaperInfo.h"
#include "ui/controls/RadioButtons_Units.h"
#include "ui/controls/StaticText_Units.h"
#include "ui/dialogcontrols/customform/CustomFormControls.h"
#include "ui/specialpages/SpecialPagesControls.h"
#include "ui/tabs/ActionBitmap_BidiLink.h"
#include "ui/tabs/ActionBitmap_Corporation.h"
#include "ui/tabs/Button_PrinterStatus.h"
#include "ui/tabs/FinishingBitmap.h"
#include "ui/tabs/StaticText_OutputBin.h"

namespace Qvui {
namespace {

CCtrlBase* InputTrayWithAutoDetails(const NamedControlArgs& a)
{
    return new (std::nothrow) CComboBox_InputBinAndPaperInfo(a.uiInfo, a.dataMgr, a.dialog, a.name, true);
}

CCtrlBase* InputTrayPlain(const NamedControlArgs& a)
{
    return new (std::nothrow) CComboBox_InputBinAndPaperInfo(a.uiInfo, a.dataMgr, a.dialog, a.name, false);
}

// The special-pages dialogs' page boxes and OK buttons, whose classes the special pages name themselves.
CCtrlBase* SpecialPagesControl(const NamedControlArgs& a)
{
    return CreateSpecialPagesControl(a.name, a.uiInfo, a.dataMgr, a.dialog, a.ownerName);
}

// The custom form dialog: the list and the save and delete buttons work on the form database, the dialog's create
// parameter.
Qvpf::CForm* FormsOf(const NamedControlArgs& a) { return static_cast<Qvpf::CForm*>(a.createParam); }

CCtrlBase* FormList(const NamedControlArgs& a)
{
    return new (std::nothrow) CListView_FormList(a.uiInfo, a.dataMgr, a.dialog, a.name, FormsOf(a));
}

CCtrlBase* SaveCustomForm(const NamedControlArgs& a)
{
    return new (std::nothrow) CButton_SaveCustomForm(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName, FormsOf(a));
}

CCtrlBase* DeleteCustomForm(const NamedControlArgs& a)
{
    return new (std::nothrow)
        CButton_DeleteCustomForm(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName, FormsOf(a));
}

CCtrlBase* CustomFormOK(const NamedControlArgs& a)
{
    return new (std::nothrow) CButton_CustomFormOK(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

CCtrlBase* CustomFormCancel(const NamedControlArgs& a)
{
    return new (std::nothrow) CButton_CustomFormCancel(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

CCtrlBase* CustomFormName(const NamedControlArgs& a)
{
    return new (std::nothrow) CEditBox_CustomFormName(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

CCtrlBase* CustomFormPaperType(const NamedControlArgs& a)
{
    return new (std::nothrow) CComboBox_PaperType_CustomForm(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

CCtrlBase* FormSizeInfo(const NamedControlArgs& a)
{
    return new (std::nothrow) CStaticText_FormSizeInfo(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName, 0);
}

CCtrlBase* UnitsText(const NamedControlArgs& a)
{
    return new (std::nothrow) CStaticText_Units(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName, 0);
}

CCtrlBase* UnitsRadio(const NamedControlArgs& a)
{
    return new (std::nothrow) CRadioButtons_Units(a.uiInfo, a.dataMgr, a.dialog, a.name, 3);
}

// The printer-status button, the link picture and the maker's picture of the basic, paper/output and tray/output
// pages.
CCtrlBase* PrinterStatusButton(const NamedControlArgs& a)
{
    return new (std::nothrow) CButton_PrinterStatus(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

CCtrlBase* BidiLinkPicture(const NamedControlArgs& a)
{
    return new (std::nothrow) CActionBitmap_BidiLink(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

CCtrlBase* CorporationPicture(const NamedControlArgs& a)
{
    return new (std::nothrow) CActionBitmap_Corporation(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

// The finishing preview picture of the basic, tray/output and perfect-binding tabs and of two dialogs.
CCtrlBase* FinishingPicture(const NamedControlArgs& a)
{
    return new (std::nothrow) CFinishingBitmap(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

CCtrlBase* OutputBinText(const NamedControlArgs& a)
{
    return new (std::nothrow) CStaticText_OutputBin(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

}  // namespace

// The named tables are asked in a fixed order (the table number); every name belongs to one table only, so the
// rows of all of them are kept in one map. A class of its own joins here with its row, under its table's number.
std::vector<NamedControlRow> CNamedControlTable::BuiltinRows()
{
    return {
        // 4: separators and covers.
        {"CMB_D008_FrontCoverTray", 4, false, InputTrayWithAutoDetails},
        {"CMB_D008_BackCoverTray", 4, false, InputTrayWithAutoDetails},
        {"CMB_D008_SeparatorTray", 4, false, InputTrayWithAutoDetails},
        // 13: paper/output tab.
        {"BTN_T003_InvokeEWS", 13, false, PrinterStatusButton},
        {"BMP_T003_Corporation", 13, false, CorporationPicture},
        {"BMP_T003_BidiLink", 13, false, BidiLinkPicture},
        // 22 and 23: the add-inserts and add-exceptions dialogs.
        {"EDT_D036_InsertPages", 22, false, SpecialPagesControl},
        {"BTN_D036_OK", 22, false, SpecialPagesControl},
        {"EDT_D037_ExceptionPages", 23, false, SpecialPagesControl},
        {"BTN_D037_OK", 23, false, SpecialPagesControl},
        // 30: the custom form dialog. Its size fields, range text, preview and check boxes take their layout
        // types' classes.
        {"LST_D052_CustomFormListView", 30, true, FormList},
        {"EDT_D052_CustomFormName", 30, false, CustomFormName},
        {"CMB_D052_PaperType_CustomForm", 30, false, CustomFormPaperType},
        {"TXT_D052_CustomFormSizeInfo", 30, false, FormSizeInfo},
        {"BTN_D052_SaveCustomForm", 30, true, SaveCustomForm},
        {"BTN_D052_DeleteCustomForm", 30, true, DeleteCustomForm},
        {"BTN_D052_OK", 30, false, CustomFormOK},
        {"BTN_D052_Cancel", 30, false, CustomFormCancel},
        {"TXT_D052_UNITCUSTOMFORMWIDTH", 30, false, UnitsText},
        {"TXT_D052_UNITCUSTOMFORMLENGTH", 30, false, UnitsText},
        {"RBN_D052_CustomFormUnits", 30, false, UnitsRadio},
        // 42: basic tab.
        {"BTN_T013_InvokeEWS", 42, false, PrinterStatusButton},
        {"BMP_T013_FinishingBitmap", 42, false, FinishingPicture},
        // 44: tray/output tab.
        {"CMB_T016_InputBin", 44, false, InputTrayWithAutoDetails},
        {"BTN_T016_InvokeEWS", 44, false, PrinterStatusButton},
        {"BMP_T016_FinishingBitmap", 44, false, FinishingPicture},
        {"TXT_T016_OutputBin", 44, false, OutputBinText},
        // 45: advanced tray selection.
        {"CMB_D066_InputBin", 45, false, InputTrayWithAutoDetails},
        // 49: the D061 dialog.
        {"BMP_D061_FinishingBitmap", 49, false, FinishingPicture},
        // 50: transparency separators.
        {"BMP_D060_FinishingBitmap", 50, false, FinishingPicture},
        {"CMB_D060_OHPPaperTray", 50, false, InputTrayPlain},
        {"CMB_D009_OHPPaperTray", 50, false, InputTrayPlain},
        // 56: perfect binding.
        {"BMP_T018_FinishingBitmap", 56, false, FinishingPicture},
    };
}

CNamedControlTable::CNamedControlTable(const std::vector<NamedControlRow>& rows)
{
    rows_.reserve(rows.size());
    for (const NamedControlRow& row : rows) {
        if (!rows_.emplace(row.name, row).second) duplicates_.push_back(row.name);
    }
}

const NamedControlRow* CNamedControlTable::Find(const std::string& name) const
{
    auto it = rows_.find(name);
    return it == rows_.end() ? nullptr : &it->second;
}

const CNamedControlTable& CNamedControlTable::Builtin()
{
    static const CNamedControlTable table(BuiltinRows());
    return table;
}

CCtrlBase* CCtrCreator::CreateDialogControl(const std::string& controlName, HWND parent, const std::string& ownerName,
                                            void* createParam)
{
    if (CCtrlBase* named = CreateNamedControl(controlName, parent, ownerName, createParam)) return named;
    return CreateBaseControl(controlName, parent, ownerName);
}

CCtrlBase* CCtrCreator::CreateNamedControl(const std::string& controlName, HWND parent, const std::string& ownerName,
                                           void* createParam)
{
    return CreateNamedControlFrom(CNamedControlTable::Builtin(), controlName, parent, ownerName, createParam);
}

CCtrlBase* CCtrCreator::CreateNamedControlFrom(const CNamedControlTable& table, const std::string& controlName,
                                               HWND parent, const std::string& ownerName, void* createParam)
{
    const NamedControlRow* row = table.Find(controlName);
    if (!row || !row->make) return nullptr;
    // Without the page's object such a row knows no name: the name falls through to its layout type.
    if (row->needsCreateParam && !createParam) return nullptr;
    return row->make(NamedControlArgs{uiInfo_, dataMgr_, parent, controlName, ownerName, createParam});
}

}  // namespace Qvui
