/*
 * Draws two pictures per combo box row, the state icon and the icon named by the option's "*Icon:"
 * attribute, and moves the text to the right of both. The overrides supply offsets and a row
 * height, scaled from 96 dots per inch, and the adjusting methods change the rectangle in the draw
 * structure they are given.
 */
#include "ui/controls/IconicComboBox.h"

#include <vector>

#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/resource.h"
#include "win/window.h"

namespace Qvui {
namespace {

// A length of 96 dots per inch at the context's resolution, truncated.
int Scaled(HDC dc, int axis, double length) { return static_cast<int>(GetDeviceCaps(dc, axis) / 96.0 * length); }

}  // namespace

CIconicComboBox::~CIconicComboBox() = default;

void CIconicComboBox::RefreshWith(int flags, bool loaded)
{
    CComboBox::RefreshWith(flags, loaded);
    // Repaints even when the flags report no change.
    if (GetWindow())
        RedrawWindow(GetWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void CIconicComboBox::DrawItemImage(DRAWITEMSTRUCT* item)
{
    // The state icon is drawn with a copy, so that shifts of its rectangle do not add to the
    // option icon's indent.
    DRAWITEMSTRUCT copy = *item;
    DrawStateIcon(&copy);
    DrawIcon(item);
}

void CIconicComboBox::DrawIcon(DRAWITEMSTRUCT* item)
{
    CDspInfo* info = GetDspInfo();
    if (!info || info->GetOptionCount() == 0) return;
    // An item id of -1 means no row; it is mapped to the option count, which the next check
    // rejects.
    const uint32_t option = static_cast<int>(item->itemID) < 0 ? info->GetOptionCount()
                                                               : info->VisibleToOptionIndex(item->itemID);
    if (option >= info->GetOptionCount()) return;
    std::vector<std::string> values;
    // The icon number is the second value, so an attribute with fewer than two values draws
    // nothing.
    if (FAILED(GetDataMgr()->GetOptionAttribute(GetFeatureName(), info->GetOptionName(option), "*Icon:", &values)) ||
        values.size() < 2)
        return;
    uint32_t number = 0;
    if (!Qvpf::ParseUnsigned(values[1].c_str(), &number)) return;
    std::u16string dlls;
    if (!GetDataMgr()->GetDefaultResourceDll("Layout", &dlls)) dlls.clear();
    HMODULE module = GetDataMgr()->FindResourceModule(dlls, number, RT_GROUP_ICON);
    if (!module) return;
    auto icon =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(number & 0xFFFF), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    if (!icon) return;
    IndentForIcon(item);
    ::DrawIcon(item->hDC, item->rcItem.left, item->rcItem.top, icon);
    // The icon was loaded without LR_SHARED, so each draw owns its handle and must destroy it.
    DestroyIcon(icon);
}

void CIconicComboBox::AdjustStateIconRect(DRAWITEMSTRUCT* item)
{
    item->rcItem.top += Scaled(item->hDC, LOGPIXELSY, 6);
}

void CIconicComboBox::IndentForIcon(DRAWITEMSTRUCT* item)
{
    item->rcItem.left += Scaled(item->hDC, LOGPIXELSX, 16);
    item->rcItem.top += Scaled(item->hDC, LOGPIXELSY, 1);
}

int CIconicComboBox::SetTextIndent(DRAWITEMSTRUCT* item)
{
    // Sets the left edge instead of adding to it, so earlier shifts do not matter. Each part is
    // truncated on its own: 20 + 27 = 47 at 96 dots per inch, 25 + 33 = 58 at 120.
    item->rcItem.left = Scaled(item->hDC, LOGPIXELSX, 20) + Scaled(item->hDC, LOGPIXELSX, 27);
    return item->rcItem.left;
}

int CIconicComboBox::GetItemHeight(HDC dc) { return dc ? Scaled(dc, LOGPIXELSY, 26) : 0; }

}  // namespace Qvui
