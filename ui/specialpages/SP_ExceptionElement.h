// A range of pages printed on other paper or with a duplex setting of their own.
#pragma once

#include <string>

#include "ui/specialpages/SPElement.h"

namespace Qvui {

class CSP_ExceptionElement : public CSPElement {
public:
    CSP_ExceptionElement(SPName paperSize, SPName paperColor, SPName paperType, SPName units, int customLength,
                         int customWidth, int itemState, SPName exceptionDuplex, int firstPage, int lastPage);

    int GetFirstPage() const override { return firstPage_; }
    int GetLastPage() const override { return lastPage_; }
    // "first-last", or the first page alone when the range does not run upwards.
    std::u16string GetPageText(Qvpf::IDataMgr* dataMgr) const override;
    std::u16string GetKindText(Qvpf::IDataMgr* dataMgr) const override;
    // The duplex setting (unless "None"), then the paper.
    std::u16string GetDetailsText(Qvpf::IDataMgr* dataMgr) const override;
    void SetFirstPage(int page) override { firstPage_ = page; }
    void SetLastPage(int page) override { lastPage_ = page; }
    void SetExceptionDuplex(const SPName& duplex) override { SetName(kSPExceptionDuplexName, duplex); }
    bool IsDifferent(const CSPElement* other) const override;
    CSPElement* Clone() const override { return new CSP_ExceptionElement(*this); }

private:
    int firstPage_;
    int lastPage_;
};

}  // namespace Qvui
