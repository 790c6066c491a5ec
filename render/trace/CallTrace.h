// The rendering plug-in's call trace: entry, exit and time lines around each hook call, free lines of the
// render code, and dumps of setting items, written to the trace file "DDI_UM_TRACE_LOG.txt" in the "WIN2000"
// folder of the platform's log root (the debug log's folder), or to the debugger output (flag
// kTraceToDebugger). What is traced is switched by the ".cfg" file's section "LOG" (TraceSettings.h).
//
// The file is opened for each line (or once around a dump's dmFields section), appended to, never through a
// link; in the log root it is private to the user as the root is. When it has grown to kTraceFileLimit bytes
// it is moved aside to "DDI_UM_TRACE_LOG.old.txt" (replacing an older one) and a new file is begun, so the
// trace never takes more than twice that.
//
// Every operation answers 1 for success or nothing to do and 0 for failure; a trace failure never changes
// the result of the call being traced.
//
// Threads: the file, the counter frequency and the hook-trace latch are process-wide and guarded by one
// lock; the start and end counts of a timed call belong to the calling thread, so hooks of two PDEVs on two
// threads each time their own calls (the lines of both go to one file, each line whole).
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

inline constexpr char16_t kTraceFolder[] = u"WIN2000";
inline constexpr char16_t kTraceFileName[] = u"DDI_UM_TRACE_LOG.txt";
inline constexpr char16_t kTraceOldFileName[] = u"DDI_UM_TRACE_LOG.old.txt";
// The size at which the trace file is moved aside.
inline constexpr int64_t kTraceFileLimit = 8 * 1024 * 1024;
// A formatted line of this many characters or more is dropped.
inline constexpr size_t kMaxTraceLineChars = 514;
// Entry and exit texts longer than this are not written.
inline constexpr size_t kMaxTraceCallChars = 508;

// The entry line "IN <<" + the formatted text; starts the calling thread's timing unless a call is pending
// (nested calls keep the outermost start). Nothing unless the hook trace is on (kTraceOn and kTraceHooks, as
// decided at the first hook-trace call of the process that finds the settings read; calls before the driver's
// ".cfg" file is known are not traced and decide nothing).
int TraceEnter(const char16_t* format, ...);
// The exit line "OUT>>" + the formatted text (the hook's name and " RetValue = %d", or the bare name); takes
// the end count.
int TraceLeave(const char16_t* format, ...);
// The time line "OUT>>" + name + " -> Calling Time is N milliseconds." (or "less than 1 millisecond."),
// followed by an empty line; clears the thread's counts.
int TraceElapsed(const char16_t* name);
// One formatted line (wsprintfW conversions) while the trace is on.
int TraceLine(const char16_t* format, ...);
// A dump of setting items of the record under a title (null for none): the items that the flags select, the
// dmFields section (kTraceDmFields) and the LOGOUT items, between two lines of 69 '-'. categoryBit is the
// occasion's bit (kTraceDumpEnablePdev …): when the flag word sets any occasion bit, only those occasions dump.
// A text item that holds a secret shows "(protected)".
int TraceDumpSettings(uint32_t categoryBit, const char16_t* title, RenderPdev* pdev);
// One item line of a dump; nothing for id 0 or an item that cannot be read.
int TraceSettingItem(uint16_t id, RenderPdev* pdev);
// The dmFields section for the fields word.
int TraceDmFields(DWORD fields);

// The folder of the trace file in the log root, created when missing, into path (260 characters, with no
// trailing '\'); 1, or 0 when it cannot be had.
int EnsureDebugLogDirectory(WCHAR* path);

// Forgets the latch, the frequency, the trace file's path and the calling thread's counts, as at the start of
// a process (tests).
void ResetCallTrace();

}  // namespace Qvrend
