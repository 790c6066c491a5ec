/*
 * Sorts the combo box's notifications into edit and selection calls and decides whether a typed
 * name fits the character set and the length limit. selectionEnded_ links the notifications of one
 * drop-down: a choice sets it, and the closing of the list reads and then clears it.
 * ApplyTextLimit creates the checker; until it has run, IsTextValid tests the length alone.
 */
#include "ui/controls/EditComboBox_Favorite.h"

#include <algorithm>

#include "framework/features/FeatureLogic.h"
#include "framework/features/HostHelpers.h"
#include "framework/jcl/JobString.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "win/controls.h"
#include "win/message.h"

namespace Qvui {

CEditComboBox_Favorite::CEditComboBox_Favorite(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                               const std::string& name)
    : CEditComboBox(uiInfo, dataMgr, dialog, name)
{
}

CEditComboBox_Favorite::~CEditComboBox_Favorite() = default;

LRESULT CEditComboBox_Favorite::OnCommand(CMsgInfo& msg)
{
    if (msg.message != WM_COMMAND) return CEditComboBox::OnCommand(msg);
    LRESULT result = 0;
    switch (HIWORD(msg.wParam)) {
    case CBN_EDITUPDATE:
        // The flag changes only after the handler, so code run by OnEditUpdate still sees its
        // former value.
        result = OnEditUpdate(msg);
        selectionEnded_ = false;
        return result;
    case CBN_CLOSEUP:
        // OnCloseUp needs the flag that CBN_SELENDOK left, so it is cleared afterwards.
        result = OnCloseUp(msg);
        selectionEnded_ = false;
        return result;
    case CBN_SELENDOK:
        result = OnSelect(msg);
        selectionEnded_ = true;
        return result;
    case CBN_SELENDCANCEL: selectionEnded_ = false; return 0;
    default: return CEditComboBox::OnCommand(msg);
    }
}

LRESULT CEditComboBox_Favorite::OnCloseUp(CMsgInfo& msg)
{
    // A list closed without a choice leaves the typed text to be taken.
    if (selectionEnded_) return Refresh(msg) ? 1 : 0;
    return OnEditUpdate(msg);
}

bool CEditComboBox_Favorite::IsNameAcceptable(const std::u16string& text, bool refuseBlankNames)
{
    // Empty text passes here even when blank names are refused; the minimum length decides about
    // it below.
    if (refuseBlankNames && !text.empty() && Qvpf::IsBlankText(text)) return false;
    const auto n = static_cast<int>(text.size());
    // The length is tested twice: IsTextValid counts in the limit's unit, n in UTF-16 units. With
    // a maximum of 16, ten characters of two bytes each pass the second test but fail the first
    // with 20.
    return IsTextValid(text) && GetMinLength() <= n && n <= GetMaxLength();
}

size_t CEditComboBox_Favorite::CountedLength(const std::u16string& text)
{
    if (Qvpf::IsPjlUtf8Enabled(GetDataMgr())) return text.size();
    // In a double-byte code page, two Japanese characters count as 4 here but as 2 in the UTF-8
    // case above.
    const UINT codePage = Qvpf::GetFeatureSetCodePage(GetDataMgr()->GetDeviceModelMgr());
    return Qvpf::WideToMultiByte(text, codePage).size();
}

bool CEditComboBox_Favorite::IsTextValid(const std::u16string& text)
{
    if (checker_ && !checker_->IsValid(text)) return false;
    // A negative maximum becomes 0; cast directly, it would turn into a huge limit.
    return CountedLength(text) <= static_cast<size_t>(std::max(GetMaxLength(), 0));
}

void CEditComboBox_Favorite::ApplyTextLimit(const std::string& featureKeyword)
{
    ShowText();
    SendMessageW(GetWindow(), CB_LIMITTEXT, static_cast<WPARAM>(std::max(GetMaxLength(), 0)), 0);
    checker_ = std::make_unique<Qvpf::CCheckStringCode>(GetDataMgr()->GetDeviceModelMgr(), featureKeyword);
}

bool CEditComboBox_Favorite::TrimToLimit(std::u16string* text)
{
    // Clamped as in IsTextValid, so that both work to the same limit.
    const auto limit = static_cast<size_t>(std::max(GetMaxLength(), 0));
    if (Qvpf::IsPjlUtf8Enabled(GetDataMgr())) return Qvpf::TruncateAtCharBoundary(text, limit, false);
    return Qvpf::TruncateToByteLength(text, Qvpf::GetFeatureSetCodePage(GetDataMgr()->GetDeviceModelMgr()), limit);
}

}  // namespace Qvui
