// Reading the binary render description pair (".ddd" and ".cdd") out of its in-memory files: the header, the
// property area, records located through the ".ddd"'s directory, record texts (string-resource references and
// complemented texts) and typed values.
//
// The file layout, as this reader interprets it (numbers little-endian unless said otherwise; offsets absolute
// within the file they lie in):
//   0    64 bytes  first text, zero-terminated ANSI in the driver code page
//   64   24 bytes  version text "<anything>:<major>.<minor>.<build>" (major, minor <= 255, build <= 65535)
//   88    4 bytes  not read
//   92    4 bytes  format level, big-endian: 512, 1024 and 1280 add optional record fields
//   96   64 bytes  model name
//   160  64 bytes  not read
//   224            property area: properties 0 to 41 back to back; each has a count and an item size, either
//                  fixed (kDescriptionProperties) or stored in the file (a u16 count first, a u16 size in
//                  front of each item). Property 0 is the directory offset: the directory starts at 228 + it.
//   directory      6 bytes not read, then 23 slots of 7 bytes (3 not read, u32 offset of the type's block in
//                  the same file), one per type in the order of kDescriptionDirectoryTypes.
//   type block     4 bytes not read, u16 entry count, entries of 7 bytes: u8 selector (2: the record lies in
//                  the ".ddd", else in the ".cdd"), u16 record id, u32 record offset in the selected file.
//   record         4 bytes not read, u16 id, then the fields of its type (see the record structures below).
//   record text    u16 L, then L bytes of body: a reference (L >= 6, last byte 0: u16 library number at L-5,
//                  u16 string id at L-3; library 1 is item 0 of the ".ddd"'s property 35, library n > 1 item
//                  n-1 of property 35 of the file that holds the text) or the bitwise complement of a
//                  zero-terminated ANSI text.
//   typed value    u8 kind, u16 size, then the value: kind 1 one byte, kind 10 four bytes, kind 6 a text body
//                  of size bytes, kinds 2 and 3 two bytes, 4, 5 and 7 four bytes, 8 one byte.
//   number list    4 bytes not read, u16 count, count u16 numbers.
//
// Every count, offset and length comes from the file and is checked against the size of the file it lies in:
// a read past the end gives kDescriptionBad, and no walk can loop (each step moves forward, and record
// references are followed one level deep).
//
// Records are allocated by the reader and freed by their caller with FreeDescriptionRecord. A record keeps a
// pointer to the file it was read from; a raw typed value points into the file's bytes and is valid only while
// the file stays loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/description/DescriptionFile.h"

// Record types the reader parses, and the codes of the elements inside records.
inline constexpr WORD kDescriptionHeaderType = 1;
inline constexpr WORD kDescriptionBinType = 5;
inline constexpr WORD kDescriptionMediaType = 6;
inline constexpr WORD kDescriptionPaperType = 10;
inline constexpr WORD kDescriptionFontType = 11;
inline constexpr WORD kDescriptionSizePairType = 17;
inline constexpr WORD kDescriptionNumberCode = 515;
inline constexpr WORD kDescriptionPairCode = 519;
inline constexpr WORD kDescriptionInlineValueCode = 527;

// Format levels at which optional fields start.
inline constexpr DWORD kDescriptionLevelFeed = 512;    // bin/media "usable", paper bypass rule and range
inline constexpr DWORD kDescriptionLevelTexts = 1024;  // bin/media second text, font values
inline constexpr DWORD kDescriptionLevelCode3 = 1280;  // paper code 3

// The custom paper: a read of the paper type at this position reads the paper record whose id is 262.
inline constexpr WORD kDescriptionCustomPaperPosition = 0x8001;
inline constexpr WORD kDescriptionCustomPaperId = 262;

// The fixed order of record types in the directory.
inline constexpr WORD kDescriptionDirectoryTypes[23] = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12, 13,
                                                        14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};

// One property of the property area: a count of 0 or an item size of 0 means "stored in the file".
struct DescriptionPropertyEntry {
    WORD count;
    WORD itemSize;
};
inline constexpr WORD kDescriptionPropertyCount = 42;
inline constexpr DescriptionPropertyEntry kDescriptionProperties[kDescriptionPropertyCount] = {
    {1, 4}, {1, 2}, {1, 4}, {0, 2}, {1, 2}, {1, 1}, {1, 4}, {1, 1}, {1, 4}, {1, 4},  // 0-9
    {1, 2}, {1, 4}, {1, 4}, {1, 0}, {0, 1}, {1, 4}, {1, 2}, {1, 0}, {1, 0}, {1, 0},  // 10-19
    {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 2}, {1, 4}, {0, 2}, {0, 0}, {1, 0},  // 20-29
    {1, 0}, {1, 0}, {1, 0}, {1, 0}, {0, 2}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 4},  // 30-39
    {1, 2}, {1, 2},                                                                  // 40-41
};
// Properties with a stated use.
inline constexpr WORD kDescriptionPropertyDirectory = 0;
inline constexpr WORD kDescriptionPropertyCoverFonts = 27;    // device-font ids of the cover texts
inline constexpr WORD kDescriptionPropertyResourceFile = 28;  // texts; item 0: the resource file sent
inline constexpr WORD kDescriptionPropertyLibraries = 35;     // texts: string-resource library file names

struct DescriptionPair {
    WORD x = 0;
    WORD y = 0;
};

// What every record starts with.
struct DescriptionRecord {
    WORD id = 0;
    WORD type = 0;
    WORD source = 0;  // the directory entry's file selector: 2 from the ".ddd", the stored value otherwise
    DescriptionFile* owner = nullptr;
    virtual ~DescriptionRecord() = default;
};

// Type 1, made by ReadDescriptionHeader (not in the directory).
struct DescriptionHeaderRecord : DescriptionRecord {
    std::u16string firstText;
    std::u16string modelName;
    std::u16string baseName;  // the file record's base name; empty when it has none yet
    WORD major = 0;
    WORD minor = 0;
    WORD build = 0;
    DWORD formatLevel = 0;
};

// Types 5 (input bin, by bin number) and 6 (media type, by media type).
struct DescriptionBinRecord : DescriptionRecord {
    std::u16string name;
    std::u16string secondText;  // level 1024
    DescriptionPair first;      // the two pairs of the size-pair record the bin names
    DescriptionPair second;
    WORD code = 0;             // low byte: the input bin byte
    std::vector<WORD> keys;    // paper codes of a bin
    std::vector<WORD> values;  // parallel to keys
    BYTE usable = 0;           // level 512; 0 otherwise
};

// Type 10 (paper, by paper number). Lengths in tenths of a millimetre.
struct DescriptionPaperRecord : DescriptionRecord {
    std::u16string name;
    WORD attribute = 0;
    DescriptionPair paperSize;  // size pair 1: first pair width and length
    DescriptionPair paperSizeSecond;
    DescriptionPair marginsFirst;       // size pair 3: left and bottom margin
    DescriptionPair marginsSecond;      // size pair 3: right and top margin
    DescriptionPair printableSmallest;  // size pair 2
    DescriptionPair printableLargest;
    WORD code1 = 0;
    WORD code2 = 0;
    BYTE bypassRule = 0;             // level 512: 0 no bypass feed, 1 yes, 2 within the bypass range
    DescriptionPair bypassSmallest;  // level 512, size pair 4; zero when the id is 0
    DescriptionPair bypassLargest;
    WORD code3 = 0;  // level 1280
};

// A typed value of a device-font record, held in an 8-byte slot; a text is held in text.
struct DescriptionInlineValue {
    WORD kind = 0;
    WORD size = 0;
    BYTE slot[8] = {};
    bool owned = false;  // the value is a text
    std::u16string text;
};

// Type 11 (device font).
struct DescriptionFontRecord : DescriptionRecord {
    std::u16string name;  // the device font's name
    std::vector<std::u16string> faceNames;
    std::u16string secondText;
    std::vector<std::u16string> aliasNames;
    DWORD fontDataLength = 0;    // full reads only
    std::vector<BYTE> fontData;  // full reads only
    WORD number = 0;
    std::vector<DescriptionInlineValue> values;  // level 1024
};

// Type 17; it lives only while the record that names it is read.
struct DescriptionSizePairRecord : DescriptionRecord {
    DescriptionPair first;
    DescriptionPair second;
};

// A typed value as ReadTypedValue gives it. Kinds 1 and 10 give number (size 4), kind 6 text (size: its UTF-16
// byte size with the terminator), every other kind raw, pointing at size bytes inside the file's data.
struct DescriptionTypedValue {
    BYTE kind = 0;
    WORD size = 0;
    DWORD number = 0;
    std::u16string text;
    const BYTE* raw = nullptr;
};

// Lookups. The full flag: false skips the font data block of a device-font record. Position 1 is the first entry
// of the type's block. The record's source is set; *record is null on failure.
WORD ReadDescriptionRecord(BOOL full, DescriptionFile* ddd, DescriptionFile* cdd, WORD type, WORD position,
                           DescriptionRecord** record);
WORD ReadDescriptionRecordById(BOOL full, DescriptionFile* ddd, DescriptionFile* cdd, WORD type, WORD id,
                               DescriptionRecord** record);
// The record that describes the value of setting 32769 (paper, type 10), 32770 (input bin, type 5) or 32771
// (media type, type 6): the value is the record id; an absent value counts as 0. Any other setting names no
// record (kDescriptionNotFound).
WORD FindDescriptionRecordForItem(BOOL full, DescriptionFile* ddd, DescriptionFile* cdd, WORD item, const WORD* value,
                                  DescriptionRecord** record, WORD* type);
// The margins pairs of a paper record; kDescriptionBad and nulls for any other record.
WORD GetPaperRecordParts(const DescriptionRecord* paper, const DescriptionPair** marginsFirst,
                         const DescriptionPair** marginsSecond);
// Frees the record (type -1: whatever its own type; another type that does not match frees nothing and answers
// kDescriptionBad) and clears *record in every case. kDescriptionOk when freed.
WORD FreeDescriptionRecord(DescriptionRecord** record, int type);

// The header of the file, as a new record.
WORD ReadDescriptionHeader(DescriptionFile* file, DescriptionHeaderRecord** header);
// Parses a version text; false when it is rejected.
bool ParseDescriptionVersion(const char* text, size_t length, WORD* major, WORD* minor, WORD* build);

// Property area. SeekDescriptionProperty leaves the read position at the property's first byte and answers its
// table entry; null when the file is not loaded, the number is beyond the table or the walk leaves the file.
const DescriptionPropertyEntry* SeekDescriptionProperty(DescriptionFile* file, WORD property);
// Copies item index (the first item when index is at or beyond the count) of itemSize bytes; kDescriptionNotFound
// for a property without items.
WORD ReadFixedProperty(DescriptionFile* file, WORD property, WORD itemSize, WORD index, void* out);
// The item as a number (up to 4 bytes, zero-extended); 0 on failure. The read position is kept.
DWORD GetPropertyNumber(DescriptionFile* file, WORD property, WORD itemSize, WORD index);
// Text item index of a property of texts; an index at or beyond the count or an item of size 0 is kDescriptionBad.
WORD ReadPropertyText(DescriptionFile* file, WORD property, WORD index, std::u16string* text);
// The same, keeping the read position; false on failure.
bool GetPropertyText(DescriptionFile* file, WORD property, WORD index, std::u16string* text);

// Lower steps, for readers of other record types and for tests.
WORD ReadDescriptionBytes(DescriptionFile* file, void* out, DWORD count);
WORD LocateDescriptionRecord(BOOL byPosition, DescriptionFile* ddd, DescriptionFile* cdd, WORD type,
                             WORD positionOrId, DescriptionFile** selected, BYTE* selector);
WORD ParseDescriptionRecord(BOOL full, DescriptionFile* holder, DescriptionFile* ddd, DescriptionFile* cdd, WORD type,
                            DescriptionRecord** record);
// Reads a record-text body of *length bytes at the read position; *length becomes the text's UTF-16 byte size
// with its terminator.
WORD ReadRecordText(DescriptionFile* file, std::u16string* text, DWORD* length);
WORD ReadTypedValue(DescriptionFile* file, DescriptionTypedValue* value);
WORD ReadInlineTypedValue(DescriptionFile* file, DescriptionInlineValue* value);
// A new record of the type's structure with type and owner set; null for memory.
DescriptionRecord* AllocDescriptionRecord(DescriptionFile* file, WORD type);
