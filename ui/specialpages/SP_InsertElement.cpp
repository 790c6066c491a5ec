#include "ui/specialpages/SP_InsertElement.h"

#include <utility>

#include "framework/util/TextConversion.h"
#include "ui/specialpages/SP_CoverElement.h"

namespace Qvui {

namespace {

constexpr unsigned kInsertKindText = 54439;
constexpr unsigned kQuantityPrefix = 54438;

}  // namespace

CSP_InsertElement::CSP_InsertElement(std::string insertOption, std::string paperSize, std::string paperColor,
                                     std::string paperType, std::string tray8Inserter, std::string units,
                                     int quantity, int insertPage, int customLength, int customWidth, int itemState)
    : CSPElement(std::move(paperSize), std::move(paperColor), std::move(paperType), std::move(units), customLength,
                 customWidth, kSPInsert, itemState),
      insertOption_(std::move(insertOption)),
      tray8Inserter_(std::move(tray8Inserter)),
      quantity_(quantity),
      insertPage_(insertPage)
{
}

std::u16string CSP_InsertElement::GetPageText(Qvpf::IDataMgr* dataMgr) const
{
    if (insertPage_ >= 1) return Qvpf::Utf8ToWide(std::to_string(insertPage_));
    return SPOptionDisplayName(dataMgr, "InsertOptions", "Before");
}

std::u16string CSP_InsertElement::GetKindText(Qvpf::IDataMgr* dataMgr) const
{
    return SPDescriptionString(dataMgr, kInsertKindText);
}

std::u16string CSP_InsertElement::GetDetailsText(Qvpf::IDataMgr* dataMgr) const
{
    return SPDescriptionString(dataMgr, kQuantityPrefix) + Qvpf::Utf8ToWide(std::to_string(quantity_)) + u"; " +
           SPPaperSourceText(dataMgr, *this);
}

bool CSP_InsertElement::IsDifferent(const CSPElement* other) const
{
    if (!other || other->GetKind() != GetKind()) return true;
    return insertOption_ != other->GetInsertOption() || tray8Inserter_ != other->GetTray8Inserter() ||
           quantity_ != other->GetQuantity() || insertPage_ != other->GetInsertPage() || IsPaperDifferent(*other);
}

}  // namespace Qvui
