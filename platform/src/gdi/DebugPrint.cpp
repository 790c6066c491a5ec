// EngDebugPrint, and the print core's record of what a driver printed with it during the core's call.
#include <algorithm>
#include <cstdio>
#include <string>

#include "qvplatform/Engine.h"
#include "qvplatform/Platform.h"
#include "win/ddi.h"
#include "win/debug.h"

namespace {

// A message longer than this is cut: a reason is a sentence, and a driver's format may come from its data.
constexpr size_t kLongestMessage = 4096;

// The current call's first message, per thread: a driver is called on the caller's thread.
thread_local bool t_printed = false;
thread_local std::string t_firstLine;

}  // namespace

VOID EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap)
{
    if (!DebugMessage) return;
    char buffer[kLongestMessage];
    const int n = std::vsnprintf(buffer, sizeof buffer, DebugMessage, ap);
    if (n < 0) return;
    std::string message(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
    OutputDebugStringW(
        qvp::ToUtf16((StandardPrefix ? std::string(StandardPrefix) : std::string()) + message).c_str());
    if (t_printed) return;
    t_printed = true;
    // One line: the first, without its break.
    t_firstLine = message.substr(0, message.find_first_of("\r\n"));
}

namespace qvp::gdi {

void MarkDriverCall()
{
    t_printed = false;
    t_firstLine.clear();
}

std::string DriverCallLine() { return t_firstLine; }

}  // namespace qvp::gdi
