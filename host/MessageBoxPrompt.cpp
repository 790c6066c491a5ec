// The answers of message boxes in qvhost before a command chooses its own: asked on the terminal when
// there is one; otherwise each box takes its default button (the platform's behaviour without a provider).
#include <unistd.h>

#include "host/MessageAnswers.h"

namespace qvhost {
namespace {

struct Install {
    Install()
    {
        if (isatty(STDIN_FILENO)) qvp::SetMessageBoxAnswerer(AskOnTerminal);
    }
} g_install;

}  // namespace
}  // namespace qvhost
