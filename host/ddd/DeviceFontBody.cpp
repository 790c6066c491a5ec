#include "host/ddd/DeviceFontBody.h"

#include <stdexcept>
#include <string>

#include "framework/util/TextConversion.h"
#include "windows.h"

namespace qvhost {

namespace {

using json = nlohmann::json;

// Positions inside the body, as the rendering plug-in reads them.
constexpr size_t kHeaderBase = 6;
constexpr size_t kFixedLength = 87;

[[noreturn]] void Bad(const std::string& where, const std::string& what)
{
    throw std::invalid_argument("device font body: " + where + ": " + what);
}

int64_t Int(const json& object, const char* key, const std::string& where, int64_t low, int64_t high)
{
    if (!object.contains(key)) return 0;
    const json& j = object[key];
    if (!j.is_number_integer() || j.get<int64_t>() < low || j.get<int64_t>() > high)
        Bad(where + "." + key, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return j.get<int64_t>();
}

int64_t Item(const json& j, const std::string& where, int64_t low, int64_t high)
{
    if (!j.is_number_integer() || j.get<int64_t>() < low || j.get<int64_t>() > high)
        Bad(where, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return j.get<int64_t>();
}

const json& List(const json& j, const std::string& where)
{
    if (!j.is_array()) Bad(where, "must be a list");
    return j;
}

class Body {
public:
    explicit Body(size_t size) : b_(size, 0) {}
    void Put16(size_t at, int64_t v)
    {
        b_[at] = static_cast<uint8_t>(v & 0xFF);
        b_[at + 1] = static_cast<uint8_t>(v >> 8 & 0xFF);
    }
    void Put32(size_t at, int64_t v)
    {
        Put16(at, v & 0xFFFF);
        Put16(at + 2, v >> 16 & 0xFFFF);
    }
    void Add8(int64_t v) { b_.push_back(static_cast<uint8_t>(v)); }
    void Add16(int64_t v)
    {
        Add8(v & 0xFF);
        Add8(v >> 8 & 0xFF);
    }
    void Add32(int64_t v)
    {
        Add16(v & 0xFFFF);
        Add16(v >> 16 & 0xFFFF);
    }
    void AddText(const std::string& text)
    {
        b_.insert(b_.end(), text.begin(), text.end());
        b_.push_back(0);
    }
    // The current end as an offset from the header base.
    int64_t Here() const { return static_cast<int64_t>(b_.size() - kHeaderBase); }
    std::vector<uint8_t>& Data() { return b_; }

private:
    std::vector<uint8_t> b_;
};

std::string Encoded(const json& body, const char* key, UINT codePage, const std::string& where)
{
    if (!body.contains(key)) return {};
    if (!body[key].is_string()) Bad(where + "." + key, "must be a text");
    const std::u16string wide = Qvpf::Utf8ToWide(body[key].get<std::string>());
    if (wide.empty()) return {};
    BOOL lost = FALSE;
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      codePage == CP_UTF8 ? nullptr : &lost);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n <= 0 || lost ||
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                            nullptr) != n)
        Bad(where + "." + key, "cannot be written in code page " + std::to_string(codePage));
    if (out.find('\0') != std::string::npos) Bad(where + "." + key, "holds a zero character");
    return out;
}

}  // namespace

std::vector<uint8_t> BuildDeviceFontBody(const json& body, const std::string& where)
{
    if (!body.is_object()) Bad(where, "must be an object");
    Body out(kFixedLength);
    if (body.contains("aspect")) {
        const json& aspect = List(body["aspect"], where + ".aspect");
        if (aspect.size() != 2) Bad(where + ".aspect", "must be [X, Y]");
        out.Put16(12, Item(aspect[0], where + ".aspect[0]", 0, 0xFFFF));
        out.Put16(10, Item(aspect[1], where + ".aspect[1]", 0, 0xFFFF));
    }
    out.Put16(14, Int(body, "ascent", where, -32768, 32767));
    out.Put16(16, Int(body, "descent", where, -32768, 32767));
    out.Put16(18, Int(body, "gap", where, -32768, 32767));
    out.Data()[20] = static_cast<uint8_t>(Int(body, "italic", where, 0, 255));
    out.Data()[21] = static_cast<uint8_t>(Int(body, "underline", where, 0, 255));
    out.Data()[22] = static_cast<uint8_t>(Int(body, "strikeOut", where, 0, 255));
    out.Put16(23, Int(body, "weight", where, 0, 0xFFFF));
    out.Data()[25] = static_cast<uint8_t>(Int(body, "charSet", where, 0, 255));
    out.Data()[30] = static_cast<uint8_t>(Int(body, "pitchFamily", where, 0, 255));
    out.Put16(31, Int(body, "average", where, 0, 0xFFFF));
    out.Put16(33, Int(body, "maximum", where, 0, 0xFFFF));
    const int64_t first = Int(body, "first", where, 0, 255);
    const int64_t last = Int(body, "last", where, 0, 255);
    out.Data()[35] = static_cast<uint8_t>(first);
    out.Data()[36] = static_cast<uint8_t>(last);
    out.Data()[37] = static_cast<uint8_t>(Int(body, "defaultChar", where, 0, 255));
    out.Data()[38] = static_cast<uint8_t>(Int(body, "breakChar", where, 0, 255));

    const UINT codePage =
        static_cast<UINT>(body.contains("codePage") ? Int(body, "codePage", where, 1, 65535) : 1252);
    out.Put32(45, out.Here());
    out.AddText(Encoded(body, "key", codePage, where));
    out.AddText(Encoded(body, "group", codePage, where));

    static constexpr std::pair<const char*, size_t> kMetrics[] = {
        {"lowestPPEm", 8},      {"capHeight", 14},          {"xHeight", 16},          {"strikeoutBase", 18},
        {"italicAngle", 22},    {"superscriptYOffset", 24}, {"subscriptYOffset", 26}, {"superscriptYSize", 28},
        {"subscriptYSize", 30}, {"underscoreSize", 34},     {"strikeoutSize", 46},
    };
    const json metrics = body.contains("metrics") ? body["metrics"] : json::object();
    if (!metrics.is_object()) Bad(where + ".metrics", "must be an object");
    const size_t metricsAt = out.Data().size();
    out.Put32(59, out.Here());
    for (int i = 0; i < 52; ++i) out.Add8(0);
    for (const auto& [key, at] : kMetrics) {
        const int64_t v = Int(metrics, key, where + ".metrics", -32768, 32767);
        out.Data()[metricsAt + at] = static_cast<uint8_t>(v & 0xFF);
        out.Data()[metricsAt + at + 1] = static_cast<uint8_t>(v >> 8 & 0xFF);
    }

    if (body.contains("widths")) {
        const json& widths = List(body["widths"], where + ".widths");
        if (last < first || static_cast<int64_t>(widths.size()) != last - first + 1)
            Bad(where + ".widths", "must hold one width per code from first to last");
        out.Put32(63, out.Here());
        for (size_t i = 0; i < widths.size(); ++i)
            out.Add16(Item(widths[i], where + ".widths[" + std::to_string(i) + "]", 0, 0xFFFF));
    }
    if (body.contains("kerning")) {
        const json& pairs = List(body["kerning"], where + ".kerning");
        if (pairs.size() > 0xFFFF) Bad(where + ".kerning", "holds more than 65535 pairs");
        out.Put32(71, out.Here());
        out.Add16(static_cast<int64_t>(pairs.size()));
        for (size_t i = 0; i < pairs.size(); ++i) {
            const std::string at = where + ".kerning[" + std::to_string(i) + "]";
            if (!pairs[i].is_array() || pairs[i].size() != 3) Bad(at, "must be [FIRST, SECOND, AMOUNT]");
            out.Add8(Item(pairs[i][0], at, 0, 255));
            out.Add8(Item(pairs[i][1], at, 0, 255));
            out.Add16(Item(pairs[i][2], at, -32768, 32767));
        }
    }
    std::string number = "0";
    if (body.contains("number")) {
        uint32_t value = 0;
        if (!body["number"].is_string() || !Qvpf::ParseHex(body["number"].get<std::string>().c_str(), &value))
            Bad(where + ".number", "must be a hexadecimal text");
        number = body["number"].get<std::string>();
    }
    out.Put32(79, out.Here());
    out.AddText(number);

    if (body.contains("lookup")) {
        const json& lookup = body["lookup"];
        if (!lookup.is_object()) Bad(where + ".lookup", "must be an object");
        const size_t header = out.Data().size();
        out.Put32(83, out.Here());
        for (int i = 0; i < 18; ++i) out.Add8(0);
        if (lookup.contains("ranges")) {
            const json& ranges = List(lookup["ranges"], where + ".lookup.ranges");
            out.Put32(header + 6, out.Here());
            out.Add16(static_cast<int64_t>(ranges.size()));
            for (size_t i = 0; i < ranges.size(); ++i) {
                const std::string at = where + ".lookup.ranges[" + std::to_string(i) + "]";
                if (!ranges[i].is_array() || ranges[i].size() != 3) Bad(at, "must be [LOW, HIGH, WIDTH]");
                for (int k = 0; k < 3; ++k) out.Add16(Item(ranges[i][k], at, 0, 0xFFFF));
            }
        }
        if (lookup.contains("blocks")) {
            const json& blocks = List(lookup["blocks"], where + ".lookup.blocks");
            const size_t table = out.Data().size();
            out.Put32(header + 10, out.Here());
            out.Add32(0);
            out.Add16(static_cast<int64_t>(blocks.size()));
            for (size_t i = 0; i < blocks.size(); ++i) out.Add32(0), out.Add32(0);
            for (size_t i = 0; i < blocks.size(); ++i) {
                const std::string at = where + ".lookup.blocks[" + std::to_string(i) + "]";
                if (!blocks[i].is_array() || blocks[i].size() != 2 || !blocks[i][1].is_array() ||
                    blocks[i][1].empty())
                    Bad(at, "must be [LOW, [WIDTH...]]");
                const int64_t low = Item(blocks[i][0], at, 0, 0xFFFF);
                const int64_t high = low + static_cast<int64_t>(blocks[i][1].size()) - 1;
                if (high > 0xFFFF) Bad(at, "passes code 0xFFFF");
                const size_t entry = table + 6 + 8 * i;
                out.Put16(entry, low);
                out.Put16(entry + 2, high);
                out.Put32(entry + 4, out.Here());
                for (const json& w : blocks[i][1]) out.Add16(Item(w, at, 0, 0xFFFF));
            }
        }
        if (lookup.contains("pairs")) {
            const json& pairs = List(lookup["pairs"], where + ".lookup.pairs");
            out.Put32(header + 14, out.Here());
            out.Add16(static_cast<int64_t>(pairs.size()));
            for (size_t i = 0; i < pairs.size(); ++i) {
                const std::string at = where + ".lookup.pairs[" + std::to_string(i) + "]";
                if (!pairs[i].is_array() || pairs[i].size() != 2) Bad(at, "must be [CODE, WIDTH]");
                out.Add16(Item(pairs[i][0], at, 0, 0xFFFF));
                out.Add16(Item(pairs[i][1], at, 0, 0xFFFF));
            }
        }
    }
    return std::move(out.Data());
}

}  // namespace qvhost
