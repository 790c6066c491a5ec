/*
 * Builds the row texts of front and back covers and decides whether two covers differ. The details
 * join the printing option's display name to the text from SPPaperSourceText, which reads the
 * element through base-class getters and so does not depend on the cover class.
 */
#include "ui/specialpages/SP_CoverElement.h"

#include <utility>

#include "framework/model/IDataMgr.h"

namespace Qvui {

namespace {

constexpr unsigned kFrontCoverPageText = 54435;
constexpr unsigned kBackCoverPageText = 54436;
constexpr unsigned kCoverKindText = 54437;
// The feature state in which the inserter is not named, even if the element has it "On".
constexpr int kHiddenState = 10;

}  // namespace

CSP_CoverElement::CSP_CoverElement(SPName coverOption, SPName paperSize, SPName paperColor, SPName paperType,
                                   SPName coverPrintingOption, SPName tray8Inserter, SPName units, int customLength,
                                   int customWidth, int kind, int itemState)
    : CSPElement(std::move(paperSize), std::move(paperColor), std::move(paperType), std::move(units), customLength,
                 customWidth, kind, itemState)
{
    SetName(kSPCoverOptionName, coverOption);
    SetName(kSPCoverPrintingName, coverPrintingOption);
    SetName(kSPTray8InserterName, tray8Inserter);
}

// The kind comes from the constructor's caller unchecked; one that is neither cover gives an empty
// text.
std::u16string CSP_CoverElement::GetPageText(Qvpf::IDataMgr* dataMgr) const
{
    if (GetKind() == kSPFrontCover) return SPDescriptionString(dataMgr, kFrontCoverPageText);
    if (GetKind() == kSPBackCover) return SPDescriptionString(dataMgr, kBackCoverPageText);
    return {};
}

std::u16string CSP_CoverElement::GetKindText(Qvpf::IDataMgr* dataMgr) const
{
    return SPDescriptionString(dataMgr, kCoverKindText);
}

std::u16string SPPaperSourceText(Qvpf::IDataMgr* dataMgr, const CSPElement& element)
{
    // The null test must precede the state query. With "On" and state 10, or without a data
    // manager, the row falls back to the paper text.
    if (element.GetTray8Inserter() == "On" && dataMgr && dataMgr->GetFeatureState("SPTray8Inserter") != kHiddenState)
        return SPFeatureDisplayName(dataMgr, "SPTray8Inserter");
    return element.PaperText(dataMgr);
}

std::u16string CSP_CoverElement::GetDetailsText(Qvpf::IDataMgr* dataMgr) const
{
    // The back cover's printing option is named as the front cover's feature names it.
    return SPOptionDisplayName(dataMgr, "CoverPrintingOptions", GetCoverPrintingOption()) + u"; " +
           SPPaperSourceText(dataMgr, *this);
}

bool CSP_CoverElement::IsDifferent(const CSPElement* other) const
{
    // A front and a back cover differ even with identical options. The names are compared by slot,
    // which for shared names is a pointer comparison.
    if (!other || other->GetKind() != GetKind()) return true;
    return !(Name(kSPCoverOptionName) == other->Name(kSPCoverOptionName)) ||
           !(Name(kSPCoverPrintingName) == other->Name(kSPCoverPrintingName)) ||
           !(Name(kSPTray8InserterName) == other->Name(kSPTray8InserterName)) || IsPaperDifferent(*other);
}

}  // namespace Qvui
