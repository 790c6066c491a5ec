#include "text/CodePages.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "qvplatform/Platform.h"
#include "win/text.h"

namespace qvp::text {

namespace {

struct ByteRange {
    uint8_t first;
    uint8_t last;
};

// The code pages this platform knows, with the iconv name that holds Microsoft's mapping, the lead-byte
// ranges of CPINFO.LeadByte and the default Unicode character of CPINFOEX.
struct CodePageSpec {
    UINT number;
    const char* iconvName;
    char16_t unicodeDefault;
    ByteRange leads[2];
};

constexpr CodePageSpec kCodePages[] = {
    {437, "CP437", u'?', {}},
    {850, "CP850", u'?', {}},
    {874, "CP874", u'?', {}},
    {932, "CP932", u'\x30FB', {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {936, "CP936", u'\x30FB', {{0x81, 0xFE}, {}}},
    {949, "CP949", u'\x30FB', {{0x81, 0xFE}, {}}},
    {950, "CP950", u'\x30FB', {{0x81, 0xFE}, {}}},
    {1250, "CP1250", u'?', {}},
    {1251, "CP1251", u'?', {}},
    {1252, "CP1252", u'?', {}},
    {1253, "CP1253", u'?', {}},
    {1254, "CP1254", u'?', {}},
    {1255, "CP1255", u'?', {}},
    {1256, "CP1256", u'?', {}},
    {1257, "CP1257", u'?', {}},
    {1258, "CP1258", u'?', {}},
    {10000, "MACINTOSH", u'?', {}},
    {20127, "ASCII", u'?', {}},
    {28591, "ISO-8859-1", u'?', {}},
};

// Bytes that Windows' tables map although iconv's tables leave them undefined (Microsoft's best-fit
// files list them as plain mappings: the C1 controls of 1252, the private-use bytes of 932, the euro of 936).
struct ExtraByte {
    UINT codePage;
    uint8_t byte;
    char16_t ch;
};
constexpr ExtraByte kExtraBytes[] = {
    {1252, 0x81, u'\x0081'}, {1252, 0x8D, u'\x008D'}, {1252, 0x8F, u'\x008F'}, {1252, 0x90, u'\x0090'},
    {1252, 0x9D, u'\x009D'}, {932, 0x80, u'\x0080'},  {932, 0xA0, u'\xF8F0'},  {932, 0xFD, u'\xF8F1'},
    {932, 0xFE, u'\xF8F2'},  {932, 0xFF, u'\xF8F3'},  {936, 0x80, u'\x20AC'},
};

// Best fit of characters that a code page lacks onto ASCII, a subset of Windows' best-fit tables: Latin
// letters with diacritics lose them, full-width ASCII becomes ASCII, typographic dashes, quotes and spaces
// become their ASCII forms. '.' in the strings means "no best fit".
constexpr char kLatinBase00C0[] =
    "AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY..aaaaaa.ceeeeiiiidnooooo.ouuuuy.y"  // U+00C0..U+00FF
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKk.LlLlLlL"  // U+0100..U+013F
    "lLlNnNnNn...OoOoOo..RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz.";  // U+0140..U+017F
static_assert(sizeof(kLatinBase00C0) == 0xC0 + 1);

struct BestFit {
    char16_t ch;
    char ascii;
};
constexpr BestFit kBestFitPunctuation[] = {
    {u'\x00A0', ' '}, {u'\x2010', '-'}, {u'\x2011', '-'}, {u'\x2012', '-'},  {u'\x2013', '-'},
    {u'\x2014', '-'}, {u'\x2015', '-'}, {u'\x2018', '\''}, {u'\x2019', '\''}, {u'\x201A', ','},
    {u'\x201C', '"'}, {u'\x201D', '"'}, {u'\x2032', '\''}, {u'\x2212', '-'}, {u'\x3000', ' '},
};

char BestFitAscii(char16_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char>(c - 0xFEE0);
    if (c >= 0xC0 && c <= 0x17F) {
        char b = kLatinBase00C0[c - 0xC0];
        return b == '.' ? 0 : b;
    }
    for (const auto& bf : kBestFitPunctuation)
        if (bf.ch == c) return bf.ascii;
    return 0;
}

// One conversion through iconv; answers the number of output bytes or -1.
int IconvOne(iconv_t cd, const char* in, size_t inLen, char* out, size_t outCap)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = out;
    size_t il = inLen, ol = outCap;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return -1;
    // Flush any shift state; the code pages here have none, but be exact.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return -1;
    return static_cast<int>(op - out);
}

char16_t DecodeBytes(iconv_t cd, const uint8_t* bytes, size_t n)
{
    char out[8];
    int len = IconvOne(cd, reinterpret_cast<const char*>(bytes), n, out, sizeof out);
    if (len != 2) return kNoChar;  // nothing, or more than one UTF-16 unit
    char16_t c = static_cast<char16_t>(static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8));
    return c == kNoChar ? kNoChar : c;
}

}  // namespace

void CodePage::SetEncoding(char16_t c, std::string_view bytes) const
{
    if (bytes.size() == 1) {
        encode_[c] = static_cast<uint8_t>(bytes[0]);
    } else if (bytes.size() == 2 && dbcs_ && lead_[static_cast<uint8_t>(bytes[0])]) {
        encode_[c] = static_cast<uint16_t>((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]));
    }
}

const CodePage* Build(UINT number)
{
    const CodePageSpec* spec = nullptr;
    for (const auto& s : kCodePages)
        if (s.number == number) spec = &s;
    if (!spec) return nullptr;
    iconv_t dec = iconv_open("UTF-16LE", spec->iconvName);
    if (dec == reinterpret_cast<iconv_t>(-1)) return nullptr;
    iconv_t enc = iconv_open(spec->iconvName, "UTF-16LE");
    if (enc == reinterpret_cast<iconv_t>(-1)) {
        iconv_close(dec);
        return nullptr;
    }
    auto cp = new CodePage;
    cp->number_ = number;
    cp->unicodeDefault_ = spec->unicodeDefault;
    for (const auto& r : spec->leads) {
        if (r.first == 0) continue;
        cp->dbcs_ = true;
        for (unsigned b = r.first; b <= r.last; ++b) cp->lead_[b] = true;
    }
    for (unsigned b = 0; b < 256; ++b) {
        uint8_t byte = static_cast<uint8_t>(b);
        cp->single_[b] = cp->lead_[b] ? kNoChar : DecodeBytes(dec, &byte, 1);
    }
    for (const auto& x : kExtraBytes)
        if (x.codePage == number && cp->single_[x.byte] == kNoChar) cp->single_[x.byte] = x.ch;
    cp->encode_.assign(65536, kNoCode);
    cp->encoder_ = enc;  // kept for the pages still to be worked out
    if (cp->dbcs_) {
        cp->double_.assign(128 * 256, kNoChar);
        cp->decoder_ = dec;  // kept for the lead bytes still to be worked out
    } else {
        iconv_close(dec);
    }
    return cp;
}

void CodePage::BuildRow(uint8_t lead) const
{
    std::lock_guard<std::mutex> guard(pageLock_);
    std::atomic<bool>& ready = rowReady_[lead - 0x80];
    if (ready.load(std::memory_order_relaxed)) return;
    // Only a lead byte starts a pair; the trail bytes below 0x40 take no part in any of these code pages.
    if (lead_[lead]) {
        for (unsigned trail = 0x40; trail < 0x100; ++trail) {
            uint8_t pair[2] = {lead, static_cast<uint8_t>(trail)};
            double_[(lead - 0x80) * 256 + trail] = DecodeBytes(static_cast<iconv_t>(decoder_), pair, 2);
        }
    }
    ready.store(true, std::memory_order_release);
}

void CodePage::BuildPage(unsigned page) const
{
    std::lock_guard<std::mutex> guard(pageLock_);
    // Best fit onto ASCII reads the ASCII page, so that one comes first.
    if (page != 0 && !pageReady_[0].load(std::memory_order_relaxed)) FillPage(0);
    if (!pageReady_[page].load(std::memory_order_relaxed)) FillPage(page);
}

void CodePage::FillPage(unsigned page) const
{
    auto enc = static_cast<iconv_t>(encoder_);
    unsigned first = page << 8, end = first + 256;
    // One iconv call per character (the code pages here keep no shift state, so there is nothing to
    // flush), and a reset only after a character it could not encode.
    for (unsigned c = first; c < end; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        char out[8];
        char* ip = in;
        char* op = out;
        size_t il = sizeof in, ol = sizeof out;
        if (iconv(enc, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) {
            iconv(enc, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        SetEncoding(static_cast<char16_t>(c), std::string_view(out, static_cast<size_t>(op - out)));
    }
    for (const auto& x : kExtraBytes)
        if (x.codePage == number_ && x.ch >= first && x.ch < end && encode_[x.ch] == kNoCode) encode_[x.ch] = x.byte;
    // Best fit onto ASCII where the code page has no character of its own.
    for (unsigned c = std::max(first, 0x80u); c < end; ++c) {
        if (encode_[c] != kNoCode) continue;
        char a = BestFitAscii(static_cast<char16_t>(c));
        if (a && encode_[static_cast<uint8_t>(a)] == static_cast<uint8_t>(a)) encode_[c] = static_cast<uint8_t>(a);
    }
    pageReady_[page].store(true, std::memory_order_release);
}

bool CodePage::RoundTrips(char16_t c) const
{
    EnsurePage(c >> 8);
    uint16_t code = encode_[c];
    if (code == kNoCode) return false;
    if (code < 0x100) return !lead_[code] && single_[code] == c;
    return DecodeDouble(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)) == c;
}

const CodePage* CodePage::Get(UINT number)
{
    // Each known code page is built once, on first use, and lives for the process; a look-up after that
    // takes no lock, since every conversion and lead-byte test of every thread comes through here.
    constexpr size_t kKnown = std::size(kCodePages);
    static std::once_flag once[kKnown];
    static const CodePage* built[kKnown];
    for (size_t i = 0; i < kKnown; ++i) {
        if (kCodePages[i].number != number) continue;
        std::call_once(once[i], [i, number] { built[i] = Build(number); });
        return built[i];
    }
    return nullptr;
}

UINT ResolveCodePage(UINT codePage)
{
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return GetACP();
    case CP_OEMCP:
        return GetOEMCP();
    case CP_MACCP:
        return 10000;
    default:
        return codePage;
    }
}

namespace {
locale_t Utf8Locale()
{
    // glibc's built-in C.UTF-8 carries the full simple Unicode case mapping.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return loc;
}
}  // namespace

char16_t ToUpper(char16_t c)
{
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    wint_t u = towupper_l(c, Utf8Locale());
    return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

char16_t ToLower(char16_t c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    wint_t u = towlower_l(c, Utf8Locale());
    return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = ToUpper(a[i]), y = ToUpper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::u16string AnsiToWide(std::string_view text, UINT codePage)
{
    if (text.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string WideToAnsi(std::u16string_view text, UINT codePage)
{
    if (text.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace qvp::text
