#include "ini/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "file/FileInternal.h"
#include "qvplatform/Platform.h"
#include "text/CodePages.h"
#include "win/text.h"

namespace qvp::ini {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

Line IniFile::ParseLine(const std::u16string& raw)
{
    Line line;
    line.raw = raw;
    std::u16string_view t = Trim(raw);
    if (t.empty()) return line;
    if (t[0] == u'[') {
        size_t close = t.rfind(u']');
        if (close != std::u16string_view::npos) {
            line.kind = Line::Section;
            line.name = std::u16string(t.substr(1, close - 1));
            return line;
        }
    }
    if (t[0] == u';') {
        line.kind = Line::Comment;
        return line;
    }
    line.kind = Line::Key;
    size_t eq = t.find(u'=');
    if (eq == std::u16string_view::npos) {
        line.name = std::u16string(t);
        return line;
    }
    line.name = std::u16string(Trim(t.substr(0, eq)));
    line.value = std::u16string(Trim(t.substr(eq + 1)));
    line.hasValue = true;
    return line;
}

void IniFile::Parse(const std::string& bytes)
{
    std::u16string text;
    auto b = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t n = bytes.size();
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding = Encoding::Utf16Le;
        for (size_t i = 2; i + 1 < n; i += 2) text += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        encoding = Encoding::Utf16Be;
        for (size_t i = 2; i + 1 < n; i += 2) text += static_cast<char16_t>((b[i] << 8) | b[i + 1]);
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding = Encoding::Utf8;
        text = ToUtf16(bytes.substr(3));
    } else {
        encoding = Encoding::Ansi;
        text = text::AnsiToWide(bytes, 0);
    }
    lines.clear();
    size_t crlf = 0, lf = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        bool last = end == std::u16string::npos;
        std::u16string raw = text.substr(start, last ? std::u16string::npos : end - start);
        if (!last) {
            if (!raw.empty() && raw.back() == u'\r') {
                raw.pop_back();
                ++crlf;
            } else {
                ++lf;
            }
        }
        lines.push_back(ParseLine(raw));
        if (last) break;
        start = end + 1;
    }
    endsWithNewline = text.empty() || text.back() == u'\n';
    newline = lf > crlf ? u"\n" : u"\r\n";
}

std::string IniFile::Serialize() const
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i].raw;
        if (i + 1 < lines.size() || endsWithNewline) text += newline;
    }
    std::string out;
    switch (encoding) {
    case Encoding::Utf16Le:
        out = "\xFF\xFE";
        for (char16_t c : text) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        break;
    case Encoding::Utf16Be:
        out = "\xFE\xFF";
        for (char16_t c : text) {
            out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
        break;
    case Encoding::Utf8:
        out = "\xEF\xBB\xBF" + ToUtf8(text);
        break;
    case Encoding::Ansi:
        out = text::WideToAnsi(text, 0);
        break;
    }
    return out;
}

int IniFile::FindSection(std::u16string_view name) const
{
    name = Trim(name);
    if (name.empty()) return -1;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Section && text::EqualsNoCase(lines[i].name, name)) return static_cast<int>(i);
    return -1;
}

size_t IniFile::SectionEnd(size_t header) const
{
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::Section) ++i;
    return i;
}

int IniFile::FindKey(size_t header, std::u16string_view name) const
{
    name = Trim(name);
    size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
        if (lines[i].kind == Line::Key && text::EqualsNoCase(lines[i].name, name)) return static_cast<int>(i);
    return -1;
}

namespace {
// Where a new key goes: after the section's last non-blank line, so that blank lines that separate it
// from the next section stay after it.
size_t InsertionPoint(const IniFile& f, size_t header)
{
    size_t end = f.SectionEnd(header);
    size_t at = end;
    while (at > header + 1 && f.lines[at - 1].kind == Line::Blank) --at;
    return at;
}

Line KeyLine(std::u16string_view key, std::u16string_view value)
{
    return IniFile::ParseLine(std::u16string(key) + u"=" + std::u16string(value));
}
}  // namespace

bool IniFile::SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    section = Trim(section);
    key = Trim(key);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    int header = FindSection(section);
    if (header < 0) {
        Line head = ParseLine(u"[" + std::u16string(section) + u"]");
        lines.push_back(head);
        lines.push_back(KeyLine(key, value));
        return true;
    }
    int k = FindKey(static_cast<size_t>(header), key);
    if (k >= 0) {
        Line& line = lines[static_cast<size_t>(k)];
        if (line.hasValue && line.value == Trim(value)) return false;
        line = KeyLine(line.name, value);  // the key keeps the spelling it has in the file
        return true;
    }
    lines.insert(lines.begin() + static_cast<long>(InsertionPoint(*this, static_cast<size_t>(header))),
                 KeyLine(key, value));
    return true;
}

bool IniFile::DeleteKey(std::u16string_view section, std::u16string_view key)
{
    int header = FindSection(section);
    if (header < 0) return false;
    int k = FindKey(static_cast<size_t>(header), key);
    if (k < 0) return false;
    lines.erase(lines.begin() + k);
    return true;
}

bool IniFile::DeleteSection(std::u16string_view section)
{
    int header = FindSection(section);
    if (header < 0) return false;
    size_t end = SectionEnd(static_cast<size_t>(header));
    lines.erase(lines.begin() + header, lines.begin() + static_cast<long>(end));
    return true;
}

bool IniFile::ReplaceSection(std::u16string_view section,
                             const std::vector<std::pair<std::u16string, std::u16string>>& keys)
{
    int header = FindSection(section);
    std::vector<Line> body;
    for (const auto& kv : keys) body.push_back(KeyLine(Trim(kv.first), Trim(kv.second)));
    if (header < 0) {
        if (body.empty()) return false;
        lines.push_back(ParseLine(u"[" + std::u16string(Trim(section)) + u"]"));
        lines.insert(lines.end(), body.begin(), body.end());
        return true;
    }
    size_t first = static_cast<size_t>(header) + 1;
    size_t end = InsertionPoint(*this, static_cast<size_t>(header));
    lines.erase(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(end));
    lines.insert(lines.begin() + static_cast<long>(first), body.begin(), body.end());
    return true;
}

namespace {
// Reads the file into out directly, sized for the length it had when opened and grown should it have
// grown since; every read is a profile call, so no buffer is copied twice.
bool ReadAll(int fd, size_t expected, std::string& out)
{
    size_t used = 0;
    out.resize(expected + 1);
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        ssize_t n = read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            out.resize(used);
            return true;
        }
        used += static_cast<size_t>(n);
    }
}
}  // namespace

namespace {
// What identifies one state of a file: a write in place changes its size or change time, a write by
// rename its inode, and a change of the ANSI code page the text its bytes decode to.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    UINT codePage = 0;

    bool operator==(const FileState& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec && codePage == o.codePage;
    }
};

FileState StateOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, GetACP()};
}

// A file's time stamps advance in steps of the file system (a clock tick, up to two seconds on some), so
// two writes within one step of each other can leave the same size and times. A state whose change time
// lies this close to the moment it was read may yet be followed by such a write: it identifies the
// contents only together with the bytes themselves.
constexpr time_t kStampStepSeconds = 2;

// The profile files this process read last, parsed. The few files a program reads its settings from are
// read again and again; a larger file is not kept, and the oldest of too many is let go.
class ParsedFiles {
public:
    static constexpr size_t kMaxFiles = 8;
    static constexpr size_t kMaxBytes = 1 << 20;

    // The kept file, if its state on disk is still the one it was read in and that state is old enough to
    // say so alone.
    std::shared_ptr<const IniFile> Find(const std::string& path, const FileState& state)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry* e = Lookup(path);
        return e && e->settled && e->state == state ? e->parsed : nullptr;
    }

    // The parse of these bytes, the kept one when the kept bytes are the same; keeps it with its state.
    std::shared_ptr<const IniFile> Parse(const std::string& path, const FileState& state, bool settled,
                                         std::string&& bytes)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Entry* e = Lookup(path);
            if (e && e->state.codePage == state.codePage && e->bytes == bytes) {
                e->state = state;
                e->settled = settled;
                return e->parsed;
            }
        }
        auto parsed = std::make_shared<IniFile>();
        parsed->Parse(bytes);
        if (bytes.size() > kMaxBytes) return parsed;
        std::lock_guard<std::mutex> lock(mutex_);
        Entry* e = Lookup(path);
        if (!e) {
            if (entries_.size() == kMaxFiles) entries_.erase(entries_.begin());
            entries_.emplace_back();
            e = &entries_.back();
            e->path = path;
        }
        e->state = state;
        e->settled = settled;
        e->bytes = std::move(bytes);
        e->parsed = parsed;
        return parsed;
    }

    void Forget(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->path == path) {
                entries_.erase(it);
                return;
            }
        }
    }

private:
    struct Entry {
        std::string path;
        FileState state;
        bool settled = false;
        std::string bytes;
        std::shared_ptr<const IniFile> parsed;
    };

    // The entry of the path, moved to the end (the most recently used).
    Entry* Lookup(const std::string& path)
    {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].path != path) continue;
            if (i + 1 != entries_.size()) {
                Entry e = std::move(entries_[i]);
                entries_.erase(entries_.begin() + static_cast<long>(i));
                entries_.push_back(std::move(e));
            }
            return &entries_.back();
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

ParsedFiles& Parsed()
{
    static ParsedFiles* files = new ParsedFiles;  // never destroyed: profile calls may run at exit
    return *files;
}
}  // namespace

std::shared_ptr<const IniFile> Load(const std::string& hostPath)
{
    // Taken before the file is looked at: a write after this moment has a later change time.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st;
    if (stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (auto kept = Parsed().Find(hostPath, StateOf(st))) return kept;
    }
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::string bytes;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, static_cast<size_t>(st.st_size), bytes);
    int err = errno;
    close(fd);
    if (!ok) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : err;
        return nullptr;
    }
    bool settled = st.st_ctim.tv_sec < now.tv_sec - kStampStepSeconds;
    return Parsed().Parse(hostPath, StateOf(st), settled, std::move(bytes));
}

namespace {
// Closes a descriptor when it goes out of scope; closing the folder's descriptor releases its lock.
class ScopedFd {
public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd()
    {
        if (fd_ >= 0) close(fd_);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

bool WriteAll(int fd, const std::string& data)
{
    for (size_t off = 0; off < data.size();) {
        ssize_t n = write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool Modify(const std::string& hostPath, bool create, const std::function<bool(IniFile&)>& change)
{
    auto slash = hostPath.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
    std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    // The new contents are written to this hidden file and renamed over the file, so that a reader or
    // a crash sees either the old or the new file. Only the holder of the folder's lock writes it, so
    // one fixed name serves every writer, and one left by a writer that was killed is replaced by the
    // next write.
    std::string tmp = folder + "/." + name + ".qvini-new";

    // Writers of any file in the folder, in any process, take turns on a lock of the folder itself: the
    // file cannot carry the lock, because each write replaces it with a new file. A writer waits for its
    // turn as long as it takes; the lock goes with the descriptor, so a killed writer releases it.
    ScopedFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) {
        file::SetErrorFromErrno(errno == ENOTDIR ? ENOENT : errno, hostPath);
        return false;
    }
    while (flock(dir.Get(), LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        file::SetErrorFromErrno(errno, hostPath);
        return false;
    }
    if (unlink(tmp.c_str()) != 0 && errno != ENOENT) {
        file::SetErrorFromErrno(errno, hostPath);
        return false;
    }

    IniFile ini;
    mode_t mode = 0666;  // a new file: what the umask leaves of it
    bool exists = false;
    {
        ScopedFd in(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.Get() < 0 && errno != ENOENT) {
            file::SetErrorFromErrno(errno, hostPath);
            return false;
        }
        if (in.Get() >= 0) {
            struct stat st;
            if (fstat(in.Get(), &st) != 0) {
                file::SetErrorFromErrno(errno, hostPath);
                return false;
            }
            if (!S_ISREG(st.st_mode)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return false;
            }
            std::string bytes;
            if (!ReadAll(in.Get(), static_cast<size_t>(st.st_size), bytes)) {
                file::SetErrorFromErrno(errno, hostPath);
                return false;
            }
            ini.Parse(bytes);
            mode = st.st_mode & 07777;
            exists = true;
        }
    }
    if (!exists && !create) return true;  // nothing to change in a file that is not there
    if (!change(ini)) return true;        // nothing to write (and no empty file made)

    std::string data = ini.Serialize();
    bool ok;
    int err = 0;
    {
        ScopedFd out(open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        ok = out.Get() >= 0 && (!exists || fchmod(out.Get(), mode) == 0) && WriteAll(out.Get(), data) &&
             fsync(out.Get()) == 0;
        if (!ok) err = errno;
    }
    if (ok && rename(tmp.c_str(), hostPath.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        file::SetErrorFromErrno(err, hostPath);
        return false;
    }
    Parsed().Forget(hostPath);
    return true;
}

}  // namespace qvp::ini
