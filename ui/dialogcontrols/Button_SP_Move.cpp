/*
 * One class serves both arrows: direction_ picks the record calls that CanMove and Move use. A
 * click moves the selection, stores the record and posts a refresh; the display update then picks
 * the picture and draws it straight onto the window. The base button knows nothing of that
 * drawing, so it is repeated after each WM_PAINT. Both buttons share g_passFocus to hand the focus
 * over.
 */
#include "ui/dialogcontrols/Button_SP_Move.h"

#include <utility>
#include <vector>

#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/controls/BitmapCtrl.h"
#include "ui/controls/MaskedBitmap.h"
#include "ui/dialogcontrols/SPListCommands.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "win/gdi.h"
#include "win/message.h"
#include "win/resource.h"
#include "win/window.h"

namespace Qvui {
namespace {

constexpr int kUp = 0;
constexpr int kDown = 1;
// The arrows of a button that cannot move.
constexpr int kDimmedPictures[] = {54448, 54449};
// RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME.
constexpr UINT kRedrawFlags = 0x485;

// Set when a move button that had the focus ran out of moves: the other one takes it at its next update.
bool g_passFocus = false;

}  // namespace

CButton_SP_Move::CButton_SP_Move(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                                 std::string ownerName, int direction)
    : CButton(uiInfo, dataMgr, dialog, name, std::move(ownerName)), direction_(direction)
{
}

CButton_SP_Move::~CButton_SP_Move() = default;

bool CButton_SP_Move::WantsToolTip() { return true; }

void CButton_SP_Move::ShowText()
{
    if (HWND window = GetWindow()) SetWindowTextW(window, u"");
}

bool CButton_SP_Move::CanMove()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    if (!record) return false;
    if (direction_ == kUp) return record->CanMoveSelectedUp(GetDataMgr());
    if (direction_ == kDown) return record->CanMoveSelectedDown(GetDataMgr());
    // A direction other than 0 or 1 can never move, so such a button stays dimmed.
    return false;
}

bool CButton_SP_Move::Move()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    if (!record) return false;
    if (direction_ == kUp) return record->MoveSelectedUp();
    if (direction_ == kDown) return record->MoveSelectedDown();
    return false;
}

LRESULT CButton_SP_Move::OnCommand(CMsgInfo& msg)
{
    if (!CanMove()) return 1;
    if (Move()) {
        CSP_ListViewDisplayInfo* record = SPListRecord();
        record->SetMode(CSP_ListViewDisplayInfo::kModeSelectionMoved);
        StoreSPListRecord(GetDataMgr(), record);
        // CanMove is asked again because the move just made may have been the last one possible.
        // Only a button that holds the focus sets the flag, so a focus elsewhere is not pulled
        // away.
        if (!CanMove() && GetFocus() == GetWindow()) g_passFocus = true;
    }
    msg.PostRefresh();
    return 1;
}

void CButton_SP_Move::UpdateDisplayState()
{
    std::vector<std::string> values;
    // When the picture attribute cannot be read, the state and the picture stay as they were.
    if (!GetDataMgr() || FAILED(GetDataMgr()->GetFeatureAttribute(GetFeatureName(), "*Bitmap:", &values))) return;
    const int state = CanMove() ? GetDisplayState() : kStateDimmed;
    SetDisplayState(state, nullptr);
    int id = 0;
    if (state == kStateDimmed || state == kStateHidden) {
        id = direction_ == kUp ? kDimmedPictures[0] : kDimmedPictures[1];
    } else {
        id = PictureIdOfValues(values);
        // Reached only by a button that is neither dimmed nor hidden; until one of the two updates
        // in that state, the flag stays set.
        if (g_passFocus) {
            SetFocus(GetWindow());
            g_passFocus = false;
        }
    }
    shownBitmap_ = id;
    DrawBitmap(values, id);
}

void CButton_SP_Move::DrawBitmap(const std::vector<std::string>& values, int id)
{
    HWND window = GetWindow();
    if (!window || id <= 0 || values.empty()) return;
    // The first "*Bitmap:" value names the module for the dimmed arrows as well.
    HMODULE module =
        GetDataMgr()->FindResourceModule(Qvpf::Utf8ToWide(values.front()), static_cast<DWORD>(id), RT_BITMAP);
    if (!module) return;
    auto image = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    RECT client{};
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    DrawMaskedBitmapCentred(dc, image, client);
    if (dc) ReleaseDC(window, dc);
}

void CButton_SP_Move::PaintBitmap()
{
    std::vector<std::string> values;
    // Painting runs the whole display update, so it also asks CanMove again and may take a waiting
    // focus.
    if (GetDataMgr() && SUCCEEDED(GetDataMgr()->GetFeatureAttribute(GetFeatureName(), "*Bitmap:", &values)))
        UpdateDisplayState();
}

LRESULT CButton_SP_Move::ButtonWindowProc(CMsgInfo& msg)
{
    // The base paints first; drawn earlier, the picture would be painted over.
    const LRESULT result = CButton::ButtonWindowProc(msg);
    if (msg.message == WM_PAINT) PaintBitmap();
    return result;
}

bool CButton_SP_Move::NeedsRedraw(int flags) { return (flags & (kRefreshRebound | kRefreshStateChanged)) != 0; }

RECT CButton_SP_Move::GetCtrlRect()
{
    RECT rect{};
    HWND window = GetWindow();
    if (!window || !GetWindowRect(window, &rect)) return rect;
    // GetWindowRect gives screen coordinates, while Redraw needs the rectangle in the dialog's
    // client coordinates; the two corners are mapped as two points.
    MapWindowPoints(nullptr, GetDlgWindow(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void CButton_SP_Move::Redraw()
{
    const RECT rect = GetCtrlRect();
    RedrawWindow(GetDlgWindow(), &rect, nullptr, kRedrawFlags);
}

bool CButton_SP_Move::Refresh(CMsgInfo& /*msg*/)
{
    const int flags = GetRefreshFlags();
    const bool loaded = GetDspInfo() && GetDspInfo()->LoadValue();
    RefreshWith(flags, loaded);
    Subclass();
    // The flags read at the start decide this, after the state is updated and the window
    // subclassed.
    if (NeedsRedraw(flags)) Redraw();
    return true;
}

}  // namespace Qvui
