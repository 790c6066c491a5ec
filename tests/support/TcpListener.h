// A one-connection TCP listener on 127.0.0.1 for the tests of raw TCP printer ports.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

namespace qvtest {

// A socket listening for one connection on a free port of 127.0.0.1; its port goes to *port.
inline int ListenOnLoopback(int* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 1);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// A one-connection TCP listener on 127.0.0.1 that keeps every byte it receives.
class Listener {
public:
    Listener()
    {
        fd_ = ListenOnLoopback(&port_);
        thread_ = std::thread([this] {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[65536];
            ssize_t n;
            while ((n = read(c, buf, sizeof buf)) > 0) received_.append(buf, static_cast<size_t>(n));
            reset_ = n < 0 && errno == ECONNRESET;
            close(c);
        });
    }
    ~Listener()
    {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    int Port() const { return port_; }
    const std::string& Received()
    {
        if (thread_.joinable()) thread_.join();
        return received_;
    }
    // Whether the sender ended the connection with a reset rather than an orderly close.
    bool EndedByReset()
    {
        if (thread_.joinable()) thread_.join();
        return reset_;
    }

private:
    int fd_ = -1, port_ = 0;
    std::thread thread_;
    std::string received_;
    bool reset_ = false;
};

// A stand-in printer on 127.0.0.1 that treats the one connection it takes in one way: it reads everything
// and closes, closes at once, reads the first `part` bytes and closes, or holds the connection without reading
// until it is destroyed.
class PrinterEndListener {
public:
    enum Behaviour { kReadAllAndClose, kAcceptAndClose, kReadPartAndClose, kNeverRead };

    explicit PrinterEndListener(Behaviour behaviour, size_t part = 100)
    {
        fd_ = ListenOnLoopback(&port_);
        thread_ = std::thread([this, behaviour, part] {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            if (behaviour == kNeverRead) {
                held_ = c;
                return;
            }
            const size_t limit = behaviour == kReadPartAndClose ? part : behaviour == kAcceptAndClose ? 0 : SIZE_MAX;
            char buf[65536];
            ssize_t n = 1;
            while (received_.size() < limit && (n = read(c, buf, std::min(sizeof buf, limit - received_.size()))) > 0)
                received_.append(buf, static_cast<size_t>(n));
            close(c);
        });
    }
    ~PrinterEndListener()
    {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (held_ >= 0) close(held_);
        close(fd_);
    }
    int Port() const { return port_; }
    // What it read; waits until it has closed the connection (or holds it, unread).
    const std::string& Received()
    {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    int fd_ = -1, port_ = 0, held_ = -1;
    std::thread thread_;
    std::string received_;
};

// Connects to the port, sends "MARK" and closes; false when either fails. A listener takes one connection, so
// it receives the mark alone exactly when no job connected before.
inline bool SendMark(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool sent = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && write(fd, "MARK", 4) == 4;
    close(fd);
    return sent;
}

// A port of 127.0.0.1 that nobody listens on: bound once for its number, then closed.
inline int UnusedLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace qvtest
