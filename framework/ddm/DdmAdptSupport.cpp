/*
 * Wraps lookups through the device model manager so that adapters get a plain list, number or
 * result code back, and settles what a write reports. ReadDdmModelNumber builds on ReadDdmValue,
 * and AnswerUnchangedWrite asks the adapter itself for its present value. WriteListedOption hands
 * a change to the manager, after the adapter has confirmed the option.
 */
#include "framework/ddm/DdmAdptSupport.h"

#include "framework/features/PaperMapping.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr DDMID kModelNumberId = 5137;

}  // namespace

bool ListDdmOptions(CDeviceModelMgr* manager, const char* feature, std::vector<std::string>* options)
{
    // Cleared first, so a null manager leaves the list empty rather than with the caller's old
    // entries.
    options->clear();
    return manager && SUCCEEDED(manager->EnumOptions(std::string(feature), options, /*flag=*/0));
}

bool GetOptionDdmNumber(CDeviceModelMgr* manager, const char* feature, const std::string& option, int* number)
{
    std::vector<std::string> values;
    if (!manager || FAILED(manager->GetOptionAttribute(std::string(feature), option, "*DdmMap:", &values)) ||
        values.empty())
        return false;
    *number = static_cast<int>(StringToUInt(values.front()));
    return true;
}

int GetPaperCode(CDeviceModelMgr* manager, const std::string& keyword)
{
    return static_cast<int>(StringToUInt(GetPaperDdmValue(manager, keyword)));
}

HRESULT ReadDdmValue(CDeviceModelMgr* manager, PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    *value = 0;
    return manager ? manager->GetDdmValue(devmode, size, id, value) : E_FAIL;
}

uint32_t ReadDdmModelNumber(CDeviceModelMgr* manager, PDEVMODEW devmode, DWORD size)
{
    int number = 0;
    // Only S_OK counts: a read that answers S_FALSE gives 0 just as a failed one does.
    return ReadDdmValue(manager, devmode, size, kModelNumberId, &number) == S_OK ? static_cast<uint32_t>(number) : 0;
}

HRESULT AnswerUnchangedWrite(CDdmAdapter* adapter, PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    int current = 0;
    HRESULT hr = adapter->GetValue(devmode, size, id, &current);
    if (FAILED(hr)) return hr;
    return current == value ? S_OK : S_FALSE;
}

HRESULT WriteListedOption(CDdmAdapter* adapter, CDeviceModelMgr* manager, PDEVMODEW devmode, DWORD size,
                          const char* feature, const char* option)
{
    if (!manager || !adapter->IsOptionListed(feature, option)) return E_FAIL;
    return manager->SetOption(devmode, size, feature, option);
}

HRESULT FirstFailure(std::initializer_list<HRESULT> results)
{
    // The results are those of calls already made, so a failure does not stop later ones. S_FALSE
    // then S_OK gives S_OK, S_FALSE then E_FAIL gives E_FAIL, and an empty list gives S_OK.
    HRESULT last = S_OK;
    for (HRESULT hr : results) {
        if (FAILED(hr)) return hr;
        last = hr;
    }
    return last;
}

}  // namespace Qvpf
