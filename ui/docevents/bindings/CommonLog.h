// The leveled text log of the helpers the plug-in shares with the PostScript side of the driver family. It writes
// nothing until both a threshold and a base name are set; nothing in the plug-in sets them, so in the plug-in the
// log is silent and only tests turn it on. A written line is "YYYY/MM/DD hh:mm:ss " in local time, the text and
// CR LF, appended to "<temporary folder>\<base name>.log".
//
// The log's settings are process-wide and guarded by one lock; the log never reports its failures to callers.
#pragma once

#include <string>

namespace Qvui {

enum CommonLogLevel : int {
    kCommonLogNone = 0,
    kCommonLogInfo = 1,
    kCommonLogNotice = 2,
    kCommonLogWarn = 3,
    kCommonLogError = 4,
    kCommonLogAssert = 5,
};

// The lowest level written; 0 (the start value) turns the log off.
void SetCommonLogThreshold(int threshold);
// The log file's name without ".log"; it must be a plain file name, else nothing is written.
void SetCommonLogBaseName(const std::u16string& name);

// Formats and writes one line: "QVPS[<level name>]: ", then "<file>(<line>): " when a source file is given (the
// part of its path after the last separator), then "<function>: " when a function name is given, then the
// message. Prefix and message are each cut at 255 bytes. Answers -1 without a format, 1 when the prefix cannot
// be formed, else 0 (also when the level is below the threshold or the log is off, and nothing is written).
int CommonLogPrint(int level, const char* sourceFile, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Appends the stamp, the text and CR LF to the log file. A final line feed of the text is dropped before the CR
// LF; the text is written otherwise whole.
void CommonLogWrite(const char* text);

}  // namespace Qvui
