// The answers of message boxes in qvhost: asked on the terminal when there is one; otherwise each box
// takes its default button (the platform's behaviour without a provider).
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "win/msgbox.h"

namespace qvhost {
namespace {

struct ButtonName {
    int id;
    const char* name;
};
constexpr ButtonName kButtonNames[] = {
    {IDOK, "OK"},       {IDCANCEL, "Cancel"}, {IDABORT, "Abort"},         {IDRETRY, "Retry"},
    {IDIGNORE, "Ignore"}, {IDYES, "Yes"},      {IDNO, "No"},              {IDTRYAGAIN, "Try Again"},
    {IDCONTINUE, "Continue"},
};

const char* NameOf(int id)
{
    for (const auto& b : kButtonNames)
        if (b.id == id) return b.name;
    return "?";
}

qvp::MessageBoxAnswer Ask(const qvp::MessageBoxRecord& box)
{
    auto buttons = qvp::MessageBoxButtons(box.style);
    int fallback = qvp::MessageBoxDefaultButton(box.style);
    std::cerr << "\n== " << qvp::ToUtf8(box.caption) << " ==\n" << qvp::ToUtf8(box.text) << "\n";
    for (size_t i = 0; i < buttons.size(); ++i)
        std::cerr << "  " << i + 1 << ") " << NameOf(buttons[i]) << (buttons[i] == fallback ? " (default)" : "")
                  << "\n";
    qvp::MessageBoxAnswer answer{fallback, false};
    std::cerr << "answer: " << std::flush;
    std::string line;
    if (std::getline(std::cin, line) && !line.empty()) {
        size_t pick = static_cast<size_t>(std::strtoul(line.c_str(), nullptr, 10));
        if (pick >= 1 && pick <= buttons.size()) answer.button = buttons[pick - 1];
    }
    if (box.hasCheckBox) {
        std::cerr << "do not show this message again? [y/N] " << std::flush;
        answer.check = std::getline(std::cin, line) && (line == "y" || line == "Y");
    }
    return answer;
}

struct Install {
    Install()
    {
        if (isatty(STDIN_FILENO)) qvp::SetMessageBoxAnswerer(Ask);
    }
} g_install;

}  // namespace
}  // namespace qvhost
