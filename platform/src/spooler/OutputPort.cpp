#include "spooler/OutputPort.h"

#include <fcntl.h>
#include <linux/tcp.h>  // tcp_info with the acknowledged byte count
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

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

// The state Linux reports in tcp_info for a connection that has ended (reset, or closed on both sides).
constexpr uint8_t kTcpClosed = 7;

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

constexpr size_t kPieceBytes = size_t{256} << 10;

// The gathering buffer of the last file job that ended, kept for the next one: a job that takes it allocates
// nothing and faults in no fresh pages while it writes (this machine took longer for the 64 faults of a fresh
// piece than for the writes the piece gathers), and the job before it gave nothing back to the system.
std::atomic<char*> g_sparePiece{nullptr};

// A piece whose pages are all in place: a fresh one is touched whole when it is made, with the job's first
// bytes, not page by page while the job's later blocks arrive. Null when there is no memory for one.
std::unique_ptr<char[]> TakePiece()
{
    if (char* spare = g_sparePiece.exchange(nullptr)) return std::unique_ptr<char[]>(spare);
    std::unique_ptr<char[]> piece(new (std::nothrow) char[kPieceBytes]);
    if (piece) std::memset(piece.get(), 0, kPieceBytes);
    return piece;
}

// Keeps the piece for the next job, unless one is kept already.
void ReturnPiece(std::unique_ptr<char[]> piece)
{
    char* expected = nullptr;
    if (piece && g_sparePiece.compare_exchange_strong(expected, piece.get())) (void)piece.release();
}

// A file target: the bytes go to a hidden file beside it, renamed over it when the document ends. As Windows'
// local port, the job is delivered once the system has taken its bytes: a failed write or close fails it, and
// the system writes the file to the disk in its own time. With "spooler.file.durable" = "1" the job is
// delivered only once the file is on the disk (see StartWriteBack), at the cost of waiting for the disk: on
// this machine about 1.5 ms a megabyte, a third of the print of a full-page photograph.
class FilePort : public OutputPort {
public:
    static std::unique_ptr<OutputPort> Open(const std::string& path, DWORD* error)
    {
        // mkstemp makes the file readable and writable by its owner only, which it stays once renamed over
        // the target: the job's bytes may carry pass codes and account data.
        std::string tmpl = path + ".qvjob-XXXXXX";
        int fd = mkstemp(tmpl.data());
        if (fd < 0) {
            *error = FromErrno(errno);
            return nullptr;
        }
        auto port = std::unique_ptr<FilePort>(new FilePort);
        port->fd_ = fd;
        port->temp_ = tmpl;
        port->path_ = path;
        const std::optional<std::string> durable = GetSetting("spooler.file.durable");
        port->durable_ = durable && *durable == "1";
        return port;
    }
    ~FilePort() override { Abort(); }

    // The bytes are gathered into pieces that end where the file reaches a multiple of kPieceBytes: the file
    // system takes such aligned writes at a fraction of the cost of many small or unaligned ones (a driver
    // sends a few kilobytes at a time, an image escape 65,280 bytes at unaligned places). A block that reaches
    // the end of the piece under way is not copied there: the waiting bytes, the block's part up to that end
    // and the whole pieces behind it go to the system in one gathering write, straight from the block; only
    // the rest of the block, shorter than a piece, is copied to wait. A failure to write fails the call that
    // sends the bytes, or Finish for bytes that waited; the job fails with it, and the target never sees a
    // part of it. From kGatherLimit bytes on, the blocks go out as they come: on this machine large writes
    // into a file that had grown to several hundred megabytes were at times many times slower than small ones.
    bool Write(const void* data, size_t size, DWORD* error) override
    {
        const char* p = static_cast<const char*>(data);
        if (written_ + filled_ >= kGatherLimit) return WriteBehindPiece(p, size, error);
        const size_t room = kPieceBytes - static_cast<size_t>((written_ + filled_) % kPieceBytes);
        if (size >= room) {
            const size_t n = room + (size - room) / kPieceBytes * kPieceBytes;
            if (!WriteBehindPiece(p, n, error)) return false;
            p += n;
            size -= n;
        }
        if (size == 0) return true;
        // What is left fits the piece under way.
        if (!piece_) {
            piece_ = TakePiece();
            if (!piece_) return WriteAll(p, size, error);  // no memory for a piece: the block goes as it is
        }
        std::memcpy(piece_.get() + filled_, p, size);
        filled_ += size;
        return true;
    }

    bool Finish(DWORD* error) override
    {
        if (!WritePiece(error)) {
            Abort();
            return false;
        }
        int fd = fd_;
        fd_ = -1;
        int code = EndSyncRounds();
        if (code == 0 && durable_ && fsync(fd) != 0) code = errno;
        if (close(fd) != 0 && code == 0) code = errno;
        if (code == 0 && rename(temp_.c_str(), path_.c_str()) != 0) code = errno;
        if (code != 0) {
            Fail(code, error);
            unlink(temp_.c_str());
            temp_.clear();
            return false;
        }
        temp_.clear();
        return true;
    }

    void Abort() override
    {
        filled_ = 0;
        ReturnPiece(std::move(piece_));
        EndSyncRounds();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (!temp_.empty()) unlink(temp_.c_str());
        temp_.clear();
    }

    std::string TempFile() const override { return temp_; }
    std::string FailureStatus() const override { return status_; }

private:
    static constexpr uint64_t kGatherLimit = uint64_t{256} << 20;
    static_assert(kGatherLimit % kPieceBytes == 0);
    static constexpr uint64_t kWriteBackStep = uint64_t{4} << 20;

    // Hands the bytes of `iov` to the system in order, going on after short writes.
    bool WriteAll(iovec* iov, int count, DWORD* error)
    {
        while (count > 0) {
            if (iov->iov_len == 0) {
                ++iov, --count;
                continue;
            }
            ssize_t n = ::writev(fd_, iov, count);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Fail(errno, error);
            }
            written_ += static_cast<uint64_t>(n);
            StartWriteBack();
            for (auto left = static_cast<size_t>(n); left > 0;) {
                const size_t taken = std::min(left, iov->iov_len);
                iov->iov_base = static_cast<char*>(iov->iov_base) + taken;
                iov->iov_len -= taken;
                left -= taken;
                if (iov->iov_len == 0) ++iov, --count;
            }
        }
        return true;
    }
    // A durable port's Finish waits for the file to reach the disk (fsync), so that a job counts as delivered
    // only when it is durable and a failed write-back fails it. Left to the end, that wait covers the whole
    // file, most of it the disk's cache flush, which starting the write-back early does not shorten. So every
    // kWriteBackStep bytes the system is asked to start writing what the file holds so far, and a thread of
    // the port makes it durable (fdatasync) while the job goes on, unless the previous round is still under
    // way; Finish then waits for that round and for the tail and the file's metadata. A failure of a round
    // fails the job at Finish as a failed fsync does (the system reports a write-back error only once). No
    // thread to be had: Finish's fsync does it all.
    void StartWriteBack()
    {
        if (!durable_ || written_ - writeBackFrom_ < kWriteBackStep) return;
        (void)sync_file_range(fd_, static_cast<off64_t>(writeBackFrom_),
                              static_cast<off64_t>(written_ - writeBackFrom_), SYNC_FILE_RANGE_WRITE);
        writeBackFrom_ = written_;
        if (syncing_.load(std::memory_order_acquire)) return;
        if (syncer_.joinable()) syncer_.join();
        syncing_.store(true, std::memory_order_relaxed);
        try {
            syncer_ = std::thread([this, fd = fd_] {
                if (fdatasync(fd) != 0) {
                    int expected = 0;
                    syncFailure_.compare_exchange_strong(expected, errno);
                }
                syncing_.store(false, std::memory_order_release);
            });
        } catch (const std::system_error&) {
            syncing_.store(false, std::memory_order_relaxed);
        }
    }
    // Waits for the round under way; the error of a failed round, or 0.
    int EndSyncRounds()
    {
        if (syncer_.joinable()) syncer_.join();
        return syncFailure_.load();
    }
    bool WriteAll(const char* p, size_t size, DWORD* error)
    {
        iovec iov{const_cast<char*>(p), size};
        return WriteAll(&iov, 1, error);
    }
    // Writes the bytes that wait followed by `size` bytes at `p`; the waiting bytes are dropped whatever
    // happened, a failed job has no use for them.
    bool WriteBehindPiece(const char* p, size_t size, DWORD* error)
    {
        iovec iov[2] = {{piece_.get(), filled_}, {const_cast<char*>(p), size}};
        filled_ = 0;
        return WriteAll(iov, 2, error);
    }
    bool WritePiece(DWORD* error) { return WriteBehindPiece(nullptr, 0, error); }

    // The output file is only replaced whole: on failure it keeps what it held before.
    bool Fail(int code, DWORD* error)
    {
        *error = FromErrno(code);
        status_ = "the output file could not be written (" + std::string(std::strerror(code)) +
                  "); nothing of the job reached it";
        return false;
    }

    int fd_ = -1;
    bool durable_ = false;  // "spooler.file.durable"
    std::string temp_, path_, status_;
    std::unique_ptr<char[]> piece_;  // kPieceBytes once the first block was gathered
    size_t filled_ = 0;              // bytes waiting in piece_
    uint64_t written_ = 0;           // bytes in the file
    uint64_t writeBackFrom_ = 0;     // where the bytes start whose write-back was not asked for
    std::thread syncer_;             // the last round making the file durable
    std::atomic<bool> syncing_{false};
    std::atomic<int> syncFailure_{0};  // errno of the first failed round
};

// A raw TCP target: connected on the first bytes (or at the end of an empty document), the bytes sent
// in order. Connecting, sending and waiting for the printer's end wait at most "spooler.tcp.timeout" seconds
// (default 30). The document is delivered only when the printer has acknowledged every byte and then ended
// the connection in order; anything else fails, with a status that says how much the printer took.
class TcpPort : public OutputPort {
public:
    explicit TcpPort(TcpTarget target) : target_(std::move(target))
    {
        if (auto v = GetSetting("spooler.tcp.timeout")) seconds_ = std::max(1L, std::strtol(v->c_str(), nullptr, 10));
    }
    ~TcpPort() override { Abort(); }

    bool Write(const void* data, size_t size, DWORD* error) override
    {
        if (fd_ < 0 && !Connect(error)) return false;
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Fail(errno, error);
            }
            p += n;
            size -= static_cast<size_t>(n);
            sent_ += static_cast<uint64_t>(n);
        }
        return true;
    }

    bool Finish(DWORD* error) override
    {
        if (fd_ < 0 && !Connect(error)) return false;
        // Half-close so the printer sees the end of the job, then wait for it to close its side: a reset or
        // any other receive error instead of that orderly end means the printer did not take the job whole.
        shutdown(fd_, SHUT_WR);
        char sink[256];
        for (;;) {
            ssize_t n = recv(fd_, sink, sizeof sink, 0);
            if (n > 0) continue;
            if (n == 0) break;
            if (errno == EINTR) continue;
            return Fail(errno, error);
        }
        if (!AwaitAcknowledged(error)) return false;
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

    std::string FailureStatus() const override { return status_; }

private:
    bool Connect(DWORD* error)
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* list = nullptr;
        if (getaddrinfo(target_.host.c_str(), target_.port.c_str(), &hints, &list) != 0) {
            *error = ERROR_BAD_NET_NAME;
            status_ = "the printer's address \"" + target_.host + "\" is not known; nothing was sent";
            return false;
        }
        int lastErrno = ECONNREFUSED;
        for (addrinfo* a = list; a; a = a->ai_next) {
            int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                lastErrno = errno;
                continue;
            }
            timeval tv{seconds_, 0};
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
            switch (lastErrno) {
            case ECONNREFUSED: status_ = "the printer at " + Address() + " refused the connection"; break;
            case EAGAIN:
            case ETIMEDOUT:
                status_ = "the printer at " + Address() + " did not answer within " + std::to_string(seconds_) + " s";
                break;
            default:
                status_ = "the printer at " + Address() + " cannot be reached (" + std::strerror(lastErrno) + ")";
            }
            status_ += "; nothing was sent";
            return false;
        }
        // The connection's own SYN counts in the acknowledged bytes; what is acknowledged beyond it is data.
        ackBase_ = AcknowledgedRaw().value_or(1);
        return true;
    }

    // Everything the peer's end acknowledged so far, the SYN included; nothing when the system cannot tell.
    std::optional<uint64_t> AcknowledgedRaw() const
    {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
            length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
            return std::nullopt;
        return info.tcpi_bytes_acked;
    }

    // The job's bytes that the printer acknowledged: it holds them, though it may still drop them unread.
    std::optional<uint64_t> Acknowledged() const
    {
        auto raw = AcknowledgedRaw();
        if (!raw) return std::nullopt;
        return std::min(*raw > ackBase_ ? *raw - ackBase_ : 0, sent_);
    }

    // An orderly end may still come before the printer's answer to bytes it never read: a printer that
    // closed first resets them after its end. The job is delivered once every byte is acknowledged; the
    // wait is short, since a printer's end normally acknowledges everything itself.
    bool AwaitAcknowledged(DWORD* error)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            int pending = 0;
            socklen_t length = sizeof pending;
            if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending != 0)
                return Fail(pending, error);
            const auto acked = Acknowledged();
            if (!acked || *acked >= sent_) return true;
            tcp_info info{};
            length = sizeof info;
            if (getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == kTcpClosed)
                return Fail(ECONNRESET, error);
            if (std::chrono::steady_clock::now() >= deadline) return Fail(ETIMEDOUT, error);
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }

    // The printer as its port names it: "host:port", an IPv6 address in brackets.
    std::string Address() const
    {
        const bool v6 = target_.host.find(':') != std::string::npos;
        return (v6 ? "[" + target_.host + "]" : target_.host) + ":" + target_.port;
    }

    const char* Were() const { return sent_ == 1 ? " was" : " were"; }

    // Records why the job failed, as the port saw it, with how much of the job the printer acknowledged (it holds
    // those bytes, though it may have dropped them unread); always false.
    bool Fail(int code, DWORD* error)
    {
        *error = FromErrno(code);
        const auto acked = Acknowledged();
        const std::string sent = std::to_string(sent_) + (sent_ == 1 ? " byte" : " bytes");
        const std::string took = acked ? std::to_string(*acked) + (*acked == 1 ? " byte" : " bytes") : std::string();
        switch (code) {
        case ECONNRESET:
        case EPIPE:
            if (sent_ == 0)
                status_ = "the printer at " + Address() + " closed the connection before anything was sent";
            else if (acked)
                status_ = "the printer closed the connection after " + took + " (of the " + sent + " sent to " +
                          Address() + ")";
            else status_ = "the printer at " + Address() + " closed the connection; " + sent + Were() + " sent";
            return false;
        case EAGAIN:
        case ETIMEDOUT:
            status_ = "the printer at " + Address() + " did not answer within " + std::to_string(seconds_) + " s";
            break;
        default: status_ = "the connection to the printer at " + Address() + " failed (" + std::strerror(code) + ")";
        }
        if (sent_ == 0) status_ += "; nothing was sent";
        else if (acked) status_ += "; it acknowledged " + std::to_string(*acked) + " of the " + sent + " sent";
        else status_ += "; " + sent + Were() + " sent";
        return false;
    }

    TcpTarget target_;
    long seconds_ = 30;
    int fd_ = -1;
    uint64_t sent_ = 0;     // bytes handed to the connection
    uint64_t ackBase_ = 1;  // the acknowledged count right after connecting
    std::string status_;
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
