// The PDEV's life: the device records GDIINFO and DEVINFO over the record's papers and settings, the job's
// specification version and the escape overrides of a new record, the decisions of the spooler's bridge
// process, and EnablePDEV, GetPDEVAdjustment, ResetPDEV and DisablePDEV over the sample printer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/settings/OemDevmode.h"
#include "host/model/SwbProduct.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Spooler.h"
#include "render/description/DescriptionData.h"
#include "render/description/DescriptionReader.h"
#include "render/items/StreamVersion.h"
#include "render/paper/PaperRecords.h"
#include "render/pdev/EscapeOverrides.h"
#include "render/pdev/PdevLifecycle.h"
#include "render/stream/PdlOutputStream.h"
#include "render/support/ModuleFiles.h"
#include "support/PaperRecordFixture.h"
#include "support/SamplePrinter.h"
#include "support/SwbProductFixture.h"
#include "windows.h"

namespace {

// The records over the fixture's papers with the render settings loaded: the input paper is A4 with its
// spooler form, printable 2000 x 2800 tenths of a millimetre at (30, 20) on a paper of 2100 x 2970.
class DeviceRecords : public qvtest::PaperRecordTest {
protected:
    void SetUp() override
    {
        PaperRecordTest::SetUp();
        record_->descriptionData = OpenDescriptionData(printer_);
        ASSERT_NE(record_->descriptionData, nullptr);
        record_->dddFile = record_->descriptionData->ddd;
        record_->cddFile = record_->descriptionData->cdd;
        ASSERT_EQ(Qvrend::LoadRenderSettings(record_, nullptr), 1);
    }
    void TearDown() override
    {
        Qvrend::SetDeviceFontHooks({});
        PaperRecordTest::TearDown();
    }
    // Settings changed after the record was made reach it through a fresh item cache.
    void Set(Qvpf::DDMID id, int value)
    {
        manager_.values[id] = value;
        Qvrend::ResetDdmCache(record_, /*fill=*/false);
    }
    GDIINFO Gdi()
    {
        GDIINFO info{};
        EXPECT_EQ(Qvrend::FillGdiInfo(record_, nullptr, sizeof info, &info), 1);
        return info;
    }
};

TEST_F(DeviceRecords, GdiInfoCarriesThePrintableAreaInDots)
{
    const GDIINFO info = Gdi();
    EXPECT_EQ(info.ulVersion, 0x400u);
    EXPECT_EQ(info.ulTechnology, 2u);
    // 2000 x 600 = 1,200,000 = 4724 x 254 + 104, and 104 x 10 / 254 = 4: no increment.
    EXPECT_EQ(info.ulHorzRes, 4724u);
    // 2800 x 600 = 6614 x 254 + 44.
    EXPECT_EQ(info.ulVertRes, 6614u);
    // 30 x 600 = 70 x 254 + 220 (220 x 10 / 254 = 8: one more); 20 x 600 = 47 x 254 + 62.
    EXPECT_EQ(info.ptlPhysOffset.x, 71);
    EXPECT_EQ(info.ptlPhysOffset.y, 47);
    // 2100 x 600 = 4960 x 254 + 160; 2970 x 600 = 7015 x 254 + 190.
    EXPECT_EQ(info.szlPhysSize.cx, 4961);
    EXPECT_EQ(info.szlPhysSize.cy, 7016);
    EXPECT_EQ(info.ulHorzSize, 200u);
    EXPECT_EQ(info.ulVertSize, 280u);
    EXPECT_EQ(info.ulLogPixelsX, 600u);
    EXPECT_EQ(info.ulAspectX, 600u);
    EXPECT_EQ(info.ulAspectXY, 848u);
    EXPECT_EQ(info.denStyleStep, 24);
    EXPECT_EQ(info.flTextCaps, 0x19F7u);
    EXPECT_EQ(info.ciDevice.Red.x, 6380);
    EXPECT_EQ(info.ciDevice.MagentaInYellowDye, 10000);
    EXPECT_EQ(info.flHTFlags, 2u);
    // The copy count and the escape overrides of the new record.
    EXPECT_EQ(record_->copyCount, 1);
    EXPECT_EQ(record_->escapeOverrides.nupOverride, -1);
    EXPECT_EQ(record_->escapeOverrides.pageColorMode, 0xFFFF);
}

TEST_F(DeviceRecords, HalftonePatternSizeFollowsTheResolution)
{
    const struct {
        int resolution;
        ULONG pattern;
        ULONG aspect;
    } cases[] = {{2400, 15, 2400},
                 {1800, 13, 1800},
                 {1200, 11, 1200},
                 {900, 9, 900},
                 {600, 7, 600},
                 {400, 7, 400},
                 {399, 5, 399},
                 {180, 5, 180},
                 {179, 3, 179},
                 {150, 3, 150},
                 // A resolution of 0 counts as 600 rather than dividing by it.
                 {0, 7, 600}};
    for (const auto& c : cases) {
        Set(20, c.resolution);
        const GDIINFO info = Gdi();
        EXPECT_EQ(info.ulHTPatternSize, c.pattern) << c.resolution;
        EXPECT_EQ(info.ulAspectX, c.aspect) << c.resolution;
        EXPECT_EQ(info.denStyleStep, static_cast<LONG>(c.aspect / 25)) << c.resolution;
    }
}

TEST_F(DeviceRecords, MillimetreSizesUseTheScale)
{
    const struct {
        int flags, scale;
        ULONG width;
    } cases[] = {
        {0x10, 50, 400},
        {0x10, 30, 667},  // 20000 / 30 = 666, remainder 20: 200 / 30 = 6 rounds up
        {0x10, 0, 200},   // a scale of 0 counts as 100
        {0, 50, 200},     // without bit 0x10 the scale does not apply
    };
    for (const auto& c : cases) {
        manager_.values[11] = c.scale;
        Set(6, c.flags);
        EXPECT_EQ(Gdi().ulHorzSize, c.width) << c.flags << " " << c.scale;
    }
    // The logical resolution takes the scale too.
    manager_.values[11] = 50;
    Set(6, 0x10);
    ASSERT_EQ(Qvrend::LoadRenderSettings(record_, nullptr), 1);
    EXPECT_EQ(record_->logicalResolution, 300u);
}

TEST_F(DeviceRecords, ColourSettingsChooseBitsAndHalftoneFormat)
{
    const struct {
        int kind, full, halftone;
        ULONG bits, colors, format;
    } cases[] = {{2, 1, 0, 24, 0xFFFFFF, 2}, {2, 0, 0, 24, 16, 2}, {2, 1, 1, 24, 0xFFFFFF, 0}, {1, 1, 0, 1, 2, 0}};
    for (const auto& c : cases) {
        manager_.values[464] = c.full;
        manager_.values[270] = c.halftone;
        Set(15, c.kind);
        const GDIINFO info = Gdi();
        EXPECT_EQ(info.cBitsPixel, c.bits) << c.kind;
        EXPECT_EQ(info.ulNumColors, c.colors) << c.kind;
        EXPECT_EQ(info.ulHTOutputFormat, c.format) << c.kind;
    }
}

TEST_F(DeviceRecords, OnlyTheGivenBytesOfTheRecordsAreCopied)
{
    const GDIINFO full = Gdi();
    GDIINFO part;
    std::memset(&part, 0xAB, sizeof part);
    ASSERT_EQ(Qvrend::FillGdiInfo(record_, nullptr, 100, &part), 1);
    EXPECT_EQ(std::memcmp(&part, &full, 100), 0);
    const auto* bytes = reinterpret_cast<const BYTE*>(&part);
    for (size_t i = 100; i < sizeof part; ++i) ASSERT_EQ(bytes[i], 0xAB) << i;

    DEVINFO dev;
    std::memset(&dev, 0xCD, sizeof dev);
    ASSERT_EQ(Qvrend::FillDevInfo(record_, 4, &dev), 1);
    EXPECT_EQ(dev.flGraphicsCaps, 0x211Fu);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&dev)[4], 0xCD);
}

// Device-font functions a test installs in place of the device-font code.
ULONG g_lifecyclePublishedFonts = 0;
bool g_lifecycleDefaultFontWorks = true;
ULONG LifecyclePublishedCount(const Qvrend::RenderPdev*) { return g_lifecyclePublishedFonts; }
BOOL LifecycleDefaultLogfont(Qvrend::RenderPdev*, LOGFONTW* font)
{
    if (!g_lifecycleDefaultFontWorks) return FALSE;
    *font = {};
    font->lfHeight = 42;
    font->lfCharSet = 128;
    font->lfPitchAndFamily = 0x11;
    std::memcpy(font->lfFaceName, u"Device Mincho", sizeof u"Device Mincho");
    return TRUE;
}

TEST_F(DeviceRecords, DevInfoCapabilitiesFontsAndPalette)
{
    DEVINFO dev{};
    ASSERT_EQ(Qvrend::FillDevInfo(record_, sizeof dev, &dev), 1);
    EXPECT_EQ(dev.flGraphicsCaps, 0x211Fu);
    EXPECT_EQ(dev.cFonts, 0u);
    EXPECT_EQ(dev.lfDefaultFont.lfFaceName[0], 0);
    EXPECT_EQ(dev.iDitherFormat, 5u);
    ASSERT_NE(dev.hpalDefault, nullptr);
    const HPALETTE first = dev.hpalDefault;

    Set(1333, 1);
    Qvrend::SetDeviceFontHooks({nullptr, LifecyclePublishedCount, LifecycleDefaultLogfont, nullptr});
    g_lifecyclePublishedFonts = 3;
    ASSERT_EQ(Qvrend::FillDevInfo(record_, sizeof dev, &dev), 1);
    EXPECT_EQ(dev.flGraphicsCaps, 0x11Fu);
    EXPECT_EQ(dev.cFonts, 3u);
    EXPECT_EQ(std::u16string(dev.lfDefaultFont.lfFaceName), u"Device Mincho");
    EXPECT_EQ(std::u16string(dev.lfAnsiVarFont.lfFaceName), u"Helvetica");
    EXPECT_EQ(dev.lfAnsiVarFont.lfHeight, 42);
    EXPECT_EQ(dev.lfAnsiVarFont.lfCharSet, 0);
    EXPECT_EQ(dev.lfAnsiVarFont.lfPitchAndFamily, 0x22);
    EXPECT_EQ(std::u16string(dev.lfAnsiFixFont.lfFaceName), u"Courier");
    EXPECT_EQ(dev.lfAnsiFixFont.lfPitchAndFamily, 0x31);
    // The earlier palette was deleted when the new one was made: its handle is stale, unless the new palette
    // took over the freed address (which shows the deletion as well).
    if (dev.hpalDefault != first) {
        EXPECT_FALSE(EngDeletePalette(first));
    }

    // Device fonts switched off by the settings are not counted; a default font that cannot be made fails.
    Set(292, 1);
    ASSERT_EQ(Qvrend::FillDevInfo(record_, sizeof dev, &dev), 1);
    EXPECT_EQ(dev.cFonts, 0u);
    Set(292, 0);
    Set(1343, 1);
    ASSERT_EQ(Qvrend::FillDevInfo(record_, sizeof dev, &dev), 1);
    EXPECT_EQ(dev.cFonts, 0u);
    g_lifecycleDefaultFontWorks = false;
    EXPECT_EQ(Qvrend::FillDevInfo(record_, sizeof dev, &dev), 0);
    g_lifecycleDefaultFontWorks = true;
    g_lifecyclePublishedFonts = 0;
}

TEST_F(DeviceRecords, SpecVersionClampsRealValuesAndDefaultsTheUnavailableOne)
{
    const struct {
        uint8_t colorKind;  // the model variant: 1 monochrome, 2 colour
        int value;
        uint32_t version;
    } cases[] = {
        {2, -1, 0x01020008},  // "not set": the colour variant's default, not the newest version
        {1, -1, 0x01010904},  // and the monochrome variant's
        {2, 0x01020019, 0x01020018}, {2, 0x01010500, 0x01010501},
        {2, 0x01010904, 0x01010904}, {2, 0x7FFFFFFF, 0x01020018},
    };
    for (const auto& c : cases) {
        record_->colorDeviceKind = c.colorKind;
        Set(8205, c.value);
        EXPECT_EQ(Qvrend::GetSpecVersion(record_), c.version) << std::hex << c.value;
    }
    // An item the manager cannot answer at all takes the variant's default as well.
    manager_.values.erase(8205);
    record_->colorDeviceKind = 1;
    Qvrend::ResetDdmCache(record_, false);
    EXPECT_EQ(Qvrend::GetSpecVersion(record_), 0x01010904u);
    EXPECT_EQ(Qvrend::GetSpecVersion(nullptr), 0x01010501u);
}

TEST_F(DeviceRecords, EscapeOverridesOfANewRecord)
{
    manager_.globals["*RMColorDevice:"] = "COLOR";
    manager_.values[4103] = 5;
    manager_.values[8205] = 0x01010904;
    Set(1332, 1);
    ASSERT_EQ(Qvrend::ResetEscapeOverrides(record_), 0);
    const Qvrend::EscapeOverrideBlock& b = record_->escapeOverrides;
    EXPECT_EQ(b.capabilityVersion, 0x01010904u);
    EXPECT_EQ(b.layoutCapability, 5u);
    EXPECT_EQ(b.colorDevice, 1u);
    EXPECT_EQ(b.privateGateOpen, 0u);
    for (int16_t o : {b.nupOverride, b.imageOrderOverride, b.nupOrientationOverride, b.layoutKindOverride,
                      b.nupOptionOverride, b.pageLayoutOverride})
        EXPECT_EQ(o, -1);
    // Private functions off: a version below every capability row. No colour device kind: -1.
    manager_.globals.erase("*RMColorDevice:");
    Set(1332, 0);
    EXPECT_EQ(Qvrend::ResetEscapeOverrides(record_), -1);
    EXPECT_EQ(b.capabilityVersion, 0x01010101u);
    EXPECT_EQ(b.colorDevice, 0u);
    EXPECT_EQ(Qvrend::ResetEscapeOverrides(nullptr), -1);
}

// The decisions of the spooler's bridge process over a PDEV of the fixture's printer, with the
// security-marking product installed and told the printer's driver.
class BridgeDecisions : public qvtest::PaperRecordTest {
protected:
    void SetUp() override
    {
        PaperRecordTest::SetUp();
        qvtest::SwbProduct::Install();
        std::string error;
        ASSERT_TRUE(qvhost::RegisterSwbDriver("Paper Driver", &error)) << error;
        qvp::SetSetting("process.command-line", "C:\\Windows\\splwow64.exe 8192");
    }
    void TearDown() override
    {
        qvp::ClearMessageBoxLog();
        PaperRecordTest::TearDown();
    }
    // The writes the decisions make for the settings on the printer.
    std::vector<std::string> Decide(HANDLE printer, const std::map<std::string, std::string>& settings,
                                    bool interaction)
    {
        manager_.options = settings;
        manager_.writes.clear();
        if (interaction) manager_.globals["*CapSupport_ENABLE_SWB_INTERACTION:"] = "True";
        else manager_.globals.erase("*CapSupport_ENABLE_SWB_INTERACTION:");
        Qvrend::COemPDEVUni pdev(printer, nullptr);
        pdev.AttachDataManager(&manager_);
        Qvrend::ApplyBridgeProcessDecisions(&pdev);
        return manager_.writes;
    }
};

TEST_F(BridgeDecisions, MetafileSpoolingAndSecurityMarking)
{
    using Writes = std::vector<std::string>;
    const std::string spool = "MetafileSpool=True";
    const struct {
        const char* what;
        std::map<std::string, std::string> settings;
        bool interaction;
        Writes writes;
    } cases[] = {
        {"watermark", {{"wmName", "Draft"}}, false, {spool}},
        {"header and footer", {{"HFDateToPrint", "On"}}, false, {spool}},
        {"marking with interaction", {{"PDLKind", "RKQ"}, {"Sealweave", "On"}}, true, {spool}},
        {"marking without interaction", {{"PDLKind", "RKQ"}, {"Sealweave", "On"}}, false, {"Sealweave=Off"}},
        {"marking under another PDL", {{"PDLKind", "PCL"}, {"Sealweave", "On"}}, true, {}},
        {"marking off", {{"PDLKind", "RKQ"}, {"Sealweave", "Off"}}, true, {}},
        {"nothing set", {{"wmName", ""}, {"HFDateToPrint", "Off"}}, true, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Decide(printer_, c.settings, c.interaction), c.writes) << c.what;

    // Outside the bridge process nothing is decided.
    qvp::SetSetting("process.command-line", "C:\\Apps\\editor.exe");
    EXPECT_EQ(Decide(printer_, {{"wmName", "Draft"}}, false), Writes{});
}

TEST_F(BridgeDecisions, NothingForARawOnlyPrinter)
{
    std::u16string name = u"Raw Printer", driver = u"Paper Driver", port = u"C:\\raw.prn";
    PRINTER_INFO_2W p{};
    p.pPrinterName = name.data();
    p.pDriverName = driver.data();
    p.pPortName = port.data();
    p.Attributes = PRINTER_ATTRIBUTE_RAW_ONLY;
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(added, nullptr) << GetLastError();
    EXPECT_TRUE(Qvrend::IsRawOnlyPrinter(added));
    EXPECT_FALSE(Qvrend::IsRawOnlyPrinter(printer_));
    EXPECT_FALSE(Qvrend::IsRawOnlyPrinter(nullptr));
    EXPECT_EQ(Decide(added, {{"wmName", "Draft"}}, true), std::vector<std::string>{});
    EXPECT_EQ(Decide(added, {{"PDLKind", "RKQ"}, {"Sealweave", "On"}}, false), std::vector<std::string>{});
    ClosePrinter(added);
}

TEST_F(BridgeDecisions, TheApplicationsColourIsKeptOnlyWhenItMayChooseIt)
{
    Qvrend::COemPDEVUni pdev(printer_, nullptr);
    pdev.AttachDataManager(&manager_);
    manager_.options = {{"ApplicationSpecifyDmColor", "Off"}, {"OutputColor", "Mono"}};
    Qvrend::ApplyApplicationColor(&pdev);
    EXPECT_EQ(pdev.applicationColor, "");
    manager_.options["ApplicationSpecifyDmColor"] = "On";
    Qvrend::ApplyApplicationColor(&pdev);
    EXPECT_EQ(pdev.applicationColor, "Mono");
    Qvrend::ApplyApplicationColor(nullptr);
}

// EnablePDEV and the calls after it over the installed sample printer, with the Unidrv core's helper and
// DEVMODE as the core hands them over.
class SamplePdev : public qvtest::SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(u"QV Sample", &printer_, &defaults)) << GetLastError();
        std::string error;
        core_ = qvp::PrintCore::OpenForPrinter(printer_, nullptr, &error);
        ASSERT_NE(core_, nullptr) << error;
        helper_ = core_->CreateUniHelper();
        ASSERT_NE(helper_, nullptr);
    }
    void TearDown() override
    {
        Qvrend::SetDeviceFontHooks({});
        if (helper_) helper_->Release();
        core_.reset();
        if (printer_) ClosePrinter(printer_);
    }
    // A DEVOBJ over the core's current DEVMODE and its private part.
    DEVOBJ DevObj()
    {
        DEVOBJ d{};
        d.dwSize = sizeof d;
        d.hEngine = reinterpret_cast<HANDLE>(uintptr_t{0x1000});
        d.hPrinter = printer_;
        d.pPublicDM = core_->Devmode();
        auto part = Qvpf::FindOEMDevmode(core_->Devmode(), core_->DevmodeSize(), Qvpf::CoreKind::Unidrv);
        d.pOEMDM = part ? part->data : nullptr;
        return d;
    }
    Qvrend::COemPDEVUni* Enable(DEVOBJ* d, GDIINFO* gdi, DEVINFO* dev, Qvrend::PdevAdjustmentCache* cache = nullptr)
    {
        HSURF patterns[3] = {reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(2), reinterpret_cast<HSURF>(3)};
        auto* pdev = Qvrend::EnablePdevBody(d, const_cast<PWSTR>(u"QV Sample"), 3, patterns, sizeof *gdi, gdi,
                                            sizeof *dev, dev, nullptr, helper_, cache);
        for (HSURF p : patterns) EXPECT_EQ(p, nullptr);
        d->pdevOEM = pdev;
        return pdev;
    }

    // Two PDEVs of the sample, as the core holds them around a ResetPDEV: the old one and the new one.
    struct PdevPair {
        DEVOBJ oldObj{};
        DEVOBJ newObj{};
        GDIINFO gdi{};
        DEVINFO dev{};
        Qvrend::COemPDEVUni* oldPdev = nullptr;
        Qvrend::COemPDEVUni* newPdev = nullptr;
    };
    void EnablePair(PdevPair* p)
    {
        p->oldObj = DevObj();
        p->newObj = DevObj();
        p->oldPdev = Enable(&p->oldObj, &p->gdi, &p->dev);
        p->newPdev = Enable(&p->newObj, &p->gdi, &p->dev);
        ASSERT_NE(p->oldPdev, nullptr);
        ASSERT_NE(p->newPdev, nullptr);
    }

    HANDLE printer_ = nullptr;
    std::shared_ptr<qvp::PrintCore> core_;
    IPrintCoreHelperUni* helper_ = nullptr;
};

TEST_F(SamplePdev, EnableGivesTheCoreThePrintableAreaAndTheAdjustmentAgrees)
{
    DEVOBJ d = DevObj();
    LONG width = 0, height = 0;
    SIZEL paper{};
    Qvrend::PdevAdjustmentCache cache{};
    ASSERT_EQ(Qvrend::GetSurfaceSizeBody(&d, d.hEngine, printer_, helper_, &width, &height, &paper, &cache), 1);
    // The sample's paper under the root's locale, Letter: its spooler form (2159 x 2794 tenths of a millimetre)
    // less the description's margins of 42 on each side, at 600 dpi. 2075 x 600 = 4901 x 254 + 146 and
    // 146 x 10 / 254 = 5: one more; 2710 x 600 = 6401 x 254 + 146; the paper is 5100 x 6600 dots exactly.
    EXPECT_EQ(width, 4902);
    EXPECT_EQ(height, 6402);
    EXPECT_EQ(paper.cx, 5100);
    EXPECT_EQ(paper.cy, 6600);
    EXPECT_EQ(cache.valid, 1u);
    EXPECT_EQ(cache.printableWidth, 4902);

    GDIINFO gdi{};
    DEVINFO dev{};
    Qvrend::COemPDEVUni* pdev = Enable(&d, &gdi, &dev, &cache);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(gdi.ulHorzRes, 4902u);
    EXPECT_EQ(gdi.ulVertRes, 6402u);
    // 42 x 600 = 99 x 254 + 54.
    EXPECT_EQ(gdi.ptlPhysOffset.x, 99);
    EXPECT_EQ(gdi.ptlPhysOffset.y, 99);
    EXPECT_EQ(gdi.szlPhysSize.cx, paper.cx);
    EXPECT_EQ(gdi.szlPhysSize.cy, paper.cy);
    EXPECT_NE(dev.hpalDefault, nullptr);
    // The sizes of the adjustment served this EnablePDEV only.
    EXPECT_EQ(cache.valid, 0u);
    EXPECT_EQ(cache.printableWidth, 0);

    Qvrend::RenderPdev* record = pdev->GetRenderPdev();
    ASSERT_TRUE(Qvrend::IsValidRenderPdev(record));
    EXPECT_EQ(record->oemPdev, pdev);
    EXPECT_EQ(record->palette, dev.hpalDefault);
    EXPECT_NE(record->fontSubstitution, nullptr);
    EXPECT_STREQ(record->inputPaper.keyword, "Letter");
    EXPECT_EQ(std::u16string(record->inputPaper.formName), u"Letter");
    EXPECT_EQ(Qvrend::DisablePdevBody(&d), S_OK);
    EXPECT_EQ(d.pdevOEM, nullptr);
    // The palette went with the PDEV.
    EXPECT_FALSE(EngDeletePalette(dev.hpalDefault));
}

// The PDEV of GetPDEVAdjustment's run serves the EnablePDEV that follows over the same DEVMODE, and its settings,
// private part, public DEVMODE and device records are then those a fresh EnablePDEV gives: over the sample's
// DEVMODE and over one whose private part holds other settings. A DEVMODE changed after the run gets a fresh
// PDEV that reads the change.
TEST_F(SamplePdev, TheAdjustmentsPdevServesTheEnableThatFollowsAsAFreshOneWould)
{
    // The sample's DEVMODE with the plug-in's default part, as the core gives it after the negotiation, and one
    // whose part has the paper, resolution, duplex and smoothing moved from the defaults.
    // (The manager writes the public fields of its settings into the public DEVMODE, the core's here.)
    std::vector<BYTE> sample, changed;
    {
        const std::vector<BYTE> original(reinterpret_cast<const BYTE*>(core_->Devmode()),
                                         reinterpret_cast<const BYTE*>(core_->Devmode()) + core_->DevmodeSize());
        DEVOBJ d = DevObj();
        GDIINFO gdi{};
        DEVINFO dev{};
        Qvrend::COemPDEVUni* pdev = Enable(&d, &gdi, &dev);
        ASSERT_NE(pdev, nullptr);
        const std::vector<BYTE> defaults(pdev->GetOemDevmode(), pdev->GetOemDevmode() + pdev->GetOemDevmodeSize());
        Qvpf::CDeviceModelMgrDdm* manager = pdev->GetDdmManager();
        for (const auto& [feature, option] : std::map<std::string, std::string>{{"PaperSize", "A3"},
                                                                                {"Resolution", "300dpi"},
                                                                                {"Duplex", "DuplexShortEdge"},
                                                                                {"Smoothing", "Off"}}) {
            ASSERT_TRUE(SUCCEEDED(manager->SetOption(feature, option))) << feature;
        }
        const std::vector<BYTE> moved(pdev->GetOemDevmode(), pdev->GetOemDevmode() + pdev->GetOemDevmodeSize());
        const std::vector<BYTE> movedPublic(reinterpret_cast<const BYTE*>(core_->Devmode()),
                                            reinterpret_cast<const BYTE*>(core_->Devmode()) + core_->DevmodeSize());
        EXPECT_EQ(Qvrend::DisablePdevBody(&d), S_OK);

        // Public part, core part, then the plug-in's part.
        auto withPart = [&](const std::vector<BYTE>& from, const std::vector<BYTE>& part) {
            EXPECT_TRUE(core_->ResetDevmode(reinterpret_cast<const DEVMODEW*>(from.data()),
                                            static_cast<DWORD>(from.size()), static_cast<WORD>(part.size())));
            std::vector<BYTE> out(reinterpret_cast<const BYTE*>(core_->Devmode()),
                                  reinterpret_cast<const BYTE*>(core_->Devmode()) + core_->DevmodeSize());
            std::memcpy(out.data() + out.size() - part.size(), part.data(), part.size());
            EXPECT_TRUE(
                Qvpf::FindOEMDevmode(reinterpret_cast<DEVMODEW*>(out.data()), out.size(), Qvpf::CoreKind::Unidrv));
            return out;
        };
        changed = withPart(movedPublic, moved);
        sample = withPart(original, defaults);
    }
    ASSERT_NE(changed, sample);

    struct Made {
        std::vector<BYTE> devmode;  // the public DEVMODE the DEVOBJ points at
        DEVOBJ obj{};
        GDIINFO gdi{};
        DEVINFO dev{};
        Qvrend::COemPDEVUni* pdev = nullptr;
    };
    auto devobjOver = [&](Made* m) {
        m->obj = DevObj();
        m->obj.pPublicDM = reinterpret_cast<DEVMODEW*>(m->devmode.data());
        auto part = Qvpf::FindOEMDevmode(m->obj.pPublicDM, m->devmode.size(), Qvpf::CoreKind::Unidrv);
        m->obj.pOEMDM = part ? part->data : nullptr;
    };
    auto settingsOf = [](Qvrend::COemPDEVUni* pdev) {
        std::unique_ptr<Qvpf::SettingsSnapshot> all(pdev->GetDdmManager()->CreateSettingsSnapshot());
        return *all;
    };
    for (const std::vector<BYTE>* devmode : {&sample, &changed}) {
        SCOPED_TRACE(devmode == &sample ? "the sample's DEVMODE" : "changed settings");
        Made fresh{*devmode}, reused{*devmode};
        devobjOver(&fresh);
        devobjOver(&reused);
        fresh.pdev = Enable(&fresh.obj, &fresh.gdi, &fresh.dev);
        ASSERT_NE(fresh.pdev, nullptr);

        Qvrend::KeptSurfacePdev kept;
        Qvrend::PdevAdjustmentCache cache{};
        LONG width = 0, height = 0;
        SIZEL paper{};
        ASSERT_EQ(Qvrend::GetSurfaceSizeBody(&reused.obj, reused.obj.hEngine, printer_, helper_, &width, &height,
                                             &paper, &cache, &kept),
                  1);
        const Qvrend::COemPDEVUni* fromRun = kept.pdev.get();
        ASSERT_NE(fromRun, nullptr);
        HSURF patterns[3] = {};
        reused.pdev = Qvrend::EnablePdevBody(&reused.obj, const_cast<PWSTR>(u"QV Sample"), 3, patterns,
                                             sizeof reused.gdi, &reused.gdi, sizeof reused.dev, &reused.dev, nullptr,
                                             helper_, &cache, &kept);
        reused.obj.pdevOEM = reused.pdev;
        EXPECT_EQ(reused.pdev, fromRun);
        EXPECT_EQ(kept.pdev, nullptr);
        ASSERT_NE(reused.pdev, nullptr);

        const Qvpf::SettingsSnapshot settings = settingsOf(fresh.pdev);
        EXPECT_GT(settings.size(), 100u);
        EXPECT_EQ(settingsOf(reused.pdev), settings);
        EXPECT_EQ(settings.at("PaperSize"), devmode == &sample ? "Letter" : "A3");
        EXPECT_EQ(settings.at("Smoothing"), devmode == &sample ? "On" : "Off");
        ASSERT_EQ(reused.pdev->GetOemDevmodeSize(), fresh.pdev->GetOemDevmodeSize());
        EXPECT_EQ(std::memcmp(reused.pdev->GetOemDevmode(), fresh.pdev->GetOemDevmode(),
                              fresh.pdev->GetOemDevmodeSize()),
                  0);
        EXPECT_EQ(reused.devmode, fresh.devmode);
        EXPECT_EQ(std::memcmp(&reused.gdi, &fresh.gdi, sizeof fresh.gdi), 0);
        EXPECT_EQ(reused.gdi.ulHorzRes, static_cast<ULONG>(width));
        EXPECT_EQ(reused.dev.cFonts, fresh.dev.cFonts);
        EXPECT_EQ(reused.dev.flGraphicsCaps, fresh.dev.flGraphicsCaps);
        EXPECT_EQ(reused.pdev->applicationColor, fresh.pdev->applicationColor);
        EXPECT_EQ(Qvrend::DisablePdevBody(&fresh.obj), S_OK);
        EXPECT_EQ(Qvrend::DisablePdevBody(&reused.obj), S_OK);
    }

    // A setting changed between the run and the EnablePDEV: the kept PDEV does not serve, the change is read.
    Made late{sample};
    devobjOver(&late);
    Qvrend::KeptSurfacePdev kept;
    LONG width = 0, height = 0;
    SIZEL paper{};
    ASSERT_EQ(Qvrend::GetSurfaceSizeBody(&late.obj, late.obj.hEngine, printer_, helper_, &width, &height, &paper,
                                         nullptr, &kept),
              1);
    ASSERT_NE(kept.pdev, nullptr);
    late.devmode = changed;
    late.pdev = Qvrend::EnablePdevBody(&late.obj, const_cast<PWSTR>(u"QV Sample"), 0, nullptr, sizeof late.gdi,
                                       &late.gdi, sizeof late.dev, &late.dev, nullptr, helper_, nullptr, &kept);
    late.obj.pdevOEM = late.pdev;
    ASSERT_NE(late.pdev, nullptr);
    EXPECT_EQ(kept.pdev, nullptr);
    EXPECT_EQ(settingsOf(late.pdev).at("PaperSize"), "A3");
    EXPECT_EQ(Qvrend::DisablePdevBody(&late.obj), S_OK);
    // Another core helper, too.
    late.devmode = sample;
    ASSERT_EQ(Qvrend::GetSurfaceSizeBody(&late.obj, late.obj.hEngine, printer_, helper_, &width, &height, &paper,
                                         nullptr, &kept),
              1);
    late.pdev = Qvrend::EnablePdevBody(&late.obj, const_cast<PWSTR>(u"QV Sample"), 0, nullptr, sizeof late.gdi,
                                       &late.gdi, sizeof late.dev, &late.dev, nullptr, nullptr, nullptr, &kept);
    late.obj.pdevOEM = late.pdev;
    EXPECT_EQ(kept.pdev, nullptr);
    if (late.pdev) {
        EXPECT_EQ(Qvrend::DisablePdevBody(&late.obj), S_OK);
    }
}

TEST_F(SamplePdev, EnableFailsWithoutARecordAndDisableKeepsToTheDamagedOne)
{
    DEVOBJ d = DevObj();
    GDIINFO gdi{};
    DEVINFO dev{};
    HSURF patterns[1] = {};
    // No engine handle: no record can be made, and no PDEV is answered.
    d.hEngine = nullptr;
    EXPECT_EQ(Qvrend::EnablePdevBody(&d, nullptr, 1, patterns, sizeof gdi, &gdi, sizeof dev, &dev, nullptr, helper_,
                                     nullptr),
              nullptr);
    EXPECT_EQ(Qvrend::EnablePdevBody(nullptr, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, nullptr,
                                     helper_, nullptr),
              nullptr);
    // Nor can the surface size be had; the outputs and the cache stay as they were.
    LONG width = -1, height = -1;
    SIZEL paper{-1, -1};
    Qvrend::PdevAdjustmentCache cache{0, 7, 7, 7, 7};
    EXPECT_EQ(Qvrend::GetSurfaceSizeBody(&d, nullptr, printer_, helper_, &width, &height, &paper, &cache), 0);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(paper.cx, -1);
    EXPECT_EQ(cache.printableWidth, 7);

    d = DevObj();
    Qvrend::COemPDEVUni* pdev = Enable(&d, &gdi, &dev);
    ASSERT_NE(pdev, nullptr);
    Qvrend::RenderPdev* record = pdev->GetRenderPdev();
    const uint32_t kept = record->endSignature;
    record->endSignature = 0;
    SetLastError(0);
    EXPECT_EQ(Qvrend::DisablePdevBody(&d), S_OK);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(d.pdevOEM, nullptr);
    // The damaged record was left alone; the test ends it.
    record->endSignature = kept;
    Qvrend::ReleaseRenderRecord(record);
    EXPECT_EQ(Qvrend::DisablePdevBody(&d), S_OK);
}

TEST_F(SamplePdev, ResetMovesTheJobInProgressToTheNewRecord)
{
    PdevPair pair;
    ASSERT_NO_FATAL_FAILURE(EnablePair(&pair));
    auto& [oldObj, newObj, gdi, dev, oldPdev, newPdev] = pair;
    Qvrend::RenderPdev* oldRecord = oldPdev->GetRenderPdev();
    Qvrend::RenderPdev* newRecord = newPdev->GetRenderPdev();

    // A job in progress on the old record, between pages.
    auto stream = std::make_unique<Qvrend::PdlOutputStream>();
    oldRecord->stateFlags |= Qvrend::kStateDocumentStarted | 0x1000000 | 0x2;
    oldRecord->jobFlags = 0x3;
    oldRecord->jobResources = 7;
    oldRecord->jobValue64 = 0x123456789;
    oldRecord->dataStream = stream.get();
    oldRecord->logicalPageCount = 2;
    oldRecord->escapeOverrides.nupOverride = 4;
    std::memcpy(oldRecord->jobOwnerInfo + 2, "alice", 6);
    auto info = std::make_unique<Qvrend::DocumentInfoBase>();
    info->storedSettings = std::string(
        "Copies\0"
        "3\0",
        9);
    Qvrend::DocumentInfoBase* document = info.get();
    oldPdev->SetDocumentInfo(std::move(info));
    oldPdev->jobState = 5;

    ASSERT_EQ(Qvrend::ResetPdevBody(&oldObj, &newObj), S_OK);
    EXPECT_EQ(newRecord->dataStream, stream.get());
    EXPECT_EQ(oldRecord->dataStream, nullptr);
    EXPECT_EQ(newRecord->jobValue64, 0x123456789u);
    EXPECT_EQ(newRecord->jobResources, 7u);
    EXPECT_EQ(newRecord->logicalPageCount, 2);
    EXPECT_EQ(newRecord->escapeOverrides.nupOverride, 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(newRecord->jobOwnerInfo + 2), "alice");
    // The job goes on as reset onto the new record; the old one handed it over.
    EXPECT_EQ(newRecord->jobFlags, 0x3u | 0x40u);
    EXPECT_EQ(newRecord->stateFlags & 0x100000u, 0x100000u);
    EXPECT_EQ(newRecord->stateFlags & 0x1000004u, 0x1000004u);
    EXPECT_EQ(newRecord->stateFlags & 0x2u, 0u);  // not one of the bits carried over
    EXPECT_NE(oldRecord->stateFlags & 0x80000000u, 0u);
    // The document and the job state went to the new PDEV.
    EXPECT_EQ(newPdev->GetDocumentInfo(), document);
    EXPECT_EQ(oldPdev->GetDocumentInfo(), nullptr);
    EXPECT_EQ(newPdev->jobState, 5u);
    int copies = 0;
    ASSERT_EQ(newPdev->GetDataManager()->GetOption(std::string("Copies"), &copies), S_OK);
    EXPECT_EQ(copies, 3);
    // The new record's item cache starts afresh.
    EXPECT_EQ(newRecord->stateFlags & Qvrend::kStateDdmCacheValid, 0u);

    EXPECT_EQ(Qvrend::DisablePdevBody(&oldObj), S_OK);
    EXPECT_EQ(newRecord->dataStream, stream.get());
    newRecord->dataStream = nullptr;
    EXPECT_EQ(Qvrend::DisablePdevBody(&newObj), S_OK);
}

TEST_F(SamplePdev, ResetRefusesAnAbortedJobAndLeavesItWhereItWas)
{
    PdevPair pair;
    ASSERT_NO_FATAL_FAILURE(EnablePair(&pair));
    auto& [oldObj, newObj, gdi, dev, oldPdev, newPdev] = pair;
    Qvrend::RenderPdev* oldRecord = oldPdev->GetRenderPdev();
    Qvrend::PdlOutputStream stream{};
    for (uint32_t flags : {0x8003u, 0x000Bu}) {  // aborted; in the middle of a page
        oldRecord->stateFlags |= Qvrend::kStateDocumentStarted;
        oldRecord->jobFlags = flags;
        oldRecord->dataStream = &stream;
        EXPECT_EQ(Qvrend::ResetPdevBody(&oldObj, &newObj), E_FAIL) << flags;
        EXPECT_EQ(oldRecord->dataStream, &stream) << flags;
        EXPECT_EQ(newPdev->GetRenderPdev()->dataStream, nullptr) << flags;
        EXPECT_EQ(oldRecord->stateFlags & 0x80000000u, 0u) << flags;
    }
    // A PDEV reset onto itself would hand its job to itself and lose the stream: it is refused.
    oldRecord->jobFlags = 0x3;
    EXPECT_EQ(Qvrend::ResetPdevBody(&oldObj, &oldObj), E_FAIL);
    EXPECT_EQ(oldRecord->dataStream, &stream);
    oldRecord->dataStream = nullptr;
    // A damaged record refuses the reset; a missing PDEV is nothing to reset.
    newPdev->GetRenderPdev()->signature = 0;
    EXPECT_EQ(Qvrend::ResetPdevBody(&oldObj, &newObj), E_FAIL);
    newPdev->GetRenderPdev()->signature = Qvrend::kRenderPdevSignature;
    DEVOBJ empty{};
    EXPECT_EQ(Qvrend::ResetPdevBody(&oldObj, &empty), S_OK);
    EXPECT_EQ(Qvrend::DisablePdevBody(&oldObj), S_OK);
    EXPECT_EQ(Qvrend::DisablePdevBody(&newObj), S_OK);
}

TEST_F(SamplePdev, PrivateDevmodeCopyAndConstraintHandler)
{
    PdevPair pair;
    ASSERT_NO_FATAL_FAILURE(EnablePair(&pair));
    auto& [oldObj, newObj, gdi, dev, oldPdev, newPdev] = pair;

    // The copy is a private part of this plug-in's layout; the same bytes compare equal, any change does not.
    std::vector<BYTE> part(oldPdev->GetOemDevmode(), oldPdev->GetOemDevmode() + oldPdev->GetOemDevmodeSize());
    ASSERT_GE(part.size(), sizeof(Qvpf::OemDevmodeHeader));
    EXPECT_TRUE(oldPdev->IsSameOemDevmode(part.data()));
    part.back() ^= 0x5A;
    EXPECT_FALSE(oldPdev->IsSameOemDevmode(part.data()));
    part.back() ^= 0x5A;
    part[4] ^= 1;  // the signature
    EXPECT_FALSE(oldPdev->IsSameOemDevmode(part.data()));
    EXPECT_FALSE(oldPdev->IsSameOemDevmode(nullptr));
    EXPECT_FALSE(oldPdev->SetOemDevmode(static_cast<const void*>(nullptr)));

    // The old PDEV's constraint handler moves to the new PDEV's manager, once.
    Qvpf::CDeviceModelMgrDdm* from = oldPdev->GetDdmManager();
    Qvpf::CDeviceModelMgrDdm* to = newPdev->GetDdmManager();
    ASSERT_TRUE(from->RefreshConstraintStates());
    ASSERT_TRUE(from->HasConstraintHandler());
    EXPECT_TRUE(newPdev->MoveConstraintHandler(oldPdev));
    EXPECT_FALSE(from->HasConstraintHandler());
    EXPECT_TRUE(to->HasConstraintHandler());
    EXPECT_FALSE(newPdev->MoveConstraintHandler(oldPdev));
    EXPECT_FALSE(newPdev->MoveConstraintHandler(nullptr));
    // The moved handler answers for its new manager's settings, also once the old PDEV is gone.
    EXPECT_EQ(Qvrend::DisablePdevBody(&oldObj), S_OK);
    EXPECT_TRUE(to->RefreshConstraintStates());
    EXPECT_TRUE(to->IsFeatureSelectable("PaperSize"));
    EXPECT_EQ(Qvrend::DisablePdevBody(&newObj), S_OK);
}

TEST_F(SamplePdev, ResetBeforeTheFirstPageKeepsTheJobsPaper)
{
    PdevPair pair;
    ASSERT_NO_FATAL_FAILURE(EnablePair(&pair));
    auto& [oldObj, newObj, gdi, dev, oldPdev, newPdev] = pair;
    Qvrend::RenderPdev* oldRecord = oldPdev->GetRenderPdev();
    Qvrend::RenderPdev* newRecord = newPdev->GetRenderPdev();
    // The job's output began, and no page was made yet.
    oldRecord->stateFlags |= Qvrend::kStateDocumentStarted;
    oldRecord->jobFlags = 0x3;
    oldRecord->inputPaper.left = 12345;
    DescriptionPaperRecord* jobPaper = oldRecord->inputPaper.paper;
    ASSERT_NE(jobPaper, nullptr);
    ASSERT_EQ(Qvrend::ResetPdevBody(&oldObj, &newObj), S_OK);
    EXPECT_EQ(newRecord->inputPaper.paper, jobPaper);
    EXPECT_EQ(newRecord->inputPaper.left, 12345);
    EXPECT_EQ(oldRecord->inputPaper.paper, nullptr);
    EXPECT_EQ(Qvrend::DisablePdevBody(&oldObj), S_OK);
    EXPECT_EQ(Qvrend::DisablePdevBody(&newObj), S_OK);
}

// Device-font loads and releases the records saw, with whether the description was open for each.
int g_lifecycleFontLoads = 0;
int g_lifecycleFontReleases = 0;
bool g_lifecycleFontLoadWorks = true;
int LifecycleLoadFonts(Qvrend::RenderPdev* record)
{
    if (record->dddFile && record->cddFile) ++g_lifecycleFontLoads;
    return g_lifecycleFontLoadWorks ? 1 : 0;
}
void LifecycleReleaseFonts(Qvrend::RenderPdev* record)
{
    if (record->descriptionData) ++g_lifecycleFontReleases;
}

TEST_F(SamplePdev, DeviceFontsAreLoadedWithTheRecordAndGivenBackWithIt)
{
    Qvrend::SetDeviceFontHooks({LifecycleLoadFonts, nullptr, nullptr, LifecycleReleaseFonts});
    g_lifecycleFontLoads = g_lifecycleFontReleases = 0;
    for (bool works : {true, false}) {
        g_lifecycleFontLoadWorks = works;
        DEVOBJ d = DevObj();
        GDIINFO gdi{};
        DEVINFO dev{};
        // A load that fails leaves the record without device fonts; the PDEV is made all the same.
        ASSERT_NE(Enable(&d, &gdi, &dev), nullptr) << works;
        EXPECT_EQ(dev.cFonts, 0u);
        EXPECT_EQ(Qvrend::DisablePdevBody(&d), S_OK);
    }
    Qvrend::SetDeviceFontHooks({});
    EXPECT_EQ(g_lifecycleFontLoads, 2);
    EXPECT_EQ(g_lifecycleFontReleases, 2);
}

TEST_F(SamplePdev, EachRecordHoldsOneUseOfTheResourceModule)
{
    // The plug-in's folder is the driver folder, where the model's string module lies.
    HMODULE anchor = LoadLibraryExW((std::u16string(qvp::DriverFolder()) + u"\\qvsample_res.dll").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(anchor, nullptr);
    Qvrend::SetRenderModuleHandle(anchor);
    DEVOBJ first = DevObj();
    DEVOBJ second = DevObj();
    GDIINFO gdi{};
    DEVINFO dev{};
    Qvrend::COemPDEVUni* a = Enable(&first, &gdi, &dev);
    Qvrend::COemPDEVUni* b = Enable(&second, &gdi, &dev);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    HMODULE module = a->GetRenderPdev()->resourceDll;
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(b->GetRenderPdev()->resourceDll, module);
    EXPECT_EQ(Qvrend::GetResourceDllUseCount(module), 2);
    // A record that cannot be trusted gives up no use; the other record's use stays.
    Qvrend::RenderPdev* damaged = a->GetRenderPdev();
    damaged->signature = 0;
    EXPECT_EQ(Qvrend::DisablePdevBody(&first), S_OK);
    EXPECT_EQ(Qvrend::GetResourceDllUseCount(module), 2);
    damaged->signature = Qvrend::kRenderPdevSignature;
    Qvrend::ReleaseRenderRecord(damaged);
    EXPECT_EQ(Qvrend::GetResourceDllUseCount(module), 1);
    EXPECT_EQ(Qvrend::DisablePdevBody(&second), S_OK);
    EXPECT_EQ(Qvrend::GetResourceDllUseCount(module), 0);
    Qvrend::SetRenderModuleHandle(nullptr);
    FreeLibrary(anchor);
}

}  // namespace
