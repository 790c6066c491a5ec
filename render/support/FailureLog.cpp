#include "render/support/FailureLog.h"

#include <cstdarg>
#include <utility>

#include "framework/util/Log.h"
#include "win/ddi.h"

namespace Qvrend {

namespace {

// EngDebugPrint takes its arguments as a va_list, as a driver's own printf-style helper passes them on.
void DebugPrint(const char* prefix, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    EngDebugPrint(const_cast<char*>(prefix), const_cast<char*>(format), ap);
    va_end(ap);
}

}  // namespace

FailureLog::FailureLog(std::string where) : std::ostream(nullptr), where_(std::move(where)) { rdbuf(&text_); }

FailureLog::~FailureLog()
{
    rdbuf(nullptr);
    std::string text = text_.str();
    if (text.empty()) return;
    if (text.back() != '\n') text += '\n';
    Qvpf::CLog() << where_ << text;
    DebugPrint("qvrend: ", "%s", text.c_str());
}

}  // namespace Qvrend
