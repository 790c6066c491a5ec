#include "render/stream/SpoolFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "framework/util/Log.h"
#include "qvplatform/Platform.h"
#include "render/stream/OutputFiles.h"
#include "render/support/RenderMessageBox.h"
#include "windows.h"

namespace Qvrend {

namespace {

// Characters of each text of the box, its zero included.
constexpr int kBoxChars = 256;

// The text of the box when the module has none: "The print job file could not be written. Make sure drive
// %c has enough free space. OK tries again, Cancel stops printing."
constexpr char16_t kBuiltInFailureText[] =
    u"印刷作業ファイルに書き込めませんでした。\n%cドライブに十分な空きがあるかどうか確認してください。\n\n"
    u"[OK]を押すと再試行します。\n[キャンセル]を押すと印刷を中止します。";

bool IsOpen(const SpoolFile* spool)
{
    return spool && spool->file && spool->file != INVALID_HANDLE_VALUE && spool->writable;
}

// Sets the bound of the free room for appends (SpoolFile::appendLimit) for the record as it is now. An append
// of n bytes that the bound takes, pendingCount + n below it, fits the buffer (n below kSpoolPendingBytes -
// pendingCount) and keeps the file within kSpoolMaxSize: the waiting bytes begin at size - pendingCount, which
// appends do not move, so size + n stays at most kSpoolMaxSize.
void SetAppendLimit(SpoolFile* spool)
{
    if (!IsOpen(spool) || !spool->pending) {
        spool->appendLimit = 0;
        return;
    }
    const uint32_t start = spool->size - spool->pendingCount;
    spool->appendLimit =
        static_cast<uint32_t>(std::min<uint64_t>(kSpoolPendingBytes, uint64_t{kSpoolMaxSize} + 1 - start));
}

// Moves the file's handle to `offset`. Only the record moves its handle (the file is not shared), so the
// move is skipped when the handle is there already.
bool PlaceFileAt(SpoolFile* spool, uint32_t offset)
{
    if (spool->filePointer == offset) return true;
    spool->filePointer = kSpoolPointerUnknown;
    if (SetFilePointer(spool->file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != offset) return false;
    spool->filePointer = offset;
    return true;
}

// Writes the bytes at `offset` of the file. After a failed or short write the box may try again, with the
// bytes not yet written: those that reached the file stay. False when it is given up; the file is then
// unusable for the rest of the job. *written is what reached the file.
bool WriteAt(SpoolFile* spool, uint32_t offset, const uint8_t* bytes, uint32_t length, uint32_t* written)
{
    uint32_t done = 0;
    for (int boxes = 0;; ++boxes) {
        DWORD put = 0;
        bool ok = PlaceFileAt(spool, offset + done) &&
                  WriteFileChecked(spool->file, bytes + done, length - done, &put);
        done += put;
        spool->filePointer = ok ? offset + done : kSpoolPointerUnknown;
        *written = done;
        if (done == length) return true;
        Qvpf::CLog() << "spool file: writing " << qvp::ToUtf8(spool->name) << " failed with " << (length - done)
                     << " bytes left (error " << GetLastError() << ")\n";
        if (boxes == kSpoolMaxWriteRetries || SpoolFileWriteErrorBox(spool) != IDOK) {
            spool->writable = 0;
            spool->appendLimit = 0;
            return false;
        }
    }
}

// Makes room for `length` more bytes among those that wait (length below kSpoolPendingBytes). The waiting
// bytes up to the last multiple of kSpoolWriteChunk in the file are written, or when that leaves too little
// room, those up to the last multiple of kSpoolWriteAlign; the few after it move to the start of the buffer.
// The file system takes large pieces at aligned places markedly faster than pieces that begin and end inside
// its pages. When even that leaves too little room, the rest is written too. False when a write failed (the
// waiting bytes are then given up with the file, as at SpoolFileFlush).
bool MakeRoom(SpoolFile* spool, uint32_t length)
{
    if (length <= kSpoolPendingBytes - spool->pendingCount) return true;
    const uint32_t start = spool->size - spool->pendingCount;
    uint32_t end = spool->size / kSpoolWriteChunk * kSpoolWriteChunk;
    if (end <= start || length > kSpoolPendingBytes - (spool->size - end))
        end = spool->size / kSpoolWriteAlign * kSpoolWriteAlign;
    const uint32_t tail = spool->size - end;
    if (end <= start || length > kSpoolPendingBytes - tail) return SpoolFileFlush(spool) == 0;
    uint32_t written = 0;
    if (!WriteAt(spool, start, spool->pending, end - start, &written)) {
        spool->pendingCount = 0;
        return false;
    }
    std::memmove(spool->pending, spool->pending + (end - start), tail);
    spool->pendingCount = tail;
    SetAppendLimit(spool);
    return true;
}

void CopyKeyRoot(WCHAR* to, const std::u16string& root)
{
    const size_t n = std::min(root.size(), kTempKeyRootChars - 1);
    std::memcpy(to, root.data(), n * sizeof(WCHAR));
    to[n] = 0;
}

}  // namespace

int SpoolFileInit(SpoolFile* spool, bool cleanUp, HMODULE resourceModule, const WCHAR* keyRoot)
{
    if (!spool) return -1;
    // Copied first: the root given may be the record's own.
    std::u16string root = keyRoot ? keyRoot : spool->keyRoot[0] ? spool->keyRoot : kDefaultTempKeyRoot;
    if (cleanUp) CleanupTrackedTempFiles(root.c_str());
    std::memset(spool, 0, sizeof *spool);
    spool->file = INVALID_HANDLE_VALUE;
    spool->filePointer = kSpoolPointerUnknown;
    spool->resourceModule = resourceModule;
    CopyKeyRoot(spool->keyRoot, root);
    return 0;
}

int SpoolFileCreate(SpoolFile* spool)
{
    if (!spool) return -1;
    if ((spool->file && spool->file != INVALID_HANDLE_VALUE) || spool->name[0]) SpoolFileDelete(spool);
    WCHAR name[MAX_PATH] = {};
    if (!CreateTempFileName(name)) return -1;
    // The name was made with the file, empty; opening it anew never follows a link put there since. It is
    // opened as it is and cut only when something was written into it meanwhile: cutting a file to nothing
    // makes the file system write it out to the disk when it is closed, which a scratch file deleted at the
    // end of the job never needs.
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    LARGE_INTEGER found{};
    if (file != INVALID_HANDLE_VALUE && (!GetFileSizeEx(file, &found) || found.QuadPart != 0) &&
        !SetEndOfFile(file)) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    if (file == INVALID_HANDLE_VALUE) {
        Qvpf::CLog() << "spool file: " << qvp::ToUtf8(name) << " cannot be opened (error " << GetLastError() << ")\n";
        DeleteFileW(name);
        return -1;
    }
    std::unique_ptr<uint8_t[]> pending(new (std::nothrow) uint8_t[kSpoolPendingBytes]);
    if (!pending) {
        Qvpf::CLog() << "spool file: no memory for the bytes that wait to be written\n";
        CloseHandle(file);
        DeleteFileW(name);
        return -1;
    }
    std::memcpy(spool->name, name, sizeof name);
    spool->file = file;
    spool->pending = pending.release();
    spool->size = 0;
    spool->position = 0;
    spool->pendingCount = 0;
    spool->filePointer = 0;
    spool->writable = 1;
    SetAppendLimit(spool);
    if (TrackTempFile(spool->keyRoot, spool->name) != 0)
        Qvpf::CLog() << "spool file: " << qvp::ToUtf8(name)
                     << " cannot be listed for clean-up; a crash would leave it behind\n";
    return 0;
}

int SpoolFileDelete(SpoolFile* spool)
{
    if (!spool) return -1;
    bool ok = true;
    if (spool->file && spool->file != INVALID_HANDLE_VALUE) ok = CloseHandle(spool->file) != FALSE;
    spool->file = INVALID_HANDLE_VALUE;
    if (spool->name[0]) {
        if (DeleteFileW(spool->name) || GetLastError() == ERROR_FILE_NOT_FOUND) {
            UntrackTempFile(spool->keyRoot, spool->name);
        } else {
            Qvpf::CLog() << "spool file: " << qvp::ToUtf8(spool->name) << " cannot be deleted (error "
                         << GetLastError() << "); a later job deletes it\n";
            ok = false;
        }
    }
    delete[] spool->pending;
    SpoolFileInit(spool, false, spool->resourceModule, nullptr);
    return ok ? 0 : -1;
}

int SpoolFileFlush(SpoolFile* spool)
{
    if (!IsOpen(spool)) return -1;
    if (spool->pendingCount == 0) return 0;
    const uint32_t start = spool->size - spool->pendingCount;
    uint32_t written = 0;
    bool ok = WriteAt(spool, start, spool->pending, spool->pendingCount, &written);
    spool->pendingCount = 0;
    SetAppendLimit(spool);
    return ok ? 0 : -1;
}

uint8_t* SpoolFileMakeAppendRoom(SpoolFile* spool, uint32_t length)
{
    if (!IsOpen(spool) || length >= kSpoolPendingBytes || length > kSpoolMaxSize - spool->size) return nullptr;
    if (!MakeRoom(spool, length)) return nullptr;
    SetAppendLimit(spool);
    return spool->pending + spool->pendingCount;
}

int SpoolFileWrite(SpoolFile* spool, const void* data, uint32_t length)
{
    if (!IsOpen(spool)) return -1;
    if (length == 0) return 0;
    if (!data) return -1;
    if (spool->position > kSpoolMaxSize || length > kSpoolMaxSize - spool->position) {
        Qvpf::CLog() << "spool file: " << length << " more bytes at " << spool->position
                     << " would pass the largest size a spool file may have; the write fails\n";
        return -1;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t pendingStart = spool->size - spool->pendingCount;
    if (spool->position == spool->size && length < kSpoolPendingBytes) {
        // An append: it waits with the others, and goes out when they fill the buffer.
        if (!MakeRoom(spool, length)) return -1;
        std::memcpy(spool->pending + spool->pendingCount, bytes, length);
        spool->pendingCount += length;
        spool->position += length;
        spool->size = spool->position;
        return static_cast<int>(length);
    }
    if (spool->pendingCount && spool->position >= pendingStart && length <= spool->size - spool->position) {
        // Over bytes still waiting: they change where they wait.
        std::memcpy(spool->pending + (spool->position - pendingStart), bytes, length);
        spool->position += length;
        return static_cast<int>(length);
    }
    if (spool->pendingCount && spool->position + length > pendingStart && SpoolFileFlush(spool) != 0) return -1;
    uint32_t written = 0;
    bool ok = WriteAt(spool, spool->position, bytes, length, &written);
    spool->position += written;
    spool->size = std::max(spool->size, spool->position);
    SetAppendLimit(spool);
    return ok ? static_cast<int>(length) : -1;
}

int SpoolFileRead(SpoolFile* spool, void* out, uint32_t length)
{
    if (!IsOpen(spool)) return -1;
    if (length == 0) return 0;
    if (!out || length > kSpoolMaxSize || spool->position > spool->size || length > spool->size - spool->position)
        return -1;
    // What is read must be in the file.
    if (spool->pendingCount && spool->position + length > spool->size - spool->pendingCount &&
        SpoolFileFlush(spool) != 0)
        return -1;
    DWORD got = 0;
    if (!PlaceFileAt(spool, spool->position) || !ReadFileChecked(spool->file, out, length, &got) || got != length) {
        Qvpf::CLog() << "spool file: " << qvp::ToUtf8(spool->name) << " gives " << got << " of " << length
                     << " bytes at " << spool->position << "; it was changed behind the job's back\n";
        spool->filePointer = kSpoolPointerUnknown;
        return -1;
    }
    spool->position += length;
    spool->filePointer = spool->position;
    return static_cast<int>(length);
}

int64_t SpoolFileSeek(SpoolFile* spool, int64_t offset)
{
    if (!IsOpen(spool) || offset < 0 || offset > spool->size) return -1;
    spool->position = static_cast<uint32_t>(offset);
    return offset;
}

int64_t SpoolFileSeekEnd(SpoolFile* spool)
{
    if (!IsOpen(spool)) return -1;
    spool->position = spool->size;
    return spool->size;
}

int64_t SpoolFileTell(const SpoolFile* spool)
{
    if (!IsOpen(spool)) return -1;
    return spool->size;
}

std::u16string FormatSpoolWriteFailureText(const WCHAR* format, const WCHAR* fileName)
{
    char16_t drive = u' ';
    if (fileName && fileName[0] && fileName[1] == u':') {
        char16_t c = fileName[0];
        if (c >= u'a' && c <= u'z') drive = static_cast<char16_t>(c - u'a' + u'A');
        else if (c >= u'A' && c <= u'Z') drive = c;
    }
    std::u16string text;
    for (const WCHAR* p = format ? format : u""; *p; ++p) {
        if (p[0] == u'%' && p[1] == u'c') {
            text += drive;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

int SpoolFileWriteErrorBox(const SpoolFile* spool)
{
    if (!spool) return IDCANCEL;
    WCHAR caption[kBoxChars] = {};
    WCHAR format[kBoxChars] = {};
    if (spool->resourceModule) LoadStringW(spool->resourceModule, kSpoolWriteFailureCaptionId, caption, kBoxChars);
    // The module's text is shown, never run as a format: only its "%c" is filled in.
    if (!spool->resourceModule ||
        LoadStringW(spool->resourceModule, kSpoolWriteFailureTextId, format, kBoxChars) <= 0)
        std::memcpy(format, kBuiltInFailureText, sizeof kBuiltInFailureText);
    std::u16string text = FormatSpoolWriteFailureText(format, spool->name);
    return ShowRenderMessageBox(GetActiveWindow(), text.c_str(), caption,
                                MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND, IDCANCEL);
}

int InitChunkBuffer(ChunkBuffer* table, uint16_t entrySize, uint16_t capacity)
{
    if (!table) return -1;
    FreeChunkBuffer(table);
    if (capacity == 0 || entrySize == 0) return -1;
    table->entries = new (std::nothrow) uint8_t[size_t{capacity} * entrySize]();
    if (!table->entries) return -1;
    table->capacity = capacity;
    table->entrySize = entrySize;
    table->growthStep = capacity;
    return 0;
}

int GrowChunkBuffer(ChunkBuffer* table)
{
    if (!table || !table->entries || table->growthStep == 0) return -1;
    const uint32_t capacity = uint32_t{table->capacity} + table->growthStep;
    if (capacity > 0xFFFF) return -1;
    auto* entries = new (std::nothrow) uint8_t[size_t{capacity} * table->entrySize]();
    if (!entries) return -1;
    std::memcpy(entries, table->entries, size_t{table->capacity} * table->entrySize);
    delete[] table->entries;
    table->entries = entries;
    table->capacity = static_cast<uint16_t>(capacity);
    return 0;
}

void FreeChunkBuffer(ChunkBuffer* table)
{
    if (!table) return;
    delete[] table->entries;
    *table = ChunkBuffer{};
}

uint8_t* ChunkBufferEntry(const ChunkBuffer* table, uint32_t index)
{
    if (!table || !table->entries || index >= table->capacity) return nullptr;
    return table->entries + size_t{index} * table->entrySize;
}

}  // namespace Qvrend
