/*
 * Ties a row of radio buttons to the options of one feature by position: button i stands for
 * option i. RefreshValue reads the buttons from the layout into buttons_ and labels them, and
 * RefreshState then checks the selected one and sets which are shown or dimmed. Until the first
 * RefreshValue the list is empty, so Init and the hiding of an unknown feature read the layout
 * themselves. A click is answered by looking at the dialog's check marks, not at the message.
 */
#include "ui/controls/RadioButtons.h"

#include <algorithm>
#include <exception>
#include <list>

#include "framework/constraints/CstMessageCreator.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/controls/MsgHelpers.h"
#include "ui/controls/ToolTip.h"
#include "win/cctips.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/window.h"

namespace Qvui {

CRadioButtons::~CRadioButtons() = default;

std::vector<CRadioButtons::RadioButton> CRadioButtons::ListButtons(bool withHelp)
{
    std::vector<RadioButton> found;
    Qvpf::IDataMgr* data = GetDataMgr();
    // The group's topic is asked for once, with an empty message record, and serves as the
    // fallback for children without a topic of their own.
    const std::string groupTopic = withHelp ? CCtrlBase::GetHelpTopic(CMsgInfo(0, 0, 0, nullptr)) : std::string();
    std::list<std::string> children;
    try {
        if (!data || !data->EnumLayout(GetName(), &children, false)) return found;
        for (const auto& child : children) {
            RadioButton button;
            std::u16string dlls;
            DWORD id = 0;
            // A child without a "Resource" entry is still added, with id 0 and no window; leaving
            // it out would shift the later buttons onto the wrong options.
            if (data->GetResource(child, "Resource", &dlls, &id)) {
                button.id = static_cast<int>(id);
                button.window = GetDlgItem(GetDlgWindow(), button.id);
            }
            if (withHelp) {
                button.helpTopic = data->GetLayoutAttrID("*HelpTopic:", child);
                if (button.helpTopic.empty()) button.helpTopic = groupTopic;
            }
            found.push_back(std::move(button));
        }
    } catch (const std::exception&) {
        // A child the layout does not hold ends the list there.
    }
    return found;
}

std::string CRadioButtons::GetHelpTopic(const CMsgInfo& msg)
{
    if (HWND target = GetMsgTargetWindow(msg)) {
        for (const RadioButton& button : buttons_)
            if (button.window == target) return button.helpTopic;
    }
    return CCtrlBase::GetHelpTopic(msg);
}

size_t CRadioButtons::OptionButtonCount()
{
    const size_t options = GetDspInfo() ? GetDspInfo()->GetOptionCount() : 0;
    // With 4 buttons and 3 options this gives 3, and without display information 0, so loops up to
    // this count stay within both lists.
    return std::min(buttons_.size(), options);
}

bool CRadioButtons::Init(CToolTip* toolTip)
{
    CCtrlBase::Init(toolTip);
    const bool inModel = IsFeatureInModel();
    // The list is used here and then discarded; buttons_ is not filled until RefreshValue.
    for (const RadioButton& button : ListButtons(false)) {
        if (!inModel) {
            SetDisplayState(kStateHidden, button.window ? button.window : nullptr);
        } else if (toolTip && button.window) {
            toolTip->AddToolForWindow(button.window);
        }
    }
    return inModel;
}

void CRadioButtons::UpdateDisplayState()
{
    ApplyDisplayState(nullptr);
    CDspInfo* info = GetDspInfo();
    const int feature = info ? info->GetState() : kStateNormal;
    const size_t withOption = OptionButtonCount();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (!buttons_[i].window) continue;
        // A button past the option list stands for nothing and stays hidden.
        const int option = i < withOption ? info->GetOptionState(static_cast<uint32_t>(i)) : kStateHidden;
        // The stricter of the two states wins: a dimmed feature with a hidden option gives a
        // hidden button, and a normal feature with a dimmed option gives a dimmed one.
        int state = kStateNormal;
        if (feature == kStateHidden || option == kStateHidden) state = kStateHidden;
        else if (feature == kStateDimmed || option == kStateDimmed) state = kStateDimmed;
        // The permission limit comes last, so it acts on the combined state of feature and option.
        if (!HasPermission()) state = LimitStateWithoutPermission(state);
        SetDisplayState(state, buttons_[i].window);
    }
    // buttons_ may still be empty for a feature the model lacks, so the windows to hide are read
    // from the layout again.
    if (!IsFeatureInModel())
        for (const RadioButton& button : ListButtons(false)) SetDisplayState(kStateHidden, button.window);
}

bool CRadioButtons::IsCtrlId(int id)
{
    if (CCtrlBase::IsCtrlId(id)) return true;
    // Id 0 marks a button without a resource and must not match a caller's 0.
    return id != 0 &&
           std::any_of(buttons_.begin(), buttons_.end(), [id](const RadioButton& b) { return b.id == id; });
}

bool CRadioButtons::IsCtrlWindow(HWND window)
{
    if (CCtrlBase::IsCtrlWindow(window)) return true;
    return window && std::any_of(buttons_.begin(), buttons_.end(),
                                 [window](const RadioButton& b) { return b.window == window; });
}

void CRadioButtons::InitControl(CMsgInfo& msg) { Refresh(msg); }

LRESULT CRadioButtons::OnCommand(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    const size_t withOption = OptionButtonCount();
    // The count itself means that no button is checked, as it lies one past the last valid index.
    size_t checked = withOption;
    for (size_t i = 0; i < withOption; ++i) {
        if (IsDlgButtonChecked(GetDlgWindow(), buttons_[i].id) == BST_CHECKED) {
            checked = i;
            break;
        }
    }
    if (info && checked < withOption) {
        std::u16string strings;
        // Without a default string DLL the message creator is given an empty name, and the choice
        // still goes ahead.
        if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
        Qvpf::CCstMessageCreator creator(GetDataMgr(), strings, GetDlgWindow());
        info->SelectOptionChecked(&creator, info->GetVisibleOptionCount(static_cast<uint32_t>(checked)));
    }
    msg.PostRefresh();
    return 1;
}

LRESULT CRadioButtons::OnToolTipText(CMsgInfo& msg)
{
    auto* tip = reinterpret_cast<NMTTDISPINFOW*>(msg.lParam);
    HWND target = GetMsgTargetWindow(msg);
    CDspInfo* info = GetDspInfo();
    if (!tip || !target || !info) return 0;
    const size_t withOption = OptionButtonCount();
    for (size_t i = 0; i < withOption; ++i) {
        if (buttons_[i].window != target) continue;
        std::u16string text = Qvpf::RemoveMnemonics(FormatText(info->GetOptionDisplayName(static_cast<uint32_t>(i))));
        // For a text of blanks alone the search returns npos, which min turns into the full
        // length, so the whole text is erased.
        text.erase(0, std::min(text.find_first_not_of(u" \t"), text.size()));
        // The tip's own buffer holds 79 characters: cut before a character that would not fit whole.
        size_t length = std::min<size_t>(text.size(), 79);
        // A high surrogate at the cut would lose its second half: if unit 78 of a longer text is
        // one, the length drops from 79 to 78.
        if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] < 0xDC00) --length;
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), tip->szText);
        tip->szText[length] = 0;
        // The text is copied into the notification's own buffer because the local string is gone
        // when this method returns.
        tip->lpszText = tip->szText;
        break;
    }
    return 0;
}

void CRadioButtons::RefreshValue(int /*flags*/, bool /*loaded*/)
{
    ShowText();
    // The list has to be renewed before SetButtonTexts, which labels the buttons by their place in
    // it.
    buttons_ = ListButtons(true);
    SetButtonTexts();
}

bool CRadioButtons::SetButtonTexts()
{
    CDspInfo* info = GetDspInfo();
    const size_t withOption = OptionButtonCount();
    // Without display information the count is 0, so info is not touched in the loop.
    for (size_t i = 0; i < withOption; ++i)
        SetDlgItemTextW(GetDlgWindow(), buttons_[i].id,
                        FormatText(info->GetOptionDisplayName(static_cast<uint32_t>(i))).c_str());
    return true;
}

void CRadioButtons::RefreshState()
{
    CDspInfo* info = GetDspInfo();
    if (!buttons_.empty()) {
        // Without display information the index lies past the last button, which leads to no
        // button being checked.
        const size_t selected = info ? info->GetSelectedIndex() : buttons_.size();
        const int checked = selected < OptionButtonCount() ? buttons_[selected].id : 0;
        // The layout order need not be the id order: ids 1003, 1001 and 1002 give the range 1001
        // to 1003. CheckRadioButton clears the other buttons in that range, so ids of another
        // group must not lie within it.
        int first = buttons_.front().id;
        int last = buttons_.front().id;
        for (const RadioButton& b : buttons_) {
            first = std::min(first, b.id);
            last = std::max(last, b.id);
        }
        if (checked != 0) {
            CheckRadioButton(GetDlgWindow(), first, last, checked);
        } else {
            // CheckRadioButton needs a button to check, so with no selection the marks are cleared
            // one at a time.
            for (const RadioButton& b : buttons_) CheckDlgButton(GetDlgWindow(), b.id, BST_UNCHECKED);
        }
    }
    UpdateDisplayState();
}

}  // namespace Qvui
