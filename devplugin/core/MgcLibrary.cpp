#include "devplugin/core/MgcLibrary.h"

#include <new>

#include "devplugin/core/MgcLogManager.h"
#include "devplugin/core/MgcLogSinks.h"
#include "devplugin/core/MgcLoggerHandle.h"

namespace {

constinit CMgcLibrary g_library;

template <class T>
void delete_object(void* object)
{
    delete static_cast<T*>(object);
}

}  // namespace

// The start-up order. The network service, the socket and IP-helper libraries and the codec's stream
// registry put their own steps (registering their releases) between these when they join the library.
const CMgcLibrary::Step CMgcLibrary::kSteps[] = {
    {"network service lock", &CMgcLibrary::make_network_service_lock},
    {"socket library lock", &CMgcLibrary::make_socket_library_lock},
    {"log manager lock", &CMgcLibrary::make_log_manager_lock},
    {"local adapter table lock", &CMgcLibrary::make_adapter_table_lock},
    {"IP helper lock", &CMgcLibrary::make_ip_helper_lock},
    {"logger handle socket", &CMgcLibrary::make_socket_logger},
    {"null standard-output sink", &CMgcLibrary::make_null_stdout_sink},
    {"null file sink", &CMgcLibrary::make_null_file_sink},
    {"logger handle snmp", &CMgcLibrary::make_snmp_logger},
};
const size_t CMgcLibrary::kStepCount = sizeof(kSteps) / sizeof(kSteps[0]);

CMgcLibrary& CMgcLibrary::instance()
{
    return g_library;
}

const char* CMgcLibrary::step_name(size_t index)
{
    return index < kStepCount ? kSteps[index].name : nullptr;
}

bool CMgcLibrary::start()
{
    if (is_started()) {
        return true;
    }
    m_unloadCount = 0;
    m_steps = 0;
    // Registration needs the started flag; a failed step below undoes what ran.
    m_started.store(true, std::memory_order_release);
    for (const Step& step : kSteps) {
        if (!step.run(*this)) {
            stop();
            return false;
        }
        ++m_steps;
    }
    return true;
}

void CMgcLibrary::stop()
{
    if (!is_started()) {
        return;
    }
    while (m_unloadCount > 0) {
        const Unload unload = m_unloads[--m_unloadCount];
        unload.release(unload.object);
    }
    m_started.store(false, std::memory_order_release);
    m_steps = 0;
}

bool CMgcLibrary::register_unload(void (*release)(void*), void* object)
{
    if (release == nullptr || !is_started() || m_unloadCount == kMaxUnloads) {
        return false;
    }
    m_unloads[m_unloadCount++] = {release, object};
    return true;
}

bool CMgcLibrary::make_lock(CMgcCriticalSection** slot)
{
    CMgcCriticalSection* lock = new (std::nothrow) CMgcCriticalSection;
    if (lock == nullptr) {
        return false;
    }
    *slot = lock;
    auto release = [](void* object) {
        CMgcCriticalSection** owner = static_cast<CMgcCriticalSection**>(object);
        delete *owner;
        *owner = nullptr;
    };
    if (!register_unload(release, slot)) {
        release(slot);
        return false;
    }
    return true;
}

bool CMgcLibrary::make_handle(CMgcLoggerHandle** slot, const char* name)
{
    CMgcLoggerHandle* handle = new (std::nothrow) CMgcLoggerHandle(name);
    if (handle == nullptr) {
        return false;
    }
    *slot = handle;
    auto release = [](void* object) {
        CMgcLoggerHandle** owner = static_cast<CMgcLoggerHandle**>(object);
        delete *owner;
        *owner = nullptr;
    };
    if (!register_unload(release, slot)) {
        release(slot);
        return false;
    }
    return true;
}

bool CMgcLibrary::make_network_service_lock(CMgcLibrary& library)
{
    return library.make_lock(&library.m_networkServiceLock);
}

bool CMgcLibrary::make_socket_library_lock(CMgcLibrary& library)
{
    return library.make_lock(&library.m_socketLibraryLock);
}

bool CMgcLibrary::make_log_manager_lock(CMgcLibrary& library)
{
    return library.make_lock(&library.m_logManagerLock);
}

bool CMgcLibrary::make_adapter_table_lock(CMgcLibrary& library)
{
    return library.make_lock(&library.m_adapterTableLock);
}

bool CMgcLibrary::make_ip_helper_lock(CMgcLibrary& library)
{
    return library.make_lock(&library.m_ipHelperLock);
}

bool CMgcLibrary::make_socket_logger(CMgcLibrary& library)
{
    return library.make_handle(&library.m_socketLogger, "socket");
}

bool CMgcLibrary::make_snmp_logger(CMgcLibrary& library)
{
    return library.make_handle(&library.m_snmpLogger, "snmp");
}

bool CMgcLibrary::make_null_stdout_sink(CMgcLibrary& library)
{
    library.m_nullStdoutSink = new (std::nothrow) CMgcNullStdoutLogSink;
    if (library.m_nullStdoutSink == nullptr) {
        return false;
    }
    auto release = [](void* object) {
        CMgcLibrary* owner = static_cast<CMgcLibrary*>(object);
        delete owner->m_nullStdoutSink;
        owner->m_nullStdoutSink = nullptr;
    };
    if (!library.register_unload(release, &library)) {
        release(&library);
        return false;
    }
    return true;
}

bool CMgcLibrary::make_null_file_sink(CMgcLibrary& library)
{
    library.m_nullFileSink = new (std::nothrow) CMgcNullFileLogSink;
    if (library.m_nullFileSink == nullptr) {
        return false;
    }
    library.m_nullFileSink->set_size_limit(kMgcLogDefaultFileLimit);
    auto release = [](void* object) {
        CMgcLibrary* owner = static_cast<CMgcLibrary*>(object);
        delete owner->m_nullFileSink;
        owner->m_nullFileSink = nullptr;
    };
    if (!library.register_unload(release, &library)) {
        release(&library);
        return false;
    }
    return true;
}

IMgcLogSink* CMgcLibrary::null_stdout_sink()
{
    return m_nullStdoutSink;
}

IMgcFileLogSink* CMgcLibrary::null_file_sink()
{
    return m_nullFileSink;
}

CMgcLogManager* CMgcLibrary::log_manager()
{
    if (!is_started() || m_logManagerLock == nullptr) {
        return nullptr;
    }
    CMgcAutoLock lock(m_logManagerLock);
    CMgcLogManager* manager = m_logManager.load(std::memory_order_acquire);
    if (manager == nullptr) {
        try {
            manager = new CMgcLogManager(m_logManagerLock);
        } catch (const std::bad_alloc&) {
            return nullptr;  // tried again on the next call
        }
        auto release = [](void* object) {
            CMgcLibrary* owner = static_cast<CMgcLibrary*>(object);
            delete owner->m_logManager.exchange(nullptr);
        };
        if (!register_unload(release, this)) {
            delete manager;
            return nullptr;
        }
        m_logManager.store(manager, std::memory_order_release);
    }
    return manager;
}

IMgcLogSink* mgc_null_stdout_sink()
{
    return CMgcLibrary::instance().null_stdout_sink();
}

IMgcFileLogSink* mgc_null_file_sink()
{
    return CMgcLibrary::instance().null_file_sink();
}
