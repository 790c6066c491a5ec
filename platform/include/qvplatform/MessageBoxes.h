// Who answers the headless message boxes, and the record of the boxes shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win/types.h"

namespace qvp {

struct MessageBoxAnswer {
    int button = 0;      // IDOK, IDYES, IDNO …; 0 takes the box's default button
    bool check = false;  // ticks the "do not show again" box of SHMessageBoxCheckW
};

struct MessageBoxRecord {
    std::u16string caption;
    std::u16string text;
    UINT style = 0;
    bool hasCheckBox = false;   // shown by SHMessageBoxCheckW
    std::u16string valueName;   // its registry value name
    MessageBoxAnswer answer;
};

// The buttons a style offers, in their order on the box, and its default button.
QVPLATFORM_API std::vector<int> MessageBoxButtons(UINT style);
QVPLATFORM_API int MessageBoxDefaultButton(UINT style);

// The button of a box that an answer word stands for, so that one list of words can answer boxes of
// different button sets: "yes" and "ok" the box's consenting button (IDYES, else IDOK), "no" its refusing
// one (IDNO, else IDCANCEL), "cancel" IDCANCEL, else IDNO. Words compare without regard to case. 0 when
// the word is none of these or the box has no such button.
QVPLATFORM_API int MessageBoxButtonForWord(UINT style, const std::string& word);

// The provider asked for each box's answer (with the record so far, answer empty). An answer that is
// not one of the box's buttons is taken as its default button. Without a provider and without
// scripted answers, every box takes its default button.
using MessageBoxAnswerer = std::function<MessageBoxAnswer(const MessageBoxRecord&)>;
QVPLATFORM_API void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// Scripted answers, used in order before the provider is asked (tests). Replaces any left.
QVPLATFORM_API void SetMessageBoxAnswers(std::vector<MessageBoxAnswer> answers);

// Whether a box shown now would be answered by someone: scripted answers remain, a provider is set, or the
// windows are driven. Without any of them a box takes its default button, which a caller whose default
// means "try again" must not rely on in a process where no one can answer (the spooler's position).
QVPLATFORM_API bool MessageBoxCanBeAnswered();

// Every box shown since the last clear, oldest first.
QVPLATFORM_API std::vector<MessageBoxRecord> MessageBoxLog();
QVPLATFORM_API void ClearMessageBoxLog();

}  // namespace qvp
