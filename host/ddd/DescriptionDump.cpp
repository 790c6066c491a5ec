/*
 * Turns a pair of opened render descriptions into key=value lines. DumpDescription prints both
 * headers, walks the properties of the ".ddd", then asks the reader for the records of the types
 * in kDumpedTypes position by position and hands each record to the printer for its type. The
 * printers get a key prefix and the output stream and keep no state between calls; the read
 * position lives in the file object, so the calls inside Property must follow the stored order. A
 * nonzero status from the reader is printed as a ".status" line, and a failed property or record
 * also makes the result false.
 */
#include "host/ddd/DescriptionDump.h"

#include <cstring>
#include <sstream>
#include <string>

#include "framework/util/TextConversion.h"
#include "host/CommandLine.h"
#include "qvplatform/Platform.h"
#include "render/description/DescriptionReader.h"

namespace qvhost {

namespace {

std::string Text(const std::u16string& text) { return Quoted(qvp::ToUtf8(text)); }

// The quotes that Text puts around each item keep a comma inside a text apart from the separating
// commas; an empty list gives an empty string.
std::string Texts(const std::vector<std::u16string>& texts)
{
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + Text(texts[i]);
    return out;
}

std::string Numbers(const std::vector<WORD>& numbers)
{
    std::string out;
    for (size_t i = 0; i < numbers.size(); ++i) out += (i ? "," : "") + std::to_string(numbers[i]);
    return out;
}

// The points (2100, 2970) and (0, 0) come out as "2100x2970,0x0".
std::string Pairs(const DescriptionPair& a, const DescriptionPair& b)
{
    return std::to_string(a.x) + "x" + std::to_string(a.y) + "," + std::to_string(b.x) + "x" + std::to_string(b.y);
}

// Prints a single status line instead of the five fields when the header cannot be read, so the
// caller can carry on with the rest.
void Header(DescriptionFile* file, const char* prefix, std::ostream& out)
{
    DescriptionHeaderRecord* header = nullptr;
    if (WORD s = ReadDescriptionHeader(file, &header)) {
        out << prefix << ".status=" << s << "\n";
        return;
    }
    out << prefix << ".first=" << Text(header->firstText) << "\n"
        << prefix << ".version=" << header->major << "." << header->minor << "." << header->build << "\n"
        << prefix << ".level=" << header->formatLevel << "\n"
        << prefix << ".model=" << Text(header->modelName) << "\n"
        << prefix << ".base=" << Text(header->baseName) << "\n";
    // The record is released through a base pointer of its own, because the address of a derived
    // pointer does not convert to the address of a base pointer.
    DescriptionRecord* record = header;
    FreeDescriptionRecord(&record, -1);
}

// Takes two bytes, low byte first, from the current position: 34 12 gives 0x1234. On failure the
// value is left untouched.
bool ReadWord(DescriptionFile* file, WORD* value)
{
    BYTE b[2];
    if (ReadDescriptionBytes(file, b, 2)) return false;
    *value = static_cast<WORD>(b[0] | b[1] << 8);
    return true;
}

// One property, its items read in one pass from its first byte.
bool Property(DescriptionFile* file, WORD number, std::ostream& out)
{
    const std::string key = "property." + std::to_string(number);
    const DescriptionPropertyEntry* e = SeekDescriptionProperty(file, number);
    // A table count of 0 means that the number of items is stored as a word ahead of them, so it
    // has to be read before the first item.
    WORD count = e ? e->count : 0;
    if (!e || (count == 0 && !ReadWord(file, &count))) {
        out << key << ".status=" << kDescriptionBad << "\n";
        return false;
    }
    out << key << ".count=" << count << "\n";
    const bool texts = number == kDescriptionPropertyResourceFile || number == kDescriptionPropertyLibraries;
    for (WORD i = 0; i < count; ++i) {
        const std::string item = key + "." + std::to_string(i);
        WORD size = e->itemSize;
        // An item size of 0 in the table likewise means that each item carries its own length
        // word; a failed read here ends the property, as the next item's start is then unknown.
        if (size == 0 && !ReadWord(file, &size)) {
            out << item << ".status=" << kDescriptionBad << "\n";
            return false;
        }
        std::u16string text;
        DWORD length = size;
        std::vector<BYTE> bytes(size);
        // Texts go to the record text reader even at length 0. Other items of length 0 need no
        // read, and the data pointer of an empty vector may be null.
        const WORD s = texts && e->itemSize == 0 ? ReadRecordText(file, &text, &length)
                       : size == 0               ? kDescriptionOk
                                                 : ReadDescriptionBytes(file, bytes.data(), size);
        if (s) {
            out << item << ".status=" << s << "\n";
            return false;
        }
        if (texts && e->itemSize == 0) {
            out << item << "=" << Text(text) << "\n";
        } else if (e->itemSize != 0 && size <= 4) {
            DWORD value = 0;
            // Builds the number from the last byte down, as the lowest byte is stored first: 34 12
            // becomes 0x12, then 0x1234, printed as 4660.
            for (int b = size - 1; b >= 0; --b) value = value << 8 | bytes[b];
            out << item << "=" << value << "\n";
        } else {
            out << item << "=hex:" << Qvpf::BytesToHexText(bytes.data(), bytes.size()) << "\n";
        }
    }
    return true;
}

// Level-dependent fields are shown where the record's file carries them.
bool HasLevel(const DescriptionRecord* r, DWORD level) { return r->owner && r->owner->formatLevel >= level; }

void Bin(const DescriptionBinRecord* r, const std::string& key, std::ostream& out)
{
    out << key << ".name=" << Text(r->name) << "\n"
        << key << ".sizepair=" << Pairs(r->first, r->second) << "\n"
        << key << ".code=" << r->code << "\n"
        << key << ".keys=" << Numbers(r->keys) << "\n"
        << key << ".values=" << Numbers(r->values) << "\n";
    // The conversion to unsigned makes the stream print a number; a byte type would be printed as
    // a character.
    if (HasLevel(r, kDescriptionLevelFeed)) out << key << ".usable=" << unsigned{r->usable} << "\n";
    if (HasLevel(r, kDescriptionLevelTexts)) out << key << ".secondText=" << Text(r->secondText) << "\n";
}

void Paper(const DescriptionPaperRecord* r, const std::string& key, std::ostream& out)
{
    out << key << ".name=" << Text(r->name) << "\n"
        << key << ".attribute=" << r->attribute << "\n"
        << key << ".size=" << Pairs(r->paperSize, r->paperSizeSecond) << "\n"
        << key << ".margins=" << Pairs(r->marginsFirst, r->marginsSecond) << "\n"
        << key << ".printable=" << Pairs(r->printableSmallest, r->printableLargest) << "\n"
        << key << ".code1=" << r->code1 << "\n"
        << key << ".code2=" << r->code2 << "\n";
    if (HasLevel(r, kDescriptionLevelFeed))
        out << key << ".bypassRule=" << unsigned{r->bypassRule} << "\n"
            << key << ".bypassRange=" << Pairs(r->bypassSmallest, r->bypassLargest) << "\n";
    if (HasLevel(r, kDescriptionLevelCode3)) out << key << ".code3=" << r->code3 << "\n";
}

// Formats the value after its kind: an owned text is quoted, a value of size 0 leaves just the
// kind and colon, and the others are read from the slot according to their kind.
std::string Value(const DescriptionInlineValue& v)
{
    std::string text = std::to_string(v.kind) + ":";
    if (v.owned) return text + Text(v.text);
    if (v.size == 0) return text;
    uint32_t u = 0;
    std::memcpy(&u, v.slot, sizeof u);
    switch (v.kind) {
    case 1:
    case 5:
    // The detour through a 64-bit type keeps the sign of kind 10: with a 32-bit signed and an
    // unsigned branch the conditional would yield unsigned. Bits 0xFFFFFFFF print as -1 for kind
    // 10 but as 4294967295 for kinds 1 and 5.
    case 10: return text + std::to_string(v.kind == 10 ? static_cast<int64_t>(static_cast<int32_t>(u)) : u);
    case 2: return text + std::to_string(static_cast<int16_t>(u & 0xFFFF));
    case 3: return text + std::to_string(u & 0xFFFF);
    case 4: return text + std::to_string(static_cast<int32_t>(u));
    case 8: return text + std::to_string(u & 0xFF);
    case 7: {
        float f = 0;
        std::memcpy(&f, v.slot, sizeof f);
        std::ostringstream number;
        number << f;
        return text + number.str();
    }
    default: return text + "hex:" + Qvpf::BytesToHexText(v.slot, v.size);
    }
}

// The font data itself is not listed, just its length.
void Font(const DescriptionFontRecord* r, const std::string& key, std::ostream& out)
{
    out << key << ".name=" << Text(r->name) << "\n"
        << key << ".secondText=" << Text(r->secondText) << "\n"
        << key << ".faces=" << Texts(r->faceNames) << "\n"
        << key << ".aliases=" << Texts(r->aliasNames) << "\n"
        << key << ".dataLength=" << r->fontDataLength << "\n"
        << key << ".number=" << r->number << "\n";
    if (HasLevel(r, kDescriptionLevelTexts))
        for (size_t i = 0; i < r->values.size(); ++i)
            out << key << ".value[" << i << "]=" << Value(r->values[i]) << "\n";
}

struct DumpedType {
    WORD type;
    const char* name;
};
// In the directory's order of types.
constexpr DumpedType kDumpedTypes[] = {
    {kDescriptionBinType, "bin"},     {kDescriptionMediaType, "media"}, {kDescriptionSizePairType, "sizepair"},
    {kDescriptionPaperType, "paper"}, {kDescriptionFontType, "font"},
};

}  // namespace

bool DumpDescription(DescriptionFile* ddd, DescriptionFile* cdd, std::ostream& out)
{
    bool whole = true;
    Header(ddd, "ddd", out);
    Header(cdd, "cdd", out);
    // The first property that fails ends the property listing, but the records are still tried
    // afterwards.
    for (WORD p = 1; p < kDescriptionPropertyCount; ++p)
        if (!Property(ddd, p, out)) {
            whole = false;
            break;
        }
    for (const DumpedType& t : kDumpedTypes) {
        // The counter is wider than the WORD passed to the reader, since a WORD would wrap from
        // 65535 to 0 and the condition would always hold.
        for (DWORD position = 1; position <= 0xFFFF; ++position) {
            const std::string key = std::string(t.name) + "[" + std::to_string(position) + "]";
            DescriptionRecord* record = nullptr;
            const WORD s = ReadDescriptionRecord(TRUE, ddd, cdd, t.type, static_cast<WORD>(position), &record);
            // Not found is the normal end of a type; another nonzero status is printed, ends this
            // type and leaves the following types to be listed.
            if (s == kDescriptionNotFound) break;
            if (s) {
                out << key << ".status=" << s << "\n";
                whole = false;
                break;
            }
            out << key << ".id=" << record->id << "\n"
                << key << ".file=" << (record->source == 2 ? "ddd" : "cdd") << "\n";
            switch (t.type) {
            case kDescriptionBinType:
            case kDescriptionMediaType: Bin(static_cast<DescriptionBinRecord*>(record), key, out); break;
            case kDescriptionPaperType: Paper(static_cast<DescriptionPaperRecord*>(record), key, out); break;
            case kDescriptionFontType: Font(static_cast<DescriptionFontRecord*>(record), key, out); break;
            // The size pair is the one type of kDumpedTypes without a case of its own; a type
            // added to the table needs its own case, or it would be cast to a size pair here.
            default: {
                auto* pairs = static_cast<DescriptionSizePairRecord*>(record);
                out << key << ".pairs=" << Pairs(pairs->first, pairs->second) << "\n";
                break;
            }
            }
            // Each record is released before the next position is read, after its printer has
            // finished with it.
            FreeDescriptionRecord(&record, -1);
        }
    }
    return whole;
}

}  // namespace qvhost
