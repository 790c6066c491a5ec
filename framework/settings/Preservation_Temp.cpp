/*
 * Refuses each write and answers a load for StoreKind_None alone, from the description default; a
 * failed load leaves the caller's text as it was.
 */
#include "framework/settings/Preservation_Temp.h"

#include "framework/util/TextConversion.h"

namespace Qvpf {

bool CPreservation_Temp::StoreValue(int, const char*, const char*) { return false; }

bool CPreservation_Temp::LoadValue(int storeKind, const char* name, std::string* text)
{
    if (storeKind != StoreKind_None || !name || !text) return false;
    std::u16string value;
    if (!ReadDefaultValue(Utf8ToWide(name), &value)) return false;
    *text = WideToUtf8(value);
    return true;
}

}  // namespace Qvpf
