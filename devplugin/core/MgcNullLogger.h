// The logger handed out wherever a real one cannot be produced, so that a logger lookup never answers
// null: it accepts every call and writes nothing.
#pragma once

#include "devplugin/core/MgcLogInterfaces.h"

class CMgcNullLogger : public virtual IMgcLogger, public IMgcLogSession {
public:
    int query_interface(const char* id, void** out) override;
    int command(int code, void* data) override;
    void destroy() override {}

    const char* get_name() override { return "null_session"; }
    int add_sink(IMgcLogSink*) override { return 0; }
    void set_level_mask(uint32_t) override {}
    uint32_t get_level_mask() override { return 0; }
    void set_indent(uint32_t) override {}
    uint32_t get_indent() override { return 0; }
    void set_header_flags(uint32_t) override {}
    uint32_t get_header_flags() override { return 0; }
    int set_number_base(uint32_t) override { return 0; }
    uint32_t get_number_base() override { return 10; }
    int control(int, void*) override { return 0; }
    int write(uint32_t, const char*, ...) override { return 0; }
    int write_va(uint32_t, const char*, va_list) override { return 0; }

    int add_logger(IMgcLogger*) override { return 0; }
    IMgcLogger* remove_logger(IMgcLogger*) override { return nullptr; }
};
