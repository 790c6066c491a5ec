// The SNMP library's log: every line goes to the logger named "snmp" (levels 1 error, 4 info, 8 debug,
// 16 scope traces).
#pragma once

#include <cstdint>

void mgs_snmp_log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes "[name] enter." at level 16 now and "[name] exit." when it goes out of scope.
class CMgsSnmpTrace {
public:
    explicit CMgsSnmpTrace(const char* name);
    ~CMgsSnmpTrace();
    CMgsSnmpTrace(const CMgsSnmpTrace&) = delete;
    CMgsSnmpTrace& operator=(const CMgsSnmpTrace&) = delete;

private:
    const char* m_name;
};
