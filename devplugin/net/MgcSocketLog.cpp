/*
 * Sends formatted lines to the library's socket logger, dropping them when there is none, and
 * brackets a scope with enter and exit lines so that the order of calls can be followed.
 */
#include "devplugin/net/MgcSocketLog.h"

#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcLoggerHandle.h"

#include <cstdarg>

void mgc_socket_log(uint32_t level, const char* format, ...)
{
    CMgcLoggerHandle* handle = CMgcLibrary::instance().socket_logger();
    IMgcLogger* logger = handle != nullptr ? handle->get() : nullptr;
    if (logger == nullptr) return;
    va_list args;
    va_start(args, format);
    logger->write_va(level, format, args);
    va_end(args);
}

CMgcSocketTrace::CMgcSocketTrace(const char* name) : m_name(name) { mgc_socket_log(16, "[%s] enter.", m_name); }

CMgcSocketTrace::~CMgcSocketTrace() { mgc_socket_log(16, "[%s] exit.", m_name); }
