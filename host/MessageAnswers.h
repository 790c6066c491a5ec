// Who answers the message boxes that a qvhost command shows: the words given with --answer (repeatable),
// in order, one per box; once they are used up, the person at the terminal when standard input is one,
// else each box's default button. Every box is printed on standard error with the answer it got, so a run
// without a terminal still shows what it was told.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "qvplatform/MessageBoxes.h"

namespace qvhost {

// The help line of the option.
extern const char* const kAnswerHelp;

// Declares "--answer yes|no|ok|cancel" on the reader; each one given is appended to *words.
void AddAnswerOption(OptionReader& reader, std::vector<std::string>* words);

// Checks the words (UsageError naming the first that is not yes, no, ok or cancel) and makes the boxes of
// this process take them, then the terminal, then the default buttons.
void UseMessageBoxAnswers(const std::vector<std::string>& words);

// The terminal's answer to one box: the box printed on standard error and its buttons offered by number
// (an empty or unknown reply takes the default), then, for a box with a check box, whether to tick it.
qvp::MessageBoxAnswer AskOnTerminal(const qvp::MessageBoxRecord& box);

// The answerer that UseMessageBoxAnswers installs, with its parts given: the words (checked already), who
// answers once they are used up, and where each box and its answer are printed. The report stream must
// outlive the answerer.
qvp::MessageBoxAnswerer MakeMessageBoxAnswerer(std::vector<std::string> words, qvp::MessageBoxAnswerer rest,
                                               std::ostream* report);

}  // namespace qvhost
