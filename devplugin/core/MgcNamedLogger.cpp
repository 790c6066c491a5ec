/*
 * Turns a level, a format and its arguments into one line of at most 1024 characters and passes it
 * to the attached sinks. write() only wraps its arguments for write_va(), which checks the mask
 * and then builds header, indentation and message in one stack buffer. It holds m_lock until the
 * last sink has returned, so the setters, which take the same lock, cannot change a line halfway.
 * A new logger has mask 0 and stays silent until a mask is set.
 */
#include "devplugin/core/MgcNamedLogger.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgcSystem.h"

namespace {

struct LevelLabel {
    uint32_t level;
    const char* label;
};

constexpr LevelLabel kLevelLabels[] = {
    {MGC_LOG_ERROR, "Error, "}, {MGC_LOG_WARN, "Warn , "},  {MGC_LOG_INFO, "Info , "},
    {MGC_LOG_DEBUG, "Debug, "}, {MGC_LOG_TRACE, "Trace, "}, {MGC_LOG_ALL, "All  , "},
};

const char* level_label(uint32_t level)
{
    // Only an exact match counts: a combined level such as 3 (error and warning) gets no label,
    // though it passes a mask of 1.
    for (const LevelLabel& entry : kLevelLabels) {
        if (entry.level == level) {
            return entry.label;
        }
    }
    return "";
}

constexpr char kNullMessage[] = "(client was about to output null message...)";

}  // namespace

CMgcNamedLogger::CMgcNamedLogger(const char* name) : m_name(name) {}

CMgcNamedLogger::~CMgcNamedLogger() = default;

int CMgcNamedLogger::query_interface(const char* id, void** out)
{
    if (id == nullptr || out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    if (mgc_iid_equals(id, kMgcIidUnknown) || mgc_iid_equals(id, kMgcIidLogger)) {
        *out = static_cast<IMgcLogger*>(this);
        return MGC_OK;
    }
    // The cast is explicit because this base lies at another address than IMgcLogger, and void*
    // would lose the difference.
    if (mgc_iid_equals(id, kMgcIidLoggerControl)) {
        *out = static_cast<IMgcLoggerControl*>(this);
        return MGC_OK;
    }
    *out = nullptr;
    return MGC_E_NOINTERFACE;
}

int CMgcNamedLogger::command(int, void*)
{
    return MGC_E_NOTSUPPORTED;
}

void CMgcNamedLogger::destroy()
{
    delete this;
}

int CMgcNamedLogger::add_sink(IMgcLogSink* sink)
{
    if (sink == nullptr) {
        return MGC_E_INVALIDARG;
    }
    CMgcAutoLock lock(&m_lock);
    for (IMgcLogSink* attached : m_sinks) {
        // Sinks are told apart by name, not by address: a second one with a taken name is not
        // attached, yet the answer is MGC_OK.
        if (std::strcmp(attached->get_name(), sink->get_name()) == 0) {
            return MGC_OK;
        }
    }
    try {
        m_sinks.push_back(sink);
    } catch (const std::bad_alloc&) {
        return MGC_E_OUTOFMEMORY;
    }
    return MGC_OK;
}

void CMgcNamedLogger::set_level_mask(uint32_t mask)
{
    CMgcAutoLock lock(&m_lock);
    m_mask.store(mask, std::memory_order_relaxed);
}

uint32_t CMgcNamedLogger::get_level_mask()
{
    return m_mask.load(std::memory_order_relaxed);
}

void CMgcNamedLogger::set_indent(uint32_t depth)
{
    CMgcAutoLock lock(&m_lock);
    // The requested depth is kept even where the text stops growing: depth 3 gives 12 spaces,
    // depth 300 gives 1024 while get_indent() still answers 300.
    m_indent = depth;
    m_indentText.clear();
    // More indentation than a line can hold would only be cut off again.
    for (uint32_t i = 0; i < depth && m_indentText.length() < kMgcLogLineChars; ++i) {
        m_indentText.append("    ", 4);
    }
}

uint32_t CMgcNamedLogger::get_indent()
{
    CMgcAutoLock lock(&m_lock);
    return m_indent;
}

void CMgcNamedLogger::set_header_flags(uint32_t flags)
{
    CMgcAutoLock lock(&m_lock);
    m_flags = flags;
}

uint32_t CMgcNamedLogger::get_header_flags()
{
    CMgcAutoLock lock(&m_lock);
    return m_flags;
}

int CMgcNamedLogger::set_number_base(uint32_t base)
{
    if (base != 10 && base != 16) {
        return MGC_E_INVALIDARG;
    }
    CMgcAutoLock lock(&m_lock);
    m_base = base;
    return MGC_OK;
}

uint32_t CMgcNamedLogger::get_number_base()
{
    CMgcAutoLock lock(&m_lock);
    return m_base;
}

int CMgcNamedLogger::control(int, void*)
{
    return MGC_E_NOTFOUND;
}

void CMgcNamedLogger::reset()
{
    CMgcAutoLock lock(&m_lock);
    m_sinks.clear();
    m_mask.store(0, std::memory_order_relaxed);
    m_indent = 0;
    m_indentText.clear();
    m_flags = MGC_LOG_HEADER_TIME | MGC_LOG_HEADER_PROCESS | MGC_LOG_HEADER_THREAD;
    m_base = 10;
}

// With ids of up to 8 digits and a labelled level the header takes 70 characters: 23 for the time,
// 10 for each id, 20 for the name with its separators and 7 for the label. Parts that are switched
// off are filled with blanks, so the columns stay aligned.
size_t CMgcNamedLogger::format_header(char* out, const char* name, uint32_t flags, uint32_t base, uint32_t level)
{
    const size_t size = kMgcLogLineChars + 1;
    int used = 0;
    // snprintf answers the length it wanted, not the length it stored, so the sum is clamped to
    // 1024. Otherwise size - used could wrap around and the next part would be written past the
    // end of out.
    auto add = [&](int written) {
        if (written > 0) {
            used += written;
            if (static_cast<size_t>(used) >= size) {
                used = static_cast<int>(size - 1);
            }
        }
    };
    if ((flags & MGC_LOG_HEADER_TIME) != 0) {
        MgcLocalTime now{};
        mgc_sys_local_time(&now);
        add(std::snprintf(out + used, size - used, "%04d/%02d/%02d %02d:%02d:%02d:%03d", now.year, now.month,
                          now.day, now.hour, now.minute, now.second, now.millisecond));
    } else {
        add(std::snprintf(out + used, size - used, "%23s", ""));
    }
    // Id 255 becomes 000000FF in base 16; with any other base it is 255, padded with blanks to 8
    // places.
    const char* idFormat = base == 16 ? ", %08X" : ", %8u";
    if ((flags & MGC_LOG_HEADER_PROCESS) != 0) {
        add(std::snprintf(out + used, size - used, idFormat, mgc_sys_process_id()));
    } else {
        add(std::snprintf(out + used, size - used, ", %8s", ""));
    }
    if ((flags & MGC_LOG_HEADER_THREAD) != 0) {
        add(std::snprintf(out + used, size - used, idFormat, mgc_sys_thread_id()));
    } else {
        add(std::snprintf(out + used, size - used, ", %8s", ""));
    }
    add(std::snprintf(out + used, size - used, ", %-16.16s, %s", name != nullptr ? name : "", level_label(level)));
    return static_cast<size_t>(used);
}

int CMgcNamedLogger::write(uint32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = write_va(level, format, args);
    va_end(args);
    return result;
}

int CMgcNamedLogger::write_va(uint32_t level, const char* format, va_list args)
{
    if ((level & m_mask.load(std::memory_order_relaxed)) == 0) {
        return MGC_OK;  // suppressed before any lock or formatting
    }
    CMgcAutoLock lock(&m_lock);
    if ((level & m_mask.load(std::memory_order_relaxed)) == 0) {
        return MGC_OK;  // the mask changed meanwhile
    }
    char line[kMgcLogLineChars + 1];
    size_t used = format_header(line, m_name.c_str(), m_flags, m_base, level);
    size_t indent = m_indentText.length();
    // After a 70-character header at most 954 characters of indentation fit; a full line then
    // leaves no room for the message.
    if (indent > kMgcLogLineChars - used) {
        indent = kMgcLogLineChars - used;
    }
    std::memcpy(line + used, m_indentText.c_str(), indent);
    used += indent;
    line[used] = '\0';
    if (used < kMgcLogLineChars) {
        if (format == nullptr) {
            std::snprintf(line + used, sizeof line - used, "%s", kNullMessage);
        } else {
            std::vsnprintf(line + used, sizeof line - used, format, args);
        }
    }
    int result = MGC_OK;
    // A failing sink does not keep the others from getting the line; the last failure is the one
    // returned.
    for (IMgcLogSink* sink : m_sinks) {
        const int status = sink->write(line);
        if (status != MGC_OK) {
            result = status;
        }
    }
    return result;
}
