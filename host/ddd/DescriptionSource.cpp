/*
 * Compiles a JSON description source into the bytes of a ".ddd" and a ".cdd". CompileDescription
 * reads the headers, turns each record into a finished body kept in a map by type, then lays out
 * the two files with one shared lambda: header, properties, directory, type blocks, record bodies.
 * The small helpers check a member and append it to a byte buffer, passing down a path such as
 * "fonts[2].name" so that an error names its place. Offsets are computed before anything after the
 * properties is written, so the sizes used in that computation must match what is appended later.
 */
#include "host/ddd/DescriptionSource.h"

#include <cstring>
#include <map>

#include "framework/util/TextConversion.h"
#include "host/ddd/DeviceFontBody.h"
#include "host/ddd/SourceBytes.h"
#include "render/description/DescriptionReader.h"

namespace qvhost {

namespace {

using json = nlohmann::json;

// Being marked as not returning, it lets callers such as TextBody end on it without a return
// value.
[[noreturn]] void Bad(const std::string& where, const std::string& what)
{
    throw std::invalid_argument("render description source: " + where + ": " + what);
}

using Bytes = SourceBytes;

// Accepts JSON integers alone, so 3.0 or "3" is refused, as is 70000 where the limit is 0xFFFF.
// Callers rely on the limit when they narrow the result to the field's width.
uint64_t Number(const json& j, const std::string& where, uint64_t max)
{
    if (!j.is_number_integer() || j.get<int64_t>() < 0 || j.get<uint64_t>() > max)
        Bad(where, "must be a whole number from 0 to " + std::to_string(max));
    return j.get<uint64_t>();
}

// A missing member counts as 0 and is written like an explicit 0. The test must come first,
// because indexing a const JSON object with an absent key is undefined.
uint64_t Member(const json& object, const char* key, const std::string& where, uint64_t max)
{
    if (!object.contains(key)) return 0;
    return Number(object[key], where + "." + key, max);
}

std::string Ansi(const std::string& utf8, const std::string& where)
{
    std::string ansi = Qvpf::Utf8ToAnsi(utf8);
    // Converting back and comparing finds characters that the code page lacks, as these do not
    // survive the round trip.
    if (Qvpf::AnsiToUtf8(ansi) != utf8) Bad(where, "the text cannot be written in the ANSI code page");
    // TextBody ends the stored text with a zero byte, so a zero inside it would end the text
    // early.
    if (ansi.find('\0') != std::string::npos) Bad(where, "the text holds a zero character");
    return ansi;
}

std::vector<uint8_t> Hex(const json& j, const std::string& where)
{
    if (!j.is_string()) Bad(where, "must be a text of hexadecimal digits");
    const std::string text = j.get<std::string>();
    // Two digits make one byte, so "1A2B" needs two. An odd length is refused before the
    // conversion, and an empty text gives an empty result without calling it.
    std::vector<uint8_t> out(text.size() / 2);
    DWORD count = static_cast<DWORD>(out.size());
    if (text.size() % 2 != 0 || (!text.empty() && FAILED(Qvpf::HexTextToBytes(text, out.data(), &count))))
        Bad(where, "must be a text of hexadecimal digits");
    return out;
}

// The body of a record text.
std::vector<uint8_t> TextBody(const json& j, const std::string& where)
{
    if (j.is_string()) {
        std::string ansi = Ansi(j.get<std::string>(), where);
        std::vector<uint8_t> body(ansi.begin(), ansi.end());
        body.push_back(0);
        // The terminator is complemented along with the characters: "A" is stored as BE FF.
        for (uint8_t& c : body) c = static_cast<uint8_t>(~c);
        return body;
    }
    if (j.is_object() && j.contains("bytes")) return Hex(j["bytes"], where + ".bytes");
    if (j.is_object() && j.contains("library") && j.contains("id")) {
        const uint64_t library = Number(j["library"], where + ".library", 0xFFFF);
        const uint64_t id = Number(j["id"], where + ".id", 0xFFFF);
        // A reference takes six bytes, both numbers low byte first between two zeros: library 1
        // with id 258 gives 00 01 00 02 01 00.
        return {0,
                static_cast<uint8_t>(library & 0xFF),
                static_cast<uint8_t>(library >> 8),
                static_cast<uint8_t>(id & 0xFF),
                static_cast<uint8_t>(id >> 8),
                0};
    }
    Bad(where, "must be a text, {\"library\": N, \"id\": M} or {\"bytes\": HEX}");
}

// Body lengths are stored in 16 bits. The terminator counts too, so a plain string may have at
// most 65534 ANSI bytes.
std::vector<uint8_t> CheckedBody(const json& j, const std::string& where)
{
    std::vector<uint8_t> body = TextBody(j, where);
    if (body.size() > 0xFFFF) Bad(where, "the text is longer than 65535 bytes");
    return body;
}

// A text field: u16 length, then the body; an absent text has length 0.
void TextField(Bytes& out, const json& record, const char* key, const std::string& where)
{
    if (!record.contains(key)) {
        out.U16(0);
        return;
    }
    std::vector<uint8_t> body = CheckedBody(record[key], where + "." + key);
    out.U16(body.size());
    out.Append(body);
}

// Four zero bytes, the count, then the numbers, 16 bits each: [10, 20] takes 4 + 2 + 4 = 10 bytes.
// An absent list still writes the zeros and a count of 0, so the fields after it stay in place.
void NumberList(Bytes& out, const json& record, const char* key, const std::string& where)
{
    out.Zeros(4);
    if (!record.contains(key)) {
        out.U16(0);
        return;
    }
    const json& list = record[key];
    if (!list.is_array() || list.size() > 0xFFFF) Bad(where + "." + key, "must be a list of numbers");
    out.U16(list.size());
    for (size_t i = 0; i < list.size(); ++i) out.U16(Number(list[i], where + "." + key, 0xFFFF));
}

// The lengths stand together ahead of the bodies, which is why the bodies are collected first. For
// "A" and "BC" this writes count 2, lengths 2 and 3, then the five bytes.
void NameList(Bytes& out, const json& record, const char* key, const std::string& where)
{
    std::vector<std::vector<uint8_t>> bodies;
    if (record.contains(key)) {
        const json& list = record[key];
        if (!list.is_array() || list.size() > 0xFFFF) Bad(where + "." + key, "must be a list of texts");
        for (size_t i = 0; i < list.size(); ++i)
            bodies.push_back(CheckedBody(list[i], where + "." + key + "[" + std::to_string(i) + "]"));
    }
    out.U16(bodies.size());
    for (const auto& body : bodies) out.U16(body.size());
    for (const auto& body : bodies) out.Append(body);
}

// Writes the kind, a 16-bit size and the data. "bytes" is looked at before the kind, so a value of
// any kind can be given raw; a kind without data gets size 0.
void TypedValue(Bytes& out, const json& value, const std::string& where)
{
    if (!value.is_object() || !value.contains("kind")) Bad(where, "must be {\"kind\": K, ...}");
    const uint64_t kind = Number(value["kind"], where + ".kind", 0xFF);
    out.U8(kind);
    if (value.contains("bytes")) {
        std::vector<uint8_t> bytes = Hex(value["bytes"], where + ".bytes");
        // A given "size" is written as it stands, even when it differs from the number of bytes
        // that follow.
        out.U16(value.contains("size") ? Number(value["size"], where + ".size", 0xFFFF) : bytes.size());
        out.Append(bytes);
        return;
    }
    if (kind == 6 && value.contains("text")) {
        std::vector<uint8_t> body = CheckedBody(value["text"], where + ".text");
        out.U16(body.size());
        out.Append(body);
        return;
    }
    if (!value.contains("value")) {
        out.U16(0);
        return;
    }
    const json& v = value["value"];
    switch (kind) {
    case 1:
        out.U16(1);
        out.U8(Number(v, where + ".value", 1));
        return;
    case 2:
    case 3:
        out.U16(2);
        // Negative numbers are stored in two's complement, -5 as 0xFFFB; the others go through
        // Number with the full unsigned range. The integer test comes first because get on a text
        // would throw the JSON library's own error instead of one naming the member.
        if (kind == 2 && v.is_number_integer() && v.get<int64_t>() < 0 && v.get<int64_t>() >= -32768)
            out.U16(static_cast<uint16_t>(v.get<int64_t>()));
        else out.U16(Number(v, where + ".value", 0xFFFF));
        return;
    case 4:
    case 5:
    case 10:
        out.U16(4);
        if (kind != 5 && v.is_number_integer() && v.get<int64_t>() < 0 && v.get<int64_t>() >= INT32_MIN)
            out.U32(static_cast<uint32_t>(v.get<int64_t>()));
        else out.U32(Number(v, where + ".value", 0xFFFFFFFF));
        return;
    case 7: {
        if (!v.is_number()) Bad(where + ".value", "must be a number");
        const float f = v.get<float>();
        uint32_t bits = 0;
        // Copies the bit pattern of the float rather than converting its value: 1.0 is written as
        // 0x3F800000.
        std::memcpy(&bits, &f, sizeof bits);
        out.U16(4);
        out.U32(bits);
        return;
    }
    case 8:
        out.U16(1);
        out.U8(Number(v, where + ".value", 0xFF));
        return;
    default: Bad(where, "kind " + std::to_string(kind) + " takes \"bytes\" and \"size\"");
    }
}

// Both outcomes take four bytes, so an absent pair does not shift what follows.
void Pair(Bytes& out, const json& record, const char* key, const std::string& where)
{
    if (!record.contains(key)) {
        out.Zeros(4);
        return;
    }
    const json& pair = record[key];
    if (!pair.is_array() || pair.size() != 2) Bad(where + "." + key, "must be [X, Y]");
    out.U16(Number(pair[0], where + "." + key, 0xFFFF));
    out.U16(Number(pair[1], where + "." + key, 0xFFFF));
}

// Holds the texts already converted to ANSI and checked against their field widths, ready for
// WriteHeader.
struct Header {
    std::string first, version, model;
    uint32_t level = 0;
};

Header ReadHeader(const json& j, const std::string& where)
{
    if (!j.is_object()) Bad(where, "must be an object");
    Header h;
    auto text = [&](const char* key, size_t max) {
        if (!j.contains(key)) return std::string();
        if (!j[key].is_string()) Bad(where + "." + key, "must be a text");
        std::string ansi = Ansi(j[key].get<std::string>(), where + "." + key);
        if (ansi.size() > max) Bad(where + "." + key, "is longer than " + std::to_string(max) + " bytes");
        return ansi;
    };
    // Each limit is one byte below the width that WriteHeader gives the field, which leaves room
    // for a closing zero.
    h.first = text("first", 63);
    h.version = text("version", 23);
    h.model = text("model", 63);
    h.level = static_cast<uint32_t>(Member(j, "level", where, 0xFFFFFFFF));
    return h;
}

// The widths add up to 64 + 24 + 4 + 4 + 64 + 64 = 224 bytes, the figure the directory offset in
// CompileDescription is built on; a change here must be made there too.
void WriteHeader(Bytes& out, const Header& h)
{
    out.Field(h.first, 64);
    out.Field(h.version, 24);
    out.Zeros(4);
    // The level is stored high byte first, unlike the property numbers: 1280 becomes 00 00 05 00.
    out.U8(h.level >> 24);
    out.U8(h.level >> 16 & 0xFF);
    out.U8(h.level >> 8 & 0xFF);
    out.U8(h.level & 0xFF);
    out.Field(h.model, 64);
    out.Zeros(64);
}

// Properties 1 to 41 in the reader's layout.
std::vector<uint8_t> Properties(const json& source, const char* key)
{
    const std::string where = key;
    json properties = source.contains(key) ? source[key] : json::object();
    if (!properties.is_object()) Bad(where, "must be an object");
    // Checks the names before writing, as the loop below looks up the known numbers and would pass
    // over an unknown one in silence. A name like "12x" fails because the conversion stops before
    // its end, and one that does not convert at all leaves the number at -1.
    for (const auto& [name, value] : properties.items()) {
        size_t used = 0;
        int number = -1;
        try {
            number = std::stoi(name, &used);
        } catch (const std::exception&) {
        }
        if (used != name.size() || number < 1 || number >= kDescriptionPropertyCount)
            Bad(where + "." + name, "is not a property number from 1 to 41");
    }
    Bytes out;
    for (WORD p = 1; p < kDescriptionPropertyCount; ++p) {
        const DescriptionPropertyEntry& e = kDescriptionProperties[p];
        const std::string at = where + "." + std::to_string(p);
        json items = properties.contains(std::to_string(p)) ? properties[std::to_string(p)] : json::array();
        // A single item given without a list is treated as a list of one.
        if (!items.is_array()) items = json::array({items});
        if (e.count != 0 && !items.empty() && items.size() != e.count)
            Bad(at, "takes " + std::to_string(e.count) + " item(s)");
        if (items.size() > 0xFFFF) Bad(at, "has too many items");
        // The count is written just for properties whose table entry leaves it open; where it is
        // fixed, the table's count decides how many items follow, given or not.
        if (e.count == 0) out.U16(items.size());
        const size_t count = e.count != 0 ? e.count : items.size();
        for (size_t i = 0; i < count; ++i) {
            const std::string itemAt = at + "[" + std::to_string(i) + "]";
            if (e.itemSize != 0) {
                const uint64_t max = e.itemSize == 4 ? 0xFFFFFFFF : e.itemSize == 2 ? 0xFFFF : 0xFF;
                const uint64_t v = i < items.size() ? Number(items[i], itemAt, max) : 0;
                // Low byte first: 0x1234 in an item of two bytes gives 34 12. Items that were not
                // given are zeros of the same width.
                for (WORD b = 0; b < e.itemSize; ++b) out.U8(v >> (8 * b) & 0xFF);
            } else if (i < items.size()) {
                std::vector<uint8_t> body = CheckedBody(items[i], itemAt);
                out.U16(body.size());
                out.Append(body);
            } else {
                out.U16(0);
            }
        }
    }
    return std::move(out.Data());
}

// One record waiting for its place. The selector is 2 for the ".ddd" and 1 for the ".cdd"; the
// offset is filled in when the file that holds the body is laid out and counts from the start of
// that file.
struct Entry {
    uint8_t selector;
    uint16_t id;
    std::vector<uint8_t> body;
    size_t offset = 0;
};

struct RecordList {
    const char* key;
    WORD type;
};
constexpr RecordList kRecordLists[] = {
    {"bins", kDescriptionBinType},   {"mediaTypes", kDescriptionMediaType},   {"papers", kDescriptionPaperType},
    {"fonts", kDescriptionFontType}, {"sizePairs", kDescriptionSizePairType},
};

// Writes the fields in their stored order, after four zero bytes and the id. No field carries a
// tag, so the order and the level tests decide where everything after them is found.
std::vector<uint8_t> RecordBody(WORD type, const json& r, const std::string& where, uint32_t level)
{
    Bytes out;
    out.Zeros(4);
    out.U16(Member(r, "id", where, 0xFFFF));
    switch (type) {
    case kDescriptionBinType:
    case kDescriptionMediaType:
        TextField(out, r, "name", where);
        out.U16(Member(r, "sizePair", where, 0xFFFF));
        out.U16(Member(r, "code", where, 0xFFFF));
        NumberList(out, r, "keys", where);
        NumberList(out, r, "values", where);
        if (level >= kDescriptionLevelFeed) out.U8(Member(r, "usable", where, 0xFF));
        if (level >= kDescriptionLevelTexts) TextField(out, r, "secondText", where);
        break;
    case kDescriptionPaperType:
        TextField(out, r, "name", where);
        out.U8(Member(r, "attribute", where, 0xFF));
        out.U16(Member(r, "size", where, 0xFFFF));
        out.U16(Member(r, "printable", where, 0xFFFF));
        out.U16(Member(r, "margins", where, 0xFFFF));
        out.U16(Member(r, "code1", where, 0xFFFF));
        out.U16(Member(r, "code2", where, 0xFFFF));
        if (level >= kDescriptionLevelFeed) {
            out.U8(Member(r, "bypassRule", where, 0xFF));
            out.U16(Member(r, "bypassRange", where, 0xFFFF));
        }
        if (level >= kDescriptionLevelCode3) out.U16(Member(r, "code3", where, 0xFFFF));
        break;
    case kDescriptionFontType: {
        TextField(out, r, "name", where);
        TextField(out, r, "secondText", where);
        NameList(out, r, "faces", where);
        NameList(out, r, "aliases", where);
        std::vector<uint8_t> skipped = r.contains("skipped") ? Hex(r["skipped"], where + ".skipped")
                                                             : std::vector<uint8_t>();
        if (skipped.size() > 0xFFFF) Bad(where + ".skipped", "is longer than 65535 bytes");
        out.U16(skipped.size());
        out.Append(skipped);
        // Both members describe the same data block, so giving the two at once is refused rather
        // than letting one win.
        if (r.contains("data") && r.contains("body")) Bad(where, "has both \"data\" and \"body\"");
        std::vector<uint8_t> data = r.contains("body")   ? BuildDeviceFontBody(r["body"], where + ".body")
                                    : r.contains("data") ? Hex(r["data"], where + ".data")
                                                         : std::vector<uint8_t>();
        out.U32(data.size());
        out.Append(data);
        out.U16(Member(r, "number", where, 0xFFFF));
        if (level >= kDescriptionLevelTexts) {
            const json values = r.contains("values") ? r["values"] : json::array();
            if (!values.is_array() || values.size() > 0xFFFF) Bad(where + ".values", "must be a list of values");
            out.U16(values.size());
            for (size_t i = 0; i < values.size(); ++i)
                TypedValue(out, values[i], where + ".values[" + std::to_string(i) + "]");
        }
        break;
    }
    default:
        Pair(out, r, "first", where);
        Pair(out, r, "second", where);
        break;
    }
    return std::move(out.Data());
}

}  // namespace

CompiledDescription CompileDescription(const json& source)
{
    // The object test must come first, since asking a JSON value that is not an object for a
    // member throws the library's own error.
    if (!source.is_object() || source.value("format", "") != "qvddd/1")
        Bad("format", "the source must be an object with \"format\": \"qvddd/1\"");
    if (!source.contains("header")) Bad("header", "is missing");
    const Header dddHeader = ReadHeader(source["header"], "header");
    const Header cddHeader = source.contains("cddHeader") ? ReadHeader(source["cddHeader"], "cddHeader") : dddHeader;

    // Record bodies by type, in directory order.
    std::map<WORD, std::vector<Entry>> entries;
    for (const RecordList& list : kRecordLists) {
        if (!source.contains(list.key)) continue;
        const json& records = source[list.key];
        if (!records.is_array() || records.size() > 0xFFFF) Bad(list.key, "must be a list of records");
        for (size_t i = 0; i < records.size(); ++i) {
            const std::string where = std::string(list.key) + "[" + std::to_string(i) + "]";
            const json& r = records[i];
            if (!r.is_object()) Bad(where, "must be an object");
            const std::string file = r.value("file", "ddd");
            if (file != "ddd" && file != "cdd") Bad(where + ".file", "must be \"ddd\" or \"cdd\"");
            const bool inDdd = file == "ddd";
            // The id goes into the directory entry as well as into the body, both from the same
            // member. The level passed on is that of the file that will hold the record, so the
            // same source record can differ in length between the two files.
            entries[list.type].push_back(
                {static_cast<uint8_t>(inDdd ? 2 : 1), static_cast<uint16_t>(Member(r, "id", where, 0xFFFF)),
                 RecordBody(list.type, r, where, inDdd ? dddHeader.level : cddHeader.level)});
        }
    }

    // Lays out and writes one file. Besides returning the bytes it sets the offsets of the entries
    // with the given selector, which the shared map keeps for the next call.
    auto build = [&](const Header& header, const char* propertiesKey, bool withEntries, uint8_t selector) {
        Bytes out;
        WriteHeader(out, header);
        std::vector<uint8_t> properties = Properties(source, propertiesKey);
        const size_t directory = 224 + 4 + properties.size();
        // The directory position is stored relative to byte 228, the end of this field: with 500
        // bytes of properties the directory starts at 728 and 500 is written.
        out.U32(directory - 228);
        out.Append(properties);
        // Directory, then one type block per type (empty in the ".cdd"), then the records of this file.
        size_t blocks = directory + 6 + 7 * std::size(kDescriptionDirectoryTypes);
        std::vector<size_t> blockOffsets;
        size_t at = blocks;
        for (WORD type : kDescriptionDirectoryTypes) {
            blockOffsets.push_back(at);
            // A type block is four zeros and a 16-bit count, then 7 bytes per entry (1 selector, 2
            // id, 4 offset): three records make 27 bytes, an empty block 6.
            at += 6 + 7 * (withEntries && entries.count(type) ? entries[type].size() : 0);
        }
        // Bodies follow the last block in the map's order, ascending by type number, whatever the
        // order of kRecordLists. The loop that appends them must keep this order and this filter,
        // or the offsets would point at other records.
        for (auto& [type, list] : entries)
            for (Entry& e : list)
                if (e.selector == selector) {
                    e.offset = at;
                    at += e.body.size();
                }
        // Offsets are stored in 32 bits, so a larger file could not be addressed.
        if (at > 0xFFFFFFFFu) Bad("records", "the file would be larger than 4 GiB");
        out.Zeros(6);
        for (size_t offset : blockOffsets) {
            out.Zeros(3);
            out.U32(offset);
        }
        for (WORD type : kDescriptionDirectoryTypes) {
            out.Zeros(4);
            const std::vector<Entry>* list = withEntries && entries.count(type) ? &entries[type] : nullptr;
            out.U16(list ? list->size() : 0);
            // The ".ddd" lists the records of both files here; the selector tells in which of them
            // the offset applies.
            if (list)
                for (const Entry& e : *list) {
                    out.U8(e.selector);
                    out.U16(e.id);
                    out.U32(e.offset);
                }
        }
        for (const auto& [type, list] : entries)
            for (const Entry& e : list)
                if (e.selector == selector) out.Append(e.body);
        return std::move(out.Data());
    };
    CompiledDescription compiled;
    // The ".cdd" is laid out first: the ".ddd"'s directory needs the offsets of the records it holds.
    compiled.cdd = build(cddHeader, "cddProperties", false, 1);
    // By now the entries of the ".cdd" have their offsets, and this call sets those of the ".ddd"
    // before it writes the blocks.
    compiled.ddd = build(dddHeader, "properties", true, 2);
    return compiled;
}

}  // namespace qvhost
