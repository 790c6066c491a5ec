// The two kinds of log sink and their factories: standard output, and a size-limited file that keeps
// one older generation under its path followed by ".bak". Each kind has a null form that writes
// nothing and is handed out where a sink cannot be made.
#pragma once

#include <cstdint>

#include "devplugin/core/MgcCriticalSection.h"
#include "devplugin/core/MgcLogInterfaces.h"
#include "devplugin/core/MgcString.h"
#include "devplugin/core/MgcSystem.h"

class CMgcStdoutLogSink : public virtual IMgcLogSink {
public:
    explicit CMgcStdoutLogSink(const char* name) : m_name(name) {}

    int query_interface(const char* id, void** out) override;
    int command(int code, void* data) override;
    void destroy() override { delete this; }
    const char* get_type() override { return "stdout"; }
    const char* get_name() override { return m_name.c_str(); }
    int write(const char* line) override;

protected:
    ~CMgcStdoutLogSink() override = default;

private:
    CMgcString m_name;
};

class CMgcFileLogSink : public virtual IMgcFileLogSink {
public:
    explicit CMgcFileLogSink(const char* name);

    int query_interface(const char* id, void** out) override;
    int command(int code, void* data) override;
    void destroy() override { delete this; }
    const char* get_type() override { return "file"; }
    const char* get_name() override { return m_name.c_str(); }
    int write(const char* line) override;
    bool set_size_limit(uint32_t bytes) override;
    int set_path(const char* path) override;

protected:
    ~CMgcFileLogSink() override;

private:
    CMgcString m_name;
    CMgcString m_path;
    CMgcCriticalSection m_lock;
    CMgcSysFile m_file;
    uint64_t m_limit = kMgcLogDefaultFileLimit;
    uint64_t m_size = 0;
};

// The null sinks: their type and name are the same text; they write nothing and ignore destroy. The
// library object owns them from load to unload.
class CMgcNullStdoutLogSink : public virtual IMgcLogSink {
public:
    int query_interface(const char* id, void** out) override;
    int command(int code, void* data) override;
    void destroy() override {}
    const char* get_type() override { return "null_standard"; }
    const char* get_name() override { return "null_standard"; }
    int write(const char*) override { return 0; }
};

class CMgcNullFileLogSink : public virtual IMgcFileLogSink {
public:
    int query_interface(const char* id, void** out) override;
    int command(int code, void* data) override;
    void destroy() override {}
    const char* get_type() override { return "null_file"; }
    const char* get_name() override { return "null_file"; }
    int write(const char*) override { return 0; }
    bool set_size_limit(uint32_t bytes) override
    {
        m_limit = bytes;
        return true;
    }
    int set_path(const char*) override { return 0; }

private:
    uint32_t m_limit = kMgcLogDefaultFileLimit;
};

class CMgcStdoutLogSinkFactory : public IMgcLogSinkFactory {
public:
    IMgcLogSink* create(const char* name, IMgcLogConfig* configuration) override;
    const char* get_type() override { return "stdout"; }
};

class CMgcFileLogSinkFactory : public IMgcLogSinkFactory {
public:
    IMgcLogSink* create(const char* name, IMgcLogConfig* configuration) override;
    const char* get_type() override { return "file"; }
};

// The library's null sinks (null before start-up and after shut-down).
IMgcLogSink* mgc_null_stdout_sink();
IMgcFileLogSink* mgc_null_file_sink();
