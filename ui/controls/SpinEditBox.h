// The spin boxes: a numeric field with an up-down control whose arrows step the value. The arrows are only an
// input device: the value always comes from the field's text and the binding, never from the up-down control's
// own position, and each step is answered as handled so that the control writes nothing of its own. Whatever the
// box writes into the field, it gives the up-down control as its position too, so both hold one value.
#pragma once

#include <string>

#include "ui/controls/EditBox_Value.h"

namespace Qvui {

// The up-down control of a spin box, named by the layout item's "SubResource" (id 0 without one).
class CSpinArrows {
public:
    CSpinArrows(Qvpf::IDataMgr* dataMgr, const std::string& name);

    int GetId() const { return id_; }
    HWND GetWindow(HWND dialog) const;
    // After the box's own Init: arrows of a feature the model lacks are hidden with the field.
    bool Init(CCtrlBase& box, bool bound);
    // The field's state, then the same on the arrows.
    void ApplyState(CCtrlBase& box);
    bool IsId(CCtrlBase& box, int id) const;
    bool IsWindow(CCtrlBase& box, HWND window) const;
    // Whether the focus is on the field or on the arrows: the arrows act only then.
    bool HasFocus(CCtrlBase& box) const;
    void SetRange(HWND dialog, int minimum, int maximum) const;
    void SetPosition(HWND dialog, int value) const;

private:
    int id_ = 0;
};

class CSpinEditBox : public CEditBox_Value {
public:
    CSpinEditBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);

    bool Init(CToolTip* toolTip) override;
    void UpdateDisplayState() override;
    bool IsCtrlId(int id) override;
    bool IsCtrlWindow(HWND window) override;
    // One step from the field's value (the stored one for a refused text), held within the limits and stored;
    // 1 (handled), or 0 when the focus is elsewhere.
    LRESULT OnDeltaPos(CMsgInfo& msg) override;
    // Also gives the arrows the shown range.
    void RefreshValue(int flags, bool loaded) override;
    // Drops thousands separators; a keystroke that leaves the length limits is undone.
    LRESULT OnTextUpdate(CMsgInfo& msg) override;
    // The up-down control's position first (it may write the buddy's text in its own form), then the field.
    void WriteValue(int value) override;

    virtual int GetSpinCtrlId();

private:
    CSpinArrows arrows_;
};

}  // namespace Qvui
