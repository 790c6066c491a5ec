/*
 * Keeps an edit combo box's text together with the option it matches, reading the text and the
 * length limits through the helpers of the plain text binding.
 */
#include "ui/controls/DspInfo_SelectText.h"

#include "framework/model/IDataMgr.h"
#include "ui/controls/DspInfo_Text.h"

namespace Qvui {

bool CDspInfo_SelectText::SetFeature(const std::string& name)
{
    if (!CDspInfo_Select::SetFeature(name)) return false;
    text_.clear();
    maxLength_ = ReadLimitAttribute(GetDataMgr(), GetFeatureName(), "*MaxLength:");
    minLength_ = ReadLimitAttribute(GetDataMgr(), GetFeatureName(), "*MinLength:");
    return true;
}

bool CDspInfo_SelectText::LoadValue()
{
    std::u16string value = ReadCurrentText(GetDataMgr(), GetFeatureName());
    SetSelectedIndex(GetOptionCount());
    if (value == text_) return false;
    text_ = std::move(value);
    SetSelectedIndex(FindOptionByText(text_));
    return true;
}

// False means nothing was written: there is no data manager, or the model already holds this text.
// An unreadable model text counts as empty.
bool CDspInfo_SelectText::StoreValue()
{
    if (!GetDataMgr() || ReadCurrentText(GetDataMgr(), GetFeatureName()) == text_) return false;
    GetDataMgr()->SetOption(GetFeatureName(), text_);
    return true;
}

}  // namespace Qvui
