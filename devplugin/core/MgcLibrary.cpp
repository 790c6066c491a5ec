#include "devplugin/core/MgcLibrary.h"

#include <mutex>
#include <new>

#include "devplugin/core/MgcLogManager.h"
#include "devplugin/core/MgcLogSinks.h"
#include "devplugin/core/MgcLoggerHandle.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcNetworkService.h"
#include "devplugin/net/MgcSocketAPI.h"
#include "devplugin/snmp/MgsStream.h"
#include "devplugin/snmp/MgsStreamManager.h"

namespace {

constinit CMgcLibrary g_library;

template <class T>
void delete_object(void* object)
{
    delete static_cast<T*>(object);
}

}  // namespace

// The start-up order. The network service, the socket and IP-helper libraries and the local adapter
// table guard their first creation with locks of their own, made with them; the steps here register
// what must be released at unload and build what exists from load to unload.
const CMgcLibrary::Step CMgcLibrary::kSteps[] = {
    {"network service release", &CMgcLibrary::register_network_service_release},
    {"message-stream codec", &CMgcLibrary::register_codec},
    {"socket library release", &CMgcLibrary::register_socket_library_release},
    {"log manager lock", &CMgcLibrary::make_log_manager_lock},
    {"IP helper library release", &CMgcLibrary::register_ip_helper_release},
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
    for (;;) {
        Unload unload{};
        {
            std::lock_guard<std::mutex> hold(m_unloadLock);
            if (m_unloadCount == 0) break;
            unload = m_unloads[--m_unloadCount];
        }
        unload.release(unload.object);
    }
    m_started.store(false, std::memory_order_release);
    m_steps = 0;
}

bool CMgcLibrary::register_unload(void (*release)(void*), void* object)
{
    if (release == nullptr || !is_started()) {
        return false;
    }
    std::lock_guard<std::mutex> hold(m_unloadLock);
    if (m_unloadCount == kMaxUnloads) {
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

// The network service itself is made on its first use; only its deletion is registered here.
bool CMgcLibrary::register_network_service_release(CMgcLibrary& library)
{
    return library.register_unload([](void*) { mgc_net_release(); }, nullptr);
}

// The BER codec joins the message-stream registry before any session can ask for it; at unload the
// registry forgets it again, after everything registered by the later steps is released.
bool CMgcLibrary::register_codec(CMgcLibrary& library)
{
    CMgsStreamManager* registry = CMgsStreamManager::instance();
    if (registry->register_stream(mgs_trans_stream_descriptor()) != MGC_OK) {
        registry->clear();
        return false;
    }
    auto release = [](void*) { CMgsStreamManager::instance()->clear(); };
    if (!library.register_unload(release, nullptr)) {
        release(nullptr);
        return false;
    }
    return true;
}

// The socket library is loaded on the first socket use; its release at unload is registered here.
bool CMgcLibrary::register_socket_library_release(CMgcLibrary& library)
{
    return library.register_unload([](void*) { NMgcSocketAPI::release(); }, nullptr);
}

bool CMgcLibrary::make_log_manager_lock(CMgcLibrary& library)
{
    return library.make_lock(&library.m_logManagerLock);
}

// The IP-helper library is loaded on the first adapter question; its release is registered here.
bool CMgcLibrary::register_ip_helper_release(CMgcLibrary& library)
{
    return library.register_unload([](void*) { NMgcIpHelpAPI::release(); }, nullptr);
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
