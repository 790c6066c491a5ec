// CKVRInfomationControl: asks the printer, through the device-configuration library, which options are
// installed and which papers lie in its trays, and writes the answers into the settings of the model behind a
// data manager. One object serves one query (Run, QueryAndReport or QueryAtAddress) and is destroyed after it.
//
// Modes: 1 reads the printer's identity and configuration and reports the result in the settings; 2 only
// finds the printer's address; 3 refreshes the configuration silently (with the address the caller gives when
// run through QueryAtAddress).
//
// What the printer answers is outside input: texts are read only within their fields, counts are checked
// before they drive a loop, numbers that do not fit the settings they go to are dropped, and an address is
// taken only when it is a plain host address. The query never opens a web page or a program the printer
// names. Every call into the library blocks until the library answers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/devquery/KvrClient.h"
#include "framework/model/IDataMgr.h"
#include "win/types.h"

namespace Qvpf {

// The paper of one input tray as a record of the library gives it, every text bounded by its field.
struct TrayRecord {
    int32_t feed = 0;   // dimension in the feed direction
    int32_t cross = 0;  // dimension across it
    std::string mediaType;
    std::string mediaColor;
    int32_t mediumSize = 0;  // 0 with a plain record
};

// Reads a record of the given size (kQvzKvrTrayRecordSize or kQvzKvrTrayRecordExSize); false for any other
// size or a null record.
bool ParseTrayRecord(const BYTE* record, size_t size, TrayRecord* out);

// Whether a text is an address the printer may be reached at, and no more: a host name or a numeric
// IPv4 or IPv6 address (IPv6 in brackets when a port follows), with an optional port, at most 255 bytes.
bool IsDeviceAddressText(const std::string& text);

// The full path of the printer's device-configuration library: the folder of its driver's first dependent file
// and the description's "*DriverKVRDLL:", which must be a plain file name; empty when either cannot be had or
// the path would not fit CKvrClient::kPathSize - 1 characters.
std::string GetKvrLibraryPath(IDataMgr* data);

class CKVRInfomationControl {
public:
    // The largest tray count taken from a printer; a larger one is refused as a failed count.
    static constexpr int32_t kMaxTrayCount = 64;

    // Neither is owned; the data manager must outlive the object.
    CKVRInfomationControl(HWND owner, IDataMgr* data);
    virtual ~CKVRInfomationControl();
    CKVRInfomationControl(const CKVRInfomationControl&) = delete;
    CKVRInfomationControl& operator=(const CKVRInfomationControl&) = delete;

    // 0 when the device was opened and every step the mode asks for succeeded; 8 when the printer could be
    // selected only for its identity (the configuration is then not read); 1 for a failure before or after
    // the device was opened; another library status for a failure while it was set up. The address gets
    // the printer's address after the identity step, and is left alone when that step fails.
    virtual int32_t Run(int mode, std::string* address);
    // Mode 1, then the report in the settings: on 0 the four capability-change flags become "On"; the
    // bidirectional-query feature gets "On" for 0 and 8, "Off" otherwise; "KVRResult" the result's text.
    // Answers the result of the run.
    virtual int32_t QueryAndReport(std::string* address);
    virtual bool QueryDeviceIdentity(int32_t openStatus);
    virtual bool ApplyDeviceConfiguration();
    // Mode 3 against this address and community (ANSI); "NetworkAddress" keeps the printer's address only on
    // success, and "CommunityName" always gets its old value back.
    int32_t QueryAtAddress(const std::string& address, const std::string& community);

    // The installable options collected from the printer and not yet written (feature to option).
    const std::map<std::string, std::string>& GetPendingOptions() const { return pending_; }
    // The tray papers written by the last configuration step (feature to text); empty when none were.
    const std::map<std::string, std::string>& GetTrayPapers() const { return trayPapers_; }

protected:
    bool PrepareQuery();
    bool ReadPrinterInfo();
    int32_t ConnectDevice();
    void CloseDevice();
    void SetCapsChangedFlags();

    // Installable options from device values.
    void MapInstalledOptions(const std::vector<std::string>& list);
    void MapDualColorPrint();
    void MapDiffusionValues();
    std::string ReadBooleanText(const char* name, uint16_t index = 0);
    bool ReadInteger(const char* name, int32_t* value, uint16_t index = 0);
    bool ReadBoolean(const char* name, bool* value, int32_t* status = nullptr);
    void MapBooleanOption(const std::string& feature, const char* name);
    void MapRomVersion();
    uint32_t GetRomLimit(const std::string& option);
    void MapInstalledMemory();
    void MapTrayComposition();
    void MapTrayCompositionPatternB();
    std::vector<std::string> VisibleOptions(const std::string& feature);
    std::string GetCabinetComposition();
    void MapHcfTray();
    void MapHcfTrayPatternB();
    void MapFinisher();
    void MapHolePunching();
    void MapC3TopTrayOffset();
    void MapMaxBookletNumber();
    void MapCreepSize(const std::string& feature, const char* deviceValue);
    std::string FirstDefaultOption(const std::string& feature);

    // Tray papers from the device.
    HRESULT ReadTrayPapers(std::map<std::string, std::string>* out);
    void ClearCustomPaperNames();
    std::string FindTrayPaperSize(int32_t feed, int32_t cross, int32_t code);
    std::string MapTrayPaperType(const std::string& text);
    std::string MapTrayPaperColor(const std::string& text);
    bool FindOptionByBrevantName(const std::string& feature, const std::string& name, std::string* option);
    bool IsOptionHidden(const std::string& feature, const std::string& option);
    void SetCustomName(const std::string& option, const std::string& name);

    IDataMgr* data_;
    intptr_t device_ = 0;
    HWND owner_;
    uint16_t languageId_ = 0;
    uint16_t mode_ = 0;
    std::string deviceDll_;
    std::string sysObjectId_;
    std::string libraryPath_;
    std::string addResoDll_;
    std::string driverName_;
    std::string portName_;
    std::string networkAddress_;
    std::string communityName_;
    std::map<std::string, std::string> pending_;
    std::map<std::string, std::string> trayPapers_;
    int32_t trayCountExStatus_ = QVZKVR_E_FAIL;
    int32_t trayCountStatus_ = QVZKVR_E_FAIL;
    int32_t trayCount_ = 0;
    bool trayPatternB_ = false;
    bool addressQuery_ = false;
    CKvrClient client_;
};

}  // namespace Qvpf
