// The user-interface plug-in through its exports, loaded as the core loads it, and the platform's
// DeviceCapabilitiesW answering through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/PrinterSheet.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "qvplatform/UiScript.h"
#include "support/SamplePrinter.h"
#include "support/TempRoot.h"
#include "win/actctx.h"
#include "win/compstui.h"
#include "win/devcaps.h"
#include "win/error.h"
#include "win/module.h"
#include "win/printoemui.h"
#include "win/resource.h"
#include "win/spooler.h"

namespace {

// {91723892-45D2-48E2-9EC9-562379DAF992}: the class id of a print-ticket provider, which the plug-in does not
// serve yet.
constexpr CLSID kPrintTicketProvider = {0x91723892, 0x45D2, 0x48E2, {0x9E, 0xC9, 0x56, 0x23, 0x79, 0xDA, 0xF9, 0x92}};

// The plug-in module with its two entries, loaded by its Windows name as a driver names it.
class PlugInModule : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        module_.reset(LoadLibraryW(u"qvui.dll"));
        ASSERT_TRUE(module_) << GetLastError();
        getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), "DllGetClassObject")));
        canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), "DllCanUnloadNow")));
        ASSERT_TRUE(getClassObject_ && canUnloadNow_);
        ASSERT_TRUE(GetProcAddress(module_.get(), "Pr_NotStealModule"));
    }

    qvp::ComPtr<IClassFactory> Factory()
    {
        qvp::ComPtr<IClassFactory> factory;
        EXPECT_EQ(getClassObject_(CLSID_OEMUI, IID_IClassFactory, factory.PutVoid()), S_OK);
        return factory;
    }

    qvp::ComPtr<IPrintOemUI2> Object()
    {
        qvp::ComPtr<IPrintOemUI2> object;
        EXPECT_EQ(Factory()->CreateInstance(nullptr, IID_IPrintOemUI2, object.PutVoid()), S_OK);
        return object;
    }

    qvp::ScopedModule module_;
    LPFNGETCLASSOBJECT getClassObject_ = nullptr;
    LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
};

TEST_F(PlugInModule, TheFactoryServesOnlyTheUserInterfaceClassAndRefusesAggregation)
{
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject_(CLSID_OEMUI, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject_(kPrintTicketProvider, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject_(CLSID_OEMUI, IID_IPrintOemUI, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    qvp::ComPtr<IClassFactory> factory = Factory();
    ASSERT_TRUE(factory);
    qvp::ComPtr<IUnknown> outer;
    outer.Attach(Object().Detach());
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IPrintOemUI, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI, nullptr), E_POINTER);
    // The interface asked selects the object: the user-interface object's three, nothing else.
    for (const IID* iid : {&IID_IUnknown, &IID_IPrintOemUI, &IID_IPrintOemUI2}) {
        qvp::ComPtr<IUnknown> object;
        EXPECT_EQ(factory->CreateInstance(nullptr, *iid, object.PutVoid()), S_OK);
        EXPECT_TRUE(object);
    }
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(PlugInModule, LiveObjectsAndServerLocksKeepTheModuleLoaded)
{
    EXPECT_EQ(canUnloadNow_(), S_OK);
    qvp::ComPtr<IClassFactory> factory = Factory();
    // Class factories do not count.
    EXPECT_EQ(canUnloadNow_(), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_OK);
    {
        qvp::ComPtr<IPrintOemUI2> object = Object();
        qvp::ComPtr<IPrintOemUI2> second = Object();
        EXPECT_EQ(canUnloadNow_(), S_FALSE);
        object.Reset();
        EXPECT_EQ(canUnloadNow_(), S_FALSE);
    }
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

// The module's manifest makes an activation context for the loaded module (the installed one is reached by its
// path, below): the plug-in's identity and its dependency on version 6 of the common controls.
TEST_F(PlugInModule, TheManifestGivesTheModuleAnActivationContext)
{
    WCHAR path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(module_.get(), path, MAX_PATH), 0u);
    ACTCTXW record{};
    record.cbSize = sizeof record;
    record.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    record.hModule = module_.get();
    record.lpSource = path;
    record.lpResourceName = MAKEINTRESOURCEW(2);
    HANDLE context = CreateActCtxW(&record);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();
    ReleaseActCtx(context);

    HRSRC found = FindResourceW(module_.get(), MAKEINTRESOURCEW(2), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    std::string text(static_cast<const char*>(LockResource(LoadResource(module_.get(), found))),
                     SizeofResource(module_.get(), found));
    for (const char* part : {R"(name="Velquist.PrinterDriver.PLUGINDLL" version="5.1.0.0")",
                             R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(PlugInModule, GetInfoAnswersTheFourModesAndSaysWhyItFails)
{
    struct Case {
        DWORD mode;
        DWORD bufferSize;
        HRESULT result;
        DWORD lastError;
        DWORD needed;
        DWORD value;
    };
    const Case cases[] = {
        {OEMGI_GETSIGNATURE, 4, S_OK, 0, 4, 0x51565046},  // 'QVPF', as in the private DEVMODE part
        {OEMGI_GETVERSION, 4, S_OK, 0, 4, 0x69060000},    // "6.9.6.1" packed
        {OEMGI_GETREQUESTEDHELPERINTERFACES, 4, S_OK, 0, 4, OEMPUBLISH_IPRINTCOREHELPER},
        {OEMGI_GETSIGNATURE, 3, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, 0},
        {OEMGI_GETPUBLISHERINFO, 4, E_FAIL, ERROR_NOT_SUPPORTED, 0, 0},
        {OEMGI_GETINTERFACEVERSION, 4, E_FAIL, ERROR_INVALID_PARAMETER, 99, 0},
        {9, 4, E_FAIL, ERROR_INVALID_PARAMETER, 99, 0},
    };
    qvp::ComPtr<IPrintOemUI2> object = Object();
    for (const Case& c : cases) {
        SetLastError(0);
        DWORD value = 0, needed = 99;
        EXPECT_EQ(object->GetInfo(c.mode, &value, c.bufferSize, &needed), c.result) << c.mode;
        EXPECT_EQ(GetLastError(), c.lastError) << c.mode;
        EXPECT_EQ(needed, c.needed) << c.mode;
        EXPECT_EQ(value, c.value) << c.mode;
    }
    DWORD value = 0;
    EXPECT_EQ(object->GetInfo(OEMGI_GETSIGNATURE, &value, 4, nullptr), E_FAIL);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    DWORD needed = 0;
    EXPECT_EQ(object->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, &needed), E_FAIL);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(PlugInModule, TheFirstHelperFixesTheCoreAndOnlyTheCoreUiCanFollowOnce)
{
    std::string error;
    auto core = qvp::PrintCore::Open(qvp::CoreKind::Unidrv,
                                     qvp::ImportHostPath(qvtest::SourceDir() + "/models/qvsample/qvsample.gpd"),
                                     nullptr, 0, 0, &error);
    ASSERT_NE(core, nullptr) << error;
    qvp::ComPtr<IPrintCoreHelperUni> helper;
    helper.Attach(core->CreateUniHelper());
    qvp::ComPtr<IPrintCoreUI2> coreUI;
    coreUI.Attach(core->CreateCoreUI());
    qvp::ComPtr<IPrintOemUI2> object = Object();
    EXPECT_EQ(object->PublishDriverInterface(nullptr), E_FAIL);
    EXPECT_EQ(object->PublishDriverInterface(helper.get()), S_OK);
    EXPECT_EQ(object->PublishDriverInterface(coreUI.get()), S_OK);
    EXPECT_EQ(object->PublishDriverInterface(coreUI.get()), E_FAIL);
    EXPECT_EQ(object->PublishDriverInterface(helper.get()), E_FAIL);

    // A PostScript helper offered after the Unidrv one changes nothing: the object's core stays.
    auto ps = qvp::PrintCore::Open(qvp::CoreKind::PostScript,
                                   qvp::ImportHostPath(qvtest::SourceDir() + "/models/qvsample/qvsample.ppd"),
                                   nullptr, 0, 0, &error);
    ASSERT_NE(ps, nullptr) << error;
    qvp::ComPtr<IPrintCoreHelperPS> psHelper;
    psHelper.Attach(ps->CreatePSHelper());
    qvp::ComPtr<IPrintOemUI2> fresh = Object();
    EXPECT_EQ(fresh->PublishDriverInterface(psHelper.get()), S_OK);
    EXPECT_EQ(object->PublishDriverInterface(psHelper.get()), E_FAIL);
}

TEST_F(PlugInModule, AnUnknownDevModeModeChangesNothing)
{
    qvp::ComPtr<IPrintOemUI2> object = Object();
    std::vector<BYTE> part(64, 0x5A);
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.pPublicDMIn = param.pPublicDMOut = &dm;
    param.pOEMDMIn = param.pOEMDMOut = part.data();
    param.cbBufSize = DWORD(part.size());
    const OEMDMPARAM before = param;
    EXPECT_EQ(object->DevMode(7, &param), S_OK);
    EXPECT_EQ(std::memcmp(&param, &before, sizeof param), 0);
    EXPECT_EQ(part, std::vector<BYTE>(64, 0x5A));
    EXPECT_EQ(dm.dmSize, sizeof dm);
    // The calls whose work the plug-in does not do answer as a plug-in that leaves them to the core.
    EXPECT_EQ(object->HideStandardUI(1), S_OK);
    EXPECT_EQ(object->DevQueryPrintEx(nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(object->DriverEvent(1, 1, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(object->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(object->FontInstallerDlgProc(nullptr, 0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(object->UpdateExternalFonts(nullptr, nullptr, nullptr), E_NOTIMPL);
    // Document events are not handled yet: the spooler hears "unsupported" (0), and the call succeeds.
    INT result = 7;
    EXPECT_EQ(object->DocumentEvent(nullptr, nullptr, 1, 0, nullptr, 0, nullptr, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(object->DocumentEvent(nullptr, nullptr, 1, 0, nullptr, 0, nullptr, nullptr), S_OK);
}

TEST_F(PlugInModule, CommonUIPropAddsNoItemsAndRefusesOtherModes)
{
    qvp::ComPtr<IPrintOemUI2> object = Object();
    OPTITEM items[2] = {};
    struct Case {
        DWORD mode;
        bool withItems;
        HRESULT result;
        DWORD lastError;
        DWORD count;  // cOEMOptItems afterwards; it starts at 7
    };
    const Case cases[] = {
        {OEMCUIP_DOCPROP, false, S_OK, 0, 0},
        {OEMCUIP_PRNPROP, false, S_OK, 0, 0},
        // An array the core allocated is the plug-in's to fill, not a question: the count stays.
        {OEMCUIP_DOCPROP, true, S_OK, 0, 7},
        {0, false, E_FAIL, ERROR_INVALID_PARAMETER, 7},
        {3, false, E_FAIL, ERROR_INVALID_PARAMETER, 7},
    };
    for (const Case& c : cases) {
        OEMCUIPPARAM param{};
        param.cbSize = sizeof param;
        param.pOEMOptItems = c.withItems ? items : nullptr;
        param.cOEMOptItems = 7;
        SetLastError(0);
        EXPECT_EQ(object->CommonUIProp(c.mode, &param), c.result) << c.mode;
        EXPECT_EQ(GetLastError(), c.lastError) << c.mode;
        EXPECT_EQ(param.cOEMOptItems, c.count) << c.mode;
    }
    EXPECT_EQ(object->CommonUIProp(OEMCUIP_DOCPROP, nullptr), S_OK);
}

// A sheet record the core got wrong, or a parameter block without a printer, is answered as "no sheet" and never
// read: the block's DEVMODE pointers below point nowhere, so a read would fault.
TEST_F(PlugInModule, PropertySheetsAnswerBadRecordsWithoutReadingThem)
{
    qvp::ComPtr<IPrintOemUI2> object = Object();
    auto* nowhere = reinterpret_cast<PDEVMODEW>(static_cast<uintptr_t>(0x10));
    OEMUIPSPARAM noPrinter{};
    noPrinter.cbSize = sizeof noPrinter;
    noPrinter.pPublicDM = nowhere;
    noPrinter.pOEMDM = nowhere;
    OEMUIPSPARAM shortBlock = noPrinter;
    shortBlock.cbSize = sizeof shortBlock - 8;
    shortBlock.hPrinter = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x20));
    struct Case {
        const char* what;
        bool record;
        WORD version;
        OEMUIPSPARAM* block;
        DWORD lastError;
    };
    const Case cases[] = {
        {"no record", false, PROPSHEETUI_INFO_VERSION, nullptr, ERROR_INVALID_PARAMETER},
        {"another version", true, 0x0200, &noPrinter, ERROR_INVALID_PARAMETER},
        {"version 0", true, 0, &noPrinter, ERROR_INVALID_PARAMETER},
        {"no block", true, PROPSHEETUI_INFO_VERSION, nullptr, 0},
        {"no printer", true, PROPSHEETUI_INFO_VERSION, &noPrinter, 0},
        {"a block shorter than its layout", true, PROPSHEETUI_INFO_VERSION, &shortBlock, 0},
    };
    for (const Case& c : cases) {
        for (bool document : {true, false}) {
            PROPSHEETUI_INFO info{};
            info.cbSize = sizeof info;
            info.Version = c.version;
            info.Reason = PROPSHEETUI_REASON_INIT;
            info.lParamInit = reinterpret_cast<LPARAM>(c.block);
            info.Result = 5;
            SetLastError(0);
            PPROPSHEETUI_INFO passed = c.record ? &info : nullptr;
            const HRESULT hr = document ? object->DocumentPropertySheets(passed, 0)
                                        : object->DevicePropertySheets(passed, 0);
            EXPECT_EQ(hr, S_OK) << c.what << document;
            EXPECT_EQ(GetLastError(), c.lastError) << c.what << document;
            EXPECT_EQ(info.Result, 5u) << c.what << document;
        }
    }
}

// An application's DeviceCapabilitiesW on installed printers, in one process: the sample printer's driver names
// the plug-in, whose answer replaces the core's for the lists it handles; drivers whose configuration file is no
// plug-in (a resource module without DllGetClassObject, a text file) keep the core's answer.
class DeviceCapabilitiesThroughPlugIn : public qvtest::SamplePrinterTest {
protected:
    // A second driver over the sample's files (GPD, description) with the given configuration file, and a printer
    // on it.
    void AddPrinterWithConfig(const std::u16string& printer, const std::u16string& driver,
                              const std::u16string& config)
    {
        std::u16string data = u"qvsample.gpd", path = u"qvrend.dll", type = u"RAW", port = u"FILE:";
        std::u16string deps = std::u16string(u"qvsample.dxd") + u'\0' + u"qvsample_ui.dxdt" + u'\0' +
                              u"qvsample_sp.dxdt" + u'\0' + u"qvsample_headerfooter.dxdt" + u'\0' +
                              u"qvsample_customform.dxdt" + u'\0' + u"qvsample_rendering.dxdt" + u'\0' +
                              u"qvsample_fax.dxdt" + u'\0' + u"qvsample_watermark.dxdt" + u'\0' + u"qvsample.cfg" +
                              u'\0' + u"qvsample_res.dll" + u'\0' + u'\0';
        std::u16string name = driver, configFile = config;
        DRIVER_INFO_3W info{};
        info.cVersion = 3;
        info.pName = name.data();
        info.pDriverPath = path.data();
        info.pDataFile = data.data();
        info.pConfigFile = configFile.data();
        info.pDependentFiles = deps.data();
        info.pDefaultDataType = type.data();
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
        std::u16string printerName = printer;
        PRINTER_INFO_2W p{};
        p.pPrinterName = printerName.data();
        p.pDriverName = name.data();
        p.pPortName = port.data();
        p.pDatatype = type.data();
        p.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        qvp::ScopedPrinter added(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p)));
        ASSERT_TRUE(added) << GetLastError();
    }

    // The names of a list answer, asked as an application asks: the count, then a buffer of that many names.
    static std::vector<std::u16string> Names(const std::u16string& printer, WORD index, size_t units)
    {
        const int count = DeviceCapabilitiesW(printer.c_str(), nullptr, index, nullptr, nullptr);
        EXPECT_GT(count, 0);
        if (count <= 0) return {};
        std::vector<char16_t> buffer(size_t(count) * units + 8, u'#');
        EXPECT_EQ(DeviceCapabilitiesW(printer.c_str(), nullptr, index, reinterpret_cast<LPWSTR>(buffer.data()),
                                      nullptr),
                  count);
        for (size_t i = size_t(count) * units; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], u'#') << i;
        std::vector<std::u16string> names;
        for (int i = 0; i < count; ++i) {
            std::u16string field(buffer.data() + i * units, units);
            names.push_back(field.substr(0, field.find(u'\0')));
        }
        return names;
    }
};

// The sample description's papers and paper sources (their "*rcNameID" strings) in description order, for the
// printer whose driver names the plug-in; the GPD's nine "*Name:" papers and its sources for the core alone.
// The installed plug-in keeps its manifest: the bundle is installed beside the module in the driver folder.
TEST_F(DeviceCapabilitiesThroughPlugIn, TheInstalledPlugInKeepsItsManifest)
{
    std::u16string path = std::u16string(qvp::DriverFolder()) + u"\\qvui.dll";
    ACTCTXW record{};
    record.cbSize = sizeof record;
    record.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    record.lpSource = path.c_str();
    record.lpResourceName = MAKEINTRESOURCEW(2);
    HANDLE context = CreateActCtxW(&record);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();
    ReleaseActCtx(context);
}

TEST_F(DeviceCapabilitiesThroughPlugIn, EachPrinterGetsTheAnswerOfItsOwnDriver)
{
    const std::vector<std::u16string> plugInPapers = {u"A4 (210 x 297 mm)",          u"Letter (8.5 x 11 in)",
                                                      u"A3 (297 x 420 mm)",          u"A5 (148 x 210 mm)",
                                                      u"Envelope DL (110 x 220 mm)", u"Custom Size"};
    const std::vector<std::u16string> corePapers = {u"Letter",   u"Legal",    u"A4",        u"A5",         u"A3",
                                                    u"B4 (JIS)", u"B5 (JIS)", u"Executive", u"Envelope DL"};
    const std::vector<std::u16string> plugInBins = {u"Auto Select", u"Tray 1", u"Tray 2",
                                                    u"Tray 3",      u"Tray 4", u"Bypass Tray"};
    const std::vector<std::u16string> coreBins = {u"Automatically Select", u"Tray 1", u"Tray 2", u"Tray 3", u"Tray 4",
                                                  u"Bypass Tray"};
    AddPrinterWithConfig(u"No Plug-in", u"QV Sample Without UI", u"qvsample_res.dll");
    AddPrinterWithConfig(u"Not A Plug-in", u"QV Sample Broken UI", u"qvsample.cfg");

    // Asked in turn and once more, so that one printer's answer cannot stay for the next.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Names(u"QV Sample", DC_PAPERNAMES, CCHPAPERNAME), plugInPapers) << round;
        EXPECT_EQ(Names(u"No Plug-in", DC_PAPERNAMES, CCHPAPERNAME), corePapers) << round;
        EXPECT_EQ(Names(u"Not A Plug-in", DC_PAPERNAMES, CCHPAPERNAME), corePapers) << round;
        EXPECT_EQ(Names(u"QV Sample", DC_BINNAMES, CCHBINNAME), plugInBins) << round;
        EXPECT_EQ(Names(u"No Plug-in", DC_BINNAMES, CCHBINNAME), coreBins) << round;
    }
    // A value the plug-in does not handle is the core's.
    EXPECT_EQ(DeviceCapabilitiesW(u"QV Sample", nullptr, DC_COPIES, nullptr, nullptr), 999);
    EXPECT_EQ(DeviceCapabilitiesW(u"No Such Printer", nullptr, DC_PAPERS, nullptr, nullptr), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

// The core's sheets over the installed sample: the plug-in binds the printer, its DEVMODE and the model's
// services, and adds the pages of the layout's tabs from the sample's resource module; each sheet opens, is
// cancelled as a person cancels it, answers cancel, and does the same when asked twice.
TEST_F(DeviceCapabilitiesThroughPlugIn, TheSheetsOfTheSamplePrinterEndCancelledAndAnswerAlike)
{
    qvp::ScopedPrinter printer;
    ASSERT_TRUE(OpenPrinterW(u"QV Sample", qvp::Out(printer), nullptr));
    std::vector<std::size_t> references;  // module references held after each sheet
    for (qvp::PrinterSheetKind kind : {qvp::PrinterSheetKind::Document, qvp::PrinterSheetKind::Printer}) {
        for (int round = 0; round < 2; ++round) {
            qvp::PrinterSheetOutcome out;
            qvp::UiScriptOptions options;
            options.cancelAtEnd = true;
            const qvp::UiScriptResult script = qvp::RunUiScript(
                "", [&] { out = qvp::OpenPrinterSheet(printer.get(), kind, nullptr, DM_USER_DEFAULT); }, options);
            EXPECT_TRUE(script.ok) << script.error;
            EXPECT_TRUE(out.ran) << static_cast<int>(kind) << " " << round << ": " << out.error;
            EXPECT_EQ(out.result, DWORD(CPSUI_CANCEL)) << round;
            references.push_back(qvp::ModuleReferenceCount());
        }
    }
    // The module a sheet leaves loaded is the model's resource module: the plug-in's cache of resource modules
    // keeps it for the process, as the core keeps the plug-in itself once it served an object. It is kept, not
    // leaked: no later sheet adds a reference.
    EXPECT_NE(GetModuleHandleW(u"qvsample_res.dll"), nullptr);
    for (std::size_t i = 1; i < references.size(); ++i) EXPECT_EQ(references[i], references[0]) << "sheet " << i;
    // The same calls made straight on one object: the printer's model and services are bound (a failure there
    // would answer E_FAIL), every reason is answered S_OK and the record's Result is left alone.
    qvp::ScopedModule module(LoadLibraryW(u"qvui.dll"));
    ASSERT_TRUE(module);
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(
        reinterpret_cast<void*>(GetProcAddress(module.get(), "DllGetClassObject")));
    qvp::ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_OEMUI, IID_IClassFactory, factory.PutVoid()), S_OK);
    qvp::ComPtr<IPrintOemUI2> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, object.PutVoid()), S_OK);
    OEMUIPSPARAM block{};
    block.cbSize = sizeof block;
    block.hPrinter = printer.get();
    for (WORD reason : {PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER, PROPSHEETUI_REASON_DESTROY}) {
        PROPSHEETUI_INFO info{};
        info.cbSize = sizeof info;
        info.Version = PROPSHEETUI_INFO_VERSION;
        info.Reason = reason;
        info.lParamInit = reinterpret_cast<LPARAM>(&block);
        info.Result = 5;
        EXPECT_EQ(object->DocumentPropertySheets(&info, 0), S_OK) << reason;
        EXPECT_EQ(object->DevicePropertySheets(&info, 0), S_OK) << reason;
        EXPECT_EQ(info.Result, 5u) << reason;
    }
}

// Before Windows 7 each DllCanUnloadNow keeps the module loaded two seconds more: it takes one more reference
// and a thread of its own gives it back. Only a configured old version reaches that path; the Windows 7 test is
// made once per process, so each check runs in a process of its own.
TEST_F(DeviceCapabilitiesThroughPlugIn, OnAnOldSystemThePlugInUnloadsItselfLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto unloadLater = [](const char* version) {
        qvp::SetSetting("os.version", version);
        // The installed plug-in, by its path in the driver folder, as the core loads it.
        const std::u16string path = std::u16string(qvp::DriverFolder()) + u"\\qvui.dll";
        HMODULE module = LoadLibraryW(path.c_str());
        if (!module) return 10;
        auto canUnloadNow =
            reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        // The second call finds the first one's unload pending and takes no reference of its own.
        if (canUnloadNow() != S_OK || canUnloadNow() != S_OK) return 11;
        FreeLibrary(module);
        const bool old = std::string(version) == "6.0";
        if ((GetModuleHandleW(u"qvui.dll") != nullptr) != old) return 12;
        for (int waited = 0; waited < 100 && GetModuleHandleW(u"qvui.dll"); ++waited) Sleep(50);
        return GetModuleHandleW(u"qvui.dll") ? 13 : 0;
    };
    EXPECT_EXIT(_exit(unloadLater("6.0")), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(_exit(unloadLater("10.0")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
