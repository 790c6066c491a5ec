/*
 * Moves free text between the model and the binding, and supplies the text and limit readers that
 * the combo box and integer bindings also use.
 */
#include "ui/controls/DspInfo_Text.h"

#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"

namespace Qvui {

// Fills text as soon as the attribute is found, even when it does not parse as a number; a missing
// attribute leaves text untouched.
int ReadLimitAttribute(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& key, std::string* text)
{
    std::string value;
    if (!ReadFirstFeatureValue(dataMgr, feature, key, &value)) return 0;
    if (text) *text = value;
    int32_t number = 0;
    return Qvpf::ParseSigned(value.c_str(), &number) ? number : 0;
}

std::u16string ReadCurrentText(Qvpf::IDataMgr* dataMgr, const std::string& feature)
{
    std::u16string value;
    if (!dataMgr || FAILED(dataMgr->GetOption(feature, &value))) value.clear();
    return value;
}

bool CDspInfo_Text::SetFeature(const std::string& name)
{
    if (!CDspInfo::SetFeature(name)) return false;
    text_.clear();
    maxLength_ = ReadLimitAttribute(GetDataMgr(), name, "*MaxLength:");
    minLength_ = ReadLimitAttribute(GetDataMgr(), name, "*MinLength:");
    return true;
}

// The model's text replaces one that was set but not stored; the result tells whether the held
// text changed.
bool CDspInfo_Text::LoadValue()
{
    std::u16string value = ReadCurrentText(GetDataMgr(), GetFeatureName());
    if (value == text_) return false;
    text_ = std::move(value);
    return true;
}

bool CDspInfo_Text::StoreValue()
{
    if (!GetDataMgr() || ReadCurrentText(GetDataMgr(), GetFeatureName()) == text_) return false;
    GetDataMgr()->SetOption(GetFeatureName(), text_);
    return true;
}

}  // namespace Qvui
