// Sheets inserted after a page of the job ("After"), or before its first page ("Before", insert page 0).
#pragma once

#include <string>

#include "ui/specialpages/SPElement.h"

namespace Qvui {

class CSP_InsertElement : public CSPElement {
public:
    CSP_InsertElement(SPName insertOption, SPName paperSize, SPName paperColor, SPName paperType,
                      SPName tray8Inserter, SPName units, int quantity, int insertPage, int customLength,
                      int customWidth, int itemState);

    int GetQuantity() const override { return quantity_; }
    int GetInsertPage() const override { return insertPage_; }
    // The insert page, so that inserts and exceptions order by one accessor.
    int GetFirstPage() const override { return insertPage_; }
    // The page number, or the name of "Before" for sheets before the first page.
    std::u16string GetPageText(Qvpf::IDataMgr* dataMgr) const override;
    std::u16string GetKindText(Qvpf::IDataMgr* dataMgr) const override;
    // The quantity, then the inserter or the paper.
    std::u16string GetDetailsText(Qvpf::IDataMgr* dataMgr) const override;
    void SetInsertPage(int page) override { insertPage_ = page; }
    void SetQuantity(int quantity) override { quantity_ = quantity; }
    void SetInsertOption(const SPName& option) override { SetName(kSPInsertOptionName, option); }
    void SetTray8Inserter(const SPName& option) override { SetName(kSPTray8InserterName, option); }
    bool IsDifferent(const CSPElement* other) const override;
    CSPElement* Clone() const override { return new CSP_InsertElement(*this); }

private:
    int quantity_;
    int insertPage_;
};

}  // namespace Qvui
