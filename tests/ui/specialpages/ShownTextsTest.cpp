// The special-pages elements: their list-view texts, custom sizes in each unit, comparison and copies.
#include <gtest/gtest.h>

#include "support/SPListFixture.h"

namespace {

using qvtest::SpecialPagesTest;
using Qvui::CSP_CoverElement;
using Qvui::CSP_ExceptionElement;
using Qvui::CSP_InsertElement;
using Qvui::CSPElement;

// A cover's page text comes from its side, 1 for front and 2 for back. An insert at page 0 reads
// as before the first page. An exception shows a range only when its last page is above its first,
// so 5 to 9 gives "5-9", while 5 to 5 and 9 to 5 give just the first page.
TEST_F(SpecialPagesTest, PageAndKindTexts)
{
    struct Case {
        std::unique_ptr<CSPElement> element;
        std::u16string page, kind;
    };
    Case cases[] = {
        {qvtest::Cover(1), u"Front", u"Cover"},    {qvtest::Cover(2), u"Back", u"Cover"},
        {qvtest::Insert(0), u"Before", u"Insert"}, {qvtest::Insert(12), u"12", u"Insert"},
        {qvtest::Exception(5, 5), u"5", u"Pages"}, {qvtest::Exception(5, 9), u"5-9", u"Pages"},
        {qvtest::Exception(9, 5), u"9", u"Pages"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.element->GetPageText(&data_), c.page);
        EXPECT_EQ(c.element->GetKindText(&data_), c.kind);
    }
}

// Sizes are held in tenths of a millimetre and converted for display. 2100 is 210.0 mm, 2100 / 254
// = 8.27 inches and 2100 * 72 / 254 = 595 whole points. A unit that is not known gives an empty
// text.
TEST_F(SpecialPagesTest, CustomSizeTextInEachUnit)
{
    struct Case {
        const char* units;
        std::u16string comma, text;
    };
    const Case cases[] = {
        {"Millimeter", u",", u"210,0 x 297,0 mm"}, {"Millimeter", u".", u"210.0 x 297.0 mm"},
        {"Inches", u".", u"8.27 x 11.69 Inches"},  {"Inches", u",", u"8,27 x 11,69 Inches"},
        {"Point", u",", u"595 x 842 Points"},      {"Furlong", u",", u""},
    };
    for (const Case& c : cases) {
        // The separator is a text looked up through the data manager, so it has to be set before
        // each call.
        SetText("DecimalComma", c.comma);
        EXPECT_EQ(CSPElement::FormatCustomSizeText(2100, 2970, c.units, &data_), c.text) << c.units;
    }
    // Rounding half away from zero: 127 tenths of a millimetre are exactly half an inch.
    SetText("DecimalComma", u".");
    EXPECT_EQ(CSPElement::FormatCustomSizeText(127, -127, "Inches", &data_), u"0.50 x -0.50 Inches");
}

TEST_F(SpecialPagesTest, DetailsTexts)
{
    // The last four arguments are length, width, side and item state. Length comes before width
    // here, whereas the formatted size puts the width first.
    CSP_CoverElement front("FrontOnly", "A4", "CustomColor1", "Tab2", "PrintBoth", "Off", "Millimeter", 0, 0, 1, 0);
    Set("NumberInSequence", 3);
    // The sequence number set above is appended to the tab paper alone, as "(3)".
    EXPECT_EQ(front.GetDetailsText(&data_), u"PrintBoth; A4, Custom CustomColor1, Tab2(3)");
    // The back cover's names come from the first-cover features too.
    CSP_CoverElement back("Both", "SpecifySize", "White", "CustomType1", "NoPrint", "On", "Millimeter", 2970, 2100, 2,
                          0);
    // With the inserter On, its name stands in place of the size, colour and type. Once the
    // feature's level is raised to 10, the same element shows its paper again.
    EXPECT_EQ(back.GetDetailsText(&data_), u"NoPrint; SPTray8Inserter");
    data_.cst.featureLevels["SPTray8Inserter"] = 10;
    EXPECT_EQ(back.GetDetailsText(&data_), u"NoPrint; 210.0 x 297.0 mm, White, Own CustomType1");
    // The 4 is the sheet quantity and the 7 the page; only the quantity appears in the details.
    CSP_InsertElement insert("After", "A3", "Blue", "Thick", "Off", "Millimeter", 4, 7, 0, 0, 0);
    EXPECT_EQ(insert.GetDetailsText(&data_), u"Sheets: 4; A3, Blue, Thick");
    // A duplex value of "None" adds nothing, while "Duplex" is put in front of the paper texts.
    CSP_ExceptionElement plain("Letter", "White", "Plain", "Millimeter", 0, 0, 0, "None", 1, 2);
    EXPECT_EQ(plain.GetDetailsText(&data_), u"Letter, White, Plain");
    CSP_ExceptionElement duplex("Letter", "White", "Plain", "Millimeter", 0, 0, 0, "Duplex", 1, 2);
    EXPECT_EQ(duplex.GetDetailsText(&data_), u"Duplex; Letter, White, Plain");
}

TEST_F(SpecialPagesTest, ComparisonIgnoresTheItemStateAndCloneCopiesIt)
{
    auto a = qvtest::Exception(3, 4, "A4", 0);
    auto b = qvtest::Exception(3, 4, "A4", Qvui::kSPSelected);
    EXPECT_FALSE(a->IsDifferent(b.get()));
    EXPECT_TRUE(a->IsDifferent(nullptr));
    EXPECT_TRUE(a->IsDifferent(qvtest::Exception(3, 5).get()));
    EXPECT_TRUE(qvtest::Cover(1)->IsDifferent(qvtest::Cover(2).get()));
    EXPECT_TRUE(qvtest::Insert(3)->IsDifferent(qvtest::Insert(3, 2).get()));
    // Clone hands back a raw pointer that the caller owns.
    std::unique_ptr<CSPElement> copy(b->Clone());
    EXPECT_EQ(copy->GetItemState(), Qvui::kSPSelected);
    EXPECT_FALSE(copy->IsDifferent(b.get()));
    EXPECT_EQ(qvtest::Insert(6)->GetFirstPage(), 6);
    // An insert has no last page and a cover no quantity; both answer -1.
    EXPECT_EQ(qvtest::Insert(6)->GetLastPage(), -1);
    EXPECT_EQ(qvtest::Cover(1)->GetQuantity(), -1);
}

// Names too long for the shared table are held by each element itself: they still compare by their text, and
// a copy keeps its name after the element it came from has gone.
TEST_F(SpecialPagesTest, LongNamesCompareByTextAndOutliveTheirSource)
{
    const std::string longName(300, 'L');
    auto original =
        std::make_unique<CSP_ExceptionElement>(longName, "White", "Plain", "Millimeter", 0, 0, 0, "None", 1, 2);
    const CSP_ExceptionElement same(std::string(300, 'L'), "White", "Plain", "Millimeter", 0, 0, 0, "None", 1, 2);
    // One character shorter but otherwise equal, so a comparison of a shared prefix alone would
    // miss the difference.
    const CSP_ExceptionElement other(std::string(299, 'L'), "White", "Plain", "Millimeter", 0, 0, 0, "None", 1, 2);
    EXPECT_FALSE(original->IsDifferent(&same));
    EXPECT_TRUE(original->IsDifferent(&other));
    std::unique_ptr<CSPElement> copy(original->Clone());
    // The source goes before the copy is read, so a copy that merely pointed into it would fail
    // here.
    original.reset();
    EXPECT_EQ(copy->GetPaperSize(), longName);
    EXPECT_FALSE(copy->IsDifferent(&same));
    // Set over one another, names of either kind take the text given.
    copy->SetPaperSize(std::string(301, 'M'));
    EXPECT_EQ(copy->GetPaperSize(), std::string(301, 'M'));
    // This goes from a long name to a short one, and the next call back to a long one, so both
    // changes of storage are covered.
    copy->SetPaperSize("A3");
    EXPECT_EQ(copy->GetPaperSize(), "A3");
    copy->SetPaperSize(same.Name(Qvui::kSPPaperSizeName));
    EXPECT_FALSE(copy->IsDifferent(&same));
    // Short names are kept once: equal texts are the same text.
    const CSP_ExceptionElement a4("A4", "White", "Plain", "Millimeter", 0, 0, 0, "None", 1, 2);
    // Addresses are compared, not texts: two separate elements must return a reference to one
    // shared string.
    EXPECT_EQ(&a4.GetPaperSize(), &qvtest::Exception(3, 4)->GetPaperSize());
}

}  // namespace
