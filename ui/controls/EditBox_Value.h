// The numeric edit box: a field for an integer feature between the limits of the description. It takes only a
// signed whole number within the limits, stores it when the focus leaves the field and shows the range message
// for anything else. The stored value is the shown one times the scale (1 for every integer box).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "ui/controls/EditBox.h"

namespace Qvui {

class CEditBox_Value : public CEditBox {
public:
    CEditBox_Value(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);

    // Checks the text in every display state; a refused one gives the range message and keeps the focus.
    bool Validate() override;
    void OnCancel(CMsgInfo& msg) override;
    // The label, then the text limit from the longer formatted limit.
    void RefreshValue(int flags, bool loaded) override;
    void RefreshState() override;
    void RefreshWith(int flags, bool loaded) override;
    // Typing reaches the binding only when the focus leaves.
    LRESULT OnTextUpdate(CMsgInfo& msg) override;
    LRESULT OnKillFocus(CMsgInfo& msg) override;
    void WriteText(const std::u16string& text) override;
    // Refuses anything but an optional "-" and digits whose value, stored, lies within the limits; an accepted
    // text is rewritten in its plain form ("007" becomes "7").
    bool FilterInput(std::u16string* text) override;
    void ShowInputError() override;

    // Between shown and stored units; a stored value beyond 32 bits is held at the nearest end.
    virtual int ToStoredValue(int value);
    virtual int ToDisplayValue(int value);
    virtual void WriteValue(int value);
    virtual void SetScale(int scale);
    virtual int GetScale();
    // The limits in shown units.
    virtual void GetDisplayRange(int* maximum, int* minimum);
    virtual void FormatValue(int value, std::u16string* text);
    // The binding's limits, in stored units.
    virtual int GetMinValue();
    virtual int GetMaxValue();

protected:
    // The value of a text that FilterInput accepted.
    static int ValueOfText(const std::u16string& text);
    // The binding's limits applied to a stored value.
    int WithinLimits(int stored);

private:
    int scale_ = 1;
};

// Reads an optional "-" and decimal digits into a 32-bit value; false for anything else and for values beyond
// 32 bits. An empty digit string reads as 0 only when allowed.
bool ParseWholeNumber(const std::u16string& text, int* value, bool allowNoDigits = false);
// Replaces each "%s" of the text by the next argument as plain text (an empty one when they are used up); every
// other "%" stays as written.
std::u16string FillTextArguments(const std::u16string& format, std::initializer_list<std::u16string> arguments);
// Replaces the first "%d" of the text by the number and each "%%" by "%"; everything else stays as written, so a
// resource text is never used as a printf format.
std::u16string FillNumberArgument(const std::u16string& format, int64_t number);

}  // namespace Qvui
