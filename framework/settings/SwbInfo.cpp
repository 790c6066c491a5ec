/*
 * Moves an opaque block of bytes and its size between memory and one of three stores chosen by
 * kind. Load tries the chosen store and falls back from file to user key to printer data, each
 * fallback being a call to the next reader. Save writes only to the chosen store, and only after
 * SetBlob has supplied a block, since loading does not mark one as set.
 */
#include "framework/settings/SwbInfo.h"

#include <algorithm>

#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/DocPropFileName.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/QvFile.h"
#include "framework/util/TextConversion.h"
#include "win/ini.h"

namespace Qvpf {

namespace {

constexpr char16_t kStore[] = u"SWBInfo";
constexpr char16_t kBlock[] = u"SWBInfo";
constexpr char16_t kSize[] = u"SWBInfoSize";
// The size text of the file: at most ten decimal digits, four hexadecimal digits each.
constexpr DWORD kSizeTextLimit = 64;

}  // namespace

DWORD CSwbInfo::SetBlob(const std::vector<BYTE>& bytes)
{
    block_ = bytes;
    blockSize_ = static_cast<DWORD>(block_.size());
    blockSet_ = true;
    return blockSize_;
}

bool CSwbInfo::Load(HANDLE printer, int kind)
{
    printer_ = printer;
    // The readers append to the block, so it must be empty here or a second load would add to the
    // first one's bytes.
    block_.clear();
    switch (kind) {
    case 1: return LoadPrinterData();
    case 2: return LoadUser();
    case 3:
    case 4: return LoadFile();
    default: return true;
    }
}

bool CSwbInfo::LoadPrinterData()
{
    DWORD size = 0;
    const bool sizeRead = GetPrinterDataDword(printer_, kStore, kSize, &size);
    if (sizeRead) blockSize_ = size;
    std::vector<BYTE> bytes;
    // The block is read even when the size was not. This is the last store of the chain, so its
    // false reaches the caller of Load, possibly with the size already changed.
    const bool blockRead = GetPrinterDataBinary(printer_, kStore, kBlock, &bytes);
    if (blockRead) block_.insert(block_.end(), bytes.begin(), bytes.end());
    return sizeRead && blockRead;
}

bool CSwbInfo::LoadUser()
{
    DWORD size = 0;
    if (ReadPrinterUserDword(printer_, kStore, kSize, &size)) {
        std::vector<BYTE> bytes;
        if (ReadPrinterUserBinary(printer_, kStore, kBlock, &bytes)) {
            // Members change only once both reads have succeeded, so a half-present pair leaves
            // nothing behind for the fallback to append to.
            blockSize_ = size;
            block_.insert(block_.end(), bytes.begin(), bytes.end());
            return true;
        }
    }
    return LoadPrinterData();
}

std::u16string CSwbInfo::DocPropFile()
{
    std::u16string setting;
    if (!owner_ || FAILED(owner_->GetOption("DocPropFileName", &setting))) return {};
    return ResolveDocPropFile(setting);
}

bool CSwbInfo::LoadFile()
{
    const std::u16string path = DocPropFile();
    if (path.empty()) return LoadUser();
    const DWORD fileSize = GetFileSizeByName(path);
    if (fileSize == 0) return LoadUser();
    // The size text is short; a buffer the size of the whole file is never needed.
    std::u16string text(std::min(fileSize, kSizeTextLimit) + 1, u'\0');
    // The section name is plain, but key names and the size text are stored as hexadecimal text.
    const std::u16string sizeKey = WideToHexText(kSize);
    const DWORD length = GetPrivateProfileStringW(kStore, sizeKey.c_str(), u"NoData", text.data(),
                                                  static_cast<DWORD>(text.size()), path.c_str());
    text.resize(length);
    // The default text comes back when the section or key is absent.
    if (text == u"NoData") return LoadUser();
    uint32_t size = 0;
    if (!ParseUnsigned(WideToUtf8(HexTextToWide(text)).c_str(), &size)) return LoadUser();
    // The file holds two digits per byte: a size it cannot hold is a damaged or hostile file, and must not
    // size the read.
    if (size > kMaxFileBlock || size > fileSize / 2) return LoadUser();
    // Reading into a local buffer keeps the block empty if the read fails and the user's key is
    // tried instead.
    std::vector<BYTE> bytes(size);
    const std::u16string blockKey = WideToHexText(kBlock);
    if (!GetPrivateProfileStructW(kStore, blockKey.c_str(), bytes.data(), size, path.c_str())) return LoadUser();
    blockSize_ = size;
    block_.insert(block_.end(), bytes.begin(), bytes.end());
    return true;
}

bool CSwbInfo::Save(HANDLE printer, int kind)
{
    if (!blockSet_) return true;
    printer_ = printer;
    switch (kind) {
    case 1: {
        // Both writes are attempted even if the first fails; success needs both.
        const bool sizeWritten = SetPrinterDataDword(printer_, kStore, kSize, blockSize_);
        std::vector<BYTE> copy = block_;  // consumed by the write
        const bool blockWritten = SetPrinterDataBinary(printer_, kStore, kBlock, &copy);
        return sizeWritten && blockWritten;
    }
    case 2: {
        const bool sizeWritten = WritePrinterUserDword(printer_, kStore, kSize, blockSize_);
        const bool blockWritten = WritePrinterUserBinary(printer_, kStore, kBlock, block_);
        return sizeWritten && blockWritten;
    }
    case 3: return SaveFile();
    default: return true;
    }
}

bool CSwbInfo::SaveFile()
{
    const std::u16string path = DocPropFile();
    // Unlike a load, a save has no other store to turn to, so having no usable file is a failure.
    if (path.empty()) return false;
    // A size of 300 becomes the text "300", then twelve hexadecimal digits, which LoadFile decodes
    // in reverse order.
    const std::u16string sizeText = WideToHexText(Utf8ToWide(std::to_string(blockSize_)));
    if (!WritePrivateProfileStringW(kStore, WideToHexText(kSize).c_str(), sizeText.c_str(), path.c_str()))
        return false;
    return WritePrivateProfileStructW(kStore, WideToHexText(kBlock).c_str(), block_.data(),
                                      static_cast<UINT>(block_.size()), path.c_str());
}

}  // namespace Qvpf
