// A private DEVMODE part from a document handed to the lite DEVMODE access: every value of a small model is read
// as a text and as a number and written back, as the follow-ups after a merge do. The input is the private part
// in a buffer of exactly its length, which the owner vouches for; the access must use the part only when its
// header is the current layout and it holds the whole values block, and never touch a byte outside it.
#define QVFUZZ_OWN_INITIALIZE
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/description/DXDSingleton.h"
#include "framework/settings/DMLiteAccess.h"
#include "qvplatform/Spooler.h"

namespace {

// Values of the kinds a private part holds, one of them a secret in its sealed slot.
constexpr char kDescription[] = R"(*RegSubKey: "QV Fuzz Lite"
*Feature: Tray
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *DMOrder: 1
    *DefaultOption: Auto
    *Option: Auto
    *Option: Upper { *Value: 10 }
    *Option: Lower
}
*Feature: Stamp
{
    *OEMDataType: OEMDM_MUST
    *DataType: CHAR(8)
    *DMOrder: 2
    *DefaultOption: none
}
*Feature: Count
{
    *OEMDataType: OEMDM_MUST
    *DataType: DWORD
    *DMOrder: 3
    *DefaultOption: 1
}
*Feature: Shift
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: SHORT
    *DMOrder: 4
    *DefaultOption: Zero
    *Option: Zero { *Value: 0 }
    *Option: Minus { *Value: -3 }
}
*Feature: Code
{
    *OEMDataType: OEMDM_MUST
    *DataType: STR(4)
    *Security: Encrypt
    *DMOrder: 5
    *DefaultOption: 0000
}
)";
constexpr const char* kFeatures[] = {"Tray", "Stamp", "Count", "Shift", "Code"};

std::unique_ptr<Qvpf::CDMLiteAccess> g_lite;
DEVMODEW g_public{};

// The lite access over a printer of the description above. A set-up that fails is a fault of the program, not of an
// input: it aborts.
void MakeLiteAccess()
{
    HANDLE printer = qvfuzz::InstallDescriptionPrinter(kDescription);
    Qvpf::CDeviceDescription_PlugIn* description = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer);
    if (!description) abort();
    g_public.dmSize = sizeof(DEVMODEW);
    g_lite = std::make_unique<Qvpf::CDMLiteAccess>(printer, description, &g_public, nullptr, nullptr,
                                                   Qvpf::CoreKind::Unidrv);
    g_lite->LoadItemTables(false);
    if (g_lite->GetDevmodeItems().size() != std::size(kFeatures)) abort();
    // The printer stays open for the life of the program: the access keeps its handle.
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvfuzz::SetUpPlatform();
    MakeLiteAccess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The part in a buffer of exactly the input's length, so that the sanitizer sees any access beyond it.
    std::vector<BYTE> bytes(data, data + size);
    g_lite->SetDevmodes(&g_public, size ? bytes.data() : nullptr, static_cast<DWORD>(size));
    for (const char* feature : kFeatures) {
        std::string text;
        if (SUCCEEDED(g_lite->GetFeatureValue(feature, &text))) g_lite->SetFeatureValue(feature, text);
        int32_t number = 0;
        if (SUCCEEDED(g_lite->GetFeatureValueInt(feature, &number))) g_lite->SetFeatureValueInt(feature, number);
    }
    return 0;
}
