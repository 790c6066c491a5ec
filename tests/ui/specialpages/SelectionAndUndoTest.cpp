// The shared special-pages list: loading from the setting, selection, delete and undo, moves, and the registry.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/SPListFixture.h"
#include "ui/specialpages/SPDisplayInfoRegistry.h"

namespace {

using qvtest::SpecialPagesTest;
using Qvui::CSP_ListViewDisplayInfo;
using Qvui::kSPSelected;

// The page texts of the list, a "*" after each selected one.
std::vector<std::u16string> Rows(const CSP_ListViewDisplayInfo& list, Qvpf::IDataMgr* data)
{
    std::vector<std::u16string> rows;
    for (const auto& e : list.Elements())
        rows.push_back(e->GetPageText(data) + (e->GetItemState() == kSPSelected ? u"*" : u""));
    return rows;
}

void Select(const CSP_ListViewDisplayInfo& list, std::initializer_list<size_t> rows)
{
    size_t i = 0;
    for (const auto& e : list.Elements()) {
        e->SetItemState(0);
        for (size_t r : rows)
            if (r == i) e->SetItemState(kSPSelected);
        ++i;
    }
}

class SelectionAndUndoTest : public SpecialPagesTest {
protected:
    // Stores a list of the elements as the setting, through a list that serialises it.
    void Store(std::vector<std::unique_ptr<Qvui::CSPElement>> elements)
    {
        CSP_ListViewDisplayInfo writer;
        writer.BuildOptionCodeMaps(&data_);
        for (auto& e : elements) writer.AppendElement(std::move(e));
        DWORD size = 0;
        const BYTE* bytes = writer.Serialize(&size);
        data_.SetOptionBinary("SpecialPagesSummary", bytes, size);
    }
    std::vector<std::unique_ptr<Qvui::CSPElement>> Elements(std::initializer_list<Qvui::CSPElement*> list)
    {
        std::vector<std::unique_ptr<Qvui::CSPElement>> out;
        for (auto* e : list) out.emplace_back(e);
        return out;
    }
};

TEST_F(SelectionAndUndoTest, LoadingSelectsTheFirstElementAndAnEqualLoadKeepsTheSelection)
{
    Store(Elements(
        {qvtest::Cover(1, "Both").release(), qvtest::Insert(4).release(), qvtest::Cover(2, "Both").release()}));
    CSP_ListViewDisplayInfo list;
    ASSERT_TRUE(list.LoadFromSettings(&data_));
    // The front cover selected, and with it its "Both" back cover; "CoverOptions" follows the front cover.
    EXPECT_EQ(Rows(list, &data_), (std::vector<std::u16string>{u"Front*", u"4", u"Back*"}));
    EXPECT_EQ(Get("CoverOptions"), "Both");
    EXPECT_TRUE(list.IsModified());
    list.SetModified(false);
    Select(list, {1});
    ASSERT_TRUE(list.LoadFromSettings(&data_));
    EXPECT_EQ(Rows(list, &data_), (std::vector<std::u16string>{u"Front", u"4*", u"Back"}));
    EXPECT_FALSE(list.IsModified());
    // Stored after a serialisation, the same bytes are no change either.
    DWORD size = 0;
    const BYTE* bytes = list.Serialize(&size);
    data_.SetOptionBinary("SpecialPagesSummary", bytes, size);
    ASSERT_TRUE(list.LoadFromSettings(&data_));
    EXPECT_FALSE(list.IsModified());
    // A read that fails is an empty list, not the last one kept.
    data_.failBinaryRead = true;
    ASSERT_TRUE(list.LoadFromSettings(&data_));
    EXPECT_FALSE(list.HasElements());
}

TEST_F(SelectionAndUndoTest, ASettingLongerThanTheRecordIsReadByItsFirstBytes)
{
    Store(Elements({qvtest::Insert(4).release()}));
    data_.binaries["SpecialPagesSummary"].resize(9000, 0xEE);
    CSP_ListViewDisplayInfo list;
    list.LoadFromSettings(&data_);
    EXPECT_EQ(Rows(list, &data_), (std::vector<std::u16string>{u"4*"}));
}

TEST_F(SelectionAndUndoTest, DeleteSelectsTheNextRowOrTheLastOne)
{
    struct Case {
        std::initializer_list<size_t> selected;
        int focus;
        std::vector<std::u16string> rows;
    };
    const Case cases[] = {
        {{1}, 1, {u"1", u"3*", u"4"}},   // the focused row goes: the next remaining row
        {{1, 2}, 1, {u"1", u"4*"}},      // the next one was selected too
        {{2, 3}, 3, {u"1", u"2*"}},      // the last rows went: the new last row
        {{0}, -1, {u"2", u"3", u"4*"}},  // no focused row
        {{0, 2}, 0, {u"2*", u"4"}},
    };
    for (const Case& c : cases) {
        CSP_ListViewDisplayInfo list;
        for (int page = 1; page <= 4; ++page) list.AppendElement(qvtest::Insert(page));
        Select(list, c.selected);
        list.SetFocusIndex(c.focus);
        ASSERT_TRUE(list.DeleteSelected());
        EXPECT_EQ(Rows(list, &data_), c.rows);
        EXPECT_EQ(list.Snapshot().size(), 4u);
    }
    CSP_ListViewDisplayInfo empty;
    EXPECT_FALSE(empty.DeleteSelected());
    EXPECT_FALSE(empty.DeleteAll());
}

TEST_F(SelectionAndUndoTest, UndoBringsBackWhatDeleteAllRemovedButNotTwice)
{
    CSP_ListViewDisplayInfo list;
    EXPECT_FALSE(list.RevertToSnapshot(&data_));  // mode 0
    // Nothing loaded yet: delete-all loads the stored list first.
    Store(Elements({qvtest::Cover(1, "FrontOnly").release(), qvtest::Exception(2, 3).release()}));
    ASSERT_TRUE(list.DeleteAllAndSync(&data_));
    EXPECT_EQ(Get("CoverOptions"), "None");
    list.SetMode(CSP_ListViewDisplayInfo::kModeAllDeleted);
    EXPECT_TRUE(list.CanRevert(&data_));
    data_.cst.featureLevels["OpenAddExceptions"] = 9;  // the exception could not be added now
    EXPECT_FALSE(list.CanRevert(&data_));
    data_.cst.featureLevels.clear();
    ASSERT_TRUE(list.RevertToSnapshot(&data_));
    EXPECT_EQ(Rows(list, &data_), (std::vector<std::u16string>{u"Front*", u"2-3"}));  // as loaded
    EXPECT_EQ(Get("CoverOptions"), "FrontOnly");
    list.SetMode(CSP_ListViewDisplayInfo::kModeUndone);
    EXPECT_FALSE(list.CanRevert(&data_));
    EXPECT_FALSE(list.RevertToSnapshot(&data_));
    EXPECT_EQ(list.Elements().size(), 2u);
}

TEST_F(SelectionAndUndoTest, UndoOfAnAdditionSelectsWhereTheAddedElementsStood)
{
    CSP_ListViewDisplayInfo list;
    list.AppendElement(qvtest::Insert(2));
    list.AppendElement(qvtest::Insert(5));
    list.AppendElement(qvtest::Insert(9));
    list.TakeSnapshot();
    Select(list, {});
    // Something was added after page 5: the element before it (5) is selected once undone.
    CSP_ListViewDisplayInfo grown;
    for (int page : {2, 5, 6, 9}) grown.AppendElement(qvtest::Insert(page));
    list.SetMode(CSP_ListViewDisplayInfo::kModeInsertsAdded);
    // The list as it stands after the addition, the snapshot before it.
    list.ClearElements();
    for (const auto& e : grown.Elements()) list.AppendElement(std::unique_ptr<Qvui::CSPElement>(e->Clone()));
    ASSERT_TRUE(list.RevertToSnapshot(&data_));
    EXPECT_EQ(Rows(list, &data_), (std::vector<std::u16string>{u"2", u"5*", u"9"}));
}

TEST_F(SelectionAndUndoTest, OnlyInsertsAfterTheSamePageMove)
{
    CSP_ListViewDisplayInfo list;
    list.AppendElement(qvtest::Exception(1, 2));
    list.AppendElement(qvtest::Insert(3, 1));
    list.AppendElement(qvtest::Insert(4, 1));
    list.AppendElement(qvtest::Insert(4, 2));
    list.AppendElement(qvtest::Insert(4, 3));
    Select(list, {3, 4});
    EXPECT_TRUE(list.CanMoveSelectedUp(&data_));
    EXPECT_FALSE(list.CanMoveSelectedDown(&data_));  // the last one is selected
    ASSERT_TRUE(list.MoveSelectedUp());
    std::vector<int> quantities;
    for (const auto& e : list.Elements()) quantities.push_back(e->GetQuantity());
    EXPECT_EQ(quantities, (std::vector<int>{-1, 1, 2, 3, 1}));  // the block moved up as one
    EXPECT_FALSE(list.CanMoveSelectedUp(&data_));               // not above the insert after page 3
    EXPECT_TRUE(list.CanMoveSelectedDown(&data_));
    ASSERT_TRUE(list.MoveSelectedDown());
    quantities.clear();
    for (const auto& e : list.Elements()) quantities.push_back(e->GetQuantity());
    EXPECT_EQ(quantities, (std::vector<int>{-1, 1, 1, 2, 3}));
    Select(list, {1});
    EXPECT_FALSE(list.CanMoveSelectedUp(&data_));  // an insert cannot pass an exception
}

TEST_F(SelectionAndUndoTest, SelectionKindsAndCoverSelection)
{
    CSP_ListViewDisplayInfo list;
    list.AppendElement(qvtest::Cover(1, "BothDifferent"));
    list.AppendElement(qvtest::Insert(3));
    list.AppendElement(qvtest::Exception(5, 6));
    list.AppendElement(qvtest::Exception(8, 8));
    list.AppendElement(qvtest::Cover(2, "BothDifferent"));
    int count = 0;
    EXPECT_EQ(list.GetSelectionKind(&count), 5);
    Select(list, {4, 0});
    EXPECT_EQ(list.GetSelectionKind(&count), 1);  // both covers: the first one's kind
    EXPECT_EQ(count, 2);
    Select(list, {0, 1});
    EXPECT_EQ(list.GetSelectionKind(&count), 5);
    EXPECT_FALSE(list.HasUniformSelection());
    Select(list, {2, 3});
    EXPECT_EQ(list.GetSelectionKind(&count), 4);
    EXPECT_FALSE(list.IsMultipleEdit());
    list.SetEditMode(4);
    EXPECT_TRUE(list.IsMultipleEdit());
    // "BothDifferent" covers are selected on their own.
    Select(list, {0});
    list.SyncCoverSelection();
    EXPECT_EQ(list.Elements().back()->GetItemState(), 0);
    EXPECT_EQ(list.GetExceptionPagesText(list.Elements().begin()->get()), "");
    EXPECT_EQ(list.GetExceptionPagesText(std::next(list.Elements().begin(), 2)->get()), "5-6");
    EXPECT_EQ(list.GetExceptionPagesText(std::next(list.Elements().begin(), 3)->get()), "8");
}

TEST_F(SelectionAndUndoTest, ABackCoverBehindInsertsSetsItsCoverOption)
{
    CSP_ListViewDisplayInfo list;
    list.AppendElement(qvtest::Insert(3));
    list.AppendElement(qvtest::Cover(2, "BackOnly"));
    list.SyncCoverOptions(&data_);
    EXPECT_EQ(Get("CoverOptions"), "BackOnly");
}

// Elements and list nodes come from the taking thread's waiting blocks and go back to the freeing thread's: a
// list filled, snapshotted and spliced in one thread and freed in another keeps every element intact.
TEST_F(SelectionAndUndoTest, AListMadeInOneThreadIsUndoneAndFreedInAnother)
{
    auto list = std::make_unique<CSP_ListViewDisplayInfo>();
    std::thread maker([&] {
        for (int page = 1; page <= 300; ++page) list->AppendElement(qvtest::Insert(page));
        list->TakeSnapshot();
        list->ClearElements();
        list->AppendElement(qvtest::Exception(7, 9));
    });
    maker.join();
    list->SetMode(CSP_ListViewDisplayInfo::kModeSelectionDeleted);
    ASSERT_TRUE(list->RevertToSnapshot(&data_));
    ASSERT_EQ(list->Elements().size(), 300u);
    EXPECT_EQ(list->Elements().back()->GetInsertPage(), 300);
    std::thread freer([&] { list.reset(); });
    freer.join();
    // The blocks this thread gave back serve new elements here.
    CSP_ListViewDisplayInfo next;
    for (int page = 1; page <= 300; ++page) next.AppendElement(qvtest::Insert(page));
    next.TakeSnapshot();
    EXPECT_EQ(next.Snapshot().size(), 300u);
    EXPECT_EQ(next.Snapshot().front()->GetInsertPage(), 1);
}

TEST_F(SelectionAndUndoTest, TheRegistryHoldsOneListForIdZero)
{
    const int id = 0;
    Qvui::SPDisplayInfoRegistry* registry = Qvui::GetSPDisplayInfoRegistry();
    ASSERT_NE(registry, nullptr);
    CSP_ListViewDisplayInfo* list = Qvui::GetSPDisplayInfo(registry, id);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), id), list);
    list->AppendElement(qvtest::Insert(1));
    // Destroyed, the lists go with it (the leak checker sees any left).
    Qvui::DestroySPDisplayInfoRegistry();
    CSP_ListViewDisplayInfo* fresh = Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), id);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->HasElements());
    Qvui::DestroySPDisplayInfoRegistry();
}

}  // namespace
