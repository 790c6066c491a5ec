// The page-list box of the add inserts and add exceptions dialogs: the typed list is checked when the focus
// leaves the box and when the dialog is confirmed; a refused list shows why, gives the stored list back and
// keeps the focus in the box. The dialog's OK follows whether the box holds any text.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/EditBox.h"

namespace Qvui {

class CCstHandler_InsertOptions;

class CEditBox_Pages : public CEditBox {
public:
    CEditBox_Pages(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    ~CEditBox_Pages() override;

    // Binds a page-list binding whose constraint context dims the box during a multiple edit.
    bool Init(CToolTip* toolTip) override;
    // Empties the box and "InsertPages" while sheets go before the first page.
    void UpdateDisplayState() override;
    // A box that is dimmed or hidden is valid unchecked.
    bool Validate() override;
    LRESULT OnTextUpdate(CMsgInfo& msg) override;
    LRESULT OnKillFocus(CMsgInfo& msg) override;
    // 0 valid (an empty text too), 1 refused character or syntax, 2 no digit, 3 a number outside the limits,
    // 4 a reversed range, 5 two open ends in one comma-separated item.
    virtual int ValidatePageList(const std::u16string& text);

private:
    // Stores a valid list; otherwise the stored one comes back, the message is shown and the focus returns.
    bool CheckAndStore();

    std::unique_ptr<CCstHandler_InsertOptions> handler_;
};

}  // namespace Qvui
