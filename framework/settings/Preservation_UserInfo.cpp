/*
 * Moves single text values between a feature and the per-printer stores, choosing the helper by
 * store kind and converting between UTF-8 at the interface and UTF-16 in the stores. Both classes
 * keep their values under the same sub-key name, so a value written through one is found by the
 * other. They differ in reading: the first also answers for printer data alone and has an extra
 * search path for one value name, while the second does not read that kind at all. No state is
 * held here between calls.
 */
#include "framework/settings/Preservation_UserInfo.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "framework/features/PaperMapping.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

constexpr char16_t kUserInfo[] = u"UserInfo";
constexpr char16_t kNonDev[] = u"NonDev";

// Model families whose earlier drivers stored "MailNotify" among the non-DEVMODE values: their users' and
// printers' values are still found there.
constexpr uint16_t kMailNotifyFamilies[] = {1968, 1984, 2000, 2048, 2064, 2080, 2096, 2144};

}  // namespace

bool CPreservation_UserInfo_DocProp::StoreValue(int storeKind, const char* name, const char* text)
{
    if (!name || !text) return false;
    switch (storeKind) {
    case StoreKind_PrinterData: return WritePrinterDataValue(kUserInfo, Utf8ToWide(name), Utf8ToWide(text));
    case StoreKind_CurrentUser: return WriteUserValue(kUserInfo, Utf8ToWide(name), Utf8ToWide(text));
    default: return false;
    }
}

// The test is an exact match of the model's family against the list, so a family that lies between
// two listed ones, such as 2000 and 2048, gets no extra lookup.
bool CPreservation_UserInfo_DocProp::HasMailNotifyFallback()
{
    const uint16_t family = GetModelIdFamily(GetDescription());
    return std::find(std::begin(kMailNotifyFamilies), std::end(kMailNotifyFamilies), family) !=
           std::end(kMailNotifyFamilies);
}

bool CPreservation_UserInfo_DocProp::ReadMailNotify(int storeKind, const std::u16string& name, std::u16string* text)
{
    // For the user kind the order is the user's "UserInfo", the user's "NonDev", the printer's
    // "UserInfo", the printer's "NonDev", then the default. A user's older "NonDev" value
    // therefore still wins over a newer printer-wide one. The printer-data kind enters at the
    // third step.
    if (storeKind == StoreKind_CurrentUser && (ReadPrinterUserString(GetPrinter(), kUserInfo, name, text) ||
                                               ReadPrinterUserString(GetPrinter(), kNonDev, name, text)))
        return true;
    if (GetPrinterDataString(GetPrinter(), kUserInfo, name, text) ||
        GetPrinterDataString(GetPrinter(), kNonDev, name, text))
        return true;
    return ReadDefaultValue(name, text);
}

bool CPreservation_UserInfo_DocProp::LoadValue(int storeKind, const char* name, std::string* text)
{
    if (!name || !text) return false;
    const std::u16string wide = Utf8ToWide(name);
    std::u16string value;
    bool read = false;
    switch (storeKind) {
    case StoreKind_PrinterData:
    case StoreKind_CurrentUser:
        // The name is compared first, so the model family is looked up only for this one value.
        // The comparison is case-sensitive.
        if (std::string_view(name) == "MailNotify" && HasMailNotifyFallback())
            read = ReadMailNotify(storeKind, wide, &value);
        else if (storeKind == StoreKind_PrinterData) read = ReadPrinterDataValue(kUserInfo, wide, &value);
        else read = ReadUserOrPrinterValue(kUserInfo, wide, &value);
        break;
    case StoreKind_Default: read = ReadDefaultValue(wide, &value); break;
    default: return false;
    }
    // The result is collected in a local, so the caller's text stays unchanged when nothing is
    // found.
    if (!read) return false;
    *text = WideToUtf8(value);
    return true;
}

bool CPreservation_UserInfo_UserOnly::StoreValue(int storeKind, const char* name, const char* text)
{
    if (!name || !text) return false;
    switch (storeKind) {
    case StoreKind_CurrentUser: return WriteUserValue(kUserInfo, Utf8ToWide(name), Utf8ToWide(text));
    case StoreKind_PrinterData: return WritePrinterDataValue(kUserInfo, Utf8ToWide(name), Utf8ToWide(text));
    default: return false;
    }
}

bool CPreservation_UserInfo_UserOnly::LoadValue(int storeKind, const char* name, std::string* text)
{
    if (!name || !text) return false;
    std::u16string value;
    bool read = false;
    // Printer data as a store kind leaves the flag false. A value written with that kind is
    // therefore read back through the user kind, and only when the user has no value of his own.
    if (storeKind == StoreKind_CurrentUser) read = ReadUserOrPrinterValue(kUserInfo, Utf8ToWide(name), &value);
    else if (storeKind == StoreKind_Default) read = ReadDefaultValue(Utf8ToWide(name), &value);
    if (!read) return false;
    *text = WideToUtf8(value);
    return true;
}

}  // namespace Qvpf
