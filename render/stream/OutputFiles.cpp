#include "render/stream/OutputFiles.h"

#include <algorithm>
#include <string>
#include <vector>

#include "win/file.h"
#include "win/spooler.h"

namespace Qvrend {

namespace {

// The piece size the spooler is handed at most in one WritePrinter call.
constexpr DWORD kPrinterPiece = 1000000;
// The document name a RAW job keeps, in characters.
constexpr size_t kMaxDocumentName = 259;

}  // namespace

HANDLE OpenFileForIo(const WCHAR* path, uint32_t flags)
{
    if (!path) return INVALID_HANDLE_VALUE;
    DWORD access = (flags & kOpenFileReadOnly) ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = (flags & kOpenFileCreateAlways) ? CREATE_ALWAYS : OPEN_ALWAYS;
    return CreateFileW(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool ReadFileChecked(HANDLE file, void* buffer, DWORD count, DWORD* read)
{
    if (read) *read = 0;
    if (count == 0) return true;
    if (file == INVALID_HANDLE_VALUE || !file || !buffer || !read) return false;
    DWORD got = 0;
    if (!ReadFile(file, buffer, count, &got, nullptr)) return false;
    *read = got;
    return true;
}

bool WriteFileChecked(HANDLE file, const void* buffer, DWORD count, DWORD* written)
{
    if (written) *written = 0;
    if (count == 0) return true;
    if (file == INVALID_HANDLE_VALUE || !file || !buffer || !written) return false;
    DWORD put = 0;
    BOOL ok = WriteFile(file, buffer, count, &put, nullptr);
    *written = std::min(put, count);
    return ok && put == count;
}

int64_t SeekFileEnd(HANDLE file)
{
    if (file == INVALID_HANDLE_VALUE || !file) return -1;
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(file, 0, &high, FILE_END);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
    return (static_cast<int64_t>(high) << 32) | low;
}

bool WritePrinterChunked(HANDLE printer, const void* data, DWORD count, DWORD* written)
{
    if (written) *written = 0;
    if (!written || (!data && count)) return false;
    const auto* p = static_cast<const BYTE*>(data);
    DWORD done = 0;
    // Pieces of the full size while more than one piece is left; the rest in one call.
    do {
        DWORD piece = std::min(count - done, kPrinterPiece);
        DWORD put = 0;
        BOOL ok = WritePrinter(printer, const_cast<BYTE*>(p + done), piece, &put);
        done += std::min(put, piece);
        *written = done;
        if (!ok || put != piece) return false;
    } while (done < count);
    return true;
}

HANDLE OpenPrinterRawJob(HANDLE printer, const WCHAR* documentName)
{
    DWORD needed = 0;
    GetPrinterW(printer, 1, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_1W)) return nullptr;
    std::vector<BYTE> info(needed);
    if (!GetPrinterW(printer, 1, info.data(), needed, &needed)) return nullptr;
    const auto* level1 = reinterpret_cast<const PRINTER_INFO_1W*>(info.data());
    if (!level1->pName || !*level1->pName) return nullptr;

    HANDLE job = nullptr;
    if (!OpenPrinterW(level1->pName, &job, nullptr) || !job) return nullptr;
    std::u16string name = documentName ? std::u16string(documentName) : std::u16string();
    if (name.size() > kMaxDocumentName) name.resize(kMaxDocumentName);
    DOC_INFO_1W doc{name.data(), nullptr, const_cast<LPWSTR>(u"RAW")};
    // A job that cannot be started is no job: its output must not silently join another one.
    if (!StartDocPrinterW(job, 1, reinterpret_cast<LPBYTE>(&doc)) || !StartPagePrinter(job)) {
        ClosePrinter(job);  // also aborts a document already started
        return nullptr;
    }
    return job;
}

}  // namespace Qvrend
