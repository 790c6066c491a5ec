/*
 * Writes finished log lines to standard output or to a file that rolls over before it would pass
 * its size limit, and builds these sinks through one factory per kind. A file sink opens its path
 * late: set_path() only stores it and closes the current file, and the next write() opens the new
 * one and picks up its size. Path, limit, size and file are guarded by the sink's own lock. The
 * factories fall back to the library's shared null sinks.
 */
#include "devplugin/core/MgcLogSinks.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"

namespace {

// fileSink is null for kinds without the file interface, which then answer MGC_E_NOINTERFACE for
// it.
int answer_sink_interface(IMgcLogSink* sink, IMgcFileLogSink* fileSink, const char* id, void** out)
{
    if (id == nullptr || out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    if (mgc_iid_equals(id, kMgcIidUnknown) || mgc_iid_equals(id, kMgcIidLogSink)) {
        *out = sink;
        return MGC_OK;
    }
    if (fileSink != nullptr && mgc_iid_equals(id, kMgcIidFileLogSink)) {
        *out = fileSink;
        return MGC_OK;
    }
    *out = nullptr;
    return MGC_E_NOINTERFACE;
}

}  // namespace

int CMgcStdoutLogSink::query_interface(const char* id, void** out)
{
    return answer_sink_interface(this, nullptr, id, out);
}

int CMgcStdoutLogSink::command(int, void*)
{
    return MGC_E_NOTSUPPORTED;
}

int CMgcStdoutLogSink::write(const char* line)
{
    std::fputs(line != nullptr ? line : "", stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return MGC_OK;
}

CMgcFileLogSink::CMgcFileLogSink(const char* name) : m_name(name) {}

CMgcFileLogSink::~CMgcFileLogSink() = default;

int CMgcFileLogSink::query_interface(const char* id, void** out)
{
    return answer_sink_interface(this, this, id, out);
}

int CMgcFileLogSink::command(int, void*)
{
    return MGC_E_NOTSUPPORTED;
}

bool CMgcFileLogSink::set_size_limit(uint32_t bytes)
{
    CMgcAutoLock lock(&m_lock);
    // Takes effect at the next write(). With a limit of 0 or 1 no line fits, as even an empty one
    // needs 2 bytes.
    m_limit = bytes;
    return true;
}

int CMgcFileLogSink::set_path(const char* path)
{
    if (path == nullptr) {
        return MGC_E_INVALIDARG;
    }
    CMgcAutoLock lock(&m_lock);
    m_path = path;
    // The next line goes to the new path.
    m_file.close();
    return MGC_OK;
}

int CMgcFileLogSink::write(const char* line)
{
    CMgcAutoLock lock(&m_lock);
    if (!m_file.is_open()) {
        if (!m_file.open(m_path.c_str(), true)) {
            return MGC_E_CANNOTOPEN;
        }
        m_size = m_file.size();
    }
    const size_t length = line != nullptr ? std::strlen(line) : 0;
    // The line and its line end as the file's size counts them.
    const uint64_t needed = static_cast<uint64_t>(length) + 2;
    // A line too long even for an empty file is refused before any rollover, so the older
    // generation is not given up for it.
    if (needed > m_limit) {
        return MGC_E_NOTAVAILABLE;
    }
    // With the default limit of 4194304, a 100-character line needs 102 bytes: at size 4194202 it
    // just fits, at 4194203 the file rolls over first.
    if (needed + m_size > m_limit) {
        m_file.close();
        if (CMgcSysFile::exists(m_path.c_str())) {
            CMgcString backup(m_path);
            backup.append(".bak");
            // The previous backup goes first, to free its name for the rename.
            CMgcSysFile::remove(backup.c_str());
            CMgcSysFile::rename(m_path.c_str(), backup.c_str());
        }
        if (!m_file.open(m_path.c_str(), false)) {
            return MGC_E_CANNOTOPEN;
        }
        m_size = 0;
    }
    // A text-mode line end, as the size accounting counts it.
    m_file.write(line != nullptr ? line : "", length);
    m_file.write("\r\n", 2);
    m_size += needed;
    return MGC_OK;
}

int CMgcNullStdoutLogSink::query_interface(const char* id, void** out)
{
    return answer_sink_interface(this, nullptr, id, out);
}

int CMgcNullStdoutLogSink::command(int, void*)
{
    return MGC_E_NOTSUPPORTED;
}

int CMgcNullFileLogSink::query_interface(const char* id, void** out)
{
    return answer_sink_interface(this, this, id, out);
}

int CMgcNullFileLogSink::command(int, void*)
{
    return MGC_E_NOTSUPPORTED;
}

IMgcLogSink* CMgcStdoutLogSinkFactory::create(const char* name, IMgcLogConfig*)
{
    // The log manager passes a null name on purpose, to obtain the null sink of this type.
    if (name == nullptr) {
        return mgc_null_stdout_sink();
    }
    IMgcLogSink* sink = new (std::nothrow) CMgcStdoutLogSink(name);
    return sink != nullptr ? sink : mgc_null_stdout_sink();
}

IMgcLogSink* CMgcFileLogSinkFactory::create(const char* name, IMgcLogConfig* configuration)
{
    if (name == nullptr) {
        return mgc_null_file_sink();
    }
    CMgcReleasePtr<CMgcFileLogSink> sink(new (std::nothrow) CMgcFileLogSink(name));
    if (!sink) {
        return mgc_null_file_sink();
    }
    // Without a configuration the sink has no path yet; the caller sets one with set_path() before
    // writing.
    if (configuration == nullptr) {
        return sink.release();
    }
    const char* path = configuration->get_text("ExtentionName");
    if (path != nullptr && sink->set_path(path) == MGC_OK) {
        return sink.release();
    }
    return mgc_null_file_sink();
}
