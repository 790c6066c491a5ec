// A range of pages printed on other paper or with a duplex setting of their own.
#pragma once

#include <string>

#include "ui/specialpages/SPElement.h"

namespace Qvui {

class CSP_ExceptionElement : public CSPElement {
public:
    CSP_ExceptionElement(std::string paperSize, std::string paperColor, std::string paperType, std::string units,
                         int customLength, int customWidth, int itemState, std::string exceptionDuplex, int firstPage,
                         int lastPage);

    const std::string& GetExceptionDuplex() const override { return exceptionDuplex_; }
    int GetFirstPage() const override { return firstPage_; }
    int GetLastPage() const override { return lastPage_; }
    // "first-last", or the first page alone when the range does not run upwards.
    std::u16string GetPageText(Qvpf::IDataMgr* dataMgr) const override;
    std::u16string GetKindText(Qvpf::IDataMgr* dataMgr) const override;
    // The duplex setting (unless "None"), then the paper.
    std::u16string GetDetailsText(Qvpf::IDataMgr* dataMgr) const override;
    void SetFirstPage(int page) override { firstPage_ = page; }
    void SetLastPage(int page) override { lastPage_ = page; }
    void SetExceptionDuplex(const std::string& duplex) override { exceptionDuplex_ = duplex; }
    bool IsDifferent(const CSPElement* other) const override;
    CSPElement* Clone() const override { return new CSP_ExceptionElement(*this); }

private:
    std::string exceptionDuplex_;
    int firstPage_;
    int lastPage_;
};

}  // namespace Qvui
