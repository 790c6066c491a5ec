// The custom form dialog's own controls: the list of stored forms, the form-name field, the paper type, the size
// description, and the save, delete, OK and Cancel buttons. Each shows and changes the dialog's settings
// (DlgCustomForm.h); the list and the save and delete buttons also work on the form database.
#pragma once

#include <string>
#include <vector>

#include "framework/features/FormRecord.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/EditBoxMBCS.h"
#include "ui/controls/ListView.h"
#include "ui/controls/StaticText.h"
#include "win/ccviews.h"

namespace Qvpf {
class CForm;
}

namespace Qvui {

// The stored forms, shared ones first, one row each: an icon column, the name and the size.
class CListView_FormList : public CListView {
public:
    CListView_FormList(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                       Qvpf::CForm* forms);
    // Destroys the rows' image list.
    ~CListView_FormList() override;

    // Binds the feature without a tooltip.
    bool Init(CToolTip* toolTip) override;
    // Report style, grid lines and full-row selection, the columns, then the rows; ends the initialisation.
    void InitControl(CMsgInfo& msg) override;
    // Refills the rows when the stored forms changed; false when they cannot be listed.
    bool Refresh(CMsgInfo& msg) override;
    // Loads the selected row's form into the settings, or the defaults when no row is selected (except while
    // the list is being set up).
    LRESULT OnItemChanged(CMsgInfo& msg) override;

    virtual void InsertColumns();
    virtual void SizeColumns();
    virtual void FillList();
    virtual void UpdateTabStop();
    virtual bool HasFormsChanged(const std::vector<Qvpf::FormRecord>& forms);

    const std::vector<Qvpf::FormRecord>& Forms() const { return records_; }
    bool IsInitialising() const { return initialising_; }

private:
    Qvpf::CForm* forms_;
    std::vector<Qvpf::FormRecord> records_;
    HIMAGELIST images_ = nullptr;
    bool initialising_ = true;
};

// The size column's text: what stands between the size description's last "(" and its last character; the whole
// description when it has no "(".
std::u16string FormSizeColumnText(const std::u16string& description);

class CEditBox_CustomFormName : public CEditBoxMBCS {
public:
    using CEditBoxMBCS::CEditBoxMBCS;

    // Binds the name as a text also when its feature gives no "*MaxLength:".
    bool Init(CToolTip* toolTip) override;
    LRESULT OnCommand(CMsgInfo& msg) override;
    // Cuts the text to the name's limit without splitting a surrogate pair and keeps it in the setting.
    LRESULT OnTextUpdate(CMsgInfo& msg) override;
    // Within the limits, not empty, and starting with neither a space nor a backslash.
    bool IsLengthValid(const std::u16string& text) override;
    void ShowInputError() override;
    bool TruncateToLimit(std::u16string* text) override;

    // "*MaxLength:" of the name, at most (and without one) what a spooler form name holds.
    size_t GetNameLimit();
};

class CComboBox_PaperType_CustomForm : public CComboBox {
public:
    using CComboBox::CComboBox;

    // Selects through the constraints; a change made by the user enables saving. No option action.
    LRESULT OnSelect(CMsgInfo& msg) override;
};

class CStaticText_FormSizeInfo : public CStaticText {
public:
    using CStaticText::CStaticText;

    // The value of "CustomFormSizeInfo".
    bool Refresh(CMsgInfo& msg) override;
};

class CButton_SaveCustomForm : public CButton {
public:
    CButton_SaveCustomForm(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                           std::string ownerName, Qvpf::CForm* forms);

    // Dimmed while the fields show no form and no new one is to be made.
    void UpdateDisplayState() override;
    // Saves the fields (SaveFields), then refreshes the dialog.
    LRESULT OnCommand(CMsgInfo& msg) override;

    // Saves the fields as a new form or in place of the form of that name, which the fields then show; false
    // when nothing was saved, after a message that says why (or the user's own No).
    bool SaveFields();

    // The record of the fields (sizes in thousandths); false when a size cannot be read or is not positive, or
    // does not fit the record once multiplied.
    virtual bool BuildFormRecord(Qvpf::FormRecord* record);
    virtual bool ReplaceForm(const Qvpf::FormRecord& record);
    // True when it reported the form as smaller than the margins that apply to it.
    virtual bool IsSmallerThanMargins(const Qvpf::FormRecord& record);

private:
    Qvpf::CForm* forms_;
};

class CButton_DeleteCustomForm : public CButton {
public:
    CButton_DeleteCustomForm(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                             std::string ownerName, Qvpf::CForm* forms);

    // Dimmed while the fields show no stored form: there is nothing to delete.
    void UpdateDisplayState() override;
    // Deletes the form the fields show, after a question.
    LRESULT OnCommand(CMsgInfo& msg) override;

private:
    Qvpf::CForm* forms_;
};

// OK: dropped in the printer sheet, where the dialog only keeps forms.
class CButton_CustomFormOK : public CButton {
public:
    using CButton::CButton;

    bool Init(CToolTip* toolTip) override;
};

// Cancel: "Close" in the printer sheet.
class CButton_CustomFormCancel : public CButton {
public:
    using CButton::CButton;

    std::u16string GetDisplayText() override;
};

}  // namespace Qvui
