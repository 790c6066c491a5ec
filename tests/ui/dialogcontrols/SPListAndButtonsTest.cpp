// The special-pages list and its buttons on the special-pages dialog, over the shared list record: the list's
// refresh rules and row tooltip, the enabling and focus rules of the buttons, deletes with their question, undo,
// moves with their pictures, and the add pictures' limit and tracked add.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "qvplatform/WindowPicture.h"
#include "support/SPListFixture.h"
#include "ui/controls/BitmapCtrl.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/display/MsgInfo.h"
#include "ui/sheet/SystemUIInfo.h"
#include "ui/specialpages/SPDisplayInfoRegistry.h"
#include "win/cctips.h"
#include "win/ccviews.h"
#include "win/message.h"
#include "win/window.h"

namespace {

using qvtest::Cover;
using qvtest::Exception;
using qvtest::FakeLayoutItem;
using qvtest::Insert;
using Qvui::CSP_ListViewDisplayInfo;

enum : int {
    kListId = 1001,
    kEditId,
    kDeleteId,
    kDeleteAllId,
    kUpId,
    kDownId,
    kUndoId,
    kAddInsertsId,
    kHelpId,
    kInsertsPictureId,
};

// Colours of the move buttons' pictures.
constexpr uint32_t kUpPictureColour = 0x00C000;
constexpr uint32_t kDimmedUpColour = 0x808080;

class SPListAndButtonsTest : public qvtest::SpecialPagesTest {
protected:
    void SetUp() override
    {
        SpecialPagesTest::SetUp();
        qvtest::InstallTestScreenFont();
        qvtest::ResetMessageBoxes();
        ui_.SetPermission(true);
        for (const char* feature : {"SPEdit", "SPDelete", "SPDeleteAll", "SPUp", "SPDown", "SPUndo", "SPAddInserts",
                                    "SPInsertsPicture", "Help", "OK"})
            model_.AddFeature(feature, {"On"});
        data_.featureValues[{"SPAddInserts", "*Action:"}] = {"OpenDialog", "DLG_D036_AddInserts"};
        data_.featureValues[{"SPInsertsPicture", "*Action:"}] = {"OpenDialog", "DLG_D036_AddInserts"};
        data_.featureValues[{"SPUp", "*Bitmap:"}] = {"pictures.dll", "600"};
        data_.featureValues[{"SPDown", "*Bitmap:"}] = {"pictures.dll", "601"};
        data_.descriptions[54432] = u"Page";
        data_.descriptions[54433] = u"Type";
        data_.descriptions[54434] = u"Paper";

        std::ofstream(qvp::MapPath(u"C:\\up.bmp"), std::ios::binary) << qvtest::SolidBmp(8, 0, 0xC0, 0);
        std::ofstream(qvp::MapPath(u"C:\\down.bmp"), std::ios::binary) << qvtest::SolidBmp(8, 0, 0, 0xC0);
        std::ofstream(qvp::MapPath(u"C:\\dimmed.bmp"), std::ios::binary) << qvtest::SolidBmp(8, 0x80, 0x80, 0x80);
        std::ofstream(qvp::MapPath(u"C:\\pictures.dll"), std::ios::binary)
            << R"({"format":"qvresources/1","bitmaps":{"600":"up.bmp","601":"down.bmp","54448":"dimmed.bmp",)"
               R"("54449":"dimmed.bmp"}})";
        data_.iconModule = LoadLibraryW(u"C:\\pictures.dll");
        ASSERT_NE(data_.iconModule, nullptr);

        const std::string button = "\"WS_TABSTOP\"";
        const std::string items =
            qvtest::ControlItem("SysListView32", kListId, "", "\"WS_TABSTOP\",\"WS_BORDER\"", 5, 5, 180, 60) + "," +
            qvtest::ControlItem("Button", kEditId, "Edit", button, 5, 70, 40, 14) + "," +
            qvtest::ControlItem("Button", kDeleteId, "Delete", button, 50, 70, 40, 14) + "," +
            qvtest::ControlItem("Button", kDeleteAllId, "All", button, 95, 70, 40, 14) + "," +
            qvtest::ControlItem("Button", kUpId, "Up", button, 190, 5, 20, 20) + "," +
            qvtest::ControlItem("Button", kDownId, "Down", button, 190, 30, 20, 20) + "," +
            qvtest::ControlItem("Button", kUndoId, "Undo", button, 140, 70, 40, 14) + "," +
            qvtest::ControlItem("Button", kAddInsertsId, "Inserts", button, 5, 90, 40, 14) + "," +
            qvtest::ControlItem("Static", kInsertsPictureId, "", "\"SS_NOTIFY\"", 50, 90, 20, 14) + "," +
            qvtest::ControlItem("Button", kHelpId, "Help", button, 95, 90, 40, 14) + "," +
            qvtest::ControlItem("Button", 1, "OK", button, 60, 130, 50, 14) + "," +
            qvtest::ControlItem("Button", 2, "Cancel", button, 120, 130, 50, 14);
        const std::string addItems = qvtest::ControlItem("Button", 1, "OK", button, 60, 130, 50, 14) + "," +
                                     qvtest::ControlItem("Button", 2, "Cancel", button, 120, 130, 50, 14);
        data_.module = qvtest::LoadTemplateBundle(
            {{245, qvtest::ControlDialogTemplate(items)}, {236, qvtest::ControlDialogTemplate(addItems)}});
        ASSERT_NE(data_.module, nullptr);
        const struct {
            const char* name;
            int type;
            int id;
            const char* feature;
        } kItems[] = {
            {"LST_D045_SpecialPagesSummary", 10, kListId, "SpecialPagesSummary"},
            {"BTN_D045_SpecialPagesEdit", 14, kEditId, "SPEdit"},
            {"BTN_D045_SpecialPagesDelete", 14, kDeleteId, "SPDelete"},
            {"BTN_D045_SpecialPagesDeleteAll", 14, kDeleteAllId, "SPDeleteAll"},
            {"BTN_D045_IncreasePageOrder", 14, kUpId, "SPUp"},
            {"BTN_D045_DecreasePageOrder", 14, kDownId, "SPDown"},
            {"BTN_D045_SpecialPagesUndo", 14, kUndoId, "SPUndo"},
            {"BTN_D045_AddInserts", 14, kAddInsertsId, "SPAddInserts"},
            {"BMP_D045_AddInserts", 21, kInsertsPictureId, "SPInsertsPicture"},
            {"BTN_D045_SpecialPagesHelp", 14, kHelpId, "Help"},
        };
        std::vector<std::string> children;
        for (const auto& item : kItems) {
            data_.layout[item.name] = FakeLayoutItem{item.type, static_cast<DWORD>(item.id), 0, "", {}};
            data_.features[item.name] = item.feature;
            children.push_back(item.name);
        }
        data_.layout["DLG_D045_SpecialPages"] = FakeLayoutItem{2, 245, 0, "", children};
        data_.layout["DLG_D036_AddInserts"] = FakeLayoutItem{2, 236, 0, "", {}};
    }
    void TearDown() override
    {
        Qvui::DestroySPDisplayInfoRegistry();
        if (data_.module) FreeLibrary(data_.module);
        if (data_.iconModule) FreeLibrary(data_.iconModule);
        qvtest::ResetMessageBoxes();
    }
    CSP_ListViewDisplayInfo* Record() { return Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), 0); }
    std::unique_ptr<Qvui::CDspDlg> Dialog()
    {
        Qvui::CDspCreator creator;
        return std::unique_ptr<Qvui::CDspDlg>(creator.CreateDialog(&ui_, &data_, true, "DLG_D045_SpecialPages"));
    }
    static int Rows(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }
    static UINT RowState(HWND list, int row)
    {
        return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_SELECTED | LVIS_FOCUSED));
    }
    static bool TabStop(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP) != 0; }
    static void Refresh(qvp::UiDriver& d)
    {
        PostMessageW(d.ActiveWindow(), Qvui::WM_APP_SETTINGS_CHANGED, 0, 0);
        d.RunUntilIdle();
    }
    // The colour at the centre of a window's picture (0xRRGGBB).
    static uint32_t CentreColour(HWND window)
    {
        qvp::WindowPicture picture;
        if (!qvp::PictureOfWindow(window, &picture)) return 0xFFFFFFFF;
        return picture.At(picture.width / 2, picture.height / 2);
    }

    Qvui::CSystemUIInfo ui_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

TEST_F(SPListAndButtonsTest, TheListFollowsTheRecordAndItsState)
{
    Record()->AppendElement(Insert(3));
    Record()->AppendElement(Insert(5));
    Record()->AppendElement(Exception(7, 9));
    auto dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND list = GetDlgItem(d.ActiveWindow(), kListId);
        // A record loaded before the list shows at the first refresh; with nothing selected row 0 only has the
        // focus.
        ASSERT_EQ(Rows(list), 3);
        EXPECT_TRUE(TabStop(list));
        EXPECT_EQ(RowState(list, 0), static_cast<UINT>(LVIS_FOCUSED));
        // A dimmed feature empties and dims the list; back to normal, the rows are made again.
        data_.cst.featureLevels["SpecialPagesSummary"] = 9;
        Refresh(d);
        EXPECT_EQ(Rows(list), 0);
        EXPECT_FALSE(IsWindowEnabled(list));
        EXPECT_FALSE(TabStop(list));
        data_.cst.featureLevels.clear();
        Refresh(d);
        EXPECT_EQ(Rows(list), 3);
        EXPECT_TRUE(IsWindowEnabled(list));
        // A click selects a row into the record; the down arrow moves it, read back at the refresh.
        d.Select(list, 0);
        EXPECT_EQ(Record()->Elements().front()->GetItemState(), LVIS_SELECTED);
        d.Key("Down");
        EXPECT_EQ(Record()->Elements().front()->GetItemState(), 0);
        EXPECT_EQ((*std::next(Record()->Elements().begin()))->GetItemState(), LVIS_SELECTED);
        // A selection made in the record shows at the next refresh.
        Record()->Elements().back()->SetItemState(LVIS_SELECTED);
        Refresh(d);
        EXPECT_EQ(RowState(list, 2) & LVIS_SELECTED, static_cast<UINT>(LVIS_SELECTED));
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
    dialog.reset();
    // The list went with its page: the record is reset.
    EXPECT_FALSE(Record()->HasElements());
}

// The row tooltip hit-tests the cursor in the list's client coordinates: one pixel inside a row's top edge names
// that row, not its neighbour; below the last row there is none.
TEST_F(SPListAndButtonsTest, TheRowTooltipNamesTheRowUnderTheCursor)
{
    Record()->AppendElement(Insert(3));
    Record()->AppendElement(Exception(7, 9));
    auto dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND list = GetDlgItem(d.ActiveWindow(), kListId);
        auto tip = [&](POINT at) -> std::u16string {
            d.MoveTo(list, at);
            NMTTDISPINFOW info{};
            info.hdr.hwndFrom = list;
            info.hdr.code = static_cast<UINT>(TTN_GETDISPINFOW);
            const LRESULT answer = SendMessageW(list, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
            if (answer != 0) return u"(none)";
            return info.lpszText ? std::u16string(info.lpszText) : u"";
        };
        auto rowRect = [&](int row) {
            RECT rect{};
            rect.left = LVIR_BOUNDS;
            SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
            return rect;
        };
        auto expected = [&](const Qvui::CSPElement& element) {
            return u"Page " + element.GetPageText(&data_) + u";  " + element.GetKindText(&data_) + u";  " +
                   element.GetDetailsText(&data_);
        };
        const RECT first = rowRect(0);
        const RECT second = rowRect(1);
        ASSERT_GT(second.bottom, second.top);
        EXPECT_EQ(tip({first.left + 4, first.bottom - 1}), expected(*Record()->Elements().front()));
        EXPECT_EQ(tip({second.left + 4, second.top + 1}), expected(*Record()->Elements().back()));
        EXPECT_EQ(tip({second.left + 4, second.bottom + 20}), u"(none)");
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
}

TEST_F(SPListAndButtonsTest, DeletingTheLastElementHandsTheFocusToUndoOnce)
{
    Record()->AppendElement(Insert(3, 1, LVIS_SELECTED));
    auto dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    HWND window = nullptr;
    ui.Then([&](qvp::UiDriver& d) {
        window = d.ActiveWindow();
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, kDeleteId)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kUndoId)));
        d.Click(GetDlgItem(window, kDeleteId));
    });
    // No keeps everything and asks for no refresh.
    ui.Then([&](qvp::UiDriver& d) {
        EXPECT_EQ(qvtest::WindowText(d.ActiveWindow()), u"[4057]");
        d.Click(d.Find(d.ActiveWindow(), IDNO));
    });
    ui.Then([&](qvp::UiDriver& d) {
        EXPECT_TRUE(Record()->HasElements());
        EXPECT_EQ(Record()->GetMode(), CSP_ListViewDisplayInfo::kModeNone);
        d.Click(GetDlgItem(window, kDeleteId));
    });
    ui.Then([&](qvp::UiDriver& d) { d.Click(d.Find(d.ActiveWindow(), IDYES)); });
    ui.Then([&](qvp::UiDriver& d) {
        HWND list = GetDlgItem(window, kListId);
        EXPECT_EQ(Rows(list), 0);
        EXPECT_FALSE(TabStop(list));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kDeleteId)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kDeleteAllId)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, kUndoId)));
        EXPECT_EQ(GetFocus(), GetDlgItem(window, kUndoId));
        EXPECT_EQ(Record()->GetMode(), CSP_ListViewDisplayInfo::kModeSelectionDeleted);
        // The stored list is the record's own bytes.
        DWORD size = 0;
        const BYTE* bytes = Record()->Serialize(&size);
        EXPECT_EQ(data_.binaries["SpecialPagesSummary"], std::vector<BYTE>(bytes, bytes + size));
        // The user moves on; a refresh caused elsewhere leaves the focus there.
        SetFocus(GetDlgItem(window, kAddInsertsId));
        Refresh(d);
        EXPECT_EQ(GetFocus(), GetDlgItem(window, kAddInsertsId));
        // Undo brings the element back; no undo after an undo; Help takes the focus once.
        d.Click(GetDlgItem(window, kUndoId));
        EXPECT_EQ(Rows(list), 1);
        EXPECT_EQ(Record()->GetMode(), CSP_ListViewDisplayInfo::kModeUndone);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kUndoId)));
        EXPECT_EQ(GetFocus(), GetDlgItem(window, kHelpId));
        SetFocus(list);
        Refresh(d);
        EXPECT_EQ(GetFocus(), list);
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

// Edit needs a selection of one kind (the two covers are one); the move buttons show their pictures and pass the
// focus on when they run out of moves; a move rewrites the rows in place.
TEST_F(SPListAndButtonsTest, EditAndMoveFollowTheSelection)
{
    Record()->AppendElement(Cover(1, "Both", "A4", LVIS_SELECTED));
    Record()->AppendElement(Insert(3, 1, LVIS_SELECTED));
    Record()->AppendElement(Insert(3, 2));
    Record()->AppendElement(Cover(2, "Both"));
    auto dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND list = GetDlgItem(window, kListId);
        HWND edit = GetDlgItem(window, kEditId);
        HWND up = GetDlgItem(window, kUpId);
        HWND down = GetDlgItem(window, kDownId);
        EXPECT_FALSE(IsWindowEnabled(edit));  // a cover and an insert
        // Both covers: one kind.
        auto it = Record()->Elements().begin();
        (*std::next(it))->SetItemState(0);
        Record()->Elements().back()->SetItemState(LVIS_SELECTED);
        Refresh(d);
        EXPECT_TRUE(IsWindowEnabled(edit));
        EXPECT_EQ(qvtest::WindowText(up), u"");
        // The second insert after page 3: it can move up, not down.
        for (const auto& element : Record()->Elements()) element->SetItemState(0);
        (*std::next(it, 2))->SetItemState(LVIS_SELECTED);
        Refresh(d);
        EXPECT_TRUE(IsWindowEnabled(up));
        EXPECT_FALSE(IsWindowEnabled(down));
        EXPECT_EQ(CentreColour(up), kUpPictureColour);
        EXPECT_EQ(CentreColour(down), kDimmedUpColour);
        const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
        SetFocus(up);
        d.Key("Space");
        // Moved to the top of its page: the up button is dimmed with its dimmed picture and the focus passed on.
        EXPECT_EQ(Record()->GetMode(), CSP_ListViewDisplayInfo::kModeSelectionMoved);
        EXPECT_FALSE(IsWindowEnabled(up));
        EXPECT_EQ(CentreColour(up), kDimmedUpColour);
        EXPECT_EQ(GetFocus(), down);
        EXPECT_EQ(Rows(list), 4);
        EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), top);
        EXPECT_EQ(RowState(list, 1) & LVIS_SELECTED, static_cast<UINT>(LVIS_SELECTED));
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

// An add through the picture is recorded as the button's would be; at 250 inserts the button is dimmed and the
// picture takes no click.
TEST_F(SPListAndButtonsTest, AddsThroughThePictureAreTrackedAndLimited)
{
    Record()->AppendElement(Insert(3, 1, LVIS_SELECTED));
    Record()->AppendElement(Exception(7, 9, "A4", LVIS_SELECTED));
    auto dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    HWND window = nullptr;
    ui.Then([&](qvp::UiDriver& d) {
        window = d.ActiveWindow();
        d.Click(GetDlgItem(window, kInsertsPictureId));
    });
    ui.Then([&](qvp::UiDriver& d) {
        // The add dialog is open with the pending add.
        EXPECT_EQ(Record()->GetEditMode(), CSP_ListViewDisplayInfo::kModeInsertsAdded);
        d.Click(d.Find(d.ActiveWindow(), IDOK));
    });
    ui.Then([&](qvp::UiDriver& d) {
        EXPECT_EQ(Record()->GetMode(), CSP_ListViewDisplayInfo::kModeInsertsAdded);
        EXPECT_EQ(Record()->GetEditMode(), 0);
        Record()->SetMode(CSP_ListViewDisplayInfo::kModeSelectionDeleted);
        d.Click(GetDlgItem(window, kAddInsertsId));
    });
    ui.Then([&](qvp::UiDriver& d) {
        // A cancelled add keeps the last operation.
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    ui.Then([&](qvp::UiDriver& d) {
        EXPECT_EQ(Record()->GetMode(), CSP_ListViewDisplayInfo::kModeSelectionDeleted);
        for (int page = 10; Record()->CanAddInsert(); ++page) Record()->AppendElement(Insert(page));
        Refresh(d);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kAddInsertsId)));
        d.Click(GetDlgItem(window, kInsertsPictureId));  // nothing opens: the next step runs here
        EXPECT_EQ(Record()->GetEditMode(), 0);
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

// A double click with an insert and an exception selected opens no dialog (one would run modally here).
TEST_F(SPListAndButtonsTest, ADoubleClickOnMixedKindsOpensNothing)
{
    Record()->AppendElement(Insert(3, 1, LVIS_SELECTED));
    Record()->AppendElement(Exception(7, 9, "A4", LVIS_SELECTED));
    Record()->SetMode(CSP_ListViewDisplayInfo::kModeSelectionMoved);
    Qvui::CCtrCreator creator(&ui_, &data_);
    std::unique_ptr<Qvui::CCtrlBase> list(
        creator.CreateDialogControl("LST_D045_SpecialPagesSummary", nullptr, "DLG_D045_SpecialPages", nullptr));
    ASSERT_NE(list, nullptr);
    Qvui::CMsgInfo msg(WM_NOTIFY, 0, 0, nullptr);
    EXPECT_EQ(list->OnDblClick(msg), 1);
    EXPECT_EQ(Record()->GetMode(), CSP_ListViewDisplayInfo::kModeSelectionMoved);
    EXPECT_EQ(Record()->GetEditMode(), 0);
}

}  // namespace
