// The message catalogue: one class per message of the system that explains a constraint or warns about
// a setting, named after its number. A class fixes its caption and text string ids, its message-box
// style, its inserts and its extra lines; the wording lives in the model's string resource DLL.
//
// Members named at construction are copied: a message never refers to its caller's strings once made.
#pragma once

#include <string>
#include <vector>

#include "framework/constraints/CstMessage.h"

namespace Qvpf {

// Label, minimum, maximum of an entry whose value is out of range. The label is edited in place: the range
// tag "[min～max]" and what follows it are cut, and its first line break becomes a blank.
class CCstMessage_01 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(std::u16string* label, const std::u16string& minimum, const std::u16string& maximum);
};

// A text that is too short or too long: the label, then the limits of the feature.
class CCstMessage_05 : public CCstMessage {
public:
    CCstMessage_05(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature)
    {
    }
    virtual int ShowWithArgs(const std::u16string& label);

private:
    std::string feature_;
};

// NOTALLOW: the change is refused; lists each feature of the targets once. Accepted when the user answers
// OK; false without a box when the changed pair cannot be named.
class CCstMessage_07 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    bool ShowConflict(const std::string& feature, const std::string& option,
                      const FeatureValueList& targets) override;
};

// A secure-print job without a user id.
class CCstMessage_07_forNullUserID : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual bool ShowWithArgs(const std::string& feature, const std::string& option);
};

// SELECTION: the change takes other changes along; asks Yes or No. Targets and solutions of the changed
// feature itself are left out.
class CCstMessage_08 : public CCstMessage {
public:
    CCstMessage_08(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner)
        : CCstMessage(dataMgr, stringSource, owner)
    {
    }
    // True when the answer is Yes; false without a box when the changed pair cannot be named.
    virtual bool ShowWithArgs(const std::string& feature, const std::string& option, const FeatureValueList& targets,
                              const FeatureValueList& solutions);
    // Shows the built message; the base shows it plainly.
    virtual int DisplayMessage(CMessage* message);
    UINT GetStyle() const { return style_; }

protected:
    UINT style_ = kStyleInfoYesNo;
};

// SELECTIONCHANGE: as CCstMessage_08, shown with the "do not show again" check box; a ticked box turns
// "WarningDisplaying" to "NotShow".
class CCstMessage_08_WithCheck : public CCstMessage_08 {
public:
    using CCstMessage_08::CCstMessage_08;
    int DisplayMessage(CMessage* message) override;
    // "wmName" is named by the display name of "Watermark".
    bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) override;
};

// A caption and text given by id, with one argument text and a style given at construction.
class CCstMessage_10 : public CCstMessage {
public:
    CCstMessage_10(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::u16string& argument,
                   UINT style)
        : CCstMessage(dataMgr, stringSource, owner), argument_(argument), style_(style)
    {
    }
    virtual int ShowWithArgs(DWORD captionId, DWORD textId);

private:
    std::u16string argument_;
    UINT style_;
};

// CHANGE: other settings were changed along; lists them. Owns its own record list for Show.
class CCstMessage_16 : public CCstMessage {
public:
    CCstMessage_16(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, FeatureValueList records = {})
        : CCstMessage(dataMgr, stringSource, owner), records_(std::move(records))
    {
    }
    // ShowWithArgs with 4127, 4128 and the own list.
    int Show() override;
    // Lists every record except the requested pair itself; true whatever the answer.
    bool ShowConflict(const std::string& feature, const std::string& option,
                      const FeatureValueList& records) override;
    // One item line per record; the answer.
    virtual int ShowWithArgs(DWORD captionId, DWORD textId, const FeatureValueList& records);
    // "wmName" is named as "Watermark".
    bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) override;

private:
    FeatureValueList records_;
};

// A text that is too long: display name, limits and half the maximum.
class CCstMessage_24 : public CCstMessage {
public:
    CCstMessage_24(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature)
    {
    }
    int Show() override;

private:
    std::string feature_;
};

// As CCstMessage_24, the display name picked by a key.
class CCstMessage_24_forRetrieveDocName : public CCstMessage_24 {
public:
    CCstMessage_24_forRetrieveDocName(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner,
                                      const std::string& feature, const std::string& key)
        : CCstMessage_24(dataMgr, stringSource, owner, feature), key_(key)
    {
    }
    bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) override;

private:
    std::string key_;
};

// A change with a list of records, caption and text given by id; 0 without a box when (f, o) cannot be named.
class CCstMessage_25 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(DWORD captionId, DWORD textId, const std::string& feature, const std::string& option,
                             const FeatureValueList& records);
    // With 4129 and 4132.
    virtual int ShowWithArgs(const std::string& feature, const std::string& option, const FeatureValueList& records);
};

// The value every message made for one call answers when it cannot be made: all bits set.
constexpr int kMessageNotMade = -1;

// CCstMessage_25 with 4133 and 4134.
class CCstMessage_26 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(const std::string& feature, const std::string& option, const FeatureValueList& records);
};

// A number out of range: display name and the number.
class CCstMessage_29 : public CCstMessage {
public:
    CCstMessage_29(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature,
                   int32_t number)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature), number_(number)
    {
    }
    int Show() override;

private:
    std::string feature_;
    int32_t number_;
};

class CCstMessage_30 : public CCstMessage {
public:
    CCstMessage_30(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature,
                   const std::u16string& text)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature), text_(text)
    {
    }
    int Show() override;

private:
    std::string feature_;
    std::u16string text_;
};

class CCstMessage_31 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    int Show() override;
};

class CCstMessage_32 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(DWORD captionId, DWORD textId);
};

// Through a CCstMessage_16 with 4135 and 4136.
class CCstMessage_34 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(const FeatureValueList& records);
};

// Through a CCstMessage_16 with 4137 and 4138.
class CCstMessage_35 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(const FeatureValueList& records);
};

// One text; Show passes the feature's current value (masked for a protected feature).
class CCstMessage_36 : public CCstMessage {
public:
    CCstMessage_36(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature)
    {
    }
    int Show() override;
    virtual int ShowWithArgs(const std::u16string& text);

private:
    std::string feature_;
};

class CCstMessage_41 : public CCstMessage {
public:
    CCstMessage_41(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature)
    {
    }
    int Show() override;

private:
    std::string feature_;
};

class CCstMessage_42_forNullMailboxNumber : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual bool ShowWithArgs(const std::string& feature, const std::string& option);
};

class CCstMessage_42_forNullDocName : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual bool ShowWithArgs(DWORD labelId, const std::string& feature);
};

// Messages without inserts: a caption, a text and a style fixed by their number.
#define QVPF_FIXED_MESSAGE(N)                    \
    class CCstMessage_##N : public CCstMessage { \
    public:                                      \
        using CCstMessage::CCstMessage;          \
        int Show() override;                     \
    };
QVPF_FIXED_MESSAGE(44)
QVPF_FIXED_MESSAGE(50)
QVPF_FIXED_MESSAGE(51)
QVPF_FIXED_MESSAGE(68)
QVPF_FIXED_MESSAGE(70)
QVPF_FIXED_MESSAGE(75)
QVPF_FIXED_MESSAGE(76)
QVPF_FIXED_MESSAGE(78)
QVPF_FIXED_MESSAGE(79)
QVPF_FIXED_MESSAGE(80)
QVPF_FIXED_MESSAGE(81)
QVPF_FIXED_MESSAGE(87)
QVPF_FIXED_MESSAGE(104)
QVPF_FIXED_MESSAGE(106)
QVPF_FIXED_MESSAGE(107)
QVPF_FIXED_MESSAGE(108)
QVPF_FIXED_MESSAGE(109)
QVPF_FIXED_MESSAGE(110)
QVPF_FIXED_MESSAGE(111)
QVPF_FIXED_MESSAGE(112)
QVPF_FIXED_MESSAGE(113)
QVPF_FIXED_MESSAGE(114)
QVPF_FIXED_MESSAGE(115)
QVPF_FIXED_MESSAGE(116)
QVPF_FIXED_MESSAGE(117)
#undef QVPF_FIXED_MESSAGE

// The limits of the form folder and form names.
class CCstMessage_48 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    int Show() override;
};

class CCstMessage_54 : public CCstMessage {
public:
    CCstMessage_54(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature)
    {
    }
    int Show() override;

private:
    std::string feature_;
};

class CCstMessage_55 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(const std::string& feature, int32_t number);
};

class CCstMessage_57 : public CCstMessage {
public:
    CCstMessage_57(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature,
                   const std::u16string& text)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature), text_(text)
    {
    }
    int Show() override;

private:
    std::string feature_;
    std::u16string text_;
};

// Asks OK or Cancel over a list of records; accepted on OK.
class CCstMessage_59 : public CCstMessage {
public:
    CCstMessage_59(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature,
                   const std::u16string& text)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature), text_(text)
    {
    }
    bool ShowSolutions(const FeatureValueList& records) override;

private:
    std::string feature_;
    std::u16string text_;
};

// Tells about a list of records; true whatever the answer.
class CCstMessage_60 : public CCstMessage {
public:
    CCstMessage_60(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature,
                   const std::u16string& text)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature), text_(text)
    {
    }
    bool ShowSolutions(const FeatureValueList& records) override;

private:
    std::string feature_;
    std::u16string text_;
};

class CCstMessage_61 : public CCstMessage {
public:
    CCstMessage_61(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature,
                   const std::u16string& text)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature), text_(text)
    {
    }
    bool ShowSolutions(const FeatureValueList& records) override;

private:
    std::string feature_;
    std::u16string text_;
};

class CCstMessage_86 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(const std::string& feature, const std::u16string& text1, const std::u16string& text2);
};

class CCstMessage_90 : public CCstMessage {
public:
    CCstMessage_90(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature)
    {
    }
    virtual int ShowWithArgs(DWORD captionId, DWORD textId);

private:
    std::string feature_;
};

class CCstMessage_94 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(DWORD captionId, DWORD textId);
};

class CCstMessage_96 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(const std::string& feature);
};

class CCstMessage_97 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(DWORD captionId, DWORD textId, const std::u16string& text);
};

class CCstMessage_98 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(const std::u16string& text);
};

// Too many shared forms: the description's "*MaxCommonForm:"; accepted on OK.
class CCstMessage_99 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    bool ShowConflict(const std::string& feature, const std::string& option,
                      const FeatureValueList& entries) override;
};

// The form limit of the sharing setting; true once shown, false without a box when the setting cannot be read.
class CCstMessage_100 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    bool ShowConflict(const std::string& feature, const std::string& option,
                      const FeatureValueList& entries) override;
};

class CCstMessage_102 : public CCstMessage {
public:
    using CCstMessage::CCstMessage;
    virtual int ShowWithArgs(DWORD captionId, DWORD textId);
};

// Perfect binding: the solutions other than the changed feature, with the check box; accepted on Yes.
class CCstMessage_118 : public CCstMessage_08_WithCheck {
public:
    using CCstMessage_08_WithCheck::CCstMessage_08_WithCheck;
    bool ShowWithArgs(const std::string& feature, const std::string& option, const FeatureValueList& targets,
                      const FeatureValueList& solutions) override;

private:
    UINT style118_ = kStyleInfoYesNo;
};

class CCstMessage_119 : public CCstMessage {
public:
    CCstMessage_119(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, const std::string& feature)
        : CCstMessage(dataMgr, stringSource, owner), feature_(feature)
    {
    }
    int Show() override;

private:
    std::string feature_;
};

class CCstMessage_119_forRetrieveDocName : public CCstMessage_119 {
public:
    CCstMessage_119_forRetrieveDocName(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner,
                                       const std::string& feature, const std::string& key)
        : CCstMessage_119(dataMgr, stringSource, owner, feature), key_(key)
    {
    }
    bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) override;

private:
    std::string key_;
};

}  // namespace Qvpf
