/*
 * Keeps the DEVMODE's public fields and the driver's own settings in step. ApplyPublicDevmode
 * carries the settings towards the public side, UpdatePublicDevmode takes the public side's
 * choices back into the settings, and both are built from small steps that each align one pair or
 * group of values. The steps reach settings by name through the value accessors, which use the
 * manager when there is one and the lite access otherwise. A failed step does not stop the later
 * ones; it only makes the combined result false.
 */
#include "framework/settings/ModifyDevmode.h"

#include <climits>
#include <cstddef>
#include <vector>

#include "framework/features/PaperMapping.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/model/DeviceModel_public.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/DMLiteAccess.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "win/error.h"
#include "win/spooler.h"

namespace Qvpf {

namespace {

// The machine-wide cached answer of DC_COLLATE, as the capabilities cache keeps it in printer data.
constexpr char16_t kCollateCapabilityKey[] =
    u"PrinterDriverData\\DriverSettings\\Capabilities\\DC_COLLATE_LOCALMACHINE";

// Whether the printer's cached DC_COLLATE answer says the printer collates.
bool CachedCollateCapability(HANDLE printer)
{
    DWORD type = 0, value = 0, needed = 0;
    // A missing value, or one too large for the DWORD, does not return ERROR_SUCCESS and so counts
    // as not collating.
    if (GetPrinterDataExW(printer, kCollateCapabilityKey, u"Result", &type, reinterpret_cast<BYTE*>(&value),
                          sizeof value, &needed) != ERROR_SUCCESS)
        return false;
    // Type and size are checked as well, since a shorter value or one of another type would also
    // be read with success.
    return type == REG_DWORD && needed == sizeof value && value != 0;
}

// A change that a customization lock refused (S_FALSE) changed nothing: for the steps it is a failed write.
HRESULT SucceededSet(HRESULT hr) { return hr == S_FALSE ? E_FAIL : hr; }

// The core's option of a feature in the lite access's public DEVMODE (with its driver-private bytes), or false.
bool CoreOption(CDMLiteAccess* lite, IPrintCoreHelper* helper, PCSTR feature, std::string* option)
{
    const DEVMODEW* devmode = lite->GetPublicDevmode();
    if (!devmode) return false;
    PCSTR answer = nullptr;
    // The helper gets the public part and the driver's bytes as one length: a dmSize of 220 with
    // 1000 extra bytes gives 1220.
    const DWORD size = static_cast<DWORD>(devmode->dmSize) + devmode->dmDriverExtra;
    if (FAILED(helper->GetOption(devmode, size, feature, &answer)) || !answer) return false;
    *option = answer;
    return true;
}

}  // namespace

// Value accessors ------------------------------------------------------------------------------------------------

HRESULT CModifyDevmode::GetValueText(const std::string& name, std::string* value)
{
    if (!value) return E_INVALIDARG;
    // The manager takes precedence whenever it is set; the lite access serves only without it, and
    // with neither the accessors fail.
    if (manager_) return manager_->GetOption(name, value);
    if (lite_) return lite_->GetFeatureValue(name, value);
    return E_FAIL;
}

HRESULT CModifyDevmode::GetValueInt(const std::string& name, int* value)
{
    if (!value) return E_INVALIDARG;
    if (manager_) return manager_->GetOption(name, value);
    if (lite_) {
        // Read into a local first, so the caller's value stays as it was when the lite access
        // fails.
        int32_t number = 0;
        HRESULT hr = lite_->GetFeatureValueInt(name, &number);
        if (SUCCEEDED(hr)) *value = number;
        return hr;
    }
    return E_FAIL;
}

HRESULT CModifyDevmode::SetValueText(const std::string& name, const std::string& value)
{
    if (manager_) return manager_->SetOption(name, value);
    // Only the lite access's answer is mapped, so that callers testing with SUCCEEDED see a
    // refused change as a failure; the manager's answer is handed on as it is.
    if (lite_) return SucceededSet(lite_->SetFeatureValue(name, value));
    return E_FAIL;
}

HRESULT CModifyDevmode::SetValueInt(const std::string& name, int value)
{
    if (manager_) return manager_->SetOption(name, value);
    if (lite_) return SucceededSet(lite_->SetFeatureValueInt(name, value));
    return E_FAIL;
}

bool CModifyDevmode::Reads(const std::string& name, const char* expected)
{
    std::string value;
    // A setting that cannot be read counts as different, so false does not prove that it holds
    // another value.
    return SUCCEEDED(GetValueText(name, &value)) && value == expected;
}

bool CModifyDevmode::IsPclInCyrillicGreekCountry() { return Reads("PDLKind", "PCL") && IsCyrillicGreekCountry(); }

// Composite operations -------------------------------------------------------------------------------------------

bool CModifyDevmode::ApplyPublicDevmode()
{
    // An application prints what the public fields say: the copies the sheet shows go there under either core.
    bool ok = SyncCopies();
    if (core_ == CoreKind::PostScript) {
        // The call stands left of && so that it runs even when an earlier step has failed. With no
        // helper and no printer, SyncCollate decides from the "MetafileSpool" setting alone.
        ok = SyncCollate(nullptr, nullptr) && ok;
        ok = ReselectPaperSize() && ok;
        return ok;
    }
    // The argument names the side to be written: here "TTOption" follows "TrueTypeFont" and
    // "DefaultSource" follows "InputBin". UpdatePublicDevmode passes the partner names and so runs
    // the same steps in the other direction.
    ok = SyncTrueTypeOption("TTOption") && ok;
    ok = SyncInputBin("DefaultSource") && ok;
    ok = SyncICMMethod() && ok;
    // Comes before the zoom and paper steps because writing the colour mode may make the core
    // write the public DEVMODE afresh.
    ok = UpdateColorMode() && ok;
    ok = SyncApplyZoom() && ok;
    ok = SyncPaperSize() && ok;
    return ok;
}

bool CModifyDevmode::UpdatePublicDevmode()
{
    bool ok = true;
    if (core_ != CoreKind::PostScript) {
        ok = SyncTrueTypeOption("TrueTypeFont") && ok;
        ok = SyncInputBin("InputBin") && ok;
        ok = ApplyDmColor() && ok;
    }

    // The paper the application chose in the last merge wins over the one the settings hold, when its size
    // still matches a paper of the model.
    bool paperOk = false;
    // Without a manager paperOk stays false, so the result is false although the steps after this
    // block still run.
    if (manager_) {
        int current = 0;
        if (SUCCEEDED(GetValueInt("dmPaperSize", &current))) {
            paperOk = true;
            // Only this manager class remembers the application's paper; with another one the
            // lookup is skipped and the step still counts as done.
            if (auto* full = dynamic_cast<CDeviceModelMgr*>(manager_)) {
                int16_t remembered = 0;
                int present = 0;
                full->GetDevmodePaperSize(&remembered, &present);
                std::string option;
                // Nothing is looked up when the remembered number is the current one or none was
                // present. With 9 remembered and 1 current, the option whose form number is 9 is
                // selected if its size equals the public length and width. The outcome of that
                // write does not enter the result.
                if (remembered != current && present &&
                    FindPaperSizeForDmPaper(static_cast<uint16_t>(remembered), &option))
                    SetValueText("PaperSize", option);
            }
        }
    }
    ok = paperOk && ok;
    ok = SyncCustomPageSize() && ok;
    ok = ReselectPaperSize() && ok;
    return ok;
}

// Steps ----------------------------------------------------------------------------------------------------------

std::string CModifyDevmode::MapTrueTypeFontToTTOption(const std::string& trueTypeFont)
{
    // Both other font settings lead to the same answer, so this mapping does not keep which of
    // them was set; SyncTrueTypeOption looks at the current value when it goes the other way.
    if (trueTypeFont == "UseTrueTypeFont") return "Bitmap";
    return IsPclInCyrillicGreekCountry() ? "Bitmap" : "SubDev";
}

bool CModifyDevmode::SyncTrueTypeOption(const std::string& name)
{
    std::string partner;
    if (name == "TrueTypeFont") {
        // Cyrillic and Greek printer fonts lack glyphs: such users get TrueType sent as bitmaps under PCL.
        if (IsPclInCyrillicGreekCountry()) SetValueText("TTOption", "Bitmap");
        // The "Bitmap" forced above is written before the partner is read below, so it already
        // counts there and leads to "UseTrueTypeFont".
        partner = "TTOption";
    } else if (name == "TTOption") {
        partner = "TrueTypeFont";
    } else {
        return false;
    }

    std::string current, other;
    if (FAILED(GetValueText(name, &current)) || FAILED(GetValueText(partner, &other))) return false;

    std::string wanted;
    // For "TrueTypeFont", any partner value but "SubDev" gives "UseTrueTypeFont". Under "SubDev"
    // an existing "UsePrinterFont" is kept, and everything else becomes
    // "UseTrueTypeFontReplacePrinterFont".
    if (name == "TTOption") wanted = MapTrueTypeFontToTTOption(other);
    else if (other != "SubDev") wanted = "UseTrueTypeFont";
    else wanted = current == "UsePrinterFont" ? "UsePrinterFont" : "UseTrueTypeFontReplacePrinterFont";

    if (wanted == current) return true;
    return SUCCEEDED(SetValueText(name, wanted));
}

bool CModifyDevmode::SyncInputBin(const std::string& name)
{
    std::string method;
    if (FAILED(GetValueText("PaperTraySelectionMethod", &method))) return false;
    // The two bins are tied together only when the application selects the tray; under any other
    // method they may differ, and that is a success.
    if (method != "Application") return true;

    std::string partner;
    // The bin named by the argument is overwritten with its partner's value. An unknown name
    // succeeds without a change, whereas SyncTrueTypeOption fails on one.
    if (name == "InputBin") partner = "DefaultSource";
    else if (name == "DefaultSource") partner = "InputBin";
    else return true;

    std::string current, other;
    if (FAILED(GetValueText(name, &current)) || FAILED(GetValueText(partner, &other))) return false;
    if (current == other) return true;
    // "FormSource" (the tray that the form names) is a public value only; the plug-in's bin keeps its own.
    if (name == "InputBin" && other == "FormSource") return true;
    return SUCCEEDED(SetValueText(name, other));
}

bool CModifyDevmode::SyncICMMethod()
{
    std::string method;
    // The value itself is not used: the read makes the step fail before it writes anything when
    // there is no such setting.
    if (FAILED(GetValueText("ICMMethod", &method))) return false;

    std::string wanted;
    // This pair of settings decides for "None" before the adjustment mode is looked at.
    if (Reads("PDLKind", "RKQ") && Reads("GraphicsMode", "General")) wanted = "None";
    if (wanted.empty()) wanted = Reads("ImageAdjustmentMode", "ICMAdjustment") ? "System" : "None";
    if (FAILED(SetValueText("ICMMethod", wanted))) return false;

    int fields = 0;
    if (FAILED(GetValueInt("DMFields", &fields))) return false;
    // The flag marks the ICM method as valid in the DEVMODE. The fields are read after the method
    // is written, so bits changed by that write are kept.
    return SUCCEEDED(SetValueInt("DMFields", static_cast<int>(static_cast<DWORD>(fields) | DM_ICMMETHOD)));
}

bool CModifyDevmode::UpdateColorMode()
{
    std::string mode = "Color";
    std::string output;
    const bool outputRead = SUCCEEDED(GetValueText("OutputColor", &output));
    // An unreadable output colour counts as grey, but the limit below is then skipped, as it would
    // have to write that same setting.
    if (!outputRead) output = "Gray";

    std::string limit;
    if (outputRead && SUCCEEDED(GetValueText("LimitColorMode", &limit)) && limit == "On" && output != "Gray") {
        if (FAILED(SetValueText("OutputColor", "Gray"))) return false;
        output = "Gray";
    }

    std::string appSpecify;
    const bool appSpecifyOn = SUCCEEDED(GetValueText("ApplicationSpecifyDmColor", &appSpecify)) && appSpecify == "On";
    if (!appSpecifyOn) {
        std::string halftone;
        if (FAILED(GetValueText("HalftonePrint", &halftone))) return false;
        // Grey alone is not enough here: with halftone printing other than "Off" the mode stays
        // "Color". When the application specifies the colour, grey gives "Mono" without asking for
        // halftone.
        if (output == "Gray" && halftone == "Off") mode = "Mono";
    } else if (output == "Gray") {
        mode = "Mono";
    }
    // The colour mode may be the core's own feature, and a core that takes a setting writes the public DEVMODE
    // afresh from all of its settings, which would take back an application's public fields (its paper) before
    // the later steps read them: a mode that holds already is not written again.
    std::string current;
    if (SUCCEEDED(GetValueText("ColorMode", &current)) && current == mode) return true;
    return SUCCEEDED(SetValueText("ColorMode", mode));
}

bool CModifyDevmode::IsDmColorApplicable(const std::string& outputColor, const std::string& appSpecify, DWORD fields)
{
    // Without DM_COLOR the DEVMODE's colour field carries no choice that could be applied.
    if (!(fields & DM_COLOR)) return false;
    // An output colour that ApplyDmColor could not read arrives empty and passes here as not grey.
    if (outputColor != "Gray") return true;
    return appSpecify == "On" && Reads("AppSpecifiedColorWhenOutputColorGray", "On");
}

bool CModifyDevmode::IsSetByPrintTicket() { return Reads("IsSetByPrintTicket", "True"); }

bool CModifyDevmode::ApplyDmColor()
{
    std::string appSpecify;
    if (FAILED(GetValueText("ApplicationSpecifyDmColor", &appSpecify))) return UpdateColorMode();
    if (Reads("LimitColorMode", "On")) {
        // Switched off first so that UpdateColorMode, which reads this setting again, derives the
        // mode from the driver's settings; the same limit makes it set the output colour to grey.
        if (FAILED(SetValueText("ApplicationSpecifyDmColor", "Off"))) return false;
        return UpdateColorMode();
    }

    std::string output;
    if (FAILED(GetValueText("OutputColor", &output))) output.clear();
    int fields = 0;
    // Unreadable fields count as 0, which leaves DM_COLOR unset and the colour not applicable.
    if (FAILED(GetValueInt("DMFields", &fields))) fields = 0;
    const bool applicable = IsDmColorApplicable(output, appSpecify, static_cast<DWORD>(fields));

    // With the setting other than "Off", an inapplicable colour leaves everything as it is. With
    // "Off", the public colour is taken only if a print ticket set it and it is applicable;
    // otherwise the mode is derived from the settings.
    if (appSpecify != "Off") {
        if (!applicable) return true;
    } else if (!(IsSetByPrintTicket() && applicable)) {
        return UpdateColorMode();
    }

    std::string colorMode;
    // Here the colour mode is the source and "OutputColor" the target, the reverse of
    // UpdateColorMode. If the mode cannot be read, nothing changes and the step still succeeds.
    if (SUCCEEDED(GetValueText("ColorMode", &colorMode))) {
        if (colorMode == "Mono") {
            if (FAILED(SetValueText("OutputColor", "Gray"))) return false;
        } else if (colorMode == "Color" && output == "Gray" && Reads("ColorSwitch", "Color")) {
            // Only a grey output has to give way to a colour request; one that already prints in
            // colour keeps its exact value.
            if (FAILED(SetValueText("OutputColor", "Auto"))) return false;
        }
    }
    return true;
}

bool CModifyDevmode::SyncApplyZoom()
{
    std::string zoom;
    int fields = 0;
    if (FAILED(GetValueText("ApplyZoomToApplication", &zoom)) || FAILED(GetValueInt("DMFields", &fields)))
        return false;
    DWORD f = static_cast<DWORD>(fields);
    // The bit follows the setting both ways: "On" sets it, anything else clears it, and the other
    // bits stay.
    f = zoom == "On" ? (f | DM_SCALE) : (f & ~DWORD{DM_SCALE});
    return SUCCEEDED(SetValueInt("DMFields", static_cast<int>(f)));
}

bool CModifyDevmode::SyncCopies()
{
    PDEVMODEW devmode = manager_ ? manager_->GetPublicDevmode() : lite_ ? lite_->GetPublicDevmode() : nullptr;
    int copies = 0;
    // With no DEVMODE or no "Copies" setting there is nothing to carry over, which counts as
    // success.
    if (!devmode || FAILED(GetValueInt("Copies", &copies))) return true;
    // dmCopies is a 16-bit signed field, so 40000 would turn negative in the cast below.
    if (copies < 1 || copies > SHRT_MAX) return false;
    if (!PublicDevmodeCovers(devmode, 0, offsetof(DEVMODEW, dmCopies), sizeof devmode->dmCopies)) return false;
    devmode->dmCopies = static_cast<SHORT>(copies);
    // The flag goes with the value, since readers of a DEVMODE heed dmCopies only when DM_COPIES
    // is set.
    devmode->dmFields |= DM_COPIES;
    return true;
}

bool CModifyDevmode::SyncCollate(IPrintCoreHelper* helper, HANDLE printer)
{
    std::string collate;
    if (FAILED(GetValueText("Collate", &collate))) return false;
    // Only "Off" can take the flag away; this step never sets it.
    if (collate != "Off") return true;

    // Metafile spooling collates on the spooler's side, so the public flag may stay.
    std::string spooling;
    // Needs both the helper and the lite access; otherwise the "MetafileSpool" setting answers,
    // and there an unreadable value fails the step.
    if (helper && lite_) {
        // The core's own setting, read in the public DEVMODE the lite access works on; unreadable counts as off.
        if (!CoreOption(lite_, helper, "%MetafileSpooling", &spooling)) spooling.clear();
    } else if (FAILED(GetValueText("MetafileSpool", &spooling))) {
        return false;
    }
    if (spooling == "True") return true;
    // Without a printer handle the cached answer is not asked for. A printer that collates by
    // itself keeps the flag as well.
    if (printer && CachedCollateCapability(printer)) return true;

    int fields = 0;
    if (FAILED(GetValueInt("DMFields", &fields))) return false;
    return SUCCEEDED(SetValueInt("DMFields", static_cast<int>(static_cast<DWORD>(fields) & ~DWORD{DM_COLLATE})));
}

bool CModifyDevmode::SyncCustomPageSize()
{
    int length = 0, width = 0;
    // Both dimensions must be read before either is written, so a custom size is not half
    // replaced. Any other paper leaves the custom size alone, and the step succeeds in every case.
    if (Reads("PaperSize", "SpecifySize") && SUCCEEDED(GetValueInt("PaperLength", &length)) &&
        SUCCEEDED(GetValueInt("PaperWidth", &width))) {
        SetValueInt("CustomPageWidth", width);
        SetValueInt("CustomPageLength", length);
    }
    return true;
}

bool CModifyDevmode::SyncPaperSize()
{
    std::string paper;
    if (FAILED(GetValueText("PaperSize", &paper))) return false;
    bool keepFields = false;
    int fields = 0;
    if (Reads("ChangePaperInfoHandling", "On") && SUCCEEDED(GetValueInt("DMFields", &fields))) {
        keepFields = true;
        // Taken before the paper is written and put back afterwards, so the write below cannot
        // change the field flags; length and width are marked valid in addition.
        fields = static_cast<int>(static_cast<DWORD>(fields) | DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    bool ok = SUCCEEDED(SetValueText("PaperSize", paper));
    if (ok && keepFields) ok = SUCCEEDED(SetValueInt("DMFields", fields));
    return ok;
}

bool CModifyDevmode::ReselectPaperSize()
{
    std::string paper;
    // The paper stays the same: the point is the write itself and whatever the manager or lite
    // access does when a paper is set.
    return SUCCEEDED(GetValueText("PaperSize", &paper)) && SUCCEEDED(SetValueText("PaperSize", paper));
}

bool CModifyDevmode::FindPaperSizeForDmPaper(uint16_t paperSize, std::string* option)
{
    // Listing options and reading their attributes goes through the manager, so there is no search
    // with the lite access alone.
    if (!manager_ || !option) return false;
    int length = 0, width = 0;
    if (FAILED(GetValueInt("PaperLength", &length)) || FAILED(GetValueInt("PaperWidth", &width))) return false;
    std::vector<std::string> options;
    if (FAILED(manager_->EnumOptions(std::string("PaperSize"), &options, 0))) return false;
    for (const std::string& candidate : options) {
        std::vector<std::string> values;
        uint32_t formId = 0;
        if (SUCCEEDED(manager_->GetOptionAttribute("PaperSize", candidate, "FormID", &values)) && !values.empty())
            formId = StringToUInt(values.front());
        // Only the low 16 bits are compared, because the public paper number has no more. An
        // option without a form number counts as 0 and is passed over unless 0 is sought.
        if (static_cast<uint16_t>(formId) != paperSize) continue;
        values.clear();
        if (FAILED(manager_->GetOptionAttribute("PaperSize", candidate, "PaperDimension", &values)) ||
            values.size() < 2)
            continue;
        // The first value is the width, the second the height. A paper of "210000" by "297000" is
        // compared as 2100 by 2970 and must match the public fields exactly.
        int32_t dimWidth = 0, dimHeight = 0;
        if (!ParseSigned(values[0].c_str(), &dimWidth) || !ParseSigned(values[1].c_str(), &dimHeight)) continue;
        // The dimension is in thousandths of a millimetre, the public fields in tenths.
        if (qvp::MicronsToTenths(dimHeight) == length && qvp::MicronsToTenths(dimWidth) == width) {
            *option = candidate;
            return true;
        }
    }
    // Without a match the caller leaves the paper in the settings as it is.
    return false;
}

}  // namespace Qvpf
