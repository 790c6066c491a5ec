/*
 * Looks a logger up by name once and keeps the pointer for the handle's life. Only an unbound
 * handle takes the lock and goes through the log manager; scope traces write through such a
 * handle.
 */
#include "devplugin/core/MgcLoggerHandle.h"

#include "devplugin/core/MgcLogManager.h"
#include "devplugin/core/MgcStatus.h"

IMgcLogger* CMgcLoggerHandle::get()
{
    IMgcLogger* logger = m_logger.load(std::memory_order_acquire);
    if (logger != nullptr) {
        return logger;
    }
    CMgcAutoLock lock(&m_lock);
    // Another thread may have bound the handle while this one waited. The lock already orders this
    // load, so relaxed is enough.
    logger = m_logger.load(std::memory_order_relaxed);
    if (logger == nullptr) {
        logger = mgc_get_logger(m_name.c_str());
        // Storing null leaves the handle unbound, so the next call tries again.
        m_logger.store(logger, std::memory_order_release);
    }
    return logger;
}

int CMgcLoggerHandle::write(uint32_t level, const char* format, ...)
{
    IMgcLogger* logger = get();
    if (logger == nullptr) {
        return MGC_E_NOTINITIALIZED;
    }
    va_list args;
    va_start(args, format);
    const int result = logger->write_va(level, format, args);
    va_end(args);
    return result;
}

CMgcScopeTrace::CMgcScopeTrace(CMgcLoggerHandle* handle, const char* function) : m_handle(handle), m_function(function)
{
    if (m_handle != nullptr) {
        m_handle->write(MGC_LOG_TRACE, "[%s] enter.", m_function != nullptr ? m_function : "");
    }
}

CMgcScopeTrace::~CMgcScopeTrace()
{
    if (m_handle != nullptr) {
        m_handle->write(MGC_LOG_TRACE, "[%s] exit.", m_function != nullptr ? m_function : "");
    }
}
