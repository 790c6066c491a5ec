// Editing the special-pages list from the dialogs' settings: covers, inserts after pages, exception ranges with
// their merges and splits, the limits and the result codes.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "support/SPListFixture.h"

namespace {

using Qvui::CSP_ListViewDisplayInfo;
using ShownRows = std::vector<std::string>;

class SheetsFromSettingsTest : public qvtest::SpecialPagesTest {
protected:
    // "kind:pages" per element: F, B, I (insert page), E (first-last).
    std::vector<std::string> Shown()
    {
        std::vector<std::string> rows;
        for (const auto& e : list_.Elements()) {
            switch (e->GetKind()) {
            case 1: rows.push_back("F"); break;
            case 2: rows.push_back("B"); break;
            case 3: rows.push_back("I" + std::to_string(e->GetInsertPage())); break;
            default:
                rows.push_back("E" + std::to_string(e->GetFirstPage()) + "-" + std::to_string(e->GetLastPage()) +
                               (e->GetPaperSize() == "A4" ? "" : "/" + e->GetPaperSize()));
            }
        }
        return rows;
    }
    CSP_ListViewDisplayInfo list_;
};

TEST_F(SheetsFromSettingsTest, InsertsFromPageLists)
{
    struct Case {
        const char* pages;
        std::string maximum;
        int result;
        ShownRows rows;
    };
    const Case cases[] = {
        {"2,2", "999", 0, {"I2", "I2"}},
        {"0", "999", 0, {"I0"}},
        {"8-", "10", 0, {"I8", "I9", "I10"}},
        {"-3", "10", 0, {"I1", "I2", "I3"}},
        {"3, 1", "10", 0, {"I1", "I3"}},
        {"5-3", "10", 0, {}},
        {"1-", "2147483647", 1, {}},  // counted without wrapping: far above the limit, refused at once
        {"1", "-1", 1, {}},
        {"1-251", "999", 1, {}},
        {"1-250", "999", 0, {}},
    };
    for (const Case& c : cases) {
        list_.Clear();
        list_.ClearSnapshot();
        data_.featureValues[{"InsertPages", "*MaxValue:"}] = {c.maximum};
        SetText("InsertPages", std::u16string(c.pages, c.pages + std::char_traits<char>::length(c.pages)));
        EXPECT_EQ(list_.AddInsertsFromSettings(&data_), c.result) << c.pages;
        if (std::string(c.pages) == "1-250") {
            EXPECT_EQ(list_.Elements().size(), 250u);
            EXPECT_FALSE(list_.CanAddInsert());
        } else {
            EXPECT_EQ(Shown(), c.rows) << c.pages;
        }
    }
}

TEST_F(SheetsFromSettingsTest, InsertsKeepTheirPlacesAmongCoversAndExceptions)
{
    list_.AppendElement(qvtest::Cover(1, "FrontOnly"));
    list_.AppendElement(qvtest::Insert(3));
    list_.AppendElement(qvtest::Exception(4, 6));
    list_.AppendElement(qvtest::Cover(2, "FrontOnly"));
    SetText("InsertPages", u"0, 4, 9");
    ASSERT_EQ(list_.AddInsertsFromSettings(&data_), 0);
    // Before the first page nothing goes behind a front cover; an exception from page 4 stands before the
    // inserts after page 4.
    EXPECT_EQ(Shown(), (ShownRows{"F", "I3", "E4-6", "I4", "I9", "B"}));
    EXPECT_EQ(list_.Snapshot().size(), 4u);
    EXPECT_TRUE(list_.IsModified());
    // 248 inserts and three more are refused, with the list as it was.
    for (int page = 10; page < 255; ++page) list_.AppendElement(qvtest::Insert(page));
    ASSERT_EQ(list_.Elements().size(), 6u + 245u);  // 248 inserts
    SetText("InsertPages", u"1-3");
    EXPECT_EQ(list_.AddInsertsFromSettings(&data_), 1);
    EXPECT_EQ(list_.Elements().size(), 251u);
}

TEST_F(SheetsFromSettingsTest, AnUnreadableQuantityIsWrittenAsZero)
{
    model_.AddFeature("InsertQuantity", {"Broken"});  // no number to read
    data_.featureValues.erase({"InsertQuantity", "*MaxValue:"});
    Set("InsertQuantity", "Broken");
    SetText("InsertPages", u"2");
    ASSERT_EQ(list_.AddInsertsFromSettings(&data_), 0);
    DWORD size = 0;
    const BYTE* bytes = list_.Serialize(&size);
    // Insert record at 4: quantity at 4 + 9.
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes[4 + 9], 0);
    EXPECT_EQ(bytes[4 + 10], 0);
    EXPECT_EQ(bytes[4 + 11], 2);
}

TEST_F(SheetsFromSettingsTest, ExceptionRangesMergeAndSplit)
{
    struct Case {
        std::vector<std::pair<int, int>> existing;
        const char* existingSize;
        const char* pages;
        ShownRows rows;
    };
    const Case cases[] = {
        {{{5, 9}}, "A4", "3-5", {"E3-9"}},
        {{{3, 5}}, "A4", "6-8", {"E3-8"}},
        {{{3, 5}}, "A4", "7-8", {"E3-5", "E7-8"}},
        {{{1, 10}}, "A3", "4-6", {"E1-3/A3", "E4-6", "E7-10/A3"}},
        {{{3, 5}, {8, 9}}, "A3", "1-20", {"E1-20"}},
        {{{1, 4}, {8, 12}}, "A3", "3-9", {"E1-2/A3", "E3-9", "E10-12/A3"}},
        {{{2, 2}}, "A4", "5, 1, 3", {"E1-3", "E5-5"}},
    };
    for (const Case& c : cases) {
        list_.Clear();
        for (const auto& [first, last] : c.existing)
            list_.AppendElement(qvtest::Exception(first, last, c.existingSize));
        SetText("ExceptionPages", std::u16string(c.pages, c.pages + std::char_traits<char>::length(c.pages)));
        EXPECT_EQ(list_.AddExceptionsFromSettings(&data_), 0) << c.pages;
        EXPECT_EQ(Shown(), c.rows) << c.pages;
    }
}

TEST_F(SheetsFromSettingsTest, ExceptionsStandBetweenInsertsByPage)
{
    list_.AppendElement(qvtest::Cover(1, "Both"));
    list_.AppendElement(qvtest::Insert(3));
    list_.AppendElement(qvtest::Insert(4));
    list_.AppendElement(qvtest::Cover(2, "Both"));
    SetText("ExceptionPages", u"4, 20-");
    data_.featureValues[{"ExceptionPages", "*MaxValue:"}] = {"30"};
    ASSERT_EQ(list_.AddExceptionsFromSettings(&data_), 0);
    EXPECT_EQ(Shown(), (ShownRows{"F", "I3", "E4-4", "I4", "E20-30", "B"}));
}

TEST_F(SheetsFromSettingsTest, TooManyExceptionsLeaveTheListAndItsSnapshot)
{
    for (int i = 0; i < 250; ++i) list_.AppendElement(qvtest::Exception(2 * i + 1, 2 * i + 1, "A3"));
    list_.TakeSnapshot();
    list_.AppendElement(qvtest::Insert(900));
    SetText("ExceptionPages", u"600");
    EXPECT_EQ(list_.AddExceptionsFromSettings(&data_), 3);
    EXPECT_EQ(list_.Elements().size(), 251u);
    EXPECT_EQ(list_.Snapshot().size(), 250u);  // the snapshot from before the call
    // Pages between them split nothing when the new range covers a whole one.
    SetText("ExceptionPages", u"3");
    EXPECT_EQ(list_.AddExceptionsFromSettings(&data_), 0);
    EXPECT_EQ(list_.Elements().size(), 251u);
    data_.featureValues[{"ExceptionPages", "*MaxValue:"}] = {"-5"};
    EXPECT_EQ(list_.AddExceptionsFromSettings(&data_), 1);
}

TEST_F(SheetsFromSettingsTest, EditingSelectedElements)
{
    list_.AppendElement(qvtest::Exception(1, 2, "A3", Qvui::kSPSelected));
    list_.AppendElement(qvtest::Exception(3, 4, "Letter", Qvui::kSPSelected));
    list_.AppendElement(qvtest::Exception(6, 7, "A3"));
    list_.AppendElement(qvtest::Insert(9));
    // Both selected exceptions take A4 and join; the A3 range after them keeps its own.
    EXPECT_EQ(list_.ApplyExceptionSettings(&data_), 0);
    EXPECT_EQ(Shown(), (ShownRows{"E1-4", "E6-7/A3", "I9"}));
    EXPECT_EQ(list_.Snapshot().size(), 4u);
    // A paper kept by its "no change" setting stays.
    for (auto& e : list_.Elements()) e->SetItemState(e->GetKind() == 3 ? Qvui::kSPSelected : 0);
    EXPECT_EQ(list_.ApplyExceptionSettings(&data_), 5);  // inserts are no exceptions
    Set("SPPaperSizeNoChange", "On");
    Set("SPPaperSize", "Letter");
    Set("InsertQuantity", 5);
    SetText("InsertPages", u"9");
    EXPECT_EQ(list_.ApplyInsertSettings(&data_), 0);
    EXPECT_EQ(list_.Elements().back()->GetQuantity(), 5);
    EXPECT_EQ(list_.Elements().back()->GetPaperSize(), "A4");
    // A new page moves the one selected insert.
    SetText("InsertPages", u"2");
    EXPECT_EQ(list_.ApplyInsertSettings(&data_), 0);
    EXPECT_EQ(Shown(), (ShownRows{"E1-4", "I2", "E6-7/A3"}));
}

TEST_F(SheetsFromSettingsTest, ExceptionsWithEqualDetailsTextsAreTheSameSettings)
{
    // The units show only in a custom size: these ranges read alike and join, the custom one stays apart.
    const auto exception = [](const char* size, const char* units, int first, int last, int state) {
        return std::make_unique<Qvui::CSP_ExceptionElement>(size, "White", "Plain", units, 2970, 2100, state, "None",
                                                            first, last);
    };
    list_.AppendElement(exception("A4", "Millimeter", 1, 2, Qvui::kSPSelected));
    list_.AppendElement(exception("A4", "Inches", 3, 4, Qvui::kSPSelected));
    list_.AppendElement(exception("A4", "Point", 5, 6, 0));
    list_.AppendElement(exception("SpecifySize", "Point", 7, 8, 0));
    for (const char* keep :
         {"SPPaperSizeNoChange", "SPPaperColorNoChange", "SPPaperTypeNoChange", "ExceptionDuplexNoChange"})
        Set(keep, "On");
    ASSERT_EQ(list_.ApplyExceptionSettings(&data_), 0);
    EXPECT_EQ(Shown(), (ShownRows{"E1-6", "E7-8/SpecifySize"}));
    // Asked again after the custom range took A4 paper, the same operation finds all of them alike.
    for (auto& e : list_.Elements()) e->SetItemState(Qvui::kSPSelected);
    Set("SPPaperSizeNoChange", "Off");
    Set("SPPaperSize", "A4");
    ASSERT_EQ(list_.ApplyExceptionSettings(&data_), 0);
    EXPECT_EQ(Shown(), (ShownRows{"E1-8"}));
}

TEST_F(SheetsFromSettingsTest, Covers)
{
    // "FrontOnly" over a back cover: the back cover goes, and so do the inserts before the first page.
    list_.AppendElement(qvtest::Insert(0));
    list_.AppendElement(qvtest::Insert(2));
    list_.AppendElement(qvtest::Cover(2, "BackOnly"));
    Set("CoverOptions", "FrontOnly");
    EXPECT_EQ(list_.ApplyFrontCover(&data_), 0);
    EXPECT_EQ(Shown(), (ShownRows{"F", "I2"}));
    EXPECT_EQ(list_.ApplyFrontCover(&data_), 7);  // the same front cover again
    EXPECT_EQ(list_.ApplyBackCover(&data_), 7);   // not the cover option
    Set("CoverOptions", "BackOnly");
    EXPECT_EQ(list_.ApplyBackCover(&data_), 0);
    EXPECT_EQ(Shown(), (ShownRows{"I2", "B"}));
    list_.SyncCoverOptions(&data_);
    EXPECT_EQ(Get("CoverOptions"), "BackOnly");
    Set("CoverOptions", "Both");
    EXPECT_EQ(list_.ApplyCoverSettings(&data_), 0);
    EXPECT_EQ(Shown(), (ShownRows{"F", "I2", "B"}));
    EXPECT_EQ(list_.ApplyBothCovers(&data_), 7);
    Set("CoverOptions", "None");
    EXPECT_EQ(list_.ApplyCoverSettings(&data_), 0);
    EXPECT_EQ(Shown(), (ShownRows{"I2"}));
    list_.SetModified(false);
    EXPECT_EQ(list_.ApplyCoverSettings(&data_), 0);  // nothing to remove: unchanged
    EXPECT_FALSE(list_.IsModified());
    // The cover printing options go back to their defaults whenever inserts are added.
    Set("CoverPrintingOptions", "NoPrint");
    SetText("InsertPages", u"4");
    list_.AddInsertsFromSettings(&data_);
    EXPECT_EQ(Get("CoverPrintingOptions"), "PrintFront");
}

}  // namespace
