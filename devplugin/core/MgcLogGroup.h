// The root logger "All": every logger joins it, and its settings and sinks pass on to all members. It
// writes nothing itself and belongs to the log manager.
#pragma once

#include "devplugin/core/MgcNamedLogger.h"

class CMgcLogGroup : public CMgcNamedLogger, public IMgcLogSession {
public:
    CMgcLogGroup();

    int query_interface(const char* id, void** out) override;
    void destroy() override {}

    int add_sink(IMgcLogSink* sink) override;
    void set_level_mask(uint32_t mask) override;
    void set_indent(uint32_t depth) override;
    void set_header_flags(uint32_t flags) override;
    int set_number_base(uint32_t base) override;
    uint32_t get_number_base() override;
    int control(int code, void* data) override;
    int write(uint32_t level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    int write_va(uint32_t level, const char* format, va_list args) override;

    int add_logger(IMgcLogger* logger) override;
    IMgcLogger* remove_logger(IMgcLogger* logger) override;

    void reset() override;

    // Deletes the group; only its owner, the log manager, calls this.
    void dispose() { delete this; }

protected:
    ~CMgcLogGroup() override;

private:
    std::vector<IMgcLogger*> m_members;   // not owned
    std::vector<IMgcLogSink*> m_groupSinks;  // not owned
    uint32_t m_groupBase = 10;  // the group keeps any base it is given; members refuse all but 10 and 16
};
