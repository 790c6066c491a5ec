// A front or back cover of the special-pages list: the cover option that made it, its printing option and
// whether its sheet comes from the tray-8 inserter.
#pragma once

#include <string>

#include "ui/specialpages/SPElement.h"

namespace Qvui {

class CSP_CoverElement : public CSPElement {
public:
    CSP_CoverElement(std::string coverOption, std::string paperSize, std::string paperColor, std::string paperType,
                     std::string coverPrintingOption, std::string tray8Inserter, std::string units, int customLength,
                     int customWidth, int kind, int itemState);

    const std::string& GetCoverOption() const override { return coverOption_; }
    const std::string& GetCoverPrintingOption() const override { return coverPrintingOption_; }
    const std::string& GetTray8Inserter() const override { return tray8Inserter_; }
    // The front or back cover's description string.
    std::u16string GetPageText(Qvpf::IDataMgr* dataMgr) const override;
    std::u16string GetKindText(Qvpf::IDataMgr* dataMgr) const override;
    // The printing option, then the inserter or the paper.
    std::u16string GetDetailsText(Qvpf::IDataMgr* dataMgr) const override;
    void SetCoverPrintingOption(const std::string& option) override { coverPrintingOption_ = option; }
    void SetTray8Inserter(const std::string& option) override { tray8Inserter_ = option; }
    bool IsDifferent(const CSPElement* other) const override;
    CSPElement* Clone() const override { return new CSP_CoverElement(*this); }
    virtual void SetCoverOption(const std::string& option) { coverOption_ = option; }

private:
    std::string coverOption_;
    std::string coverPrintingOption_;
    std::string tray8Inserter_;
};

// The paper part of a cover's or an insert's details: the inserter's name when the sheet comes from a shown
// tray-8 inserter, else the element's paper.
std::u16string SPPaperSourceText(Qvpf::IDataMgr* dataMgr, const CSPElement& element);

}  // namespace Qvui
