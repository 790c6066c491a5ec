// The colour state of a job: which conversions apply to text, graphics and images, the transforms they need
// (adjustments, gray adjustments, the colour-temperature transform, transforms from one or two ICC profiles,
// the dual-colour table) and the outside colour library that adjusts images a group at a time. Built once per
// job before the first page is drawn; freed with the job's resources.
#pragma once

#include <cstdint>
#include <string>

#include "render/color/ColorTransform.h"
#include "win/types.h"

struct DescriptionData;

namespace Qvrend {

struct RenderPdev;

// Set-up flags: the transforms to build.
inline constexpr uint16_t kSetupTextAdjust = 0x0001;
inline constexpr uint16_t kSetupTextGray = 0x0002;
inline constexpr uint16_t kSetupGraphicsAdjust = 0x0004;
inline constexpr uint16_t kSetupGraphicsGray = 0x0008;
inline constexpr uint16_t kSetupImageAdjust = 0x0010;
inline constexpr uint16_t kSetupCommonAdjust = 0x0020;
inline constexpr uint16_t kSetupCommonGray = 0x0040;
inline constexpr uint16_t kSetupTemperature = 0x0080;
inline constexpr uint16_t kSetupMonitorProfile = 0x0100;
inline constexpr uint16_t kSetupImageProfile = 0x0200;
inline constexpr uint16_t kSetupOutsideLibrary = 0x0400;
inline constexpr uint16_t kSetupDualColor = 0x0800;

// The outside colour library's entry points; every int result 0 means success unless stated.
using OkrLoadFn = uint64_t (*)(const WCHAR* dataPath);  // a non-zero handle
using OkrFreeFn = void (*)(uint64_t handle);
using OkrBeginFn = int (*)(uint64_t handle, uint8_t mode);
using OkrParamFn = int (*)(uint64_t handle, const uint8_t* pixels, int32_t width, int32_t height);
using OkrEndFn = int (*)(uint64_t handle);  // 0 convert, 1 no conversion needed, else failure
using OkrDeleteFn = void (*)(uint64_t handle);
using OkrConvertFn = int (*)(uint64_t handle, const uint8_t* source, uint8_t* destination, int32_t width,
                             int32_t height);

struct ColorState {
    uint16_t setupFlags;
    uint16_t textFlags, graphicsFlags, imageFlags;
    ColorTransform* temperature;
    ColorTransform* monitorProfile;
    ColorTransform* imageProfile;  // may be monitorProfile
    AdjustmentMatrix* textAdjust;
    AdjustmentMatrix* graphicsAdjust;
    AdjustmentMatrix* imageAdjust;
    GrayAdjustment* textGray;
    GrayAdjustment* graphicsGray;
    DualColorRecord* dualColor;
    uint64_t libraryHandle;  // from OKR_LoadOKR32, 0 for none

    // What the pointers point to.
    ColorTransform transforms[2];  // monitor or temperature, image profile
    ColorTransform temperatureStorage;
    AdjustmentMatrix adjustments[3];
    GrayAdjustment grays[2];
    DualColorRecord dualColorStorage;

    HMODULE library;
    OkrLoadFn okrLoad;
    OkrFreeFn okrFree;
    OkrBeginFn okrBegin;
    OkrParamFn okrParam;
    OkrEndFn okrEnd;
    OkrDeleteFn okrDelete;
    OkrConvertFn okrConvert;
    uint8_t libraryMode;  // setting item 291

    // The settings read (ReadColorSettings).
    int16_t textLevels[3], graphicsLevels[3], imageLevels[3], commonLevels[3];  // brightness, saturation, contrast
    int temperatureKelvin;
    int gammaCode;
    uint16_t imageProfileFromMonitor;                     // item 1305
    std::u16string monitorProfileName, imageProfileName;  // full paths in the colour-profile folder
};

// Builds the job's state into *out: 0, -1 (missing argument), -2 (no memory), -3 or -4 (a profile failed and
// the user cancelled), -7 (the dual-colour table could not be built). On failure nothing is kept (*out null).
int InitColorConversion(ColorState** out, RenderPdev* pdev, const DescriptionData* description, HMODULE resources,
                        HANDLE printer);
// Releases every transform once, the library and the state. 0, or -1 for a missing argument.
int FreeColorConversion(ColorState* state);

// The settings into the state's set-up flags and values.
void ReadColorSettings(ColorState* state, RenderPdev* pdev);
// 0, -3 (monitor profile failed), -4 (image profile failed), -7 (dual-colour table).
int BuildColorTransforms(ColorState* state, RenderPdev* pdev, HANDLE printer);
// OK (0) or Cancel (the error kept); where no one can answer, OK.
int ShowProfileWarning(int error, const ColorState* state, HMODULE resources);

// A profile name from the settings as a path in the colour-profile folder; empty when the name is not a plain
// file name (a folder part, a drive, "." or "..") or the folder cannot be had.
std::u16string ResolveProfileName(const std::u16string& name);
// A number item as the colour code reads it: sign-extended from 2 bytes for kind 2, else zero-extended; false
// when the item cannot be read.
bool ReadColorItem(RenderPdev* pdev, uint16_t id, int32_t* value);
// 0x10 ("acsp" image profile), 0x40 ("okcc"), else 0.
uint16_t CheckImageProfile(RenderPdev* pdev);
// 1 "acsp", 2 "okcc"; -2 cannot open, -3 shorter than 132 bytes, -4 cannot close, -5 another signature, -6 not
// RGB or a class other than monitor or scanner, -7 another connection space.
int CheckICCProfileHeader(const char* fileName);

}  // namespace Qvrend
