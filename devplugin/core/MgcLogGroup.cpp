/*
 * Applies logger settings to a whole set of loggers at once. The group keeps its own copy of the
 * level mask, header flags, indent, number base and sinks; a setter stores the value and forwards
 * it to the current members, and a logger that joins later is brought up to the same state. It
 * takes no messages itself: the write calls answer MGC_E_NOTFOUND. Member and sink lists are used
 * under m_lock, and both hold plain pointers that the group does not delete.
 */
#include "devplugin/core/MgcLogGroup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "devplugin/core/MgcStatus.h"

CMgcLogGroup::CMgcLogGroup() : CMgcNamedLogger("All") {}

CMgcLogGroup::~CMgcLogGroup() = default;

int CMgcLogGroup::query_interface(const char* id, void** out)
{
    if (id == nullptr || out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // Both session ids lead to the same IMgcLogSession pointer; other ids are left to the base
    // class.
    if (mgc_iid_equals(id, kMgcIidLogSession) || mgc_iid_equals(id, kMgcIidLogSession2)) {
        *out = static_cast<IMgcLogSession*>(this);
        return MGC_OK;
    }
    return CMgcNamedLogger::query_interface(id, out);
}

int CMgcLogGroup::add_sink(IMgcLogSink* sink)
{
    if (sink == nullptr) {
        return MGC_E_INVALIDARG;
    }
    CMgcAutoLock lock(&m_lock);
    // Sinks are told apart by name, not by address: a second sink with a name already listed is
    // ignored and reported as success.
    for (IMgcLogSink* attached : m_groupSinks) {
        if (std::strcmp(attached->get_name(), sink->get_name()) == 0) {
            return MGC_OK;
        }
    }
    try {
        m_groupSinks.push_back(sink);
    } catch (const std::bad_alloc&) {
        return MGC_E_OUTOFMEMORY;
    }
    // One member's failure does not stop the rest. If the second of three fails, the third still
    // gets the sink, and the last failing status is returned.
    int result = MGC_OK;
    for (IMgcLogger* member : m_members) {
        const int status = member->add_sink(sink);
        if (status != MGC_OK) {
            result = status;
        }
    }
    return result;
}

void CMgcLogGroup::set_level_mask(uint32_t mask)
{
    // The lock stays held while members are called, so no logger can join between the stored mask
    // and the forwarding and miss the new value.
    CMgcAutoLock lock(&m_lock);
    CMgcNamedLogger::set_level_mask(mask);
    for (IMgcLogger* member : m_members) {
        member->set_level_mask(mask);
    }
}

void CMgcLogGroup::set_indent(uint32_t depth)
{
    CMgcAutoLock lock(&m_lock);
    CMgcNamedLogger::set_indent(depth);
    for (IMgcLogger* member : m_members) {
        member->set_indent(depth);
    }
}

void CMgcLogGroup::set_header_flags(uint32_t flags)
{
    CMgcAutoLock lock(&m_lock);
    CMgcNamedLogger::set_header_flags(flags);
    for (IMgcLogger* member : m_members) {
        member->set_header_flags(flags);
    }
}

int CMgcLogGroup::set_number_base(uint32_t base)
{
    CMgcAutoLock lock(&m_lock);
    // Kept in the group's own field for loggers that join later; the members' answers are not
    // looked at, so the result is MGC_OK whatever they return.
    m_groupBase = base;
    for (IMgcLogger* member : m_members) {
        member->set_number_base(base);
    }
    return MGC_OK;
}

uint32_t CMgcLogGroup::get_number_base()
{
    CMgcAutoLock lock(&m_lock);
    return m_groupBase;
}

int CMgcLogGroup::control(int, void*)
{
    return MGC_E_NOTFOUND;
}

int CMgcLogGroup::write(uint32_t, const char*, ...)
{
    return MGC_E_NOTFOUND;
}

int CMgcLogGroup::write_va(uint32_t, const char*, va_list)
{
    return MGC_E_NOTFOUND;
}

int CMgcLogGroup::add_logger(IMgcLogger* logger)
{
    if (logger == nullptr) {
        return MGC_E_INVALIDARG;
    }
    CMgcAutoLock lock(&m_lock);
    if (std::find(m_members.begin(), m_members.end(), logger) != m_members.end()) {
        return MGC_OK;
    }
    // The group's settings overwrite whatever the logger had before it joined.
    logger->set_level_mask(get_level_mask());
    logger->set_header_flags(get_header_flags());
    logger->set_number_base(m_groupBase);
    logger->set_indent(get_indent());
    for (IMgcLogSink* sink : m_groupSinks) {
        const int status = logger->add_sink(sink);
        if (status != MGC_OK) {
            return status;
        }
    }
    try {
        // Joining comes last, so a logger that failed to take a sink never becomes a member.
        m_members.push_back(logger);
    } catch (const std::bad_alloc&) {
        return MGC_E_OUTOFMEMORY;
    }
    return MGC_OK;
}

IMgcLogger* CMgcLogGroup::remove_logger(IMgcLogger* logger)
{
    CMgcAutoLock lock(&m_lock);
    auto found = std::find(m_members.begin(), m_members.end(), logger);
    if (logger == nullptr || found == m_members.end()) {
        return nullptr;
    }
    // Only the membership ends: the logger keeps the settings and sinks it was given, and the
    // pointer goes back to the caller.
    m_members.erase(found);
    return logger;
}

void CMgcLogGroup::reset()
{
    CMgcAutoLock lock(&m_lock);
    // Former members are not told of the reset and keep their last settings; only the group's own
    // state returns to its start, with number base 10.
    m_members.clear();
    m_groupSinks.clear();
    m_groupBase = 10;
    CMgcNamedLogger::reset();
}
