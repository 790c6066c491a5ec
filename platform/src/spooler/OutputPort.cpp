#include "spooler/OutputPort.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <optional>

#include "qvplatform/Platform.h"
#include "win/error.h"

namespace qvp::spooler {

namespace {

struct TcpTarget {
    std::string host;
    std::string port;
};

// "host:port" or "[address]:port"; a one-letter host is a drive letter, not a printer.
std::optional<TcpTarget> ParseTcp(const std::string& s)
{
    size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon + 1 >= s.size()) return std::nullopt;
    std::string port = s.substr(colon + 1);
    if (port.size() > 5) return std::nullopt;
    for (char c : port)
        if (c < '0' || c > '9') return std::nullopt;
    long n = std::strtol(port.c_str(), nullptr, 10);
    if (n < 1 || n > 65535) return std::nullopt;
    std::string host = s.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        return TcpTarget{host, port};
    }
    if (host.size() < 2) return std::nullopt;
    for (char c : host)
        if (c == ':' || c == '\\' || c == '/' || c == ' ') return std::nullopt;
    return TcpTarget{host, port};
}

DWORD FromErrno(int e)
{
    switch (e) {
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOSPC: return ERROR_DISK_FULL;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case ENETUNREACH: return ERROR_NETWORK_UNREACHABLE;
    case EHOSTUNREACH: return ERROR_HOST_UNREACHABLE;
    case ETIMEDOUT:
    case EAGAIN: return ERROR_TIMEOUT;
    case EPIPE:
    case ECONNRESET: return ERROR_NETNAME_DELETED;
    default: return ERROR_WRITE_FAULT;
    }
}

// A file target: the bytes go to a hidden file beside it, renamed over it when the document ends.
class FilePort : public OutputPort {
public:
    static std::unique_ptr<OutputPort> Open(const std::string& path, DWORD* error)
    {
        std::string tmpl = path + ".qvjob-XXXXXX";
        int fd = mkstemp(tmpl.data());
        if (fd < 0) {
            *error = FromErrno(errno);
            return nullptr;
        }
        fchmod(fd, 0644);
        auto port = std::unique_ptr<FilePort>(new FilePort);
        port->fd_ = fd;
        port->temp_ = tmpl;
        port->path_ = path;
        return port;
    }
    ~FilePort() override { Abort(); }

    bool Write(const void* data, size_t size, DWORD* error) override
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = ::write(fd_, p, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                *error = FromErrno(errno);
                return false;
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    bool Finish(DWORD* error) override
    {
        int fd = fd_;
        fd_ = -1;
        if (fsync(fd) != 0 || close(fd) != 0 || rename(temp_.c_str(), path_.c_str()) != 0) {
            *error = FromErrno(errno);
            unlink(temp_.c_str());
            temp_.clear();
            return false;
        }
        temp_.clear();
        return true;
    }

    void Abort() override
    {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (!temp_.empty()) unlink(temp_.c_str());
        temp_.clear();
    }

    std::string TempFile() const override { return temp_; }

private:
    int fd_ = -1;
    std::string temp_, path_;
};

// A raw TCP target: connected on the first bytes (or at the end of an empty document), the bytes sent
// in order. Connecting and sending wait at most "spooler.tcp.timeout" seconds (default 30).
class TcpPort : public OutputPort {
public:
    explicit TcpPort(TcpTarget target) : target_(std::move(target)) {}
    ~TcpPort() override { Abort(); }

    bool Write(const void* data, size_t size, DWORD* error) override
    {
        if (fd_ < 0 && !Connect(error)) return false;
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                *error = FromErrno(errno);
                return false;
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    bool Finish(DWORD* error) override
    {
        if (fd_ < 0 && !Connect(error)) return false;
        // Half-close so the printer sees the end of the job, then wait for it to close its side.
        shutdown(fd_, SHUT_WR);
        char sink[256];
        while (recv(fd_, sink, sizeof sink, 0) > 0) {
        }
        close(fd_);
        fd_ = -1;
        return true;
    }

    // The bytes already sent cannot be taken back; the connection is reset rather than closed in order, so
    // that the printer sees a broken job instead of a whole one that merely ends early.
    void Abort() override
    {
        if (fd_ >= 0) {
            linger reset{1, 0};
            setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(fd_);
        }
        fd_ = -1;
    }

private:
    bool Connect(DWORD* error)
    {
        long seconds = 30;
        if (auto v = GetSetting("spooler.tcp.timeout")) seconds = std::max(1L, std::strtol(v->c_str(), nullptr, 10));
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* list = nullptr;
        if (getaddrinfo(target_.host.c_str(), target_.port.c_str(), &hints, &list) != 0) {
            *error = ERROR_BAD_NET_NAME;
            return false;
        }
        int lastErrno = ECONNREFUSED;
        for (addrinfo* a = list; a; a = a->ai_next) {
            int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                lastErrno = errno;
                continue;
            }
            timeval tv{seconds, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
                fd_ = fd;
                break;
            }
            lastErrno = errno == EINPROGRESS ? ETIMEDOUT : errno;
            close(fd);
        }
        freeaddrinfo(list);
        if (fd_ < 0) {
            *error = FromErrno(lastErrno);
            return false;
        }
        return true;
    }

    TcpTarget target_;
    int fd_ = -1;
};

}  // namespace

bool OutputPort::IsValidPortName(const std::u16string& port)
{
    if (port.empty()) return false;
    if (ParseTcp(ToUtf8(port))) return true;
    return !MapPath(port).empty();
}

std::unique_ptr<OutputPort> OutputPort::Open(const std::u16string& target, DWORD* error)
{
    if (auto tcp = ParseTcp(ToUtf8(target))) return std::make_unique<TcpPort>(*tcp);
    std::string path = MapPath(target);
    if (path.empty()) {
        *error = ERROR_INVALID_NAME;
        return nullptr;
    }
    return FilePort::Open(path, error);
}

}  // namespace qvp::spooler
