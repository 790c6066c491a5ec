// Stateless helpers shared by the DEVMODE adapters, the settings storage and the job-control generator:
// "PaperSize" options and the paper numbers that travel in the DEVMODE, the byte size of a "*DataType:"
// value, the model family from "*ModelID:", and the user's country conventions. None throws; failures
// come back as neutral answers ("0", "NotDefined", 0, false).
#pragma once

#include <cstdint>
#include <string>

#include "framework/description/DeviceDescription.h"
#include "framework/model/IDeviceModelMgr.h"

namespace Qvpf {

// Option-list selections of "PaperSize" that paper numbers are counted in.
enum PaperSelection : int {
    PaperSelection_DescriptionSizes = 1,
    PaperSelection_LocalForms = 8,
    PaperSelection_CommonForms = 20,  // common forms and the spooler's extra forms
};

// The DEVMODE paper number of a "PaperSize" option, in decimal: the first "*DdmMap:" value of a
// description size, 20000 + i for the i-th common form, 10000 + i for the i-th local form, 256 for a
// paper none of these covers (also a description size without "*DdmMap:", and a form counted so far down
// its list that its number would reach the next range), 0 for "NotDefined" or an unreadable list.
std::string GetPaperDdmValue(IDeviceModelMgr* manager, const std::string& option);

// The "PaperSize" option of a DEVMODE paper number given as decimal text; "NotDefined" when there is none.
std::string FindPaperByDdmValue(IDeviceModelMgr* manager, const std::string& number);

// The longest "*DataType:" value read; a longer one is refused (size 0).
inline constexpr size_t kMaxDataTypeLength = 63;

// The byte size of a "*DataType:" value such as "WORD" or "STR(64)": the element size of its name times
// the count in parentheses (1 without). 0 for an unknown name, a value longer than kMaxDataTypeLength, and
// a size beyond 32 bits.
uint32_t GetDataTypeSize(const std::string& dataType);

// "*ModelID:" of the description with its low four bits cleared; 0 when absent.
uint16_t GetModelIdFamily(CDeviceDescription_PlugIn* description);
// True for the model families whose papers carry special ids.
bool IsSpecialPaperId(uint16_t family);

// Whether a country number uses Cyrillic or Greek defaults.
bool IsCyrillicGreekCountryNumber(uint32_t country);
// Whether the user's country (LOCALE_ICOUNTRY) uses Letter paper / Cyrillic or Greek defaults; false when
// the locale cannot be read.
bool IsLetterCountry();
bool IsCyrillicGreekCountry();

}  // namespace Qvpf
