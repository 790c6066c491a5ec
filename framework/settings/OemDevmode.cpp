/*
 * Finds the plug-in's private block inside a DEVMODE, reads its header and tells which layout it
 * has. FindOEMDevmode walks from the public fields over the core's part to the private part,
 * checking each size before it reads what that size covers. The part it returns points into the
 * caller's buffer, so it holds only while that buffer lives. Headers are copied in and out, so a
 * changed one must go back through WriteHeader.
 */
#include "framework/settings/OemDevmode.h"

#include <charconv>
#include <cstring>

#include "win/sysinfo.h"

namespace Qvpf {

namespace {

// Where each core keeps the size of its own part inside the driver-private bytes.
struct CoreSizeWord {
    CoreKind kind;
    DWORD offset;        // of the 16-bit size word
    DWORD minimumExtra;  // dmDriverExtra needed before the word is read
};
// Each minimum is one byte past the word's end: the Unidrv word fills bytes 8 and 9, yet a
// dmDriverExtra of 10 still counts as too small and gives a core size of 0.
constexpr CoreSizeWord kCoreSizeWords[] = {
    {CoreKind::Unidrv, 8, 11},
    {CoreKind::PostScript, 114, 117},
};

WORD ReadWord(const BYTE* p)
{
    WORD w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

DWORD ReadDword(const BYTE* p)
{
    DWORD d;
    std::memcpy(&d, p, sizeof(d));
    return d;
}

}  // namespace

DWORD PackVersion(std::string_view dotted)
{
    DWORD parts[4] = {};
    const char* p = dotted.data();
    const char* end = dotted.data() + dotted.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') return 0;
            ++p;
        }
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc() || next == p) return 0;
        p = next;
    }
    if (p != end) return 0;
    return ((parts[0] & 0xF) << 28) | ((parts[1] & 0xF) << 24) | ((parts[2] & 0xFF) << 16);
}

OemDevmodeHeader OemDevmodePart::ReadHeader() const
{
    OemDevmodeHeader header;
    std::memcpy(&header, data, sizeof(header));
    return header;
}

void OemDevmodePart::WriteHeader(const OemDevmodeHeader& header) const { std::memcpy(data, &header, sizeof(header)); }

BYTE* OemDevmodePart::Item(DWORD offset, DWORD length) const
{
    const DWORD values = ValuesSize();
    // The offset is checked first, so the subtraction cannot wrap, as adding offset and length
    // could.
    if (offset > values || length > values - offset) return nullptr;
    return Values() + offset;
}

std::optional<OemDevmodePart> FindOEMDevmode(DEVMODEW* devmode, size_t bufferSize, CoreKind kind)
{
    if (!devmode || bufferSize < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD)) return std::nullopt;
    const CoreSizeWord* core = nullptr;
    for (const auto& entry : kCoreSizeWords)
        if (entry.kind == kind) core = &entry;
    if (!core) return std::nullopt;
    const size_t publicSize = devmode->dmSize;
    const size_t extra = devmode->dmDriverExtra;
    // The public part must at least hold the fields just read, and everything it claims must be in the buffer.
    if (publicSize < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD) || publicSize + extra > bufferSize)
        return std::nullopt;
    BYTE* driverData = reinterpret_cast<BYTE*>(devmode) + publicSize;
    const size_t coreSize = extra >= core->minimumExtra ? ReadWord(driverData + core->offset) : 0;
    // A core size above dmDriverExtra is refused first, because the unsigned subtraction would
    // wrap and pass.
    if (coreSize > extra || extra - coreSize < kOemHeaderSize) return std::nullopt;
    BYTE* part = driverData + coreSize;
    if (ReadDword(part + offsetof(OemDevmodeHeader, signature)) != kOemSignature) return std::nullopt;
    const DWORD size = ReadDword(part + offsetof(OemDevmodeHeader, size));
    if (size < kOemHeaderSize || size > extra - coreSize) return std::nullopt;
    return OemDevmodePart{part, size};
}

DWORD EffectiveVersion(const OemDevmodeHeader& header)
{
    return header.signature2 == header.signature ? header.version2 : kOemVersionUnknown;
}

bool IsCurrentOemPart(const void* part, DWORD expectedSize)
{
    if (!part || expectedSize < kOemHeaderSize) return false;
    OemDevmodeHeader header;
    std::memcpy(&header, part, sizeof header);
    return header.signature == kOemSignature && header.size == expectedSize &&
           EffectiveVersion(header) == kOemVersionCurrent;
}

DWORD ValuesOffset(DWORD effectiveVersion)
{
    return effectiveVersion < kOemVersion650 ? kOemHeaderSize - 4 : kOemHeaderSize;
}

bool IsLocalePaperLetter()
{
    // Room for one digit and the terminator; a longer value makes the call fail and counts as not
    // Letter.
    WCHAR text[2] = {};
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, text, 2) > 0 && text[0] == u'1' && text[1] == 0;
}

}  // namespace Qvpf
