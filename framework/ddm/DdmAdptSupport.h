// Small pieces that the paper, finishing and tray adapters share: option lists, the "*DdmMap:" number of an
// option, paper codes, reads of other numbered values through the manager, and the answer of a write that an
// adapter does not carry out. None of them changes a setting.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/ddm/DdmAdapter.h"
#include "framework/model/DeviceModelMgr.h"

namespace Qvpf {

// Paper codes with a fixed meaning.
inline constexpr int kDdmPaperNone = 0;            // "NotDefined"
inline constexpr int kDdmPaperUnmapped = 256;      // a paper without a number of its own
inline constexpr int kDdmOutputSameAsPaper = 267;  // no separate output size

// Every option of the feature (all sources, no filter); false when the feature cannot list them.
bool ListDdmOptions(CDeviceModelMgr* manager, const char* feature, std::vector<std::string>* options);

// The first "*DdmMap:" value of the option as a number; false when the option has none.
bool GetOptionDdmNumber(CDeviceModelMgr* manager, const char* feature, const std::string& option, int* number);

// The paper code of a "PaperSize" keyword (GetPaperDdmValue as a number).
int GetPaperCode(CDeviceModelMgr* manager, const std::string& keyword);

// Another numbered value through the manager, with the same DEVMODE context; *value starts at 0, because
// some adapters write only the low 16 bits.
HRESULT ReadDdmValue(CDeviceModelMgr* manager, PDEVMODEW devmode, DWORD size, DDMID id, int* value);

// The model number (DDMID 5137); 0 when it cannot be read.
uint32_t ReadDdmModelNumber(CDeviceModelMgr* manager, PDEVMODEW devmode, DWORD size);

// The answer of a write that an adapter leaves undone: S_OK when the id already holds the value (the request
// is in force), S_FALSE when it does not (nothing was stored), the read's failure when it cannot be read.
HRESULT AnswerUnchangedWrite(CDdmAdapter* adapter, PDEVMODEW devmode, DWORD size, DDMID id, int value);

// Sets a feature's option under the DEVMODE context only when the feature lists it (E_FAIL otherwise): the
// manager's stores keep whatever text they are given, and a choice feature must never hold an option it does
// not offer.
HRESULT WriteListedOption(CDdmAdapter* adapter, CDeviceModelMgr* manager, PDEVMODEW devmode, DWORD size,
                          const char* feature, const char* option);

// The first failure of the results in order, else the last one.
HRESULT FirstFailure(std::initializer_list<HRESULT> results);

}  // namespace Qvpf
