#include "framework/jcl/FormFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "win/error.h"
#include "win/file.h"
#include "win/text.h"

namespace Qvpf {

namespace {

constexpr std::string_view kPrinterLanguageSwitch = "@PL>";
constexpr std::string_view kEnterLanguage = "@PJL ENTER LANGUAGE=";
constexpr std::string_view kOwnTrailerLine = "@PJL COMMENT QVJOBINFO END";
constexpr std::string_view kUniversalExitRest = "%-12345X";  // after the escape character
constexpr BYTE kEscape = 0x1B;

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Whether the bytes after index i of the buffer begin with the text.
bool Follows(const std::vector<BYTE>& buffer, size_t i, std::string_view text)
{
    return buffer.size() - (i + 1) >= text.size() && std::memcmp(&buffer[i + 1], text.data(), text.size()) == 0;
}

}  // namespace

bool CQvFormFile::Open(const std::u16string& path, int mode, const std::u16string& extension)
{
    path_ = path;
    extension_ = extension;
    layout_ = FormLayout::kUnknown;
    language_.clear();
    size_ = dataStart_ = lastExit_ = 0;
    return CQvFile::Open(path, mode);
}

bool CQvFormFile::Seek(DWORD offset)
{
    HANDLE file = FileHandle();
    if (!file) return false;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    return SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) != FALSE;
}

bool CQvFormFile::LocatePDL()
{
    // A failed scan leaves no positions of an earlier one behind.
    layout_ = FormLayout::kUnknown;
    language_.clear();
    size_ = dataStart_ = lastExit_ = 0;
    HANDLE file = FileHandle();
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file, &size)) return false;
    // The positions are kept in 32 bits, as the job's byte counts are; a larger file cannot be described.
    if (size.QuadPart < 0 || size.QuadPart > 0xFFFFFFFFLL) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return false;
    }
    size_ = static_cast<DWORD>(size.QuadPart);
    if (!ScanForward() || !ScanBackward()) {
        layout_ = FormLayout::kUnknown;
        language_.clear();
        size_ = dataStart_ = lastExit_ = 0;
        return false;
    }
    return true;
}

// Reads lines from the start until the language switch. The bytes come through a chunk buffer rather than
// one read per byte, and never from beyond the size taken at the start, so a file that grows while it is
// read cannot keep the scan going.
bool CQvFormFile::ScanForward()
{
    if (!Seek(0)) return false;
    BYTE chunk[4096];
    DWORD have = 0, at = 0, position = 0;
    auto next = [&](BYTE* byte) {
        if (at == have) {
            if (position >= size_) return false;
            have = Read(chunk, std::min<DWORD>(sizeof chunk, size_ - position));
            at = 0;
            if (have == 0) return false;
        }
        *byte = chunk[at++];
        ++position;
        return true;
    };
    std::string line;
    line.reserve(kLineLimit);
    for (;;) {
        line.clear();
        bool ended = false;
        BYTE byte = 0;
        while (line.size() < kLineLimit) {
            if (!next(&byte)) return false;
            if (byte == '\n') {
                ended = true;
                break;
            }
            line.push_back(static_cast<char>(byte));
        }
        // A full line must end right there, with a line feed or a carriage return and a line feed.
        if (!ended) {
            if (!next(&byte)) return false;
            if (byte == '\r' && !next(&byte)) return false;
            if (byte != '\n') return false;
        }
        size_t name = 0;
        if (StartsWith(line, kPrinterLanguageSwitch)) {
            layout_ = FormLayout::kPrinterLanguage;
            name = kPrinterLanguageSwitch.size();
        } else if (StartsWith(line, kEnterLanguage)) {
            layout_ = FormLayout::kEnterLanguage;
            name = kEnterLanguage.size();
        } else {
            continue;
        }
        const size_t first = line.find_first_not_of(" \t\r", name);
        if (first != std::string::npos) language_ = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        dataStart_ = position;
        return true;
    }
}

// Looks at the last bytes of the file, from the end backwards, for the last universal exit. The look stays
// within the page-description data: an exit in the job's own header (before the data start) would give a
// body that ends before it begins.
bool CQvFormFile::ScanBackward()
{
    const DWORD tailStart = std::max(dataStart_, size_ > kTailLimit ? size_ - kTailLimit : 0);
    std::vector<BYTE> tail(size_ - tailStart);
    if (tail.empty() || !Seek(tailStart)) return false;
    for (DWORD done = 0; done < tail.size();) {
        const DWORD got = Read(&tail[done], static_cast<DWORD>(tail.size()) - done);
        if (got == 0) return false;
        done += got;
    }
    bool ownTrailer = false;
    for (size_t i = tail.size(); i-- > 0;) {
        const BYTE byte = tail[i];
        if (byte == 0) return false;
        if (byte == '\n' && Follows(tail, i, kOwnTrailerLine)) ownTrailer = true;
        if (byte == kEscape && Follows(tail, i, kUniversalExitRest)) {
            lastExit_ = tailStart + static_cast<DWORD>(i);
            if (ownTrailer) layout_ = FormLayout::kOwnTrailer;
            // A job whose data is empty has nothing to register.
            return DataEnd() > dataStart_;
        }
    }
    return false;
}

void CQvFormFile::GetDocumentName(std::u16string* name) const
{
    name->clear();
    if (path_.empty()) return;
    const size_t slash = path_.find_last_of(u"\\/");
    *name = slash == std::u16string::npos ? path_ : path_.substr(slash + 1);
    const size_t n = extension_.size();
    if (n == 0 || name->size() <= n) return;
    const std::u16string end = name->substr(name->size() - n);
    if (_wcsicmp(end.c_str(), extension_.c_str()) == 0) name->resize(name->size() - n);
}

}  // namespace Qvpf
