/*
 * Keeps loggers, sinks and sink factories in three lists and finds each by comparing its text name
 * or type. A logger that is asked for and not found is created, joined to the group, given the
 * caller's sink and only then registered. Sinks come from the first factory whose type matches,
 * and shared null objects stand in for most failures. After construction the lists are used under
 * the one lock handed to the constructor. The free functions at the end reach the manager through
 * the library object.
 */
#include "devplugin/core/MgcLogManager.h"

#include <cstring>
#include <new>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcStatus.h"

CMgcLogManager::CMgcLogManager(CMgcCriticalSection* lock) : m_lock(lock), m_group(new CMgcLogGroup)
{
    m_factories.push_back(&m_stdoutFactory);
    m_factories.push_back(&m_fileFactory);
    m_loggers.push_back(m_group);
}

// destroy_all() still calls reset() on the group, so the group may be disposed only after it. The
// lock is released at the end of this body and must therefore outlive the manager.
CMgcLogManager::~CMgcLogManager()
{
    CMgcAutoLock lock(m_lock);
    destroy_all();
    m_group->dispose();
}

// Callers hold m_lock. This leaves m_loggers empty, without even the group, so a manager that
// stays in use must get the group put back; the factories stay registered.
void CMgcLogManager::destroy_all()
{
    for (IMgcLogSink* sink : m_sinks) {
        sink->destroy();
    }
    for (IMgcLogger* logger : m_loggers) {
        logger->destroy();  // the group ignores it
    }
    m_sinks.clear();
    m_loggers.clear();
    m_group->reset();
}

void CMgcLogManager::reset()
{
    CMgcAutoLock lock(m_lock);
    destroy_all();
    m_loggers.push_back(m_group);
}

IMgcLogger* CMgcLogManager::get_logger(const char* name, IMgcLogSink* sink, int* err)
{
    if (name == nullptr) {
        mgc_set_status(err, MGC_E_INVALIDARG);
        return &m_nullLogger;
    }
    CMgcAutoLock lock(m_lock);
    for (IMgcLogger* logger : m_loggers) {
        if (std::strcmp(logger->get_name(), name) == 0) {
            mgc_set_status(err, MGC_OK);
            return logger;
        }
    }
    CMgcNamedLogger* created = new (std::nothrow) CMgcNamedLogger(name);
    if (created == nullptr) {
        mgc_set_status(err, MGC_E_OUTOFMEMORY);
        return &m_nullLogger;
    }
    // Registration in m_loggers comes last, so a failure at any step leaves nothing there to undo.
    int status = m_group->add_logger(created);
    if (status == MGC_OK && sink != nullptr) {
        status = created->add_sink(sink);
    }
    if (status == MGC_OK) {
        try {
            m_loggers.push_back(created);
        } catch (const std::bad_alloc&) {
            status = MGC_E_OUTOFMEMORY;
        }
    }
    if (status != MGC_OK) {
        // The logger must leave the group before it is destroyed, or the group would keep a
        // pointer to a deleted object.
        m_group->remove_logger(created);
        created->destroy();
        mgc_set_status(err, status);
        return &m_nullLogger;
    }
    mgc_set_status(err, MGC_OK);
    return created;
}

IMgcLogSession* CMgcLogManager::get_session(const char* name, int* err)
{
    if (name == nullptr) {
        mgc_set_status(err, MGC_E_INVALIDARG);
        return &m_nullLogger;
    }
    CMgcAutoLock lock(m_lock);
    for (IMgcLogger* logger : m_loggers) {
        if (std::strcmp(logger->get_name(), name) == 0) {
            void* session = nullptr;
            // A plain CMgcNamedLogger does not answer the session interface, so its name yields
            // MGC_E_FAIL, while an unknown name yields MGC_E_NOTFOUND.
            if (logger->query_interface(kMgcIidLogSession, &session) != MGC_OK) {
                mgc_set_status(err, MGC_E_FAIL);
                return nullptr;
            }
            mgc_set_status(err, MGC_OK);
            return static_cast<IMgcLogSession*>(session);
        }
    }
    mgc_set_status(err, MGC_E_NOTFOUND);
    return nullptr;
}

IMgcLogSinkFactory* CMgcLogManager::find_factory(const char* type)
{
    for (IMgcLogSinkFactory* factory : m_factories) {
        if (std::strcmp(factory->get_type(), type) == 0) {
            return factory;
        }
    }
    return nullptr;
}

// Relies on a factory answering its shared null sink when the name is null; an unknown type gives
// null.
IMgcLogSink* CMgcLogManager::null_sink_of(const char* type)
{
    IMgcLogSinkFactory* factory = find_factory(type);
    return factory != nullptr ? factory->create(nullptr, nullptr) : nullptr;
}

IMgcLogSink* CMgcLogManager::get_sink(const char* type, const char* name)
{
    CMgcAutoLock lock(m_lock);
    if (type == nullptr || name == nullptr) {
        return null_sink_of(type != nullptr ? type : "stdout");
    }
    for (IMgcLogSink* sink : m_sinks) {
        if (std::strcmp(sink->get_name(), name) == 0) {
            // Sink names are unique across types: if "a" is held as a "file" sink, asking for
            // "stdout" with "a" gives the null stdout sink, not a second "a".
            return std::strcmp(sink->get_type(), type) == 0 ? sink : null_sink_of(type);
        }
    }
    IMgcLogSinkFactory* factory = find_factory(type);
    if (factory == nullptr) {
        return nullptr;
    }
    IMgcLogSink* made = factory->create(name, nullptr);
    // A shared null sink must stay out of m_sinks, since it is not the manager's to destroy.
    if (made == nullptr || made == null_sink_of(type)) {
        return made;
    }
    CMgcReleasePtr<IMgcLogSink> created(made);
    try {
        m_sinks.push_back(created.get());
    } catch (const std::bad_alloc&) {
        return null_sink_of(type);
    }
    return created.release();  // the manager holds it now
}

IMgcLogSink* CMgcLogManager::find_sink(const char* name, int* err)
{
    if (name == nullptr) {
        mgc_set_status(err, MGC_E_INVALIDARG);
        return mgc_null_stdout_sink();
    }
    CMgcAutoLock lock(m_lock);
    // A name without a match is no error here: err stays MGC_OK and the caller gets the null
    // stdout sink.
    mgc_set_status(err, MGC_OK);
    for (IMgcLogSink* sink : m_sinks) {
        if (std::strcmp(sink->get_name(), name) == 0) {
            return sink;
        }
    }
    return mgc_null_stdout_sink();
}

int CMgcLogManager::add_sink_factory(IMgcLogSinkFactory* factory)
{
    if (factory == nullptr) {
        return MGC_E_INVALIDARG;
    }
    CMgcAutoLock lock(m_lock);
    try {
        // The factory is not owned. A repeated type is accepted, but find_factory() takes the
        // first match, so the built-in "stdout" and "file" keep precedence.
        m_factories.push_back(factory);
    } catch (const std::bad_alloc&) {
        return MGC_E_OUTOFMEMORY;
    }
    return MGC_OK;
}

CMgcLogManager* mgc_get_log_manager()
{
    return CMgcLibrary::instance().log_manager();
}

IMgcLogger* mgc_get_logger(const char* name)
{
    CMgcLogManager* manager = mgc_get_log_manager();
    return manager != nullptr ? manager->get_logger(name, nullptr) : nullptr;
}

void mgc_log_set_level_mask(const char* name, uint32_t mask)
{
    if (IMgcLogger* logger = mgc_get_logger(name)) {
        logger->set_level_mask(mask);
    }
}

void mgc_log_set_header_flags(const char* name, uint32_t flags)
{
    if (IMgcLogger* logger = mgc_get_logger(name)) {
        logger->set_header_flags(flags);
    }
}

int mgc_log(const char* name, uint32_t level, const char* format, ...)
{
    CMgcLogManager* manager = mgc_get_log_manager();
    if (manager == nullptr) {
        return MGC_E_NOTINITIALIZED;
    }
    int status = MGC_OK;
    // get_logger() never returns null, so a failure shows only in status.
    IMgcLogger* logger = manager->get_logger(name, &status);
    if (status != MGC_OK) {
        return status;
    }
    va_list args;
    va_start(args, format);
    const int result = logger->write_va(level, format, args);
    va_end(args);
    return result;
}

int mgc_log_control(const char* name, int code, void* data)
{
    IMgcLogger* logger = mgc_get_logger(name);
    return logger != nullptr ? logger->control(code, data) : MGC_E_NOTINITIALIZED;
}
