// Fuzz target of the DevMode operations: an application's public DEVMODE and private part, as a document
// brings them, converted and merged into the printer's default under both cores. The input is one control
// byte (bit 0 the core, bit 1 merge rather than convert), a 16-bit length of the public part, the public
// part's bytes and the private part's bytes. The core hands the plug-in a private part only when its size word
// is at least a header's first words and no more than the bytes it has, so the part is passed as the core
// would: in a buffer of exactly its size word.
//
// The printer, its description, the handler and its default are made once, before the first input; each
// input then costs the conversion alone. The output starts from the same default every time, so one input
// cannot change what the next one sees.
#define QVFUZZ_OWN_INITIALIZE
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/description/DXDSingleton.h"
#include "framework/settings/DevmodeHandler.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Spooler.h"
#include "win/spooler.h"

namespace {

const char kModel[] =
    "*ModelID: 0x2A10\n"
    "*Feature: DevmodeEmulation\n{\n *OEMDataType: OEMDM_MUST\n *InputType: PickOne\n *DataType: BYTE\n"
    " *DMOrder: 1\n *DefaultOption: Off\n *Option: Off\n *Option: On\n}\n"
    "*Feature: ChangePaperInfoHandling\n{\n *OEMDataType: OEMDM_MUST\n *InputType: PickOne\n *DataType: BYTE\n"
    " *DMOrder: 2\n *DefaultOption: On\n *Option: Off\n *Option: On\n}\n"
    "*Feature: DocumentTag\n{\n *OEMDataType: OEMDM_MUST\n *InputType: Text\n *DataType: STR(16)\n"
    " *DMOrder: 3\n *DefaultOption: none\n}\n";

const char kCore[] =
    "*GPDSpecVersion: \"1.0\"\n*MasterUnits: PAIR(1200, 1200)\n"
    "*Feature: PaperSize\n{\n *DefaultOption: A4\n *Option: A4\n {\n  *PageDimensions: PAIR(9921, 14031)\n }\n}\n";

struct Model {
    qvp::ScopedPrinter printer;
    Qvpf::CDXDSingleton loader;
    std::unique_ptr<qvhost::BoundManager> bound;
    std::unique_ptr<Qvpf::CDevmodeHandler> handler;
    std::vector<BYTE> defaultPart;
    std::vector<BYTE> publicOut;
};

Model* g_model = nullptr;

void WriteDriverFile(const std::string& folder, const char* name, const char* text)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << text;
    if (!out) abort();
}

// A model that cannot be made is a fault of the target, not of an input: it aborts.
Model* MakeModel()
{
    qvfuzz::SetUpPlatform();
    const std::string drivers = qvp::MapPath(qvp::DriverFolder());
    std::error_code ec;
    std::filesystem::create_directories(drivers, ec);
    WriteDriverFile(drivers, "fuzz.dxd", kModel);
    WriteDriverFile(drivers, "fuzz.gpd", kCore);
    WriteDriverFile(drivers, "fuzz.dll", "x");
    WriteDriverFile(drivers, "fuzz.dxdm", "");
    std::u16string deps = std::u16string(u"fuzz.dxd") + u'\0' + u"fuzz.dxdm" + u'\0' + u'\0';
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(u"Fuzz Driver");
    driver.pDriverPath = const_cast<LPWSTR>(u"fuzz.dll");
    driver.pDataFile = const_cast<LPWSTR>(u"fuzz.gpd");
    driver.pConfigFile = const_cast<LPWSTR>(u"fuzz.dll");
    driver.pDependentFiles = deps.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) abort();
    std::u16string port = u"C:\\fuzz.prn";
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(u"Fuzz");
    info.pDriverName = const_cast<LPWSTR>(u"Fuzz Driver");
    info.pPortName = port.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!added) abort();
    ClosePrinter(added);

    auto model = std::make_unique<Model>();
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(u"Fuzz", qvp::Out(model->printer), &defaults)) abort();
    Qvpf::CDeviceDescription_PlugIn* description = model->loader.GetDescription(model->printer.get());
    if (!description) abort();
    std::string error;
    model->bound = qvhost::BoundManager::Open(description, model->printer.get(), qvp::CoreKind::Unidrv,
                                              qvp::DriverFolder() + std::u16string(u"fuzz.gpd"), &error);
    if (!model->bound) abort();
    model->handler = std::make_unique<Qvpf::CDevmodeHandler>(model->printer.get(), Qvpf::DevmodeCaller::Render,
                                                             Qvpf::CoreKind::Unidrv, &model->loader);
    const DWORD size = model->handler->GetOEMDevmodeSize(model->printer.get());
    model->publicOut = model->bound->Core().DefaultDevmode(u"Fuzz", 0);
    model->defaultPart.assign(size, 0);
    OEMDMPARAM param{};
    param.hPrinter = model->printer.get();
    param.pPublicDMIn = param.pPublicDMOut = reinterpret_cast<DEVMODEW*>(model->publicOut.data());
    param.pOEMDMOut = model->defaultPart.data();
    param.cbBufSize = size;
    Qvpf::CDeviceModelMgr& manager = model->bound->Manager();
    manager.SetOEMDevmode(nullptr);
    if (FAILED(manager.Initialize(0))) abort();
    manager.LoadSettings(model->printer.get(), 0, true, true);
    if (model->handler->CreateDefaultOEMDevmode(&param, &manager) != S_OK) abort();
    return model.release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_model = MakeModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const uint8_t control = data[0];
    const size_t publicLength = std::min<size_t>(size - 3, size_t{data[1]} | (size_t{data[2]} << 8));
    data += 3;
    size -= 3;
    // The application's public DEVMODE, in a buffer of exactly the bytes it has; the handler may read it only
    // within its dmSize.
    std::vector<BYTE> publicIn(data, data + publicLength);
    std::vector<BYTE> part(data + publicLength, data + size);
    if (part.size() < sizeof(OEM_DMEXTRAHEADER)) return 0;
    DWORD claimed = 0;
    std::memcpy(&claimed, part.data(), sizeof(claimed));
    if (claimed < sizeof(OEM_DMEXTRAHEADER) || claimed > part.size()) return 0;
    part.resize(claimed);

    Model& m = *g_model;
    m.handler->SetCoreKind((control & 1) ? Qvpf::CoreKind::PostScript : Qvpf::CoreKind::Unidrv);
    std::vector<BYTE> out = m.defaultPart;
    std::vector<BYTE> publicOut = m.publicOut;
    OEMDMPARAM param{};
    param.hPrinter = m.printer.get();
    // A public part too short for dmSize is no DEVMODE a core hands over.
    param.pPublicDMIn = publicIn.size() >= offsetof(DEVMODEW, dmFields) &&
                                reinterpret_cast<DEVMODEW*>(publicIn.data())->dmSize <= publicIn.size()
                            ? reinterpret_cast<DEVMODEW*>(publicIn.data())
                            : nullptr;
    param.pPublicDMOut = reinterpret_cast<DEVMODEW*>(publicOut.data());
    param.pOEMDMIn = part.data();
    param.pOEMDMOut = out.data();
    param.cbBufSize = static_cast<DWORD>(out.size());
    if (control & 2) m.handler->MergeOEMDevmode(&param);
    else m.handler->ConvertOEMDevmode(&param);
    // The output keeps its size whatever the input said.
    DWORD outSize = 0;
    std::memcpy(&outSize, out.data(), sizeof(outSize));
    if (outSize != m.defaultPart.size()) abort();
    return 0;
}
