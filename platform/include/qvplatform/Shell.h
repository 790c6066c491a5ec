// What HtmlHelpW and ShellExecuteW record instead of showing help files and opening documents.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace qvp {

// A topic HtmlHelpW was asked to show: the help file's full path and the topic as given ("/page.htm").
struct HelpRecord {
    std::u16string file;
    std::u16string topic;
};
QVPLATFORM_API std::vector<HelpRecord> HelpLog();
QVPLATFORM_API void ClearHelpLog();

// What ShellExecuteW was asked to open and did not (or, for a program, started).
struct ShellRecord {
    enum class Kind { Url, Document, Program };
    Kind kind = Kind::Url;
    std::u16string verb;  // as given; empty for the default verb
    std::u16string file;  // a URL as given; a document's or program's full path
    std::u16string parameters;
    std::vector<std::u16string> arguments;  // a program's, split as CommandLineToArgvW splits them
    std::u16string directory;               // the working folder's full path
    int show = 0;
    bool started = false;  // a program that was started (not only recorded)
};
QVPLATFORM_API std::vector<ShellRecord> ShellLog();
QVPLATFORM_API void ClearShellLog();

// The setting that makes ShellExecuteW record program starts in ShellLog instead of starting the programs ("1").
inline constexpr const char* kShellRecordProgramsSetting = "shell.record-programs";

}  // namespace qvp
