// The library's global objects and the one place that builds and tears them down. start() builds them
// in a fixed order when the plug-in is loaded (the codec's registration and the releases of the network
// service and the socket and IP-helper libraries among them); each object's release is registered as
// soon as it is made, and stop() undoes the registrations in reverse. Objects made on demand later (the log manager)
// register themselves when they are made, so they are released first, while everything made at load
// still exists.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "devplugin/core/MgcCriticalSection.h"

class CMgcLogManager;
class CMgcLoggerHandle;
class IMgcLogSink;
class IMgcFileLogSink;
class CMgcNullStdoutLogSink;
class CMgcNullFileLogSink;

class CMgcLibrary {
public:
    static CMgcLibrary& instance();

    // Builds the global objects; false (and everything made so far released) when memory runs out.
    // A second start without stop does nothing.
    bool start();
    // Releases everything in the reverse order of registration.
    void stop();
    bool is_started() const { return m_started.load(std::memory_order_acquire); }

    // Registers a release to run at stop(); false when the table is full or the library is not started.
    // Objects made on demand register from whichever thread makes them first.
    bool register_unload(void (*release)(void*), void* object);

    // The log manager, made on first call; null while the library is not started.
    CMgcLogManager* log_manager();
    // Whether the log manager exists now (without making it).
    bool has_log_manager() const { return m_logManager.load(std::memory_order_acquire) != nullptr; }

    CMgcLoggerHandle* socket_logger() { return m_socketLogger; }
    CMgcLoggerHandle* snmp_logger() { return m_snmpLogger; }
    IMgcLogSink* null_stdout_sink();
    IMgcFileLogSink* null_file_sink();

    // The names of the start-up steps in the order they ran (for diagnostics and tests).
    size_t started_steps() const { return m_steps; }
    static const char* step_name(size_t index);

    // The number of start-up steps.
    static size_t step_count() { return kStepCount; }

    constexpr CMgcLibrary() = default;
    CMgcLibrary(const CMgcLibrary&) = delete;
    CMgcLibrary& operator=(const CMgcLibrary&) = delete;

private:
    struct Unload {
        void (*release)(void*);
        void* object;
    };
    struct Step {
        const char* name;
        bool (*run)(CMgcLibrary&);
    };
    static const Step kSteps[];
    static const size_t kStepCount;

    static bool register_network_service_release(CMgcLibrary& library);
    static bool register_codec(CMgcLibrary& library);
    static bool register_socket_library_release(CMgcLibrary& library);
    static bool make_log_manager_lock(CMgcLibrary& library);
    static bool register_ip_helper_release(CMgcLibrary& library);
    static bool make_socket_logger(CMgcLibrary& library);
    static bool make_null_stdout_sink(CMgcLibrary& library);
    static bool make_null_file_sink(CMgcLibrary& library);
    static bool make_snmp_logger(CMgcLibrary& library);
    bool make_lock(CMgcCriticalSection** slot);
    bool make_handle(CMgcLoggerHandle** slot, const char* name);

    static constexpr size_t kMaxUnloads = 64;
    std::mutex m_unloadLock;  // guards the table of releases
    Unload m_unloads[kMaxUnloads] = {};
    size_t m_unloadCount = 0;
    size_t m_steps = 0;
    std::atomic<bool> m_started{false};

    CMgcCriticalSection* m_logManagerLock = nullptr;
    CMgcLoggerHandle* m_socketLogger = nullptr;
    CMgcNullStdoutLogSink* m_nullStdoutSink = nullptr;
    CMgcNullFileLogSink* m_nullFileSink = nullptr;
    CMgcLoggerHandle* m_snmpLogger = nullptr;
    std::atomic<CMgcLogManager*> m_logManager{nullptr};
};

// Starts the library for a program that links it directly (the host's SNMP command, the tests) rather
// than loading the plug-in, whose load object starts it; stops it when the scope ends if this scope was
// the one that started it.
class CMgcLibraryScope {
public:
    CMgcLibraryScope() : m_owner(!CMgcLibrary::instance().is_started()), m_ok(CMgcLibrary::instance().start()) {}
    ~CMgcLibraryScope()
    {
        if (m_owner) CMgcLibrary::instance().stop();
    }
    CMgcLibraryScope(const CMgcLibraryScope&) = delete;
    CMgcLibraryScope& operator=(const CMgcLibraryScope&) = delete;
    // Whether the library is started (false when memory ran out).
    bool ok() const { return m_ok; }

private:
    bool m_owner;
    bool m_ok;
};
