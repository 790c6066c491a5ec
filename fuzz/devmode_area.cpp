// A DEVMODE from a document handed to the DEVMODE storage area: every value of a small model is read from the
// DEVMODE's private part under both cores and written back into it. The area must find the part only where it
// fits the DEVMODE and the buffer, and never read or write a byte outside the input.
#define QVFUZZ_OWN_INITIALIZE
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/description/DXDSingleton.h"
#include "framework/settings/Preservation_Devmode.h"
#include "qvplatform/Spooler.h"

namespace {

// One value of every kind the values block holds, in "*DMOrder:" order: 34 bytes of values.
constexpr char kDescription[] = R"(*RegSubKey: "QV Fuzz"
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
*Feature: Name
{
    *OEMDataType: OEMDM_MUST
    *DataType: STR(4)
    *DMOrder: 4
    *DefaultOption: abc
}
*Feature: Bytes
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE(6)
    *DMOrder: 5
    *DefaultOption: 000000000000
}
*Feature: Scale
{
    *OEMDataType: OEMDM_MUST
    *DataType: FLOAT
    *DMOrder: 6
    *DefaultOption: 1.5
}
*Feature: Flag
{
    *OEMDataType: OEMDM_MUST
    *DataType: BOOL
    *DMOrder: 7
    *DefaultOption: False
}
*Feature: Shift
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: SHORT
    *DMOrder: 8
    *DefaultOption: Zero
    *Option: Zero { *Value: 0 }
    *Option: Minus { *Value: -3 }
}
)";
constexpr const char* kFeatures[] = {"Tray", "Stamp", "Count", "Name", "Bytes", "Scale", "Flag", "Shift"};

Qvpf::CPreservation_Devmode* g_area = nullptr;

// The DEVMODE area over a printer of the description above. A set-up that fails is a fault of the program, not of an
// input: it aborts.
void MakeArea()
{
    HANDLE printer = qvfuzz::InstallDescriptionPrinter(kDescription);
    Qvpf::CDeviceDescription_PlugIn* description = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer);
    if (!description) abort();
    static Qvpf::CPreservation_Devmode area;
    area.SetCoreKind(Qvpf::CoreKind::Unidrv);
    if (!area.LoadLayout(description, printer, "OEMDM_MUST", nullptr, nullptr, /*writeBack=*/false)) abort();
    if (area.GetValuesSize() != 34) abort();
    g_area = &area;
    // The printer stays open for the life of the program: the area keeps its handle.
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvfuzz::SetUpPlatform();
    MakeArea();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The DEVMODE in a buffer of exactly the input's length, so that the sanitizer sees any access beyond it.
    std::vector<BYTE> bytes(data, data + size);
    auto* devmode = size ? reinterpret_cast<DEVMODEW*>(bytes.data()) : nullptr;
    for (Qvpf::CoreKind core : {Qvpf::CoreKind::Unidrv, Qvpf::CoreKind::PostScript}) {
        for (const char* feature : kFeatures) {
            const char* text = nullptr;
            if (FAILED(g_area->GetDevmodeValue(devmode, bytes.size(), core, feature, &text)) || !text) continue;
            // What was read is written back, as a merge would; a value that does not take its own text (an
            // option number no option has) is simply refused.
            std::string copy = text;
            g_area->SetDevmodeValue(devmode, bytes.size(), core, feature, copy.c_str());
        }
    }
    return 0;
}
