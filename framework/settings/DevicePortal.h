// The administrator's accounting presets of a printer, kept in two printer-data values of their own besides the
// printer-data settings area's values block: "OEMJobAccountMode" (REG_DWORD, 1 when users decide the account
// data) and "OEMJobAccountInfo" (REG_MULTI_SZ: "Flags=<n>" with five on/off presets as bits, then "Key=text"
// lines for the job-owner and billing identifiers and their passwords). The object holds the eleven settings
// as a map from feature name to text and converts it to and from those values. Passwords arrive sealed by the
// area and are kept exactly as given.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

class CDevicePortal {
public:
    CDevicePortal() = default;
    virtual ~CDevicePortal();
    CDevicePortal(const CDevicePortal&) = delete;
    CDevicePortal& operator=(const CDevicePortal&) = delete;

    // True and the text for one of the eleven names that the map holds.
    virtual bool GetValue(const std::u16string& name, std::u16string* text);
    // Replaces the entry of one of the eleven names; false, with nothing changed, for any other name and for a
    // text with a null in it (it would end its line in the stored list and start another).
    virtual bool SetValue(const std::u16string& name, const std::u16string& text);
    // Writes "OEMJobAccountMode" and then "OEMJobAccountInfo" under "PrinterDriverData"; false at the first
    // write that fails, after putting back the mode it replaced (or deleting it), so that no half account is
    // left behind.
    virtual bool Save(HANDLE printer);
    // Overwrites the entries found in the two values and keeps the others; missing values and malformed lines
    // are ignored. Always true.
    virtual bool Load(HANDLE printer);

    // Whether the name (exact, case included) is one of the eleven.
    static bool IsKnownName(const std::u16string& name);
    // The names of the two printer-data values under "PrinterDriverData" that Save writes.
    static std::vector<std::u16string> StoredValueNames();

private:
    std::map<std::u16string, std::u16string> values_;
};

}  // namespace Qvpf
