// The start and end of a job on the device data stream: the job-control header block, the two lines that
// identify the stream and the driver, the begin- and end-job operators, the job-level declarations (form
// name, default font, resolution), the job-log comments that travel inside the stream, and the trailer. Also
// the job-wide helpers of the document flow: the job's font substitution set, the outside compression
// library, the job-monitor library and the release of everything one job holds.
//
// All operations answer 0 on success and -1 (or another non-zero status) on failure; a null record fails.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

// Opcodes of the job level.
inline constexpr uint16_t kOpBeginJob = 0x4541;           // "EA", one byte 0x90
inline constexpr uint16_t kOpEndJob = 0x4542;             // "EB"
inline constexpr uint16_t kOpFormName = 0x4545;           // "EE"
inline constexpr uint16_t kOpDefaultFont = 0x4548;        // "EH"
inline constexpr uint16_t kOpEndFormDefinition = 0x4546;  // "EF"
inline constexpr uint8_t kBeginJobOperand = 0x90;

// WriteJobLogComment's flags.
inline constexpr uint32_t kLogRestartClock = 0x1;
inline constexpr uint32_t kLogElapsed = 0x2;
inline constexpr uint32_t kLogTimeStamp = 0x4;

int BeginJob(RenderPdev* pdev, uint32_t jobIndex);
int EndJob(RenderPdev* pdev);
// begin: the job header block; else the trailer.
int WriteJobControlBlock(RenderPdev* pdev, bool begin);
int PdlWriteHeaderLines(RenderPdev* pdev);
int WriteJobStartLog(RenderPdev* pdev);
int WriteJobLogComment(RenderPdev* pdev, const WCHAR* message, uint32_t flags);
int EmitFormName(RenderPdev* pdev);
int EmitDefaultFontDeclaration(RenderPdev* pdev);
int EmitResolution(RenderPdev* pdev);
// Dots per inch of the job's output; 200 for a resolution of 0 or a null record.
uint16_t GetOutputResolution(RenderPdev* pdev);
int SelectFontSubstitutionSet(RenderPdev* pdev);
void LoadCompressionDll(RenderPdev* pdev);
int FreeJobResources(RenderPdev* pdev);
// The copy of a form-registration job in the form folder: the stream writes to the printer and the file.
// Without the folder (where the user went on without it) no copy and no failure.
int OpenFormFile(RenderPdev* pdev);
// Writes the recorded form-registration job: header, its pages, "EF" and the end of the job.
int FinishFormJob(RenderPdev* pdev);
// Whether a form name can name a file in the form folder: a plain file name, no folder part and no "..".
bool IsPlainFormName(const std::u16string& name);
int ReleaseJobMonitorLibrary(RenderPdev* pdev);

// The booklet sheet count the job header announces: 0 unless the device finishes the booklet.
int32_t BookletSideCount(uint32_t bookletFinishing, uint32_t coverSingleSided, uint16_t recordedPages);

// Why the job cannot be printed by this plug-in (yet), or null when it can; read after the job options were
// loaded, before anything is written.
const char* UnsupportedJobReason(RenderPdev* pdev);

}  // namespace Qvrend
