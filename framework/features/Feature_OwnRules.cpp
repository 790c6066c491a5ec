/*
 * Gives single features rules that the general description feature lacks. Most overrides let
 * CFeature_PlugIn do the work and then adjust the answer or mirror the write: the input bin is
 * kept equal to the core's "InputSlot", the default source gives way to the public DEVMODE, and an
 * all-zero font is replaced by a built one. Others supply their own "DefaultOption", and the
 * warning feature keeps its choice in the user's registry. Two of the reads, those of the input
 * bin and the warning, can also write settings. Computed answers point into members, so they last
 * no longer than the feature.
 */
#include "framework/features/Feature_OwnRules.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "framework/constraints/Target.h"
#include "framework/features/AccountingProbe.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/registry.h"

namespace Qvpf {

namespace {

// The core's own tray feature. InputBin options are translated to its keywords, and the two are
// compared and kept equal only under PostScript.
constexpr char kInputSlot[] = "InputSlot";
constexpr char kDefaultOption[] = "DefaultOption";
// Options the high-capacity tray rules out for InputBin.
constexpr char kHcfTrayMacro[] = "@CM_InputBin_CannotSelectWhen_HCFTray";

// Description strings.
constexpr DWORD kIdsFormFolder = 26105;
// Both strings feed the default font of CFeature_LogFont: this one is parsed as a number, the next
// is used as the face name.
constexpr DWORD kIdsWatermarkCharSet = 21090;
constexpr DWORD kIdsWatermarkFace = 50109;

// A null text matches no name, so callers can pass an unchecked attribute or option.
bool Is(PCSTR text, const char* name) { return text && std::strcmp(text, name) == 0; }

// An empty text, or one of '0' characters only, stands for the default font.
bool IsZeroText(PCSTR text)
{
    // Null is no zero text and reaches the base class unchanged. "" and "0000" are zero texts,
    // "0010" is not.
    if (!text) return false;
    for (; *text; ++text)
        if (*text != '0') return false;
    return true;
}

// Null bytes give false. A size of 0 would give true, so callers first compare the size with that
// of the whole record.
bool IsZeroRecord(const BYTE* bytes, DWORD size)
{
    return bytes && std::all_of(bytes, bytes + size, [](BYTE b) { return b == 0; });
}

// The DEVMODE holds its default-source field.
bool HasDefaultSource(const DEVMODEW* devmode, DWORD devmodeSize)
{
    // Both the buffer and the size the structure states for itself must reach the end of the
    // field; either one being shorter means that the field is not there to be read.
    constexpr DWORD kEnd = offsetof(DEVMODEW, dmDefaultSource) + sizeof(devmode->dmDefaultSource);
    return devmode && devmodeSize >= kEnd && devmode->dmSize >= kEnd;
}

}  // namespace

// ---- CFeature_InputBin ---------------------------------------------------------------------------------

CFeature_InputBin::CFeature_InputBin(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                                     BYTE needOptionUpdate)
    : CFeature_PlugIn(owner, models, name, node, needOptionUpdate)
{
}

// Without a model container this is false, which switches off all syncing with "InputSlot".
bool CFeature_InputBin::IsPostScript() { return GetModels() && !GetModels()->IsUnidrv(); }

// Translates back from a core keyword to an option of this feature. Several options can share one
// keyword, so the options are tried in name order and the first one not excluded by the
// high-capacity tray macro is returned; null means that none fits.
PCSTR CFeature_InputBin::FindOptionForSlot(const std::string& slot)
{
    OptionList excluded;
    if (IDeviceModelMgr* owner = GetOwner())
        EvaluateConstraintMacro(owner->GetDeviceDescription(), owner, kHcfTrayMacro, GetNameText(), &excluded);
    PCSTR* options = nullptr;
    DWORD count = 0;
    if (FAILED(GetDescriptionOptionList(&options, &count)) || !options) return nullptr;
    std::vector<PCSTR> byName(options, options + count);
    // Sorting makes the choice independent of the order in the description: if "TrayB" and "TrayA"
    // map to the same keyword, "TrayA" is taken, or "TrayB" when "TrayA" is excluded.
    std::sort(byName.begin(), byName.end(), [](PCSTR a, PCSTR b) { return std::strcmp(a, b) < 0; });
    for (PCSTR option : byName) {
        PCSTR keyword = nullptr;
        if (!MapOptionToKeyword(option, &keyword) || !keyword || slot != keyword) continue;
        // An excluded match does not end the search, as a later option may have the same keyword.
        if (std::find(excluded.begin(), excluded.end(), option) == excluded.end()) return option;
    }
    return nullptr;
}

HRESULT CFeature_InputBin::SetCurrentOptionRaw(PCSTR option, DWORD* result)
{
    HRESULT hr = CFeature_PlugIn::SetCurrentOptionRaw(option, result);
    // The core's tray follows only a write that returned exactly S_OK; any other code goes back
    // without touching "InputSlot".
    if (hr != S_OK || !IsPostScript()) return hr;
    PCSTR keyword = nullptr;
    // An option without a keyword leaves "InputSlot" as it was. The outcome of this second write
    // is not reported.
    if (MapOptionToKeyword(option, &keyword) && keyword) GetOwner()->SetOption(kInputSlot, std::string(keyword));
    return S_OK;
}

HRESULT CFeature_InputBin::SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                                  const PRINT_FEATURE_OPTION* pairs, DWORD pairCount,
                                                  DWORD* pairsWritten, DWORD* result)
{
    HRESULT hr = CFeature_PlugIn::SetCurrentOptionForRaw(devmode, devmodeSize, resolveConflicts, pairs, pairCount,
                                                         pairsWritten, result);
    if (hr != S_OK || !IsPostScript() || !pairs || pairCount == 0) return hr;
    PCSTR keyword = nullptr;
    // Only the first pair is mirrored, into the same DEVMODE that the base class has just written.
    if (MapOptionToKeyword(pairs[0].pszOption, &keyword) && keyword)
        GetOwner()->SetOption(devmode, devmodeSize, kInputSlot, keyword);
    return S_OK;
}

// Reads the feature, then compares its keyword with "InputSlot", which may have been changed on
// its own. Say the feature holds "Tray1" with keyword "Slot1" while the core holds "Slot2": if
// "Tray2" maps to "Slot2", "Tray2" is answered and stored. If no option maps to "Slot2",
// "InputSlot" is set to "Slot1" and "Tray1" remains the answer.
HRESULT CFeature_InputBin::GetCurrentOptionRaw(PCSTR* option)
{
    HRESULT hr = CFeature_PlugIn::GetCurrentOptionRaw(option);
    if (hr != S_OK || !IsPostScript() || !option || !*option) return hr;
    IDeviceModelMgr* owner = GetOwner();
    std::string slot;
    PCSTR keyword = nullptr;
    // If either side cannot be read or translated there is nothing to compare, and the base
    // class's answer stands.
    if (FAILED(owner->GetOption(kInputSlot, &slot)) || !MapOptionToKeyword(*option, &keyword) || !keyword ||
        slot == keyword)
        return S_OK;
    // The two are apart: the option that the core's tray stands for wins, unless the description has none,
    // in which case the core's tray follows the feature.
    if (PCSTR found = FindOptionForSlot(slot)) {
        *option = found;
        DWORD result = 0;
        // A read that writes: counted as this feature's change.
        owner->NoteSettingsChange(GetName());
        // This class's own write is used, so "InputSlot" is set again, to the keyword it already
        // holds. The answer stays the found option whatever this write returns.
        SetCurrentOptionRaw(found, &result);
    } else {
        owner->SetOption(kInputSlot, std::string(keyword));
    }
    return S_OK;
}

// Same rule as the plain read, but both sides come from the given DEVMODE and corrections go back
// into it.
HRESULT CFeature_InputBin::GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    HRESULT hr = CFeature_PlugIn::GetCurrentOptionForRaw(devmode, devmodeSize, option);
    if (hr != S_OK || !IsPostScript() || !option || !*option) return hr;
    IDeviceModelMgr* owner = GetOwner();
    PCSTR slot = nullptr;
    PCSTR keyword = nullptr;
    if (FAILED(owner->GetOption(devmode, devmodeSize, kInputSlot, &slot)) || !slot ||
        !MapOptionToKeyword(*option, &keyword) || !keyword || std::strcmp(slot, keyword) == 0)
        return S_OK;
    // The caller's DEVMODE is the one being read and corrected, as the core hands it to both.
    auto* writable = const_cast<PDEVMODEW>(devmode);
    if (PCSTR found = FindOptionForSlot(slot)) {
        // The correction uses this class's own DEVMODE write with a single pair and FALSE for
        // resolveConflicts. If it does not return S_OK, the base class's answer stays in *option.
        PRINT_FEATURE_OPTION pair{GetName(), found};
        DWORD written = 0, result = 0;
        // The answer is what the DEVMODE now holds.
        if (SetCurrentOptionForRaw(writable, devmodeSize, FALSE, &pair, 1, &written, &result) == S_OK)
            *option = found;
    } else {
        owner->SetOption(writable, devmodeSize, kInputSlot, keyword);
    }
    return S_OK;
}

// ---- CFeature_DefaultSource ----------------------------------------------------------------------------

CFeature_DefaultSource::CFeature_DefaultSource(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name,
                                               DxdNode node, BYTE needOptionUpdate)
    : CFeature_PlugIn(owner, models, name, node, needOptionUpdate)
{
}

// The public DEVMODE field takes precedence: while it says DMBIN_FORMSOURCE the tray is chosen by
// the form, and the option stored for this feature is not consulted.
HRESULT CFeature_DefaultSource::GetCurrentOptionRaw(PCSTR* option)
{
    const DEVMODEW* devmode = GetOwner() ? GetOwner()->GetPublicDevmode() : nullptr;
    // No separate buffer size is known for the owner's DEVMODE, so its dmSize serves as both
    // sizes.
    if (option && devmode && HasDefaultSource(devmode, devmode->dmSize) &&
        devmode->dmDefaultSource == DMBIN_FORMSOURCE) {
        *option = formSource_.c_str();
        return S_OK;
    }
    return CFeature_PlugIn::GetCurrentOptionRaw(option);
}

HRESULT CFeature_DefaultSource::GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    const DEVMODEW* tested = devmode;
    DWORD testedSize = devmodeSize;
    // Without a DEVMODE from the caller the owner's public one is tested. The base class still
    // receives the caller's original arguments, null included.
    if (!tested && GetOwner() && (tested = GetOwner()->GetPublicDevmode())) testedSize = tested->dmSize;
    if (option && HasDefaultSource(tested, testedSize) && tested->dmDefaultSource == DMBIN_FORMSOURCE) {
        *option = formSource_.c_str();
        return S_OK;
    }
    return CFeature_PlugIn::GetCurrentOptionForRaw(devmode, devmodeSize, option);
}

// ---- CFeature_AccountingSystem -------------------------------------------------------------------------

CFeature_AccountingSystem::CFeature_AccountingSystem(IDeviceModelMgr* owner, CDeviceModelContainer* models,
                                                     PCSTR name, DxdNode node, BYTE needOptionUpdate)
    : CFeature_PlugIn(owner, models, name, node, needOptionUpdate)
{
}

HRESULT CFeature_AccountingSystem::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    // The base class fills in the description's default first; the code below only decides whether
    // to replace it.
    const HRESULT hr = CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    if (!Is(attribute, kDefaultOption) || !GetOwner()) return hr;
    std::string featureSet;
    if (FAILED(GetOwner()->GetOption("pfsst_FeatureSet", &featureSet))) return hr;
    // The description's default is kept only for the feature set "QV" with the accounting
    // component present. With any other feature set that can be read, or without the component,
    // standard_ takes its place.
    if (featureSet == "QV" && IsAccountingComponentAvailable()) return hr;
    if (value) *value = reinterpret_cast<PBYTE>(standard_.data());
    // The size counts the terminating zero, as for the other text attributes.
    if (size) *size = static_cast<DWORD>(standard_.size() + 1);
    if (type) *type = kADT_ASCII;
    return hr;
}

// ---- CFeature_FormFolder -------------------------------------------------------------------------------

CFeature_FormFolder::CFeature_FormFolder(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name,
                                         DxdNode node, BYTE needOptionUpdate)
    : CFeature_PlugIn(owner, models, name, node, needOptionUpdate)
{
}

HRESULT CFeature_FormFolder::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!Is(attribute, kDefaultOption)) return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    // The folder is looked up until one is found and then kept; an empty result is not remembered,
    // so the next query tries again.
    if (folder_.empty() && GetOwner()) {
        FeatureFolderSource source;
        InitFeatureResource(&source, GetOwner()->GetDeviceDescription(), kIdsFormFolder);
        std::u16string folder;
        GetFolderPath(source, &folder);
        // The path is already in the local string here, so the source can be released before the
        // conversion.
        ReleaseFeatureResource(&source);
        folder_ = WideToUtf8(folder);
    }
    // Without a folder of this machine the description's default stands.
    if (folder_.empty()) return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    if (!value) return E_FAIL;
    *value = reinterpret_cast<PBYTE>(folder_.data());
    if (size) *size = static_cast<DWORD>(folder_.size() + 1);
    if (type) *type = kADT_ASCII;
    return S_OK;
}

// ---- CFeature_LogFont ----------------------------------------------------------------------------------

CFeature_LogFont::CFeature_LogFont(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                                   BYTE needOptionUpdate)
    : CFeature_PlugIn(owner, models, name, node, needOptionUpdate)
{
    CDeviceDescription_PlugIn* description = owner ? owner->GetDeviceDescription() : nullptr;
    // The handler is created even without a description, with an empty folder name, so
    // BuildDefault can use it without a null check.
    resources_ = std::make_unique<CResourceHandler>(description ? description->GetSourceFolder() : u"");
}

// Builds the font that stands in for an all-zero record, both as a LOGFONTW and as hexadecimal
// text. Every method that hands out or stores the default must call this first, since the members
// are not filled in by the constructor.
void CFeature_LogFont::BuildDefault()
{
    if (built_) return;
    // Set before the strings are loaded, so a missing string is not looked for again; its field
    // then stays zero.
    built_ = true;
    default_ = LOGFONTW{};
    // A height other than zero also ensures that the built default is never itself taken for a
    // zero record.
    default_.lfHeight = 72;
    default_.lfWeight = 400;
    default_.lfQuality = 2;
    CDeviceDescription_PlugIn* description = GetOwner() ? GetOwner()->GetDeviceDescription() : nullptr;
    std::u16string text;
    // The string holds the character set as a number, and only its low byte is kept.
    if (resources_->LoadDescriptionString(description, kIdsWatermarkCharSet, &text))
        default_.lfCharSet = static_cast<BYTE>(StringToUInt(WideToUtf8(text)));
    text.clear();
    if (resources_->LoadDescriptionString(description, kIdsWatermarkFace, &text)) {
        // The face name field holds 31 characters and the zero; a longer name is cut, never in the middle of
        // a surrogate pair.
        constexpr size_t kMaxFace = LF_FACESIZE - 1;
        size_t length = std::min(text.size(), kMaxFace);
        // A name of 40 characters is first cut to 31. If the character at index 30 is the first
        // half of a surrogate pair, its second half would be lost, so the length drops to 30.
        if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
        // The terminating zero is not copied; it is there because the structure was cleared above.
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), default_.lfFaceName);
    }
    // Must come last, since the text is a snapshot of the finished structure.
    defaultText_ = BytesToHexText(reinterpret_cast<const BYTE*>(&default_), sizeof(default_));
}

HRESULT CFeature_LogFont::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!Is(attribute, kDefaultOption)) return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    if (!value) return E_FAIL;
    // Needed before the address of default_ is handed out, as the caller reads the structure
    // through that pointer.
    BuildDefault();
    *value = reinterpret_cast<PBYTE>(&default_);
    if (size) *size = defaultSize_;
    if (type) *type = kADT_BINARY;
    return S_OK;
}

HRESULT CFeature_LogFont::GetOptionInfoRaw(BYTE* buffer, DWORD* size)
{
    HRESULT hr = CFeature_PlugIn::GetOptionInfoRaw(buffer, size);
    // The size must match exactly, because the copy below writes a whole LOGFONTW into the
    // caller's buffer.
    if (FAILED(hr) || !buffer || !size || *size != sizeof(LOGFONTW) || !IsZeroRecord(buffer, *size)) return hr;
    BuildDefault();
    std::memcpy(buffer, &default_, sizeof(default_));
    return hr;
}

HRESULT CFeature_LogFont::GetCurrentOptionRaw(PCSTR* option)
{
    HRESULT hr = CFeature_PlugIn::GetCurrentOptionRaw(option);
    // The stored zeros are not changed; only the answer is replaced.
    if (SUCCEEDED(hr) && option && IsZeroText(*option)) {
        BuildDefault();
        *option = defaultText_.c_str();
    }
    return hr;
}

HRESULT CFeature_LogFont::GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    HRESULT hr = CFeature_PlugIn::GetCurrentOptionForRaw(devmode, devmodeSize, option);
    // The DEVMODE keeps its zeros here too, so each read substitutes the default anew.
    if (SUCCEEDED(hr) && option && IsZeroText(*option)) {
        BuildDefault();
        *option = defaultText_.c_str();
    }
    return hr;
}

HRESULT CFeature_LogFont::SetCurrentOptionRaw(PCSTR option, DWORD* result)
{
    // On writing, the zeros are replaced before they are stored, so the settings receive the
    // actual font and not the placeholder.
    if (IsZeroText(option)) {
        BuildDefault();
        option = defaultText_.c_str();
    }
    return CFeature_PlugIn::SetCurrentOptionRaw(option, result);
}

HRESULT CFeature_LogFont::SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                                 const PRINT_FEATURE_OPTION* pairs, DWORD pairCount,
                                                 DWORD* pairsWritten, DWORD* result)
{
    if (!pairs || pairCount == 0 || !IsZeroText(pairs[0].pszOption))
        return CFeature_PlugIn::SetCurrentOptionForRaw(devmode, devmodeSize, resolveConflicts, pairs, pairCount,
                                                       pairsWritten, result);
    BuildDefault();
    // The caller's pairs are const, so the replacement is made in a copy. Only the first pair is
    // tested and changed; the rest are passed on as they came.
    std::vector<PRINT_FEATURE_OPTION> replaced(pairs, pairs + pairCount);
    replaced[0].pszOption = defaultText_.c_str();
    return CFeature_PlugIn::SetCurrentOptionForRaw(devmode, devmodeSize, resolveConflicts, replaced.data(), pairCount,
                                                   pairsWritten, result);
}

HRESULT CFeature_LogFont::SetCurrentOptionRecordRaw(const BYTE* buffer, DWORD size)
{
    // The size is tested first so that the zero check reads exactly one LOGFONTW. A null buffer is
    // not a zero record and goes to the base class as it is.
    if (size == sizeof(LOGFONTW) && IsZeroRecord(buffer, size)) {
        BuildDefault();
        buffer = reinterpret_cast<const BYTE*>(&default_);
    }
    return CFeature_PlugIn::SetCurrentOptionRecordRaw(buffer, size);
}

// ---- CFeature_OwnRulesPageSummary -----------------------------------------------------------------------

CFeature_OwnRulesPageSummary::CFeature_OwnRulesPageSummary(IDeviceModelMgr* owner, CDeviceModelContainer* models,
                                                           PCSTR name, DxdNode node, BYTE needOptionUpdate)
    : CFeature_PlugIn(owner, models, name, node, needOptionUpdate)
{
    // The record size comes from the second item of the "*DataType:" value. Any step that fails
    // below leaves this default in place.
    DWORD recordSize = kDefaultRecordSize;
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    CDeviceDescription_PlugIn* description = owner ? owner->GetDeviceDescription() : nullptr;
    std::vector<std::string> items;
    if (CFeature_PlugIn::GetAttributeRaw("*DataType:", &type, &value, &size) == S_OK && value && type == kADT_ASCII &&
        description) {
        // The length is limited by the reported size, so a value without a terminating zero is not
        // read past its end.
        const std::string text(reinterpret_cast<const char*>(value),
                               strnlen(reinterpret_cast<const char*>(value), size));
        description->SplitValueList(text.c_str(), &items);
    }
    uint32_t given = 0;
    // A size beyond the largest record any description needs is not taken: the record is allocated here.
    if (items.size() >= 2 && ParseUnsigned(items[1].c_str(), &given) && given != 0 && given <= kMaxRecordSize)
        recordSize = given;
    // The default is a record of zeros. It is allocated once, and the pointer given out by
    // GetAttributeRaw refers to this buffer.
    record_.assign(recordSize, 0);
}

HRESULT CFeature_OwnRulesPageSummary::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!Is(attribute, kDefaultOption)) return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    if (!value) return E_FAIL;
    *value = record_.data();
    // Binary data, so no terminating zero is counted here, unlike in the text defaults above.
    if (size) *size = static_cast<DWORD>(record_.size());
    if (type) *type = kADT_BINARY;
    return S_OK;
}

// ---- CFeature_WarningDisplaying ------------------------------------------------------------------------

namespace {

// Where the shell's message box with a "do not show again" check box keeps the user's choice.
constexpr char16_t kDontShowKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";
// Appended to the printer's id, it names a second value that marks the choice as made. It is
// needed because "Show" is stored as the absence of the first value, which would otherwise look
// like no choice at all.
constexpr char16_t kInitializedSuffix[] = u"IsInitialized";

// The text of a REG_SZ value; false when the key or the value is missing or of another type.
bool ReadTextValue(const std::u16string& name, std::u16string* text)
{
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDontShowKey, 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) return false;
    DWORD type = 0, bytes = 0;
    // The first query fetches only the type and the size in bytes, which the buffer below is built
    // from.
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    // Registry text may be stored without a terminating zero, so one character more is reserved.
    // For 4 bytes the buffer holds 3 characters, the last of which stays zero.
    std::u16string data(bytes / sizeof(WCHAR) + 1, u'\0');
    bytes = static_cast<DWORD>(data.size() * sizeof(WCHAR));
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) !=
        ERROR_SUCCESS)
        return false;
    // Cuts the text at its first zero, dropping the stored terminator and the spare character.
    data.resize(std::char_traits<char16_t>::length(data.c_str()));
    // Callers that pass null only ask whether the text value exists.
    if (text) *text = data;
    return true;
}

}  // namespace

CFeature_WarningDisplaying::CFeature_WarningDisplaying(IDeviceModelMgr* owner, CDeviceModelContainer* models,
                                                       PCSTR name, DxdNode node, BYTE needOptionUpdate)
    : CFeature_PlugIn(owner, models, name, node, needOptionUpdate)
{
}

// Takes the answer from the registry, where the shell's message box may have changed it, and
// copies it into the feature. Fails without a printer id, since the id forms the value names.
HRESULT CFeature_WarningDisplaying::GetCurrentOptionRaw(PCSTR* option)
{
    std::u16string id;
    if (!option || !GetOwner() || !GetPrinterId(GetOwner()->GetPrinter(), &id) || id.empty()) return E_FAIL;
    // Once the marker exists, the id's value decides by its presence alone: there means "NotShow",
    // missing means "Show". Its text is not looked at.
    if (ReadTextValue(id + kInitializedSuffix, nullptr)) {
        *option = ReadTextValue(id, nullptr) ? "NotShow" : "Show";
        DWORD result = 0;
        // A read that writes: counted as this feature's change.
        GetOwner()->NoteSettingsChange(GetName());
        // Calls CFeature directly and not this class's override, which would write the same choice
        // back to the registry.
        CFeature::SetCurrentOptionRaw(*option, &result);
        return S_OK;
    }
    // Until the user chooses, the description's default holds.
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    // The default's bytes are handed on as text without a copy.
    if (SUCCEEDED(GetAttribute(kDefaultOption, &type, &value, &size)) && value)
        *option = reinterpret_cast<PCSTR>(value);
    return S_OK;
}

// The choice belongs to the user and the printer, not to a document, so the DEVMODE is ignored.
HRESULT CFeature_WarningDisplaying::GetCurrentOptionForRaw(const DEVMODEW*, DWORD, PCSTR* option)
{
    return GetCurrentOptionRaw(option);
}

HRESULT CFeature_WarningDisplaying::SetCurrentOptionRaw(PCSTR option, DWORD* result)
{
    std::u16string id, userKey;
    if (!option || !GetOwner() || !GetPrinterId(GetOwner()->GetPrinter(), &id) || id.empty()) return E_FAIL;
    qvp::ScopedKey key;
    // If the key cannot be opened or created, the registry part is skipped and the option is still
    // stored in the feature below.
    if (GetPrinterUserKey(GetOwner()->GetPrinter(), &userKey) &&
        RegCreateKeyExW(HKEY_CURRENT_USER, kDontShowKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        qvp::Out(key), nullptr) == ERROR_SUCCESS) {
        auto write = [&](const std::u16string& name, const std::u16string& text) {
            // The size of a REG_SZ value is in bytes and includes the terminating zero: "no" is
            // written as (2 + 1) * 2 = 6 bytes.
            RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
        };
        // Mirrors the test in GetCurrentOptionRaw: "Show" removes the value, and any other option
        // stores it. Deleting a value that is not there changes nothing.
        if (Is(option, "Show")) RegDeleteValueW(key.get(), id.c_str());
        else write(id, u"no");
        std::u16string initialized;
        // The marker is written only when it is missing or has another text, which avoids a
        // registry write on each change.
        if (!ReadTextValue(id + kInitializedSuffix, &initialized) || initialized != u"On")
            write(id + kInitializedSuffix, u"On");
    }
    return CFeature::SetCurrentOptionRaw(option, result);
}

HRESULT CFeature_WarningDisplaying::SetCurrentOptionForRaw(PDEVMODEW, DWORD, BOOL, const PRINT_FEATURE_OPTION* pairs,
                                                           DWORD pairCount, DWORD* pairsWritten, DWORD* result)
{
    if (!pairs || pairCount == 0) return E_FAIL;
    // Only the first pair is used, and the DEVMODE is not written; the choice goes to the registry
    // and the feature as in a plain write.
    HRESULT hr = SetCurrentOptionRaw(pairs[0].pszOption, result);
    if (pairsWritten) *pairsWritten = SUCCEEDED(hr) ? 1 : 0;
    return hr;
}

}  // namespace Qvpf
