// The special-pages add pictures: a click opens the picture's add dialog as its add button does, with the same
// pending and last operations, so that Undo and the dialog know the add. The insert and exception pictures show
// the hand and take clicks only while the list may hold another element of their kind.
#pragma once

#include "ui/controls/ActionBitmap.h"

namespace Qvui {

class CActionBitmap_Covers : public CActionBitmap {
public:
    using CActionBitmap::CActionBitmap;
    INT_PTR OpenDialog(const std::string& dialogName) override;
};

class CActionBitmap_Inserts : public CActionBitmap {
public:
    using CActionBitmap::CActionBitmap;
    LRESULT OnSetCursor(CMsgInfo& msg) override;
    LRESULT OnClick(CMsgInfo& msg) override;
    INT_PTR OpenDialog(const std::string& dialogName) override;
};

class CActionBitmap_Exceptions : public CActionBitmap {
public:
    using CActionBitmap::CActionBitmap;
    LRESULT OnSetCursor(CMsgInfo& msg) override;
    LRESULT OnClick(CMsgInfo& msg) override;
    INT_PTR OpenDialog(const std::string& dialogName) override;
};

}  // namespace Qvui
