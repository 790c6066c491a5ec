// The security-marking settings block of one printer: opaque bytes that the outside security-marking library
// produces and reads, kept in memory and moved to and from one of three stores. This class never interprets
// them.
//
// Kinds: 1 printer data ("PrinterDriverData\SWBInfo"), 2 the current user's per-printer key (sub-key
// "SWBInfo"), 3 and 4 the per-document settings file named by the setting "DocPropFileName" (section
// "SWBInfo"; only a file of the user's temporary folder, see DocPropFileName.h). A load falls back from the
// file to the user's key to printer data when a store is missing, unreadable or refused; saves of kind 4 write
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

class IDeviceModelMgr;

class CSwbInfo {
public:
    // The owner answers "DocPropFileName"; it may be null (the file is then never used).
    explicit CSwbInfo(IDeviceModelMgr* owner) : owner_(owner) {}
    virtual ~CSwbInfo() = default;
    CSwbInfo(const CSwbInfo&) = delete;
    CSwbInfo& operator=(const CSwbInfo&) = delete;

    // Empties the block, then reads it from the store of the kind (with its fallbacks). A kind outside 1 to 4
    // reads nothing and succeeds. A failed read may leave what it read before failing.
    virtual bool Load(HANDLE printer, int kind);
    // Writes the block and its size to the store of kind 1, 2 or 3 once a block was set; before that, and for
    // any other kind, it writes nothing and succeeds.
    virtual bool Save(HANDLE printer, int kind);
    virtual const std::vector<BYTE>& GetBlob() const { return block_; }
    // Copies the bytes; answers their count.
    virtual DWORD SetBlob(const std::vector<BYTE>& bytes);

    DWORD GetBlockSize() const { return blockSize_; }

    // The largest block a per-document file may announce: the file stores it as two hexadecimal digits per
    // byte, and the store's own limit keeps a read bounded whatever the file says.
    static constexpr DWORD kMaxFileBlock = 16u * 1024 * 1024;

private:
    bool LoadPrinterData();
    bool LoadUser();
    bool LoadFile();
    bool SaveFile();
    // The file "DocPropFileName" names, as ResolveDocPropFile takes it; empty for none or a refused one.
    std::u16string DocPropFile();

    HANDLE printer_ = nullptr;
    IDeviceModelMgr* owner_;
    std::vector<BYTE> block_;
    DWORD blockSize_ = 0;
    bool blockSet_ = false;
};

}  // namespace Qvpf
