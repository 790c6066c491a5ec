/*
 * Reads records, properties and the header out of description files that are already in memory and
 * turns them into structures for the caller. A record lookup walks the directory of one file
 * (`ddd`), which may point into the other (`cdd`); parsing then goes on from the position the
 * lookup left, and size-pair ids inside a record start a second lookup. Properties are found by
 * walking forward from a fixed offset. These steps share the file's read position, so their order
 * matters; among the public calls, GetPropertyNumber and GetPropertyText put it back. Texts are
 * stored complemented or refer to a string in a resource library, whose handle and scratch buffers
 * live in the file's string pool.
 */
#include "render/description/DescriptionReader.h"

#include <cstring>
#include <new>

#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "render/description/DescriptionData.h"
#include "win/module.h"
#include "win/resource.h"

namespace {

// Two walks start here: LocateDescriptionRecord reads the u32 at this offset as the directory
// offset, and SeekDescriptionProperty counts its properties from the same byte.
constexpr DWORD kPropertyAreaStart = 224;
// The directory offset counts from the byte after that u32: 224 + 4 = 228.
constexpr DWORD kDirectoryBase = 228;
// Short texts share this size, so a buffer allocated for one serves the next without a new
// allocation.
constexpr DWORD kPoolBufferMinimum = 1024;
constexpr int kResourceTextChars = 512;  // LoadStringW limit: at most 511 characters of text
// Together with the terminator this makes 260 characters, the Windows MAX_PATH limit.
constexpr size_t kMaxPathChars = 259;

// How deep a record text is read: the description's texts follow every reference; a library name read for a
// reference to library 2 or higher follows references to library 1 only; the name of library 1 itself follows
// none. So a property 35 that names itself cannot make the reader recurse.
enum class TextDepth { Text, LibraryName, OwnLibraryName };

// Accepts a null file and then prints zeros, which LocateDescriptionRecord relies on when an entry
// points into a second file that was not given.
void LogFailure(const char* what, const DescriptionFile* file)
{
    Qvpf::CLog() << "render description: " << what << " (position " << (file ? file->position : 0) << " of "
                 << (file ? file->size : 0) << " bytes)\n";
}

// The primitives: each checks that the file is loaded and that the bytes lie inside it, then advances.
WORD Need(const DescriptionFile* file, DWORD count)
{
    if (!file || !file->loaded) return kDescriptionBad;
    // The count is compared with the size first, so that size - count cannot wrap below zero. With
    // size 10 and position 8, a count of 3 fails because 8 > 7, while a count of 2 fits exactly.
    if (count > file->size || file->position > file->size - count) return kDescriptionBad;
    return kDescriptionOk;
}

// The position stays where it was when the bytes are not there; the readers below behave the same
// way and also leave their output untouched.
WORD Skip(DescriptionFile* file, DWORD count)
{
    if (WORD s = Need(file, count)) return s;
    file->position += count;
    return kDescriptionOk;
}

// Takes a 64-bit offset so that callers can add up 32-bit values from the file without wrapping.
// An offset equal to the size is accepted: the seek succeeds and the next read of a byte fails in
// Need.
WORD SeekTo(DescriptionFile* file, uint64_t offset)
{
    if (!file || !file->loaded || offset > file->size) return kDescriptionBad;
    file->position = static_cast<DWORD>(offset);
    return kDescriptionOk;
}

WORD ReadU8(DescriptionFile* file, BYTE* out)
{
    if (WORD s = Need(file, 1)) return s;
    *out = file->data[file->position++];
    return kDescriptionOk;
}

WORD ReadU16(DescriptionFile* file, WORD* out)
{
    if (WORD s = Need(file, 2)) return s;
    // Numbers are stored low byte first and put together byte by byte, so the position need not be
    // aligned: 34 12 gives 0x1234.
    const BYTE* p = file->data.data() + file->position;
    *out = static_cast<WORD>(p[0] | p[1] << 8);
    file->position += 2;
    return kDescriptionOk;
}

WORD ReadU32(DescriptionFile* file, DWORD* out)
{
    if (WORD s = Need(file, 4)) return s;
    const BYTE* p = file->data.data() + file->position;
    *out = static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
    file->position += 4;
    return kDescriptionOk;
}

// Pool buffers -------------------------------------------------------------------------------------------------

StringPoolBuffer* AcquirePoolBuffer(StringPool* pool, DWORD size)
{
    if (!pool) return nullptr;
    const DWORD wanted = size < kPoolBufferMinimum ? kPoolBufferMinimum : size;
    // The capacity is stored in a WORD, so a larger size would be cut off there.
    if (wanted > 0xFFFF) return nullptr;
    for (StringPoolBuffer& b : pool->buffers) {
        if (b.inUse) continue;
        if (b.capacity < wanted) {
            // The old storage is released before the larger one is requested. If that allocation
            // throws, the buffer is left empty with capacity 0 and not in use, so a later call can
            // try again.
            b.data.clear();
            b.data.shrink_to_fit();
            b.capacity = 0;
        }
        if (b.data.empty()) {
            b.data.assign(wanted, 0);
            b.capacity = static_cast<WORD>(wanted);
        }
        b.inUse = 1;
        return &b;
    }
    return nullptr;
}

// Returns the buffer to the pool on leaving the scope, also when a text conversion throws. Without
// this a failed read would keep its buffer marked in use and the pool would run dry.
struct PoolBufferHold {
    StringPoolBuffer* buffer;
    ~PoolBufferHold()
    {
        if (buffer) buffer->inUse = 0;
    }
};

// Resource references ------------------------------------------------------------------------------------------

WORD ReadText(DescriptionFile* file, std::u16string* text, DWORD* length, TextDepth depth);

// Joins a library name from the description to the folder of the pair; false for a name that is not a plain
// file name (it could lead out of the driver folder) or a path that would not fit.
bool LibraryPath(const StringPool* pool, const std::u16string& name, std::u16string* path)
{
    if (pool->libraryFolder.empty() || !Qvpf::IsPlainFileName(name)) {
        Qvpf::CLog() << "render description: the library name \"" << qvp::ToUtf8(name) << "\" is refused\n";
        return false;
    }
    // The two parts are joined without a separator, so the folder must already end with one.
    if (pool->libraryFolder.size() + name.size() > kMaxPathChars) return false;
    *path = pool->libraryFolder + name;
    return true;
}

// Libraries are loaded for their resources only: their code never runs.
constexpr DWORD kResourceLoadFlags = LOAD_LIBRARY_AS_DATAFILE;

// An id the library does not contain gives an empty string, not a failure; ResolveResourceText
// then still reports the reference as resolved.
std::u16string LoadResourceText(HMODULE library, WORD id)
{
    WCHAR buffer[kResourceTextChars] = {};
    int n = LoadStringW(library, id, buffer, kResourceTextChars);
    if (n < 0) n = 0;
    return std::u16string(buffer, static_cast<size_t>(n));
}

// Makes sure the pool holds library 1, whose name is the first item of the libraries property. The
// handle is kept in the pool, so later references skip the name lookup. The caller must have
// checked that the file has a string pool, as ReadText does.
bool LoadDescriptionResourceDll(DescriptionFile* file)
{
    StringPool* pool = file->stringPool;
    if (!pool->resourceLibrary) {
        // The name comes from the companion when there is one, even if the text that needs it is
        // in this file.
        DescriptionFile* ddd = file->companion ? file->companion : file;
        std::u16string name, path;
        // The caller may be in the middle of a record of the same file, so the position is saved
        // here and put back whatever the lookup gives.
        DWORD keep = ddd->position;
        DWORD length = 0;
        WORD s = kDescriptionBad;
        if (SeekDescriptionProperty(ddd, kDescriptionPropertyLibraries)) {
            WORD count = 0, size = 0;
            if (!ReadU16(ddd, &count) && count > 0 && !ReadU16(ddd, &size) && size > 0) {
                length = size;
                // OwnLibraryName keeps this read from resolving a reference, which would lead
                // straight back into this function.
                s = ReadText(ddd, &name, &length, TextDepth::OwnLibraryName);
            }
        }
        ddd->position = keep;
        if (!s && LibraryPath(pool, name, &path))
            pool->resourceLibrary = LoadLibraryExW(path.c_str(), nullptr, kResourceLoadFlags);
    }
    if (!pool->resourceLibrary) {
        // The flag is tested before it is cleared, so the message appears for the first failure
        // and not again for each later text. Once it is 0, ReadText stops trying references and
        // decodes the stored bytes.
        if (pool->referencesEnabled)
            LogFailure("the resource library cannot be loaded; texts are read as stored", file);
        pool->referencesEnabled = 0;
        return false;
    }
    return true;
}

// Serves libraries 2 and up. The library is opened for this one text and released on return, by
// which time the string has been copied out; no handle is kept, unlike for library 1.
bool LoadTextFromResourceDll(const StringPool* pool, const std::u16string& name, WORD id, std::u16string* text)
{
    std::u16string path;
    if (!LibraryPath(pool, name, &path)) return false;
    qvp::ScopedModule library(LoadLibraryExW(path.c_str(), nullptr, kResourceLoadFlags));
    if (!library) return false;
    *text = LoadResourceText(library.get(), id);
    return true;
}

// True with the text when the body is a reference that can be resolved; false lets the caller decode it.
bool ResolveResourceText(DescriptionFile* file, const BYTE* body, DWORD length, TextDepth depth, std::u16string* text)
{
    // The terminator of a complemented text is stored as 0xFF, so a last byte of 0 marks a
    // possible reference.
    if (length == 0 || body[length - 1] != 0) return false;
    // The trailer takes five bytes, and at least one more must come before it.
    if (length <= 5) return false;
    // The trailer is the library number, the string id and the 0, low bytes first: a body ending
    // in 02 00 10 00 00 asks for string 16 of library 2.
    const WORD library = static_cast<WORD>(body[length - 5] | body[length - 4] << 8);
    const WORD id = static_cast<WORD>(body[length - 3] | body[length - 2] << 8);
    // Numbers and ids start at 1; a 0 in either place sends the caller to the decoding path.
    if (library == 0 || id == 0) return false;
    if (depth == TextDepth::OwnLibraryName) return false;
    if (library == 1) {
        if (!LoadDescriptionResourceDll(file)) return false;
        *text = LoadResourceText(file->stringPool->resourceLibrary, id);
        return true;
    }
    // From here the library is 2 or higher. Its name may itself refer to library 1, but not to
    // another such library, so at most three ReadText calls are nested, each holding its own pool
    // buffer.
    if (depth != TextDepth::Text) return false;
    std::u16string name;
    // ReadText has already moved past the body, so this is the position where the next field
    // starts.
    DWORD keep = file->position;
    WORD count = 0, size = 0;
    bool found = false;
    // Item library - 1 of property 35 of the file that holds the text.
    if (SeekDescriptionProperty(file, kDescriptionPropertyLibraries) && !ReadU16(file, &count) &&
        library - 1 < count) {
        bool ok = true;
        // Items have different lengths and must be passed one by one. For library 2 the loop runs
        // once, skips the name of library 1 and stops at the second item.
        for (WORD i = 0; ok && i < library - 1; ++i) ok = !ReadU16(file, &size) && !Skip(file, size);
        DWORD nameLength = 0;
        if (ok && !ReadU16(file, &size) && size > 0) {
            nameLength = size;
            found = !ReadText(file, &name, &nameLength, TextDepth::LibraryName);
        }
    }
    file->position = keep;
    return found && LoadTextFromResourceDll(file->stringPool, name, id, text);
}

// On entry *length is the size of the stored body in bytes; on success it is the size of the
// resulting UTF-16 text with its terminator, so five characters give 12. A failed check leaves the
// position at the body. After success it is behind the body, whether the text came from a library
// or was decoded.
WORD ReadText(DescriptionFile* file, std::u16string* text, DWORD* length, TextDepth depth)
{
    const DWORD bodyLength = *length;
    if (bodyLength == 0) return kDescriptionBad;
    if (WORD s = Need(file, bodyLength)) return s;
    if (!file->stringPool) return kDescriptionBad;
    // A separate buffer is needed because resolving a reference can call ReadText again while this
    // body is still in use.
    PoolBufferHold hold{AcquirePoolBuffer(file->stringPool, bodyLength)};
    if (!hold.buffer) return kDescriptionNoMemory;
    BYTE* body = hold.buffer->data.data();
    // The body is copied because decoding changes it in place, while the loaded file must keep its
    // bytes for later reads.
    std::memcpy(body, file->data.data() + file->position, bodyLength);
    file->position += bodyLength;
    // References are looked for in the raw bytes, so this has to come before the complement below.
    // For a reference that cannot be resolved, the bytes ahead of its trailer are decoded as text
    // up to the first stored 0xFF. A stored BE becomes 41, the letter A.
    if (file->stringPool->referencesEnabled && ResolveResourceText(file, body, bodyLength, depth, text)) {
        *length = static_cast<DWORD>((text->size() + 1) * 2);
        return kDescriptionOk;
    }
    // A complemented text: its terminator is part of the body; a body without one ends with its last byte.
    for (DWORD i = 0; i < bodyLength; ++i) body[i] = static_cast<BYTE>(~body[i]);
    size_t ansiLength = strnlen(reinterpret_cast<const char*>(body), bodyLength);
    int count = 0;
    *text = AnsiToWideCounted(std::string_view(reinterpret_cast<const char*>(body), ansiLength), &count);
    *length = static_cast<DWORD>((text->size() + 1) * 2);
    return kDescriptionOk;
}

// A text field of a record: u16 length, then the body when the length is not 0.
WORD ReadTextField(DescriptionFile* file, std::u16string* text)
{
    WORD length = 0;
    if (WORD s = ReadU16(file, &length)) return s;
    // An absent text leaves *text as it was, which is empty for a newly allocated record.
    if (length == 0) return kDescriptionOk;
    DWORD n = length;
    return ReadText(file, text, &n, TextDepth::Text);
}

// Four bytes are passed over, then a u16 count and that many u16 numbers follow.
WORD ReadNumberList(DescriptionFile* file, std::vector<WORD>* numbers)
{
    WORD count = 0;
    if (WORD s = Skip(file, 4)) return s;
    if (WORD s = ReadU16(file, &count)) return s;
    // Checking the whole list first keeps a damaged count from allocating room for numbers the
    // file does not hold. It also means the reads in the loop cannot fail, so their status is
    // ignored.
    if (WORD s = Need(file, DWORD{count} * 2)) return s;
    numbers->resize(count);
    for (WORD& n : *numbers) ReadU16(file, &n);
    return kDescriptionOk;
}

// Face and alias names: u16 count n, n u16 body lengths (each non-zero), then the n bodies.
WORD ReadNameList(DescriptionFile* file, std::vector<std::u16string>* names)
{
    WORD count = 0;
    if (WORD s = ReadU16(file, &count)) return s;
    if (WORD s = Need(file, DWORD{count} * 2)) return s;
    std::vector<WORD> lengths(count);
    for (WORD& n : lengths) ReadU16(file, &n);
    for (WORD n : lengths) {
        if (n == 0) return kDescriptionBad;
        DWORD length = n;
        std::u16string name;
        if (WORD s = ReadText(file, &name, &length, TextDepth::Text)) return s;
        names->push_back(std::move(name));
    }
    return kDescriptionOk;
}

WORD ReadPair(DescriptionFile* file, DescriptionPair* pair)
{
    if (WORD s = ReadU16(file, &pair->x)) return s;
    return ReadU16(file, &pair->y);
}

// The two pairs of the size-pair record with that id, looked up through the ".ddd"'s directory.
WORD ReadSizePair(DescriptionFile* ddd, DescriptionFile* cdd, WORD id, DescriptionPair* first,
                  DescriptionPair* second)
{
    DescriptionRecord* record = nullptr;
    if (WORD s = ReadDescriptionRecordById(FALSE, ddd, cdd, kDescriptionSizePairType, id, &record)) return s;
    auto* pairs = static_cast<DescriptionSizePairRecord*>(record);
    *first = pairs->first;
    *second = pairs->second;
    FreeDescriptionRecord(&record, kDescriptionSizePairType);
    return kDescriptionOk;
}

// Serves bin and media records, which share one layout. Fields that came with a later format level
// are read only if the file has that level; otherwise they keep their initial values and the bytes
// are not expected in the file.
WORD ParseBin(DescriptionFile* file, DescriptionFile* ddd, DescriptionFile* cdd, DescriptionBinRecord* r)
{
    WORD sizePairId = 0;
    if (WORD s = ReadTextField(file, &r->name)) return s;
    if (WORD s = ReadU16(file, &sizePairId)) return s;
    if (WORD s = ReadU16(file, &r->code)) return s;
    if (WORD s = ReadNumberList(file, &r->keys)) return s;
    if (WORD s = ReadNumberList(file, &r->values)) return s;
    if (file->formatLevel >= kDescriptionLevelFeed)
        if (WORD s = ReadU8(file, &r->usable)) return s;
    if (file->formatLevel >= kDescriptionLevelTexts)
        if (WORD s = ReadTextField(file, &r->secondText)) return s;
    // This comes last because `file` is `ddd` or `cdd`, and the lookup would move it away from
    // fields still to be read.
    return ReadSizePair(ddd, cdd, sizePairId, &r->first, &r->second);
}

// The ids of the size pairs are collected first and looked up after the last field, since a lookup
// moves the read position.
WORD ParsePaper(DescriptionFile* file, DescriptionFile* ddd, DescriptionFile* cdd, DescriptionPaperRecord* r)
{
    BYTE attribute = 0;
    WORD pair1 = 0, pair2 = 0, pair3 = 0, pair4 = 0;
    if (WORD s = ReadTextField(file, &r->name)) return s;
    if (WORD s = ReadU8(file, &attribute)) return s;
    r->attribute = attribute;
    if (WORD s = ReadU16(file, &pair1)) return s;
    if (WORD s = ReadU16(file, &pair2)) return s;
    if (WORD s = ReadU16(file, &pair3)) return s;
    if (WORD s = ReadU16(file, &r->code1)) return s;
    if (WORD s = ReadU16(file, &r->code2)) return s;
    if (file->formatLevel >= kDescriptionLevelFeed) {
        if (WORD s = ReadU8(file, &r->bypassRule)) return s;
        if (WORD s = ReadU16(file, &pair4)) return s;
    }
    if (file->formatLevel >= kDescriptionLevelCode3)
        if (WORD s = ReadU16(file, &r->code3)) return s;
    if (WORD s = ReadSizePair(ddd, cdd, pair1, &r->paperSize, &r->paperSizeSecond)) return s;
    // The ids are not used in stored order: the third gives the margins and the second the
    // printable sizes.
    if (WORD s = ReadSizePair(ddd, cdd, pair3, &r->marginsFirst, &r->marginsSecond)) return s;
    if (WORD s = ReadSizePair(ddd, cdd, pair2, &r->printableSmallest, &r->printableLargest)) return s;
    // Id 0 stands for no bypass pair, also when the format level is too low to store one; the
    // bypass sizes then keep their initial values.
    if (pair4 != 0)
        if (WORD s = ReadSizePair(ddd, cdd, pair4, &r->bypassSmallest, &r->bypassLargest)) return s;
    return kDescriptionOk;
}

WORD ParseFont(BOOL full, DescriptionFile* file, DescriptionFontRecord* r)
{
    WORD skipped = 0;
    DWORD dataLength = 0;
    if (WORD s = ReadTextField(file, &r->name)) return s;
    if (WORD s = ReadTextField(file, &r->secondText)) return s;
    if (WORD s = ReadNameList(file, &r->faceNames)) return s;
    if (WORD s = ReadNameList(file, &r->aliasNames)) return s;
    // A block with its own u16 length is passed over unread.
    if (WORD s = ReadU16(file, &skipped)) return s;
    if (WORD s = Skip(file, skipped)) return s;
    if (WORD s = ReadU32(file, &dataLength)) return s;
    if (WORD s = Need(file, dataLength)) return s;
    // Without `full` the font data is not copied and fontDataLength is not set, but the position
    // still moves past the data, because the number and the values come after it.
    if (full) {
        const BYTE* from = file->data.data() + file->position;
        r->fontData.assign(from, from + dataLength);
        r->fontDataLength = dataLength;
    }
    file->position += dataLength;
    if (WORD s = ReadU16(file, &r->number)) return s;
    if (file->formatLevel >= kDescriptionLevelTexts) {
        WORD count = 0;
        if (WORD s = ReadU16(file, &count)) return s;
        // A value takes at least three bytes, its kind and its size, so a count that is too large
        // ends in a failed read at the end of the file.
        for (WORD i = 0; i < count; ++i) {
            DescriptionInlineValue value;
            if (WORD s = ReadInlineTypedValue(file, &value)) return s;
            r->values.push_back(std::move(value));
        }
    }
    return kDescriptionOk;
}

// Locating leaves the chosen file positioned at the record, and parsing starts from there, so no
// other read may come between the two calls. *record is null unless the result is kDescriptionOk.
WORD ReadRecordByKey(BOOL full, BOOL byPosition, DescriptionFile* ddd, DescriptionFile* cdd, WORD type, WORD key,
                     DescriptionRecord** record)
{
    if (!record) return kDescriptionBad;
    *record = nullptr;
    DescriptionFile* selected = nullptr;
    BYTE selector = 0;
    try {
        if (WORD s = LocateDescriptionRecord(byPosition, ddd, cdd, type, key, &selected, &selector)) return s;
        DescriptionRecord* parsed = nullptr;
        if (WORD s = ParseDescriptionRecord(full, selected, ddd, cdd, type, &parsed)) return s;
        // Keeps the directory's selector, so that the caller can tell which of the two files the
        // record came from.
        parsed->source = selector;
        *record = parsed;
        return kDescriptionOk;
    } catch (const std::bad_alloc&) {
        return kDescriptionNoMemory;
    }
}

}  // namespace

WORD ReadDescriptionBytes(DescriptionFile* file, void* out, DWORD count)
{
    // A count of 0 is an error here, although Need would accept it.
    if (count == 0 || !out) return kDescriptionBad;
    if (WORD s = Need(file, count)) return s;
    std::memcpy(out, file->data.data() + file->position, count);
    file->position += count;
    return kDescriptionOk;
}

// Picks the structure that belongs to the type; the parsers cast to it without a further check, so
// this switch and theirs must agree. An unlisted type gets a plain record. Null means that memory
// ran out, and the result is to be released with FreeDescriptionRecord.
DescriptionRecord* AllocDescriptionRecord(DescriptionFile* file, WORD type)
{
    DescriptionRecord* record = nullptr;
    switch (type) {
    case kDescriptionHeaderType: record = new (std::nothrow) DescriptionHeaderRecord; break;
    case kDescriptionBinType:
    case kDescriptionMediaType: record = new (std::nothrow) DescriptionBinRecord; break;
    case kDescriptionPaperType: record = new (std::nothrow) DescriptionPaperRecord; break;
    case kDescriptionFontType: record = new (std::nothrow) DescriptionFontRecord; break;
    case kDescriptionSizePairType: record = new (std::nothrow) DescriptionSizePairRecord; break;
    default: record = new (std::nothrow) DescriptionRecord; break;
    }
    if (!record) return nullptr;
    record->type = type;
    record->owner = file;
    return record;
}

// Type -1 frees the record whatever it is. The caller's pointer is cleared before the type is
// compared, so it is null after a refusal too. A size-pair or plain record is deleted even when
// the type does not match.
WORD FreeDescriptionRecord(DescriptionRecord** record, int type)
{
    if (!record) return kDescriptionBad;
    DescriptionRecord* r = *record;
    *record = nullptr;
    if (!r) return kDescriptionBad;
    if (type != -1 && type != r->type) {
        // A header, bin, media, paper or font record is kept when the caller named another type, as the
        // caller may hold it elsewhere; what the caller held is cleared all the same.
        switch (r->type) {
        case kDescriptionHeaderType:
        case kDescriptionBinType:
        case kDescriptionMediaType:
        case kDescriptionPaperType:
        case kDescriptionFontType: return kDescriptionBad;
        default: break;
        }
    }
    delete r;
    return kDescriptionOk;
}

// Finds a record by its position, counted from 1, or by its id, and leaves the chosen file
// positioned at its start. *selected and *selector are written only on success, but the position
// of `ddd` may have moved in either case.
WORD LocateDescriptionRecord(BOOL byPosition, DescriptionFile* ddd, DescriptionFile* cdd, WORD type,
                             WORD positionOrId, DescriptionFile** selected, BYTE* selector)
{
    if (!ddd || !ddd->loaded || !selected || !selector) return kDescriptionBad;
    DWORD directory = 0;
    if (WORD s = SeekTo(ddd, kPropertyAreaStart)) return s;
    if (WORD s = ReadU32(ddd, &directory)) return s;
    size_t index = 0;
    while (index < std::size(kDescriptionDirectoryTypes) && kDescriptionDirectoryTypes[index] != type) ++index;
    if (index == std::size(kDescriptionDirectoryTypes)) return kDescriptionNotFound;
    DWORD block = 0;
    WORD count = 0;
    // Directory entries take 7 bytes after a 6-byte head, and the block offset is in the last
    // four. With a directory offset of 1000 and index 2 the read is at 228 + 1000 + 6 + 14 + 3 =
    // 1251.
    if (WORD s = SeekTo(ddd, uint64_t{kDirectoryBase} + directory + 6 + 7 * index + 3)) return s;
    if (WORD s = ReadU32(ddd, &block)) return s;
    // A block starts with four bytes that are not used here, then the u16 count and the 7-byte
    // entries: selector, id, offset.
    if (WORD s = SeekTo(ddd, uint64_t{block} + 4)) return s;
    if (WORD s = ReadU16(ddd, &count)) return s;
    if (byPosition) {
        if (positionOrId == 0) return kDescriptionBad;
        if (positionOrId > count) return kDescriptionNotFound;
        // Position 3 skips two entries, 14 bytes, and the loop below then reads just one.
        if (WORD s = Skip(ddd, 7 * DWORD{static_cast<WORD>(positionOrId - 1)})) return s;
    }
    BYTE entrySelector = 0;
    WORD id = 0;
    DWORD offset = 0;
    for (WORD i = 0;; ++i) {
        // The test comes before the read, so an empty block gives kDescriptionNotFound. If an id
        // occurs twice, the first entry is taken.
        if (!byPosition && i == count) return kDescriptionNotFound;
        if (WORD s = ReadU8(ddd, &entrySelector)) return s;
        if (WORD s = ReadU16(ddd, &id)) return s;
        if (WORD s = ReadU32(ddd, &offset)) return s;
        if (byPosition || id == positionOrId) break;
    }
    // A selector of 2 means the directory's own file and every other value the second one. SeekTo
    // rejects that file when it is null or not loaded.
    DescriptionFile* file = entrySelector == 2 ? ddd : cdd;
    if (WORD s = SeekTo(file, offset)) {
        LogFailure("a directory entry points outside its file", file);
        return s;
    }
    *selected = file;
    *selector = entrySelector;
    return kDescriptionOk;
}

// `holder` must already be positioned at the record, as LocateDescriptionRecord leaves it. On
// failure the partly filled record is deleted and *record stays null.
WORD ParseDescriptionRecord(BOOL full, DescriptionFile* holder, DescriptionFile* ddd, DescriptionFile* cdd, WORD type,
                            DescriptionRecord** record)
{
    if (!record) return kDescriptionBad;
    *record = nullptr;
    switch (type) {
    case kDescriptionBinType:
    case kDescriptionMediaType:
    case kDescriptionPaperType:
    case kDescriptionFontType:
    case kDescriptionSizePairType: break;
    // A header has no directory entry layout to parse here and is read by ReadDescriptionHeader
    // instead.
    default: return kDescriptionBad;
    }
    if (!holder || !holder->loaded) return kDescriptionBad;
    DescriptionRecord* r = AllocDescriptionRecord(holder, type);
    if (!r) return kDescriptionNoMemory;
    // Records begin with four bytes that are passed over, followed by their u16 id.
    WORD s = Skip(holder, 4);
    if (!s) s = ReadU16(holder, &r->id);
    // The exception is caught here and not left to the caller, because the record is held by a
    // plain pointer that the failure branch below has to delete.
    try {
        if (!s) {
            switch (type) {
            case kDescriptionBinType:
            case kDescriptionMediaType: s = ParseBin(holder, ddd, cdd, static_cast<DescriptionBinRecord*>(r)); break;
            case kDescriptionPaperType:
                s = ParsePaper(holder, ddd, cdd, static_cast<DescriptionPaperRecord*>(r));
                break;
            case kDescriptionFontType: s = ParseFont(full, holder, static_cast<DescriptionFontRecord*>(r)); break;
            // The first switch let five types through and four are handled above, so this is a
            // size-pair record.
            default: {
                auto* pairs = static_cast<DescriptionSizePairRecord*>(r);
                s = ReadPair(holder, &pairs->first);
                if (!s) s = ReadPair(holder, &pairs->second);
                break;
            }
            }
        }
    } catch (const std::bad_alloc&) {
        s = kDescriptionNoMemory;
    }
    if (s) {
        LogFailure("a record cannot be read", holder);
        delete r;
        return s;
    }
    *record = r;
    return kDescriptionOk;
}

WORD ReadDescriptionRecord(BOOL full, DescriptionFile* ddd, DescriptionFile* cdd, WORD type, WORD position,
                           DescriptionRecord** record)
{
    // The custom paper is asked for with a reserved position but is found by its id, wherever its
    // entry stands in the directory.
    if (type == kDescriptionPaperType && position == kDescriptionCustomPaperPosition)
        return ReadRecordByKey(full, FALSE, ddd, cdd, type, kDescriptionCustomPaperId, record);
    return ReadRecordByKey(full, TRUE, ddd, cdd, type, position, record);
}

WORD ReadDescriptionRecordById(BOOL full, DescriptionFile* ddd, DescriptionFile* cdd, WORD type, WORD id,
                               DescriptionRecord** record)
{
    return ReadRecordByKey(full, FALSE, ddd, cdd, type, id, record);
}

// Maps a setting to the record its value names: item 32770 with value 5 reads the bin record with
// id 5. A null value is looked up as id 0. *type is written only on success, and an item outside
// the table gives kDescriptionNotFound.
WORD FindDescriptionRecordForItem(BOOL full, DescriptionFile* ddd, DescriptionFile* cdd, WORD item, const WORD* value,
                                  DescriptionRecord** record, WORD* type)
{
    // The settings whose values are record ids of the description.
    struct ItemRecord {
        WORD item;
        WORD type;
    };
    static constexpr ItemRecord kItemRecords[] = {
        {32769, kDescriptionPaperType},
        {32770, kDescriptionBinType},
        {32771, kDescriptionMediaType},
    };
    if (record) *record = nullptr;
    for (const ItemRecord& r : kItemRecords) {
        if (r.item != item) continue;
        WORD s = ReadDescriptionRecordById(full, ddd, cdd, r.type, value ? *value : 0, record);
        if (!s && type) *type = r.type;
        return s;
    }
    return kDescriptionNotFound;
}

// The results point into the paper record and are valid only as long as it is. Either output may
// be null; on a record of another type both are set to null.
WORD GetPaperRecordParts(const DescriptionRecord* paper, const DescriptionPair** marginsFirst,
                         const DescriptionPair** marginsSecond)
{
    if (marginsFirst) *marginsFirst = nullptr;
    if (marginsSecond) *marginsSecond = nullptr;
    if (!paper || paper->type != kDescriptionPaperType) return kDescriptionBad;
    const auto* p = static_cast<const DescriptionPaperRecord*>(paper);
    if (marginsFirst) *marginsFirst = &p->marginsFirst;
    if (marginsSecond) *marginsSecond = &p->marginsSecond;
    return kDescriptionOk;
}

// Reads the three numbers after the first colon: "x:3.12.4567" gives 3, 12 and 4567. One character
// of whatever kind separates them, and text after the build is ignored. Major and minor may be
// missing and count as 0, so "x:..7" gives 0, 0 and 7, but the build needs a digit. When it
// returns false, some outputs may already be written.
bool ParseDescriptionVersion(const char* text, size_t length, WORD* major, WORD* minor, WORD* build)
{
    size_t i = 0;
    while (i < length && text[i] != ':') ++i;
    if (i == length) return false;
    ++i;
    auto digits = [&](DWORD limit, WORD* out, bool required) {
        DWORD value = 0;
        size_t start = i;
        while (i < length && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<DWORD>(text[i] - '0');
            // Checked after each digit, so the value cannot overflow however long the run is: 256
            // stops at its third digit when the limit is 255.
            if (value > limit) return false;
            ++i;
        }
        if (required && i == start) return false;
        *out = static_cast<WORD>(value);
        return true;
    };
    if (!digits(255, major, false)) return false;
    // Passes over the separator; if the text ends here, the next number is missing and the version
    // is rejected.
    if (i++ >= length) return false;
    if (!digits(255, minor, false)) return false;
    if (i++ >= length) return false;
    return digits(65535, build, true);
}

// Reads the fixed 160-byte head from the start of the file and leaves the position behind it.
// *header stays null on failure; on success the caller owns the record.
WORD ReadDescriptionHeader(DescriptionFile* file, DescriptionHeaderRecord** header)
{
    if (!header) return kDescriptionBad;
    *header = nullptr;
    if (!file || !file->loaded) return kDescriptionBad;
    try {
        auto* r = static_cast<DescriptionHeaderRecord*>(AllocDescriptionRecord(file, kDescriptionHeaderType));
        if (!r) return kDescriptionNoMemory;
        DescriptionRecord* owned = r;
        // Releases the record on the way out; -1 is passed so that the type check cannot keep it.
        auto fail = [&](WORD s) {
            FreeDescriptionRecord(&owned, -1);
            return s;
        };
        // Offsets in the file: first text 0, version 64, four unused bytes 88, format level 92,
        // model 96. The texts may fill their fields without a terminator, hence the bounded
        // strnlen calls.
        char first[64], version[24], model[64];
        BYTE level[4];
        int count = 0;
        file->position = 0;
        if (ReadDescriptionBytes(file, first, sizeof first)) return fail(kDescriptionBad);
        if (ReadDescriptionBytes(file, version, sizeof version)) return fail(kDescriptionBad);
        if (!ParseDescriptionVersion(version, strnlen(version, sizeof version), &r->major, &r->minor, &r->build)) {
            LogFailure("the header's version text is rejected", file);
            return fail(kDescriptionBad);
        }
        if (Skip(file, 4) || ReadDescriptionBytes(file, level, sizeof level)) return fail(kDescriptionBad);
        // The level is stored high byte first, unlike the numbers ReadU32 handles: 00 00 01 02
        // gives 258.
        r->formatLevel = static_cast<DWORD>(level[0]) << 24 | static_cast<DWORD>(level[1]) << 16 |
                         static_cast<DWORD>(level[2]) << 8 | level[3];
        if (ReadDescriptionBytes(file, model, sizeof model)) return fail(kDescriptionBad);
        r->firstText = AnsiToWideCounted(std::string_view(first, strnlen(first, sizeof first)), &count);
        r->modelName = AnsiToWideCounted(std::string_view(model, strnlen(model, sizeof model)), &count);
        r->baseName = file->baseName;
        *header = r;
        return kDescriptionOk;
    } catch (const std::bad_alloc&) {
        return kDescriptionNoMemory;
    }
}

// The properties follow one another without an index, so those in front have to be walked over. On
// success the position is at the start of the property, which is its u16 count when the table
// gives 0 as count; callers read that count themselves. Null is returned for an unknown property
// or when the walk leaves the file.
const DescriptionPropertyEntry* SeekDescriptionProperty(DescriptionFile* file, WORD property)
{
    if (!file || !file->loaded || property >= kDescriptionPropertyCount) return nullptr;
    if (SeekTo(file, kPropertyAreaStart)) return nullptr;
    for (WORD p = 0; p < property; ++p) {
        const DescriptionPropertyEntry& e = kDescriptionProperties[p];
        WORD count = e.count;
        if (count == 0 && ReadU16(file, &count)) return nullptr;
        // Items of fixed size are skipped in one step. An item size of 0 means that a u16 length
        // stands in front of each item. A stored count of 3 with items of 2 bytes moves 2 + 6 = 8
        // bytes.
        if (e.itemSize != 0) {
            if (Skip(file, DWORD{count} * e.itemSize)) return nullptr;
            continue;
        }
        for (WORD i = 0; i < count; ++i) {
            WORD size = 0;
            if (ReadU16(file, &size) || Skip(file, size)) return nullptr;
        }
    }
    return &kDescriptionProperties[property];
}

// The item size is the caller's and is not compared with the table, so it must match the property,
// and `out` must have room for that many bytes. The position is left behind the item.
WORD ReadFixedProperty(DescriptionFile* file, WORD property, WORD itemSize, WORD index, void* out)
{
    if (!out || itemSize == 0) return kDescriptionBad;
    const DescriptionPropertyEntry* e = SeekDescriptionProperty(file, property);
    if (!e) return kDescriptionBad;
    WORD count = e->count;
    if (count == 0)
        if (WORD s = ReadU16(file, &count)) return s;
    // An empty property has no first item: what follows it belongs to the next property.
    if (count == 0) return kDescriptionNotFound;
    // An index beyond the last item skips nothing, so the first item is read: index 7 of 3 items
    // gives item 0.
    if (index < count)
        if (WORD s = Skip(file, DWORD{index} * itemSize)) return s;
    return ReadDescriptionBytes(file, out, itemSize);
}

// Returns 0 for failures as well, so a caller that must tell a stored 0 from an error has to use
// ReadFixedProperty. The read position is put back, so this can be called in the middle of a
// record.
DWORD GetPropertyNumber(DescriptionFile* file, WORD property, WORD itemSize, WORD index)
{
    if (!file || itemSize == 0 || itemSize > 4) return 0;
    const DWORD keep = file->position;
    BYTE bytes[4] = {};
    WORD s = ReadFixedProperty(file, property, itemSize, index, bytes);
    file->position = keep;
    if (s) return 0;
    DWORD value = 0;
    // Goes from the last byte to the first because the low byte is stored first: 34 12 becomes
    // 0x12 and then 0x1234.
    for (int i = itemSize - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Here an index beyond the last item is an error, unlike in ReadFixedProperty, and so is an item
// of length 0, which ReadText refuses. On failure *text is empty; the read position is not
// restored.
WORD ReadPropertyText(DescriptionFile* file, WORD property, WORD index, std::u16string* text)
{
    if (!text) return kDescriptionBad;
    text->clear();
    const DescriptionPropertyEntry* e = SeekDescriptionProperty(file, property);
    if (!e) return kDescriptionBad;
    WORD count = e->count, size = 0;
    if (count == 0)
        if (WORD s = ReadU16(file, &count)) return s;
    if (index >= count) return kDescriptionBad;
    for (WORD i = 0; i < index; ++i) {
        if (WORD s = ReadU16(file, &size)) return s;
        if (WORD s = Skip(file, size)) return s;
    }
    if (WORD s = ReadU16(file, &size)) return s;
    DWORD length = size;
    try {
        WORD s = ReadText(file, text, &length, TextDepth::Text);
        if (s) text->clear();
        return s;
    } catch (const std::bad_alloc&) {
        text->clear();
        return kDescriptionNoMemory;
    }
}

// Does the same as ReadPropertyText but puts the read position back, on failure too.
bool GetPropertyText(DescriptionFile* file, WORD property, WORD index, std::u16string* text)
{
    if (!file || !text) return false;
    const DWORD keep = file->position;
    WORD s = ReadPropertyText(file, property, index, text);
    file->position = keep;
    return s == kDescriptionOk;
}

// Gives callers outside the unnamed namespace a status where ReadText could throw; *length changes
// its meaning as described there.
WORD ReadRecordText(DescriptionFile* file, std::u16string* text, DWORD* length)
{
    if (!text || !length) return kDescriptionBad;
    try {
        return ReadText(file, text, length, TextDepth::Text);
    } catch (const std::bad_alloc&) {
        return kDescriptionNoMemory;
    }
}

// A value is a kind byte, a u16 size and the body. With size 0 there is no body, and just the kind
// is filled in.
WORD ReadTypedValue(DescriptionFile* file, DescriptionTypedValue* value)
{
    if (!value) return kDescriptionBad;
    *value = DescriptionTypedValue{};
    WORD size = 0;
    if (WORD s = ReadU8(file, &value->kind)) return s;
    if (WORD s = ReadU16(file, &size)) return s;
    if (size == 0) return kDescriptionOk;
    switch (value->kind) {
    case 1: {
        BYTE on = 0;
        if (WORD s = ReadU8(file, &on)) return s;
        // One stored byte becomes a number of four bytes, and whatever is not 0 counts as 1.
        value->number = on ? 1 : 0;
        value->size = 4;
        return kDescriptionOk;
    }
    case 10: value->size = 4; return ReadU32(file, &value->number);
    case 6: {
        DWORD length = size;
        if (WORD s = ReadRecordText(file, &value->text, &length)) return s;
        // The size is kept in a WORD, so a text of 40000 characters, 80002 bytes, is reported as
        // 65535; the text itself is not cut.
        value->size = static_cast<WORD>(length > 0xFFFF ? 0xFFFF : length);
        return kDescriptionOk;
    }
    default: break;
    }
    // A stored size must be the size of the kind, so that no value overruns the slot it is copied into.
    static constexpr WORD kRawSizes[] = {0, 0, 2, 2, 4, 4, 0, 4, 1};
    // The table is indexed by kind: kind 4 needs 4 bytes, so a stored size of 2 is refused. Kinds
    // beyond the table are not checked here; ReadInlineTypedValue compares their size with its
    // slot.
    if (value->kind < std::size(kRawSizes) && kRawSizes[value->kind] != size) {
        LogFailure("a typed value's size does not fit its kind", file);
        return kDescriptionBad;
    }
    if (WORD s = Need(file, size)) return s;
    // Points into the loaded file without a copy, so the value must not outlive the file's data.
    value->raw = file->data.data() + file->position;
    value->size = size;
    file->position += size;
    return kDescriptionOk;
}

// Produces a value that no longer depends on the file: a text is moved in, and raw bytes or a
// number are copied into the slot. This is what lets a font record keep its values.
WORD ReadInlineTypedValue(DescriptionFile* file, DescriptionInlineValue* value)
{
    if (!value) return kDescriptionBad;
    *value = DescriptionInlineValue{};
    DescriptionTypedValue typed;
    if (WORD s = ReadTypedValue(file, &typed)) return s;
    value->kind = typed.kind;
    value->size = typed.size;
    if (typed.kind == 6 && typed.size != 0) {
        value->text = std::move(typed.text);
        value->owned = true;
    } else if (typed.raw) {
        // Has to come before the copy, since kinds outside the size table can arrive with sizes up
        // to 65535.
        if (typed.size > sizeof value->slot) {
            LogFailure("a typed value is larger than its slot", file);
            return kDescriptionBad;
        }
        std::memcpy(value->slot, typed.raw, typed.size);
    } else if (typed.size != 0) {
        std::memcpy(value->slot, &typed.number, sizeof typed.number);
    }
    return kDescriptionOk;
}
