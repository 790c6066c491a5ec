// A colour-correction list that is hidden while the graphics mode is "General": its binding asks a
// CCstHandler_GraphicsMode, which the list owns, for its feature's state.
#pragma once

#include <memory>

#include "ui/controls/ListBox.h"
#include "ui/dialogcontrols/CstHandler_GraphicsMode.h"

namespace Qvui {

class CListBox_GraphicsMode : public CListBox {
public:
    using CListBox::CListBox;
    // The binding goes first (it points at the handler), then the handler, then the list.
    ~CListBox_GraphicsMode() override;
    // Binds the feature through its own handler; false (hidden) when the model lacks the feature.
    bool Init(CToolTip* toolTip) override;

private:
    std::unique_ptr<CCstHandler_GraphicsMode> handler_;
};

}  // namespace Qvui
