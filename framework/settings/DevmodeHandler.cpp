#include "framework/settings/DevmodeHandler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/description/DxdFileInfo.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/model/FeatureDataCache.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/CriticalSection2.h"
#include "framework/settings/DMLiteAccess.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "qvplatform/Scoped.h"
#include "win/file.h"
#include "win/spooler.h"

namespace Qvpf {

namespace {

// The data type of the DEVMODE storage area's features.
constexpr char kDevmodeDataType[] = "OEMDM_MUST";
// Parts older than this carry no settings worth reading: only their flags are taken over.
constexpr DWORD kOemVersion100 = 0x10000000;
// The smallest public part ApplyPaperInfoHandling reads: up to and with dmPaperWidth.
constexpr DWORD kPaperFieldsEnd = offsetof(DEVMODEW, dmPaperWidth) + sizeof(SHORT);
// Forms match a paper size when both sides lie within this many tenths of a millimetre.
constexpr LONG kFormTolerance = 10;

DWORD ReadDword(const BYTE* p)
{
    DWORD d;
    std::memcpy(&d, p, sizeof(d));
    return d;
}

void WriteDword(BYTE* p, DWORD d) { std::memcpy(p, &d, sizeof(d)); }

WORD ReadWord(const BYTE* p)
{
    WORD w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

// Whether the public part holds the field that ends at this offset.
bool Covers(const DEVMODEW* devmode, size_t end) { return devmode && devmode->dmSize >= end; }
#define QV_COVERS(dm, field) Covers(dm, offsetof(DEVMODEW, field) + sizeof(DEVMODEW::field))

// The current version in its first three components.
bool IsCurrentVersion(DWORD version) { return (version >> 16) == (kOemVersionCurrent >> 16); }

// The process-wide section of the user-interface entry: every DevMode call of the process, the handler's
// creation included, runs under it.
CCriticalSection2& UserInterfaceSection()
{
    static CCriticalSection2 section;
    return section;
}

}  // namespace

CDevmodeHandler::CDevmodeHandler(HANDLE printer, DevmodeCaller caller, CoreKind core, CDXDSingleton* holder)
    : caller_(caller), core_(core), holder_(holder)
{
    // The driver's ".cfg" file becomes the log's configuration file and the printer's log-enabler file is read
    // once per process.
    if (printer) {
        configPath_ = FindDependentFile(printer, u".cfg");
        StartPrinterLog(printer);
    }
    // A missing file leaves the handler without a map, a file without the section with one that says so.
    if (!configPath_.empty()) emulation_ = LoadDmeMap(configPath_.c_str());
}

CDevmodeHandler::~CDevmodeHandler() = default;

bool CDevmodeHandler::EnsureDescription(HANDLE printer)
{
    if (description_) return true;
    if (!printer) return false;
    CDXDSingleton* holder = holder_ ? holder_ : CDXDSingleton::GetInstance();
    try {
        description_ = holder->GetDescription(printer);
    } catch (const std::exception&) {
        description_ = nullptr;
    }
    return description_ != nullptr;
}

bool CDevmodeHandler::EnsureValuesLayout(HANDLE printer)
{
    if (layoutLoaded_) return true;
    if (!EnsureDescription(printer)) return false;
    layout_.SetCoreKind(core_);
    layoutLoaded_ = layout_.LoadLayout(description_, printer, kDevmodeDataType, nullptr, nullptr, true);
    // The area reads printer data during the load only; it keeps no handle past this call.
    layout_.SetPrinter(nullptr);
    if (layoutLoaded_) layoutStamp_ = ComputeLayoutStamp();
    return layoutLoaded_;
}

WORD CDevmodeHandler::ComputeLayoutStamp() { return ComputeValuesLayoutStamp(layout_); }

bool CDevmodeHandler::CurrentDescriptionId(HANDLE printer, uint32_t* identity)
{
    if (description_) {
        *identity = description_->GetHash();
        return true;
    }
    if (!printer) return false;
    CDXDSingleton* holder = holder_ ? holder_ : CDXDSingleton::GetInstance();
    try {
        const CDxdFileInfo files(printer);
        if (files.GetFileCount() == 0) return false;
        *identity = holder->ComputeSourceHash(files, FindDependentFile(printer, u".cfg"));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const BYTE* CDevmodeHandler::AcceptStoredDefault(HANDLE printer, DWORD bytesRead)
{
    if (bytesRead < kMinStoredDefaultSize) return nullptr;
    const BYTE* part = cache_->data();
    const DWORD size = ReadDword(part);
    if (size < kMinStoredDefaultSize || size > bytesRead) return nullptr;
    if (ReadDword(part + 4) != kOemSignature || !IsCurrentVersion(ReadDword(part + 8))) return nullptr;
    uint32_t identity = 0;
    if (!CurrentDescriptionId(printer, &identity) ||
        !CFeatureDataCache::IsRecordCurrent(printer, kDefaultDevmodeIdName, identity))
        return nullptr;
    cacheValid_ = true;
    return part;
}

const BYTE* CDevmodeHandler::LoadDefaultFromPrinterData(HANDLE printer)
{
    if (!printer) return nullptr;
    if (!cache_) cache_ = std::make_unique<std::array<BYTE, kMaxDefaultDevmodeSize>>();
    // A failed read may leave bytes in the buffer; only an accepted read makes the cache valid.
    const bool wasValid = cacheValid_;
    std::array<BYTE, kMaxDefaultDevmodeSize> saved;
    if (wasValid) saved = *cache_;
    // The stored length first: the size word is checked against the bytes the value really holds.
    DWORD size = 0;
    GetPrinterDataBuffer(printer, u"", kDefaultDevmodeValueName, &size, nullptr);
    const BYTE* found = nullptr;
    if (size > 0 && size <= kMaxDefaultDevmodeSize &&
        GetPrinterDataBuffer(printer, u"", kDefaultDevmodeValueName, &size, cache_->data()))
        found = AcceptStoredDefault(printer, size);
    if (!found && wasValid) *cache_ = saved;
    return found;
}

const BYTE* CDevmodeHandler::LoadDefaultFromFile(HANDLE printer)
{
    if (!printer) return nullptr;
    const std::u16string path = FindDependentFile(printer, kDefaultDevmodeFileExtension);
    if (path.empty()) return nullptr;
    qvp::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!qvp::IsOpen(file.get())) {
        file.release();  // INVALID_HANDLE_VALUE holds nothing to close
        return nullptr;
    }
    std::vector<BYTE> bytes(kMaxDefaultDevmodeSize);
    DWORD total = 0;
    while (total < kMaxDefaultDevmodeSize) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + total, kMaxDefaultDevmodeSize - total, &got, nullptr))
            return nullptr;
        if (got == 0) break;
        total += got;
    }
    if (!cache_) cache_ = std::make_unique<std::array<BYTE, kMaxDefaultDevmodeSize>>();
    std::array<BYTE, kMaxDefaultDevmodeSize> saved = *cache_;
    std::memcpy(cache_->data(), bytes.data(), total);
    const BYTE* found = AcceptStoredDefault(printer, total);
    if (!found) *cache_ = saved;
    return found;
}

const BYTE* CDevmodeHandler::FindDefault(HANDLE printer)
{
    if (cacheValid_) return cache_->data();
    if (const BYTE* part = LoadDefaultFromPrinterData(printer)) return part;
    return LoadDefaultFromFile(printer);
}

DWORD CDevmodeHandler::GetOEMDevmodeSize(HANDLE printer)
{
    if (const BYTE* part = FindDefault(printer)) return ReadDword(part);
    if (!EnsureValuesLayout(printer)) return 0;
    const DWORD values = layout_.GetValuesSize();
    return kOemHeaderSize + ((values + 3) & ~DWORD{3});
}

WORD CDevmodeHandler::CurrentLayoutStamp(HANDLE printer)
{
    if (const BYTE* part = FindDefault(printer)) {
        const WORD stamp = ReadWord(part + kLayoutStampOffset);
        if (stamp) return stamp;
    }
    return EnsureValuesLayout(printer) ? layoutStamp_ : 0;
}

bool CDevmodeHandler::IsLocalePaperChanged(const BYTE* part, HANDLE printer)
{
    const bool letter = part[offsetof(OemDevmodeHeader, localePaperIsLetter)] != 0;
    if (IsLocalePaperLetter() == letter) return false;
    // Only a user who may administer the printer gets the default rebuilt.
    qvp::ScopedPrinter full;
    return OpenPrinterFullAccess(printer, &full);
}

HRESULT CDevmodeHandler::GetDefaultOEMDevmode(POEMDMPARAM param, bool checkLocale)
{
    if (!param) return E_FAIL;
    const BYTE* part = FindDefault(param->hPrinter);
    if (!part) return E_FAIL;
    if (checkLocale && part[offsetof(OemDevmodeHeader, initialSyncPending)] &&
        IsLocalePaperChanged(part, param->hPrinter))
        return E_FAIL;
    const DWORD size = ReadDword(part);
    if (param->cbBufSize < size || !param->pOEMDMOut) return E_OUTOFMEMORY;
    std::memcpy(param->pOEMDMOut, part, size);
    return S_OK;
}

void CDevmodeHandler::WriteHeader(HANDLE printer, BYTE* part)
{
    const DWORD size = GetOEMDevmodeSize(printer);
    for (DWORD at : {DWORD{0}, DWORD{12}}) {
        WriteDword(part + at, size);
        WriteDword(part + at + 4, kOemSignature);
        WriteDword(part + at + 8, kOemVersionCurrent);
    }
    const WORD stamp = CurrentLayoutStamp(printer);
    std::memcpy(part + kLayoutStampOffset, &stamp, sizeof(stamp));
}

void CDevmodeHandler::InitHeaderDefaults(BYTE* part, IDeviceModelMgr* manager)
{
    part[offsetof(OemDevmodeHeader, initialSyncPending)] = 1;
    part[offsetof(OemDevmodeHeader, localePaperIsLetter)] = IsLocalePaperLetter() ? 1 : 0;
    std::string text;
    uint32_t id = 0;
    if (manager && SUCCEEDED(manager->GetGlobalAttribute("*ModelID:", &text)) && ParseNumber(text.c_str(), &id))
        WriteDword(part + offsetof(OemDevmodeHeader, modelId), id);
}

bool CDevmodeHandler::FillDefaultValues(DEVMODEW* devmode, DWORD devmodeSize, IDeviceModelMgr* manager)
{
    if (!devmode || !manager || !description_) return false;
    std::vector<std::string> features;
    if (FAILED(manager->EnumFeatures(&features))) return false;
    for (const std::string& feature : features) {
        DWORD type = 0, size = 0;
        PBYTE data = nullptr;
        if (SUCCEEDED(manager->GetFeatureAttribute(feature.c_str(), "*DataType:", &type, &data, &size)) && data &&
            type == kADT_ASCII) {
            std::vector<std::string> words;
            const std::string text(reinterpret_cast<const char*>(data),
                                   strnlen(reinterpret_cast<const char*>(data), size));
            if (description_->SplitValueList(text.c_str(), &words) && words.size() > 1 && words[0] == "BYTE")
                continue;
        }
        // A value kept elsewhere (printer data, the user's key, a favourite, memory only) is not part of a
        // DEVMODE: setting its default here would overwrite, in the manager that opens a sheet, the value loaded
        // from its store, and the sheet's OK would then save the default over the printer's or the user's value.
        type = size = 0;
        data = nullptr;
        if (SUCCEEDED(manager->GetFeatureAttribute(feature.c_str(), "*OEMDataType:", &type, &data, &size)) && data &&
            type == kADT_ASCII &&
            std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size)) !=
                kDevmodeDataType)
            continue;
        type = size = 0;
        data = nullptr;
        if (FAILED(manager->GetFeatureAttribute(feature.c_str(), "DefaultOption", &type, &data, &size)) || !data ||
            type != kADT_ASCII)
            continue;
        const std::string option(reinterpret_cast<const char*>(data),
                                 strnlen(reinterpret_cast<const char*>(data), size));
        const PRINT_FEATURE_OPTION pair{feature.c_str(), option.c_str()};
        DWORD written = 0, result = 0;
        manager->SetOptions(devmode, devmodeSize, FALSE, &pair, 1, &written, &result);
    }
    return true;
}

bool CDevmodeHandler::StoreDefaultToPrinterData(HANDLE printer, const BYTE* part)
{
    if (!part || !printer) return false;
    qvp::ScopedPrinter full;
    if (!OpenPrinterFullAccess(printer, &full)) return false;
    return SetPrinterDataBuffer(full.get(), u"", kDefaultDevmodeValueName, part, ReadDword(part));
}

bool CDevmodeHandler::StoreDefaultToFile(HANDLE printer, const BYTE* part)
{
    if (!part || !printer) return false;
    const std::u16string path = FindDependentFile(printer, kDefaultDevmodeFileExtension);
    if (path.empty()) return false;
    // The file keeps its time stamp: it belongs to the driver package, whose files the description cache
    // and the driver's upgrade compare by time.
    WIN32_FIND_DATAW found{};
    bool existed = false;
    {
        HANDLE find = FindFirstFileW(path.c_str(), &found);
        if (qvp::IsOpen(find)) {
            existed = true;
            FindClose(find);
        }
    }
    HANDLE raw = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!qvp::IsOpen(raw)) return false;
    qvp::ScopedHandle file(raw);
    const DWORD size = ReadDword(part);
    DWORD written = 0;
    const bool ok = WriteFile(file.get(), part, size, &written, nullptr) && written == size;
    if (existed) SetFileTime(file.get(), nullptr, nullptr, &found.ftLastWriteTime);
    return ok;
}

bool CDevmodeHandler::EnsureDefaultInPrinterData(HANDLE printer)
{
    if (LoadDefaultFromPrinterData(printer)) return true;
    return StoreDefaultToPrinterData(printer, LoadDefaultFromFile(printer));
}

HRESULT CDevmodeHandler::CreateDefaultOEMDevmode(POEMDMPARAM param, IDeviceModelMgr* manager)
{
    if (!param) return E_FAIL;
    HANDLE printer = param->hPrinter;
    const DWORD size = GetOEMDevmodeSize(printer);
    if (size < kOemHeaderSize || size > kMaxDefaultDevmodeSize) return E_FAIL;
    if (param->cbBufSize < size || !param->pOEMDMOut) return E_OUTOFMEMORY;
    BYTE* out = static_cast<BYTE*>(param->pOEMDMOut);
    std::memset(out, 0, size);
    WriteHeader(printer, out);
    InitHeaderDefaults(out, manager);

    const DEVMODEW* in = param->pPublicDMIn;
    if (!in || in->dmSize < offsetof(DEVMODEW, dmFields)) return E_FAIL;
    // The full DEVMODE the manager writes into: the caller's public part and driver data, then this part.
    const DWORD publicSize = DWORD{in->dmSize} + in->dmDriverExtra;
    if (DWORD{in->dmDriverExtra} + size > std::numeric_limits<WORD>::max()) return E_FAIL;
    std::vector<BYTE> full;
    try {
        full.resize(publicSize + size);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    std::memcpy(full.data(), in, publicSize);
    std::memcpy(full.data() + publicSize, out, size);
    auto* devmode = reinterpret_cast<DEVMODEW*>(full.data());
    devmode->dmDriverExtra = static_cast<WORD>(devmode->dmDriverExtra + size);
    // The values go where every reader finds the part: a public DEVMODE whose driver data does not end with
    // the core's own part would hide this part, and the default would keep zero bytes for values.
    auto located = FindOEMDevmode(devmode, full.size(), core_);
    if (!located || located->data != full.data() + publicSize) return E_FAIL;
    if (!EnsureValuesLayout(printer) || !FillDefaultValues(devmode, static_cast<DWORD>(full.size()), manager))
        return E_FAIL;
    std::memcpy(out, full.data() + publicSize, size);
    // A value the manager did not set (its default refused by a rule of the description) would stay zero bytes,
    // which no reader takes: it holds the description's default like any value read back unreadable.
    ResetUnreadableValues(printer, out, size);

    if (!cache_) cache_ = std::make_unique<std::array<BYTE, kMaxDefaultDevmodeSize>>();
    std::memcpy(cache_->data(), out, size);
    cacheValid_ = true;
    StoreDefaultToPrinterData(printer, out);
    StoreDefaultToFile(printer, out);
    // The record goes last: stores written without it are never taken for this description.
    if (qvp::ScopedPrinter full; OpenPrinterFullAccess(printer, &full))
        CFeatureDataCache::WriteRecord(full.get(), kDefaultDevmodeIdName, description_->GetHash());
    return S_OK;
}

bool CDevmodeHandler::CopyByVersion(HANDLE printer, const BYTE* input, BYTE* output, DWORD outputCapacity)
{
    if (!input || !output) return true;
    // The size word is the part's real size (the core copied that many bytes): nothing past it is read.
    const DWORD inputSize = ReadDword(input);
    if (inputSize < 24) return false;
    OemDevmodeHeader head{};
    std::memcpy(&head, input, std::min<DWORD>(inputSize, sizeof(head)));
    const DWORD effective = EffectiveVersion(head);
    if (effective < kOemVersion600) return true;
    const DWORD outputSize = std::min(ReadDword(output), outputCapacity);
    // The second size copy names the bytes to copy; it may not claim more than the part holds.
    if (head.size2 < 24 || head.size2 > head.size) return false;
    if (effective >= kOemVersion650) {
        if (outputSize < kOemHeaderSize) return false;
        if (head.modelId != ReadDword(output + offsetof(OemDevmodeHeader, modelId))) return true;
        // A part of the current layout version written under another description: its bytes mean other
        // values here, so the output's own values stand.
        if (inputSize < kOemHeaderSize) return false;
        const WORD stamp = ReadWord(input + kLayoutStampOffset);
        if (stamp == 0 || stamp != CurrentLayoutStamp(printer)) {
            InitHeaderDefaults(output, nullptr);
            return true;
        }
    }
    const DWORD length = head.size2 - 24;
    const DWORD destination = effective < kOemVersion650 ? 28 : 24;
    if (destination > outputSize || length > outputSize - destination) return true;
    std::memcpy(output + destination, input + 24, length);
    return true;
}

HRESULT CDevmodeHandler::ConvertOEMDevmode(POEMDMPARAM param)
{
    if (!param || !param->pOEMDMIn || !param->pOEMDMOut) return E_FAIL;
    HANDLE printer = param->hPrinter;
    const BYTE* in = static_cast<const BYTE*>(param->pOEMDMIn);
    BYTE* out = static_cast<BYTE*>(param->pOEMDMOut);
    if (param->cbBufSize < kOemHeaderSize) return E_OUTOFMEMORY;
    const DWORD inSize = ReadDword(in);
    // The core hands a part whose size word it checked against what it copied; a part that cannot hold the
    // first two header words is not read at all.
    if (inSize < sizeof(OEM_DMEXTRAHEADER)) return E_FAIL;
    if (ReadDword(in + 4) != ReadDword(out + 4)) {
        if (param->cbBufSize < GetOEMDevmodeSize(printer)) return E_OUTOFMEMORY;
        WriteHeader(printer, out);
        InitHeaderDefaults(out, nullptr);
    } else {
        // A part of this signature must hold the header its version has.
        if (inSize < 24) return E_FAIL;
        OemDevmodeHeader head{};
        std::memcpy(&head, in, std::min<DWORD>(inSize, sizeof(head)));
        const DWORD effective = EffectiveVersion(head);
        if (inSize < ValuesOffset(effective)) return E_FAIL;
        if (effective < kOemVersion100) {
            // Layouts this old keep their flags where later ones keep the model id.
            out[offsetof(OemDevmodeHeader, initialSyncPending)] = in[24];
            out[offsetof(OemDevmodeHeader, localePaperIsLetter)] = in[25];
        } else if (!CopyByVersion(printer, in, out, param->cbBufSize)) {
            return E_FAIL;
        }
    }
    ResetUnreadableValues(printer, out, param->cbBufSize);
    DEVMODEW* pub = param->pPublicDMOut;
    if (QV_COVERS(pub, dmYResolution) && pub->dmPrintQuality < 0 && pub->dmYResolution > 0)
        pub->dmPrintQuality = pub->dmYResolution;
    return S_OK;
}

void CDevmodeHandler::ResetUnreadableValues(HANDLE printer, BYTE* part, DWORD capacity)
{
    if (!part || !EnsureValuesLayout(printer)) return;
    const DWORD size = std::min(ReadDword(part), capacity);
    if (size < kOemHeaderSize || size - kOemHeaderSize < layout_.GetValuesSize() ||
        ReadWord(part + kLayoutStampOffset) != layoutStamp_)
        return;
    BYTE* values = part + kOemHeaderSize;
    for (const std::string& name : layout_.GetFeatureNames()) {
        CFeatureOnDevmode* value = layout_.FindValueObject(name.c_str());
        const char* text = nullptr;
        if (!value || value->IsEncrypted() || value->GetValue(values, &text)) continue;
        std::string fallback;
        value->GetDefaultText(&fallback);
        value->SetValue(values, fallback.c_str());
    }
}

HRESULT CDevmodeHandler::MergeOEMDevmode(POEMDMPARAM param)
{
    if (!param || FAILED(ConvertOEMDevmode(param))) return E_FAIL;
    if (param->cbBufSize < GetOEMDevmodeSize(param->hPrinter)) return E_OUTOFMEMORY;
    WriteHeader(param->hPrinter, static_cast<BYTE*>(param->pOEMDMOut));
    if (core_ != CoreKind::Unidrv) return S_OK;
    ApplyPaperInfoHandling(param);
    if (QV_COVERS(param->pPublicDMOut, dmFields)) param->pPublicDMOut->dmFields &= ~DWORD{DM_NUP};
    return S_OK;
}

CDMLiteAccess* CDevmodeHandler::PointLiteAccess(HANDLE printer, PDEVMODEW publicDevmode, void* privateDevmode,
                                                IPrintCoreHelper* helper, bool withUserAreas)
{
    if (!EnsureDescription(printer)) return nullptr;
    // Made for this call only: the lite access keeps the printer handle it is given, and the handler keeps none
    // past the call that gave it.
    lite_ = std::make_unique<CDMLiteAccess>(printer, description_, publicDevmode, privateDevmode, helper, core_);
    lite_->LoadItemTables(withUserAreas);
    return lite_.get();
}

bool CDevmodeHandler::ReadFeatureValue(HANDLE printer, PDEVMODEW publicDevmode, void* privateDevmode,
                                       const char* feature, std::string* value)
{
    // A value of the DEVMODE area is read from the part by the handler's own layout, without building the lite
    // access's item tables on every merge; only a part of this layout is read so.
    if (EnsureValuesLayout(printer) && privateDevmode && layout_.FindValueObject(feature)) {
        const BYTE* part = static_cast<const BYTE*>(privateDevmode);
        OemDevmodeHeader head{};
        const DWORD size = ReadDword(part);
        if (size < kOemHeaderSize || size - kOemHeaderSize < layout_.GetValuesSize()) return false;
        std::memcpy(&head, part, sizeof(head));
        if (head.signature != kOemSignature || !IsCurrentVersion(EffectiveVersion(head)) ||
            ReadWord(part + kLayoutStampOffset) != layoutStamp_)
            return false;
        const char* text = nullptr;
        if (FAILED(layout_.GetValue(const_cast<BYTE*>(part) + kOemHeaderSize, feature, &text)) || !text) return false;
        *value = text;
        return true;
    }
    CDMLiteAccess* lite = PointLiteAccess(printer, publicDevmode, privateDevmode, nullptr, /*withUserAreas=*/false);
    const bool read = lite && SUCCEEDED(lite->GetFeatureValue(feature, value));
    lite_.reset();
    return read;
}

void CDevmodeHandler::ApplyPaperInfoHandling(POEMDMPARAM param)
{
    HANDLE printer = param->hPrinter;
    DEVMODEW* in = param->pPublicDMIn;
    DEVMODEW* out = param->pPublicDMOut;
    if (!printer || !in || !out || !Covers(in, kPaperFieldsEnd) || !Covers(out, kPaperFieldsEnd) || !param->pOEMDMIn)
        return;
    std::string handling;
    const bool carry = EnsureDescription(printer) &&
                       ReadFeatureValue(printer, in, param->pOEMDMIn, "ChangePaperInfoHandling", &handling) &&
                       handling == "On";
    if (carry && (in->dmFields & DM_PAPERSIZE) && in->dmPaperSize != 0) {
        out->dmPaperSize = in->dmPaperSize;
        out->dmFields |= DM_PAPERSIZE;
        if (in->dmPaperSize == DMPAPER_USER) {
            if (in->dmPaperWidth != 0 && in->dmPaperLength != 0) {
                out->dmPaperWidth = in->dmPaperWidth;
                out->dmPaperLength = in->dmPaperLength;
                out->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
            }
        } else if (LONG shorter = 0, longer = 0; GetFormDimensions(printer, in->dmPaperSize, &shorter, &longer)) {
            out->dmPaperWidth = static_cast<SHORT>(shorter);
            out->dmPaperLength = static_cast<SHORT>(longer);
            out->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        }
    } else if (!carry) {
        MatchPaperSizeToForm(printer, in, out);
    }
    if (caller_ == DevmodeCaller::Render && out->dmPaperSize == DMPAPER_USER &&
        out->dmPaperLength < out->dmPaperWidth) {
        std::swap(out->dmPaperLength, out->dmPaperWidth);
        out->dmOrientation = out->dmOrientation == DMORIENT_PORTRAIT ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    }
}

void CDevmodeHandler::MatchPaperSizeToForm(HANDLE printer, const DEVMODEW* in, DEVMODEW* out)
{
    if (!Covers(in, kPaperFieldsEnd) || !Covers(out, kPaperFieldsEnd)) return;
    const DWORD paperFlags = DM_PAPERWIDTH | DM_PAPERLENGTH;
    if ((out->dmFields & paperFlags) != paperFlags || (out->dmFields & DM_PAPERSIZE)) return;
    LONG s = 0, l = 0;
    if ((in->dmFields & DM_PAPERSIZE) && in->dmPaperSize != 0 && in->dmPaperSize > 0 &&
        GetFormDimensions(printer, static_cast<DWORD>(in->dmPaperSize), &s, &l)) {
        auto near = [](LONG value, LONG target) {
            return value >= target - kFormTolerance && value <= target + kFormTolerance;
        };
        const LONG w = out->dmPaperWidth, len = out->dmPaperLength;
        if ((near(w, s) && near(len, l)) || (near(len, s) && near(w, l))) {
            out->dmFields |= DM_PAPERSIZE;
            out->dmPaperSize = in->dmPaperSize;
            out->dmPaperWidth = static_cast<SHORT>(s);
            out->dmPaperLength = static_cast<SHORT>(l);
            if (out->dmPaperSize != DMPAPER_USER) out->dmFields &= ~paperFlags;
            return;
        }
    }
    out->dmFields |= DM_PAPERSIZE;
    out->dmPaperSize = DMPAPER_USER;
}

bool CDevmodeHandler::GetFormDimensions(HANDLE printer, DWORD index, LONG* shorter, LONG* longer)
{
    if (!printer || index == 0) return false;
    DWORD needed = 0, count = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count) || count < index) return false;
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    const LONG w = qvp::MicronsToTenths(forms[index - 1].Size.cx), h = qvp::MicronsToTenths(forms[index - 1].Size.cy);
    *shorter = std::min(w, h);
    *longer = std::max(w, h);
    return true;
}

// Entries ---------------------------------------------------------------------------------------------

namespace {

// What both entries share: the handler made on the first call; OEMDM_SIZE and OEMDM_CONVERT.
bool MakeHandler(std::unique_ptr<CDevmodeHandler>* handler, POEMDMPARAM param, DevmodeCaller caller, CoreKind core)
{
    if (!handler) return false;
    if (!*handler) {
        try {
            *handler = std::make_unique<CDevmodeHandler>(param ? param->hPrinter : nullptr, caller, core);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    (*handler)->SetCoreKind(core);
    return true;
}

}  // namespace

HRESULT RunUserInterfaceDevMode(std::unique_ptr<CDevmodeHandler>* handler, DWORD mode, POEMDMPARAM param,
                                IDeviceModelMgr* manager, CoreKind core, IPrintCoreHelper* helper)
{
    CCriticalSection2::CLock lock(UserInterfaceSection());
    if (!MakeHandler(handler, param, DevmodeCaller::UserInterface, core)) return S_OK;
    CDevmodeHandler& h = **handler;
    switch (mode) {
    case OEMDM_SIZE:
        if (!param) return E_FAIL;
        param->cbBufSize = h.GetOEMDevmodeSize(param->hPrinter);
        return param->cbBufSize ? S_OK : E_FAIL;
    case OEMDM_DEFAULT: {
        HRESULT hr = h.GetDefaultOEMDevmode(param, /*checkLocale=*/true);
        if (SUCCEEDED(hr) || !param || !manager || hr == E_OUTOFMEMORY) return hr;
        manager->SetPrinter(param->hPrinter);
        manager->SetOEMDevmode(nullptr);
        manager->Initialize(0);
        manager->LoadSettings(param->hPrinter, 0, true, true);
        return h.CreateDefaultOEMDevmode(param, manager);
    }
    case OEMDM_CONVERT: return h.ConvertOEMDevmode(param);
    case OEMDM_MERGE: {
        const HRESULT hr = h.MergeOEMDevmode(param);
        if (SUCCEEDED(hr)) h.SyncMergedDevmode(param->hPrinter, param->pPublicDMOut, param->pOEMDMOut, helper);
        // The manager learns the merged paper size, whatever the merge gave.
        auto* full = dynamic_cast<CDeviceModelMgr*>(manager);
        if (param && full && QV_COVERS(param->pPublicDMOut, dmPaperSize))
            full->SetDevmodePaperSize(param->pPublicDMOut->dmPaperSize,
                                      (param->pPublicDMOut->dmFields & DM_PAPERSIZE) ? 1 : 0);
        return hr;
    }
    default: return S_OK;
    }
}

HRESULT RunRenderDevMode(std::unique_ptr<CDevmodeHandler>* handler, DWORD mode, POEMDMPARAM param,
                         IDeviceModelMgr* manager, CoreKind core, IPrintCoreHelper* helper)
{
    if (!MakeHandler(handler, param, DevmodeCaller::Render, core)) return S_OK;
    CDevmodeHandler& h = **handler;
    switch (mode) {
    case OEMDM_SIZE:
        if (!param) return E_FAIL;
        param->cbBufSize = h.GetOEMDevmodeSize(param->hPrinter);
        return param->cbBufSize ? S_OK : E_FAIL;
    case OEMDM_DEFAULT: {
        HRESULT hr = h.GetDefaultOEMDevmode(param, /*checkLocale=*/false);
        if (SUCCEEDED(hr) || !param || !manager || hr == E_OUTOFMEMORY) return hr;
        manager->SetPrinter(param->hPrinter);
        manager->SetOEMDevmode(nullptr);
        manager->SetPublicDevmode(nullptr);
        manager->Initialize(0);
        manager->LoadSettings(param->hPrinter, 0, true, true);
        return h.CreateDefaultOEMDevmode(param, manager);
    }
    case OEMDM_CONVERT: return h.ConvertOEMDevmode(param);
    case OEMDM_MERGE: {
        // Every step runs whatever the earlier ones gave; the emulation's failure joins the merge's.
        const HRESULT merged = h.MergeOEMDevmode(param);
        const HRESULT emulated = h.ApplyDevmodeEmulation(param);
        if (param) h.ApplyCustomizedDefaults(param->hPrinter, param->pPublicDMOut, param->pOEMDMOut, helper);
        return merged | emulated;
    }
    default: return S_OK;
    }
}

}  // namespace Qvpf
