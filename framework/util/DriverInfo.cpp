/*
 * Reads and writes what the print spooler keeps about a printer: its driver record, printer and
 * job records, and the driver's own values below one fixed key. Reads of variable length either
 * try a first buffer and repeat at the reported size, or ask for the size first. Results are
 * mostly copied into strings and vectors, because the spooler's records point into the buffer they
 * were read into. The printer identity is built on these pieces: it is made once, stored as a
 * printer value, and read back from then on.
 */
#include "framework/util/DriverInfo.h"

#include <cstring>

#include "win/error.h"
#include "win/registry.h"
#include "win/rpc.h"

namespace Qvpf {

namespace {

constexpr char16_t kDriverKey[] = u"PrinterDriverData";

// An empty sub-key means the root key itself: "" gives "PrinterDriverData" and "A" gives
// "PrinterDriverData\A".
std::u16string DataKey(const std::u16string& subKey)
{
    return subKey.empty() ? std::u16string(kDriverKey) : std::u16string(kDriverKey) + u"\\" + subKey;
}

// Size and type of a value; false when the value cannot be asked for (or has no size to read).
bool QueryValue(HANDLE printer, const std::u16string& key, const std::u16string& name, DWORD* type, DWORD* size)
{
    *type = 0;
    *size = 0;
    // With no buffer, a value that holds data answers ERROR_MORE_DATA and reports its type and
    // size. ERROR_SUCCESS would mean zero bytes, so an empty value counts as not readable, like a
    // missing one.
    DWORD rc = GetPrinterDataExW(printer, key.c_str(), name.c_str(), type, nullptr, 0, size);
    return rc == ERROR_MORE_DATA;
}

bool ReadValue(HANDLE printer, const std::u16string& key, const std::u16string& name, DWORD wantedType,
               std::vector<BYTE>* data)
{
    // Most values fit a first buffer and are read in one call; only a larger one is read again at its size.
    constexpr DWORD kFirstSize = 4096;
    DWORD type = 0, size = kFirstSize, needed = 0;
    data->assign(size, 0);
    DWORD rc = GetPrinterDataExW(printer, key.c_str(), name.c_str(), &type, data->data(), size, &needed);
    if (rc == ERROR_MORE_DATA) {
        // The type is compared before the second read, so a large value of the wrong type costs no
        // allocation.
        if (needed == 0 || type != wantedType) return false;
        size = needed;
        data->assign(size, 0);
        rc = GetPrinterDataExW(printer, key.c_str(), name.c_str(), &type, data->data(), size, &needed);
    }
    // If the value grew between the two reads, the second one fails and so does the call. An empty
    // value is refused too, so the list and binary readers report it as a failure.
    if (rc != ERROR_SUCCESS || needed == 0 || type != wantedType) return false;
    // Cuts the vector to the bytes stored: a 10-byte value read into the 4096-byte buffer leaves
    // 10.
    data->resize(needed < size ? needed : size);
    return true;
}

bool Write(HANDLE printer, const std::u16string& key, const std::u16string& name, DWORD type, const void* data,
           DWORD size)
{
    return SetPrinterDataExW(printer, key.c_str(), name.c_str(), type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

}  // namespace

// CDriverInfo ------------------------------------------------------------------------------------

CDriverInfo::~CDriverInfo() = default;

// Has no result of its own: failure shows as an empty buffer, for which Get returns null. The
// level must match the class whose Get is used, 1 or 3, since Get casts the bytes to that record.
void CDriverInfo::Load(HANDLE printer, DWORD level)
{
    // A driver's record mostly fits a first buffer, and one call reads it; only a larger one is asked for its
    // size and read again. The buffer keeps the size it was filled at: the strings may lie at its end.
    constexpr DWORD kFirstSize = 8192;
    buffer_.assign(kFirstSize, 0);
    DWORD needed = 0;
    if (GetPrinterDriverW(printer, nullptr, level, buffer_.data(), kFirstSize, &needed)) return;
    // Only a size above the first buffer justifies a second call; any other error, or a size that
    // should already have fitted, ends with an empty buffer.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= kFirstSize) {
        buffer_.clear();
        return;
    }
    buffer_.assign(needed, 0);
    if (!GetPrinterDriverW(printer, nullptr, level, buffer_.data(), needed, &needed)) buffer_.clear();
}

// The pointer and the strings it leads to live in the buffer, so they are valid until the next
// Load or the end of the object.
DRIVER_INFO_1W* CDriverInfo1::Get()
{
    return buffer_.size() >= sizeof(DRIVER_INFO_1W) ? reinterpret_cast<DRIVER_INFO_1W*>(buffer_.data()) : nullptr;
}

DRIVER_INFO_3W* CDriverInfo3::Get()
{
    return buffer_.size() >= sizeof(DRIVER_INFO_3W) ? reinterpret_cast<DRIVER_INFO_3W*>(buffer_.data()) : nullptr;
}

// Printer and job information --------------------------------------------------------------------

bool LoadPrinterInfo(PrinterInfoBuffer* info)
{
    if (!info) return false;
    // Drops the previous record first, so each failure below leaves the buffer empty and no stale
    // record behind.
    FreeInfoBuffer(info);
    DWORD needed = 0;
    // This call is expected to fail for want of a buffer, so its result is ignored and only the
    // reported size counts; 0 means that the printer could not be asked.
    GetPrinterW(info->printer, info->level, nullptr, 0, &needed);
    if (needed == 0) return false;
    info->buffer.assign(needed, 0);
    if (!GetPrinterW(info->printer, info->level, info->buffer.data(), needed, &needed)) {
        FreeInfoBuffer(info);
        return false;
    }
    return true;
}

// Works like LoadPrinterInfo, for the job that jobId names; the caller sets the printer, job id
// and level beforehand. A job that ends between the two calls makes the second one fail and leaves
// the buffer empty.
bool LoadJobInfo(PrinterInfoBuffer* info)
{
    if (!info) return false;
    FreeInfoBuffer(info);
    DWORD needed = 0;
    GetJobW(info->printer, info->jobId, info->level, nullptr, 0, &needed);
    if (needed == 0) return false;
    info->buffer.assign(needed, 0);
    if (!GetJobW(info->printer, info->jobId, info->level, info->buffer.data(), needed, &needed)) {
        FreeInfoBuffer(info);
        return false;
    }
    return true;
}

void FreeInfoBuffer(PrinterInfoBuffer* info)
{
    // Swapping with a new vector gives the memory back, which clear() need not do.
    if (info) std::vector<BYTE>().swap(info->buffer);
}

// Driver name and dependent files ----------------------------------------------------------------

std::u16string GetDriverName(HANDLE printer)
{
    CDriverInfo1 info;
    info.Load(printer, 1);
    DRIVER_INFO_1W* data = info.Get();
    // The name is copied because the record it points into goes away with the local object.
    return data && data->pName ? std::u16string(data->pName) : std::u16string();
}

std::vector<std::u16string> GetDependentFiles(HANDLE printer)
{
    std::vector<std::u16string> files;
    CDriverInfo3 info;
    info.Load(printer, 3);
    DRIVER_INFO_3W* data = info.Get();
    if (!data || !data->pDependentFiles) return files;
    // The names lie one after another, each with its own zero, and an empty name ends the list.
    // For "a.dll", "b.ini" the pointer moves on by 5 + 1 and 5 + 1 characters and then stands on
    // the closing zero. The step uses the length before the string is moved away.
    for (const WCHAR* p = data->pDependentFiles; *p;) {
        std::u16string file(p);
        p += file.size() + 1;
        files.push_back(std::move(file));
    }
    return files;
}

// The extension is given with its dot, as HasFileExtension compares it; the first match in the
// spooler's order wins.
std::u16string FindDependentFile(HANDLE printer, const std::u16string& extension)
{
    for (const auto& file : GetDependentFiles(printer)) {
        if (HasFileExtension(file, extension)) return file;
    }
    return {};
}

// Keeps the final backslash, so a file name can be appended directly: "C:\x\drv.dll" gives
// "C:\x\". A path without a backslash gives an empty string.
std::u16string GetDriverFolder(HANDLE printer)
{
    CDriverInfo3 info;
    info.Load(printer, 3);
    DRIVER_INFO_3W* data = info.Get();
    if (!data || !data->pDriverPath) return {};
    std::u16string path = data->pDriverPath;
    size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Accepts a bare name with no folder, drive or stream part. An embedded zero is refused because an
// API that takes zero-terminated text would see a shorter name than the one checked. Two dots in a
// row are refused anywhere, so "a..b" fails too.
bool IsPlainFileName(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name) {
        if (c == u'\\' || c == u'/' || c == u':' || c == 0) return false;
    }
    return name.find(u"..") == std::u16string::npos;
}

// Compares from the last dot on, dot included: "x.INI" matches ".ini", but "ini" without a dot
// does not match. Only the letters A to Z are folded, so the result does not depend on the locale.
bool HasFileExtension(const std::u16string& path, const std::u16string& extension)
{
    size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos) return false;
    std::u16string tail = path.substr(dot);
    if (tail.size() != extension.size()) return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < tail.size(); ++i) {
        if (lower(tail[i]) != lower(extension[i])) return false;
    }
    return true;
}

// Printer data -----------------------------------------------------------------------------------

bool GetPrinterDataString(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::u16string* out)
{
    if (!out) return false;
    const std::u16string key = DataKey(subKey);
    DWORD type = 0, size = 0;
    if (!QueryValue(printer, key, name, &type, &size) || type != REG_SZ) return false;
    // Room for a terminating zero that the stored text may lack; small texts are read on the stack.
    BYTE small[2048];
    std::vector<BYTE> large;
    BYTE* buffer = small;
    DWORD capacity = sizeof small;
    // A text of up to 2046 bytes leaves two spare bytes on the stack. A larger one gets three,
    // enough to complete an odd last byte and still hold a whole zero character: 3001 bytes give a
    // capacity of 3004, with the last character all zero.
    if (size + 2 > sizeof small) {
        large.assign(static_cast<size_t>(size) + 3, 0);
        buffer = large.data();
        capacity = size + 3;
    }
    std::memset(buffer, 0, capacity);
    DWORD needed = 0;
    // The spooler is told the queried size, not the capacity, so the zeros behind the text
    // survive. A value that has grown since the query makes the read fail.
    if (GetPrinterDataExW(printer, key.c_str(), name.c_str(), &type, buffer, size, &needed) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    std::u16string text;
    // Characters are put together low byte first and the text ends at the first zero. The caller's
    // string is set only after a complete read, so it keeps its content on failure.
    for (DWORD i = 0; i + 1 < capacity; i += 2) {
        char16_t c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (c == 0) break;
        text += c;
    }
    *out = std::move(text);
    return true;
}

bool GetPrinterDataMultiSz(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                           std::vector<std::u16string>* out)
{
    if (!out) return false;
    // Unlike the single-text reader, this one empties the caller's list first, so a failed read
    // leaves no old entries.
    out->clear();
    std::vector<BYTE> data;
    if (!ReadValue(printer, DataKey(subKey), name, REG_MULTI_SZ, &data)) return false;
    std::u16string item;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c != 0) {
            item += c;
            continue;
        }
        if (item.empty()) break;  // the list's own final zero
        out->push_back(std::move(item));
        // A moved-from string has no defined content, so it is cleared before it collects the next
        // item.
        item.clear();
    }
    // Keeps a last item whose closing zero was not stored.
    if (!item.empty()) out->push_back(std::move(item));
    return true;
}

bool GetPrinterDataDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name, DWORD* out)
{
    if (!out) return false;
    const std::u16string key = DataKey(subKey);
    DWORD type = 0, value = 0, needed = 0;
    // The buffer is exactly four bytes, so a longer value fails. The caller's number changes only
    // on success.
    if (GetPrinterDataExW(printer, key.c_str(), name.c_str(), &type, reinterpret_cast<BYTE*>(&value), sizeof value,
                          &needed) != ERROR_SUCCESS) {
        return false;
    }
    *out = value;
    return true;
}

bool GetPrinterDataBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::vector<BYTE>* out)
{
    if (!out) return false;
    out->clear();
    std::vector<BYTE> data;
    if (!ReadValue(printer, DataKey(subKey), name, REG_BINARY, &data)) return false;
    *out = std::move(data);
    return true;
}

// Works in two calls: a null or too small buffer returns false with *size set to the bytes needed,
// and the caller tries again. Other failures leave *size alone, which is how the caller tells them
// apart. On success *size is not changed either, so it still holds the caller's capacity.
bool GetPrinterDataBuffer(HANDLE printer, const std::u16string& subKey, const std::u16string& name, DWORD* size,
                          BYTE* buffer)
{
    if (!size) return false;
    const std::u16string key = DataKey(subKey);
    DWORD type = 0, needed = 0;
    if (!QueryValue(printer, key, name, &type, &needed) || needed == 0 || type != REG_BINARY) return false;
    if (*size < needed || !buffer) {
        *size = needed;
        return false;
    }
    DWORD got = 0;
    return GetPrinterDataExW(printer, key.c_str(), name.c_str(), &type, buffer, needed, &got) == ERROR_SUCCESS &&
           type == REG_BINARY;
}

// Reads a value directly below the root key into a new array that the caller must free with
// delete[]. The size is written only on success, and null covers both a failed read and a lack of
// memory.
BYTE* GetPrinterDataAlloc(HANDLE printer, const std::u16string& name, DWORD* needed)
{
    DWORD type = 0, size = 0;
    if (!QueryValue(printer, kDriverKey, name, &type, &size)) return nullptr;
    BYTE* data = new (std::nothrow) BYTE[size ? size : 1];
    if (!data) return nullptr;
    DWORD got = 0;
    if (GetPrinterDataExW(printer, kDriverKey, name.c_str(), &type, data, size, &got) != ERROR_SUCCESS) {
        delete[] data;
        return nullptr;
    }
    if (needed) *needed = size;
    return data;
}

bool SetPrinterDataString(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          const std::u16string& value)
{
    // The byte count includes the closing zero: "AB" is stored as 3 characters, 6 bytes.
    return Write(printer, DataKey(subKey), name, REG_SZ, value.c_str(),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

// Each text gets its own zero and the list one more: {"A", "B"} becomes 5 characters, 10 bytes. An
// empty text inside the list would read back as its end, so {"A", "", "B"} returns only "A".
bool SetPrinterDataMultiSz(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                           const std::vector<std::u16string>& values)
{
    std::u16string joined;
    for (const auto& v : values) {
        joined += v;
        joined += u'\0';
    }
    joined += u'\0';
    return Write(printer, DataKey(subKey), name, REG_MULTI_SZ, joined.data(),
                 static_cast<DWORD>(joined.size() * sizeof(char16_t)));
}

bool SetPrinterDataDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name, DWORD value)
{
    return Write(printer, DataKey(subKey), name, REG_DWORD, &value, sizeof value);
}

// Consumes the vector: its content and memory are released whether or not the write succeeded, so
// a caller that may need to retry must keep a copy. An empty vector writes zero bytes from a valid
// address, and such a value reads back as a failure.
bool SetPrinterDataBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::vector<BYTE>* values)
{
    if (!values) return false;
    static const BYTE kNothing = 0;
    bool ok = Write(printer, DataKey(subKey), name, REG_BINARY, values->empty() ? &kNothing : values->data(),
                    static_cast<DWORD>(values->size()));
    std::vector<BYTE>().swap(*values);
    return ok;
}

bool SetPrinterDataBuffer(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          const BYTE* data, DWORD size)
{
    if (name.empty() || !data || size == 0) return false;
    return Write(printer, DataKey(subKey), name, REG_BINARY, data, size);
}

bool SetDriverDataBinary(HANDLE printer, const char16_t* name, const BYTE* data, DWORD size)
{
    if (!name || !data || size == 0) return false;
    return Write(printer, kDriverKey, name, REG_BINARY, data, size);
}

bool DeletePrinterDataValue(HANDLE printer, const std::u16string& subKey, const std::u16string& name)
{
    if (name.empty()) return false;
    const std::u16string key = DataKey(subKey);
    return DeletePrinterDataExW(printer, key.c_str(), name.c_str()) == ERROR_SUCCESS;
}

// Printer identity -------------------------------------------------------------------------------

bool GetPrinterId(HANDLE printer, std::u16string* out)
{
    std::u16string id;
    // A stored id always wins, so the identity stays the same once made. The output pointer may be
    // null when the caller only wants the id to exist.
    if (GetPrinterDataString(printer, u"", u"PRNID", &id)) {
        if (out) *out = id;
        return true;
    }
    UUID uuid{};
    if (UuidCreate(&uuid) != RPC_S_OK) return false;
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&uuid, &text) != RPC_S_OK || !text) return false;
    // The new id is the driver name, a colon and the UUID text. The copy is made before the RPC
    // string is freed, and the string is freed before the next return.
    id = GetDriverName(printer) + u":" + std::u16string(reinterpret_cast<const char16_t*>(text));
    RpcStringFreeW(&text);
    // An id that could not be stored is not handed out, because the next call would make a
    // different one. The handle therefore needs the right to write printer data the first time.
    if (!SetPrinterId(printer, id)) return false;
    if (out) *out = id;
    return true;
}

bool SetPrinterId(HANDLE printer, const std::u16string& id)
{
    return SetPrinterDataString(printer, u"", u"PRNID", id);
}

// A handle's access rights are fixed when it is opened, so this opens the same printer again by
// name and leaves the caller's handle untouched. It fails when the user lacks full rights on the
// printer. The new handle belongs to the scoped object, which is emptied first so that a failure
// does not leave an earlier handle in it.
bool OpenPrinterFullAccess(HANDLE printer, qvp::ScopedPrinter* full)
{
    if (!full) return false;
    full->reset();
    PrinterInfoBuffer info{{}, printer, 0, 4};
    if (!LoadPrinterInfo(&info) || info.buffer.size() < sizeof(PRINTER_INFO_4W)) return false;
    const auto* named = reinterpret_cast<const PRINTER_INFO_4W*>(info.Data());
    if (!named->pPrinterName) return false;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    return OpenPrinterW(named->pPrinterName, qvp::Out(*full), &defaults) != FALSE;
}

}  // namespace Qvpf
