// Headless message boxes: an answer provider decides, and every box is recorded.
#include <algorithm>
#include <deque>
#include <mutex>

#include "msgbox/DontShowAgain.h"
#include "msgbox/ShowBox.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/UiDriver.h"
#include "win/msgbox.h"
#include "win/text.h"
#include "window/MessageBoxWindow.h"

namespace qvp {

namespace {

// Answers message boxes without a screen and keeps a log of them. Show takes the next scripted
// answer, else asks the provider, and falls back to the style's default button when the result
// doesn't fit the box. MessageBoxA converts its text and goes through MessageBoxW, which hands the
// box to a driven window when there is a UI driver and otherwise calls Show; SHMessageBoxCheckW
// calls Show directly. Script, provider and log share one mutex, so answers must be set before the
// box they are meant for is shown.
struct Boxes {
    std::mutex lock;
    MessageBoxAnswerer answerer;
    std::deque<MessageBoxAnswer> scripted;
    std::vector<MessageBoxRecord> log;
};

Boxes& State()
{
    // Never deleted, so boxes shown while other statics are being destroyed still find a live
    // mutex and log.
    static Boxes* boxes = new Boxes;
    return *boxes;
}

// The buttons of each MB_ button set, in their order on the box.
struct ButtonSet {
    UINT type;
    // Unused places hold 0, which MessageBoxButtons skips.
    int buttons[3];
};
constexpr ButtonSet kButtonSets[] = {
    {MB_OK, {IDOK, 0, 0}},
    {MB_OKCANCEL, {IDOK, IDCANCEL, 0}},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
    {MB_YESNO, {IDYES, IDNO, 0}},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}},
    {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
};

}  // namespace

// Compares only the type bits, so icon and default-button flags don't matter; an unknown type
// gives an empty list, which Show treats as an invalid style.
std::vector<int> MessageBoxButtons(UINT style)
{
    std::vector<int> out;
    for (const auto& set : kButtonSets)
        if (set.type == (style & MB_TYPEMASK))
            for (int b : set.buttons)
                if (b) out.push_back(b);
    return out;
}

int MessageBoxDefaultButton(UINT style)
{
    auto buttons = MessageBoxButtons(style);
    if (buttons.empty()) return 0;
    // The default-button flags step by 0x100, so the shift gives a zero-based index: MB_YESNO with
    // MB_DEFBUTTON2 gives 1, IDNO. An index past the last button falls back to the first.
    size_t index = (style & MB_DEFMASK) >> 8;
    return buttons[index < buttons.size() ? index : 0];
}

int MessageBoxButtonForWord(UINT style, const std::string& word)
{
    // Each word's buttons in the order they are tried.
    struct WordButtons {
        const char* word;
        int first, second;
    };
    // The second button stands in when the box lacks the first: "no" on an MB_OKCANCEL box gives
    // IDCANCEL, and "yes" on an MB_OK box gives IDOK.
    static constexpr WordButtons kWords[] = {{"yes", IDYES, IDOK},
                                             {"ok", IDOK, IDYES},
                                             {"no", IDNO, IDCANCEL},
                                             {"cancel", IDCANCEL, IDNO}};
    std::string lower;
    // Folds ASCII letters only, so the result doesn't depend on the locale.
    for (char c : word) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const auto buttons = MessageBoxButtons(style);
    auto has = [&](int b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
    for (const auto& w : kWords) {
        if (lower != w.word) continue;
        if (has(w.first)) return w.first;
        return has(w.second) ? w.second : 0;
    }
    return 0;
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    std::lock_guard<std::mutex> guard(State().lock);
    State().answerer = std::move(answerer);
}

void SetMessageBoxAnswers(std::vector<MessageBoxAnswer> answers)
{
    std::lock_guard<std::mutex> guard(State().lock);
    // Replaces answers still waiting instead of adding to them.
    State().scripted.assign(answers.begin(), answers.end());
}

bool MessageBoxCanBeAnswered()
{
    if (UiDriven()) return true;
    std::lock_guard<std::mutex> guard(State().lock);
    return !State().scripted.empty() || static_cast<bool>(State().answerer);
}

std::vector<MessageBoxRecord> MessageBoxLog()
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().log;
}

void ClearMessageBoxLog()
{
    std::lock_guard<std::mutex> guard(State().lock);
    State().log.clear();
}

namespace msgbox {

MessageBoxAnswer Show(MessageBoxRecord record)
{
    auto buttons = MessageBoxButtons(record.style);
    if (buttons.empty()) {
        // Returns before the script is touched, so a bad style uses up no answer and leaves no
        // record.
        SetLastError(ERROR_INVALID_MSGBOX_STYLE);
        return {};
    }
    auto& s = State();
    MessageBoxAnswer answer;
    MessageBoxAnswerer answerer;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.scripted.empty()) {
            // Each box uses up one scripted answer, even one whose button is replaced below.
            answer = s.scripted.front();
            s.scripted.pop_front();
        } else {
            // Copied so that it can be called after the lock is released; the mutex isn't
            // recursive, so a provider that set answers or read the log under it would deadlock.
            answerer = s.answerer;
        }
    }
    // The provider runs without the lock: it may wait for a person.
    if (answerer) answer = answerer(record);
    // Also covers the case where nobody answered; IDYES for an MB_OKCANCEL box likewise becomes
    // that box's default button.
    if (std::find(buttons.begin(), buttons.end(), answer.button) == buttons.end())
        answer.button = MessageBoxDefaultButton(record.style);
    if (!record.hasCheckBox) answer.check = false;
    record.answer = answer;
    Record(std::move(record));
    return answer;
}

void Record(MessageBoxRecord record)
{
    auto& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.log.push_back(std::move(record));
}

}  // namespace msgbox
}  // namespace qvp

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    qvp::MessageBoxRecord record;
    record.caption = lpCaption ? lpCaption : u"Error";
    record.text = lpText ? lpText : u"";
    record.style = uType;
    if (qvp::UiDriven()) {
        // Windows are driven: the box is a window the driver answers, and it is recorded with that answer.
        int button = qvp::window::MessageBoxWindow(hWnd, record.text, record.caption, uType);
        // A result of 0 is passed back without a record.
        if (button) {
            record.answer.button = button;
            qvp::msgbox::Record(std::move(record));
        }
        return button;
    }
    return qvp::msgbox::Show(std::move(record)).button;
}

namespace {
std::u16string FromAnsi(LPCSTR s)
{
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    // The length of -1 makes the count include the terminator: "abc" gives 4, cut back to 3 here.
    out.resize(static_cast<size_t>(n - 1));
    return out;
}
}  // namespace

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    std::u16string text = FromAnsi(lpText), caption = FromAnsi(lpCaption);
    // FromAnsi turns null into an empty string, so a null caption is passed on as null to still
    // get MessageBoxW's default caption.
    return MessageBoxW(hWnd, text.c_str(), lpCaption ? caption.c_str() : nullptr, uType);
}

int SHMessageBoxCheckW(HWND hwnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType, int iDefault, LPCWSTR pszRegVal)
{
    (void)hwnd;
    std::u16string valueName = pszRegVal ? pszRegVal : u"";
    // A suppressed box is neither shown nor logged, and uses up no scripted answer.
    if (!valueName.empty() && qvp::msgbox::DontShowAgainIsSet(valueName)) return iDefault;
    qvp::MessageBoxRecord record;
    record.caption = pszCaption ? pszCaption : u"";
    record.text = pszText ? pszText : u"";
    record.style = uType;
    record.hasCheckBox = true;
    record.valueName = valueName;
    qvp::MessageBoxAnswer answer = qvp::msgbox::Show(std::move(record));
    if (!answer.button) return -1;
    // The choice is stored whichever button was pressed; without a value name the box comes back
    // each time.
    if (answer.check && !valueName.empty()) qvp::msgbox::SetDontShowAgain(valueName);
    return answer.button;
}
