// The two "UserInfo" storage areas of features whose "*OEMDataType:" is "EXTERNAL": values a user keeps for a
// printer (user name, mail address, notification choices) under the sub-key "UserInfo" of the per-printer user
// key, with the printer's own values under "PrinterDriverData\UserInfo" as the fallback an administrator sets.
//
// - CPreservation_UserInfo_DocProp (area 2, document-property features) reads and writes both stores; the
//   printer-data store alone is read for printer properties.
// - CPreservation_UserInfo_UserOnly (areas 3 and 4, printer-property and pop-up features) reads only through
//   the user's key (which falls back to printer data) and writes both stores.
//
// Both also answer the description defaults (store kind 8). Every other store kind reads and writes nothing.
#pragma once

#include <string>

#include "framework/settings/Preservation.h"

namespace Qvpf {

class CPreservation_UserInfo_DocProp : public CPreservation {
public:
    // Kind 0: printer data; kind 1: the user's key.
    bool StoreValue(int storeKind, const char* name, const char* text) override;
    // Kind 0: printer data, else the default; kind 1: the user's value, else printer data, else the default;
    // kind 8: the default. "MailNotify" of the model families that kept it among the non-DEVMODE values is
    // looked for under "NonDev" too, after "UserInfo" in each store.
    bool LoadValue(int storeKind, const char* name, std::string* text) override;

private:
    // Whether this area's model family looks for "MailNotify" under "NonDev" as well.
    bool HasMailNotifyFallback();
    bool ReadMailNotify(int storeKind, const std::u16string& name, std::u16string* text);
};

class CPreservation_UserInfo_UserOnly : public CPreservation {
public:
    // Kind 1: the user's key; kind 0: printer data.
    bool StoreValue(int storeKind, const char* name, const char* text) override;
    // Kind 1: the user's value, else printer data, else the default; kind 8: the default. Kind 0 reads nothing.
    bool LoadValue(int storeKind, const char* name, std::string* text) override;
};

}  // namespace Qvpf
