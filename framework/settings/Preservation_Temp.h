// The temporary storage area (area 6, features of "*OEMDataType:" "TEMPORARY"): values that live only as long
// as the settings store, such as "SettingName", which names the favourite being loaded or saved. Nothing is
// ever written anywhere; a value is its description default until something sets it, and keeps what was set
// until a load of settings kind 8 resets the area.
#pragma once

#include <string>

#include "framework/settings/Preservation.h"

namespace Qvpf {

class CPreservation_Temp : public CPreservation {
public:
    // Writes nothing: false for every kind.
    bool StoreValue(int storeKind, const char* name, const char* text) override;
    // Store kind 7 (none, the area's only one) gives the description default; other kinds read nothing.
    bool LoadValue(int storeKind, const char* name, std::string* text) override;
};

}  // namespace Qvpf
