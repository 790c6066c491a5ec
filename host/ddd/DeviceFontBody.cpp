/*
 * Turns a JSON object into the bytes of one font body. BuildDeviceFontBody starts with a zeroed
 * block of fixed fields, fills these in place, then appends the variable parts one after another.
 * Just before a part is appended, its position is written into a fixed field, so the order of the
 * statements is the layout. The small helpers check each value's type and range and throw through
 * Bad with the path of the member at fault, so a caller gets either a whole body or an exception.
 */
#include "host/ddd/DeviceFontBody.h"

#include <stdexcept>
#include <string>

#include "framework/util/TextConversion.h"
#include "host/ddd/SourceBytes.h"
#include "windows.h"

namespace qvhost {

namespace {

using json = nlohmann::json;

// Positions inside the body, as the rendering plug-in reads them.
constexpr size_t kHeaderBase = 6;
// The last fixed field is the 32-bit position at 83, so the block ends at 83 + 4 = 87 and the
// first appended part starts there.
constexpr size_t kFixedLength = 87;
// The highest metric sits at 46 and takes two bytes; the bytes that no key covers stay zero.
constexpr size_t kMetricsBlockSize = 52;
// Ends with the 32-bit position at 14, hence 14 + 4 = 18.
constexpr size_t kLookupHeaderSize = 18;

// Being noreturn lets the callers use it as a guard and read the checked value on the next line
// without an else.
[[noreturn]] void Bad(const std::string& where, const std::string& what)
{
    throw std::invalid_argument("device font body: " + where + ": " + what);
}

// Reads an optional member. Numbers with a fraction part, even 1.0, are refused, since JSON
// parsing keeps them as floating point.
int64_t Int(const json& object, const char* key, const std::string& where, int64_t low, int64_t high)
{
    // An absent member gives 0 before the range is looked at, even where low is above 0. A member
    // with another default must therefore test for its presence itself, as codePage does.
    if (!object.contains(key)) return 0;
    const json& j = object[key];
    if (!j.is_number_integer() || j.get<int64_t>() < low || j.get<int64_t>() > high)
        Bad(where + "." + key, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return j.get<int64_t>();
}

// The same check for a list element, which has no key of its own; the caller passes the full path.
int64_t Item(const json& j, const std::string& where, int64_t low, int64_t high)
{
    if (!j.is_number_integer() || j.get<int64_t>() < low || j.get<int64_t>() > high)
        Bad(where, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return j.get<int64_t>();
}

// Hands back the reference it was given, so the check can wrap an expression in place; the list
// still belongs to the caller's JSON.
const json& List(const json& j, const std::string& where)
{
    if (!j.is_array()) Bad(where, "must be a list");
    return j;
}

// The body, with positions counted from its header base as the body's offsets count them.
class Body : public SourceBytes {
public:
    using SourceBytes::SourceBytes;
    // Stored positions are 6 less than the index in the vector: with just the 87 fixed bytes
    // written, the next part is at 87 - 6 = 81. Take the value before appending the part it is to
    // point at.
    int64_t Here() const { return static_cast<int64_t>(Size() - kHeaderBase); }
};

// A count and rows of columns u16 values each.
void U16Rows(Body& out, const json& rows, size_t columns, const std::string& where, const char* form)
{
    out.U16(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The row's index goes into the message, for example ".lookup.pairs[3]"; all columns of a
        // row share it.
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (!rows[i].is_array() || rows[i].size() != columns) Bad(at, std::string("must be ") + form);
        for (size_t k = 0; k < columns; ++k) out.U16(static_cast<uint64_t>(Item(rows[i][k], at, 0, 0xFFFF)));
    }
}

// Gives the text in the code page without a terminator, which Text adds. An absent or empty member
// gives an empty string, so it still takes one zero byte in the body.
std::string Encoded(const json& body, const char* key, UINT codePage, const std::string& where)
{
    if (!body.contains(key)) return {};
    if (!body[key].is_string()) Bad(where + "." + key, "must be a text");
    const std::u16string wide = Qvpf::Utf8ToWide(body[key].get<std::string>());
    if (wide.empty()) return {};
    BOOL lost = FALSE;
    // The first call only measures and notes whether a character had to be replaced by a default
    // one. For CP_UTF8 Windows demands a null pointer there, so lost stays FALSE.
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      codePage == CP_UTF8 ? nullptr : &lost);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The tests run left to right, so the second conversion, which fills the buffer, happens only
    // when the measured size is usable and nothing was lost. It must write exactly the measured
    // number of bytes.
    if (n <= 0 || lost ||
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                            nullptr) != n)
        Bad(where + "." + key, "cannot be written in code page " + std::to_string(codePage));
    // Texts in the body end at their first zero, so one inside would cut the name short and shift
    // what a reader takes for the next text.
    if (out.find('\0') != std::string::npos) Bad(where + "." + key, "holds a zero character");
    return out;
}

}  // namespace

// Members with unknown names are ignored, not reported. The positions of names, metrics and number
// are written in any case; those of widths, kerning and lookup stay 0 when the member is absent.
std::vector<uint8_t> BuildDeviceFontBody(const json& body, const std::string& where)
{
    if (!body.is_object()) Bad(where, "must be an object");
    Body out(kFixedLength);
    if (body.contains("aspect")) {
        const json& aspect = List(body["aspect"], where + ".aspect");
        if (aspect.size() != 2) Bad(where + ".aspect", "must be [X, Y]");
        // X goes to the higher position, 12, and Y to 10, the reverse of their order in the list.
        out.PutU16(12, Item(aspect[0], where + ".aspect[0]", 0, 0xFFFF));
        out.PutU16(10, Item(aspect[1], where + ".aspect[1]", 0, 0xFFFF));
    }
    // Negative values keep their low 16 bits in two's complement: -200 becomes 0xFF38, stored as
    // 38 FF.
    out.PutU16(14, Int(body, "ascent", where, -32768, 32767));
    out.PutU16(16, Int(body, "descent", where, -32768, 32767));
    out.PutU16(18, Int(body, "gap", where, -32768, 32767));
    out.Data()[20] = static_cast<uint8_t>(Int(body, "italic", where, 0, 255));
    out.Data()[21] = static_cast<uint8_t>(Int(body, "underline", where, 0, 255));
    out.Data()[22] = static_cast<uint8_t>(Int(body, "strikeOut", where, 0, 255));
    out.PutU16(23, Int(body, "weight", where, 0, 0xFFFF));
    out.Data()[25] = static_cast<uint8_t>(Int(body, "charSet", where, 0, 255));
    out.Data()[30] = static_cast<uint8_t>(Int(body, "pitchFamily", where, 0, 255));
    out.PutU16(31, Int(body, "average", where, 0, 0xFFFF));
    out.PutU16(33, Int(body, "maximum", where, 0, 0xFFFF));
    // Kept in variables as well, because the length of the widths list is checked against them
    // below.
    const int64_t first = Int(body, "first", where, 0, 255);
    const int64_t last = Int(body, "last", where, 0, 255);
    out.Data()[35] = static_cast<uint8_t>(first);
    out.Data()[36] = static_cast<uint8_t>(last);
    out.Data()[37] = static_cast<uint8_t>(Int(body, "defaultChar", where, 0, 255));
    out.Data()[38] = static_cast<uint8_t>(Int(body, "breakChar", where, 0, 255));

    const UINT codePage =
        static_cast<UINT>(body.contains("codePage") ? Int(body, "codePage", where, 1, 65535) : 1252);
    // One position serves both names: the group starts right after the key's terminator, so the
    // two must stay adjacent and in this order.
    out.PutU32(45, out.Here());
    out.Text(Encoded(body, "key", codePage, where));
    out.Text(Encoded(body, "group", codePage, where));

    static constexpr std::pair<const char*, size_t> kMetrics[] = {
        {"lowestPPEm", 8},      {"capHeight", 14},          {"xHeight", 16},          {"strikeoutBase", 18},
        {"italicAngle", 22},    {"superscriptYOffset", 24}, {"subscriptYOffset", 26}, {"superscriptYSize", 28},
        {"subscriptYSize", 30}, {"underscoreSize", 34},     {"strikeoutSize", 46},
    };
    // Without the member an empty object stands in, and the block is still written, full of zeros.
    const json metrics = body.contains("metrics") ? body["metrics"] : json::object();
    if (!metrics.is_object()) Bad(where + ".metrics", "must be an object");
    // An index, not a pointer, since appending may move the vector's storage. With both names
    // empty it is 87 + 2 = 89, and the stored position is 83.
    const size_t metricsAt = out.Data().size();
    out.PutU32(59, out.Here());
    out.Zeros(kMetricsBlockSize);
    for (const auto& [key, at] : kMetrics) {
        const int64_t v = Int(metrics, key, where + ".metrics", -32768, 32767);
        out.Data()[metricsAt + at] = static_cast<uint8_t>(v & 0xFF);
        out.Data()[metricsAt + at + 1] = static_cast<uint8_t>(v >> 8 & 0xFF);
    }

    if (body.contains("widths")) {
        const json& widths = List(body["widths"], where + ".widths");
        // The first test matters for an empty list: first 5 and last 4 would give 4 - 5 + 1 = 0
        // and match it. Codes 32 to 126 need 95 widths.
        if (last < first || static_cast<int64_t>(widths.size()) != last - first + 1)
            Bad(where + ".widths", "must hold one width per code from first to last");
        out.PutU32(63, out.Here());
        for (size_t i = 0; i < widths.size(); ++i)
            out.U16(Item(widths[i], where + ".widths[" + std::to_string(i) + "]", 0, 0xFFFF));
    }
    if (body.contains("kerning")) {
        const json& pairs = List(body["kerning"], where + ".kerning");
        // The count is written in 16 bits and would wrap beyond this.
        if (pairs.size() > 0xFFFF) Bad(where + ".kerning", "holds more than 65535 pairs");
        out.PutU32(71, out.Here());
        out.U16(static_cast<int64_t>(pairs.size()));
        for (size_t i = 0; i < pairs.size(); ++i) {
            const std::string at = where + ".kerning[" + std::to_string(i) + "]";
            if (!pairs[i].is_array() || pairs[i].size() != 3) Bad(at, "must be [FIRST, SECOND, AMOUNT]");
            // Each pair takes four bytes: two single-byte codes and a signed 16-bit amount.
            out.U8(Item(pairs[i][0], at, 0, 255));
            out.U8(Item(pairs[i][1], at, 0, 255));
            out.U16(Item(pairs[i][2], at, -32768, 32767));
        }
    }
    std::string number = "0";
    if (body.contains("number")) {
        uint32_t value = 0;
        // Parsing serves only as a check; the text itself is written as given, not the parsed
        // value.
        if (!body["number"].is_string() || !Qvpf::ParseHex(body["number"].get<std::string>().c_str(), &value))
            Bad(where + ".number", "must be a hexadecimal text");
        number = body["number"].get<std::string>();
    }
    out.PutU32(79, out.Here());
    out.Text(number);

    if (body.contains("lookup")) {
        const json& lookup = body["lookup"];
        if (!lookup.is_object()) Bad(where + ".lookup", "must be an object");
        // The header's place is remembered because its three positions, at 6, 10 and 14, are
        // filled in as the lists are appended. A list left out keeps 0 there.
        const size_t header = out.Data().size();
        out.PutU32(83, out.Here());
        out.Zeros(kLookupHeaderSize);
        if (lookup.contains("ranges")) {
            out.PutU32(header + 6, out.Here());
            U16Rows(out, List(lookup["ranges"], where + ".lookup.ranges"), 3, where + ".lookup.ranges",
                    "[LOW, HIGH, WIDTH]");
        }
        if (lookup.contains("blocks")) {
            const json& blocks = List(lookup["blocks"], where + ".lookup.blocks");
            const size_t table = out.Data().size();
            out.PutU32(header + 10, out.Here());
            out.U32(0);
            out.U16(static_cast<int64_t>(blocks.size()));
            // All the entries are reserved before any widths follow, so the entry table stays in
            // one piece and each entry can be filled by index.
            out.Zeros(8 * blocks.size());
            for (size_t i = 0; i < blocks.size(); ++i) {
                const std::string at = where + ".lookup.blocks[" + std::to_string(i) + "]";
                // An empty width list is refused because its last code would come out below its
                // first.
                if (!blocks[i].is_array() || blocks[i].size() != 2 || !blocks[i][1].is_array() ||
                    blocks[i][1].empty())
                    Bad(at, "must be [LOW, [WIDTH...]]");
                const int64_t low = Item(blocks[i][0], at, 0, 0xFFFF);
                // Computed in 64 bits, so passing the end is seen and not wrapped: LOW 0xFFFE with
                // three widths gives 0x10000 and is refused, while 0x4E00 with three gives 0x4E02.
                const int64_t high = low + static_cast<int64_t>(blocks[i][1].size()) - 1;
                if (high > 0xFFFF) Bad(at, "passes code 0xFFFF");
                // Six bytes of table head, the 32-bit zero and the 16-bit count, come before the
                // entries of eight bytes each.
                const size_t entry = table + 6 + 8 * i;
                out.PutU16(entry, low);
                out.PutU16(entry + 2, high);
                // Points at the end of the body as it is now, which is where the loop below puts
                // this block's widths.
                out.PutU32(entry + 4, out.Here());
                for (const json& w : blocks[i][1]) out.U16(Item(w, at, 0, 0xFFFF));
            }
        }
        if (lookup.contains("pairs")) {
            out.PutU32(header + 14, out.Here());
            U16Rows(out, List(lookup["pairs"], where + ".lookup.pairs"), 2, where + ".lookup.pairs", "[CODE, WIDTH]");
        }
    }
    // Data returns a reference, so without the move the whole body would be copied; out is not
    // used afterwards.
    return std::move(out.Data());
}

}  // namespace qvhost
