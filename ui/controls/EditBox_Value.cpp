/*
 * Carries a whole number between an edit field and its binding. When the focus leaves or the page
 * validates, the text is read and FilterInput judges it, where true means refused. An accepted
 * value is converted to stored units and given to the binding, while a refused one can bring up
 * the range message and the binding's value again. Conversions, limits and formatting are virtual,
 * so a subclass can change the units and keep this flow. The free functions parse numbers and fill
 * placeholders in texts.
 */
#include "ui/controls/EditBox_Value.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "framework/constraints/CstMessages.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "win/controls.h"
#include "win/message.h"
#include "win/window.h"

namespace Qvui {

bool ParseWholeNumber(const std::u16string& text, int* value, bool allowNoDigits)
{
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative) at = 1;
    // Catches both "" and a lone "-"; with allowNoDigits the loop is skipped and both read as 0.
    if (at == text.size() && !allowNoDigits) return false;
    int64_t number = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at];
        if (c < u'0' || c > u'9') return false;
        number = number * 10 + (c - u'0');
        // One more than the 32-bit maximum passes here because the sign is applied later:
        // "-2147483648" must be readable, while 2147483648 without the sign is refused below.
        // Testing after each digit also keeps the 64-bit sum from overflowing on long input.
        if (number > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (negative) number = -number;
    if (number > std::numeric_limits<int32_t>::max()) return false;
    *value = static_cast<int>(number);
    return true;
}

std::u16string FillTextArguments(const std::u16string& format, std::initializer_list<std::u16string> arguments)
{
    std::u16string result;
    auto next = arguments.begin();
    for (size_t at = 0; at < format.size(); ++at) {
        if (format[at] == u'%' && at + 1 < format.size() && format[at + 1] == u's') {
            // The argument goes straight to the result and is not scanned again, so a "%s" inside
            // it stays as text. With no argument left the placeholder disappears.
            if (next != arguments.end()) result += *next++;
            ++at;
            continue;
        }
        result += format[at];
    }
    return result;
}

std::u16string FillNumberArgument(const std::u16string& format, int64_t number)
{
    std::u16string result;
    bool filled = false;
    for (size_t at = 0; at < format.size(); ++at) {
        const char16_t next = at + 1 < format.size() ? format[at + 1] : u'\0';
        // Pairs of "%" are taken before "%d" is looked for, so "%%d" gives the text "%d" and does
        // not use up the number.
        if (format[at] == u'%' && next == u'%') {
            result += u'%';
            ++at;
            continue;
        }
        if (format[at] == u'%' && next == u'd' && !filled) {
            const std::string digits = std::to_string(number);
            result.append(digits.begin(), digits.end());
            filled = true;
            ++at;
            continue;
        }
        result += format[at];
    }
    return result;
}

CEditBox_Value::CEditBox_Value(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CEditBox(uiInfo, dataMgr, dialog, name)
{
}

bool CEditBox_Value::Validate()
{
    // A checked box is as editable as a normal one, so its text is checked as well: storing the value of an
    // unread text would lose the setting.
    CDspInfo* info = GetDspInfo();
    if (!info) return true;
    std::u16string text = ReadText();
    // FilterInput returns true for a refused text. The refused text is then replaced by the
    // binding's value, and false tells the caller that validation failed.
    if (FilterInput(&text)) {
        SetValidating(true);
        ShowInputError();
        WriteValue(ToDisplayValue(info->GetValue()));
        SetFocusOnEdit();
        SetValidating(false);
        return false;
    }
    info->SetValue(ToStoredValue(ValueOfText(text)));
    info->StoreValue();
    return true;
}

void CEditBox_Value::OnCancel(CMsgInfo& /*msg*/)
{
    if (CDspInfo* info = GetDspInfo()) WriteValue(ToDisplayValue(info->GetValue()));
    SetCancelled(true);
}

void CEditBox_Value::RefreshValue(int flags, bool loaded)
{
    CEditBox::RefreshValue(flags, loaded);
    int maximum = 0, minimum = 0;
    GetDisplayRange(&maximum, &minimum);
    std::u16string high, low;
    FormatValue(maximum, &high);
    FormatValue(minimum, &low);
    // The minimum can be the longer text: for a range of -100 to 50 the field takes 4 characters,
    // not 2.
    if (GetWindow())
        SendMessageW(GetWindow(), EM_LIMITTEXT, static_cast<WPARAM>(std::max(high.size(), low.size())), 0);
}

void CEditBox_Value::RefreshState()
{
    if (CDspInfo* info = GetDspInfo()) WriteValue(ToDisplayValue(info->GetValue()));
    UpdateDisplayState();
}

void CEditBox_Value::RefreshWith(int /*flags*/, bool /*loaded*/)
{
    RefreshValue(0, false);
    RefreshState();
}

LRESULT CEditBox_Value::OnTextUpdate(CMsgInfo& /*msg*/) { return 1; }

// Leaving with an accepted text stores it and rewrites the field from the binding, not from what
// was typed. With a refused text the binding is untouched; if ShouldValidate declines as well, the
// text simply stays in the field.
LRESULT CEditBox_Value::OnKillFocus(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return 1;
    std::u16string text = ReadText();
    if (!FilterInput(&text)) {
        info->SetValue(ToStoredValue(ValueOfText(text)));
        WriteValue(ToDisplayValue(info->GetValue()));
        // Only a changed value refreshes the page: the refresh marks the sheet changed, which a field merely
        // passed through has not.
        if (info->StoreValue()) msg.PostRefresh();
    } else if (ShouldValidate(&msg)) {
        ShowInputError();
        WriteValue(ToDisplayValue(info->GetValue()));
        SetFocusOnEdit();
    }
    return 1;
}

void CEditBox_Value::WriteText(const std::u16string& text) { CEditBox::WriteText(text); }

bool CEditBox_Value::FilterInput(std::u16string* text)
{
    if (text->empty() || *text == u"-") return true;
    // Refused before parsing, which would read it as 0, and cut back to the bare sign.
    if (*text == u"-0") {
        *text = u"-";
        return true;
    }
    int value = 0;
    if (!ParseWholeNumber(*text, &value)) return true;
    // In 64 bits: a scaled value beyond 32 bits is out of range, never wrapped into it.
    const int64_t stored = static_cast<int64_t>(value) * GetScale();
    // The limits are in stored units, hence the scaled value: with scale 10 and a maximum of 500,
    // "50" passes and "51" is refused. Without a binding both limits are 0, so only zero passes.
    if (stored > GetMaxValue() || stored < GetMinValue()) return true;
    std::u16string plain;
    // The qualified call bypasses overrides, so the text is compared with plain digits whatever
    // format a subclass shows.
    CEditBox_Value::FormatValue(value, &plain);
    if (plain != *text) *text = plain;
    return false;
}

void CEditBox_Value::ShowInputError()
{
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    int maximum = 0, minimum = 0;
    GetDisplayRange(&maximum, &minimum);
    std::u16string high, low;
    FormatValue(maximum, &high);
    FormatValue(minimum, &low);
    std::u16string label = Qvpf::TrimFormatTail(Qvpf::RemoveMnemonics(FormatText(info->GetDisplayName())));
    Qvpf::CCstMessage_01(GetDataMgr(), strings, GetDlgWindow()).ShowWithArgs(&label, low, high);
}

int CEditBox_Value::ToStoredValue(int value)
{
    // Multiplied in 64 bits, then clamped: 2000000000 at scale 10 becomes 2147483647 and does not
    // wrap.
    const int64_t stored = static_cast<int64_t>(value) * scale_;
    return static_cast<int>(
        std::clamp<int64_t>(stored, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Integer division cuts towards zero: stored 25 at scale 10 shows as 2, and -25 as -2.
int CEditBox_Value::ToDisplayValue(int value) { return value / scale_; }

void CEditBox_Value::WriteValue(int value)
{
    std::u16string text;
    CEditBox_Value::FormatValue(value, &text);
    WriteText(text);
}

// Keeps the scale at 1 or more, which ToDisplayValue relies on when it divides.
void CEditBox_Value::SetScale(int scale) { scale_ = scale > 0 ? scale : 1; }

int CEditBox_Value::GetScale() { return scale_; }

void CEditBox_Value::GetDisplayRange(int* maximum, int* minimum)
{
    *maximum = ToDisplayValue(GetMaxValue());
    *minimum = ToDisplayValue(GetMinValue());
}

void CEditBox_Value::FormatValue(int value, std::u16string* text) { *text = Qvpf::Utf8ToWide(std::to_string(value)); }

int CEditBox_Value::GetMinValue()
{
    CDspInfo* info = GetDspInfo();
    return info ? info->GetMinValue() : 0;
}

int CEditBox_Value::GetMaxValue()
{
    CDspInfo* info = GetDspInfo();
    return info ? info->GetMaxValue() : 0;
}

int CEditBox_Value::WithinLimits(int stored)
{
    // std::clamp needs an upper bound not below the lower one. If the limits are reversed, say 10
    // and 5, the upper becomes 10 and the result is 10.
    return std::clamp(stored, GetMinValue(), std::max(GetMinValue(), GetMaxValue()));
}

int CEditBox_Value::ValueOfText(const std::u16string& text)
{
    int value = 0;
    return ParseWholeNumber(text, &value) ? value : 0;
}

}  // namespace Qvui
