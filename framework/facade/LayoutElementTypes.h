// The element type table of the user-interface layout: every description keyword that makes an entry a
// layout element, with the type id that the user-interface factories read and the nesting level of the
// element (1 top-level pages, dialogs, sheets, menus and trees; 2 groups; 3 single controls). Row 0 stands
// for the description's root and matches no entry.
#pragma once

#include <cstddef>

namespace Qvpf {

struct LayoutElementType {
    int typeId;
    int level;
    const char* keyword;
};

inline constexpr LayoutElementType LayoutElementTypeTable[] = {
    {0, 0, "Root"},
    {1, 1, "*Tab:"},
    {2, 1, "*Dialog:"},
    {3, 1, "*PropSheet:"},
    {4, 1, "*PropPage:"},
    {26, 1, "*Menu:"},
    {29, 1, "*Tree:"},
    {26, 2, "*Menu:"},
    {27, 2, "*MenuItem:"},
    {28, 2, "*MenuSeparator:"},
    {29, 2, "*Tree:"},
    {30, 2, "*Node:"},
    {15, 2, "*RadioButtons:"},
    {16, 2, "*RadioButtonsWithGroup:"},
    {6, 2, "*StaticTextWithGroup:"},
    {5, 3, "*StaticText:"},
    {7, 3, "*StaticTextTitle:"},
    {8, 3, "*StaticTextDescription:"},
    {9, 3, "*ComboBox:"},
    {10, 3, "*IconicComboBox:"},
    {11, 3, "*ListBox:"},
    {12, 3, "*EditBox:"},
    {13, 3, "*EditComboBox:"},
    {14, 3, "*PushButton:"},
    {17, 3, "*RadioButton:"},
    {18, 3, "*CheckBox:"},
    {19, 3, "*SpinEditBox:"},
    {20, 3, "*Bitmap:"},
    {21, 3, "*ClickBitmap:"},
    {22, 3, "*Icon:"},
    {23, 3, "*ClickIcon:"},
    {24, 3, "*DateTime:"},
    {25, 3, "*Slider:"},
    {31, 3, "*SubNode:"},
    {32, 3, "*StaticControl:"},
};

inline constexpr size_t kLayoutElementTypeCount = sizeof(LayoutElementTypeTable) / sizeof(LayoutElementTypeTable[0]);
static_assert(kLayoutElementTypeCount == 35);

}  // namespace Qvpf
