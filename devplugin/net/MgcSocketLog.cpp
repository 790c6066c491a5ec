#include "devplugin/net/MgcSocketLog.h"

#include "devplugin/core/MgcLogManager.h"

#include <cstdarg>

void mgc_socket_log(uint32_t level, const char* format, ...)
{
    IMgcLogger* logger = mgc_get_logger("socket");
    if (logger == nullptr) return;
    va_list args;
    va_start(args, format);
    logger->write_va(level, format, args);
    va_end(args);
}

CMgcSocketTrace::CMgcSocketTrace(const char* name) : m_name(name) { mgc_socket_log(16, "[%s] enter.", m_name); }

CMgcSocketTrace::~CMgcSocketTrace() { mgc_socket_log(16, "[%s] exit.", m_name); }
