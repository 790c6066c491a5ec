// The DevMode operations over the sample printer: the default with its three stores, conversion of older and
// foreign private parts, and the merge under both cores.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/model/FeatureDataCache.h"
#include "framework/settings/DevmodeHandler.h"
#include "framework/util/DriverInfo.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "support/DescriptionFixture.h"
#include "support/SampleFiles.h"

namespace Qvpf {
namespace {

// The sample's private part: the values of its document settings kept in the DEVMODE ("*OEMDataType:"
// "OEMDM_MUST", document properties the core's own part does not keep), after the 32-byte header, ordered by
// "*DMOrder:" with the settings that have none first. Those are 176 without a data type (four bytes each), 17
// LONGs, 18 texts of 1,762 bytes (SelectedFormName's STR(32) among them; the watermark's name, text and picture
// file, STR(64), STR(65) and STR(261), are 780 of them; the secure-print user ID's STR(9) and the form job's
// STR(33) are 84) and the watermark's font, BYTE(92): 2,626 bytes. Then DevmodeEmulation and
// ChangePaperInfoHandling (BYTE, orders 1 and 2), DocumentTag (STR(16), 32 bytes) and TransparentProcessMethod
// (BYTE), both of order 3: 35 bytes. The nine passwords and pass codes follow (orders 4 to 93) in sealed slots
// of "QvSealed1:" (10), the Base64 of (longest text of at most 3 UTF-8 bytes a unit + 40 bytes of
// CryptProtectData) and a null, in units:
//   STR(20): 19 * 3 + 40 = 97 -> 132 Base64 -> 143 bytes -> 72 units = 144 bytes;
//   STR(12): 11 * 3 + 40 = 73 -> 100 -> 111 -> 56 units = 112 bytes;
//   STR(32), six of them: 31 * 3 + 40 = 133 -> 180 -> 191 -> 96 units = 192 bytes each, 1,152;
//   STR(8), the document's password: 7 * 3 + 40 = 61 -> 84 -> 95 -> 48 units = 96 bytes.
// 32 + 2,626 + 35 + 144 + 112 + 1,152 + 96 = 4,197, rounded to 4,200.
constexpr DWORD kSampleSize = 4200;
constexpr DWORD kSampleModelId = 0x2A10;
// Where the two switches and the tag lie: after the header and the 2,626 bytes of the settings without an order.
constexpr size_t kEmulationAt = 2658;
constexpr size_t kPaperInfoAt = 2659;
constexpr size_t kTagAt = 2660;

DWORD Dword(const BYTE* p, size_t at)
{
    DWORD d;
    std::memcpy(&d, p + at, 4);
    return d;
}
void PutDword(BYTE* p, size_t at, DWORD d) { std::memcpy(p + at, &d, 4); }

class DevmodeHandlerTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        CopySample(qvtest::kSampleMainDescription);
        for (const char* f : qvtest::kSampleDescriptionIncludes) CopySample(f);
        for (const char* f : {"qvsample.cfg", "qvsample.gpd", "qvsample.ppd"}) CopySample(f);
        std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/qvsample_res.json",
                                   DriverPath("qvsample_res.dll"));
        // The bundle's picture files lie beside it.
        std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/customform_shared.bmp",
                                   DriverPath("customform_shared.bmp"));
        WriteDriverFile("qvsample.dxdm", "");
        printer_ = AddPrinter("QV Sample", "QV Sample Printer",
                              {"qvsample.dxd", "qvsample.cfg", "qvsample_res.dll", "qvsample.dxdm"});
    }

    std::unique_ptr<CDevmodeHandler> NewHandler(CDXDSingleton* loader, CoreKind core = CoreKind::Unidrv,
                                                DevmodeCaller caller = DevmodeCaller::UserInterface)
    {
        return std::make_unique<CDevmodeHandler>(printer_, caller, core, loader);
    }

    // A manager over the sample's core, as the user-interface entry has one.
    std::unique_ptr<qvhost::BoundManager> OpenManager(CDXDSingleton* loader = nullptr)
    {
        CDeviceDescription_PlugIn* description = (loader ? loader : &loader_)->GetDescription(printer_);
        std::string error;
        auto bound = qvhost::BoundManager::Open(description, printer_, qvp::CoreKind::Unidrv,
                                                qvp::ImportHostPath(DriverPath("qvsample.gpd")), &error);
        EXPECT_NE(bound, nullptr) << error;
        return bound;
    }

    // Builds the default through a manager over the sample's core, as the user-interface entry does.
    std::vector<BYTE> CreateDefault(std::unique_ptr<CDevmodeHandler>& handler, CDXDSingleton* loader = nullptr)
    {
        auto bound = OpenManager(loader);
        return bound ? CreateDefaultWith(handler, *bound) : std::vector<BYTE>();
    }

    std::vector<BYTE> CreateDefaultWith(std::unique_ptr<CDevmodeHandler>& handler, qvhost::BoundManager& bound)
    {
        std::vector<BYTE> publicPart = bound.Core().DefaultDevmode(u"QV Sample", 0);
        OEMDMPARAM param = Param(reinterpret_cast<DEVMODEW*>(publicPart.data()), publicPart);
        EXPECT_EQ(RunUserInterfaceDevMode(&handler, OEMDM_SIZE, &param, &bound.Manager(), CoreKind::Unidrv), S_OK);
        std::vector<BYTE> part(param.cbBufSize);
        param = Param(reinterpret_cast<DEVMODEW*>(publicPart.data()), part);
        EXPECT_EQ(RunUserInterfaceDevMode(&handler, OEMDM_DEFAULT, &param, &bound.Manager(), CoreKind::Unidrv), S_OK);
        return part;
    }

    OEMDMPARAM Param(DEVMODEW* publicPart, std::vector<BYTE>& out, void* in = nullptr)
    {
        OEMDMPARAM param{};
        param.cbSize = sizeof(param);
        param.hPrinter = printer_;
        param.pPublicDMIn = param.pPublicDMOut = publicPart;
        param.pOEMDMIn = in;
        param.pOEMDMOut = out.data();
        param.cbBufSize = static_cast<DWORD>(out.size());
        return param;
    }

    std::vector<BYTE> StoredInPrinterData()
    {
        std::vector<BYTE> bytes;
        GetPrinterDataBinary(printer_, u"", kDefaultDevmodeValueName, &bytes);
        return bytes;
    }
    std::vector<BYTE> StoredInFile()
    {
        std::ifstream in(DriverPath("qvsample.dxdm"), std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }
    void StoreInPrinterData(const std::vector<BYTE>& bytes)
    {
        ASSERT_TRUE(SetPrinterDataBuffer(printer_, u"", kDefaultDevmodeValueName, bytes.data(),
                                         static_cast<DWORD>(bytes.size())));
        // Recorded as built from the sample's description as it is.
        ASSERT_TRUE(CFeatureDataCache::WriteRecord(printer_, kDefaultDevmodeIdName,
                                                   loader_.GetDescription(printer_)->GetHash()));
    }

    HANDLE printer_ = nullptr;
    CDXDSingleton loader_;
};

TEST_F(DevmodeHandlerTest, TheDefaultCarriesSizeFlagsModelIdAndTheDescriptionsValues)
{
    auto handler = NewHandler(&loader_);
    EXPECT_EQ(handler->GetOEMDevmodeSize(printer_), kSampleSize);
    std::vector<BYTE> part = CreateDefault(handler);
    ASSERT_EQ(part.size(), kSampleSize);
    for (size_t at : {0, 12}) {
        EXPECT_EQ(Dword(part.data(), at), kSampleSize);
        EXPECT_EQ(Dword(part.data(), at + 4), 0x51565046u);
        EXPECT_EQ(Dword(part.data(), at + 8), 0x69060000u);
    }
    EXPECT_EQ(Dword(part.data(), 24), kSampleModelId);
    EXPECT_EQ(part[28], 1);  // InitialSyncPending
    EXPECT_EQ(part[29], IsLocalePaperLetter() ? 1 : 0);
    EXPECT_NE(part[30] | part[31], 0);  // the layout stamp
    // Option numbers from 1: "Off" of both switches; the tag "none" in UTF-16.
    EXPECT_EQ(part[kEmulationAt], 1);
    EXPECT_EQ(part[kPaperInfoAt], 1);
    const char16_t tag[] = u"none";
    EXPECT_EQ(std::memcmp(part.data() + kTagAt, tag, sizeof(tag)), 0);

    // Both stores hold it.
    EXPECT_EQ(StoredInPrinterData(), part);
    EXPECT_EQ(StoredInFile(), part);
}

// The default is built in the manager that opens a sheet, after that manager read the printer's and the user's
// kept values: building it sets the defaults of the DEVMODE's own values only. Values kept in printer data, in
// the user's key or only while a sheet is open keep what they hold, so that the sheet's OK does not save the
// defaults over them. (The first margin entry's paper has a default of its own, the locale's paper, that
// differs from the description's "*DefaultOption:".)
TEST_F(DevmodeHandlerTest, BuildingTheDefaultLeavesTheValuesKeptOutsideTheDevmodeAlone)
{
    auto handler = NewHandler(&loader_);
    auto bound = OpenManager();
    ASSERT_NE(bound, nullptr);
    ASSERT_EQ(bound->Manager().Initialize(1), S_OK);
    const std::string localePaper = IsLocalePaperLetter() ? "Letter" : "A4";
    const std::string otherPaper = IsLocalePaperLetter() ? "A4" : "Letter";
    const struct {
        const char* feature;
        std::string kept;
    } kKept[] = {
        {"MarginsEntry1_PaperSize", otherPaper},  // EXTERNAL, PRINTER_PROPERTY
        {"MarginsEntry1_Left", "600"},            // EXTERNAL, PRINTER_PROPERTY
        {"DisplayOversizedPaper", "Off"},         // PRINTERDATA
        {"CustomFormWidth", "1500"},              // TEMPORARY
    };
    for (const auto& k : kKept) ASSERT_EQ(bound->Manager().SetOption(k.feature, k.kept), S_OK) << k.feature;
    // A DEVMODE value of the manager is not the default's business either: the default gets its own.
    ASSERT_EQ(bound->Manager().SetOption("CustomPageWidth", std::string("1500")), S_OK);

    std::vector<BYTE> part = CreateDefaultWith(handler, *bound);
    ASSERT_EQ(part.size(), kSampleSize);
    for (const auto& k : kKept) {
        std::string now;
        EXPECT_EQ(bound->Manager().GetOption(k.feature, &now), S_OK) << k.feature;
        EXPECT_EQ(now, k.kept) << k.feature;
    }
    const char* value = nullptr;
    ASSERT_EQ(handler->ValuesLayout().GetValue(part.data() + 32, "CustomPageWidth", &value), S_OK);
    EXPECT_STREQ(value, "2100");
    std::vector<std::string> defaults;
    ASSERT_EQ(bound->Manager().GetFeatureAttribute("MarginsEntry1_PaperSize", "DefaultOption", &defaults), S_OK);
    EXPECT_EQ(defaults, std::vector<std::string>{localePaper});
}

TEST_F(DevmodeHandlerTest, ASecondHandlerAnswersFromTheStoresWithoutLoadingTheDescription)
{
    auto first = NewHandler(&loader_);
    std::vector<BYTE> made = CreateDefault(first);
    ASSERT_EQ(made.size(), kSampleSize);

    CDXDSingleton fresh;
    auto second = NewHandler(&fresh, CoreKind::Unidrv, DevmodeCaller::Render);
    EXPECT_EQ(second->GetOEMDevmodeSize(printer_), kSampleSize);
    std::vector<BYTE> out(kSampleSize);
    OEMDMPARAM param = Param(nullptr, out);
    EXPECT_EQ(second->GetDefaultOEMDevmode(&param, false), S_OK);
    EXPECT_EQ(out, made);
    EXPECT_EQ(fresh.GetLastLoadSource(), CDXDSingleton::LoadSource::kNone);
    EXPECT_EQ(second->GetDescription(), nullptr);

    // A buffer short of the size is refused and left alone.
    std::vector<BYTE> small(kSampleSize - 1, 0xEE);
    param = Param(nullptr, small);
    EXPECT_EQ(second->GetDefaultOEMDevmode(&param, false), E_OUTOFMEMORY);
    EXPECT_EQ(small, std::vector<BYTE>(kSampleSize - 1, 0xEE));

    // Without the printer-data copy the file answers, and the printer data gets it back.
    ASSERT_TRUE(DeletePrinterDataValue(printer_, u"", kDefaultDevmodeValueName));
    auto third = NewHandler(&fresh);
    EXPECT_TRUE(third->EnsureDefaultInPrinterData(printer_));
    EXPECT_EQ(StoredInPrinterData(), made);
    EXPECT_EQ(fresh.GetLastLoadSource(), CDXDSingleton::LoadSource::kNone);
}

TEST_F(DevmodeHandlerTest, ADefaultSavedUnderAnotherDescriptionOfTheSameSizeIsBuiltAnew)
{
    auto first = NewHandler(&loader_);
    std::vector<BYTE> made = CreateDefault(first);
    ASSERT_EQ(made.size(), kSampleSize);

    // A driver update that swaps two four-byte features: the part keeps its size, the offsets change.
    const std::string path = DriverPath("qvsample.dxd");
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t width = text.find("*Feature: CustomPageWidth");
    const size_t length = text.find("*Feature: CustomPageLength");
    const size_t end = text.find("\n}\n", length) + 3;
    ASSERT_TRUE(width != std::string::npos && length != std::string::npos && width < length);
    const std::string swapped = text.substr(length, end - length) + "\n" + text.substr(width, length - width - 1);
    text.replace(width, end - width, swapped);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));

    CDXDSingleton updated;
    auto second = NewHandler(&updated, CoreKind::Unidrv, DevmodeCaller::Render);
    std::vector<BYTE> out(kSampleSize);
    OEMDMPARAM param = Param(nullptr, out);
    EXPECT_EQ(second->GetDefaultOEMDevmode(&param, false), E_FAIL);
    // The stamp is the new layout's, not the saved default's.
    EXPECT_NE(second->CurrentLayoutStamp(printer_), made[30] | made[31] << 8);

    // Built anew, the default holds the width where the new layout reads it, and is taken from the stores.
    std::vector<BYTE> rebuilt = CreateDefault(second, &updated);
    ASSERT_EQ(rebuilt.size(), kSampleSize);
    const char* value = nullptr;
    ASSERT_EQ(second->ValuesLayout().GetValue(rebuilt.data() + 32, "CustomPageWidth", &value), S_OK);
    EXPECT_STREQ(value, "2100");
    CDXDSingleton later;
    auto third = NewHandler(&later);
    param = Param(nullptr, out);
    EXPECT_EQ(third->GetDefaultOEMDevmode(&param, false), S_OK);
    EXPECT_EQ(out, rebuilt);
    EXPECT_EQ(later.GetLastLoadSource(), CDXDSingleton::LoadSource::kNone);
}

TEST_F(DevmodeHandlerTest, AHandlerWorksOnTheHandleOfEachCallAndKeepsNoneOfItsOwn)
{
    // The handle the handler is made with is closed at once, as a printer event's handle is when the event ends.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE first = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"QV Sample", &first, &defaults));
    auto handler = std::make_unique<CDevmodeHandler>(first, DevmodeCaller::UserInterface, CoreKind::Unidrv, &loader_);
    ClosePrinter(first);
    std::vector<BYTE> part = CreateDefault(handler);
    ASSERT_EQ(part.size(), kSampleSize);
    EXPECT_EQ(Dword(part.data(), 24), kSampleModelId);
    EXPECT_EQ(StoredInPrinterData(), part);
}

TEST_F(DevmodeHandlerTest, AStoredDefaultIsUsedOnlyWhenItHoldsWhatItsHeaderClaims)
{
    // A stored default of n bytes whose size word says `size`, with this version word.
    auto stored = [](DWORD n, DWORD size, DWORD version, DWORD signature = 0x51565046) {
        std::vector<BYTE> bytes(n, 0);
        PutDword(bytes.data(), 0, size);
        PutDword(bytes.data(), 4, signature);
        PutDword(bytes.data(), 8, version);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        bool used;
    };
    const Case cases[] = {
        {"32 bytes", stored(32, 32, 0x69060000), false},
        {"33 bytes", stored(33, 33, 0x69060000), true},
        {"size word beyond the bytes stored", stored(40, 400, 0x69060000), false},
        {"size word below the minimum", stored(40, 20, 0x69060000), false},
        {"third version component 7", stored(40, 40, 0x69070000), false},
        {"lower 16 bits differ", stored(40, 40, 0x6906FFFF), true},
        {"another signature", stored(40, 40, 0x69060000, 0x12345678), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreInPrinterData(c.bytes);
        CDXDSingleton fresh;
        auto handler = NewHandler(&fresh);
        std::vector<BYTE> out(512);
        OEMDMPARAM param = Param(nullptr, out);
        EXPECT_EQ(handler->GetDefaultOEMDevmode(&param, false), c.used ? S_OK : E_FAIL);
        if (c.used) {
            EXPECT_EQ(handler->GetOEMDevmodeSize(printer_), Dword(c.bytes.data(), 0));
        }
    }
}

// Converting and merging: the output starts as the printer's default.
class DevmodeConvertTest : public DevmodeHandlerTest {
protected:
    void SetUp() override
    {
        DevmodeHandlerTest::SetUp();
        handler_ = NewHandler(&loader_);
        default_ = CreateDefault(handler_);
        ASSERT_EQ(default_.size(), kSampleSize);
    }

    // A part of this layout with these values bytes (the default's header and stamp).
    std::vector<BYTE> Current(BYTE emulation, BYTE paperHandling)
    {
        std::vector<BYTE> part = default_;
        part[28] = 0;
        part[kEmulationAt] = emulation;
        part[kPaperInfoAt] = paperHandling;
        return part;
    }

    HRESULT Convert(std::vector<BYTE>& in, std::vector<BYTE>* out, DEVMODEW* publicPart = nullptr)
    {
        *out = default_;
        OEMDMPARAM param = Param(publicPart, *out, in.data());
        return handler_->ConvertOEMDevmode(&param);
    }

    std::unique_ptr<CDevmodeHandler> handler_;
    std::vector<BYTE> default_;
};

TEST_F(DevmodeConvertTest, APartOfThisLayoutKeepsItsValues)
{
    std::vector<BYTE> in = Current(2, 2), out;
    ASSERT_EQ(Convert(in, &out), S_OK);
    EXPECT_EQ(out[kEmulationAt], 2);
    EXPECT_EQ(out[kPaperInfoAt], 2);
    EXPECT_EQ(out[28], 0);  // taken over with the values
}

TEST_F(DevmodeConvertTest, APartOfAnotherLayoutOrModelIsNotCopiedByteForByte)
{
    std::vector<BYTE> otherLayout = Current(2, 2);
    otherLayout[30] ^= 0x5A;  // written under another description
    std::vector<BYTE> out;
    ASSERT_EQ(Convert(otherLayout, &out), S_OK);
    EXPECT_EQ(out[kEmulationAt], 1);
    EXPECT_EQ(out[kPaperInfoAt], 1);
    EXPECT_EQ(out[28], 1);  // the default's values stand, and the first synchronisation runs again

    std::vector<BYTE> unstamped = Current(2, 2);
    unstamped[30] = unstamped[31] = 0;
    ASSERT_EQ(Convert(unstamped, &out), S_OK);
    EXPECT_EQ(out[kEmulationAt], 1);

    std::vector<BYTE> otherModel = Current(2, 2);
    PutDword(otherModel.data(), 24, 0x2A20);
    ASSERT_EQ(Convert(otherModel, &out), S_OK);
    EXPECT_EQ(out[kEmulationAt], 1);
    EXPECT_EQ(Dword(out.data(), 24), kSampleModelId);
}

TEST_F(DevmodeConvertTest, OlderVersionsAreReadByTheirLayouts)
{
    // "6.0.0.0": no model id, values from offset 24 land at 28 (the flags' place in this layout).
    std::vector<BYTE> old(28 + 4, 0);
    PutDword(old.data(), 0, 32);
    PutDword(old.data(), 4, 0x51565046);
    PutDword(old.data(), 8, 0x60000000);
    PutDword(old.data(), 12, 32);
    PutDword(old.data(), 16, 0x51565046);
    PutDword(old.data(), 20, 0x60000000);
    old[24] = 0;  // InitialSyncPending
    old[25] = 1;  // LocalePaperIsLetter
    old[28] = 2;
    old[29] = 2;
    std::vector<BYTE> out;
    ASSERT_EQ(Convert(old, &out), S_OK);
    EXPECT_EQ(out[28], 0);
    EXPECT_EQ(out[29], 1);
    // The old values block is taken byte for byte at the start of this one's.
    EXPECT_EQ(out[32], 2);
    EXPECT_EQ(out[33], 2);
    EXPECT_EQ(Dword(out.data(), 24), kSampleModelId);

    // A second signature copy that differs: taken as 5.0.0.0, nothing copied.
    PutDword(old.data(), 16, 0);
    ASSERT_EQ(Convert(old, &out), S_OK);
    EXPECT_EQ(out, default_);

    // Below 1.0: the flags alone.
    PutDword(old.data(), 16, 0x51565046);
    PutDword(old.data(), 20, 0x05000000);
    ASSERT_EQ(Convert(old, &out), S_OK);
    EXPECT_EQ(out[28], 0);
    EXPECT_EQ(out[29], 1);
    EXPECT_EQ(out[kEmulationAt], 1);
}

TEST_F(DevmodeConvertTest, ForeignAndTruncatedPartsAreRefused)
{
    struct Case {
        const char* what;
        DWORD size;        // size word (the part's real size)
        DWORD signature;   // first copy
        DWORD size2;       // second size copy
        HRESULT expected;  // foreign parts are not read: a fresh header over the output's values
    };
    const Case cases[] = {
        {"another plug-in's part", kSampleSize, 0x41424344, kSampleSize, S_OK},
        {"shorter than a header", 8, 0x51565046, 8, E_FAIL},
        {"cut inside the header", 20, 0x51565046, 20, E_FAIL},
        {"cut before the values", 30, 0x51565046, 30, E_FAIL},
        {"second size beyond the part", kSampleSize, 0x51565046, kSampleSize + 4, E_FAIL},
        {"second size inside the header", kSampleSize, 0x51565046, 12, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> in = Current(2, 2);
        PutDword(in.data(), 0, c.size);
        PutDword(in.data(), 4, c.signature);
        PutDword(in.data(), 12, c.size2);
        PutDword(in.data(), 16, c.signature);
        std::vector<BYTE> out;
        EXPECT_EQ(Convert(in, &out), c.expected);
        EXPECT_EQ(out[kEmulationAt], 1);
        EXPECT_EQ(out[kPaperInfoAt], 1);
        EXPECT_EQ(Dword(out.data(), 0), kSampleSize);
    }
    // No input, or an output buffer too small for a header.
    std::vector<BYTE> out = default_;
    OEMDMPARAM param = Param(nullptr, out, nullptr);
    EXPECT_EQ(handler_->ConvertOEMDevmode(&param), E_FAIL);
    EXPECT_EQ(handler_->ConvertOEMDevmode(nullptr), E_FAIL);
    std::vector<BYTE> in = Current(2, 2);
    param = Param(nullptr, out, in.data());
    param.cbBufSize = 16;
    EXPECT_EQ(handler_->ConvertOEMDevmode(&param), E_OUTOFMEMORY);
}

TEST_F(DevmodeConvertTest, APrintQualityBelowZeroTakesTheVerticalResolutionWithinThePublicSize)
{
    DEVMODEW publicPart{};
    publicPart.dmSize = sizeof(DEVMODEW);
    publicPart.dmPrintQuality = -4;
    publicPart.dmYResolution = 600;
    std::vector<BYTE> in = Current(1, 1), out;
    ASSERT_EQ(Convert(in, &out, &publicPart), S_OK);
    EXPECT_EQ(publicPart.dmPrintQuality, 600);

    // An older public part that ends before dmYResolution is not read past its size.
    publicPart.dmPrintQuality = -4;
    publicPart.dmSize = offsetof(DEVMODEW, dmYResolution);
    ASSERT_EQ(Convert(in, &out, &publicPart), S_OK);
    EXPECT_EQ(publicPart.dmPrintQuality, -4);
}

TEST_F(DevmodeConvertTest, MergeRefreshesTheHeaderAndTreatsTheNupFlagByCore)
{
    for (CoreKind core : {CoreKind::Unidrv, CoreKind::PostScript}) {
        SCOPED_TRACE(core == CoreKind::Unidrv ? "Unidrv" : "PostScript");
        handler_->SetCoreKind(core);
        DEVMODEW in{}, outPublic{};
        in.dmSize = outPublic.dmSize = sizeof(DEVMODEW);
        outPublic.dmFields = DM_NUP | DM_COPIES;
        std::vector<BYTE> part = Current(2, 1), out = default_;
        OEMDMPARAM param = Param(&in, out, part.data());
        param.pPublicDMOut = &outPublic;
        ASSERT_EQ(handler_->MergeOEMDevmode(&param), S_OK);
        EXPECT_EQ(out[kEmulationAt], 2);
        EXPECT_EQ(Dword(out.data(), 0), kSampleSize);
        EXPECT_EQ(outPublic.dmFields, core == CoreKind::Unidrv ? DWORD{DM_COPIES} : DWORD{DM_NUP | DM_COPIES});
    }
}

TEST_F(DevmodeConvertTest, WithPaperInfoHandlingOnTheApplicationsPaperIsTakenAndTheRenderSideTurnsItUpright)
{
    struct Case {
        DevmodeCaller caller;
        SHORT width, length;
        SHORT expectedWidth, expectedLength, expectedOrientation;
    };
    const Case cases[] = {
        {DevmodeCaller::UserInterface, 2100, 2970, 2100, 2970, DMORIENT_PORTRAIT},
        {DevmodeCaller::UserInterface, 2970, 2100, 2970, 2100, DMORIENT_PORTRAIT},
        {DevmodeCaller::Render, 2970, 2100, 2100, 2970, DMORIENT_LANDSCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.length));
        auto handler = NewHandler(&loader_, CoreKind::Unidrv, c.caller);
        DEVMODEW in{}, outPublic{};
        in.dmSize = outPublic.dmSize = sizeof(DEVMODEW);
        in.dmFields = DM_PAPERSIZE;
        in.dmPaperSize = DMPAPER_USER;
        in.dmPaperWidth = c.width;
        in.dmPaperLength = c.length;
        outPublic.dmFields = DM_PAPERSIZE;
        outPublic.dmPaperSize = 9;
        outPublic.dmOrientation = DMORIENT_PORTRAIT;
        std::vector<BYTE> part = Current(1, 2), out = default_;  // ChangePaperInfoHandling "On"
        OEMDMPARAM param = Param(&in, out, part.data());
        param.pPublicDMOut = &outPublic;
        ASSERT_EQ(handler->MergeOEMDevmode(&param), S_OK);
        EXPECT_EQ(outPublic.dmPaperSize, DMPAPER_USER);
        EXPECT_EQ(outPublic.dmFields, DWORD{DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH});
        EXPECT_EQ(outPublic.dmPaperWidth, c.expectedWidth);
        EXPECT_EQ(outPublic.dmPaperLength, c.expectedLength);
        EXPECT_EQ(outPublic.dmOrientation, c.expectedOrientation);
    }
}

TEST_F(DevmodeConvertTest, TheFirstUserInterfaceMergeUnderPostScriptSeedsThePaperOnce)
{
    std::string error;
    auto core = qvp::PrintCore::Open(qvp::CoreKind::PostScript, qvp::ImportHostPath(DriverPath("qvsample.ppd")),
                                     nullptr, 0, 0, &error);
    ASSERT_NE(core, nullptr) << error;
    qvp::ComPtr<IPrintCoreHelperPS> helper;
    helper.Attach(core->CreatePSHelper());
    std::vector<BYTE> publicPart = core->DefaultDevmode(u"QV Sample", 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(publicPart.data());
    const DWORD size = static_cast<DWORD>(publicPart.size());
    auto pageSize = [&] {
        PCSTR option = nullptr;
        return SUCCEEDED(helper->GetOption(dm, size, "PageSize", &option)) && option ? std::string(option) : "";
    };
    ASSERT_EQ(pageSize(), "Letter");
    std::vector<BYTE> part = default_;
    part[28] = 1;  // a new default, made where the locale paper was A4
    part[29] = 0;
    handler_->SetCoreKind(CoreKind::PostScript);
    handler_->SyncMergedDevmode(printer_, dm, part.data(), helper.get());
    EXPECT_EQ(pageSize(), "A4");
    EXPECT_EQ(part[28], 0);

    // The next merge of the same part leaves the paper the user chose.
    const PRINT_FEATURE_OPTION letter{"PageSize", "Letter"};
    DWORD written = 0, result = 0;
    ASSERT_EQ(helper->SetOptions(dm, size, FALSE, &letter, 1, &written, &result), S_OK);
    handler_->SyncMergedDevmode(printer_, dm, part.data(), helper.get());
    EXPECT_EQ(pageSize(), "Letter");
}

TEST_F(DevmodeConvertTest, AMergedPaperWidthAndLengthFindTheFormWithinAMillimetre)
{
    struct Case {
        SHORT width, length;
        SHORT paper;
        DWORD fields;
    };
    // The input names A4 (form 9, 2100 x 2970 tenths of a millimetre).
    const Case cases[] = {
        {2105, 2965, 9, DM_PAPERSIZE},
        {2965, 2105, 9, DM_PAPERSIZE},
        {2110, 2980, 9, DM_PAPERSIZE},
        {2111, 2965, DMPAPER_USER, DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.length));
        DEVMODEW in{}, outPublic{};
        in.dmSize = outPublic.dmSize = sizeof(DEVMODEW);
        in.dmFields = DM_PAPERSIZE;
        in.dmPaperSize = 9;
        outPublic.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
        outPublic.dmPaperWidth = c.width;
        outPublic.dmPaperLength = c.length;
        std::vector<BYTE> part = Current(1, 1), out = default_;
        OEMDMPARAM param = Param(&in, out, part.data());
        param.pPublicDMOut = &outPublic;
        ASSERT_EQ(handler_->MergeOEMDevmode(&param), S_OK);
        EXPECT_EQ(outPublic.dmPaperSize, c.paper);
        EXPECT_EQ(outPublic.dmFields, c.fields);
        if (c.paper == 9) {
            EXPECT_EQ(outPublic.dmPaperWidth, 2100);
            EXPECT_EQ(outPublic.dmPaperLength, 2970);
        }
    }
    // A public input too short to hold the paper fields is not read.
    DEVMODEW in{}, outPublic{};
    in.dmSize = offsetof(DEVMODEW, dmPaperLength);
    outPublic.dmSize = sizeof(DEVMODEW);
    outPublic.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
    std::vector<BYTE> part = Current(1, 1), out = default_;
    OEMDMPARAM param = Param(&in, out, part.data());
    param.pPublicDMOut = &outPublic;
    ASSERT_EQ(handler_->MergeOEMDevmode(&param), S_OK);
    EXPECT_EQ(outPublic.dmFields, DWORD{DM_PAPERWIDTH | DM_PAPERLENGTH});
}

}  // namespace
}  // namespace Qvpf
