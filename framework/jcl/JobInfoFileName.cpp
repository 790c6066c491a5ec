/*
 * Turns a spooler job record into the name of a hand-over file, and recognises and writes such
 * files. BuildKey packs submission time, user and machine into a byte key at fixed offsets, and
 * MakeName spells that key out in hexadecimal, so BuildKey has to run first. The folder,
 * name-check and write functions stand apart from the class and keep no state between calls.
 */
#include "framework/jcl/JobInfoFileName.h"

#include <algorithm>

#include "win/security.h"
#include "windows.h"

namespace Qvpf {

namespace {

size_t UnitCount(const WCHAR* text)
{
    size_t count = 0;
    if (text)
        while (text[count]) ++count;
    return count;
}

void Put16(BYTE* at, WORD value)
{
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}

// Units [first, first + count) of the text into the field; the rest of the field stays zero, so the text is
// always NUL-terminated.
void PutUnits(BYTE* field, const WCHAR* text, size_t first, size_t count)
{
    for (size_t i = 0; i < count; ++i) Put16(field + 2 * i, static_cast<WORD>(text[first + i]));
}

}  // namespace

HRESULT CJobInfoFileName::BuildKey(const JOB_INFO_1W& job)
{
    // PutUnits writes only the units it is given, so without this a second call with a shorter
    // name would keep units of the earlier one.
    key_.fill(0);
    const SYSTEMTIME& t = job.Submitted;
    Put16(&key_[0], t.wYear);
    key_[2] = static_cast<BYTE>(t.wMonth & 0xFF);
    key_[3] = static_cast<BYTE>(t.wDay & 0xFF);
    key_[4] = static_cast<BYTE>(t.wHour & 0xFF);
    key_[5] = static_cast<BYTE>(t.wMinute & 0xFF);
    key_[6] = static_cast<BYTE>(t.wSecond & 0xFF);
    Put16(&key_[7], t.wMilliseconds);
    // The end of a long user name tells users apart better than its start (domain prefixes are shared).
    const size_t user = UnitCount(job.pUserName);
    const size_t userTaken = std::min(user, kUserUnits);
    // A user name of 25 units gives its units 5 to 24. A null name has count zero, so its pointer
    // is never read.
    PutUnits(&key_[kUserOffset], job.pUserName, user - userTaken, userTaken);
    const size_t machine = std::min(UnitCount(job.pMachineName), kMachineUnits);
    PutUnits(&key_[kMachineOffset], job.pMachineName, 0, machine);
    built_ = true;
    return 0;
}

HRESULT CJobInfoFileName::MakeName(std::u16string* name)
{
    if (!built_ || !name) return E_FAIL;
    // Sixteen digits: every four-bit value has a digit of its own, so distinct keys give distinct names.
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    name->clear();
    name->reserve(2 * kKeySize + 4);
    for (BYTE b : key_) {
        // The year 2024 is 0x07E8 and lies low byte first, so the name begins with "E807".
        name->push_back(kDigits[b >> 4]);
        name->push_back(kDigits[b & 0x0F]);
    }
    name->append(u".qif");
    return 0;
}

std::u16string JobInfoFolder()
{
    WCHAR folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // For a buffer that is too small the call returns the size it needs, so a length above
    // MAX_PATH also means failure.
    if (length == 0 || length > MAX_PATH) return {};
    return std::u16string(folder, length);
}

bool IsJobInfoFileName(std::u16string_view name)
{
    constexpr std::u16string_view kExtension = u".qif";
    // The length is compared first, which keeps the subtraction for the extension from wrapping on
    // a short name.
    if (name.size() != kJobInfoFileNameChars || name.substr(name.size() - kExtension.size()) != kExtension)
        return false;
    for (size_t i = 0; i + kExtension.size() < name.size(); ++i) {
        const char16_t c = name[i];
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
    }
    return true;
}

bool WriteJobInfoFile(const std::u16string& path, const BYTE* bytes, size_t size)
{
    if (path.empty() || (size && !bytes) || size > 0xFFFFFFFFu) return false;
    // The result is not needed: if something is still at the path, CREATE_NEW makes the creation
    // below fail.
    DeleteFileW(path.c_str());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;;FRFW;;;OW)", SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool whole = size == 0 ||
                       (WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size);
    const bool closed = CloseHandle(file) != FALSE;
    if (whole && closed) return true;
    // The delete has to follow CloseHandle, because the file was opened without delete sharing.
    DeleteFileW(path.c_str());
    return false;
}

}  // namespace Qvpf
