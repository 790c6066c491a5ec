// A combo box whose rows also show each option's own picture ("*Icon:"), in taller rows: at 96 dots per inch
// the state icon sits at x = 1, 6 pixels down, the option's icon at x = 16, 1 pixel down, the text from x = 47.
#pragma once

#include "ui/controls/ComboBox.h"

namespace Qvui {

class CIconicComboBox : public CComboBox {
public:
    using CComboBox::CComboBox;
    ~CIconicComboBox() override;

    void RefreshWith(int flags, bool loaded) override;
    void DrawItemImage(DRAWITEMSTRUCT* item) override;
    void DrawIcon(DRAWITEMSTRUCT* item) override;
    void AdjustStateIconRect(DRAWITEMSTRUCT* item) override;
    void IndentForIcon(DRAWITEMSTRUCT* item) override;
    int SetTextIndent(DRAWITEMSTRUCT* item) override;
    int GetItemHeight(HDC dc) override;
};

}  // namespace Qvui
