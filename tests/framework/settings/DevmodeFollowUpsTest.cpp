// What follows a merge: the render side's DEVMODE emulation from the ".cfg" file, and the user interface's
// first synchronisation of a new private part.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/settings/DevmodeHandler.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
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

}  // namespace
}  // namespace Qvpf
