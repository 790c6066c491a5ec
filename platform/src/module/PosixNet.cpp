/*
 * Translates name and address lookups between Windows Sockets numbers and the C library's.
 * Constant tables pair each Windows value with its POSIX one, and small helpers walk them in
 * either direction. A lookup maps its arguments in, calls the C library, then maps the result or
 * the error code back. The functions share no mutable state, so they need no order of calls.
 */
#include "module/PosixNet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace qvp::net {

namespace {

struct FlagPair {
    int windows;
    int posix;
};

// Windows and POSIX number these flags differently.
constexpr FlagPair kAddrInfoFlags[] = {
    {0x0001, AI_PASSIVE},   {0x0002, AI_CANONNAME}, {0x0004, AI_NUMERICHOST}, {0x0008, AI_NUMERICSERV},
    {0x0100, AI_ALL},       {0x0400, AI_ADDRCONFIG}, {0x0800, AI_V4MAPPED},
};
constexpr FlagPair kNameInfoFlags[] = {
    {0x01, NI_NOFQDN}, {0x02, NI_NUMERICHOST}, {0x04, NI_NAMEREQD}, {0x08, NI_NUMERICSERV}, {0x10, NI_DGRAM},
};
constexpr FlagPair kFamilies[] = {{0, AF_UNSPEC}, {2, AF_INET}, {23, AF_INET6}};
// getaddrinfo/getnameinfo results and their Winsock codes.
constexpr FlagPair kEaiCodes[] = {
    {11002, EAI_AGAIN}, {10022, EAI_BADFLAGS}, {11003, EAI_FAIL},      {10047, EAI_FAMILY},
    {8, EAI_MEMORY},    {11001, EAI_NONAME},   {10109, EAI_SERVICE},   {10044, EAI_SOCKTYPE},
    {11001, EAI_NODATA}, {11001, EAI_ADDRFAMILY},
};
constexpr int kWsaEinval = 10022, kWsaEfault = 10014, kWsaEafnosupport = 10047, kWsaNoRecovery = 11003;

// Each known bit found in the input is cleared from it, so whatever is left at the end had no
// counterpart and the answer is false. With kAddrInfoFlags, 0x0003 becomes AI_PASSIVE |
// AI_CANONNAME, while 0x0200 stays behind and GetAddrInfo answers 10022.
bool MapFlags(int in, const FlagPair* table, size_t n, bool toPosix, int* out)
{
    *out = 0;
    for (size_t i = 0; i < n; ++i) {
        int from = toPosix ? table[i].windows : table[i].posix;
        int to = toPosix ? table[i].posix : table[i].windows;
        if (in & from) {
            *out |= to;
            in &= ~from;
        }
    }
    return in == 0;
}

// Answers -1 for a family outside the table, which cannot be confused with AF_UNSPEC, since that
// is 0 and valid.
int Family(int value, bool toPosix)
{
    for (const auto& f : kFamilies)
        if ((toPosix ? f.windows : f.posix) == value) return toPosix ? f.posix : f.windows;
    return -1;
}

int EaiToWsa(int code)
{
    // EAI_SYSTEM means the reason lies in errno; it is reported as 11003 without looking there, as
    // is a code the table lacks.
    if (code == EAI_SYSTEM) return kWsaNoRecovery;
    for (const auto& e : kEaiCodes)
        if (e.posix == code) return e.windows;
    return kWsaNoRecovery;
}

}  // namespace

int GetAddrInfo(const char* node, const char* service, int flags, int family, int socktype, int protocol,
                std::vector<AddrEntry>* out)
{
    addrinfo hints{};
    if (!MapFlags(flags, kAddrInfoFlags, std::size(kAddrInfoFlags), true, &hints.ai_flags)) return kWsaEinval;
    hints.ai_family = Family(family, true);
    if (hints.ai_family < 0) return kWsaEafnosupport;
    hints.ai_socktype = socktype;
    hints.ai_protocol = protocol;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(node, service, &hints, &list);
    if (rc != 0) return EaiToWsa(rc);
    // Entries are appended, so whatever the caller's vector already held stays in front of them.
    for (addrinfo* a = list; a; a = a->ai_next) {
        int winFamily = Family(a->ai_family, false);
        // A family without a Windows number cannot be expressed to the caller, so the entry is
        // left out.
        if (winFamily < 0) continue;
        AddrEntry e;
        e.family = winFamily;
        e.socktype = a->ai_socktype;
        e.protocol = a->ai_protocol;
        if (a->ai_canonname) e.canonName = a->ai_canonname;
        // Both layouts agree but for the family's value.
        e.addr.assign(reinterpret_cast<uint8_t*>(a->ai_addr), reinterpret_cast<uint8_t*>(a->ai_addr) + a->ai_addrlen);
        // The family is the first 16-bit field of the address; for IPv6 the copied 10 of Linux is
        // overwritten with 23.
        uint16_t wf = static_cast<uint16_t>(winFamily);
        std::memcpy(e.addr.data(), &wf, sizeof wf);
        out->push_back(std::move(e));
    }
    freeaddrinfo(list);
    return 0;
}

int GetNameInfo(const void* addr, size_t length, char* host, size_t hostLength, char* service, size_t serviceLength,
                int flags)
{
    if (!addr || length < sizeof(uint16_t)) return kWsaEfault;
    uint16_t winFamily;
    std::memcpy(&winFamily, addr, sizeof winFamily);
    int family = Family(winFamily, true);
    sockaddr_storage ss{};
    // An unknown family arrives here as -1 and gets a size of 0, which the next line refuses. The
    // size also bounds the copy into ss, so a longer caller buffer is accepted and its tail
    // ignored.
    size_t need = family == AF_INET ? sizeof(sockaddr_in) : family == AF_INET6 ? sizeof(sockaddr_in6) : 0;
    if (!need || family == AF_UNSPEC) return kWsaEafnosupport;
    if (length < need) return kWsaEfault;
    std::memcpy(&ss, addr, need);
    // The copied bytes still carry the Windows number, which getnameinfo would not recognise for
    // IPv6.
    ss.ss_family = static_cast<sa_family_t>(family);
    int posixFlags = 0;
    if (!MapFlags(flags, kNameInfoFlags, std::size(kNameInfoFlags), true, &posixFlags)) return kWsaEinval;
    int rc = getnameinfo(reinterpret_cast<sockaddr*>(&ss), static_cast<socklen_t>(need), host,
                         static_cast<socklen_t>(hostLength), service, static_cast<socklen_t>(serviceLength), posixFlags);
    // Tested ahead of the table, which has no row for it and would turn a buffer that is too small
    // into 11003.
    if (rc == EAI_OVERFLOW) return kWsaEfault;
    if (rc != 0) return EaiToWsa(rc);
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    if (host && (posixFlags & NI_NUMERICHOST) && family == AF_INET6 && in6->sin6_scope_id != 0) {
        // Windows writes the scope of an IPv6 address as its number, never as an interface's name.
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        int n = std::snprintf(host, hostLength, "%s%%%u", text, static_cast<unsigned>(in6->sin6_scope_id));
        // The rewritten text may be longer than the one getnameinfo fitted in, so the size is
        // checked again; snprintf answers the length it wanted, without the terminator.
        if (n < 0 || static_cast<size_t>(n) >= hostLength) return kWsaEfault;
    }
    return 0;
}

int HostName(char* name, size_t length)
{
    char buffer[256] = {};
    // The last byte is held back and stays zero, so strlen finds an end even if the name was cut.
    if (gethostname(buffer, sizeof buffer - 1) != 0) return kWsaNoRecovery;
    size_t n = std::strlen(buffer);
    if (!name || n + 1 > length) return kWsaEfault;
    std::memcpy(name, buffer, n + 1);
    return 0;
}

int HostByName(const char* name, HostEntry* out)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Fixing one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(name, nullptr, &hints, &list);
    if (rc != 0) return EaiToWsa(rc);
    out->name = list->ai_canonname ? list->ai_canonname : name;
    for (addrinfo* a = list; a; a = a->ai_next) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        const auto* b = reinterpret_cast<const uint8_t*>(&in->sin_addr);
        // The four bytes are copied in memory order, which is network order, so nothing is
        // swapped.
        out->addresses.emplace_back(b, b + 4);
    }
    freeaddrinfo(list);
    return 0;
}

uint32_t InetAddr(const char* text)
{
    in_addr a{};
    if (!text || inet_aton(text, &a) == 0) return 0xffffffffu;
    return a.s_addr;
}

}  // namespace qvp::net
