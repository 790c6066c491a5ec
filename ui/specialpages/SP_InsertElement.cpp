/*
 * Describes one insert of the special pages list as text and compares it with other elements. The
 * constructor passes the paper fields to the base class under the fixed kind kSPInsert and stores
 * the insert option and inserter there by name, while quantity and insert page stay here. The text
 * methods fetch their wording through the data manager on each call.
 */
#include "ui/specialpages/SP_InsertElement.h"

#include <utility>

#include "framework/util/TextConversion.h"
#include "ui/specialpages/SP_CoverElement.h"

namespace Qvui {

namespace {

constexpr unsigned kInsertKindText = 54439;
constexpr unsigned kQuantityPrefix = 54438;

}  // namespace

CSP_InsertElement::CSP_InsertElement(SPName insertOption, SPName paperSize, SPName paperColor, SPName paperType,
                                     SPName tray8Inserter, SPName units, int quantity, int insertPage,
                                     int customLength, int customWidth, int itemState)
    : CSPElement(std::move(paperSize), std::move(paperColor), std::move(paperType), std::move(units), customLength,
                 customWidth, kSPInsert, itemState),
      quantity_(quantity),
      insertPage_(insertPage)
{
    SetName(kSPInsertOptionName, insertOption);
    SetName(kSPTray8InserterName, tray8Inserter);
}

std::u16string CSP_InsertElement::GetPageText(Qvpf::IDataMgr* dataMgr) const
{
    // Page 3 gives "3"; 0 or a negative number gives the display name of "Before".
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
    // A null element counts as different. The kinds must match before the insert's own values are
    // compared; the item state is not compared here.
    if (!other || other->GetKind() != GetKind()) return true;
    return !(Name(kSPInsertOptionName) == other->Name(kSPInsertOptionName)) ||
           !(Name(kSPTray8InserterName) == other->Name(kSPTray8InserterName)) || quantity_ != other->GetQuantity() ||
           insertPage_ != other->GetInsertPage() || IsPaperDifferent(*other);
}

}  // namespace Qvui
