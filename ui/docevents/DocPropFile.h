// The temporary files of document settings that the document sheet leaves for printing ("DocPropFileName"),
// recorded in the current user's registry under the printer model's per-user key "TempFile": one REG_BINARY
// value per file, named by its path, holding {u64 top-level window, u64 that window's instance}. A clean-up
// deletes the files whose window is gone once they are about five days old.
//
// The values are the user's to change, so a clean-up deletes only what Save could have made: a regular file
// "qv<hex>.tmp" directly in the user's temporary folder, never through a link. Any other value is forgotten and
// its file left alone. No lock: clean-ups of several processes may race, and a file or value already gone only
// makes that one deletion fail.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "win/types.h"

namespace Qvui {

class CDocPropFile {
public:
    explicit CDocPropFile(HANDLE printer) : printer_(printer) {}
    virtual ~CDocPropFile() = default;

    // Creates an empty file "qv<hex>.tmp" in the user's temporary folder and records it with the owner's
    // top-level window; true with its path. False, the name empty and no file left, when the folder cannot
    // be had (or its path has 260 characters or more) or the record cannot be written.
    virtual bool Save(std::u16string* fileName, HWND owner);
    // Deletes the recorded files whose owner is gone and which are old; forgets values whose file is gone or
    // is no file Save makes. False when there was nothing recorded.
    virtual bool CleanUp();
    HANDLE Printer() const { return printer_; }

private:
    // The per-user key of the printer's model, "...\TempFile"; false when the printer's description cannot be
    // read.
    bool KeyPath(std::u16string* key) const;
    bool RecordTempFile(const std::u16string& key, const std::u16string& path, HWND window);
    bool ForgetTempFile(const std::u16string& key, const std::u16string& path);
    // The recorded files that exist, with their 16 bytes; values whose file is gone are forgotten on the way.
    bool ReadTempFileRecords(const std::u16string& key, std::map<std::u16string, std::array<uint64_t, 2>>* records);

    HANDLE printer_;
};

// The age rule: old when the high 32 bits of now are not below those of the file's last write and exceed them
// by more than 1000 (about 4 days 23 hours).
bool IsOldDocPropFile(const FILETIME& lastWrite, const FILETIME& now);

}  // namespace Qvui
