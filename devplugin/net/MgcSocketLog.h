// The network layer's log: every line of the socket tables and the datagram socket goes to the logger
// named "socket", bound on first write.
#pragma once

#include <cstdint>

void mgc_socket_log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes "[name] enter." at level 16 now and "[name] exit." when it goes out of scope.
class CMgcSocketTrace {
public:
    explicit CMgcSocketTrace(const char* name);
    ~CMgcSocketTrace();
    CMgcSocketTrace(const CMgcSocketTrace&) = delete;
    CMgcSocketTrace& operator=(const CMgcSocketTrace&) = delete;

private:
    const char* m_name;
};
