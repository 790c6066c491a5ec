/*
 * Works out from the job's settings which colour conversions apply and builds what they need into
 * one ColorState. InitColorConversion runs the steps in order: ReadColorSettings turns setting
 * items into flags and values, BuildColorTransforms follows those flags, and ShowProfileWarning
 * lets the user go on without an ICC profile that failed. The transforms lie inside the state, and
 * the pointers beside them stay null for a conversion that is off or could not be built.
 * FreeColorConversion takes down a complete or a half-built state. CheckImageProfile and
 * CheckICCProfileHeader need no state and answer from the settings and the profile file.
 */
#include "render/color/ColorSetup.h"

#include <new>

#include "render/color/ProfileTransform.h"
#include "render/items/DdmItems.h"
#include "render/pdev/RenderPdev.h"
#include "render/support/ModuleFiles.h"
#include "render/support/RenderMessageBox.h"
#include "render/support/RenderText.h"
#include "win/debug.h"
#include "win/file.h"
#include "win/message.h"
#include "win/module.h"
#include "win/msgbox.h"
#include "win/resource.h"
#include "win/spooler.h"

namespace Qvrend {

namespace {

// Setting items of the colour set-up.
constexpr DdmId kItemColorMode = 270;
constexpr DdmId kItemAdjustKinds = 273;  // bit 0 text, 1 graphics, 2 images
// The level items interleave: brightness, saturation and contrast of one kind lie 4 apart. Common
// levels are 274, 278 and 282, text 275, 279 and 283, graphics 276, 280 and 284, images 277, 281
// and 285.
constexpr DdmId kItemCommonBrightness = 274;
constexpr DdmId kItemTextBrightness = 275;
constexpr DdmId kItemCorrection = 286;  // 1 temperature and gamma, 2 ICC profiles
constexpr DdmId kItemTemperature = 287;
constexpr DdmId kItemGamma = 288;
constexpr DdmId kItemLibraryMode = 291;
constexpr DdmId kItemMonitorProfileOn = 1303;
constexpr DdmId kItemImageProfileOn = 1304;
constexpr DdmId kItemImageUsesMonitor = 1305;
// 1 gives text, graphics and images their own levels; another value applies the common levels to
// all three.
constexpr DdmId kItemPerKind = 1314;
constexpr DdmId kItemTextGrayOn = 1326;
constexpr DdmId kItemGraphicsGrayOn = 1327;
constexpr DdmId kItemMonitorProfileName = 1832;
constexpr DdmId kItemImageProfileName = 1833;

// Item 287 as index: 5000 K, 6500 K, 9300 K, then values the temperature transform refuses.
constexpr int kTemperatures[] = {5000, 6500, 9300, 0, 0, 0};
// Item 288 as index: gamma codes 1.0 to 2.6, then codes the transform refuses.
constexpr int kGammaCodes[] = {10, 14, 18, 22, 26, 0, 0, 0, 0, 0};

constexpr UINT kProfileMessageString = 4090;
constexpr UINT kProfileCaptionString = 4089;
// Shown when the resource module lacks the caption or the message. It has no %1, so the file name
// does not appear in it.
constexpr char16_t kBuiltInProfileMessage[] =
    u"ICCプロファイルが使用できません。\n色補正を実施せず印刷処理を続行します。";

}  // namespace

bool ReadColorItem(RenderPdev* pdev, DdmId id, int32_t* value)
{
    uint32_t kind = 0, size = 0;
    uint64_t raw = 0;
    if (QueryDdmItem(id, pdev, &kind, &size, &raw) != kDdmOk) return false;
    // Only as many low bytes as the item reports are used. The raw value 0xFFFE of size 2 becomes
    // -2 for kind 2 and 65534 for another kind.
    if (size == 2) *value = kind == 2 ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw & 0xFFFF);
    else if (size == 1) *value = static_cast<int32_t>(raw & 0xFF);
    else *value = static_cast<int32_t>(raw & 0xFFFFFFFF);
    return true;
}

namespace {

// The three levels of one kind (brightness, saturation and contrast items 4 apart); false when one cannot be
// read.
bool ReadLevels(RenderPdev* pdev, DdmId brightness, int16_t levels[3])
{
    for (int i = 0; i < 3; ++i) {
        int32_t v;
        // A failure part of the way leaves the earlier levels written. The callers then leave the
        // flag clear, so BuildColorTransforms does not use them.
        if (!ReadColorItem(pdev, static_cast<DdmId>(brightness + 4 * i), &v)) return false;
        levels[i] = static_cast<int16_t>(v);
    }
    return true;
}

// With all three levels at 0 the factors work out to 1 and the offset to 0, so callers skip the
// adjustment instead of running one that changes nothing.
bool AnyLevel(const int16_t levels[3]) { return levels[0] || levels[1] || levels[2]; }

// The profile named by a text item as a path in the colour-profile folder; empty when none.
std::u16string ReadProfileName(RenderPdev* pdev, DdmId id)
{
    uint32_t kind = 0, size = 0;
    const WCHAR* text = nullptr;
    // The query yields a pointer to the text, which is only read here and not freed.
    if (QueryDdmItem(id, pdev, &kind, &size, &text) != kDdmOk || !text || !*text) return {};
    const std::u16string path = ResolveProfileName(text);
    // A refused name is logged and then counts as no profile: the caller sets no flag, so the user
    // is not asked about it.
    if (path.empty()) {
        OutputDebugStringW((u"colour profile name refused: " + std::u16string(text) + u"\n").c_str());
    }
    return path;
}

int BuildFromProfile(ColorTransform* transform, const std::u16string& path)
{
    std::string ansi;
    // The transform builder takes a narrow path, so a path that cannot be converted fails like an
    // empty one. Callers look only at zero or non-zero.
    if (path.empty() || !WideToAnsiAlloc(path.c_str(), &ansi)) return -2;
    return BuildProfileTransform(transform, ansi.c_str());
}

// Works on a partly loaded library too, since each pointer is tested before use. Everything is
// cleared at the end, so a second call does nothing.
void UnloadLibrary(ColorState* state)
{
    // The handle must go before FreeLibrary, because the functions that release it live in the
    // module.
    if (state->libraryHandle) {
        if (state->okrDelete) state->okrDelete(state->libraryHandle);
        if (state->okrFree) state->okrFree(state->libraryHandle);
        state->libraryHandle = 0;
    }
    if (state->library) FreeLibrary(state->library);
    state->library = nullptr;
    state->okrLoad = nullptr;
    state->okrFree = nullptr;
    state->okrBegin = nullptr;
    state->okrParam = nullptr;
    state->okrEnd = nullptr;
    state->okrDelete = nullptr;
    state->okrConvert = nullptr;
}

// Loads the outside library from the driver folder; a library that is missing, lacks an entry point or gives no
// handle is not used.
void LoadOutsideLibrary(ColorState* state, RenderPdev* pdev, HANDLE printer)
{
    const std::u16string libraryPath = BuildDriverDllPath(pdev, printer, DescriptionDll::ColorInterface);
    const std::u16string dataPath = BuildDriverDllPath(pdev, printer, DescriptionDll::ColorConversion);
    if (!libraryPath.empty()) state->library = LoadLibraryW(libraryPath.c_str());
    if (!state->library) {
        OutputDebugStringW(u"outside colour library not used: it cannot be loaded\n");
        return;
    }
    auto entry = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(state->library, name)); };
    state->okrLoad = reinterpret_cast<OkrLoadFn>(entry("OKR_LoadOKR32"));
    state->okrFree = reinterpret_cast<OkrFreeFn>(entry("OKR_FreeOKR32"));
    state->okrBegin = reinterpret_cast<OkrBeginFn>(entry("OKR_CreateParam_Begin32"));
    state->okrParam = reinterpret_cast<OkrParamFn>(entry("OKR_CreateParam32"));
    state->okrEnd = reinterpret_cast<OkrEndFn>(entry("OKR_CreateParam_End32"));
    state->okrDelete = reinterpret_cast<OkrDeleteFn>(entry("OKR_DeleteParam32"));
    state->okrConvert = reinterpret_cast<OkrConvertFn>(entry("OKR_ColorConvert32"));
    // The handle is asked for only when all seven entry points are present, so a non-zero
    // libraryHandle also means that every okr pointer can be called.
    const bool complete = state->okrLoad && state->okrFree && state->okrBegin && state->okrParam && state->okrEnd &&
                          state->okrDelete && state->okrConvert;
    if (complete && !dataPath.empty()) state->libraryHandle = state->okrLoad(dataPath.c_str());
    if (!state->libraryHandle) {
        OutputDebugStringW(u"outside colour library not used: missing, incomplete or without a handle\n");
        UnloadLibrary(state);
    }
}

}  // namespace

std::u16string ResolveProfileName(const std::u16string& name)
{
    // Refusing separators and colons keeps the result directly inside the colour folder:
    // "..\x.icc" and "C:x.icc" both give an empty path.
    if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"\\/:") != std::u16string::npos)
        return {};
    WCHAR folder[MAX_PATH];
    // GetColorDirectoryW takes the buffer size in bytes, not in characters.
    DWORD size = sizeof folder;
    if (!GetColorDirectoryW(nullptr, folder, &size)) return {};
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    return path + name;
}

void ReadColorSettings(ColorState* state, RenderPdev* pdev)
{
    // Cleared first, so that one unreadable item among the seven below leaves every conversion
    // off, dual colour included.
    state->setupFlags = 0;
    int32_t colorMode, perKind, kinds, correction, textGrayOn, graphicsGrayOn, libraryMode;
    if (!ReadColorItem(pdev, kItemColorMode, &colorMode) || !ReadColorItem(pdev, kItemPerKind, &perKind) ||
        !ReadColorItem(pdev, kItemAdjustKinds, &kinds) || !ReadColorItem(pdev, kItemCorrection, &correction) ||
        !ReadColorItem(pdev, kItemTextGrayOn, &textGrayOn) ||
        !ReadColorItem(pdev, kItemGraphicsGrayOn, &graphicsGrayOn) ||
        !ReadColorItem(pdev, kItemLibraryMode, &libraryMode))
        return;
    uint16_t flags = 0;
    // Colour mode 1 rules out the gray adjustments; the colour adjustments do not depend on it.
    const bool grayAllowed = colorMode != 1;
    if (perKind == 1) {
        // The levels are read only when the kind's bit is set. The gray flag is nested inside, so
        // it is never set without the colour adjustment of the same kind.
        if ((kinds & 1) && ReadLevels(pdev, kItemTextBrightness, state->textLevels) && AnyLevel(state->textLevels)) {
            flags |= kSetupTextAdjust;
            if (grayAllowed && textGrayOn == 1) flags |= kSetupTextGray;
        }
        if ((kinds & 2) && ReadLevels(pdev, kItemTextBrightness + 1, state->graphicsLevels) &&
            AnyLevel(state->graphicsLevels)) {
            flags |= kSetupGraphicsAdjust;
            if (grayAllowed && graphicsGrayOn == 1) flags |= kSetupGraphicsGray;
        }
        // Images have no gray adjustment, hence no gray flag here.
        if ((kinds & 4) && ReadLevels(pdev, kItemTextBrightness + 2, state->imageLevels) &&
            AnyLevel(state->imageLevels))
            flags |= kSetupImageAdjust;
    } else if ((kinds & 7) && ReadLevels(pdev, kItemCommonBrightness, state->commonLevels) &&
               AnyLevel(state->commonLevels)) {
        // Common levels have a single gray flag: turning gray on for either text or graphics
        // builds one adjustment that both of them use.
        flags |= kSetupCommonAdjust;
        if (grayAllowed && (textGrayOn == 1 || graphicsGrayOn == 1)) flags |= kSetupCommonGray;
    }

    bool readOn = true;
    if (correction == 1) {
        int32_t temperature, gamma;
        if (!ReadColorItem(pdev, kItemTemperature, &temperature) || !ReadColorItem(pdev, kItemGamma, &gamma) ||
            temperature < 0 || temperature > 5 || gamma < 0 || gamma > 9) {
            readOn = false;  // only the library and dual colour are still decided
        } else {
            // Index 1 with gamma index 3 gives 6500 K and code 22. An index that maps to 0 still
            // sets the flag, but the transform is refused later and temperature stays null without
            // an error.
            state->temperatureKelvin = kTemperatures[temperature];
            state->gammaCode = kGammaCodes[gamma];
            flags |= kSetupTemperature;
        }
    }
    if (readOn && correction == 2) {
        int32_t monitorOn, imageOn;
        if (ReadColorItem(pdev, kItemMonitorProfileOn, &monitorOn) &&
            ReadColorItem(pdev, kItemImageProfileOn, &imageOn)) {
            if (monitorOn == 1) {
                state->monitorProfileName = ReadProfileName(pdev, kItemMonitorProfileName);
                if (!state->monitorProfileName.empty()) flags |= kSetupMonitorProfile;
            }
            int32_t fromMonitor;
            if (imageOn == 1 && ReadColorItem(pdev, kItemImageUsesMonitor, &fromMonitor)) {
                state->imageProfileFromMonitor = fromMonitor == 1;
                // 1 shares the monitor profile, which works only if that one is on and has a
                // usable name. 0 takes the image's own name, and another value leaves the image
                // profile off.
                if (fromMonitor == 1) {
                    if (!state->monitorProfileName.empty()) flags |= kSetupImageProfile;
                } else if (fromMonitor == 0) {
                    state->imageProfileName = ReadProfileName(pdev, kItemImageProfileName);
                    if (!state->imageProfileName.empty()) flags |= kSetupImageProfile;
                }
            }
        }
    }
    state->libraryMode = static_cast<uint8_t>(libraryMode);
    if (libraryMode != 0) flags |= kSetupOutsideLibrary;
    // Dual colour displaces the outside library, so the two flags are never set together.
    if (pdev->pageColorMode != 1 && pdev->dualColor != 0) {
        flags &= static_cast<uint16_t>(~kSetupOutsideLibrary);
        flags |= kSetupDualColor;
    }
    state->setupFlags = flags;
}

// Expects the flags and values from ReadColorSettings in a freshly cleared state. A failed
// adjustment or temperature transform only leaves its pointer null; profiles and the dual-colour
// table also report an error.
int BuildColorTransforms(ColorState* state, RenderPdev* pdev, HANDLE printer)
{
    const uint16_t flags = state->setupFlags;
    auto adjust = [&](AdjustmentMatrix* storage, const int16_t levels[3]) {
        return BuildAdjustmentMatrix(storage, levels[0], levels[1], levels[2]) == 0 ? storage : nullptr;
    };
    auto gray = [&](GrayAdjustment* storage, const int16_t levels[3]) {
        // Gray takes brightness and contrast (levels 0 and 2); saturation is left out.
        return BuildGrayAdjustment(storage, levels[0], levels[2]) == 0 ? storage : nullptr;
    };
    if (flags & kSetupTextAdjust) state->textAdjust = adjust(&state->adjustments[0], state->textLevels);
    if (flags & kSetupTextGray) state->textGray = gray(&state->grays[0], state->textLevels);
    if (flags & kSetupGraphicsAdjust) state->graphicsAdjust = adjust(&state->adjustments[1], state->graphicsLevels);
    if (flags & kSetupGraphicsGray) state->graphicsGray = gray(&state->grays[1], state->graphicsLevels);
    if (flags & kSetupImageAdjust) state->imageAdjust = adjust(&state->adjustments[2], state->imageLevels);
    // All three kinds point to the one matrix in adjustments[0]. The per-kind flags exclude the
    // common one, so nothing else uses that slot.
    if (flags & kSetupCommonAdjust)
        state->textAdjust = state->graphicsAdjust = state->imageAdjust =
            adjust(&state->adjustments[0], state->commonLevels);
    if (flags & kSetupCommonGray) state->textGray = state->graphicsGray = gray(&state->grays[0], state->commonLevels);

    if (flags & kSetupTemperature) {
        state->temperature = &state->temperatureStorage;
        if (BuildTemperatureTransform(state->temperature, state->temperatureKelvin, state->gammaCode) != 0)
            state->temperature = nullptr;
    }

    int result = 0;
    if (flags & kSetupMonitorProfile) {
        state->monitorProfile = &state->transforms[0];
        if (BuildFromProfile(state->monitorProfile, state->monitorProfileName) != 0) {
            state->monitorProfile = nullptr;
            result = -3;
        }
    }
    // After a failed monitor profile the image profile is not tried, even one with its own name.
    // If the user then chooses OK, the job runs without either.
    if (result == 0 && (flags & kSetupImageProfile)) {
        if (state->imageProfileFromMonitor) {
            // Both pointers now name the same transform, which FreeColorConversion has to take
            // into account.
            state->imageProfile = state->monitorProfile;
        } else {
            state->imageProfile = &state->transforms[1];
            if (BuildFromProfile(state->imageProfile, state->imageProfileName) != 0) {
                state->imageProfile = nullptr;
                result = -4;
            }
        }
    }

    // The handle test keeps a second call from loading the library again over the first.
    if ((flags & kSetupOutsideLibrary) && !state->libraryHandle) {
        LoadOutsideLibrary(state, pdev, printer);
        // A library that is not used leaves images free of the group hold: the flags say it is off.
        if (!state->libraryHandle) state->setupFlags &= static_cast<uint16_t>(~kSetupOutsideLibrary);
    }

    if (flags & kSetupDualColor) {
        state->dualColor = &state->dualColorStorage;
        if (BuildDualColorTable(state->dualColor, pdev) != 0) {
            state->dualColor = nullptr;
            // This replaces an earlier -3 or -4, so the user is not asked about the profile and
            // the set-up fails.
            return -7;
        }
    }
    return result;
}

int ShowProfileWarning(int error, const ColorState* state, HMODULE resources)
{
    const std::u16string& path = error == -3 ? state->monitorProfileName : state->imageProfileName;
    // The stored names are full paths; only the part after the last backslash is shown.
    const size_t slash = path.find_last_of(u'\\');
    const std::u16string fileName = slash == std::u16string::npos ? path : path.substr(slash + 1);
    std::u16string text = kBuiltInProfileMessage;
    WCHAR caption[256] = {};
    WCHAR message[1024] = {};
    // A module with the caption but not the message keeps the built-in text rather than an empty box.
    if (resources && LoadStringW(resources, kProfileCaptionString, caption, 256) > 0 &&
        LoadStringW(resources, kProfileMessageString, message, 1024) > 0) {
        // %1 is replaced as text: the file name is never read as a format.
        text = message;
        // The search goes on behind the inserted name. With a file called "a%1.icc", starting
        // again at the same place would find the %1 just inserted and never end.
        for (size_t at = text.find(u"%1"); at != std::u16string::npos; at = text.find(u"%1", at + fileName.size()))
            text.replace(at, 2, fileName);
    }
    const int answer =
        ShowRenderMessageBox(GetActiveWindow(), text.c_str(), caption, MB_ICONINFORMATION | MB_OKCANCEL, IDOK);
    if (answer == IDOK) {
        OutputDebugStringW((u"colour profile " + fileName + u" not used; the job prints without it\n").c_str());
        return 0;
    }
    return error;
}

int InitColorConversion(ColorState** out, RenderPdev* pdev, const DescriptionData* description, HMODULE resources,
                        HANDLE printer)
{
    (void)description;
    if (!out || !pdev) return -1;
    *out = nullptr;
    // The braces zero the whole state, so each pointer, handle and level starts as null or 0. The
    // later null tests and the clean-up rely on this.
    auto* state = new (std::nothrow) ColorState{};
    if (!state) return -2;
    // Marks the transforms invalid before anything can fail, so that one which is never built is
    // not taken for usable.
    for (ColorTransform& t : state->transforms) InvalidateTransform(&t);
    InvalidateTransform(&state->temperatureStorage);
    ReadColorSettings(state, pdev);
    int result = BuildColorTransforms(state, pdev, printer);
    // Only profile errors can be waived. OK turns the result into 0 and the state is kept with the
    // failed profile's pointer null.
    if (result == -3 || result == -4) result = ShowProfileWarning(result, state, resources);
    if (result != 0) {
        FreeColorConversion(state);
        return result;
    }
    *out = state;
    return 0;
}

int FreeColorConversion(ColorState* state)
{
    if (!state) return -1;
    // Shared transforms are released once.
    if (state->imageProfile == state->monitorProfile) state->imageProfile = nullptr;
    // Each release accepts null, so conversions that were off or failed need no test here.
    ReleaseTransform(state->temperature);
    ReleaseTransform(state->monitorProfile);
    ReleaseTransform(state->imageProfile);
    state->temperature = state->monitorProfile = state->imageProfile = nullptr;
    // Must come before the delete, since the handle and the entry points are held in the state.
    UnloadLibrary(state);
    state->textAdjust = state->graphicsAdjust = state->imageAdjust = nullptr;
    state->textGray = state->graphicsGray = nullptr;
    FreeDualColorTable(state->dualColor);
    state->dualColor = nullptr;
    delete state;
    return 0;
}

int CheckICCProfileHeader(const char* fileName)
{
    if (!fileName) return -2;
    HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -2;
    uint8_t header[132];
    DWORD got = 0, total = 0;
    // ReadFile may deliver fewer bytes than asked, so reading goes on until the header is full, a
    // read fails or the file ends with 0 bytes.
    while (total < sizeof header && ReadFile(file, header + total, sizeof header - total, &got, nullptr) && got)
        total += got;
    // Closed before any verdict, so none of the returns below leaves the file open.
    const bool closed = CloseHandle(file) != FALSE;
    if (total < sizeof header) return -3;
    if (!closed) return -4;
    // Compares exactly four bytes, because the signatures in the header have no terminating zero.
    auto is = [&](size_t at, const char* sig) { return std::equal(sig, sig + 4, header + at); };
    int result;
    if (is(36, "acsp")) result = 1;
    else if (is(36, "okcc")) result = 2;
    else return -5;
    if (!is(16, "RGB ")) return -6;
    if (!is(20, "XYZ ") && !is(20, "Lab ")) return -7;
    if (!is(12, "mntr") && !is(12, "scnr")) return -6;
    return result;
}

// Reads the settings afresh instead of using a ColorState, so it can be called before one is
// built.
uint16_t CheckImageProfile(RenderPdev* pdev)
{
    int32_t imageOn, fromMonitor, monitorOn;
    if (!pdev || !ReadColorItem(pdev, kItemImageProfileOn, &imageOn) || imageOn != 1) return 0;
    if (!ReadColorItem(pdev, kItemImageUsesMonitor, &fromMonitor)) return 0;
    DdmId nameItem = kItemImageProfileName;
    // Sharing the monitor profile counts only while that profile is switched on; otherwise there
    // is no image profile to check.
    if (fromMonitor == 1) {
        if (!ReadColorItem(pdev, kItemMonitorProfileOn, &monitorOn) || monitorOn != 1) return 0;
        nameItem = kItemMonitorProfileName;
    }
    const std::u16string path = ReadProfileName(pdev, nameItem);
    std::string ansi;
    if (path.empty() || !WideToAnsiAlloc(path.c_str(), &ansi)) return 0;
    // The negative results, such as an unreadable file or one that is not RGB, all become 0, the
    // same answer as for no profile.
    switch (CheckICCProfileHeader(ansi.c_str())) {
    case 1: return 0x10;
    case 2: return 0x40;
    default: return 0;
    }
}

}  // namespace Qvrend
