// The log manager: the one holder of the library's loggers, sinks and sink factories. Created on first
// use; it owns every logger and sink it made, the "All" group and the null logger.
#pragma once

#include <cstdarg>
#include <vector>

#include "devplugin/core/MgcCriticalSection.h"
#include "devplugin/core/MgcLogGroup.h"
#include "devplugin/core/MgcLogSinks.h"
#include "devplugin/core/MgcNullLogger.h"

class CMgcLogManager {
public:
    explicit CMgcLogManager(CMgcCriticalSection* lock);
    ~CMgcLogManager();
    CMgcLogManager(const CMgcLogManager&) = delete;
    CMgcLogManager& operator=(const CMgcLogManager&) = delete;

    // The logger of that exact name, made and offered to "All" when there is none (then the sink, if
    // given, is attached). Never null: the null logger stands in for one that cannot be made.
    IMgcLogger* get_logger(const char* name, IMgcLogSink* sink, int* err);
    IMgcLogger* get_logger(const char* name, int* err) { return get_logger(name, nullptr, err); }
    IMgcLogSession* get_session(const char* name, int* err);
    IMgcLogSink* get_sink(const char* type, const char* name);
    IMgcLogSink* find_sink(const char* name, int* err);
    int add_sink_factory(IMgcLogSinkFactory* factory);
    // Destroys every sink and logger it holds; handed-out pointers are gone afterwards.
    void reset();

    IMgcLogger* null_logger() { return &m_nullLogger; }

private:
    IMgcLogSinkFactory* find_factory(const char* type);
    IMgcLogSink* null_sink_of(const char* type);
    void destroy_all();

    CMgcCriticalSection* m_lock;  // made at load, outlives the manager
    std::vector<IMgcLogger*> m_loggers;  // the first is the group
    std::vector<IMgcLogSink*> m_sinks;
    std::vector<IMgcLogSinkFactory*> m_factories;
    CMgcStdoutLogSinkFactory m_stdoutFactory;
    CMgcFileLogSinkFactory m_fileFactory;
    CMgcLogGroup* m_group;
    CMgcNullLogger m_nullLogger;
};

// The manager, created on first use; null while the library is not started.
CMgcLogManager* mgc_get_log_manager();
// The named logger, created on first use; the null logger when it cannot be made, and null only while
// the library is not started.
IMgcLogger* mgc_get_logger(const char* name);
void mgc_log_set_level_mask(const char* name, uint32_t mask);
void mgc_log_set_header_flags(const char* name, uint32_t flags);
int mgc_log(const char* name, uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
int mgc_log_control(const char* name, int code, void* data);
