// What a combo box and its list (the "ComboLBox" class) tell each other.
#pragma once

#include "win/types.h"

namespace qvp::window {

// From the list to its combo box: the user moved the selection to row wParam (mouse or keys in the list).
inline constexpr UINT kComboListSelected = 0x0800 + 0x7F0;
// From the list to its combo box: the user chose row wParam with the mouse, or clicked outside (-1): close.
inline constexpr UINT kComboListChosen = 0x0800 + 0x7F1;

}  // namespace qvp::window
