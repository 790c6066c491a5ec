/*
 * Answers message boxes from the command line: first with the given words, one per box in order,
 * then by asking on the terminal, and without a terminal by the box's default button.
 * AddAnswerOption collects the words; UseMessageBoxAnswers checks them and installs the answerer
 * that MakeMessageBoxAnswerer builds, with AskOnTerminal behind it where there is a terminal. The
 * options must therefore be read before the answerer is installed, and from then on all boxes draw
 * on one queue of words.
 */
#include "host/MessageAnswers.h"

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>

#include "qvplatform/Platform.h"
#include "win/msgbox.h"

namespace qvhost {
namespace {

constexpr const char* kAnswerWords[] = {"yes", "no", "ok", "cancel"};

struct ButtonName {
    int id;
    const char* name;
};
constexpr ButtonName kButtonNames[] = {
    {IDOK, "OK"},   {IDCANCEL, "Cancel"}, {IDABORT, "Abort"},        {IDRETRY, "Retry"},       {IDIGNORE, "Ignore"},
    {IDYES, "Yes"}, {IDNO, "No"},         {IDTRYAGAIN, "Try Again"}, {IDCONTINUE, "Continue"},
};

const char* NameOf(int id)
{
    for (const auto& b : kButtonNames)
        if (b.id == id) return b.name;
    return "?";
}

void PrintBox(std::ostream& out, const qvp::MessageBoxRecord& box)
{
    out << "\n== " << qvp::ToUtf8(box.caption) << " ==\n" << qvp::ToUtf8(box.text) << "\n";
}

}  // namespace

const char* const kAnswerHelp =
    "  --answer yes|no|ok|cancel  answers the next message box (repeatable, one per box in order); once\n"
    "                             they are used up the terminal is asked, or without one each box takes its\n"
    "                             default button\n";

void AddAnswerOption(OptionReader& reader, std::vector<std::string>* words)
{
    reader.Texts("--answer", "yes|no|ok|cancel", words);
}

qvp::MessageBoxAnswer AskOnTerminal(const qvp::MessageBoxRecord& box)
{
    auto buttons = qvp::MessageBoxButtons(box.style);
    int fallback = qvp::MessageBoxDefaultButton(box.style);
    PrintBox(std::cerr, box);
    for (size_t i = 0; i < buttons.size(); ++i)
        std::cerr << "  " << i + 1 << ") " << NameOf(buttons[i]) << (buttons[i] == fallback ? " (default)" : "")
                  << "\n";
    qvp::MessageBoxAnswer answer{fallback, false};
    std::cerr << "answer: " << std::flush;
    std::string line;
    if (std::getline(std::cin, line) && !line.empty()) {
        // Text that is no number gives 0, which is out of range like a number past the last
        // button, and the default then stays. With three buttons, "2" picks buttons[1].
        size_t pick = static_cast<size_t>(std::strtoul(line.c_str(), nullptr, 10));
        if (pick >= 1 && pick <= buttons.size()) answer.button = buttons[pick - 1];
    }
    if (box.hasCheckBox) {
        std::cerr << "do not show this message again? [y/N] " << std::flush;
        answer.check = std::getline(std::cin, line) && (line == "y" || line == "Y");
    }
    return answer;
}

// The report stream is kept as a bare pointer and must outlive the answerer; null keeps it silent.
qvp::MessageBoxAnswerer MakeMessageBoxAnswerer(std::vector<std::string> words, qvp::MessageBoxAnswerer rest,
                                               std::ostream* report)
{
    struct State {
        std::mutex lock;
        std::deque<std::string> words;
    };
    // Copies of the returned answerer must draw on the same queue, and a mutex cannot be copied,
    // so they share the state by pointer.
    auto state = std::make_shared<State>();
    state->words.assign(words.begin(), words.end());
    return [state, rest = std::move(rest), report](const qvp::MessageBoxRecord& box) {
        std::string word;
        {
            // Held just for taking the word, so a box waiting at the terminal does not keep
            // another from the queue.
            std::lock_guard<std::mutex> guard(state->lock);
            if (!state->words.empty()) {
                word = state->words.front();
                state->words.pop_front();
            }
        }
        if (word.empty()) {
            if (rest) return rest(box);
            qvp::MessageBoxAnswer answer{qvp::MessageBoxDefaultButton(box.style), false};
            if (report) {
                PrintBox(*report, box);
                *report << "answer: " << NameOf(answer.button) << " (default)\n";
            }
            return answer;
        }
        qvp::MessageBoxAnswer answer{qvp::MessageBoxButtonForWord(box.style, word), false};
        // Zero means that the box has no button for the word. The word is spent all the same:
        // "yes" on a box with only OK takes the default, and the next box gets the next word.
        const bool fits = answer.button != 0;
        if (!fits) answer.button = qvp::MessageBoxDefaultButton(box.style);
        if (report) {
            PrintBox(*report, box);
            *report << "answer: " << NameOf(answer.button);
            if (!fits) *report << " (the box has no button for \"" << word << "\")";
            *report << "\n";
        }
        return answer;
    };
}

void UseMessageBoxAnswers(const std::vector<std::string>& words)
{
    // All words are checked before the answerer is set, so a wrong one leaves the current answerer
    // in place.
    for (const std::string& word : words) {
        bool known = false;
        for (const char* w : kAnswerWords) known = known || word == w;
        if (!known) throw UsageError("--answer takes yes, no, ok or cancel, not \"" + word + "\"");
    }
    qvp::MessageBoxAnswerer rest;
    if (isatty(STDIN_FILENO)) rest = AskOnTerminal;
    qvp::SetMessageBoxAnswerer(MakeMessageBoxAnswerer(words, std::move(rest), &std::cerr));
}

}  // namespace qvhost
