/*
 * Passes log lines to the library's SNMP logger, looked up anew for each line, and drops them when
 * there is none.
 */
#include "devplugin/snmp/MgsSnmpLog.h"

#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcLoggerHandle.h"

#include <cstdarg>

void mgs_snmp_log(uint32_t level, const char* format, ...)
{
    CMgcLoggerHandle* handle = CMgcLibrary::instance().snmp_logger();
    IMgcLogger* logger = handle != nullptr ? handle->get() : nullptr;
    if (logger == nullptr) return;
    va_list args;
    va_start(args, format);
    logger->write_va(level, format, args);
    va_end(args);
}

// Keeps only the pointer, so the name must stay valid until the destructor logs it.
CMgsSnmpTrace::CMgsSnmpTrace(const char* name) : m_name(name) { mgs_snmp_log(16, "[%s] enter.", m_name); }

CMgsSnmpTrace::~CMgsSnmpTrace() { mgs_snmp_log(16, "[%s] exit.", m_name); }
