/*
 * Turns feature and option names into the texts of message boxes, with the data-manager facade as
 * the source of names, attributes and strings. Item lines take one path: AddItemLine asks
 * GetFeatureOptionTexts, which resolves the name through the virtual GetFeatureDisplayName and the
 * value through the virtual OptionText, so a subclass can change either part. Protected values are
 * replaced by the mask before they reach a message. The facade is tested for null before each use,
 * and lookups that fail leave empty texts or drop the line.
 */
#include "framework/constraints/CstMessage.h"

#include <algorithm>
#include <cctype>

#include "framework/features/PaperTexts.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

// The header and footer position features: an empty option is named by "HFUserIDToPrint" "Off".
constexpr const char* kHeaderFooterPositions[] = {
    "HFUserNamePosition",   "HFUserIDPosition", "HFDocNamePosition",
    "HFPageNumberPosition", "HFDatePosition",   "HFTimePosition",
};

// Name parts of features whose values are secrets even where the description does not mark them.
constexpr const char* kSecretNameParts[] = {"password", "passcode"};

// Folds case for the name search in IsSecretFeature. The lambda takes an unsigned char because
// std::tolower is undefined for negative values other than EOF, which a signed char above 0x7F
// would give.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

CCstMessage::CCstMessage(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner)
    : dataMgr_(dataMgr), stringSource_(stringSource), owner_(owner)
{
}

int CCstMessage::Show() { return 0; }

bool CCstMessage::ShowSolutions(const FeatureValueList&) { return true; }

bool CCstMessage::ShowConflict(const std::string&, const std::string&, const FeatureValueList&) { return true; }

bool CCstMessage::GetFeatureDisplayName(const std::string& feature, std::u16string* name)
{
    // The empty key selects the default entry of the name.
    return KeyedDisplayName(feature, std::string(), name);
}

bool CCstMessage::KeyedDisplayName(const std::string& feature, const std::string& key, std::u16string* name)
{
    if (!name) return false;
    // Cleared before the lookup, so a failure leaves an empty name and not the caller's old text.
    // Several messages ignore the result and insert the name as it is, relying on this.
    name->clear();
    std::u16string raw;
    if (!dataMgr_ || !dataMgr_->GetFeatureDisplayName(feature, &raw)) return false;
    *name = RemoveMnemonics(PickKeyedText(key, raw));
    return true;
}

// Finds the raw text of an option. Features whose option is free text or may be empty are handled
// first, since an ordinary option lookup would not name them; all others end in the plain lookup
// at the bottom.
std::u16string CCstMessage::OptionText(const std::string& feature, const std::string& option)
{
    std::u16string text;
    if (!dataMgr_) return text;
    if (feature == "wmName") {
        // The watermark is named by its own name; no watermark by the option "None" of "Watermark".
        if (option.empty()) dataMgr_->GetOptionDisplayName("Watermark", "None", &text);
        else if (FAILED(dataMgr_->GetOption("wmName", &text))) text.clear();
        return text;
    }
    // These features differ from the rest only for an empty option; a set position is looked up
    // like any other.
    for (const char* position : kHeaderFooterPositions) {
        if (feature != position) continue;
        if (option.empty()) dataMgr_->GetOptionDisplayName("HFUserIDToPrint", "Off", &text);
        else dataMgr_->GetOptionDisplayName(feature, option, &text);
        return text;
    }
    if (feature == "HFFont") return Utf8ToWide(option);  // the font's own name
    dataMgr_->GetOptionDisplayName(feature, option, &text);
    return text;
}

bool CCstMessage::GetFeatureOptionTexts(const std::string& feature, const std::string& option, MessageArgs* args)
{
    if (!args) return false;
    std::u16string name;
    // The result is ignored because a failed lookup leaves the name empty, and the test after the
    // trimming catches that as well as a name that was nothing but tail.
    GetFeatureDisplayName(feature, &name);
    name = TrimFormatTail(name);
    if (name.empty()) return false;
    // The macro delivers the feature names to keep out of messages. If it cannot be evaluated, no
    // feature is held back.
    OptionList silent;
    if (dataMgr_ && dataMgr_->EvaluateMacro("@CM_NoConstraintMessageFeatures", std::string(), &silent) &&
        std::find(silent.begin(), silent.end(), feature) != silent.end())
        return false;
    // The protection test comes first, so the value of a protected feature is not even looked up.
    std::u16string optionText = IsSecretFeature(feature)
                                    ? kSecretMask
                                    : RemoveMnemonics(PickKeyedText(std::string(), OptionText(feature, option)));
    // Both texts are appended only here, after the last exit that fails, so args never holds half
    // a pair. The order, name and then value, is that of the two inserts of an item line.
    args->push_back(RemoveMnemonics(name));
    args->push_back(optionText);
    return true;
}

bool CCstMessage::GetLengthLimits(const std::string& feature, std::u16string* minimum, std::u16string* maximum)
{
    std::vector<std::string> values;
    if (minimum) {
        // The "0" is set before the lookup and stays when the attribute is missing or has no
        // value. Passing null skips the minimum altogether.
        minimum->assign(1, u'0');
        if (dataMgr_ && SUCCEEDED(dataMgr_->GetFeatureAttribute(feature, "*MinLength:", &values)) && !values.empty())
            *minimum = Utf8ToWide(values.front());
    }
    // The vector is shared by both lookups; emptying it keeps a minimum from being taken for the
    // maximum.
    values.clear();
    if (!dataMgr_ || FAILED(dataMgr_->GetFeatureAttribute(feature, "*MaxLength:", &values)) || values.empty())
        return false;
    if (maximum) *maximum = Utf8ToWide(values.front());
    return true;
}

bool CCstMessage::AddItemLine(CMessage* message, const std::string& feature, const std::string& option)
{
    MessageArgs args;
    // A false result just means one line less: the message itself stays as it was and can still be
    // shown.
    if (!message || !GetFeatureOptionTexts(feature, option, &args)) return false;
    message->AddTextById(kItemLineId, args);
    return true;
}

bool CCstMessage::ShowEmptyValueWarning(const std::string& feature, const std::string& option, DWORD captionId,
                                        DWORD textId, const char* emptyFeature, DWORD reasonId)
{
    MessageArgs args;
    // False here means that no box was shown, because the feature is not to be named; the caller
    // gets the same answer as when the user declines.
    if (!GetFeatureOptionTexts(feature, option, &args)) return false;
    CMessage message = MakeMessage(kStyleWarningOk);
    message.LoadCaption(captionId);
    message.AddTextById(textId, args);
    std::u16string name;
    GetFeatureDisplayName(emptyFeature, &name);
    // Written directly and not through AddItemLine, because the second insert is a reason from the
    // string source and not an option. The line therefore appears even when the name lookup
    // failed.
    message.AddTextById(kItemLineId, {name, LoadText(reasonId)});
    return IsAccepted(message.Show());
}

bool CCstMessage::IsSecretFeature(const std::string& feature)
{
    // The name test needs no facade, so it protects values even without one. It ignores case and
    // matches anywhere: "UserPassword" becomes "userpassword", which contains "password".
    const std::string lower = Lower(feature);
    for (const char* part : kSecretNameParts)
        if (lower.find(part) != std::string::npos) return true;
    std::vector<std::string> values;
    // Only the first value of the attribute counts, and it must match "Encrypt" exactly, including
    // case.
    return dataMgr_ && SUCCEEDED(dataMgr_->GetFeatureAttribute(feature, "*Security:", &values)) && !values.empty() &&
           values.front() == "Encrypt";
}

std::u16string CCstMessage::ShownValue(const std::string& feature, const std::u16string& value)
{
    // The mask replaces an empty value too, so a message does not reveal whether a protected value
    // is set.
    return IsSecretFeature(feature) ? kSecretMask : value;
}

std::u16string CCstMessage::LoadText(DWORD id)
{
    std::u16string text;
    if (dataMgr_) dataMgr_->LoadResourceString(stringSource_, id, &text);
    return text;
}

int CCstMessage::ShowPlain(DWORD captionId, DWORD textId, UINT style, const MessageArgs& args)
{
    CMessage message = MakeMessage(style);
    message.LoadCaption(captionId);
    message.AddTextById(textId, args);
    return message.Show();
}

}  // namespace Qvpf
