// The base of the saved-settings name boxes: a typed name is checked against the job-control character set and
// its length limit, counted in UTF-16 units when job control is sent in UTF-8, else in bytes of the feature
// set's code page. The subclasses give the limits.
#pragma once

#include <memory>

#include "ui/controls/EditComboBox.h"

namespace Qvpf {
class CCheckStringCode;
}

namespace Qvui {

class CEditComboBox_Favorite : public CEditComboBox {
public:
    CEditComboBox_Favorite(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    ~CEditComboBox_Favorite() override;

    LRESULT OnCommand(CMsgInfo& msg) override;

    virtual LRESULT OnCloseUp(CMsgInfo& msg);
    virtual bool IsNameAcceptable(const std::u16string& text, bool refuseBlankNames);
    virtual bool IsTextValid(const std::u16string& text);
    virtual int GetMaxLength() = 0;
    virtual int GetMinLength() = 0;

    // The label, the edit limit and a text checker for the feature keyword.
    void ApplyTextLimit(const std::string& featureKeyword);
    // Shortens the text to the limit in the counted unit; true when it was shortened.
    bool TrimToLimit(std::u16string* text);

    bool IsSelectionEnded() const { return selectionEnded_; }

private:
    // The text's length in the unit the limits count.
    size_t CountedLength(const std::u16string& text);

    std::unique_ptr<Qvpf::CCheckStringCode> checker_;
    bool selectionEnded_ = false;
};

}  // namespace Qvui
