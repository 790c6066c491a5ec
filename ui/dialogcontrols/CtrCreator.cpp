/*
 * Makes the control object for a dialog control from its name. A table built once maps each name
 * to a row with a table number, a create-parameter flag and a maker function; CreateDialogControl
 * tries it first and falls back to the control's base type. The makers unpack one NamedControlArgs
 * into the arguments of each constructor, which gives them all the same signature. They allocate
 * without throwing, so a null result can mean an unknown name or a lack of memory, and the
 * fallback treats both alike.
 */
#include "ui/dialogcontrols/CtrCreator.h"

#include <new>

#include "ui/controls/ComboBox_InputBinAndPaperInfo.h"
#include "ui/controls/RadioButtons_Units.h"
#include "ui/controls/StaticText_Units.h"
#include "ui/dialogcontrols/ActionBitmap_SP.h"
#include "ui/dialogcontrols/BitmapCtrl_ImageTypePreview.h"
#include "ui/dialogcontrols/BitmapCtrl_NupBooklet.h"
#include "ui/dialogcontrols/Button_DOT.h"
#include "ui/dialogcontrols/Button_DefaultColor.h"
#include "ui/dialogcontrols/Button_SP_Add.h"
#include "ui/dialogcontrols/Button_SP_Delete.h"
#include "ui/dialogcontrols/Button_SP_Edit.h"
#include "ui/dialogcontrols/Button_SP_Help.h"
#include "ui/dialogcontrols/Button_SP_Move.h"
#include "ui/dialogcontrols/Button_SP_Undo.h"
#include "ui/dialogcontrols/CheckBox_TonerSave.h"
#include "ui/dialogcontrols/ComboBox_PaperSize.h"
#include "ui/dialogcontrols/ComboBox_TonerSave.h"
#include "ui/dialogcontrols/EditBox_AppZoomValue.h"
#include "ui/dialogcontrols/EditBox_ImageShiftSummary.h"
#include "ui/dialogcontrols/ListBox_GraphicsMode.h"
#include "ui/dialogcontrols/ListView_SP_Summary.h"
#include "ui/dialogcontrols/SliderCtrl_AppZoomValue.h"
#include "ui/dialogcontrols/StaticText_ZoomInfo_AdvancePaperSelection.h"
#include "ui/dialogcontrols/customform/CustomFormControls.h"
#include "ui/specialpages/SpecialPagesControls.h"
#include "ui/tabs/ActionBitmap_BidiLink.h"
#include "ui/tabs/ActionBitmap_Corporation.h"
#include "ui/tabs/Button_PrinterStatus.h"
#include "ui/tabs/FinishingBitmap.h"
#include "ui/tabs/StaticText_OutputBin.h"

namespace Qvui {
namespace {

// Used for the cover, separator and input-bin lists; the last argument, true here, is the only
// difference from InputTrayPlain.
CCtrlBase* InputTrayWithAutoDetails(const NamedControlArgs& a)
{
    return new (std::nothrow) CComboBox_InputBinAndPaperInfo(a.uiInfo, a.dataMgr, a.dialog, a.name, true);
}

// Used for the two OHPPaperTray rows of table 50.
CCtrlBase* InputTrayPlain(const NamedControlArgs& a)
{
    return new (std::nothrow) CComboBox_InputBinAndPaperInfo(a.uiInfo, a.dataMgr, a.dialog, a.name, false);
}

// The special-pages dialogs' page boxes and OK buttons, whose classes the special pages name themselves.
CCtrlBase* SpecialPagesControl(const NamedControlArgs& a)
{
    // One maker serves four rows, because the class is picked from the name. The name goes first
    // here, unlike in the constructors the other makers call.
    return CreateSpecialPagesControl(a.name, a.uiInfo, a.dataMgr, a.dialog, a.ownerName);
}

// The custom form dialog: the list and the save and delete buttons work on the form database, the dialog's create
// parameter.
Qvpf::CForm* FormsOf(const NamedControlArgs& a) { return static_cast<Qvpf::CForm*>(a.createParam); }

// The row of this maker has the create-parameter flag set, so FormsOf does not give null when the
// call comes through the table. The cast cannot be checked: whoever opens the dialog must pass a
// Qvpf::CForm pointer as the create parameter, or the list works on the wrong memory.
CCtrlBase* FormList(const NamedControlArgs& a)
{
    return new (std::nothrow) CListView_FormList(a.uiInfo, a.dataMgr, a.dialog, a.name, FormsOf(a));
}

// This row has the create-parameter flag set too. The form pointer comes after the owner name,
// which the list does not take.
CCtrlBase* SaveCustomForm(const NamedControlArgs& a)
{
    return new (std::nothrow) CButton_SaveCustomForm(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName, FormsOf(a));
}

CCtrlBase* DeleteCustomForm(const NamedControlArgs& a)
{
    return new (std::nothrow)
        CButton_DeleteCustomForm(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName, FormsOf(a));
}

// OK and Cancel get no form pointer, so their rows leave the flag false and they are made even
// when the dialog was opened without a create parameter.
CCtrlBase* CustomFormOK(const NamedControlArgs& a)
{
    return new (std::nothrow) CButton_CustomFormOK(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

CCtrlBase* CustomFormCancel(const NamedControlArgs& a)
{
    return new (std::nothrow) CButton_CustomFormCancel(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

// The name box and the paper-type list also do without the form pointer, and their rows leave the
// flag false.
CCtrlBase* CustomFormName(const NamedControlArgs& a)
{
    return new (std::nothrow) CEditBox_CustomFormName(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

CCtrlBase* CustomFormPaperType(const NamedControlArgs& a)
{
    return new (std::nothrow) CComboBox_PaperType_CustomForm(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

// The makers pass the owner name to static texts and buttons; lists, boxes, sliders, radio buttons
// and pictures are made without it. A new maker has to match its constructor in this.
CCtrlBase* FormSizeInfo(const NamedControlArgs& a)
{
    return new (std::nothrow) CStaticText_FormSizeInfo(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName, 0);
}

// Serves both the width and the length text; the two objects differ only in the control name they
// are given.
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

// In the table this picture and the maker's picture belong to the paper/output tab alone, while
// the printer-status button also has rows for the basic and tray/output tabs.
CCtrlBase* BidiLinkPicture(const NamedControlArgs& a)
{
    return new (std::nothrow) CActionBitmap_BidiLink(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

CCtrlBase* CorporationPicture(const NamedControlArgs& a)
{
    return new (std::nothrow) CActionBitmap_Corporation(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

// The graphics tab: toner save, application zoom and the print-position summary.
CCtrlBase* ImageShiftSummary(const NamedControlArgs& a)
{
    return new (std::nothrow) CEditBox_ImageShiftSummary(a.uiInfo, a.dataMgr, a.dialog, a.name, 1);
}

CCtrlBase* AppZoomEdit(const NamedControlArgs& a)
{
    auto* box = new (std::nothrow) CEditBox_AppZoomValue(a.uiInfo, a.dataMgr, a.dialog, a.name);
    // The scale is set before the control is handed out. The null test is needed because the
    // allocation does not throw; after a failure the null goes on to the caller.
    if (box) box->SetScale(1);
    return box;
}

// Unlike the edit box above, the slider is given no scale here.
CCtrlBase* AppZoomSlider(const NamedControlArgs& a)
{
    return new (std::nothrow) CSliderCtrl_AppZoomValue(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

// The check box and the combo box for toner save each have a row under table 14. Which of them
// drives the shared label is not settled here but by the feature the layout binds to the label.
CCtrlBase* TonerSaveCheck(const NamedControlArgs& a)
{
    return new (std::nothrow) CCheckBox_TonerSave(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

CCtrlBase* TonerSaveCombo(const NamedControlArgs& a)
{
    return new (std::nothrow) CComboBox_TonerSave(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

// Pictures chosen from several settings.
CCtrlBase* NupBookletPicture(const NamedControlArgs& a)
{
    // Three rows share this class: the layout tab, booklet creation and booklet finishing. The
    // picture follows from the current settings, so the maker needs nothing special for each page.
    return new (std::nothrow) CBitmapCtrl_NupBooklet(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

CCtrlBase* ImageTypePreview(const NamedControlArgs& a)
{
    return new (std::nothrow) CBitmapCtrl_ImageTypePreview(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

// The colour pages' lists and Defaults buttons.
CCtrlBase* GraphicsModeList(const NamedControlArgs& a)
{
    // The RGB and the CMYK list share this class and are told apart by the control name alone.
    return new (std::nothrow) CListBox_GraphicsMode(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

// This class and CButton_DefaultProFile reset in the same way; each has one row, this one for
// BTN_T011_Defaults and the other for BTN_C002_Defaults.
CCtrlBase* DefaultColorButton(const NamedControlArgs& a)
{
    return new (std::nothrow) CButton_DefaultColor(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

CCtrlBase* DefaultProFileButton(const NamedControlArgs& a)
{
    return new (std::nothrow) CButton_DefaultProFile(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

// Buttons that always read as dialog openers.
CCtrlBase* DialogOpenerButton(const NamedControlArgs& a)
{
    return new (std::nothrow) CButton_DOT(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

// The paper-size list and the zoom texts of the paper choices.
CCtrlBase* PaperSizeCombo(const NamedControlArgs& a)
{
    // The special paper-size binding is not made here; the control creates it in its Init.
    return new (std::nothrow) CComboBox_PaperSize(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

CCtrlBase* ZoomInfoText(const NamedControlArgs& a)
{
    // Five rows use this text. Those of D060 and D061 stand under table 42 although the pictures
    // of these dialogs stand under 50 and 49; the lookup goes by name, so the number does not
    // affect which maker is found.
    return new (std::nothrow)
        CStaticText_ZoomInfo_AdvancePaperSelection(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

// The special-pages tab and dialog: the summary list, its buttons and the add pictures.
CCtrlBase* SPSummaryList(const NamedControlArgs& a)
{
    // The tab and the dialog each have a row for this list, and likewise for each button and
    // picture that goes with it.
    return new (std::nothrow) CListView_SP_Summary(a.uiInfo, a.dataMgr, a.dialog, a.name);
}

// Gives any button class with the usual five constructor arguments a maker of the table's
// signature, so a further button of that kind needs only a row. CButton_SP_Move takes a sixth
// argument and has a template of its own.
template <typename Button>
CCtrlBase* SPButton(const NamedControlArgs& a)
{
    return new (std::nothrow) Button(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName);
}

// Direction 0 moves up, 1 down.
template <int direction>
CCtrlBase* SPMoveButton(const NamedControlArgs& a)
{
    // The direction is a template argument because a row holds only a plain function and has no
    // place for extra values. Note the names: the IncreasePageOrder rows use 0 and move the
    // selection up, the DecreasePageOrder rows use 1 and move it down.
    return new (std::nothrow) CButton_SP_Move(a.uiInfo, a.dataMgr, a.dialog, a.name, a.ownerName, direction);
}

// Separate from SPButton because the picture classes take no owner name.
template <typename Picture>
CCtrlBase* SPPicture(const NamedControlArgs& a)
{
    return new (std::nothrow) Picture(a.uiInfo, a.dataMgr, a.dialog, a.name);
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
    // Each row gives the name, the table number, whether the create parameter is required, and the
    // maker. The flag is true for just three rows, the form list and the save and delete buttons,
    // whose makers call FormsOf. A new row whose maker uses the create parameter must set it as
    // well, or the maker may be handed a null pointer. A name must not be repeated, since only its
    // first row takes effect.
    return {
        // 4: separators and covers.
        {"CMB_D008_FrontCoverTray", 4, false, InputTrayWithAutoDetails},
        {"CMB_D008_BackCoverTray", 4, false, InputTrayWithAutoDetails},
        {"CMB_D008_SeparatorTray", 4, false, InputTrayWithAutoDetails},
        // 13: paper/output tab.
        {"BTN_T003_InvokeEWS", 13, false, PrinterStatusButton},
        {"BMP_T003_Corporation", 13, false, CorporationPicture},
        {"BMP_T003_BidiLink", 13, false, BidiLinkPicture},
        {"BTN_T003_JobTypeSetup", 13, false, DialogOpenerButton},
        // 14: graphics tab.
        {"EDT_T005_ImageShiftSummary", 14, false, ImageShiftSummary},
        {"EDT_T005_AppZoomValue", 14, false, AppZoomEdit},
        {"SLD_T005_AppZoomValue", 14, false, AppZoomSlider},
        {"CHK_T005_TonerSave", 14, false, TonerSaveCheck},
        {"CMB_T005_TonerSave", 14, false, TonerSaveCombo},
        // 15: layout/watermark tab.
        {"BMP_T006_BookletFinishingBitmap", 15, false, NupBookletPicture},
        // 20: special-pages tab.
        {"LST_T010_SpecialPagesSummary", 20, false, SPSummaryList},
        {"BTN_T010_SpecialPagesEdit", 20, false, SPButton<CButton_SP_Edit>},
        {"BTN_T010_SpecialPagesDelete", 20, false, SPButton<CButton_SP_Delete>},
        {"BTN_T010_SpecialPagesDeleteAll", 20, false, SPButton<CButton_SP_DeleteAll>},
        {"BTN_T010_IncreasePageOrder", 20, false, SPMoveButton<0>},
        {"BTN_T010_DecreasePageOrder", 20, false, SPMoveButton<1>},
        {"BTN_T010_SpecialPagesUndo", 20, false, SPButton<CButton_SP_Undo>},
        {"BTN_T010_AddCovers", 20, false, SPButton<CButton_SP_AddCovers>},
        {"BTN_T010_AddInserts", 20, false, SPButton<CButton_SP_AddInserts>},
        {"BTN_T010_AddExceptions", 20, false, SPButton<CButton_SP_AddExceptions>},
        {"BMP_T010_AddCovers", 20, false, SPPicture<CActionBitmap_Covers>},
        {"BMP_T010_AddInserts", 20, false, SPPicture<CActionBitmap_Inserts>},
        {"BMP_T010_AddExceptions", 20, false, SPPicture<CActionBitmap_Exceptions>},
        {"BTN_T010_SpecialPagesHelp", 20, false, SPButton<CButton_SP_Help>},
        // 22 and 23: the add-inserts and add-exceptions dialogs.
        {"EDT_D036_InsertPages", 22, false, SpecialPagesControl},
        {"BTN_D036_OK", 22, false, SpecialPagesControl},
        {"EDT_D037_ExceptionPages", 23, false, SpecialPagesControl},
        {"BTN_D037_OK", 23, false, SpecialPagesControl},
        // 24: colour pages.
        {"BMP_T009_ImageTypePreview", 24, false, ImageTypePreview},
        {"BMP_T011_ImageTypePreview", 24, false, ImageTypePreview},
        {"LST_T009_RGBColorCorrection", 24, false, GraphicsModeList},
        {"LST_T009_CMYKColorCorrection", 24, false, GraphicsModeList},
        {"BTN_T011_Defaults", 24, false, DefaultColorButton},
        // 25: advanced paper selection.
        {"CMB_D007_PaperSize", 25, false, PaperSizeCombo},
        {"TXT_D007_ZoomInfo", 25, false, ZoomInfoText},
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
        // 31 and 32: booklet creation and booklet finishing.
        {"BMP_D016_BookletFinishingBitmap", 31, false, NupBookletPicture},
        {"BMP_D025_BookletFinishingBitmap", 32, false, NupBookletPicture},
        // 33: special-pages dialog.
        {"LST_D045_SpecialPagesSummary", 33, false, SPSummaryList},
        {"BTN_D045_SpecialPagesEdit", 33, false, SPButton<CButton_SP_Edit>},
        {"BTN_D045_SpecialPagesDelete", 33, false, SPButton<CButton_SP_Delete>},
        {"BTN_D045_SpecialPagesDeleteAll", 33, false, SPButton<CButton_SP_DeleteAll>},
        {"BTN_D045_IncreasePageOrder", 33, false, SPMoveButton<0>},
        {"BTN_D045_DecreasePageOrder", 33, false, SPMoveButton<1>},
        {"BTN_D045_SpecialPagesUndo", 33, false, SPButton<CButton_SP_Undo>},
        {"BTN_D045_AddCovers", 33, false, SPButton<CButton_SP_AddCovers>},
        {"BTN_D045_AddInserts", 33, false, SPButton<CButton_SP_AddInserts>},
        {"BTN_D045_AddExceptions", 33, false, SPButton<CButton_SP_AddExceptions>},
        {"BMP_D045_AddCovers", 33, false, SPPicture<CActionBitmap_Covers>},
        {"BMP_D045_AddInserts", 33, false, SPPicture<CActionBitmap_Inserts>},
        {"BMP_D045_AddExceptions", 33, false, SPPicture<CActionBitmap_Exceptions>},
        {"BTN_D045_SpecialPagesHelp", 33, false, SPButton<CButton_SP_Help>},
        // 37: colour-profile page.
        {"BTN_C002_Defaults", 37, false, DefaultProFileButton},
        // 42: basic tab.
        {"BTN_T013_InvokeEWS", 42, false, PrinterStatusButton},
        {"BMP_T013_FinishingBitmap", 42, false, FinishingPicture},
        {"TXT_T013_PaperSizeZoomInfo", 42, false, ZoomInfoText},
        {"TXT_D060_PaperSizeZoomInfo", 42, false, ZoomInfoText},
        {"TXT_D061_PaperSizeZoomInfo", 42, false, ZoomInfoText},
        // 44: tray/output tab.
        {"CMB_T016_InputBin", 44, false, InputTrayWithAutoDetails},
        {"BTN_T016_InvokeEWS", 44, false, PrinterStatusButton},
        {"BMP_T016_FinishingBitmap", 44, false, FinishingPicture},
        {"TXT_T016_OutputBin", 44, false, OutputBinText},
        {"TXT_T016_PaperSizeZoomInfo", 44, false, ZoomInfoText},
        {"BTN_T016_OpenStapleOrPunch", 44, false, DialogOpenerButton},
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

// Fills the map in the order of the rows given, which decides between rows of the same name.
CNamedControlTable::CNamedControlTable(const std::vector<NamedControlRow>& rows)
{
    rows_.reserve(rows.size());
    for (const NamedControlRow& row : rows) {
        // emplace does not replace an existing entry: the first row of a name stays and a later
        // one is only noted. Given a name first under table 25 and again under 33, Find returns
        // the row of 25 and duplicates_ holds the name once.
        if (!rows_.emplace(row.name, row).second) duplicates_.push_back(row.name);
    }
}

// Returns a pointer into the table itself, so it must not be used after the table is gone; null
// means that the name has no row.
const NamedControlRow* CNamedControlTable::Find(const std::string& name) const
{
    auto it = rows_.find(name);
    return it == rows_.end() ? nullptr : &it->second;
}

const CNamedControlTable& CNamedControlTable::Builtin()
{
    // Built on the first call and then shared by all callers until the program ends. The language
    // runs this initialisation once, even when several threads arrive together, and use before
    // other static objects are ready does not matter.
    static const CNamedControlTable table(BuiltinRows());
    return table;
}

CCtrlBase* CCtrCreator::CreateDialogControl(const std::string& controlName, HWND parent, const std::string& ownerName,
                                            void* createParam)
{
    // A named class takes precedence over the layout type. For example,
    // "LST_D052_CustomFormListView" with a null createParam finds its row, but the flag is true,
    // so null comes back and CreateBaseControl makes the control. The create parameter is not
    // passed on to that second step.
    if (CCtrlBase* named = CreateNamedControl(controlName, parent, ownerName, createParam)) return named;
    return CreateBaseControl(controlName, parent, ownerName);
}

CCtrlBase* CCtrCreator::CreateNamedControl(const std::string& controlName, HWND parent, const std::string& ownerName,
                                           void* createParam)
{
    return CreateNamedControlFrom(CNamedControlTable::Builtin(), controlName, parent, ownerName, createParam);
}

// Takes the table as an argument, so that rows other than the built-in ones go through the same
// checks.
CCtrlBase* CCtrCreator::CreateNamedControlFrom(const CNamedControlTable& table, const std::string& controlName,
                                               HWND parent, const std::string& ownerName, void* createParam)
{
    const NamedControlRow* row = table.Find(controlName);
    // A row without a maker counts as an unknown name, so an incomplete row leads to the fallback
    // and not to a call through null.
    if (!row || !row->make) return nullptr;
    // Without the page's object such a row knows no name: the name falls through to its layout type.
    if (row->needsCreateParam && !createParam) return nullptr;
    // The argument bundle is a temporary that ends with this statement; a maker may pass its
    // values on but must not keep a reference to the bundle.
    return row->make(NamedControlArgs{uiInfo_, dataMgr_, parent, controlName, ownerName, createParam});
}

}  // namespace Qvui
