// The escape override block of a render record: what the private escapes of an application or of the
// document events change for the job (the private gate, the page colour mode, the layout and N-up values that
// replace the settings at the first page), and the capability version that decides which private functions
// are allowed. A new record starts with no override (ResetEscapeOverrides); the block moves whole to the new
// record at ResetPDEV.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qvrend {

struct RenderPdev;

// An override that is not set.
inline constexpr int16_t kNoEscapeOverride = -1;
// The capability version of a model without private functions: below every row of the capability table.
inline constexpr uint32_t kNoPrivateFunctionsVersion = 0x01010101;

struct EscapeOverrideBlock {
    uint32_t privateGateOpen;      // 1 after the private gate was opened, 0 after it was closed
    uint32_t capabilityVersion;    // the data-stream version the capability table is read with
    uint32_t layoutCapability;     // setting item 4103; 0 takes two flags from the layout capability record
    uint32_t colorDevice;          // 1 when "*RMColorDevice:" is COLOR
    uint16_t directImageSequence;  // chunk assembly of the direct image escape
    uint16_t directImageTransfer;
    uint32_t directImageSize;
    uint32_t directImageReceived;
    int16_t nupOverride;             // setting item 295
    int16_t imageOrderOverride;      // setting item 264
    int16_t nupOrientationOverride;  // setting item 294
    int16_t layoutKindOverride;      // setting item 321
    int16_t nupOptionOverride;       // setting item 296
    int16_t pageLayoutOverride;      // setting item 16
    uint16_t pageColorMode;          // -1 (0xFFFF) until set
    uint32_t pageColorModeEnabled;
    uint32_t overridesApplied;  // set when the overrides went into the job's settings
};

// The job-owner block of a record (the texts an application gives through the job-owner escapes).
inline constexpr size_t kJobOwnerInfoSize = 850;

// Fills the record's block for a new record: gate closed; capability version the job's specification version
// (GetSpecVersion) when setting item 1332 is not 0, else kNoPrivateFunctionsVersion; layout capability from
// setting item 4103; colour device from the description; every override and the page colour mode unset,
// page colour mode off, nothing applied. 0, or -1 without a record or when the colour device kind cannot be
// read (the rest of the block is filled all the same).
int ResetEscapeOverrides(RenderPdev* record);

}  // namespace Qvrend
