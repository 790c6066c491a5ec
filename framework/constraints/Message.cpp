#include "framework/constraints/Message.h"

#include <array>

#include "framework/model/IDataMgr.h"
#include "win/memory.h"
#include "win/msgbox.h"

namespace Qvpf {

namespace {

// FormatMessageW reads one array entry per insert number it meets, up to %99, and cannot know how many the
// caller passed; a resource text that asks for more inserts than a message gives gets empty ones.
constexpr size_t kMaxInserts = 99;

// Every insert is a text: an insert with a printf form other than a text's ("%1!d!") would print the
// text's address, so such a format is not expanded.
bool InsertsAreTexts(const std::u16string& format)
{
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != u'%') continue;
        size_t j = i + 1;
        if (format[j] < u'1' || format[j] > u'9') {
            i = j;  // an escape such as "%%" or "%n"
            continue;
        }
        while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') ++j;
        if (j < format.size() && format[j] == u'!') {
            const size_t end = format.find(u'!', j + 1);
            if (end == std::u16string::npos || end == j + 1 || format[end - 1] != u's') return false;
            j = end;
        }
        i = j - 1;
    }
    return true;
}

std::u16string Expand(const std::u16string& format, const MessageArgs& args)
{
    if (!InsertsAreTexts(format)) return {};
    static const char16_t kEmpty[] = u"";
    std::array<DWORD_PTR, kMaxInserts> inserts;
    inserts.fill(reinterpret_cast<DWORD_PTR>(kEmpty));
    for (size_t i = 0; i < args.size() && i < kMaxInserts; ++i)
        inserts[i] = reinterpret_cast<DWORD_PTR>(args[i].c_str());
    LPWSTR buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                       format.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&buffer), 0,
                       reinterpret_cast<va_list*>(inserts.data()));
    if (!buffer) return {};
    std::u16string text(buffer, length);
    LocalFree(buffer);
    return text;
}

}  // namespace

CMessage::CMessage(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, UINT style)
    : dataMgr_(dataMgr), stringSource_(stringSource), owner_(owner), style_(style)
{
}

std::u16string CMessage::LoadString(DWORD id) const
{
    std::u16string text;
    if (dataMgr_) dataMgr_->LoadResourceString(stringSource_, id, &text);
    return text;
}

void CMessage::SetCaption(const std::u16string& caption) { caption_ = caption; }

void CMessage::LoadCaption(DWORD id) { caption_ = LoadString(id); }

void CMessage::AddText(const std::u16string& format, const MessageArgs& args) { pieces_.push_back({format, args}); }

void CMessage::AddTextById(DWORD id, const MessageArgs& args) { AddText(LoadString(id), args); }

std::u16string CMessage::BuildText() const
{
    std::u16string text;
    for (const Piece& piece : pieces_) text += piece.args.empty() ? piece.format : Expand(piece.format, piece.args);
    return text;
}

int CMessage::Show() { return MessageBoxW(owner_, BuildText().c_str(), caption_.c_str(), style_); }

int CMessage::ShowWithCheck(int defaultResult, const std::u16string& valueName)
{
    const std::u16string text = BuildText() + u"\n";
    return SHMessageBoxCheckW(owner_, text.c_str(), caption_.c_str(), style_, defaultResult, valueName.c_str());
}

}  // namespace Qvpf
