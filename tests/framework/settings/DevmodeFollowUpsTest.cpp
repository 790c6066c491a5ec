// What follows a merge: the render side's DEVMODE emulation from the ".cfg" file, and the user interface's
// first synchronisation of a new private part.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/settings/DevmodeHandler.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "support/ConstraintFixture.h"
#include "support/DescriptionFixture.h"

namespace Qvpf {
namespace {

// Three values in the private part, in this order: DevmodeEmulation, OutputColor, BypassPaperType (one byte
// each, option numbers from 1).
constexpr char kModel[] =
    "*ModelID: 0x10\n"
    "*Feature: DevmodeEmulation\n{\n *OEMDataType: OEMDM_MUST\n *InputType: PickOne\n *DataType: BYTE\n"
    " *DMOrder: 1\n *DefaultOption: On\n *Option: Off\n *Option: On\n}\n"
    "*Feature: OutputColor\n{\n *OEMDataType: OEMDM_MUST\n *InputType: PickOne\n *DataType: BYTE\n"
    " *DMOrder: 2\n *DefaultOption: Color\n *Option: Auto\n *Option: Color\n *Option: Gray\n}\n"
    "*Feature: BypassPaperType\n{\n *OEMDataType: OEMDM_MUST\n *InputType: PickOne\n *DataType: BYTE\n"
    " *DMOrder: 3\n *DefaultOption: Plain\n *Option: Plain\n {\n  *DdmMap: 1\n }\n *Option: Thick\n {\n"
    "  *DdmMap: 2\n }\n}\n";

constexpr size_t kEmulation = 32, kColor = 33, kBypass = 34;

class DevmodeFollowUpsTest : public qvtest::DescriptionTest {
protected:
    void Install(const std::string& config)
    {
        WriteDriverFile("model.dxd", kModel);
        WriteDriverFile("model.cfg", config);
        printer_ = AddPrinter("P", "Follow Driver", {"model.dxd", "model.cfg"});
        handler_ = std::make_unique<CDevmodeHandler>(printer_, DevmodeCaller::Render, CoreKind::Unidrv, &loader_);
        part_.assign(handler_->GetOEMDevmodeSize(printer_), 0);
        ASSERT_EQ(part_.size(), 36u);
        handler_->WriteHeader(printer_, part_.data());
        part_[kEmulation] = 2;  // On
        part_[kColor] = 2;      // Color
        part_[kBypass] = 1;     // Plain
    }
    OEMDMPARAM Param(DEVMODEW* in, DEVMODEW* out)
    {
        OEMDMPARAM param{};
        param.cbSize = sizeof(param);
        param.hPrinter = printer_;
        param.pPublicDMIn = in;
        param.pPublicDMOut = out;
        param.pOEMDMIn = part_.data();
        param.pOEMDMOut = part_.data();
        param.cbBufSize = static_cast<DWORD>(part_.size());
        return param;
    }

    HANDLE printer_ = nullptr;
    CDXDSingleton loader_;
    std::unique_ptr<CDevmodeHandler> handler_;
    std::vector<BYTE> part_;
};

constexpr char kEmulationSection[] =
    "[DME,1]\nresolution.merge=1\nmedia.merge=1\nmedia.PAPER_NORMAL=1\nmedia.PAPER_THICK=3\ncolor.mode=2\n";

TEST_F(DevmodeFollowUpsTest, TheEmulationTakesTheApplicationsColourAndMediaType)
{
    Install(kEmulationSection);
    struct Case {
        short dmColor;
        DWORD mediaType;
        BYTE color, bypass;
    };
    const Case cases[] = {
        {DMCOLOR_COLOR, 515, 1, 2},  // colour mode 2 makes "Auto"; DdmMap 2 + 513
        {DMCOLOR_MONOCHROME, 514, 3, 1},
        {DMCOLOR_MONOCHROME, 999, 3, 1},  // no option maps to it: left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaType);
        part_[kColor] = 2;
        part_[kBypass] = 1;
        DEVMODEW in{}, out{};
        in.dmSize = out.dmSize = sizeof(DEVMODEW);
        in.dmColor = c.dmColor;
        out.dmFields = DM_MEDIATYPE;
        out.dmMediaType = c.mediaType;
        out.dmPrintQuality = 300;
        OEMDMPARAM param = Param(&in, &out);
        EXPECT_EQ(handler_->ApplyDevmodeEmulation(&param), S_OK);
        EXPECT_EQ(part_[kColor], c.color);
        EXPECT_EQ(part_[kBypass], c.bypass);
        EXPECT_EQ(out.dmPrintQuality, 300);  // resolution merge 1: the application's stays
    }
}

// The public output and the private part as they were, after the emulation ran.
void ExpectUntouched(CDevmodeHandler& handler, OEMDMPARAM param, std::vector<BYTE>& part)
{
    const std::vector<BYTE> before = part;
    EXPECT_EQ(handler.ApplyDevmodeEmulation(&param), S_OK);
    EXPECT_EQ(part, before);
    EXPECT_EQ(param.pPublicDMOut->dmMediaType, 515u);
}

TEST_F(DevmodeFollowUpsTest, WithoutTheSectionNothingIsTouched)
{
    Install("[Other]\nmedia.merge=1\n");
    DEVMODEW in{}, out{};
    in.dmSize = out.dmSize = sizeof(DEVMODEW);
    out.dmFields = DM_MEDIATYPE;
    out.dmMediaType = 515;
    ExpectUntouched(*handler_, Param(&in, &out), part_);
    EXPECT_EQ(handler_->ApplyDevmodeEmulation(nullptr), E_FAIL);
}

TEST_F(DevmodeFollowUpsTest, WithEmulationOffNothingIsTouched)
{
    Install(kEmulationSection);
    part_[kEmulation] = 1;  // Off
    DEVMODEW in{}, out{};
    in.dmSize = out.dmSize = sizeof(DEVMODEW);
    out.dmFields = DM_MEDIATYPE;
    out.dmMediaType = 515;
    ExpectUntouched(*handler_, Param(&in, &out), part_);
}

// A customized driver: the colour mode is locked to "Mono" and the driver resolution to 1200 dpi. After every
// render-side merge the locked core option is put back into the application's DEVMODE and the resolution fields
// follow the locked resolution; a driver that is not customized leaves the DEVMODE as it came.
constexpr char kCustomizedModel[] =
    "*ModelID: 0x10\n"
    "*Feature: Filler\n{\n *OEMDataType: OEMDM_MUST\n *InputType: PickOne\n *DataType: BYTE\n *DMOrder: 1\n"
    " *DefaultOption: A\n *Option: A\n}\n"
    "*Feature: ColorMode\n{\n *InputType: PickOne\n *CustomizeFlag: NotChange\n *GPDKeywordMap: ColorMode\n"
    " *DefaultOption: Mono\n *Option: Color\n {\n  *GPDKeywordMap: Color\n }\n *Option: Mono\n {\n"
    "  *GPDKeywordMap: Mono\n }\n}\n"
    "*Feature: DriverResolution\n{\n *InputType: PickOne\n *CustomizeFlag: NotChange\n *DefaultOption: dpi1200\n"
    " *Option: dpi600\n *Option: dpi1200\n}\n";

class CustomizedDefaultsTest : public qvtest::DescriptionTest {
protected:
    void Install(bool customized)
    {
        WriteDriverFile("model.dxd", std::string(customized ? "*CustomizedDriver: True\n" : "") + kCustomizedModel);
        printer_ = AddPrinter("P", "Locked Driver", {"model.dxd"});
        std::string error;
        core_ = qvp::PrintCore::Open(qvp::CoreKind::Unidrv,
                                     qvp::ImportHostPath(qvtest::SourceDir() + "/models/qvsample/qvsample.gpd"),
                                     nullptr, 0, 0, &error);
        ASSERT_NE(core_, nullptr) << error;
        helper_.Attach(core_->CreateUniHelper());
        handler_ = std::make_unique<CDevmodeHandler>(printer_, DevmodeCaller::Render, CoreKind::Unidrv, &loader_);
        part_.assign(handler_->GetOEMDevmodeSize(printer_), 0);
        ASSERT_GE(part_.size(), 33u);
        handler_->WriteHeader(printer_, part_.data());
        devmode_ = core_->DefaultDevmode(u"P", 0);
    }
    DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(devmode_.data()); }
    std::string CoreOption(const char* feature)
    {
        PCSTR option = nullptr;
        if (FAILED(helper_->GetOption(Public(), static_cast<DWORD>(devmode_.size()), feature, &option)) || !option)
            return "?";
        return option;
    }

    HANDLE printer_ = nullptr;
    CDXDSingleton loader_;
    std::shared_ptr<qvp::PrintCore> core_;
    qvp::ComPtr<IPrintCoreHelperUni> helper_;
    std::unique_ptr<CDevmodeHandler> handler_;
    std::vector<BYTE> part_;
    std::vector<BYTE> devmode_;
};

TEST_F(CustomizedDefaultsTest, ALockedCoreOptionAndResolutionAreEnforcedAfterEveryMerge)
{
    Install(true);
    ASSERT_EQ(CoreOption("ColorMode"), "Color");
    Public()->dmPrintQuality = 300;
    Public()->dmYResolution = 300;
    const DWORD fields = Public()->dmFields;
    EXPECT_TRUE(handler_->ApplyCustomizedDefaults(printer_, Public(), part_.data(), helper_.get()));
    EXPECT_EQ(CoreOption("ColorMode"), "Mono");
    EXPECT_EQ(Public()->dmColor, DMCOLOR_MONOCHROME);
    EXPECT_EQ(Public()->dmPrintQuality, 1200);
    EXPECT_EQ(Public()->dmYResolution, 1200);
    EXPECT_EQ(Public()->dmFields & fields, fields);
    // The same question twice gives the same answer.
    EXPECT_TRUE(handler_->ApplyCustomizedDefaults(printer_, Public(), part_.data(), helper_.get()));
    EXPECT_EQ(CoreOption("ColorMode"), "Mono");
}

TEST_F(CustomizedDefaultsTest, ADriverThatIsNotCustomizedIsLeftAlone)
{
    Install(false);
    Public()->dmPrintQuality = 300;
    EXPECT_FALSE(handler_->ApplyCustomizedDefaults(printer_, Public(), part_.data(), helper_.get()));
    EXPECT_EQ(CoreOption("ColorMode"), "Color");
    EXPECT_EQ(Public()->dmPrintQuality, 300);
}

// At the PostScript core's printer initialisation a customized driver writes the customized defaults of its printer
// features once: a locked or defaulted feature of the list takes its default; a feature out of the list, or one
// without a customized default, keeps its option; under Unidrv, or for a driver the printer data does not call
// customized, nothing is written.
class CustomizedPrinterFeaturesTest : public qvtest::DescriptionTest {};

TEST_F(CustomizedPrinterFeaturesTest, TheListedPrinterFeaturesTakeTheirCustomizedDefaults)
{
    struct Case {
        CoreKind core;
        bool customized;
        const char* memory;  // InstalledMemory afterwards
    };
    const Case cases[] = {
        {CoreKind::PostScript, true, "512MB"},
        {CoreKind::PostScript, false, "256MB"},
        {CoreKind::Unidrv, true, "256MB"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(run);
        WriteDriverFile("model.dxd", "");
        HANDLE printer = AddPrinter("P" + std::to_string(run++), "Some Driver", {"model.dxd"});
        if (c.customized) {
            qvtest::AttributeMgr described;
            described.globalAttributes["*CustomizedDriver:"] = "True";
            ASSERT_TRUE(CDriverCustomizeInfo(&described, printer).StoreToPrinterData());
        }
        qvtest::AttributeMgr manager;
        manager.SetPrinter(printer);
        manager.AddFeature("InstalledMemory", {"256MB", "512MB"});
        manager.AddFeature("JobTimeOut", {"0", "60"});
        manager.AddFeature("Resolution", {"DPI600", "DPI1200"});
        manager.featureAttributes[{"InstalledMemory", "*CustomizeFlag:"}] = {"NotChange"};
        manager.featureAttributes[{"InstalledMemory", "DefaultOption"}] = {"512MB"};
        manager.featureAttributes[{"JobTimeOut", "*CustomizeFlag:"}] = {"None"};
        manager.featureAttributes[{"JobTimeOut", "DefaultOption"}] = {"60"};
        manager.featureAttributes[{"Resolution", "*CustomizeFlag:"}] = {"NotChange"};
        manager.featureAttributes[{"Resolution", "DefaultOption"}] = {"DPI1200"};
        CDevmodeHandler handler(printer, DevmodeCaller::UserInterface, c.core);
        EXPECT_TRUE(handler.ApplyCustomizedPSPrinterFeatures(&manager));
        std::string option;
        ASSERT_EQ(manager.GetOption("InstalledMemory", &option), S_OK);
        EXPECT_EQ(option, c.memory);
        ASSERT_EQ(manager.GetOption("JobTimeOut", &option), S_OK);
        EXPECT_EQ(option, "0");
        ASSERT_EQ(manager.GetOption("Resolution", &option), S_OK);
        EXPECT_EQ(option, "DPI600");
    }
}

}  // namespace
}  // namespace Qvpf
