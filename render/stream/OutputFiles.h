// The thin file and printer wrappers under the device data stream writer and the end-of-document hand-over.
// Each reports the bytes it really moved, also when it fails, so that a caller that tries again goes on
// with the bytes not yet written and never sends a byte twice.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace Qvrend {

// Bits of OpenFileForIo's flags.
inline constexpr uint32_t kOpenFileCreateAlways = 0x1;  // else opened when there, created when not
inline constexpr uint32_t kOpenFileReadOnly = 0x2;      // else read and write

// CreateFileW of a Windows path with no sharing and normal attributes; INVALID_HANDLE_VALUE for a missing
// path or a failure. The caller owns the handle (CloseHandle).
HANDLE OpenFileForIo(const WCHAR* path, uint32_t flags);

// ReadFile of up to `count` bytes. False for the invalid handle, a missing buffer with a nonzero count or a
// failed read; *read is the bytes read (0 on failure). A count of 0 succeeds at once.
bool ReadFileChecked(HANDLE file, void* buffer, DWORD count, DWORD* read);

// WriteFile of `count` bytes. True only when all of them were written: a short write is a failure. *written
// is the bytes that reached the file, also on failure (a full disk takes part of a block). A count of 0
// succeeds at once.
bool WriteFileChecked(HANDLE file, const void* buffer, DWORD count, DWORD* written);

// Moves to the end of the file; the new position, or -1 for the invalid handle or a failure.
int64_t SeekFileEnd(HANDLE file);

// WritePrinter in pieces of at most 1,000,000 bytes, the spooler's comfortable size. True only when every
// byte was taken; a failed or short piece ends the write. *written is the bytes the spooler took.
bool WritePrinterChunked(HANDLE printer, const void* data, DWORD count, DWORD* written);

// Opens a new RAW spooler job (a document with one page started) on the printer behind `printer`, named
// `documentName` (at most 259 characters are kept). Null when the printer's name cannot be read, it cannot
// be opened, or the document or its page cannot be started; no handle stays open then. The caller owns the
// new handle and ends it with PdlEndPrinterOutput.
HANDLE OpenPrinterRawJob(HANDLE printer, const WCHAR* documentName);

}  // namespace Qvrend
