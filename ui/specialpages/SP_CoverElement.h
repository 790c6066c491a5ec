// A front or back cover of the special-pages list: the cover option that made it, its printing option and
// whether its sheet comes from the tray-8 inserter.
#pragma once

#include <string>

#include "ui/specialpages/SPElement.h"

namespace Qvui {

class CSP_CoverElement : public CSPElement {
public:
    CSP_CoverElement(SPName coverOption, SPName paperSize, SPName paperColor, SPName paperType,
                     SPName coverPrintingOption, SPName tray8Inserter, SPName units, int customLength,
                     int customWidth, int kind, int itemState);

    // The front or back cover's description string.
    std::u16string GetPageText(Qvpf::IDataMgr* dataMgr) const override;
    std::u16string GetKindText(Qvpf::IDataMgr* dataMgr) const override;
    // The printing option, then the inserter or the paper.
    std::u16string GetDetailsText(Qvpf::IDataMgr* dataMgr) const override;
    void SetCoverPrintingOption(const SPName& option) override { SetName(kSPCoverPrintingName, option); }
    void SetTray8Inserter(const SPName& option) override { SetName(kSPTray8InserterName, option); }
    bool IsDifferent(const CSPElement* other) const override;
    CSPElement* Clone() const override { return new CSP_CoverElement(*this); }
    virtual void SetCoverOption(const SPName& option) { SetName(kSPCoverOptionName, option); }
};

// The paper part of a cover's or an insert's details: the inserter's name when the sheet comes from a shown
// tray-8 inserter, else the element's paper.
std::u16string SPPaperSourceText(Qvpf::IDataMgr* dataMgr, const CSPElement& element);

}  // namespace Qvui
