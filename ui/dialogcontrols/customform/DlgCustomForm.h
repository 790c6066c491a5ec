// CDlgCustomForm: the dialog in which a user defines named paper forms (a name, a width, a length and a paper
// type), keeps them for himself or shares them with every user of the printer, replaces and deletes them, and
// picks a stored form or the typed size as the job's paper size. Everything it shows is held in settings of the
// device model that only this dialog uses; the form database (CForm) keeps the forms.
//
// The free functions below write those settings; the dialog's controls (CustomFormControls.h) use them too.
#pragma once

#include <string>

#include "framework/features/FormRecord.h"
#include "ui/display/DspDlg.h"
#include "win/types.h"

namespace Qvpf {
class CForm;
class IDataMgr;
}  // namespace Qvpf

namespace Qvui {

// The dialog's item ids that it addresses directly.
enum CustomFormItems : int {
    kCustomFormWidthItem = 20464,
    kCustomFormLengthItem = 20466,
    kCustomFormListItem = 20484,
    kCustomFormNameItem = 20491,
};

// String ids of the "String" resources.
enum CustomFormStrings : DWORD {
    kNewFormNameString = 20504,
    kNameColumnString = 20487,
    kSizeColumnString = 20488,
    kCloseButtonString = 4008,
    // The dialog's own warnings, for what keeps it open that no message of the constraints or the form store
    // explains: their caption; a setting the constraints refused without a word (%1 its name); a stored form
    // the paper size does not offer (%1 the form); settings that cannot be read; a form the store did not
    // take or give up (%1 the form).
    kCustomFormCaptionString = 20570,
    kSettingNotSetString = 20571,
    kFormNotOfferedString = 20572,
    kFieldsUnreadableString = 20573,
    kFormNotSavedString = 20574,
    kFormNotDeletedString = 20575,
};
// The icon of the shared forms' rows, in the "Layout" resources.
constexpr DWORD kSharedFormIcon = 20503;

class CDlgCustomForm : public CDspDlg {
public:
    // The form database is the process-wide one of the dialog's model (not owned); it also becomes the create
    // parameter through which the dialog's own controls reach it.
    CDlgCustomForm(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission,
                   Qvpf::CForm* forms);

    // Loads the form "PaperSize" names, or the fields of a new form, then creates and fills the controls.
    LRESULT OnInitDialog(CMsgInfo& msg) override;
    // Validates, stands the size upright, and sets the paper size to the selected form or the typed size; the
    // dialog stays open on any refusal.
    void OnOK(CMsgInfo& msg) override;

    Qvpf::CForm* GetForms() const { return forms_; }

private:
    // Sets "PaperSize" directly to the value it had when OK was pressed.
    void PutBackPaperSize(const std::string& remembered);
    // OK without a stored form: after the question, the typed size becomes the custom paper size. False, with
    // "PaperSize" put back, when the user declines or a setting is refused.
    bool ApplyTypedSize(const std::string& remembered);
    // OK on a stored form: the form becomes the paper. False, with "PaperSize" put back and the reason shown,
    // when the paper size does not offer the form or refuses it.
    bool ApplyStoredForm(const std::string& selected, const std::string& remembered);

    Qvpf::CForm* forms_;
};

// The text of a form record's paper type code, and back: 0 "None", 1 "EndopeningEnvelope", 2
// "SideopeningEnvelope"; another code gives the empty text, another text 0.
std::string PaperTypeText(DWORD code);
DWORD PaperTypeCode(const std::string& text);

// A string of the model's "String" resources; empty when it cannot be loaded.
std::u16string LoadCustomFormString(Qvpf::IDataMgr* dataMgr, DWORD id);
// Shows one of the dialog's own warnings (CustomFormStrings), its "%1" given by the insert; owned by the window.
void ShowCustomFormWarning(Qvpf::IDataMgr* dataMgr, HWND owner, DWORD textId, const std::u16string& insert = {});

// The size description of a stored form: the store's own, which ends in the size in parentheses; for a model
// whose strings make no such description, the name followed by the size in millimetres.
std::u16string FormSizeDescription(Qvpf::IDataMgr* dataMgr, const Qvpf::FormRecord& record);

// Writes a stored form into the dialog's settings.
void SetFieldsFromForm(Qvpf::IDataMgr* dataMgr, const Qvpf::FormRecord& record);
// The settings once the list selection was cleared or a form deleted ("AddCustomForm" keeps its value).
void ResetFieldsToDefaults(Qvpf::IDataMgr* dataMgr);
// The settings of a new form when the dialog opens on a paper size that is no stored form; the sheet kind is
// the one of the dialog's UI context.
void InitNewFormFields(Qvpf::IDataMgr* dataMgr, Qvpf::CForm* forms, int sheetKind);
// False when a size cannot be read (after a warning), or when the width exceeds the length: then, after message
// 87 (owned by the given window), the two are exchanged, since forms are stored upright.
bool EnsurePortraitSize(Qvpf::IDataMgr* dataMgr, HWND owner);

// The dialog of "DLG_D052_CustomForm" over the form database of the data manager's model; null without one.
CDspDlg* CreateCustomFormDialog(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission,
                                const std::string& name);

}  // namespace Qvui
