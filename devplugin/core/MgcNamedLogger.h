// A named logger: filters lines by its level mask, builds the fixed-width header, indents, formats the
// message and hands the line to its sinks in the order they were attached.
#pragma once

#include <atomic>
#include <vector>

#include "devplugin/core/MgcCriticalSection.h"
#include "devplugin/core/MgcLogInterfaces.h"
#include "devplugin/core/MgcString.h"

class CMgcNamedLogger : public virtual IMgcLogger, public IMgcLoggerControl {
public:
    explicit CMgcNamedLogger(const char* name);
    CMgcNamedLogger(const CMgcNamedLogger&) = delete;
    CMgcNamedLogger& operator=(const CMgcNamedLogger&) = delete;

    int query_interface(const char* id, void** out) override;
    int command(int code, void* data) override;
    void destroy() override;

    const char* get_name() override { return m_name.c_str(); }
    int add_sink(IMgcLogSink* sink) override;
    void set_level_mask(uint32_t mask) override;
    uint32_t get_level_mask() override;
    void set_indent(uint32_t depth) override;
    uint32_t get_indent() override;
    void set_header_flags(uint32_t flags) override;
    uint32_t get_header_flags() override;
    int set_number_base(uint32_t base) override;
    uint32_t get_number_base() override;
    int control(int code, void* data) override;
    int write(uint32_t level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    int write_va(uint32_t level, const char* format, va_list args) override;

    void reset() override;

    // Builds the header of a line at that level into out (at least kMgcLogLineChars + 1 bytes) and
    // answers the characters written. Exposed so the header layout can be checked on its own.
    static size_t format_header(char* out, const char* name, uint32_t flags, uint32_t base, uint32_t level);

protected:
    ~CMgcNamedLogger() override;

    CMgcCriticalSection m_lock;

private:
    CMgcString m_name;
    std::vector<IMgcLogSink*> m_sinks;  // not owned
    // Read without the lock first, so a suppressed line costs one load and no lock.
    std::atomic<uint32_t> m_mask{0};
    uint32_t m_indent = 0;
    CMgcString m_indentText;
    uint32_t m_flags = MGC_LOG_HEADER_TIME | MGC_LOG_HEADER_PROCESS | MGC_LOG_HEADER_THREAD;
    uint32_t m_base = 10;
};
