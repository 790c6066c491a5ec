// The output of a direct-fax job: the recorded job written once for each destination, each after the first as a
// spooler job of its own, and the raw resource file a fax cover page carries.
//
// Operations answer 0 on success and -1 on failure; a null record fails.
// Threads: the record is used by the thread of its document calls.
#pragma once

#include <cstdint>
#include <functional>

#include "win/types.h"

namespace Qvrend {

struct JobSetRecord;
struct RenderPdev;

// The blocks a file is sent in, and the reads that fill each.
inline constexpr DWORD kResourceBlockBytes = 16384;
inline constexpr DWORD kResourceReadBytes = 512;

// Reads the open file from its position to its end in blocks of at most kResourceBlockBytes, each filled by reads
// of at most kResourceReadBytes, and hands each block to `sink`. Once the sink refuses a block, later blocks are
// still read but not handed over. 0 when the whole file was read and every block taken; -1 after a read error (the
// blocks before it were handed over) or a refused block.
int ReadFileInBlocks(HANDLE file, const std::function<bool(const BYTE* data, DWORD size)>& sink);

// The resource file of a fax cover page, named by item 0 of property 28 of the ".ddd" description and found in the
// driver folder, sent raw as the job's output while it has begun. -1 when the description names no plain file
// name, the file cannot be opened, or a block cannot be read or written.
int EmitResourceFile(RenderPdev* pdev);

// The form the cover page places (setting item 1830), as its call operator; 0 without a form.
int EmitResourceCall(RenderPdev* pdev);
// The texts of the destination's cover page (ComposeHeaderFooterText) as stamp text operators.
int EmitCoverTexts(RenderPdev* pdev, const JobSetRecord& record);
// The fax cover page of the destination: a page of its own on the separator paper in a plain 600-dpi
// portrait layout, with the form call and the cover texts; the job's layout is put back afterwards. 0, or -1
// (the caller fails the job: the destination is not sent without its cover page).
int EmitSeparatorPage(RenderPdev* pdev, const JobSetRecord& record);

// The recorded job once for each of RenderPdev::faxJobCount destinations: the job's start with the destination's
// index, the destination's cover page when the job has them, its recorded pages and its end; the first goes to
// the document's own output, each later one to a new spooler job of the same printer, ended before the next.
// The operator layer's state cache is off throughout.
int OutputJobSets(RenderPdev* pdev);

}  // namespace Qvrend
