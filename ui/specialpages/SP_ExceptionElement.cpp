/*
 * Builds the row texts of a page range printed on other paper and compares two such ranges. Paper
 * text and paper comparison come from the base class; this class adds the page numbers and the
 * duplex option.
 */
#include "ui/specialpages/SP_ExceptionElement.h"

#include <utility>

#include "framework/util/TextConversion.h"

namespace Qvui {

namespace {

constexpr unsigned kExceptionKindText = 54440;

}  // namespace

CSP_ExceptionElement::CSP_ExceptionElement(SPName paperSize, SPName paperColor, SPName paperType, SPName units,
                                           int customLength, int customWidth, int itemState, SPName exceptionDuplex,
                                           int firstPage, int lastPage)
    : CSPElement(std::move(paperSize), std::move(paperColor), std::move(paperType), std::move(units), customLength,
                 customWidth, kSPException, itemState),
      firstPage_(firstPage),
      lastPage_(lastPage)
{
    SetName(kSPExceptionDuplexName, exceptionDuplex);
}

std::u16string CSP_ExceptionElement::GetPageText(Qvpf::IDataMgr* /*dataMgr*/) const
{
    std::string text = std::to_string(firstPage_);
    // Pages 3 to 7 give "3-7" and 5 to 5 gives "5". A last page below the first is left out, so 7
    // and 3 give "7".
    if (firstPage_ < lastPage_) {
        text += '-';
        text += std::to_string(lastPage_);
    }
    return Qvpf::Utf8ToWide(text);
}

std::u16string CSP_ExceptionElement::GetKindText(Qvpf::IDataMgr* dataMgr) const
{
    return SPDescriptionString(dataMgr, kExceptionKindText);
}

std::u16string CSP_ExceptionElement::GetDetailsText(Qvpf::IDataMgr* dataMgr) const
{
    std::u16string text = PaperText(dataMgr);
    const std::string& duplex = GetExceptionDuplex();
    // The duplex name goes in front of the paper text, and only the exact option name "None" omits
    // it.
    if (duplex != "None") text = SPOptionDisplayName(dataMgr, "ExceptionDuplex", duplex) + u"; " + text;
    return text;
}

bool CSP_ExceptionElement::IsDifferent(const CSPElement* other) const
{
    // Once the kinds match, the virtual getters below can be compared without a cast; the base
    // class's versions would answer -1 for both pages.
    if (!other || other->GetKind() != GetKind()) return true;
    return !(Name(kSPExceptionDuplexName) == other->Name(kSPExceptionDuplexName)) ||
           firstPage_ != other->GetFirstPage() || lastPage_ != other->GetLastPage() || IsPaperDifferent(*other);
}

}  // namespace Qvui
