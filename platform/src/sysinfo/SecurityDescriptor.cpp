// Security descriptors from their string form, reduced to the owner's and everyone else's access, which is
// what a file's mode can hold: a folder that an application makes for one user ("D:P(A;OICI;FA;;;OW)") is
// then a folder of mode 0700.
#include "sysinfo/SecurityDescriptor.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "win/error.h"
#include "win/file.h"
#include "win/memory.h"
#include "win/security.h"

namespace {

// 'QvSd' in front of every descriptor this platform hands out.
constexpr uint32_t kDescriptorMagic = 0x64537651;

// The block that callers hold behind a PSECURITY_DESCRIPTOR. It is flat, with no pointers inside,
// so it can be copied bytewise and released as one piece.
struct Descriptor {
    // Must stay the first member: FolderModeOf reads it from the start of the block before it
    // trusts the rest of the layout.
    uint32_t magic;
    uint32_t hasDacl;  // without a list everyone has every right
    uint32_t mode;     // rwx bits of the owner (0700) and of the others (0077)
};

// The values of one octal digit of a mode, so that ParseDescriptor can place them by shifting
// alone.
constexpr uint32_t kRead = 4, kWrite = 2, kExecute = 1;

// The rwx bits of a rights mask.
uint32_t BitsOfMask(uint32_t mask)
{
    uint32_t bits = 0;
    if (mask & (GENERIC_ALL | FILE_ALL_ACCESS)) {
        // FILE_ALL_ACCESS is made of many bits, so sharing some of them is not enough for rwx: the
        // whole set must be there. A mask with only a part of it goes on to the single tests
        // below.
        if ((mask & GENERIC_ALL) || (mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS) return kRead | kWrite | kExecute;
    }
    if (mask & (GENERIC_READ | FILE_READ_DATA)) bits |= kRead;
    if (mask & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) bits |= kWrite;
    if (mask & (GENERIC_EXECUTE | FILE_EXECUTE)) bits |= kExecute;
    return bits;
}

// Rights as two-letter codes or a number; nullopt when they do not read.
std::optional<uint32_t> ParseRights(const std::u16string& text)
{
    // An empty rights field is valid and grants or denies nothing.
    if (text.empty()) return 0u;
    if (text[0] >= u'0' && text[0] <= u'9') {
        std::string ascii(text.begin(), text.end());
        char* end = nullptr;
        // Base 0 takes the prefix into account: "0x3" is hexadecimal, "3" decimal, and a leading 0
        // means octal. Anything left after the number refuses the field.
        const unsigned long value = std::strtoul(ascii.c_str(), &end, 0);
        if (!end || *end != '\0' || value > 0xFFFFFFFFul) return std::nullopt;
        return static_cast<uint32_t>(value);
    }
    // Codes stand side by side without a separator, as in "GRGX", so an odd length cannot be split
    // into pairs.
    if (text.size() % 2 != 0) return std::nullopt;
    struct Code {
        const char16_t* code;
        uint32_t mask;
    };
    // RC, SD, WD and WO are accepted so that strings with them parse, but BitsOfMask finds no rwx
    // bit in them. WD is a right here and a trustee in TrusteeClass; the field it stands in
    // decides.
    static constexpr Code kCodes[] = {
        {u"GA", GENERIC_ALL},     {u"GR", GENERIC_READ},   {u"GW", GENERIC_WRITE},   {u"GX", GENERIC_EXECUTE},
        {u"FA", FILE_ALL_ACCESS}, {u"FR", FILE_READ_DATA}, {u"FW", FILE_WRITE_DATA}, {u"FX", FILE_EXECUTE},
        {u"RC", READ_CONTROL},    {u"SD", DELETE},         {u"WD", 0x00040000},      {u"WO", 0x00080000},
    };
    uint32_t mask = 0;
    for (size_t at = 0; at < text.size(); at += 2) {
        const std::u16string code = text.substr(at, 2);
        bool known = false;
        for (const Code& c : kCodes)
            if (code == c.code) {
                mask |= c.mask;
                known = true;
            }
        if (!known) return std::nullopt;
    }
    return mask;
}

// The class a trustee's rights go to: 0 the owner, 1 everyone else, 2 none that a mode can hold; nullopt when
// the trustee does not read.
std::optional<int> TrusteeClass(const std::u16string& sid)
{
    if (sid == u"OW" || sid == u"CO") return 0;
    if (sid == u"WD" || sid == u"BU" || sid == u"AU") return 1;
    if (sid == u"SY" || sid == u"BA" || sid == u"LS" || sid == u"NS" || sid == u"CG") return 2;
    // A SID in numeric form is checked only for its characters, not matched to an account, and
    // always lands in class 2.
    if (sid.rfind(u"S-1-", 0) == 0 && sid.size() > 4) {
        for (size_t n = 4; n < sid.size(); ++n)
            if (!((sid[n] >= u'0' && sid[n] <= u'9') || sid[n] == u'-')) return std::nullopt;
        return 2;
    }
    return std::nullopt;
}

// Whether the text is nothing but flags from the list, run together in any order; empty text
// passes. The first match is taken, so no flag in a list may be the beginning of another.
bool KnownFlags(const std::u16string& text, std::initializer_list<const char16_t*> flags)
{
    for (size_t at = 0; at < text.size();) {
        bool known = false;
        for (const char16_t* flag : flags) {
            const size_t length = std::char_traits<char16_t>::length(flag);
            if (text.compare(at, length, flag) == 0) {
                at += length;
                known = true;
                break;
            }
        }
        if (!known) return false;
    }
    return true;
}

// One entry "(type;flags;rights;object;inherited object;trustee)" into the allow and deny bits.
bool ParseEntry(const std::u16string& entry, uint32_t allow[2], uint32_t deny[2])
{
    std::u16string fields[6];
    size_t count = 0, start = 0;
    // Runs one step past the end so that the last field, which no semicolon follows, is stored
    // too. "A;OICI;FA;;;OW" gives "A", "OICI", "FA", two empty fields and "OW".
    for (size_t n = 0; n <= entry.size(); ++n) {
        if (n < entry.size() && entry[n] != u';') continue;
        // Tested before the store, since a seventh field would be written past the array.
        if (count == 6) return false;
        fields[count++] = entry.substr(start, n - start);
        start = n + 1;
    }
    if (count != 6 || (fields[0] != u"A" && fields[0] != u"D")) return false;
    if (!KnownFlags(fields[1], {u"OI", u"CI", u"NP", u"IO", u"ID"})) return false;
    if (!fields[3].empty() || !fields[4].empty()) return false;  // object entries belong to directory objects
    const std::optional<uint32_t> rights = ParseRights(fields[2]);
    const std::optional<int> trustee = TrusteeClass(fields[5]);
    // Checked before the entries without effect are skipped, so a malformed entry refuses the
    // string even when its trustee has no place in a mode.
    if (!rights || !trustee) return false;
    // An entry only for the folder's children (IO) does not give the folder itself anything.
    if (*trustee == 2 || fields[1].find(u"IO") != std::u16string::npos) return true;
    (fields[0] == u"A" ? allow : deny)[*trustee] |= BitsOfMask(*rights);
    return true;
}

// Reads the parts "O:", "G:" and "D:" in turn. On false, *out may be half filled and must not be
// used.
bool ParseDescriptor(const std::u16string& text, Descriptor* out)
{
    out->magic = kDescriptorMagic;
    out->hasDacl = 0;
    // Stays when there is no D part. A D part without entries ends as mode 0 instead, as nothing
    // is allowed.
    out->mode = 0777;
    uint32_t allow[2] = {}, deny[2] = {};
    size_t at = 0;
    while (at < text.size()) {
        if (at + 2 > text.size() || text[at + 1] != u':') return false;
        const char16_t part = text[at];
        at += 2;
        if (part == u'O' || part == u'G') {
            size_t end = text.find(u':', at);
            // The character before the next colon is the next part's letter, not the trustee's. In
            // "O:BAG:SY" the colon at 5 gives an end of 4, so the trustee is "BA" and reading
            // resumes at "G".
            end = end == std::u16string::npos ? text.size() : end - 1;
            const std::u16string sid = text.substr(at, end - at);
            // Owner and group must read, but are not kept.
            if (!TrusteeClass(sid)) return false;
            at = end;
        } else if (part == u'D' && !out->hasDacl) {
            out->hasDacl = 1;
            const size_t entries = text.find(u'(', at);
            size_t flagsEnd = entries == std::u16string::npos ? text.find(u':', at) : entries;
            if (flagsEnd == std::u16string::npos) flagsEnd = text.size();
            else if (entries == std::u16string::npos) flagsEnd -= 1;  // the next part's letter
            if (!KnownFlags(text.substr(at, flagsEnd - at), {u"P", u"AI", u"AR"})) return false;
            at = flagsEnd;
            while (at < text.size() && text[at] == u'(') {
                const size_t close = text.find(u')', at);
                if (close == std::u16string::npos) return false;
                if (!ParseEntry(text.substr(at + 1, close - at - 1), allow, deny)) return false;
                at = close + 1;
            }
        } else {
            return false;
        }
    }
    if (out->hasDacl) {
        // Denials are taken off after all entries are gathered, so the order of entries does not
        // matter: allow 7 with deny 2 leaves 5.
        const uint32_t owner = allow[0] & ~deny[0];
        const uint32_t others = allow[1] & ~deny[1];
        // The others' bits fill both the group and the other digit. Owner 7 and others 5 give
        // 0755.
        out->mode = owner << 6 | others << 3 | others;
    }
    return true;
}

}  // namespace

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor, DWORD StringSDRevision,
                                                          PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                          PULONG SecurityDescriptorSize)
{
    if (!StringSecurityDescriptor || !SecurityDescriptor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *SecurityDescriptor = nullptr;
    if (StringSDRevision != SDDL_REVISION_1) {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    std::u16string text;
    // Spaces are dropped everywhere, even inside a field, so the parser need not expect them.
    for (const WCHAR* c = StringSecurityDescriptor; *c; ++c)
        if (*c != u' ') text += *c;
    // Parsed into a local first, so a refused string allocates nothing and leaves the caller's
    // pointer null.
    Descriptor parsed{};
    if (!ParseDescriptor(text, &parsed)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Comes from LocalAlloc and belongs to the caller, who releases it with LocalFree.
    auto* block = static_cast<Descriptor*>(LocalAlloc(LPTR, sizeof(Descriptor)));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    *block = parsed;
    *SecurityDescriptor = block;
    if (SecurityDescriptorSize) *SecurityDescriptorSize = sizeof(Descriptor);
    return TRUE;
}

namespace qvp {

bool FolderModeOf(const SECURITY_ATTRIBUTES* attributes, mode_t* mode, bool* exact)
{
    *mode = 0777;
    *exact = false;
    if (!attributes || !attributes->lpSecurityDescriptor) return true;
    uint32_t magic = 0;
    // Copied rather than read through a cast, as the pointer is untyped. Only the magic's bytes
    // are read until they match, because a foreign descriptor may be shorter than Descriptor.
    std::memcpy(&magic, attributes->lpSecurityDescriptor, sizeof magic);
    if (attributes->nLength < sizeof(SECURITY_ATTRIBUTES) || magic != kDescriptorMagic) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return false;
    }
    Descriptor descriptor{};
    std::memcpy(&descriptor, attributes->lpSecurityDescriptor, sizeof descriptor);
    *mode = static_cast<mode_t>(descriptor.mode & 0777);
    *exact = true;
    return true;
}

}  // namespace qvp
