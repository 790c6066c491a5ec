// The follow-ups of a merge (CDevmodeHandler): the render side's DEVMODE emulation and locked customized
// defaults, the user interface's first synchronisation of the core's options and its public-DEVMODE sync, and
// the PostScript printer features of a customized driver at printer initialisation.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/features/PaperMapping.h"
#include "framework/model/DeviceModel_PlugIn.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/settings/DMLiteAccess.h"
#include "framework/settings/DevmodeHandler.h"
#include "framework/settings/ModifyDevmode.h"
#include "framework/settings/PreConfigInfo.h"
#include "framework/settings/SettingsStore.h"
#include "framework/util/TextConversion.h"
#include "win/spooler.h"

namespace Qvpf {

namespace {

// The core features a customized default is written to, by list.
constexpr const char* kCoreFeaturesFirstSync[] = {
    "PaperSize", "PaperType",    "Resolution", "Duplex", "Collate",   "Orientation", "ColorMode",
    "InputBin",  "AppZoomValue", "TTOption",   "Copies", "ICMMethod", "ICMIntent",
};
// The subset applied when the part's first synchronisation is already done, and on each
// render-side merge, which passes initial as false. These four names are in the first-sync list
// too.
constexpr const char* kCoreFeaturesEveryMerge[] = {"InputBin", "ColorMode", "TTOption", "PaperType"};
// Walked after the core list on the PostScript core, in first and later merges alike.
// "Orientation" is in the first-sync list as well, so a first PostScript sync handles it twice:
// once with the fallback of ApplyCustomizedCoreFeature and once, from here, without it.
constexpr const char* kPostScriptFeatures[] = {
    "MetafileSpool", "MirroringImage", "NegativeImage",  "Orientation",      "OutputPSFormat", "OutputPSLevel",
    "PageOrder",     "MultipleUp",     "PSErrorHandler", "TTDownloadFormat", "ImageOrder",
};
// Unlike the lists above, these go to the device model manager as printer options in
// ApplyCustomizedPSPrinterFeatures, not into a DEVMODE.
constexpr const char* kPostScriptPrinterFeatures[] = {
    "AddEuro",         "SendCtrlDAfter", "SendCtrlDBefore",     "ConvertGraphicsTrueGray",
    "InstalledMemory", "JobTimeOut",     "MaxFontSizeAsBitmap", "MinFontSizeAsOutline",
    "OutputProtocol",  "UsedPSMemory",   "ConvertTextTrueGray", "WaitTimeOut",
};

// A pre-configured "Duplex" value and the core's option for it, by core.
struct DuplexOption {
    const char* preconfigured;
    const char* postScript;
    const char* unidrv;
};
// "None" has no row because ApplyPreconfiguredDuplex returns before the lookup for it; a text that
// is neither "None" nor in a row makes that method fail.
constexpr DuplexOption kDuplexOptions[] = {
    {"DuplexLongEdge", "DuplexNoTumble", "VERTICAL"},
    {"DuplexShortEdge", "DuplexTumble", "HORIZONTAL"},
};

// Dots per inch of a resolution option, by core; 0 for "Auto" (no change).
struct ResolutionOption {
    // Part of the match, together with the exact text: "DPI600" is found for PostScript only and
    // "dpi600" for Unidrv only.
    CoreKind core;
    const char* option;
    int dpi;
};
constexpr ResolutionOption kResolutions[] = {
    {CoreKind::PostScript, "DPI600", 600}, {CoreKind::PostScript, "DPI1200", 1200},
    {CoreKind::Unidrv, "dpi200", 200},     {CoreKind::Unidrv, "dpi300", 300},
    {CoreKind::Unidrv, "dpi600", 600},     {CoreKind::Unidrv, "dpi1200", 1200},
    {CoreKind::Unidrv, "Auto", 0},
};

// DMICM_SATURATE: the rendering intent a new private part starts the Unidrv core with.
constexpr DWORD kIcmIntentSaturate = 1;

// The number a media type's "*DdmMap:" stands for in dmMediaType: DMMEDIA_USER (256) + 257 + n.
constexpr DWORD kMediaTypeBase = 513;

// A null DEVMODE covers nothing, so callers can test a pointer and a field's presence in one step.
// The field must lie wholly within dmSize, which may be shorter than this build's structure.
bool CoversField(const DEVMODEW* devmode, size_t end) { return devmode && devmode->dmSize >= end; }
// Turns a field into the offset just past it. dmFields starts at byte 72 and takes 4, so a dmSize
// of 76 or more has it.
#define QV_HAS_FIELD(dm, field) CoversField(dm, offsetof(DEVMODEW, field) + sizeof(DEVMODEW::field))

// The public part and the driver data behind it, in bytes: a dmSize of 220 with 1000 extra bytes
// gives 1220. The pointer must not be null.
DWORD FullSize(const DEVMODEW* devmode) { return DWORD{devmode->dmSize} + devmode->dmDriverExtra; }

// One pair through the core helper into the public DEVMODE (its driver data included), conflicts resolved.
HRESULT SetCoreOption(IPrintCoreHelper* helper, DEVMODEW* devmode, const char* feature, const char* option)
{
    // Null pointers are refused here, but an empty feature or option name is passed on, and the
    // helper's result then tells the caller whether the pair was taken.
    if (!helper || !devmode || !feature || !option) return E_FAIL;
    const PRINT_FEATURE_OPTION pair{feature, option};
    DWORD written = 0, result = 0;
    return helper->SetOptions(devmode, FullSize(devmode), TRUE, &pair, 1, &written, &result);
}

// True when the DEVMODE's option of a core feature is the core's default one: the option the core reads from the
// same public part with no field marked set and no driver data. When either cannot be read it counts as the
// default, so that the caller's step runs as it would without the check.
bool IsCoreDefaultOption(IPrintCoreHelper* helper, const DEVMODEW* devmode, const char* feature)
{
    if (!helper || !devmode) return true;
    PCSTR current = nullptr;
    if (FAILED(helper->GetOption(devmode, FullSize(devmode), feature, &current)) || !current) return true;
    // Copied before the helper is asked again, so the comparison does not depend on how long the
    // helper keeps its first string.
    const std::string chosen = current;
    DEVMODEW bare{};
    // Copies no more than the source holds and the local structure can take: a shorter public part
    // leaves the tail zero, a longer one is cut.
    std::memcpy(&bare, devmode, std::min<size_t>(devmode->dmSize, sizeof bare));
    bare.dmSize = static_cast<WORD>(std::min<size_t>(devmode->dmSize, sizeof bare));
    // No driver data follows the local copy, so its size must say so or the helper would be told
    // of bytes that are not there. With dmFields cleared as well, what it reports is the core's
    // own choice.
    bare.dmDriverExtra = 0;
    bare.dmFields = 0;
    PCSTR fallback = nullptr;
    if (FAILED(helper->GetOption(&bare, bare.dmSize, feature, &fallback)) || !fallback) return true;
    return chosen == fallback;
}

std::string FirstValue(const std::vector<std::string>& values) { return values.empty() ? std::string() : values[0]; }

}  // namespace

// Render side: the emulation ----------------------------------------------------------------------------------

HRESULT CDevmodeHandler::ApplyDevmodeEmulation(POEMDMPARAM param)
{
    // Order matters here: the switch is read from the loaded model, the DEVMODE's fields are
    // mapped, dmFields is computed from the mapped result, and the quality, colour and media steps
    // follow. A failure returns at once and leaves the changes made so far in the output.
    if (!param) return E_FAIL;
    const DmeMap* map = emulation_.get();
    // Having no configuration file or no emulation section is a normal state, so it counts as
    // success and the merge result stands.
    if (!map || map->sectionFound != 1) return S_OK;
    DEVMODEW* out = param->pPublicDMOut;
    if (!EnsureDescription(param->hPrinter) || !out || !QV_HAS_FIELD(out, dmFields)) return E_FAIL;
    // A model over the merged private part for this call, its settings loaded as for printer properties.
    auto settings =
        std::make_unique<CPrinterDriverSettingsStore>(description_, param->hPrinter, param->pOEMDMOut, core_);
    CDeviceModel_PlugIn model(description_, param->pOEMDMOut, param->hPrinter, std::move(settings));
    model.LoadSettings(param->hPrinter, 0);
    // Checked after LoadSettings because the switch is itself a feature of the model.
    if (!IsDevmodeEmulationOn(&model)) return S_OK;

    if (DmeMapDevmodeFields(map, out) != DME_OK) return E_FAIL;
    DWORD fields = 0;
    // A DEVMODE too short for dmCollate is computed as if its collate value were 0.
    const uint16_t collate = QV_HAS_FIELD(out, dmCollate) ? static_cast<uint16_t>(out->dmCollate) : 0;
    if (DmeComputeFields(map, out->dmFields, collate, &fields) != DME_OK) return E_FAIL;
    out->dmFields = fields;
    if (ApplyDmePrintQuality(param->hPrinter, out) == E_FAIL) return E_FAIL;
    if (ApplyDmeColor(&model, param->pPublicDMIn) == E_FAIL) return E_FAIL;
    // Tests the dmFields computed above, not the ones the merge left, so the map decides whether
    // the media type is looked at.
    if (out->dmFields & DM_MEDIATYPE) return ApplyDmeMediaType(&model, out);
    return S_OK;
}

bool CDevmodeHandler::IsDevmodeEmulationOn(CDeviceModel* model)
{
    PCSTR option = nullptr;
    // A readable option settles the question, even when it is not "On". The description's default
    // is consulted only when the model gives no option.
    if (SUCCEEDED(model->GetOption("DevmodeEmulation", &option)) && option) return std::strcmp(option, "On") == 0;
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    if (FAILED(model->GetFeatureAttribute("DevmodeEmulation", "DefaultOption", &type, &data, &size)) || !data)
        return false;
    // The attribute comes with a byte count, so the text ends at the first null or at that count,
    // whichever comes first; it need not be null-terminated.
    return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size)) ==
           "On";
}

HRESULT CDevmodeHandler::ApplyDmePrintQuality(HANDLE printer, DEVMODEW* out)
{
    int16_t merge = 0;
    if (DmeGetMerge(emulation_.get(), DmeEntry_Resolution, &merge) != DME_OK) return E_FAIL;
    // A merge value other than 0 keeps the resolution already in the output; 0 replaces it with
    // the one from the user's own default DEVMODE for this printer.
    if (merge != 0) return S_OK;
    DWORD needed = 0;
    // The call with no buffer is expected to fail; it is made for the size it reports. A size
    // still 0 means the printer could not be asked at all.
    GetPrinterW(printer, 9, nullptr, 0, &needed);
    if (needed == 0) return E_FAIL;
    std::vector<BYTE> buffer;
    try {
        buffer.resize(needed);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    // If the data cannot be read after its size was known, the output keeps its resolution and the
    // step still succeeds.
    if (!GetPrinterW(printer, 9, buffer.data(), needed, &needed)) return S_OK;
    // This pointer is null for a user without a per-user default; the field test below covers that
    // case too.
    const DEVMODEW* user = reinterpret_cast<const PRINTER_INFO_9W*>(buffer.data())->pDevMode;
    // The user's DEVMODE is read, and the output written, only within their own dmSize.
    if (QV_HAS_FIELD(user, dmYResolution) && QV_HAS_FIELD(out, dmYResolution)) {
        // dmPrintQuality lies before dmYResolution in the structure, so the test for the later
        // field covers both.
        out->dmPrintQuality = user->dmPrintQuality;
        out->dmYResolution = user->dmYResolution;
    }
    return S_OK;
}

HRESULT CDevmodeHandler::ApplyDmeColor(CDeviceModel* model, const DEVMODEW* in)
{
    // The map is used without a check, so callers must have made sure it exists, as
    // ApplyDevmodeEmulation does.
    const int16_t mode = emulation_->entries[DmeEntry_Color].mode;
    if (mode == 0) return S_OK;
    // Reads the DEVMODE that came into the merge, not the merged one. A null or too short input
    // counts as not colour and ends in "Gray".
    const bool color = QV_HAS_FIELD(in, dmColor) && in->dmColor == DMCOLOR_COLOR;
    // For a colour input, mode 2 gives "Auto" and any other mode but 0 gives "Color". For the rest
    // the result is "Gray" whatever the mode.
    const char* option = color ? (mode == 2 ? "Auto" : "Color") : "Gray";
    const PRINT_FEATURE_OPTION pair{"OutputColor", option};
    DWORD result = 0;
    return SUCCEEDED(model->SetOption(&pair, &result)) ? S_OK : E_FAIL;
}

HRESULT CDevmodeHandler::ApplyDmeMediaType(CDeviceModel* model, const DEVMODEW* out)
{
    int16_t merge = 0;
    if (DmeGetMerge(emulation_.get(), DmeEntry_Media, &merge) != DME_OK) return E_FAIL;
    // The sense is the reverse of the resolution step: here 0 means leave the setting alone, and
    // another value means translate dmMediaType into a "BypassPaperType" option.
    if (merge == 0) return S_OK;
    if (!QV_HAS_FIELD(out, dmMediaType)) return S_OK;
    PCSTR* options = nullptr;
    DWORD count = 0;
    if (FAILED(model->EnumOptions("BypassPaperType", &options, &count))) return E_FAIL;
    // The names are copied first: the model may reuse its list while an option is set.
    std::vector<std::string> names;
    for (DWORD i = 0; i < count && options; ++i)
        if (options[i]) names.emplace_back(options[i]);
    for (const std::string& name : names) {
        DWORD type = 0, size = 0;
        PBYTE data = nullptr;
        // An option without a readable number cannot match a media type and is passed over,
        // without failing the step.
        if (FAILED(model->GetOptionAttribute("BypassPaperType", name.c_str(), "*DdmMap:", &type, &data, &size)) ||
            !data)
            continue;
        const std::string text(reinterpret_cast<const char*>(data),
                               strnlen(reinterpret_cast<const char*>(data), size));
        // A "*DdmMap:" of 3 matches a dmMediaType of 516 (3 + 513). The sum is taken in 64 bits so
        // that a very large number cannot wrap round to a small media type. The first match is set
        // and ends the search.
        if (uint64_t{StringToUInt(text)} + kMediaTypeBase != out->dmMediaType) continue;
        const PRINT_FEATURE_OPTION pair{"BypassPaperType", name.c_str()};
        DWORD result = 0;
        return SUCCEEDED(model->SetOption(&pair, &result)) ? S_OK : E_FAIL;
    }
    // A media type that no option stands for is no error; "BypassPaperType" keeps its value.
    return S_OK;
}

// User-interface side: the synchronisation after a merge ----------------------------------------------------------

void CDevmodeHandler::SyncMergedDevmode(HANDLE printer, PDEVMODEW publicDevmode, void* privateDevmode,
                                        IPrintCoreHelper* helper)
{
    if (!publicDevmode || !privateDevmode) return;
    CDMLiteAccess* lite = PointLiteAccess(printer, publicDevmode, privateDevmode, helper, /*withUserAreas=*/true);
    // Leaves initialSyncPending as it is, so a later merge can still do the first synchronisation.
    if (!lite) return;
    BYTE* part = static_cast<BYTE*>(privateDevmode);
    // Read once up front and used for the whole call; the byte in the part is cleared only at the
    // end.
    const bool initial = part[offsetof(OemDevmodeHeader, initialSyncPending)] != 0;
    if (initial) {
        // The locale's paper replaces the description's default paper of a new DEVMODE; a paper the
        // application chose in the DEVMODE it hands in stands.
        const char* paperFeature = core_ == CoreKind::PostScript ? "PageSize" : "PaperSize";
        const char* paper = part[offsetof(OemDevmodeHeader, localePaperIsLetter)] ? "Letter" : "A4";
        // The results of these first-sync steps are not looked at: an option that the core refuses
        // does not keep the following steps from running.
        if (IsCoreDefaultOption(helper, publicDevmode, paperFeature))
            SetCoreOption(helper, publicDevmode, paperFeature, paper);
        ApplyPreconfiguredDuplex(printer, publicDevmode, helper);
        ApplyDefaultTrueTypeOption(printer, lite, privateDevmode);
        if (core_ == CoreKind::PostScript) SetCoreOption(helper, publicDevmode, "%MetafileSpooling", "False");
        else if (QV_HAS_FIELD(publicDevmode, dmICMIntent)) publicDevmode->dmICMIntent = kIcmIntentSaturate;
    }
    if (lite->IsCustomizedDriver() && QV_HAS_FIELD(publicDevmode, dmFields)) {
        // Setting options can change which fields are marked. The mask is put back after the
        // customized steps, so the values they write stay but the set of marked fields is the one
        // from before them.
        const DWORD fields = publicDevmode->dmFields;
        ApplyCustomizedCoreFeatures(lite, helper, initial);
        if (core_ == CoreKind::Unidrv) ApplyCustomizedInputBin(publicDevmode, lite, helper, initial);
        publicDevmode->dmFields = fields;
    }
    // Runs for drivers without customization too, and after the customized defaults, so that it
    // works on the values they left.
    CModifyDevmode modify(nullptr, lite, core_);
    if (core_ == CoreKind::Unidrv) {
        modify.SyncICMMethod();
        modify.SyncApplyZoom();
    } else {
        modify.SyncCollate(helper, printer);
    }
    // Cleared last because ApplyDefaultTrueTypeOption reads this byte from the part again. From
    // here on merges use the shorter feature list.
    part[offsetof(OemDevmodeHeader, initialSyncPending)] = 0;
    lite_.reset();
}

HRESULT CDevmodeHandler::ApplyPreconfiguredDuplex(HANDLE printer, PDEVMODEW publicDevmode, IPrintCoreHelper* helper)
{
    std::string value;
    try {
        CPreConfigInfo preconfig(printer, u"");
        // No pre-configured duplex is success with nothing changed, whereas an exception from the
        // configuration is reported as a failure.
        if (!preconfig.GetDefaultValue("Duplex", &value)) return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
    if (value == "None") return S_OK;
    for (const DuplexOption& d : kDuplexOptions) {
        if (value != d.preconfigured) continue;
        return SetCoreOption(helper, publicDevmode, "Duplex",
                             core_ == CoreKind::PostScript ? d.postScript : d.unidrv);
    }
    return E_FAIL;
}

HRESULT CDevmodeHandler::ApplyDefaultTrueTypeOption(HANDLE printer, CDMLiteAccess* lite, void* privateDevmode)
{
    std::string pdl;
    // Only a part whose PDLKind reads as "PCL" gets this default; an unreadable kind is treated
    // like another language.
    if (FAILED(lite->GetFeatureValue("PDLKind", &pdl)) || pdl != "PCL") return S_OK;
    const bool initial = static_cast<const BYTE*>(privateDevmode)[offsetof(OemDevmodeHeader, initialSyncPending)];
    // Precedence runs from customization to pre-configuration to the country's default: whichever
    // of the first two has a say on "TrueTypeFont" leaves "TTOption" untouched here.
    if (lite->IsCustomizedDriver() && IsFeatureCustomized(lite, "TrueTypeFont", initial)) return S_OK;
    std::string preconfigured;
    try {
        CPreConfigInfo preconfig(printer, u"");
        // The value itself is not used. Being present, as a default or as an enforced value, is
        // enough to stop.
        if (preconfig.GetDefaultValue("TrueTypeFont", &preconfigured) ||
            preconfig.GetEnforcedValue("TrueTypeFont", &preconfigured))
            return S_OK;
    } catch (const std::exception&) {
        // A configuration file that cannot be read pre-configures nothing.
    }
    return lite->SetFeatureValue("TTOption", IsCyrillicGreekCountry() ? "Bitmap" : "SubDev");
}

bool CDevmodeHandler::IsFeatureCustomized(CDMLiteAccess* lite, const std::string& feature, bool initial)
{
    CCustomizeInfo info(nullptr, lite);
    // On the first synchronisation a customized default or a "not change" mark counts. Afterwards
    // only the mark does, so that later merges do not overwrite what the user chose over a plain
    // default.
    return initial ? (info.HasCustomizedDefault(feature) || info.IsNotChange(feature)) : info.IsNotChange(feature);
}

bool CDevmodeHandler::ApplyCustomizedCoreFeatures(CDMLiteAccess* lite, IPrintCoreHelper* helper, bool initial)
{
    bool ok = true;
    if (initial) {
        // The call stands to the left of "&& ok" so that it runs even after an earlier feature
        // failed; the other way round, one failure would skip the rest. The same holds for the
        // steps below.
        for (const char* name : kCoreFeaturesFirstSync)
            ok = ApplyCustomizedCoreFeature(lite, helper, name, initial, false) && ok;
    } else {
        for (const char* name : kCoreFeaturesEveryMerge)
            ok = ApplyCustomizedCoreFeature(lite, helper, name, initial, false) && ok;
    }
    if (core_ == CoreKind::Unidrv) {
        ok = ApplyCustomizedResolution(lite, initial) && ok;
        // The customization is recorded under "TrueTypeFont" while the value to bring in line is
        // "TTOption", so this pair needs a step of its own.
        if (IsFeatureCustomized(lite, "TrueTypeFont", initial)) {
            CModifyDevmode modify(nullptr, lite, core_);
            ok = modify.SyncTrueTypeOption("TTOption") && ok;
        }
    } else {
        for (const char* name : kPostScriptFeatures)
            ok = ApplyCustomizedCoreFeature(lite, helper, name, initial, true) && ok;
        ok = ApplyCustomizedResolution(lite, initial) && ok;
    }
    return ok;
}

bool CDevmodeHandler::ApplyCustomizedCoreFeature(CDMLiteAccess* lite, IPrintCoreHelper* helper,
                                                 const std::string& name, bool initial, bool postScriptList)
{
    // On the Unidrv core the tray's customization is looked up as "DefaultSource" here;
    // ApplyCustomizedInputBin deals with the one under "InputBin".
    const std::string feature = core_ == CoreKind::Unidrv && name == "InputBin" ? "DefaultSource" : name;
    // Nothing to apply is success; false is kept for a customized feature whose default is missing
    // or could not be written.
    if (!IsFeatureCustomized(lite, feature, initial)) return true;
    CCustomizeInfo info(nullptr, lite);
    std::string option;
    if (!info.GetDefaultOption(feature, &option)) return false;
    const char* keywordMap = core_ == CoreKind::PostScript ? "*PPDKeywordMap:" : "*GPDKeywordMap:";
    std::vector<std::string> values;
    std::string coreFeature, coreOption;
    // The feature and option names the core understands come from the description's keyword maps.
    // A name that cannot be read stays empty and is still offered to the core, whose refusal leads
    // to the fallback below.
    if (SUCCEEDED(lite->GetCustomizableAttribute(feature, keywordMap, &values))) coreFeature = FirstValue(values);
    values.clear();
    if (SUCCEEDED(lite->GetOptionKeywordMap(feature, option, keywordMap, &values))) coreOption = FirstValue(values);
    values.clear();
    std::string ddmMap;
    if (SUCCEEDED(lite->GetOptionKeywordMap(feature, option, "*DdmMap:", &values))) ddmMap = FirstValue(values);
    if (core_ == CoreKind::PostScript) {
        // These two PostScript features use fixed core names instead of the mapped ones. For
        // "MultipleUp" the option becomes the "*DdmMap:" number as text, so a 4 there is sent as
        // "4" for "%PagePerSheet"; without a number the mapped option stays.
        if (feature == "MultipleUp") {
            coreFeature = "%PagePerSheet";
            if (!ddmMap.empty()) coreOption = std::to_string(StringToUInt(ddmMap));
        } else if (feature == "InputBin") {
            coreFeature = "InputSlot";
        }
    }
    if (SUCCEEDED(SetCoreOption(helper, lite->GetPublicDevmode(), coreFeature.c_str(), coreOption.c_str())))
        return true;
    std::string fallback = option;
    if (coreFeature == "InputBin") {
        values.clear();
        if (SUCCEEDED(lite->GetOptionKeywordMap(feature, coreOption, "*DdmMap:", &values)) && !values.empty())
            fallback = std::to_string(StringToUInt(values[0]));
    }
    // For these, and for the PostScript list, a refusal by the core is final. Other features are
    // written once more through the lite access, under the description's feature name rather than
    // the core's.
    if (feature == "PaperType" || coreFeature == "InputSlot") return false;
    if (postScriptList) return false;
    return lite->SetFeatureValue(feature, fallback) == S_OK;
}

bool CDevmodeHandler::ApplyCustomizedResolution(CDMLiteAccess* lite, bool initial)
{
    const char* feature = core_ == CoreKind::PostScript ? "Resolution" : "DriverResolution";
    std::string value;
    // An uncustomized or unreadable resolution leaves the DEVMODE alone and counts as success.
    if (!IsFeatureCustomized(lite, feature, initial) || FAILED(lite->GetFeatureValue(feature, &value))) return true;
    for (const ResolutionOption& r : kResolutions) {
        if (r.core != core_ || value != r.option) continue;
        if (r.dpi == 0) return true;
        // Both writes are made before either result is judged, so one refusal does not skip the
        // other. "DPI600" on PostScript writes 600 to both values.
        const bool quality = lite->SetFeatureValueInt("PrintQuality", r.dpi) == S_OK;
        const bool vertical = lite->SetFeatureValueInt("YResolution", r.dpi) == S_OK;
        return quality && vertical;
    }
    // A customized resolution without a row for this core is a failure, unlike "Auto", which has a
    // row and changes nothing.
    return false;
}

bool CDevmodeHandler::ApplyCustomizedInputBin(PDEVMODEW publicDevmode, CDMLiteAccess* lite, IPrintCoreHelper* helper,
                                              bool initial)
{
    if (core_ != CoreKind::Unidrv) return true;
    std::string method;
    // The customized tray matters only while the application selects the tray; with another
    // method, or one that cannot be read, nothing is written.
    if (FAILED(lite->GetFeatureValue("PaperTraySelectionMethod", &method)) || method != "Application") return true;
    CCustomizeInfo info(nullptr, lite);
    CCustomizeState state;
    if (!info.GetCustomizeFlags("InputBin", &state)) return true;
    const int flags = state.GetFlags();
    std::string option;
    // Bit 2 applies the default on the first synchronisation only, bit 4 on every merge. Flags of
    // 2 therefore do nothing once initial is false, flags of 4 or 6 still apply, and flags of 1
    // never do.
    if (!((initial && (flags & 2)) || (flags & 4)) || !info.GetDefaultOption("InputBin", &option)) return true;
    if (SUCCEEDED(SetCoreOption(helper, publicDevmode, "InputBin", option.c_str()))) return true;
    std::vector<std::string> values;
    // The core refused the option by name, so its "*DdmMap:" number is written instead. An option
    // without a number is left unapplied and does not count as a failure.
    if (FAILED(lite->GetOptionKeywordMap("InputBin", option, "*DdmMap:", &values)) || values.empty()) return true;
    return lite->SetFeatureValueInt("InputBin", static_cast<int32_t>(StringToUInt(values[0]))) == S_OK;
}

bool CDevmodeHandler::ApplyCustomizedDefaults(HANDLE printer, PDEVMODEW publicDevmode, void* privateDevmode,
                                              IPrintCoreHelper* helper)
{
    CDriverCustomizeInfo driver(nullptr, printer);
    bool loaded = false;
    const bool customized = driver.IsCustomized(&loaded);
    // Stops early only when the customization data was really loaded and says no. If it was not
    // loaded, the lite access is asked below instead.
    if (loaded && !customized) return false;
    if (!publicDevmode || !privateDevmode) return false;
    // Built without the user areas, unlike in SyncMergedDevmode; the features are then applied
    // with initial as false, so the first-sync list is never used here.
    CDMLiteAccess* lite = PointLiteAccess(printer, publicDevmode, privateDevmode, helper, /*withUserAreas=*/false);
    bool result = false;
    if (lite && lite->IsCustomizedDriver()) {
        result = ApplyCustomizedCoreFeatures(lite, helper, false);
        if (core_ == CoreKind::Unidrv) result = ApplyCustomizedInputBin(publicDevmode, lite, helper, false);
    }
    lite_.reset();
    return result;
}

bool CDevmodeHandler::ApplyCustomizedPSPrinterFeatures(IDeviceModelMgr* manager)
{
    // The Unidrv core has no such features and a missing manager nothing to write to; both count
    // as success.
    if (core_ == CoreKind::Unidrv || !manager) return true;
    CDriverCustomizeInfo driver(nullptr, manager->GetPrinter());
    if (!driver.IsCustomized()) return true;
    CCustomizeInfo info(manager);
    HRESULT last = S_OK;
    for (const char* feature : kPostScriptPrinterFeatures) {
        std::string option;
        // The test is the one IsFeatureCustomized makes for a first synchronisation: a customized
        // default or a "not change" mark. A feature with neither, or without a default option to
        // write, is skipped.
        if (!(info.HasCustomizedDefault(feature) || info.IsNotChange(feature)) ||
            !info.GetDefaultOption(feature, &option))
            continue;
        last = manager->SetOption(std::string(feature), option);
    }
    return last == S_OK;
}

}  // namespace Qvpf
