// Customization of a driver package by the administrator: whether the driver is a customized one, and
// for each feature whether it has a customized default and whether it is locked to it. All three classes
// are short-lived objects made on the stack by whoever asks. They read the description through a device-model
// manager where one exists, else through a lite DEVMODE access; the manager is used when both are given.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

class CDMLiteAccess;
class IDeviceModelMgr;

// One feature's customization flags: 0 not read, bit 1 "not customized", bit 2 a customized default
// exists, bit 4 locked to that default.
class CCustomizeState {
public:
    virtual ~CCustomizeState() = default;
    // Applies one "*CustomizeFlag:" text: "None" makes the word exactly 1, "DefaultOption" adds 2,
    // "NotChange" adds 2 and 4; any other text leaves it unchanged.
    void ParseFlag(const std::string& flag);
    int GetFlags() const { return flags_; }

private:
    int flags_ = 0;
};

class CCustomizeInfo {
public:
    // Without a manager or a lite access every query fails, so features count as not customized.
    explicit CCustomizeInfo(IDeviceModelMgr* manager, CDMLiteAccess* lite = nullptr) : manager_(manager), lite_(lite)
    {
    }
    virtual ~CCustomizeInfo() = default;

    HRESULT GetAttribute(const std::string& feature, const std::string& attribute, std::vector<std::string>* values);
    // True when "*CustomizeFlag:" was read; its first value is applied to the state.
    bool GetCustomizeFlags(const std::string& feature, CCustomizeState* state);
    bool IsNotChange(const std::string& feature);
    bool HasCustomizedDefault(const std::string& feature);
    // The customized default ("DefaultOption"); false when it cannot be read.
    bool GetDefaultOption(const std::string& feature, std::string* option);
    // Locked, and locked to exactly this option.
    bool IsLockedTo(const std::string& feature, const std::string& option);
    // The option is the customized default and the current option.
    bool IsDefaultAndCurrent(const std::string& feature, const std::string& option);

private:
    // The first value of an attribute; false when the read fails or gives no value.
    bool FirstValue(const std::string& feature, const std::string& attribute, std::string* value);

    IDeviceModelMgr* manager_;
    CDMLiteAccess* lite_;
};

// Customized-driver kinds.
enum CustomizedDriverKind : int {
    CustomizedDriver_None = 0,
    CustomizedDriver_ProductId = 1,  // "*PDCTID:" has a value
    CustomizedDriver_Flag = 2,       // "*CustomizedDriver:" is "True"
};

class CDriverCustomizeInfo {
public:
    // With a manager the kind comes from the description; without one, from the printer data the user
    // interface stored for processes that have no description.
    CDriverCustomizeInfo(IDeviceModelMgr* manager, HANDLE printer) : manager_(manager), printer_(printer) {}
    // Over a lite DEVMODE access when no manager is given: the kind then comes from the description it reads.
    CDriverCustomizeInfo(IDeviceModelMgr* manager, CDMLiteAccess* lite, HANDLE printer)
        : manager_(manager), lite_(lite), printer_(printer)
    {
    }
    virtual ~CDriverCustomizeInfo() = default;

    // Whether the kind is not 0; loaded tells whether the kind could be determined at all.
    bool IsCustomized(bool* loaded = nullptr);
    // Determines the kind once; false when no source answers.
    bool Load();
    bool StoreToPrinterData();
    HRESULT GetDescriptionAttribute(const std::string& key, std::string* text);
    int GetKind() const { return kind_; }

private:
    IDeviceModelMgr* manager_;
    CDMLiteAccess* lite_ = nullptr;
    HANDLE printer_;
    bool loaded_ = false;
    int kind_ = CustomizedDriver_None;
};

}  // namespace Qvpf
