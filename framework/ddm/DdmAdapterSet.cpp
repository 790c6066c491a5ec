#include "framework/ddm/DdmAdapterSet.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "framework/ddm/DdmAdapter_SimpleMap.h"
#include "framework/ddm/DdmAdpt_Color.h"
#include "framework/ddm/DdmAdpt_Devmode.h"
#include "framework/ddm/DdmAdpt_Finishing.h"
#include "framework/ddm/DdmAdpt_Job.h"
#include "framework/ddm/DdmAdpt_Paper.h"
#include "framework/ddm/DdmAdpt_Tray.h"
#include "framework/ddm/DdmAdpt_Watermark.h"
#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

constexpr char kPdlKind[] = "PDLKind";
constexpr DDMID kFewColorId = 5153;
constexpr DDMID kFewColorFixedId = 5126;
constexpr int kFewColorFixedValue = 0x204;
constexpr DDMID kPaperWidthId = 10;
constexpr DDMID kPaperLengthId = 9;

// The model families whose tray composition has its own adapter.
constexpr uint16_t kTrayModuleFamilies[] = {0x7B0, 0x7C0, 0x7D0, 0x860};

// "PDLKind" of the current settings; empty when it cannot be read.
std::string ReadPdlKind(CDeviceModelMgr* manager)
{
    std::string kind;
    if (FAILED(manager->GetOption(std::string(kPdlKind), &kind))) kind.clear();
    return kind;
}

}  // namespace

// CDdmAdpt_FewColorPrint ----------------------------------------------------------------------------------------

CDdmAdpt_FewColorPrint::CDdmAdpt_FewColorPrint(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_FewColorPrint::GetIds(std::vector<DDMID>* ids)
{
    if (!ids) return;
    ids->push_back(kFewColorId);
    ids->push_back(kFewColorFixedId);
}

HRESULT CDdmAdpt_FewColorPrint::GetValue(PDEVMODEW, DWORD, DDMID id, int* value)
{
    if (!value || (id != kFewColorId && id != kFewColorFixedId)) return E_FAIL;
    *value = id == kFewColorFixedId ? kFewColorFixedValue : ReadPdlKind(Manager()) == "PCL" ? 0 : 1;
    return S_OK;
}

HRESULT CDdmAdpt_FewColorPrint::SetValue(PDEVMODEW, DWORD, DDMID id, int)
{
    return id == kFewColorId || id == kFewColorFixedId ? S_FALSE : E_FAIL;
}

// CDdmAdpt_PaperWidthLength -------------------------------------------------------------------------------------

CDdmAdpt_PaperWidthLength::CDdmAdpt_PaperWidthLength(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Integer)
{
}

void CDdmAdpt_PaperWidthLength::GetIds(std::vector<DDMID>* ids)
{
    if (!ids) return;
    ids->push_back(kPaperWidthId);
    ids->push_back(kPaperLengthId);
}

short* CDdmAdpt_PaperWidthLength::Field(PDEVMODEW devmode, DWORD size, DDMID id, DWORD* fieldBit)
{
    PDEVMODEW dm = devmode ? devmode : Manager()->GetPublicDevmode();
    if (!dm || (id != kPaperWidthId && id != kPaperLengthId)) return nullptr;
    // dmSize bounds the public part; a caller's size, when given, bounds it further.
    if (devmode && size != 0 && size < offsetof(DEVMODEW, dmDriverExtra)) return nullptr;
    DWORD usable = dm->dmSize;
    if (devmode && size != 0 && size < usable) usable = size;
    const size_t offset = id == kPaperWidthId ? offsetof(DEVMODEW, dmPaperWidth) : offsetof(DEVMODEW, dmPaperLength);
    if (offset + sizeof(short) > usable) return nullptr;
    *fieldBit = id == kPaperWidthId ? DM_PAPERWIDTH : DM_PAPERLENGTH;
    return id == kPaperWidthId ? &dm->dmPaperWidth : &dm->dmPaperLength;
}

HRESULT CDdmAdpt_PaperWidthLength::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    DWORD bit = 0;
    short* field = value ? Field(devmode, size, id, &bit) : nullptr;
    if (!field) return E_FAIL;
    PDEVMODEW dm = devmode ? devmode : Manager()->GetPublicDevmode();
    if (offsetof(DEVMODEW, dmFields) + sizeof(dm->dmFields) > dm->dmSize || !(dm->dmFields & bit)) return E_FAIL;
    const uint32_t low = static_cast<uint16_t>(*field);
    *value = static_cast<int>((static_cast<uint32_t>(*value) & 0xFFFF0000u) | low);
    return S_OK;
}

HRESULT CDdmAdpt_PaperWidthLength::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    DWORD bit = 0;
    short* field = Field(devmode, size, id, &bit);
    if (!field) return E_FAIL;
    *field = static_cast<short>(static_cast<uint16_t>(value & 0xFFFF));
    return S_OK;
}

// The set --------------------------------------------------------------------------------------------------------

void CDeviceModelMgrDdm::CreateDdmAdapters()
{
    CreateDdmAdapterSet(this, GetDdmFeatureMap(),
                        [this](std::unique_ptr<CDdmAdapter> adapter) { AddDdmAdapter(std::move(adapter)); });
}

void CreateDdmAdapterSet(CDeviceModelMgr* manager, CDdmFeature* featureMap,
                         const std::function<void(std::unique_ptr<CDdmAdapter>)>& add)
{
    std::string modelId;
    uint16_t family = 0;
    if (SUCCEEDED(manager->GetGlobalAttribute(std::string("*ModelID:"), &modelId)))
        family = static_cast<uint16_t>(StringToUInt(modelId) & 0xFFF0);

    // The generic adapter first: a number the description gives a feature takes the id over from any fixed
    // adapter below.
    add(std::make_unique<CDdmAdapter_SimpleMap>(manager, featureMap));
    add(std::make_unique<CDdmAdpt_OffsetCatch>(manager));
    add(std::make_unique<CDdmAdpt_WatermarkOptions>(manager));
    add(std::make_unique<CDdmAdpt_EnableJBA>(manager));
    add(std::make_unique<CDdmAdpt_NupType>(manager));
    add(std::make_unique<CDdmAdpt_DMFields>(manager));
    add(std::make_unique<CDdmAdpt_FormName>(manager));
    add(std::make_unique<CDdmAdpt_PunchHoleSetting>(manager));
    add(std::make_unique<CDdmAdpt_FoldingType>(manager));
    add(std::make_unique<CDdmAdpt_ResolutionPQYR>(manager));
    add(std::make_unique<CDdmAdpt_PrintQuality>(manager));
    add(std::make_unique<CDdmAdpt_PaperWidthLength>(manager));
    add(std::make_unique<CDdmAdpt_DriverVersion>(manager));
    add(std::make_unique<CDdmAdpt_DMDriverVersion>(manager));
    add(std::make_unique<CDdmAdpt_DMStructVersion>(manager));
    add(std::make_unique<CDdmAdpt_ModelName>(manager));
    add(std::make_unique<CDdmAdpt_StampNameList>(manager));
    add(std::make_unique<CDdmAdpt_StampColor>(manager));
    add(std::make_unique<CDdmAdpt_MixStaple>(manager));
    add(std::make_unique<CDdmAdpt_MixPunch>(manager));
    add(std::make_unique<CDdmAdpt_Password>(manager));
    add(std::make_unique<CDdmAdpt_NetworkAddress>(manager));
    add(std::make_unique<CDdmAdpt_ModelID>(manager));
    add(std::make_unique<CDdmAdpt_DelayedPrintTime>(manager));
    add(std::make_unique<CDdmAdpt_UseTabCoatPaper>(manager));
    add(std::make_unique<CDdmAdpt_DeviceName>(manager));
    add(std::make_unique<CDdmAdpt_SpecVersion>(manager));
    add(std::make_unique<CDdmAdpt_PunchEdge>(manager));
    add(std::make_unique<CDdmAdpt_StapleEdge>(manager));
    add(std::make_unique<CDdmAdpt_MarginEdge>(manager));
    add(std::make_unique<CDdmAdpt_KnowledgeBoxNo>(manager));
    add(std::make_unique<CDdmAdpt_PasswordWithEncrypting>(manager));
    add(std::make_unique<CDdmAdpt_ConfigEnableBidi>(manager));
    add(std::make_unique<CDdmAdpt_TonerSave>(manager));
    add(std::make_unique<CDdmAdpt_ColorTemperature>(manager));
    add(std::make_unique<CDdmAdpt_GammaCorrection>(manager));

    const bool trayFamily = std::find(std::begin(kTrayModuleFamilies), std::end(kTrayModuleFamilies), family) !=
                            std::end(kTrayModuleFamilies);
    if (trayFamily) add(std::make_unique<CDdmAdpt_TrayModuleSelect_Kisyu>(manager));
    else add(std::make_unique<CDdmAdpt_TrayModuleSelect>(manager));

    add(std::make_unique<CDdmAdpt_PaperInDevice>(manager));
    add(std::make_unique<CDdmAdpt_FixedQuality>(manager));
    add(std::make_unique<CDdmAdpt_CustomPaperSize>(manager));
    add(std::make_unique<CDdmAdpt_CustomPaperName>(manager));
    add(std::make_unique<CDdmAdpt_StampScale>(manager));
    add(std::make_unique<CDdmAdpt_PageComposeType>(manager));
    add(std::make_unique<CDdmAdpt_MixPageOrientation>(manager));
    add(std::make_unique<CDdmAdpt_PaperSize_PerfectBinding>(manager));

    // Chosen once by the page description language as it is now; a kind outside the three counts as not
    // PostScript and as neither PCL nor RKQ.
    const std::string pdl = ReadPdlKind(manager);
    const bool ps = pdl == "PS";
    if (!ps) {
        add(std::make_unique<CDdmAdpt_OutputPaperSize>(manager));
        add(std::make_unique<CDdmAdpt_ProfileInputImage>(manager));
        add(std::make_unique<CDdmAdpt_FewColorPrint>(manager));
        add(std::make_unique<CDdmAdpt_PrintType>(manager));
        add(std::make_unique<CDdmAdpt_AdjustObject>(manager));
        add(std::make_unique<CDdmAdpt_DefaultFontSize>(manager));
        add(std::make_unique<CDdmAdpt_HeaderLFHeight>(manager));
        add(std::make_unique<CDdmAdpt_MemorySelect>(manager));
        add(std::make_unique<CDdmAdpt_GradationEnhance>(manager));
    }
    if (ps || pdl == "PCL") {
        add(std::make_unique<CDdmAdpt_SeparatorOptions>(manager));
        add(std::make_unique<CDdmAdpt_CenterMargin>(manager));
    }
    if (ps) {
        add(std::make_unique<CDdmAdpt_OutputPaperSize_PS>(manager));
        add(std::make_unique<CDdmAdpt_NegativeImage>(manager));
    }
    if (pdl == "RKQ") add(std::make_unique<CDdmAdpt_ICMMode>(manager));
    if (!ps) {
        // Only an adapter with something to answer joins the set.
        auto requisite = std::make_unique<CDdmAdpt_RequisiteFeatures>(manager);
        if (requisite->HasIds()) add(std::move(requisite));
    }
}

}  // namespace Qvpf
