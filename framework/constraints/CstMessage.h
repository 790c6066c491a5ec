// CCstMessage: the base of every message that explains a constraint or warns about a setting. It knows
// the data-manager facade, the string source and the owner window, and turns feature and option names
// into the texts a user reads. The base shows nothing; each message of the catalogue (CstMessages.h)
// overrides the entry it answers through.
//
// A value of a protected feature (a password or pass code: "*Security: Encrypt" in the description) is
// never put into a message; a fixed mask stands in for it, so that not even its length shows.
#pragma once

#include <string>
#include <vector>

#include "framework/constraints/CstEntries.h"
#include "framework/constraints/Message.h"
#include "win/types.h"

namespace Qvpf {

class IDataMgr;

// Message-box styles of the catalogue.
constexpr UINT kStyleWarningOk = 48;     // MB_ICONWARNING | MB_OK
constexpr UINT kStyleInfoOkCancel = 65;  // MB_ICONINFORMATION | MB_OKCANCEL
constexpr UINT kStyleInfoYesNo = 68;     // MB_ICONINFORMATION | MB_YESNO

// The string of an item line: two inserts, a feature's text and an option's text.
constexpr DWORD kItemLineId = 4106;

// What stands in a message for the value of a protected feature.
inline const std::u16string kSecretMask = u"********";

using FeatureValueList = std::vector<FeatureValueEntry>;

class CCstMessage {
public:
    // The facade is not owned and may be null (then every text is missing and the messages that need one
    // show nothing).
    CCstMessage(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner);
    virtual ~CCstMessage() = default;
    CCstMessage(const CCstMessage&) = delete;
    CCstMessage& operator=(const CCstMessage&) = delete;

    // Base: shows nothing and answers 0.
    virtual int Show();
    // Base: shows nothing and answers true.
    virtual bool ShowSolutions(const FeatureValueList& solutions);
    // Base: shows nothing and answers true.
    virtual bool ShowConflict(const std::string& feature, const std::string& option, const FeatureValueList& entries);
    // Appends the feature's display text and then the option's; false, appending nothing, for a feature
    // that is not to be named in messages (empty display name, or listed by the macro
    // "@CM_NoConstraintMessageFeatures").
    virtual bool GetFeatureOptionTexts(const std::string& feature, const std::string& option, MessageArgs* args);
    // The feature's display name as messages show it: its default entry, without mnemonics. False when the
    // facade has none.
    virtual bool GetFeatureDisplayName(const std::string& feature, std::u16string* name);
    // The texts of "*MinLength:" ("0" without a value) and "*MaxLength:"; true when the maximum exists (it
    // is left alone otherwise).
    virtual bool GetLengthLimits(const std::string& feature, std::u16string* minimum, std::u16string* maximum);
    virtual IDataMgr* GetDataMgr() const { return dataMgr_; }
    virtual const std::u16string& GetStringSource() const { return stringSource_; }
    virtual HWND GetOwnerWindow() const { return owner_; }

protected:
    // A message box with this object's facade, string source and owner window.
    CMessage MakeMessage(UINT style) const { return CMessage(dataMgr_, stringSource_, owner_, style); }
    // Shows one box: caption and text by id, the text with the inserts; the button result.
    int ShowPlain(DWORD captionId, DWORD textId, UINT style, const MessageArgs& args);
    // The string of an id from the string source (whatever the facade delivers; empty without a facade).
    std::u16string LoadText(DWORD id);
    // Appends an item line with the texts of (feature, option); false, appending nothing, when the texts
    // fail.
    bool AddItemLine(CMessage* message, const std::string& feature, const std::string& option);
    // True when the feature's values are protected and never shown.
    bool IsSecretFeature(const std::string& feature);
    // The text that stands for a value of the feature: the mask for a protected feature.
    std::u16string ShownValue(const std::string& feature, const std::u16string& value);
    // The option text of GetFeatureOptionTexts (before PickKeyedText and mnemonics).
    virtual std::u16string OptionText(const std::string& feature, const std::string& option);
    // The warning that a change needs a value that is still empty: the caption and text by id with the
    // texts of (feature, option), then an item line naming the empty feature and why it is needed. True
    // when the user accepts.
    bool ShowEmptyValueWarning(const std::string& feature, const std::string& option, DWORD captionId, DWORD textId,
                               const char* emptyFeature, DWORD reasonId);
    // The feature's display name reduced to the entry of the key, without mnemonics.
    bool KeyedDisplayName(const std::string& feature, const std::string& key, std::u16string* name);

private:
    IDataMgr* dataMgr_;
    std::u16string stringSource_;
    HWND owner_;
};

}  // namespace Qvpf
