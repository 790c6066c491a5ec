#include "framework/jcl/JobOwnerLibrary.h"

#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/module.h"

namespace Qvpf {

namespace {

// The first argument the job-owner calls take, and the mode that asks for the printer's form.
constexpr WORD kJobOwnerKind = 5;
constexpr WORD kJobOwnerMode = 1;

template <typename T>
T Export(HMODULE module, const char* name)
{
    // Through a plain pointer: the export is called with its own type, never as FARPROC.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A library writes at most the size it was given; whatever it wrote, the text ends inside the buffer.
void EndInside(char* buffer, WORD size)
{
    if (buffer && size > 0) buffer[size - 1] = '\0';
}

}  // namespace

bool LoadDhDll(DhLibraryBinding* binding)
{
    if (!binding) return false;
    if (binding->module) return true;
    if (!binding->manager) return false;
    std::string name;
    if (FAILED(binding->manager->GetGlobalAttribute("*DHDLL:", &name))) return false;
    // The library lies in the driver's folder: the folder of the plug-ins, which the spooler installed the
    // driver's files into. A name from the description that reaches elsewhere is refused.
    const std::u16string file = Utf8ToWide(name);
    if (!IsPlainFileName(file)) return false;
    const std::u16string folder = GetDriverFolder(binding->manager->GetPrinter());
    if (folder.empty() || folder.size() + file.size() >= MAX_PATH) return false;
    qvp::ScopedModule module(LoadLibraryExW((folder + file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module) return false;
    HMODULE m = module.get();
    binding->isValidJobOwner =
        Export<DhIsValidJobOwnerStringCodeAndLengthW>(m, "DHIsValidJobOwnerStringCodeAndLengthW");
    binding->jobOwnerFromInput = Export<DhGetJobOwnerFromInputW>(m, "DHGetVJCLStringOfJobOwnerFromInputW");
    binding->jobOwnerFromUserHost =
        Export<DhGetJobOwnerFromUserHostName>(m, "DHGetVJCLStringOfJobOwnerStringFromUserHostName");
    binding->hostAddress = Export<DhGetHostAddress>(m, "DHGetVJCLStringOfHostAddress");
    binding->nup = Export<DhGetNup>(m, "DHGetVJCLStringOfNup");
    binding->module = std::move(module);
    return true;
}

void UnloadDhDll(DhLibraryBinding* binding)
{
    if (!binding) return;
    binding->isValidJobOwner = nullptr;
    binding->jobOwnerFromInput = nullptr;
    binding->jobOwnerFromUserHost = nullptr;
    binding->hostAddress = nullptr;
    binding->nup = nullptr;
    binding->module.reset();
}

bool GetJobOwnerJobString(DhLibraryBinding* binding, char* buffer, WORD size)
{
    if (!binding || !binding->manager || !buffer || size == 0) return false;
    buffer[0] = '\0';
    IDeviceModelMgr* manager = binding->manager;
    std::string how;
    if (FAILED(manager->GetOption("SpecifyJobOwnerName_Admin", &how)) &&
        FAILED(manager->GetOption("SpecifyJobOwnerName_User", &how)))
        how.clear();
    BOOL made = FALSE;
    WORD result = 0;
    WORD length = size;
    if (how == "LoginName") {
        if (LoadDhDll(binding) && binding->jobOwnerFromUserHost)
            made = binding->jobOwnerFromUserHost(kJobOwnerKind, kJobOwnerMode, nullptr, buffer, &length, &result);
    } else if (how == "EnterName") {
        std::u16string owner;
        if (SUCCEEDED(manager->GetOption("JobOwnerName_User", &owner)) && LoadDhDll(binding) &&
            binding->jobOwnerFromInput)
            made = binding->jobOwnerFromInput(kJobOwnerKind, owner.c_str(), kJobOwnerMode, nullptr, buffer, &length,
                                              &result);
    }
    EndInside(buffer, size);
    if (!made) buffer[0] = '\0';
    return made != FALSE;
}

bool GetHostAddressJobString(DhLibraryBinding* binding, char* buffer, WORD size)
{
    if (!binding || !buffer || size == 0) return false;
    buffer[0] = '\0';
    BOOL made = FALSE;
    WORD length = size;
    WORD reserved = 0;
    if (LoadDhDll(binding) && binding->hostAddress) made = binding->hostAddress(buffer, &length, &reserved);
    EndInside(buffer, size);
    if (!made) buffer[0] = '\0';
    return made != FALSE;
}

}  // namespace Qvpf
