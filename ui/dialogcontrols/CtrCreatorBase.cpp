// The generic half of the control creator: the class of each layout type for a name without a class of its own.
// It lives with the control library, beside the menu half, so that every page reaches it whatever makes its
// named controls.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "framework/model/IDataMgr.h"
#include "ui/controls/ActionBitmap.h"
#include "ui/controls/BitmapCtrl.h"
#include "ui/controls/Button.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ClickBitmap.h"
#include "ui/controls/ClickIconCtrl.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/CtrlBase.h"
#include "ui/controls/EditBox.h"
#include "ui/controls/EditBox_Value.h"
#include "ui/controls/EditComboBox.h"
#include "ui/controls/IconCtrl.h"
#include "ui/controls/IconicComboBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/RadioButtons.h"
#include "ui/controls/RadioButtons_withGroupBox.h"
#include "ui/controls/SelectOptionBitmap.h"
#include "ui/controls/SliderCtrl.h"
#include "ui/controls/SpinEditBox.h"
#include "ui/controls/StaticControl.h"
#include "ui/controls/StaticText.h"
#include "ui/controls/StaticTextDescription.h"
#include "ui/controls/StaticTextTitle.h"
#include "ui/controls/StaticTextWithGroup.h"
#include "ui/controls/TimeCtrl.h"
#include "ui/controls/TreeView.h"
#include "ui/dialogcontrols/CtrCreator.h"

namespace Qvui {
namespace {

// The element's feature; empty when the element has none or the layout lacks it.
std::string FeatureOf(Qvpf::IDataMgr* dataMgr, const std::string& element)
{
    std::string feature;
    if (!dataMgr) return feature;
    try {
        if (!dataMgr->GetFeature(element, &feature)) feature.clear();
    } catch (const std::exception&) {
        feature.clear();
    }
    return feature;
}

constexpr int kClickIconOffset = 8;

}  // namespace

CCtrlBase* CCtrCreator::CreateBaseControl(const std::string& controlName, HWND parent, const std::string& ownerName)
{
    // A name the layout lacks has type 0: no control.
    switch (LayoutTypeOfElement(dataMgr_, controlName)) {
    case 5: return new (std::nothrow) CStaticText(uiInfo_, dataMgr_, parent, controlName, ownerName, 0);
    case 6: return new (std::nothrow) CStaticTextWithGroup(uiInfo_, dataMgr_, parent, controlName, ownerName);
    case 7: return new (std::nothrow) CStaticTextTitle(uiInfo_, dataMgr_, parent, controlName, ownerName);
    case 8: return new (std::nothrow) CStaticTextDescription(uiInfo_, dataMgr_, parent, controlName, ownerName);
    case 9: return new (std::nothrow) CComboBox(uiInfo_, dataMgr_, parent, controlName);
    case 10: return new (std::nothrow) CIconicComboBox(uiInfo_, dataMgr_, parent, controlName);
    case 11: return new (std::nothrow) CListBox(uiInfo_, dataMgr_, parent, controlName);
    case 12: return CreateEditBoxByInputType(controlName, parent);
    case 13: return new (std::nothrow) CEditComboBox(uiInfo_, dataMgr_, parent, controlName);
    case 14: return new (std::nothrow) CButton(uiInfo_, dataMgr_, parent, controlName, ownerName);
    case 15: return new (std::nothrow) CRadioButtons(uiInfo_, dataMgr_, parent, controlName, 3);
    case 16: return new (std::nothrow) CRadioButtons_withGroupBox(uiInfo_, dataMgr_, parent, controlName);
    case 18: return new (std::nothrow) CCheckBox(uiInfo_, dataMgr_, parent, controlName);
    case 19: return new (std::nothrow) CSpinEditBox(uiInfo_, dataMgr_, parent, controlName);
    case 20: return new (std::nothrow) CBitmapCtrl(uiInfo_, dataMgr_, parent, controlName);
    case 21:
        switch (ChooseClickBitmap(controlName)) {
        case ClickBitmapKind::Action: return new (std::nothrow) CActionBitmap(uiInfo_, dataMgr_, parent, controlName);
        case ClickBitmapKind::SelectOption:
            return new (std::nothrow) CSelectOptionBitmap(uiInfo_, dataMgr_, parent, controlName);
        case ClickBitmapKind::Click: return new (std::nothrow) CClickBitmap(uiInfo_, dataMgr_, parent, controlName);
        }
        return nullptr;
    case 22: return new (std::nothrow) CIconCtrl(uiInfo_, dataMgr_, parent, controlName);
    case 23:
        return new (std::nothrow)
            CClickIconCtrl(uiInfo_, dataMgr_, parent, controlName, kClickIconOffset, kClickIconOffset);
    case 24: return new (std::nothrow) CTimeCtrl(uiInfo_, dataMgr_, parent, controlName);
    case 25: return new (std::nothrow) CSliderCtrl(uiInfo_, dataMgr_, parent, controlName);
    case 29: return new (std::nothrow) CTreeView(uiInfo_, dataMgr_, parent, controlName);
    case 32: return new (std::nothrow) CStaticControl(uiInfo_, dataMgr_, parent, controlName);
    // Pages and sheets (0 to 4), single radio buttons (17, their group's), menus (26 to 28, made on demand), tree
    // nodes (30, 31, their tree's) and codes outside the layout's table.
    default: return nullptr;
    }
}

CCtrlBase* CCtrCreator::CreateEditBoxByInputType(const std::string& controlName, HWND parent)
{
    if (!dataMgr_) return nullptr;
    const std::string feature = FeatureOf(dataMgr_, controlName);
    std::vector<std::string> inputType;
    // A text field whose feature says nothing of its input gets no object: its window is left to itself.
    if (FAILED(dataMgr_->GetFeatureAttribute(feature, "*InputType:", &inputType)) || inputType.empty())
        return nullptr;
    if (inputType.front() == "Text") return new (std::nothrow) CEditBox(uiInfo_, dataMgr_, parent, controlName);
    if (inputType.front() != "Integer") return nullptr;
    auto* box = new (std::nothrow) CEditBox_Value(uiInfo_, dataMgr_, parent, controlName);
    if (box) box->SetScale(1);
    return box;
}

ClickBitmapKind CCtrCreator::ChooseClickBitmap(const std::string& controlName)
{
    const std::string feature = FeatureOf(dataMgr_, controlName);
    if (!dataMgr_) return ClickBitmapKind::Click;
    std::vector<std::string> action;
    if (SUCCEEDED(dataMgr_->GetFeatureAttribute(feature, "*Action:", &action)) && action.size() == 2)
        return ClickBitmapKind::Action;
    std::vector<std::string> options;
    if (SUCCEEDED(dataMgr_->EnumOptions(feature, &options, 0)) && !options.empty())
        return ClickBitmapKind::SelectOption;
    return ClickBitmapKind::Click;
}

}  // namespace Qvui
