// The public-DEVMODE model (device model kind 2): 18 fields of the DEVMODEW that applications see, presented
// as pseudo-features with option texts, so that features without a counterpart in the description or the
// core are read and set here and favourites keep them too.
//
// A DEVMODE comes from applications: only fields that lie wholly inside its dmSize (and inside the size the
// caller gives, when one is given) are read or written, and dmFormName is read up to its 32 characters
// whether or not it holds a terminator.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "framework/model/DeviceModel.h"

namespace Qvpf {

enum PublicDevmodeFieldKind : int {
    PublicField_Short = 0,    // a 16-bit signed number
    PublicField_Long = 1,     // a 32-bit number
    PublicField_Text = 2,     // a wide text (dmFormName)
    PublicField_Named = 3,    // named values
};

struct PublicDevmodeValue {
    PCSTR option;
    uint32_t value;
};

struct PublicDevmodeField {
    PCSTR name;
    const PCSTR* options;  // the named values' options in table order; null for the other kinds
    DWORD optionCount;
    PCSTR defaultText;
    PublicDevmodeFieldKind kind;
    uint16_t offset;  // byte offset in DEVMODEW
    uint16_t size;    // bytes in the DEVMODE (dmFormName: 32 characters)
    const PublicDevmodeValue* values;  // optionCount entries, for named values
};

namespace publicdm {
inline constexpr PCSTR kColorModeOptions[] = {"Mono", "Color"};
inline constexpr PublicDevmodeValue kColorModeValues[] = {{"Mono", 1}, {"Color", 2}};
inline constexpr PCSTR kTTOptionOptions[] = {"Bitmap", "SubDev", "Download", "DownloadOutline"};
inline constexpr PublicDevmodeValue kTTOptionValues[] = {
    {"Bitmap", 1}, {"SubDev", 3}, {"Download", 2}, {"DownloadOutline", 4}};
inline constexpr PCSTR kICMMethodOptions[] = {"None", "System", "Driver", "Device"};
inline constexpr PublicDevmodeValue kICMMethodValues[] = {{"None", 1}, {"System", 2}, {"Driver", 3}, {"Device", 4}};
inline constexpr PCSTR kICMIntentOptions[] = {"Saturate", "Contrast", "ColorIMetric", "AbsColorIMetric"};
inline constexpr PublicDevmodeValue kICMIntentValues[] = {
    {"Saturate", 1}, {"Contrast", 2}, {"ColorIMetric", 3}, {"AbsColorIMetric", 4}};
inline constexpr PCSTR kOrientationOptions[] = {"Portrait", "Landscape"};
inline constexpr PublicDevmodeValue kOrientationValues[] = {{"Portrait", 1}, {"Landscape", 2}};
inline constexpr PCSTR kDuplexOptions[] = {"None", "DuplexLongEdge", "DuplexShortEdge"};
inline constexpr PublicDevmodeValue kDuplexValues[] = {{"None", 1}, {"DuplexLongEdge", 2}, {"DuplexShortEdge", 3}};
inline constexpr PCSTR kCollateOptions[] = {"On", "Off"};
inline constexpr PublicDevmodeValue kCollateValues[] = {{"On", 1}, {"Off", 0}};
}  // namespace publicdm

inline constexpr PublicDevmodeField PublicDevmodeFieldTable[] = {
    {"DMFields", nullptr, 0, "0", PublicField_Long, 72, 4, nullptr},
    {"dmPaperSize", nullptr, 0, "A4", PublicField_Short, 78, 2, nullptr},
    {"PaperLength", nullptr, 0, "210", PublicField_Short, 80, 2, nullptr},
    {"PaperWidth", nullptr, 0, "297", PublicField_Short, 82, 2, nullptr},
    {"dmFormName", nullptr, 0, "A4", PublicField_Text, 102, 64, nullptr},
    {"InputBin", nullptr, 0, "Auto", PublicField_Short, 88, 2, nullptr},
    {"AppZoomValue", nullptr, 0, "100", PublicField_Short, 84, 2, nullptr},
    {"Copies", nullptr, 0, "1", PublicField_Short, 86, 2, nullptr},
    {"ColorMode", publicdm::kColorModeOptions, 2, "Color", PublicField_Named, 92, 2, publicdm::kColorModeValues},
    {"TTOption", publicdm::kTTOptionOptions, 4, "SubDev", PublicField_Named, 98, 2, publicdm::kTTOptionValues},
    {"ICMMethod", publicdm::kICMMethodOptions, 4, "None", PublicField_Named, 188, 4, publicdm::kICMMethodValues},
    {"ICMIntent", publicdm::kICMIntentOptions, 4, "Contrast", PublicField_Named, 192, 4, publicdm::kICMIntentValues},
    {"Orientation", publicdm::kOrientationOptions, 2, "Portrait", PublicField_Named, 76, 2,
     publicdm::kOrientationValues},
    {"Duplex", publicdm::kDuplexOptions, 3, "None", PublicField_Named, 94, 2, publicdm::kDuplexValues},
    {"Collate", publicdm::kCollateOptions, 2, "On", PublicField_Named, 100, 2, publicdm::kCollateValues},
    {"PaperType", nullptr, 0, "None", PublicField_Short, 196, 2, nullptr},  // the low 16 bits of dmMediaType
    {"PrintQuality", nullptr, 0, "600", PublicField_Short, 90, 2, nullptr},
    {"YResolution", nullptr, 0, "600", PublicField_Short, 96, 2, nullptr},
};
inline constexpr size_t kPublicDevmodeFieldCount = std::size(PublicDevmodeFieldTable);
static_assert(kPublicDevmodeFieldCount == 18);

// The row whose name equals the text exactly, or null.
const PublicDevmodeField* FindPublicDevmodeField(PCSTR name);

// Whether `size` bytes at `offset` lie wholly inside a DEVMODE that comes from outside: inside its dmSize
// and, when callerSize is not 0, inside callerSize too. Everything that reads or writes a public DEVMODE
// field asks this first; a null DEVMODE covers nothing.
bool PublicDevmodeCovers(const DEVMODEW* devmode, DWORD callerSize, size_t offset, size_t size);

class CDeviceModel_public : public CDeviceModel {
public:
    explicit CDeviceModel_public(PDEVMODEW devmode) : devmode_(devmode) {}
    ~CDeviceModel_public() override;

    HRESULT EnumFeatures(PCSTR** features, DWORD* count) override;
    HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count) override;
    HRESULT GetOption(PCSTR feature, PCSTR* option) override;
    HRESULT GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option) override;
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    HRESULT SetOption(PDEVMODEW devmode, DWORD devmodeSize, const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    HRESULT SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts, const PRINT_FEATURE_OPTION* pairs,
                       DWORD pairCount, DWORD* pairsWritten, DWORD* result) override;
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                               DWORD* size) override;
    void SetPublicDevmode(PDEVMODEW devmode) override;
    void SaveFavoriteValues(HANDLE printer, PCWSTR favoriteName) override;
    void LoadFavoriteValues(HANDLE printer, PCWSTR favoriteName) override;

private:
    // A new UTF-16 copy of a text, widened byte by byte, kept until the model is destroyed.
    PCWSTR KeepWidened(PCSTR text, DWORD* size);

    PDEVMODEW devmode_;
    std::map<std::string, std::string> values_;
    std::list<std::u16string> displayNames_;
};

}  // namespace Qvpf
