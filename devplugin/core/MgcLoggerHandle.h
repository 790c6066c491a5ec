// A named reference to a logger that binds on first use: the first write asks the log manager for the
// logger (under the handle's lock), later writes read the kept pointer without locking. A scope trace
// writes "[name] enter." and "[name] exit." at the trace level around a function.
#pragma once

#include <atomic>
#include <cstdarg>

#include "devplugin/core/MgcCriticalSection.h"
#include "devplugin/core/MgcLogInterfaces.h"
#include "devplugin/core/MgcString.h"

class CMgcLoggerHandle {
public:
    explicit CMgcLoggerHandle(const char* name) : m_name(name) {}
    CMgcLoggerHandle(const CMgcLoggerHandle&) = delete;
    CMgcLoggerHandle& operator=(const CMgcLoggerHandle&) = delete;

    // The logger; null only while the library is not started.
    IMgcLogger* get();
    const char* name() const { return m_name.c_str(); }
    // Writes through the logger; -8 while the library is not started.
    int write(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    std::atomic<IMgcLogger*> m_logger{nullptr};
    CMgcString m_name;
    CMgcCriticalSection m_lock;
};

class CMgcScopeTrace {
public:
    CMgcScopeTrace(CMgcLoggerHandle* handle, const char* function);
    ~CMgcScopeTrace();
    CMgcScopeTrace(const CMgcScopeTrace&) = delete;
    CMgcScopeTrace& operator=(const CMgcScopeTrace&) = delete;

private:
    CMgcLoggerHandle* m_handle;
    const char* m_function;
};
