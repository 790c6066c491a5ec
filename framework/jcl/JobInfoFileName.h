// The name of the job-information hand-over file: the user-interface plug-in writes the file at the document
// events, the rendering plug-in reads it at StartDoc, and both derive the name from the spooler's level-1 job
// record through this one class, so the two names always agree.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "win/spooler.h"
#include "win/types.h"

namespace Qvpf {

// Characters of a hand-over file name: two hexadecimal digits per byte of the 83-byte job key, then ".qif".
inline constexpr size_t kJobInfoFileNameChars = 2 * 83 + 4;

// The folder hand-over files lie in, with its final '\': the user's temporary folder, which both plug-ins and
// the host agree on (a file in a folder others can write could be planted or replaced by a link); empty when
// it cannot be had.
std::u16string JobInfoFolder();
// Whether the text is a hand-over file name: 166 digits of "0123456789ABCDEF" and ".qif", nothing else.
bool IsJobInfoFileName(std::u16string_view name);
// Writes a hand-over file: a file left at the path before (a stale file, or a link someone planted) is
// removed, never followed, and the new one is created exclusively, readable and writable by the user only. A
// file that could not be written whole is deleted. True when every byte was written.
bool WriteJobInfoFile(const std::u16string& path, const BYTE* bytes, size_t size);

class CJobInfoFileName {
public:
    // Bytes of the key: submission time (year u16, month, day, hour, minute, second, milliseconds u16, all
    // little-endian), the user name's last 20 UTF-16 units in a NUL-terminated field of 21, the machine
    // name's first 15 in a field of 16.
    static constexpr size_t kKeySize = 83;
    static constexpr size_t kUserOffset = 9;
    static constexpr size_t kUserUnits = 20;
    static constexpr size_t kMachineOffset = 51;
    static constexpr size_t kMachineUnits = 15;

    virtual ~CJobInfoFileName() = default;
    // Two hexadecimal digits per key byte, high four bits first, then ".qif". E_FAIL, with the text left as
    // it is, before BuildKey.
    virtual HRESULT MakeName(std::u16string* name);
    // Fills the key from the job record (missing names count as empty); 0.
    virtual HRESULT BuildKey(const JOB_INFO_1W& job);

    const std::array<BYTE, kKeySize>& Key() const { return key_; }

private:
    std::array<BYTE, kKeySize> key_{};
    bool built_ = false;
};

}  // namespace Qvpf
