/*
 * Queries a printer through the KVR library and stores what it reports in the driver's options.
 * Run leads each query: it gathers the inputs, opens and selects the device, reads its address and
 * community, and then applies the configuration. The mode decides which of these steps take place
 * and what is saved. QueryAndReport and QueryAtAddress wrap Run and record or restore settings
 * around it. The steps share the device handle and the text fields of the object, so the inputs
 * must be prepared before connecting, and the handle is closed before Run returns.
 */
#include "framework/devquery/KVRInfomationControl.h"

#include <cctype>
#include <cstring>

#include "framework/constraints/CstMessages.h"
#include "framework/features/FeatureLogic.h"
#include "framework/features/OptionStates.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/spooler.h"

namespace Qvpf {
namespace {

// The string resource with this id holds the language id as decimal text, which PrepareQuery
// parses.
constexpr uint16_t kLanguageIdString = 8308;
constexpr DWORD kQuerySucceededText = 30107;
constexpr DWORD kQueryFailedText = 30108;
// Room of the two parts of a path that the library path is made of, terminators excluded.
constexpr size_t kDriveRoom = 2;
constexpr size_t kFolderRoom = 255;

constexpr const char* kCapsChangedFlags[] = {"CapsOtherChanged", "CapsPapersChanged", "CapsInputBinsChanged",
                                             "CapsExtentChanged"};

// Splits a Windows path into its drive ("C:") and its folder (up to and with the last '\'); false when there
// is no drive or either part does not fit its room.
bool SplitDriveFolder(const std::string& path, std::string* drive, std::string* folder)
{
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    // For "C:\a\b.dll" the last separator is at 4, so the drive is "C:" and the folder is "\a\",
    // ready for a file name to be appended.
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos || slash < 2) return false;
    *drive = path.substr(0, 2);
    *folder = path.substr(2, slash - 1);
    // Both outputs are already written when this is false, so callers must go by the result.
    return drive->size() <= kDriveRoom && folder->size() <= kFolderRoom;
}

// A text of the library's 256-byte answer, up to its first zero.
std::string Answer(const char* buffer) { return std::string(buffer, strnlen(buffer, kQvzKvrTextSize)); }

}  // namespace

// Accepts a bracketed IPv6 address with an optional port, a bare IPv6 address, or a host name or
// IPv4 address with an optional port. It checks characters and lengths only: "printer-1:9100"
// passes, while a scheme, a path or a space is refused.
bool IsDeviceAddressText(const std::string& text)
{
    if (text.empty() || text.size() > 255) return false;
    std::string host = text;
    if (host[0] == '[') {
        // The closing bracket must be at 2 or later, which refuses "[]".
        const size_t close = host.find(']');
        if (close == std::string::npos || close < 2) return false;
        const std::string rest = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!rest.empty()) {
            // Counts the colon, so 2 to 6 characters mean a port of one to five digits. Its
            // numeric value is not checked.
            if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
            for (size_t i = 1; i < rest.size(); ++i)
                if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
        }
        for (unsigned char c : host)
            if (!std::isxdigit(c) && c != ':' && c != '.') return false;
        return true;
    }
    // The number of colons tells the forms apart: none is a bare host, one separates a port, and
    // more can only be IPv6.
    size_t colons = 0;
    for (char c : host) colons += c == ':';
    if (colons > 1) {
        // A bare IPv6 address.
        for (unsigned char c : host)
            if (!std::isxdigit(c) && c != ':' && c != '.') return false;
        return true;
    }
    if (colons == 1) {
        const size_t colon = host.find(':');
        const std::string port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5) return false;
        for (unsigned char c : port)
            if (!std::isdigit(c)) return false;
        host = host.substr(0, colon);
    }
    // Tested after the port is cut off, so ":80" is refused for its empty host.
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-') return false;
    return true;
}

// Joins the folder of the driver's first dependent file with the name from the model description.
// An empty result stands for any failure, and PrepareQuery then gives up.
std::string GetKvrLibraryPath(IDataMgr* data)
{
    if (!data) return std::string();
    const std::vector<std::u16string> files = GetDependentFiles(data->GetPrinter());
    std::string file, drive, folder;
    // The library is a file of the driver's own folder: a name from the description that reaches elsewhere
    // (a folder part, a drive, "..") is refused, and so is a path too long to be used whole.
    if (files.empty() || FAILED(data->GetGlobalAttribute("*DriverKVRDLL:", &file)) ||
        !IsPlainFileName(Utf8ToWide(file)) || !SplitDriveFolder(WideToAnsi(files.front()), &drive, &folder))
        return std::string();
    const std::string path = drive + folder + Utf8ToAnsi(file);
    // Strictly less, which leaves room for the terminator in a buffer of kPathSize.
    return path.size() < CKvrClient::kPathSize ? path : std::string();
}

// The data manager is kept as a plain pointer and is not released here, so it must outlive this
// object.
CKVRInfomationControl::CKVRInfomationControl(HWND owner, IDataMgr* data) : data_(data), owner_(owner) {}

CKVRInfomationControl::~CKVRInfomationControl() { CloseDevice(); }

// May be called repeatedly, as the handle is set to 0 after closing; Run, QueryDeviceIdentity and
// the destructor depend on that.
void CKVRInfomationControl::CloseDevice()
{
    if (device_ == 0) return;
    client_.QVZKVR_CloseDevice(device_);
    device_ = 0;
}

// Mode 1 saves the identity and applies the configuration with its follow-ups, mode 2 reads the
// identity only, and mode 3 applies the configuration and reads the identity only for
// QueryAtAddress. Other modes do not connect.
int32_t CKVRInfomationControl::Run(int mode, std::string* address)
{
    mode_ = static_cast<uint16_t>(mode);
    int32_t result = QVZKVR_E_FAIL;
    if (!data_) return result;
    if (mode >= 1 && mode <= 3 && PrepareQuery()) result = ConnectDevice();
    if (mode_ != 3 || addressQuery_) {
        if (!QueryDeviceIdentity(result)) {
            // A good connection whose identity cannot be read must not be reported as a full
            // success.
            if (result == QVZKVR_OK) result = QVZKVR_E_FAIL;
            CloseDevice();
            return result;
        }
        // In mode 1 this may be an empty text, since a failed connection still counts as a
        // finished identity step there.
        if (address) *address = networkAddress_;
    }
    // Needs exactly QVZKVR_OK: a connection that ended with another success code is not used for
    // the configuration.
    if (result == QVZKVR_OK && mode_ != 2 && !ApplyDeviceConfiguration()) result = QVZKVR_E_FAIL;
    CloseDevice();
    return result;
}

// Fills the fields that ConnectDevice passes to the library. Missing string resources, printer
// information or library path end the query; a missing address, community, language id or model
// attribute just becomes empty or 0.
bool CKVRInfomationControl::PrepareQuery()
{
    std::u16string strings;
    if (!data_->GetDefaultResourceDll("String", &strings)) return false;
    std::string address;
    networkAddress_ = SUCCEEDED(data_->GetOption("NetworkAddress", &address)) ? Utf8ToAnsi(address) : std::string();
    std::u16string language;
    uint32_t id = 0;
    languageId_ = data_->LoadResourceString(strings, kLanguageIdString, &language) &&
                          ParseUnsigned(WideToUtf8(language).c_str(), &id) && id <= 0xFFFF
                      ? static_cast<uint16_t>(id)
                      : 0;
    if (!ReadPrinterInfo()) return false;

    libraryPath_ = GetKvrLibraryPath(data_);
    if (libraryPath_.empty()) return false;
    auto global = [&](const char* key) {
        std::string value;
        return SUCCEEDED(data_->GetGlobalAttribute(key, &value)) ? Utf8ToAnsi(value) : std::string();
    };
    addResoDll_ = global("*AddResoDLL:");
    deviceDll_ = global("*DeviceDLL:");
    sysObjectId_ = global("*SysObjectID:");
    std::string community;
    communityName_ = SUCCEEDED(data_->GetOption("CommunityName", &community)) ? Utf8ToAnsi(community) : std::string();
    return true;
}

// The names are copied into the object because p2 points into a buffer that is gone when this
// returns.
bool CKVRInfomationControl::ReadPrinterInfo()
{
    PrinterInfoBuffer info;
    info.printer = data_->GetPrinter();
    info.level = 2;
    if (!info.printer || !LoadPrinterInfo(&info) || !info.Data()) return false;
    const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.Data());
    if (!p2->pDriverName || !p2->pPortName) return false;
    driverName_ = WideToAnsi(p2->pDriverName);
    portName_ = WideToAnsi(p2->pPortName);
    return true;
}

// Opens, sets the attributes and selects, in that order. The handle stays local until selection
// succeeds, and each failure after opening closes it, so device_ is nonzero only for a selected
// device.
int32_t CKVRInfomationControl::ConnectDevice()
{
    device_ = 0;
    if (!client_.SetKvrLibraryPath(libraryPath_.c_str())) return QVZKVR_E_FAIL;
    const intptr_t device = client_.QVZKVR_OpenDevice(addResoDll_.c_str(), deviceDll_.c_str(), kQvzKvrNoOptions);
    if (device == 0) return QVZKVR_E_FAIL;
    // Kept as variables because the table stores their addresses; they must live until the loop
    // has passed them on.
    const int32_t one = 1, zero = 0;
    struct Attribute {
        const char* name;
        const void* value;
        // Unwanted rows are skipped: the language when its id is 0, the try-address outside modes
        // 2 and 3 or when empty, and the timeout and retry values outside mode 3.
        bool wanted;
    } attributes[] = {
        {"_QVZKVR_LangId", &languageId_, languageId_ != 0},
        {"_QVZKVR_Mode", &mode_, true},
        {"_QVZKVR_EWSTryAddress", networkAddress_.c_str(), (mode_ == 2 || mode_ == 3) && !networkAddress_.empty()},
        {"_QVZKVR_RetrTimeout", &one, mode_ == 3},
        {"_QVZKVR_RetrRetries", &zero, mode_ == 3},
        {"_QVZKVR_CommunityName", communityName_.c_str(), true},
    };
    for (const Attribute& a : attributes) {
        if (!a.wanted) continue;
        const int32_t status = client_.QVZKVR_SetAttribute(device, a.name, a.value);
        if (!IsKvrSuccess(status)) {
            client_.QVZKVR_CloseDevice(device);
            return status;
        }
    }
    const int32_t status =
        client_.QVZKVR_SelectDevice(device, owner_, portName_.c_str(), driverName_.c_str(), sysObjectId_.c_str());
    if (!IsKvrSuccess(status)) {
        client_.QVZKVR_CloseDevice(device);
        return status;
    }
    device_ = device;
    return status;
}

// True means that the identity step ended properly, not that a device answered: outside mode 2, a
// failed connection gives true with an empty address. Only mode 1 stores anything in the options.
bool CKVRInfomationControl::QueryDeviceIdentity(int32_t openStatus)
{
    if (mode_ == 2 && openStatus != QVZKVR_OK) return false;
    std::string address;
    if (IsKvrSuccess(openStatus)) {
        char buffer[kQvzKvrTextSize] = {};
        // An answer that is not a plain address is not taken: nothing that reads the address later (a
        // status page, the try-address of the next query) may be led to anything else the printer names.
        if (!IsKvrSuccess(client_.QVZKVR_GetValueString(device_, "_QVZKVR_NetworkAddress", 0, buffer)) ||
            !IsDeviceAddressText(Answer(buffer))) {
            CloseDevice();
            return false;
        }
        address = Answer(buffer);
        if (mode_ == 1) {
            // Clears the address, so that no part of it can be read as the community.
            std::memset(buffer, 0, sizeof buffer);
            if (!IsKvrSuccess(client_.QVZKVR_GetValueString(device_, "_QVZKVR_CommunityName", 0, buffer))) {
                CloseDevice();
                return false;
            }
            // The printer's community is kept only where none was set: the one an administrator chose stays.
            const std::string community = Answer(buffer);
            if (community != communityName_ && communityName_.empty()) {
                communityName_ = community;
                data_->SetOption("CommunityName", AnsiToUtf8(community));
            }
            data_->SetOption("NetworkAddress", AnsiToUtf8(address));
        }
    } else if (mode_ == 1) {
        // A failed mode 1 query removes the stored address.
        data_->SetOption("NetworkAddress", std::string());
    }
    networkAddress_ = address;
    return true;
}

// Collects the pending values first, checks them against the locks next and writes them last, so
// that one conflict leaves the options as they were.
bool CKVRInfomationControl::ApplyDeviceConfiguration()
{
    std::vector<std::string> list;
    // Without a list the rules driven by it do nothing, but the dual colour and diffusion values
    // are still read.
    if (FAILED(data_->EnumOptions("InstallableOptionList", &list, 0))) list.clear();
    pending_.clear();
    std::string pattern;
    if (SUCCEEDED(data_->GetOption("pfsst_KVRInputTrayPattern", &pattern))) trayPatternB_ = pattern == "PatternB";

    // A count the printer cannot have is taken as no count at all.
    auto usable = [](int32_t status, int32_t count) {
        return IsKvrSuccess(status) && count >= 0 && count <= kMaxTrayCount ? status : QVZKVR_E_DEVICE;
    };
    int32_t count = 0;
    trayCountExStatus_ = usable(client_.QVZKVR_GetNumberOfInputTrayInfoEx(device_, &count), count);
    if (!IsKvrSuccess(trayCountExStatus_)) {
        count = 0;
        trayCountStatus_ = usable(client_.QVZKVR_GetNumberOfInputTrayInfo(device_, &count), count);
    }
    trayCount_ = IsKvrSuccess(trayCountExStatus_) || IsKvrSuccess(trayCountStatus_) ? count : 0;

    // The tray pattern and counts must be set by now, since the tray rules read them.
    MapInstalledOptions(list);
    MapDualColorPrint();
    MapDiffusionValues();

    CCustomizeInfo customize(data_->GetDeviceModelMgr());
    for (const auto& [feature, option] : pending_) {
        // A locked feature is no conflict when the device reports the very option it is locked to.
        if (!customize.IsNotChange(feature) || customize.IsLockedTo(feature, option)) continue;
        std::u16string strings;
        if (data_->GetDefaultResourceDll("String", &strings)) {
            CCstMessage_116 message(data_, strings, owner_);
            message.Show();
        }
        pending_.clear();
        return false;
    }
    for (const auto& [feature, option] : pending_) data_->SetOption(feature, option);

    // Cleared before reading, so that a failed read does not leave the papers of an earlier query.
    // Such a failure does not fail the configuration.
    trayPapers_.clear();
    std::map<std::string, std::string> papers;
    if (SUCCEEDED(ReadTrayPapers(&papers))) {
        for (const auto& [feature, value] : papers) data_->SetOption(feature, value);
        trayPapers_ = std::move(papers);
    }

    // Comes after the writes, so the follow-ups start from the new options.
    if (mode_ == 1) ApplyFollowUps(data_, "AllProp", "OPEN");
    return true;
}

void CKVRInfomationControl::SetCapsChangedFlags()
{
    for (const char* flag : kCapsChangedFlags) data_->SetOption(flag, std::string("On"));
}

// Runs a mode 1 query and records its outcome. An identity-only answer turns the bidi setting "On"
// but still stores the failure text, because no configuration was applied.
int32_t CKVRInfomationControl::QueryAndReport(std::string* address)
{
    const int32_t result = Run(1, address);
    if (!data_) return result;
    DWORD text = kQueryFailedText;
    const char* state = "Off";
    if (result == QVZKVR_OK) {
        SetCapsChangedFlags();
        text = kQuerySucceededText;
        state = "On";
    } else if (result == QVZKVR_S_IDENTITYONLY) {
        state = "On";
    }
    std::string bidi;
    // The call yields the name of the setting to write, not its value.
    if (SUCCEEDED(GetBidiQueryMethod(data_, &bidi))) data_->SetOption(bidi, std::string(state));
    std::u16string message;
    if (data_->LoadDescriptionString(text, &message)) data_->SetOption("KVRResult", message);
    return result;
}

// The address and community travel through the stored options, because PrepareQuery reads them
// there. After a full success the found address stays; otherwise the earlier one is put back, if
// there was one.
int32_t CKVRInfomationControl::QueryAtAddress(const std::string& address, const std::string& community)
{
    if (!data_) return QVZKVR_E_FAIL;
    // Makes Run read the identity in mode 3 too; it must be reset before returning, or later mode
    // 3 runs would do the same.
    addressQuery_ = true;
    std::string oldAddress, oldCommunity;
    const bool hadAddress = SUCCEEDED(data_->GetOption("NetworkAddress", &oldAddress));
    const bool hadCommunity = SUCCEEDED(data_->GetOption("CommunityName", &oldCommunity));
    data_->SetOption("NetworkAddress", AnsiToUtf8(address));
    data_->SetOption("CommunityName", AnsiToUtf8(community));
    std::string found = address;
    const int32_t result = Run(3, &found);
    if (result == QVZKVR_OK) {
        data_->SetOption("NetworkAddress", AnsiToUtf8(found));
        SetCapsChangedFlags();
    } else if (hadAddress) {
        data_->SetOption("NetworkAddress", oldAddress);
    }
    // An earlier community is put back even after a success, so the one given here serves this
    // query alone.
    if (hadCommunity) data_->SetOption("CommunityName", oldCommunity);
    addressQuery_ = false;
    return result;
}

}  // namespace Qvpf
