// An agent in the test process for what a real agent will not do on request (tooBig, duplicated and
// foreign answers): a UDP socket on 127.0.0.1 and a handler that sees every datagram.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace snmptest {

class UdpSocket {
public:
    UdpSocket()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~UdpSocket() { ::close(fd_); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int Port() const { return port_; }
    void SendTo(const std::vector<uint8_t>& bytes, int port) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    // One datagram within the wait, with the sender's port; false when none came.
    bool Receive(std::vector<uint8_t>* bytes, int* fromPort, int waitMs) const
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1) return false;
        uint8_t buffer[4096];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        ssize_t n = ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return false;
        bytes->assign(buffer, buffer + n);
        *fromPort = ntohs(from.sin_port);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Serves datagrams on its own thread until destroyed. The handler gets the request and the port of the
// one who sent it, and answers through the agent's socket (or any other).
class FakeAgent {
public:
    using Handler = std::function<void(const std::vector<uint8_t>& request, int fromPort, FakeAgent& agent)>;

    explicit FakeAgent(Handler handler) : handler_(std::move(handler))
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                std::vector<uint8_t> request;
                int from = 0;
                if (socket_.Receive(&request, &from, 20)) {
                    ++requests_;
                    handler_(request, from, *this);
                }
            }
        });
    }
    ~FakeAgent()
    {
        stop_ = true;
        thread_.join();
    }
    int Port() const { return socket_.Port(); }
    const UdpSocket& Socket() const { return socket_; }
    int Requests() const { return requests_; }

private:
    UdpSocket socket_;
    Handler handler_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace snmptest
