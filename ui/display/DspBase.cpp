/*
 * Brings a sheet's settings into a consistent state before its first page is shown. Initialize
 * loads them, takes in what the printer and the form store report, and then runs the checks in a
 * fixed order. The steps share no results directly: each reads options from the data manager and
 * writes corrections back, so a later check judges what an earlier one left. Only a document sheet
 * goes on to the job type, paper, passcode, margin and poster checks. Messages are shown at once
 * or queued in pendingMessages_, and a conflict caused by a printer property withdraws the
 * permission on the UI context.
 */
#include "ui/display/DspBase.h"

#include <algorithm>
#include <exception>
#include <new>

#include "framework/constraints/CstMessages.h"
#include "framework/devquery/KVRInfomationControl.h"
#include "framework/features/Form.h"
#include "framework/features/PaperInfo.h"
#include "framework/model/IDataMgr.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/settings/ModifyDevmode.h"
#include "framework/settings/PreConfigInfo.h"
#include "framework/settings/SwbInfo.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "ui/controls/TrayTexts.h"
#include "ui/display/MsgInfo.h"
#include "ui/docevents/DocPropFile.h"
#include "ui/host/HostChecks.h"
#include "ui/sheet/SystemUIInfo.h"
#include "ui/tabs/CstPosterChecker.h"
#include "ui/tabs/Margins.h"
#include "ui/tabs/TabChecks.h"
#include "win/message.h"
#include "win/spooler.h"
#include "win/sysinfo.h"
#include "win/text.h"

namespace Qvui {
namespace {

// The printer's pre-configuration (the driver's ".cfg"); null when it cannot be read, which counts as no
// pre-configuration.
std::unique_ptr<Qvpf::CPreConfigInfo> LoadPreConfig(HANDLE printer)
{
    // The constructor reports failure by throwing. Catching it here keeps an unreadable
    // pre-configuration from aborting the opening; callers only have to test the pointer.
    try {
        return std::make_unique<Qvpf::CPreConfigInfo>(printer, std::u16string());
    } catch (const std::exception& e) {
        Qvpf::CLog() << "CDspBase: the pre-configuration is not used: " << e.what() << "\n";
        return nullptr;
    }
}

}  // namespace

CDspBase::CDspBase(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission)
    : uiInfo_(uiInfo), dataMgr_(dataMgr), name_(name), permission_(permission)
{
}

// Defined here, where CstMessages.h is included: the header only forward-declares CCstMessage, and
// the vector of unique_ptr needs the complete type to delete its entries.
CDspBase::~CDspBase() = default;

void CDspBase::DeleteChildren() { pendingMessages_.clear(); }

// An unreadable setting comes back as empty text, which differs from "Off", so tooltips stay on in
// that case.
bool CDspBase::IsToolTipEnabled() { return Option("pfsst_UseToolTip") != "Off"; }

std::string CDspBase::Option(const std::string& feature)
{
    std::string value;
    // A missing data manager and a failed read both give empty text, so a caller comparing with a
    // particular option simply gets no match.
    if (!dataMgr_ || FAILED(dataMgr_->GetOption(feature, &value))) return std::string();
    return value;
}

std::string CDspBase::FirstDefaultOption(const std::string& feature)
{
    std::vector<std::string> values;
    // The emptiness test has to come before front(), which is undefined on an empty vector.
    if (FAILED(dataMgr_->GetFeatureAttribute(feature, "DefaultOption", &values)) || values.empty())
        return std::string();
    return values.front();
}

std::u16string CDspBase::StringDll()
{
    std::u16string dlls;
    dataMgr_->GetDefaultResourceDll("String", &dlls);
    return dlls;
}

void CDspBase::Initialize(bool onceOnly, HWND window)
{
    if (!dataMgr_ || !uiInfo_) return;
    // LoadSettings below is called with markLoaded set, which is what makes this test stop the
    // later pages of the same sheet.
    if (onceOnly && dataMgr_->IsSettingsLoaded()) return;

    // The window is stored first because RunOpenChecks later posts its refresh message to the
    // window held by the context.
    uiInfo_->SetWindow(window);
    const int hostMode = uiInfo_->GetHostMode(window);

    HANDLE printer = dataMgr_->GetPrinter();
    CDocPropFile(printer).CleanUp();

    dataMgr_->LoadSettings(printer, hostMode, /*markLoaded=*/true, /*force=*/false);

    Qvpf::IDeviceModelMgr* manager = dataMgr_->GetDeviceModelMgr();
    if (manager) {
        if (Qvpf::CSwbInfo* swb = manager->GetSwbInfo()) swb->Load(printer, hostMode);
    }

    // The query comes before the checks, so that they judge the settings with the printer's report
    // already in them.
    if (IsBidiCommunicationEnabled(dataMgr_)) {
        // What the printer reports goes into the settings through the query itself; its answer is not needed.
        CBidiKVRInitializer initializer(dataMgr_);
        Qvpf::CKVRInfomationControl query(parentWindow_, dataMgr_);
        std::string result;
        query.Run(3, &result);
    }

    if (manager) {
        if (Qvpf::CForm* forms = Qvpf::CForm::GetInstance(manager)) forms->Reload();
    }

    // Only settings that come from an application get this treatment. It runs before
    // RunOpenChecks, so the general resolution starts from application values that were already
    // accepted or replaced by defaults.
    if (hostMode == kHostApplication) {
        if (manager) Qvpf::CModifyDevmode(manager, nullptr, CoreKindOf(manager)).UpdatePublicDevmode();
        CheckApplicationDevmode();
    }

    RunOpenChecks();
    CheckHeaderFooterLimit();
    ApplyDecimalSeparator();
}

void CDspBase::ApplyDecimalSeparator()
{
    // The call without a buffer returns the length including the terminating null: for "," it is
    // 2. The second call fills both characters, and the resize below cuts the string back to 1, so
    // the length test sees only the separator itself.
    const int size = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0);
    if (size <= 0) return;
    std::u16string separator(static_cast<size_t>(size), u'\0');
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator.data(), size) <= 0) return;
    separator.resize(std::char_traits<char16_t>::length(separator.c_str()));
    // A separator of several characters, or an empty one, leaves "DecimalComma" as it was.
    if (separator.size() != 1) return;
    const std::string utf8 = Qvpf::WideToUtf8(separator);
    // Only the first UTF-8 byte is tested against the ANSI code page. A "," gives 0x2C, which is
    // no lead byte, so it is stored.
    if (utf8.empty() || IsDBCSLeadByte(static_cast<BYTE>(utf8[0]))) return;
    dataMgr_->SetOption("DecimalComma", separator);
}

// Examines the features in the order of the array. A value that differs from its default and meets
// a constraint is taken out and then put back through the resolver, which also supplies the
// changes it needs in other features.
void CDspBase::CheckApplicationDevmode()
{
    Qvpf::IDeviceModelMgr* manager = dataMgr_->GetDeviceModelMgr();
    bool warningDue = false;
    for (const char* feature : ApplicationDevmodeFeatures) {
        std::string current;
        if (FAILED(dataMgr_->GetOption(feature, &current))) continue;
        // A default that cannot be found compares as the empty value.
        std::string fallback;
        GetFeatureDefault(feature, &fallback);
        if (current == fallback) continue;
        Qvpf::CWhyCstInfo why;
        dataMgr_->GetConstraintDefault(nullptr, 0, feature, current, &why);
        if (why.GetActionKind() == 0) continue;
        // The default goes in first so that the resolver starts from settings without the
        // conflicting value. If it finds no solution, this default is what remains.
        dataMgr_->SetOption(feature, fallback);
        // The application's value comes back with whatever it needs changed beside it.
        Qvpf::CFinalSolutionsInfo solutions;
        if (dataMgr_->ResolveWithFollowUps(nullptr, 0, feature, current, &solutions)) {
            for (const auto& pair : solutions.GetList()) dataMgr_->SetOption(pair.feature, pair.value);
        } else if (manager && manager->IsCustomizedDriver() && solutions.IsMessageWanted()) {
            // Only noted here, so that several refused features, say "PaperSize" and "Duplex",
            // lead to one message after the loop.
            warningDue = true;
        }
    }
    if (warningDue) Qvpf::CCstMessage_113(dataMgr_, StringDll(), parentWindow_).Show();
}

// Looks in three places in turn: the customised default, the printer's own DEVMODE, and the
// model's "DefaultOption". The first source that exists decides, even if it then fails to give a
// value.
bool CDspBase::GetFeatureDefault(const std::string& feature, std::string* value)
{
    Qvpf::IDeviceModelMgr* manager = dataMgr_->GetDeviceModelMgr();
    Qvpf::CCustomizeInfo customize(manager);
    if (customize.HasCustomizedDefault(feature)) return customize.GetDefaultOption(feature, value);

    Qvpf::PrinterInfoBuffer info;
    info.printer = dataMgr_->GetPrinter();
    // Level 2 is the structure that carries pDevMode.
    info.level = 2;
    if (Qvpf::LoadPrinterInfo(&info)) {
        const auto* printer = reinterpret_cast<const PRINTER_INFO_2W*>(info.Data());
        if (printer && printer->pDevMode) {
            const DEVMODEW* devmode = printer->pDevMode;
            PCSTR option = nullptr;
            // The driver's private data follows the public part, so the full size is dmSize plus
            // dmDriverExtra. When the DEVMODE exists but lacks the option, the result is false and
            // the value stays untouched; "DefaultOption" is not consulted.
            if (FAILED(dataMgr_->GetOption(devmode, devmode->dmSize + devmode->dmDriverExtra, feature.c_str(),
                                           &option)) ||
                !option)
                return false;
            *value = option;
            return true;
        }
    }
    *value = FirstDefaultOption(feature);
    // True even when the model names no default; the value is then empty.
    return true;
}

void CDspBase::RunOpenChecks()
{
    Qvpf::CFinalSolutionsInfo solutions;
    // The answer is not examined: whatever the resolver lists for "AllProp" is applied, on every
    // kind of sheet.
    dataMgr_->ResolveWithFollowUps(nullptr, 0, "AllProp", "OPEN", &solutions);
    for (const auto& pair : solutions.GetList()) dataMgr_->SetOption(pair.feature, pair.value);

    if (uiInfo_->GetSheetKind() != kDocumentSheet) return;
    CheckJobType();
    // Posted rather than sent, so the checks go on without waiting for the window to handle it.
    PostMessageW(uiInfo_->GetWindow(), WM_APP_REFRESH_CHILDREN, 0, 0);
    CheckEcoLoomOutputSize();
    CheckPaperTraySelection();

    // Drops the "AllProp" results, which would otherwise still be in the object when the "DocProp"
    // list is read.
    solutions.Clear();
    const bool solved = dataMgr_->ResolveWithFollowUps(nullptr, 0, "DocProp", "OPEN", &solutions);
    // A failed resolution that asks for no message is applied like a solved one.
    if (solved || !solutions.IsMessageWanted()) {
        for (const auto& pair : solutions.GetList()) dataMgr_->SetOption(pair.feature, pair.value);
    } else {
        // No way to open consistently: when a printer property (an installable option) is the cause, the user
        // is told and may change nothing; otherwise the list is left unapplied.
        Qvpf::CCustomizeInfo customize(dataMgr_->GetDeviceModelMgr());
        bool hit = false;
        bool decided = false;
        for (const auto& pair : solutions.GetList()) {
            // The first listed feature that the customisation marks as not to be changed decides
            // alone; later ones are not looked at.
            if (!customize.IsNotChange(pair.feature)) continue;
            hit = IsPrinterPropertyConstraint(pair.feature, Option(pair.feature));
            decided = true;
            break;
        }
        // With no such feature in the list, the constraint on opening itself is examined for a
        // printer property.
        if (!decided) hit = IsPrinterPropertyConstraint("DocProp", "OPEN");
        if (hit) {
            Qvpf::CCstMessage_114(dataMgr_, StringDll(), parentWindow_).Show();
            uiInfo_->SetPermission(false);
            // The remaining checks are skipped, so no further settings are corrected on a sheet
            // the user may not change.
            return;
        }
    }

    // Runs after the solutions are applied, so it sees the job type they left.
    CheckSecurePrintPasscode();
    CheckMargins();
    CCstPosterChecker poster(dataMgr_, parentWindow_);
    poster.Init("DocProp", "OPEN");
    poster.Check("DocProp", "OPEN");
}

void CDspBase::CheckJobType()
{
    Qvpf::IDeviceModelMgr* manager = dataMgr_->GetDeviceModelMgr();
    // The queued message carries a change of "JobType" to "NormalPrint", so it is not raised where
    // a customised driver marks that feature as not to be changed.
    if (manager && manager->IsCustomizedDriver() && Qvpf::CCustomizeInfo(manager).IsNotChange("JobType")) return;
    if (!IsSamplePrintSingleCopy() && !IsHeldJobWithoutUserId()) return;
    // Shown once the page is on screen; a message that cannot be made is queued as null and skipped.
    pendingMessages_.emplace_back(new (std::nothrow)
                                      Qvpf::CCstMessage_16(dataMgr_, StringDll(), parentWindow_,
                                                           Qvpf::FeatureValueList{{"JobType", "NormalPrint"}}));
}

bool CDspBase::IsSamplePrintSingleCopy()
{
    return Option("PDLKind") == "RKQ" && Option("JobType") == "SamplePrint" && Option("Copies") == "1";
}

bool CDspBase::IsHeldJobWithoutUserId()
{
    Qvpf::CCustomizeInfo customize(dataMgr_->GetDeviceModelMgr());
    // A held job type that comes from the customisation, or below from the pre-configuration, is
    // accepted without a user ID.
    if (customize.IsLockedTo("JobType", "SamplePrint") || customize.IsLockedTo("JobType", "SecurePrint") ||
        customize.IsDefaultAndCurrent("JobType", "SamplePrint") ||
        customize.IsDefaultAndCurrent("JobType", "SecurePrint"))
        return false;
    if (auto preConfig = LoadPreConfig(dataMgr_->GetPrinter())) {
        if (preConfig->IsDefaultApplied("JobType", "SamplePrint", dataMgr_) ||
            preConfig->IsEnforcedApplied("JobType", "SamplePrint", dataMgr_) ||
            preConfig->IsDefaultApplied("JobType", "SecurePrint", dataMgr_) ||
            preConfig->IsEnforcedApplied("JobType", "SecurePrint", dataMgr_))
            return false;
    }
    const std::string jobType = Option("JobType");
    // Stays empty when the setting cannot be read, which then counts as a missing user ID.
    std::u16string userId;
    dataMgr_->GetOption("SecurePrintUserID", &userId);
    return Option("PDLKind") == "RKQ" && (jobType == "SamplePrint" || jobType == "SecurePrint") && userId.empty();
}

void CDspBase::CheckSecurePrintPasscode()
{
    if (Option("JobType") != "SecurePrint") return;
    std::u16string passcode;
    dataMgr_->GetOption("SecurePrintPasscode", &passcode);
    // A passcode that cannot be read has length 0. With a minimum of 4, "1234" ends the check
    // here, while "123" goes on to lose the secure print job type.
    if (static_cast<int>(passcode.size()) >= GetMinDigitPasscode(dataMgr_)) return;
    if (auto preConfig = LoadPreConfig(dataMgr_->GetPrinter())) {
        std::string enforced;
        // Any enforced job type, whatever its value, is left alone.
        if (preConfig->GetEnforcedValue("JobType", &enforced)) return;
    }
    dataMgr_->SetOption("JobType", std::string("NormalPrint"));
}

void CDspBase::CheckEcoLoomOutputSize()
{
    std::string outputSize;
    if (Option("PDLKind") != "RKQ" || Option("EcoLoomPrint") != "On" ||
        FAILED(dataMgr_->GetOption("OutputPaperSize", &outputSize)))
        return;
    Qvpf::OptionList selectable;
    if (!dataMgr_->EvaluateMacro("@CM_OutputPaperSize_CanSelectPaperSize", "OutputPaperSize", &selectable)) return;
    // An output size that is no longer selectable is replaced by its default and "EcoLoomPrint" is
    // switched off with it. The paper size is then not examined.
    if (std::find(selectable.begin(), selectable.end(), outputSize) == selectable.end()) {
        dataMgr_->SetOption("OutputPaperSize", FirstDefaultOption("OutputPaperSize"));
        dataMgr_->SetOption("EcoLoomPrint", std::string("Off"));
        return;
    }
    // Only with this option does the output size depend on the paper size, so only then is the
    // paper checked against the forced list.
    if (outputSize != "SameAsPaperSize") return;
    Qvpf::OptionList forced;
    std::string paper;
    if (!dataMgr_->EvaluateMacro("@CM_PaperSize_ForcePaperType_CannotSelectBy_BypassPaperType", "PaperSize",
                                 &forced) ||
        FAILED(dataMgr_->GetOption("PaperSize", &paper)))
        return;
    if (std::find(forced.begin(), forced.end(), paper) != forced.end())
        dataMgr_->SetOption("PaperSize", FirstDefaultOption("PaperSize"));
}

void CDspBase::CheckPaperTraySelection()
{
    std::string pdl;
    if (FAILED(dataMgr_->GetOption("PDLKind", &pdl)) || pdl == "PS") return;
    Qvpf::IDeviceModelMgr* manager = dataMgr_->GetDeviceModelMgr();
    // Concerns settings loaded for an application only; the kind is the one the settings were
    // loaded with.
    if (!manager || manager->GetLoadedSettingsKind() != kHostApplication) return;
    if (Option("PaperTraySelectionMethod") == "Application" && Option("DefaultSource") == "FormSource")
        dataMgr_->SetOption("InputBin", std::string("Auto"));
}

void CDspBase::CheckMargins()
{
    std::string pdl;
    if (FAILED(dataMgr_->GetOption("PDLKind", &pdl)) || pdl == "PS") return;
    CMargins margins(dataMgr_);
    for (int index = CMargins::kFirstEntry; index <= CMargins::kLastEntry; ++index) {
        std::string paper;
        margins.GetPaperSize(&paper, index);
        // Entries without a paper have nothing to compare the margins with.
        if (paper == "NotDefined") continue;
        MarginValues values;
        // Each direction is judged by the sum of its two margins: 100 and 110 against a converted
        // width of 210 already reach the limit, 100 and 109 do not.
        margins.GetMargins(index, &values);
        std::unique_ptr<Qvpf::CPaperInfo> info(Qvpf::CPaperInfo::Create(dataMgr_->GetDeviceModelMgr(), paper));
        if (!info) continue;
        // Margins in millimetres against a paper in thousandths, rounded; a sum that reaches the paper's size
        // leaves nothing to print on.
        if (values.left + values.right >= qvp::MicronsToTenths(info->width) ||
            values.top + values.bottom >= qvp::MicronsToTenths(info->length))
            margins.ApplyEntry(index);
    }
}

void CDspBase::CheckHeaderFooterLimit()
{
    std::string pdl;
    if (FAILED(dataMgr_->GetOption("PDLKind", &pdl)) || pdl == "PS") return;
    // Whether the user administers the printer: only then may he open it with full access.
    bool administers = false;
    Qvpf::PrinterInfoBuffer info;
    info.printer = dataMgr_->GetPrinter();
    info.level = 1;
    if (Qvpf::LoadPrinterInfo(&info)) {
        const auto* printer = reinterpret_cast<const PRINTER_INFO_1W*>(info.Data());
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE opened = nullptr;
        // A handle's access is fixed when it is opened, so the right is tested by opening the
        // printer again by name and asking for full access. The handle serves only this test and
        // is closed at once. If the name cannot be read, the user counts as no administrator.
        if (printer && printer->pName && OpenPrinterW(printer->pName, &opened, &defaults)) {
            administers = true;
            ClosePrinter(opened);
        }
    }
    Qvpf::IDeviceModelMgr* manager = dataMgr_->GetDeviceModelMgr();
    const bool applicationSettings = manager && manager->GetLoadedSettingsKind() == kHostApplication;
    // Settings loaded for an application are treated this way even when the user administers the
    // printer.
    if ((applicationSettings || !administers) && Option("HeaderFooterLimit") == "On")
        dataMgr_->SetOption("IsEnableChangeHF", std::string("True"));
}

bool CDspBase::IsPrinterPropertyConstraint(const std::string& feature, const std::string& option)
{
    Qvpf::CWhyCstInfo why;
    dataMgr_->GetConstraintWithSwitches(nullptr, 0, feature, option, &why);
    // The cause may appear among the constraint's targets or its switch values, so one printer
    // property in either list is enough.
    return HasPrinterPropertyFeature(why.GetTargets()) || HasPrinterPropertyFeature(why.GetSwitchValues());
}

bool CDspBase::HasPrinterPropertyFeature(const std::vector<Qvpf::FeatureValueEntry>& list)
{
    for (const auto& entry : list) {
        // rfind with position 0 is a prefix test: "pfsst_UseToolTip" matches at 0 and is passed
        // over, as is "PDLKind".
        if (entry.feature.rfind("pfsst_", 0) == 0 || entry.feature == "PDLKind") continue;
        std::vector<std::string> type;
        // A feature whose type cannot be read does not count as a printer property, and the search
        // goes on with the next entry.
        if (FAILED(dataMgr_->GetFeatureAttribute(entry.feature, "*Featuretype:", &type)) || type.empty()) continue;
        if (type.front() == "PRINTER_PROPERTY") return true;
    }
    return false;
}

}  // namespace Qvui
