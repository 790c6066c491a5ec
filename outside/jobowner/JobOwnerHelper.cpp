// Stand-in for the driver family's job-owner helper library: it turns a job owner, the logged-on user and
// host, and the host's address into the printer's job-control string forms. The form used here is the text
// in UTF-8 with every byte outside the printable ASCII letters, digits and punctuation (and '"', '\', '%')
// written as %XX, so a string never breaks the quoted job-control line it is put into.
//
// Every call writes at most the size it is given, always with a terminating zero. A buffer that is too
// small is not written: the call answers FALSE, puts the size it needs into *size and 1 into *result.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include "qvplatform/Platform.h"
#include "win/sysinfo.h"
#include "win/types.h"

#define QV_OUTSIDE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr WORD kKind = 5;
constexpr WORD kMode = 1;
constexpr size_t kMaxOwnerUnits = 32;

std::string JobControlForm(const std::string& utf8)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : utf8) {
        if (c > 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

BOOL Deliver(const std::string& text, char* buffer, WORD* size, WORD* result)
{
    if (!buffer || !size) return FALSE;
    if (text.size() + 1 > *size) {
        *size = static_cast<WORD>(text.size() + 1 > 0xFFFF ? 0xFFFF : text.size() + 1);
        if (result) *result = 1;
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *size = static_cast<WORD>(text.size() + 1);
    if (result) *result = 0;
    return TRUE;
}

bool ValidOwner(LPCWSTR text)
{
    if (!text || !*text) return false;
    size_t units = 0;
    for (; text[units]; ++units) {
        if (units >= kMaxOwnerUnits || text[units] < 0x20 || text[units] == 0x7F) return false;
    }
    return true;
}

}  // namespace

// TRUE when the owner name is one the printer takes: 1 to 32 UTF-16 units, no control characters.
QV_OUTSIDE_EXPORT BOOL DHIsValidJobOwnerStringCodeAndLengthW(WORD kind, LPCWSTR text)
{
    return kind == kKind && ValidOwner(text) ? TRUE : FALSE;
}

QV_OUTSIDE_EXPORT BOOL DHGetVJCLStringOfJobOwnerFromInputW(WORD kind, LPCWSTR owner, WORD mode, void* /*reserved*/,
                                                           char* buffer, WORD* size, WORD* result)
{
    if (kind != kKind || mode != kMode || !ValidOwner(owner)) {
        if (result) *result = 2;
        return FALSE;
    }
    return Deliver(JobControlForm(qvp::ToUtf8(std::u16string(owner))), buffer, size, result);
}

// The owner made of the logged-on user and the computer: "user@host".
QV_OUTSIDE_EXPORT BOOL DHGetVJCLStringOfJobOwnerStringFromUserHostName(WORD kind, WORD mode, void* /*reserved*/,
                                                                       char* buffer, WORD* size, WORD* result)
{
    WCHAR user[257] = {};
    WCHAR host[64] = {};
    DWORD userSize = 257, hostSize = 64;
    if (kind != kKind || mode != kMode || !GetUserNameW(user, &userSize) || !GetComputerNameW(host, &hostSize)) {
        if (result) *result = 2;
        return FALSE;
    }
    return Deliver(JobControlForm(qvp::ToUtf8(std::u16string(user)) + "@" + qvp::ToUtf8(std::u16string(host))),
                   buffer, size, result);
}

// The first IPv4 address of an interface that is up and not the loopback, else the loopback address.
QV_OUTSIDE_EXPORT BOOL DHGetVJCLStringOfHostAddress(char* buffer, WORD* size, WORD* /*reserved*/)
{
    std::string address = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (ntohl(in->sin_addr.s_addr) >> 24 == 127) continue;
            char text[INET_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
                address = text;
                break;
            }
        }
        freeifaddrs(list);
    }
    return Deliver(address, buffer, size, nullptr);
}

// The N-up count in job-control form: its decimal number.
QV_OUTSIDE_EXPORT BOOL DHGetVJCLStringOfNup(WORD pages, char* buffer, WORD* size)
{
    if (pages == 0) return FALSE;
    return Deliver(std::to_string(pages), buffer, size, nullptr);
}
