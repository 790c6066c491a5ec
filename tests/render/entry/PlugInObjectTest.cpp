// The rendering plug-in as the print core loads and drives it: its exports and class factory, the plug-in
// object's answers, and the core's flow over the sample printer (EnableDriver, DriverDMS, DevMode, EnablePDEV
// with GetPDEVAdjustment, ResetPDEV in the middle of a job, DisablePDEV).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "qvplatform/Spooler.h"
#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/SamplePrinter.h"
#include "win/printoem.h"
#include "windows.h"

namespace {

// Two routes lead to the plug-in here: some tests call the module's exports themselves and hold a
// bare object from its class factory, others open a PrintDevice on the sample printer and inspect
// what the device built with the plug-in. The fixture loads the module and looks up both exports
// before a test body runs, so a test can ask whether objects are still alive. Tests that alter the
// configuration file or the host settings do so before opening the device, since the results they
// check depend on it. Job state is set and read directly in the RenderPdev record behind the
// device; a successful reset replaces that record, so its pointer must be fetched again.
constexpr char16_t kSamplePrinter[] = u"QV Sample";

// The core's driver services, writing at most `room` bytes of each band.
class ShortWriteServices final : public IPrintOemDriverUni {
public:
    explicit ShortWriteServices(DWORD room) : room_(room) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // A refused interface leaves *ppv as it was; only the two identities this object really
        // has are handed out.
        if (riid != IID_IUnknown && riid != IID_IPrintOemDriverUni) return E_NOINTERFACE;
        *ppv = static_cast<IPrintOemDriverUni*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Release only counts and does not delete, because the test keeps this object on its stack.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    // A short write still returns S_OK and shows only in *pdwResult, so the caller has to compare
    // that count with the size it asked for. With a room of 6, a band of 4 bytes reports 4 and a
    // band of 10 reports 6.
    HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ, PVOID, DWORD cbSize, DWORD* pdwResult) override
    {
        *pdwResult = cbSize < room_ ? cbSize : room_;
        // Sums the accepted bytes over all calls, which also reveals whether a caller sent the
        // rest of a short band again.
        written += *pdwResult;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ, DWORD, PVOID, DWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                                            BRUSHOBJ*, POINTL*, MIX) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

    DWORD written = 0;
    // Starts at 1 for the test's own reference, so a value above 1 means somebody else still holds
    // the services.
    ULONG refs_ = 1;

private:
    // The limit applies to each call afresh; it is not used up by earlier writes.
    DWORD room_;
};

class RenderPlugInObject : public qvtest::SamplePrinterTest {
protected:
    void SetUp() override
    {
        // The host's fonts are the root's own (none here), not the machine's.
        SamplePrinterTest::SetUp();
        qvp::SetSetting("screen.systemfonts", "0");
        const std::u16string module = std::u16string(qvp::DriverFolder()) + u"\\qvrend.dll";
        module_ = LoadLibraryW(module.c_str());
        ASSERT_NE(module_, nullptr) << GetLastError();
        // The step through void (*)() avoids the warning some compilers give for a direct cast
        // between unlike function types. The pointer is called only after it has been cast to its
        // real signature.
        getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "DllGetClassObject")));
        canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "DllCanUnloadNow")));
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp stopped at a failed assertion, so the module
        // may never have been loaded. Devices held in a test body's locals are already destroyed
        // here, before their code could be unloaded.
        if (module_) FreeLibrary(module_);
    }

    // A fresh plug-in object; the caller releases it.
    IPrintOemUni3* NewObject()
    {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        if (!factory) return nullptr;
        IPrintOemUni3* object = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni3, reinterpret_cast<void**>(&object)), S_OK);
        // The object has to outlive the factory that made it, so the factory's reference can go at
        // once.
        factory->Release();
        return object;
    }

    // Returns null on failure, with the reason in *error. The device belongs to the caller, and
    // letting it go out of scope closes it.
    std::unique_ptr<qvp::PrintDevice> OpenSample(std::string* error)
    {
        qvp::PrintDeviceOptions options;
        options.printer = kSamplePrinter;
        options.spool = false;
        return qvp::PrintDevice::Open(options, error);
    }

    static Qvrend::RenderPdev* RecordOf(qvp::PrintDevice& device)
    {
        // pdevOEM is an untyped pointer, so the cast relies on the plug-in having stored a
        // COemPDEVUni there. The record is borrowed from the device and must not be kept across a
        // successful Reset.
        auto* pdev = static_cast<Qvrend::COemPDEVUni*>(device.DevObj()->pdevOEM);
        return pdev ? pdev->GetRenderPdev() : nullptr;
    }

    HMODULE module_ = nullptr;
    LPFNGETCLASSOBJECT getClassObject_ = nullptr;
    LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
};

TEST_F(RenderPlugInObject, TheClassFactoryServesTheRenderingClassAndCountsWhatIsAlive)
{
    // The non-null start value makes the later null check meaningful: it passes only if the
    // refused call cleared the pointer itself.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(getClassObject_(IID_IPrintOemUni3, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // Any non-null outer object asks for aggregation; the factory is simply an IUnknown at hand.
    IUnknown* outer = factory;
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    // An interface the object does not offer destroys it again: nothing stays alive.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    // The factory is still held here and yet the module may unload, so a held factory does not
    // count as a living object.
    EXPECT_EQ(canUnloadNow_(), S_OK);

    IPrintOemUni3* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni3, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    // Reaching zero on the first Release also proves that the refused QueryInterface above took no
    // reference.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_OK);
    // A server lock keeps the module loaded in the same way as a living object, but with no object
    // present.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_OK);
    factory->Release();
}

TEST_F(RenderPlugInObject, GetInfoAnswersThreeModesAndRefusesTheOthers)
{
    IPrintOemUni3* object = NewObject();
    ASSERT_NE(object, nullptr);
    struct Case {
        DWORD mode;
        DWORD size;
        HRESULT result;
        DWORD value;
        DWORD needed;
        DWORD error;
    } cases[] = {
        {OEMGI_GETSIGNATURE, 4, S_OK, 0x51565046, 4, 0},
        {OEMGI_GETVERSION, 4, S_OK, 0x69060000, 4, 0},
        {OEMGI_GETREQUESTEDHELPERINTERFACES, 4, S_OK, OEMPUBLISH_IPRINTCOREHELPER, 4, 0},
        {OEMGI_GETINTERFACEVERSION, 4, E_FAIL, 0xAAAA, 0xBBBB, ERROR_INVALID_PARAMETER},
        {OEMGI_GETPUBLISHERINFO, 4, E_FAIL, 0xAAAA, 0, ERROR_NOT_SUPPORTED},
        {OEMGI_GETSIGNATURE, 3, E_FAIL, 0xAAAA, 4, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const Case& c : cases) {
        // Two distinct start values show which outputs a call wrote. A refused mode leaves the
        // value at 0xAAAA; the needed size stays 0xBBBB for the interface version, becomes 0 for
        // the publisher info and 4 for the buffer of 3 bytes.
        DWORD value = 0xAAAA, needed = 0xBBBB;
        // Clears the code left by the previous case, so that an expected error must come from this
        // call.
        SetLastError(0);
        EXPECT_EQ(object->GetInfo(c.mode, &value, c.size, &needed), c.result) << c.mode;
        EXPECT_EQ(value, c.value) << c.mode;
        EXPECT_EQ(needed, c.needed) << c.mode;
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error) << c.mode;
        }
    }
    DWORD value = 0;
    // The needed-size pointer is mandatory: without it the call fails even for a mode and a buffer
    // that are otherwise accepted.
    EXPECT_EQ(object->GetInfo(OEMGI_GETSIGNATURE, &value, 4, nullptr), E_FAIL);
    EXPECT_EQ(object->GetImplementedMethod(const_cast<PSTR>("ImageProcessing")), S_FALSE);
    object->Release();
}

TEST_F(RenderPlugInObject, FilterGraphicsReportsShortWritesAndNeedsTheDriverServices)
{
    IPrintOemUni3* object = NewObject();
    ASSERT_NE(object, nullptr);
    BYTE band[10] = {};
    DEVOBJ devobj{};
    // Never published: nothing to write through.
    EXPECT_EQ(object->FilterGraphics(&devobj, band, sizeof band), E_FAIL);
    ShortWriteServices services(6);
    ASSERT_EQ(object->PublishDriverInterface(&services), S_OK);
    EXPECT_EQ(object->FilterGraphics(&devobj, band, 4), S_OK);
    EXPECT_EQ(object->FilterGraphics(&devobj, band, sizeof band), S_FALSE);
    // 4 bytes from the first band and 6 of the second make 10. Had the plug-in sent the missing 4
    // bytes again, the sum would be 14.
    EXPECT_EQ(services.written, 10u);
    // DisableDriver gives the services up.
    EXPECT_EQ(object->DisableDriver(), S_OK);
    // Back at the test's own reference: what the plug-in took when the services were published has
    // been returned.
    EXPECT_EQ(services.refs_, 1u);
    EXPECT_EQ(object->FilterGraphics(&devobj, band, 4), E_FAIL);
    object->Release();
}

TEST_F(RenderPlugInObject, TheCoreFlowOverTheSamplePrinter)
{
    std::string error;
    auto device = OpenSample(&error);
    ASSERT_NE(device, nullptr) << error;
    // Borrowed from the device, so it is not released here and is valid only while the device
    // lives.
    IPrintOemUni3* object = device->PlugIn();

    DRVENABLEDATA table{};
    ASSERT_EQ(object->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof table, &table), S_OK);
    EXPECT_EQ(table.iDriverVersion, 0x10000u);
    EXPECT_EQ(table.c, 21u);
    // The sample's "TransparentProcessMethod" is "Type2": both blending flags on the standard set.
    EXPECT_EQ(device->HookFlags(), 0x1A4EBu);
    DWORD flags = 0, needed = 0;
    // Three bytes cannot hold the DWORD of flags. The call fails, but still reports the 4 bytes it
    // needs.
    EXPECT_EQ(object->DriverDMS(device->DevObj(), &flags, 3, &needed), E_NOTIMPL);
    EXPECT_EQ(needed, 4u);

    // The core's surface is the printable area that GDIINFO carries.
    const GDIINFO& gdi = device->GdiInfo();
    EXPECT_EQ(device->PageSize().cx, static_cast<LONG>(gdi.ulHorzRes));
    EXPECT_EQ(device->PageSize().cy, static_cast<LONG>(gdi.ulVertRes));
    EXPECT_EQ(device->PrintableOffset().x, gdi.ptlPhysOffset.x);
    EXPECT_EQ(device->PrintableOffset().y, gdi.ptlPhysOffset.y);
    EXPECT_EQ(device->PaperSize().cx, gdi.szlPhysSize.cx);
    // Letter at 600 dpi: 8.5 x 11 inches.
    EXPECT_EQ(gdi.szlPhysSize.cx, 5100);
    EXPECT_EQ(gdi.szlPhysSize.cy, 6600);

    // GetPDEVAdjustment as the core asks it, on the enabled PDEV: a buffer that holds the sizes already is
    // left alone, a short one is refused, another type is not answered.
    LONG sizes[4] = {gdi.szlPhysSize.cx, gdi.szlPhysSize.cy, static_cast<LONG>(gdi.ulHorzRes),
                     static_cast<LONG>(gdi.ulVertRes)};
    // 7 is neither TRUE nor FALSE, so finding it unchanged proves that the call did not write the
    // flag.
    BOOL done = 7;
    EXPECT_EQ(object->GetPDEVAdjustment(device->DevObj(), 8, sizes, sizeof sizes, &done), S_OK);
    EXPECT_EQ(done, 7);
    EXPECT_EQ(object->GetPDEVAdjustment(device->DevObj(), 16, sizes, sizeof sizes, &done), S_OK);
    EXPECT_EQ(done, 7);
    EXPECT_EQ(object->GetPDEVAdjustment(device->DevObj(), 4, sizes, sizeof sizes, &done), S_FALSE);
    // 12 bytes hold three LONGs, one fewer than the four that the sizes take.
    EXPECT_EQ(object->GetPDEVAdjustment(device->DevObj(), 8, sizes, 12, &done), E_INVALIDARG);
    LONG zero[4] = {};
    EXPECT_EQ(object->GetPDEVAdjustment(device->DevObj(), 8, zero, sizeof zero, &done), S_OK);
    EXPECT_EQ(done, TRUE);
    // Type 8 fills in the printable size, elements 2 and 3, and leaves the paper width at 0
    // although it is too small as well.
    EXPECT_EQ(zero[0], 0);
    EXPECT_EQ(zero[2], static_cast<LONG>(gdi.ulHorzRes));
    EXPECT_EQ(zero[3], static_cast<LONG>(gdi.ulVertRes));

    // A document of the sample printer starts; the application's abort ends it cleanly.
    EXPECT_TRUE(device->StartDoc(u"Report", &error)) << error;
    // An aborted document may end with either result, but a failure has to come with its text.
    EXPECT_TRUE(device->EndDoc(/*abort=*/true, &error) || !error.empty());
}

TEST_F(RenderPlugInObject, TheHostTheConfigurationNamesGetsTheWideTable)
{
    const std::string cfg = qvp::MapPath(std::u16string(qvp::DriverFolder()) + u"\\qvsample.cfg");
    std::string text;
    {
        std::ifstream in(cfg);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = text.find(";WideHookTableHost=qvhost.exe");
    ASSERT_NE(at, std::string::npos);
    // Removing the leading semicolon turns the commented-out line into an active setting.
    text.erase(at, 1);
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before the device is opened.
    std::ofstream(cfg, std::ios::trunc) << text;
    // The program name in this command line is the one the configuration line names, which selects
    // the wide table.
    qvp::SetSetting("process.command-line", "C:\\Tools\\qvhost.exe plugin");
    std::string error;
    auto device = OpenSample(&error);
    ASSERT_NE(device, nullptr) << error;
    DRVENABLEDATA table{};
    ASSERT_EQ(device->PlugIn()->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof table, &table), S_OK);
    // Four entries more than the 21 of the standard table.
    EXPECT_EQ(table.c, 25u);
    EXPECT_EQ(table.pdrvfn[3].iFunc, static_cast<ULONG>(INDEX_DrvDitherColor));
    // Keeps each flag of the standard 0x1A4EB and adds three bits: 0x1A4EB | 0x20104 = 0x3A5EF.
    EXPECT_EQ(device->HookFlags(), 0x3A5EFu);
    // The engine's fallbacks of the wide table are reachable through the core's table.
    EXPECT_NE(device->Hook(INDEX_DrvPlgBlt), nullptr);
}

TEST_F(RenderPlugInObject, TheDriversLogSectionTracesThePdevAndItsHooks)
{
    const std::string cfg = qvp::MapPath(std::u16string(qvp::DriverFolder()) + u"\\qvsample.cfg");
    std::string text;
    {
        std::ifstream in(cfg);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = text.find("[LOG]\nLog=0\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 13, "[LOG]\nLog=0x10003\nLOGOUT.DDMID=0x0105\n");
    std::ofstream(cfg, std::ios::trunc) << text;
    {
        std::string error;
        // The inner scope destroys the device before the log is read; the DrvDisablePDEV and
        // DrvDisableDriver lines expected below depend on that.
        auto device = OpenSample(&error);
        ASSERT_NE(device, nullptr) << error;
        EXPECT_TRUE(device->StartDoc(u"Report", &error)) << error;
        device->EndDoc(/*abort=*/true, &error);
    }
    std::ifstream in(root_.Path() + "/drive_c/DEBUG_LOG/WIN2000/DDI_UM_TRACE_LOG.txt");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // EnablePDEV reads the settings before its entry line; its dump lists the LOGOUT item.
    EXPECT_NE(trace.find("IN <<DrvEnablePDEV\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<OUTPUT DEVMODE>\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\n[0x0105] = ["), std::string::npos) << trace;
    // One string spans both lines, so it also checks that nothing was logged between entering and
    // leaving DrvStartDoc.
    EXPECT_NE(trace.find("IN <<DrvStartDoc\nOUT>>DrvStartDoc RetValue = 1\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("OUT>>DrvDisablePDEV\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("OUT>>DrvDisableDriver\n"), std::string::npos) << trace;
}

TEST_F(RenderPlugInObject, ResetMovesTheJobOfTheOldRecordToTheNewOne)
{
    std::string error;
    auto device = OpenSample(&error);
    ASSERT_NE(device, nullptr) << error;
    Qvrend::RenderPdev* old = RecordOf(*device);
    ASSERT_TRUE(Qvrend::IsValidRenderPdev(old));
    // A job between two pages, as a started document leaves it.
    old->stateFlags |= Qvrend::kStateDocumentStarted;
    old->jobFlags = Qvrend::kJobStarted;
    old->sheetCount = 3;
    old->physicalPageCount = 2;
    // sizeof counts bytes and includes the terminator: seven char16_t make 14 bytes.
    std::memcpy(old->documentName, u"Report", sizeof u"Report");

    const DEVMODEW* dm = device->Devmode();
    // The DEVMODE is dmSize public bytes followed by dmDriverExtra private ones, and both parts
    // are copied. The copy does not depend on the device's own DEVMODE, so it can serve both
    // resets.
    std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(dm),
                              reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
    ASSERT_TRUE(
        device->Reset(reinterpret_cast<const DEVMODEW*>(devmode.data()), static_cast<DWORD>(devmode.size()), &error))
        << error;
    Qvrend::RenderPdev* fresh = RecordOf(*device);
    ASSERT_TRUE(Qvrend::IsValidRenderPdev(fresh));
    // Only the addresses are compared; the old record is not read once the reset has succeeded.
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->sheetCount, 3u);
    EXPECT_EQ(fresh->physicalPageCount, 2);
    EXPECT_EQ(std::u16string(fresh->documentName), u"Report");
    EXPECT_TRUE(fresh->stateFlags & Qvrend::kStateJobTakenOver);
    EXPECT_TRUE(fresh->jobFlags & Qvrend::kJobResetOnto);

    // In the middle of a page the job does not move: the reset fails and the PDEV stays.
    fresh->jobFlags |= Qvrend::kJobPageOpen;
    EXPECT_FALSE(
        device->Reset(reinterpret_cast<const DEVMODEW*>(devmode.data()), static_cast<DWORD>(devmode.size()), &error));
    // The refused reset must leave the very same record in place, not an equal copy.
    EXPECT_EQ(RecordOf(*device), fresh);
    // Takes back the flag set by hand, so that the device does not close with a page marked open.
    fresh->jobFlags &= ~Qvrend::kJobPageOpen;
}

TEST_F(RenderPlugInObject, PdevsComeAndGoWithoutLeftovers)
{
    // Each device enables and disables a PDEV (and the surface-size runs before it); the leak checks of the
    // sanitizer and of the test program's handle count see what stays.
    for (int i = 0; i < 3; ++i) {
        std::string error;
        auto device = OpenSample(&error);
        // The device is destroyed at the end of each round, so the three devices follow one
        // another and never overlap.
        ASSERT_NE(device, nullptr) << error;
    }
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

}  // namespace

namespace {

// The orientation the render side reads for the next page (its setting item 7: 1 portrait, 2 landscape).
uint32_t RenderOrientation(qvp::PrintDevice& device)
{
    auto* pdev = static_cast<Qvrend::COemPDEVUni*>(device.DevObj()->pdevOEM);
    // Without a plug-in PDEV the answer is 0, which is neither orientation, so a comparison fails
    // instead of passing by chance.
    return pdev ? Qvrend::GetSettingNumber(pdev->GetRenderPdev(), 7, Qvrend::kDdmInt16, 2) : 0;
}

}  // namespace

TEST_F(RenderPlugInObject, AResetThatTurnsOnlyThePublicOrientationTurnsTheNextPage)
{
    std::string error;
    auto device = OpenSample(&error);
    ASSERT_NE(device, nullptr) << error;
    // The sample starts in portrait, which is why the loop takes landscape first: each round then
    // asks for a real turn, 1 to 2 and back to 1.
    EXPECT_EQ(RenderOrientation(*device), 1u);

    // The application's DEVMODE with dmOrientation alone changed: its private parts still say what they said.
    for (const short orientation : {DMORIENT_LANDSCAPE, DMORIENT_PORTRAIT}) {
        SCOPED_TRACE(orientation);
        // Read anew in each round, so the second one starts from the landscape DEVMODE that the
        // first reset left behind.
        const DEVMODEW* dm = device->Devmode();
        std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(dm),
                                  reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
        auto* changed = reinterpret_cast<DEVMODEW*>(devmode.data());
        changed->dmOrientation = orientation;
        // A DEVMODE member counts only when its bit in dmFields is set, so the new orientation
        // needs its flag.
        changed->dmFields |= DM_ORIENTATION;
        ASSERT_TRUE(device->Reset(changed, static_cast<DWORD>(devmode.size()), &error)) << error;
        EXPECT_EQ(device->Devmode()->dmOrientation, orientation);
        const bool landscape = orientation == DMORIENT_LANDSCAPE;
        EXPECT_EQ(RenderOrientation(*device), landscape ? 2u : 1u);
        // The page's paper record is turned for landscape.
        Qvrend::RenderPdev* record = RecordOf(*device);
        // The record is fetched after the reset and checked before its paper is read, since the
        // reset has replaced the earlier one.
        ASSERT_TRUE(Qvrend::IsValidRenderPdev(record));
        EXPECT_EQ(record->inputPaper.turned, landscape ? 1 : 0);
    }
}
