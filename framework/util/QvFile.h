// The framework's file object and two file queries by name. CQvFile owns one file handle and
// reports failures only through its results; classes derived from it add their operations after
// the ones below, so their order is part of the contract.
#pragma once

#include <string>

#include "qvplatform/Scoped.h"
#include "win/file.h"

namespace Qvpf {

class CQvFile {
public:
    // Mode kWrite creates or truncates the file; every other mode opens an existing file to read.
    static constexpr int kWrite = 1;
    static constexpr int kRead = 0;
    static constexpr DWORD kNoByte = 0xFFFFFFFF;

    CQvFile() = default;
    virtual ~CQvFile();
    CQvFile(const CQvFile&) = delete;
    CQvFile& operator=(const CQvFile&) = delete;

    // True when the file is open; a file already open is closed first. Both modes let others read.
    virtual bool Open(const std::u16string& path, int mode);
    virtual void Close();
    // The next byte (0-255), or kNoByte at the end, on an error or when nothing is open.
    virtual DWORD ReadByte();
    // Bytes read or written; 0 on an error or when nothing is open.
    virtual DWORD Read(void* buffer, DWORD count);
    virtual DWORD Write(const void* buffer, DWORD count);
    // True when nothing is open or the position is at the end; the position is kept.
    virtual bool IsAtEnd();
    // The size (low 32 bits), the position kept; 0 when nothing is open.
    virtual DWORD GetSize();

protected:
    // The open file's handle, null while nothing is open; for derived readers that position or size the
    // file beyond what the operations above offer. Still owned by this object.
    HANDLE FileHandle() const { return handle_.get(); }

private:
    qvp::ScopedHandle handle_;  // null while nothing is open
};

// True when the (possibly wildcard) path names an entry; *found receives its find data when given.
bool FileExists(const std::u16string& path, WIN32_FIND_DATAW* found);
// The low 32 bits of the size of the first entry the path names; 0 when there is none.
DWORD GetFileSizeByName(const std::u16string& path);

}  // namespace Qvpf
