// Why a call of the plug-in fails, said where the print core hears it. The debug log is off on most
// systems, so a line in it alone leaves a user with the core's bare "EnablePDEV failed"; a FailureLog line goes
// to the debug log as a CLog line does and is also printed with EngDebugPrint, from which the core takes the
// first line printed during its call as the failure's reason, whether or not the log is on.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace Qvrend {

// One line per object: what is written is kept, and at the end goes to the debug log after `where` (the log's
// tag of the place, "render: " or "<DrvStartDoc> "), and to EngDebugPrint without it.
class FailureLog : public std::ostream {
public:
    explicit FailureLog(std::string where);
    ~FailureLog() override;
    FailureLog(const FailureLog&) = delete;
    FailureLog& operator=(const FailureLog&) = delete;

private:
    std::string where_;
    std::stringbuf text_;
};

}  // namespace Qvrend
