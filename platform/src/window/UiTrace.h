// The thread's trace of qvp::SetUiTrace, for the places that report to it.
#pragma once

#include <functional>
#include <string>

#include "win/dialog.h"
#include "win/types.h"

namespace qvp::window {

// Sets the calling thread's trace (qvp::SetUiTrace).
void SetThreadUiTrace(std::function<void(const std::string&)> trace);
// Whether a trace is set on the calling thread.
bool UiTracing();
// A line to the thread's trace (nothing without one).
void UiTraceLine(const std::string& line);
// A message that reaches a dialog procedure: traced when the procedure lies outside the platform.
void UiTraceDialogMessage(HWND dialog, DLGPROC proc, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qvp::window
