/*
 * Finds this computer's own IPv4 or IPv6 address by looking up its host name through Winsock,
 * which is loaded at run time for each call. A SocketsLibrary in an inner block holds the library
 * and the started Winsock, so whatever Winsock returns must be copied or freed before that block
 * ends. Both lookups walk the addresses found, keep a link-local one as a fallback and pass over
 * the loopback address. They leave through Finish, which turns a status code into the outputs and
 * the return value.
 */
#include "framework/util/LocalHost.h"

#include <cstring>

#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "win/module.h"
#include "win/winsock.h"

namespace Qvpf {

namespace {

// The exports the lookups take from "Ws2_32", with Windows' signatures.
using WSAStartupFn = int (*)(WORD, LPWSADATA);
using WSACleanupFn = int (*)();
using GetHostNameFn = int (*)(char*, int);
using GetHostByNameFn = HOSTENT* (*)(const char*);
using InetNtoaFn = char* (*)(IN_ADDR);
using InetAddrFn = ULONG (*)(const char*);
using GetAddrInfoFn = INT (*)(PCSTR, PCSTR, const ADDRINFOA*, PADDRINFOA*);
using FreeAddrInfoFn = void (*)(PADDRINFOA);
using GetNameInfoFn = INT (*)(const SOCKADDR*, int, PCHAR, DWORD, PCHAR, DWORD, INT);

constexpr WORD kWinsockVersion = MAKEWORD(2, 2);
constexpr int kHostNameSize = 260;

// Owns the loaded sockets library and the started Winsock of one lookup.
class SocketsLibrary {
public:
    SocketsLibrary()
    {
        // A module handle of 32 or less counts as a failure, as it always has for this library.
        HMODULE module = LoadLibraryA("Ws2_32");
        if (reinterpret_cast<uintptr_t>(module) > 32) module_.reset(module);
    }
    // Winsock is cleaned up before the library is freed (members go after the body).
    ~SocketsLibrary()
    {
        if (started_ && cleanup_) cleanup_();
    }
    SocketsLibrary(const SocketsLibrary&) = delete;
    SocketsLibrary& operator=(const SocketsLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }

    // The cast is unchecked, so F must have the export's real signature; out is set to null when
    // the export is missing.
    template <typename F>
    bool Get(const char* name, F* out) const
    {
        *out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_.get(), name)));
        return *out != nullptr;
    }

    // Starts Winsock; false unless version 2.2 was granted. A started Winsock is always cleaned up.
    bool Start(WSAStartupFn startup, WSACleanupFn cleanup)
    {
        cleanup_ = cleanup;
        WSADATA data{};
        if (startup(kWinsockVersion, &data) != 0) return false;
        // Set before the version check: WSAStartup can succeed with a lower version, and that
        // start needs its WSACleanup too.
        started_ = true;
        return data.wVersion == kWinsockVersion;
    }

private:
    qvp::ScopedModule module_;
    WSACleanupFn cleanup_ = nullptr;
    bool started_ = false;
};

// Any code but kLocalHostOk empties the address and returns 0, so a caller's old text does not
// survive a failure. Either output may be null.
int Finish(std::string* address, uint16_t* status, uint16_t code, const std::string& text)
{
    if (status) *status = code;
    if (address) *address = code == kLocalHostOk ? text : std::string();
    return code == kLocalHostOk ? 1 : 0;
}

// Compares all 16 bytes, so only fe80::1 and fe80::ffff:ffff:ffff:fffd match; fe80::2 does not.
bool IsExcludedLinkLocal(const BYTE* a)
{
    static constexpr BYTE kFe80One[16] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    static constexpr BYTE kFe80Fffd[16] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD};
    return std::memcmp(a, kFe80One, 16) == 0 || std::memcmp(a, kFe80Fffd, 16) == 0;
}

}  // namespace

// The answer is dotted text, chosen by walking the host entry's address list in its own order.
int GetLocalIPv4Address(std::string* address, uint16_t* status)
{
    std::string chosen;
    uint16_t code = kLocalHostOk;
    {
        SocketsLibrary library;
        // Get fills each pointer, or the chain of checks stops and the method returns, so none is
        // used unset.
        WSAStartupFn startup;
        WSACleanupFn cleanup;
        GetHostNameFn getHostName;
        GetHostByNameFn getHostByName;
        InetNtoaFn inetNtoa;
        InetAddrFn inetAddr;
        if (!library.Loaded() || !library.Get("WSAStartup", &startup) || !library.Get("WSACleanup", &cleanup) ||
            !library.Get("gethostname", &getHostName) || !library.Get("gethostbyname", &getHostByName) ||
            !library.Get("inet_ntoa", &inetNtoa) || !library.Get("inet_addr", &inetAddr)) {
            return Finish(address, status, kLocalHostNoLibrary, {});
        }
        if (!library.Start(startup, cleanup)) return Finish(address, status, kLocalHostNoWinsock, {});
        char name[kHostNameSize] = {};
        if (getHostName(name, kHostNameSize) != 0) return Finish(address, status, kLocalHostNoHostName, {});
        // Ends the text even if the name filled the whole buffer.
        name[kHostNameSize - 1] = '\0';
        const HOSTENT* host = getHostByName(name);
        if (!host) return Finish(address, status, kLocalHostLookupFailed, {});

        // The first link-local address is kept in case nothing better turns up; the first address
        // that is not the loopback wins.
        std::string fallback;
        std::string candidate;
        bool haveCandidate = false;
        // The copy below takes four bytes of each entry, so other families and lengths are left
        // out.
        if (host->h_addr_list && host->h_addrtype == AF_INET && host->h_length == 4) {
            for (char** entry = host->h_addr_list; *entry; ++entry) {
                IN_ADDR in{};
                std::memcpy(&in, *entry, sizeof in);
                // inet_ntoa reuses one buffer per thread, so the text is copied into a string
                // before the next call.
                const char* text = inetNtoa(in);
                if (!text) continue;
                if (in.S_un.S_un_b.s_b1 == 169 && in.S_un.S_un_b.s_b2 == 254 && fallback.empty()) {
                    fallback = text;
                    continue;
                }
                candidate = text;
                haveCandidate = true;
                // A loopback candidate does not end the search; a later address may replace it.
                if (candidate != "127.0.0.1") break;
            }
        }
        if (haveCandidate && candidate != "127.0.0.1") {
            chosen = candidate;
        } else if (!fallback.empty()) {
            chosen = fallback;
        } else {
            code = haveCandidate ? kLocalHostOnlyLoopback : kLocalHostNoAddress;
        }
    }
    return Finish(address, status, code, chosen);
}

// Unlike the IPv4 lookup, the answer is the hexadecimal text of the 16 address bytes, not the
// usual notation with colons. The chosen text is therefore parsed back to bytes at the end.
int GetLocalIPv6Address(std::string* address, uint16_t* status)
{
    BYTE bytes[16] = {};
    {
        SocketsLibrary library;
        WSAStartupFn startup;
        WSACleanupFn cleanup;
        GetHostNameFn getHostName;
        GetAddrInfoFn getAddrInfo;
        GetNameInfoFn getNameInfo;
        FreeAddrInfoFn freeAddrInfo;
        if (!library.Loaded() || !library.Get("WSAStartup", &startup) || !library.Get("WSACleanup", &cleanup) ||
            !library.Get("gethostname", &getHostName) || !library.Get("getaddrinfo", &getAddrInfo) ||
            !library.Get("getnameinfo", &getNameInfo) || !library.Get("freeaddrinfo", &freeAddrInfo)) {
            return Finish(address, status, kLocalHostNoLibrary, {});
        }
        if (!library.Start(startup, cleanup)) return Finish(address, status, kLocalHostNoWinsock, {});
        char name[kHostNameSize] = {};
        if (getHostName(name, kHostNameSize) != 0) return Finish(address, status, kLocalHostNoHostName, {});
        name[kHostNameSize - 1] = '\0';

        ADDRINFOA hints{};
        hints.ai_flags = AI_PASSIVE;
        // Both families may come back, so the loop picks out the IPv6 entries.
        hints.ai_family = AF_UNSPEC;
        PADDRINFOA results = nullptr;
        if (getAddrInfo(name, nullptr, &hints, &results) != 0) return Finish(address, status, kLocalHostIPv6LookupFailed, {});

        std::string fallback;
        std::string candidate;
        bool haveCandidate = false;
        bool excludedSeen = false;
        for (PADDRINFOA entry = results; entry; entry = entry->ai_next) {
            // The length is checked before the cast, so that the whole SOCKADDR_IN6 can be read.
            if (entry->ai_family != AF_INET6 || !entry->ai_addr || entry->ai_addrlen < sizeof(SOCKADDR_IN6)) continue;
            const auto* in6 = reinterpret_cast<const SOCKADDR_IN6*>(entry->ai_addr);
            const BYTE* a = in6->sin6_addr.u.Byte;
            char text[NI_MAXHOST] = {};
            bool linkLocal = a[0] == 0xFE && a[1] == 0x80;
            if (linkLocal) {
                // Two link-local addresses that some systems give every interface say nothing about
                // this computer; any other link-local one is kept as the fallback.
                if (!fallback.empty()) continue;
                if (IsExcludedLinkLocal(a)) {
                    excludedSeen = true;
                    continue;
                }
                // NI_NUMERICHOST asks for the address in figures rather than a host name, which
                // the later parse depends on.
                if (getNameInfo(entry->ai_addr, static_cast<int>(entry->ai_addrlen), text, sizeof text, nullptr, 0,
                                NI_NUMERICHOST) != 0) {
                    continue;
                }
                fallback = text;
                // excludedSeen thus stays true only while there is no fallback, and the choice
                // after the loop relies on that.
                excludedSeen = false;
                continue;
            }
            if (getNameInfo(entry->ai_addr, static_cast<int>(entry->ai_addrlen), text, sizeof text, nullptr, 0,
                            NI_NUMERICHOST) != 0) {
                continue;
            }
            candidate = text;
            haveCandidate = true;
            if (candidate != "::1") break;
        }
        // The loop has no return, so the list is freed however it ends; candidate and fallback
        // hold their own copies.
        freeAddrInfo(results);

        std::string chosen;
        if (haveCandidate && candidate != "::1") {
            chosen = candidate;
        } else if (haveCandidate) {
            if (fallback.empty()) return Finish(address, status, kLocalHostOnlyLoopback, {});
            chosen = fallback;
        } else if (excludedSeen) {
            // A computer whose only IPv6 entry is fe80::1 is reported like one with loopback
            // alone.
            return Finish(address, status, kLocalHostOnlyLoopback, {});
        } else if (!fallback.empty()) {
            chosen = fallback;
        } else {
            return Finish(address, status, kLocalHostNoAddress, {});
        }

        hints = {};
        // AI_NUMERICHOST makes this a plain parse of the chosen text, without a name lookup.
        hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
        hints.ai_family = AF_INET6;
        PADDRINFOA numeric = nullptr;
        if (getAddrInfo(chosen.c_str(), nullptr, &hints, &numeric) != 0 || !numeric || !numeric->ai_addr ||
            numeric->ai_addrlen < sizeof(SOCKADDR_IN6)) {
            // A result that came back but cannot be used still has to be freed.
            if (numeric) freeAddrInfo(numeric);
            return Finish(address, status, kLocalHostIPv6LookupFailed, {});
        }
        // Copied out first, as freeaddrinfo releases the structure that holds the address.
        std::memcpy(bytes, reinterpret_cast<const SOCKADDR_IN6*>(numeric->ai_addr)->sin6_addr.u.Byte, 16);
        freeAddrInfo(numeric);
    }
    return Finish(address, status, kLocalHostOk, BytesToHexText(bytes, 16));
}

}  // namespace Qvpf
