// Interfaces of the library's logging: loggers with level masks, the "All" group that passes its
// settings and sinks on to every logger, sinks that write finished lines, and sink factories.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "devplugin/core/MgcUnknown.h"

enum : uint32_t {
    MGC_LOG_ERROR = 1,
    MGC_LOG_WARN = 2,
    MGC_LOG_INFO = 4,
    MGC_LOG_DEBUG = 8,
    MGC_LOG_TRACE = 16,
    MGC_LOG_ALL = 31,
};

enum : uint32_t {
    MGC_LOG_HEADER_TIME = 1,
    MGC_LOG_HEADER_PROCESS = 2,
    MGC_LOG_HEADER_THREAD = 4,
};

// Lengths of a line: the header, indentation and message together never pass this many characters.
constexpr size_t kMgcLogLineChars = 1024;
constexpr uint32_t kMgcLogDefaultFileLimit = 4194304;

class IMgcLogSink : public virtual IMgcUnknown {
public:
    virtual const char* get_type() = 0;
    virtual const char* get_name() = 0;
    // Writes one finished line (without its line end); 0 or a negative status.
    virtual int write(const char* line) = 0;
};

class IMgcFileLogSink : public virtual IMgcLogSink {
public:
    virtual bool set_size_limit(uint32_t bytes) = 0;
    virtual int set_path(const char* path) = 0;
};

class IMgcLogger : public virtual IMgcUnknown {
public:
    virtual const char* get_name() = 0;
    virtual int add_sink(IMgcLogSink* sink) = 0;
    virtual void set_level_mask(uint32_t mask) = 0;
    virtual uint32_t get_level_mask() = 0;
    virtual void set_indent(uint32_t depth) = 0;
    virtual uint32_t get_indent() = 0;
    virtual void set_header_flags(uint32_t flags) = 0;
    virtual uint32_t get_header_flags() = 0;
    virtual int set_number_base(uint32_t base) = 0;
    virtual uint32_t get_number_base() = 0;
    virtual int control(int code, void* data) = 0;
    virtual int write(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual int write_va(uint32_t level, const char* format, va_list args) = 0;
};

class IMgcLoggerControl {
public:
    // Detaches all sinks (they are not destroyed), mask 0, indentation 0, header flags 7, base 10.
    virtual void reset() = 0;

protected:
    virtual ~IMgcLoggerControl() = default;
};

class IMgcLogSession {
public:
    virtual int add_logger(IMgcLogger* logger) = 0;
    // Removes the member and returns it; null when it is not a member.
    virtual IMgcLogger* remove_logger(IMgcLogger* logger) = 0;

protected:
    virtual ~IMgcLogSession() = default;
};

// A key-value object handed to a sink factory; answers the text of a key or null when it has none.
class IMgcLogConfig {
public:
    virtual const char* get_text(const char* key) = 0;

protected:
    virtual ~IMgcLogConfig() = default;
};

class IMgcLogSinkFactory {
public:
    virtual IMgcLogSink* create(const char* name, IMgcLogConfig* configuration) = 0;
    virtual const char* get_type() = 0;

protected:
    virtual ~IMgcLogSinkFactory() = default;
};
