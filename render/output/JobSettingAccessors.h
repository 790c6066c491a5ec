// The render side's readers of the job's settings through the plug-in PDEV's data manager: a feature's
// current option, a description key, an attribute of a feature's current option, the mailbox number, the
// limits of a "PJLInfo" item, the resource-string module's name, the identity texts of the job, the
// pre-configured colour, a named-record lookup and the short secure-text form.
//
// The text accessors copy the value with its terminator into the caller's buffer of size bytes (or
// characters where said). A value that does not fit fails, and so does a PDEV without a data manager or a
// query that fails; the buffer is then left as it was. Nothing is ever written beyond the buffer.
#pragma once

#include <cstddef>
#include <string>

#include "win/types.h"

namespace Qvrend {

class COemPDEVUni;
struct JobIdentity;

// The feature's current option keyword.
bool GetSettingString(COemPDEVUni* pdev, const char* feature, DWORD size, char* buffer);
// The value of a global description key such as "*CapSupport_ENABLE_SWB_INTERACTION:".
bool GetSettingValue(COemPDEVUni* pdev, const char* key, DWORD size, char* buffer);
// The first value of the attribute key of the feature's current option.
bool GetOptionAttribute(COemPDEVUni* pdev, const char* feature, const char* key, DWORD size, char* buffer);
// Whether the paper type keyword is among the "BypassPaperType" options that the description's macro
// "@CM_PaperType_CanSelectWhen_Duplex" gives under the current settings.
bool IsBypassPaperTypeAllowed(COemPDEVUni* pdev, const char* paperType);
// The display name of the feature "MailboxNumber" into a buffer of size UTF-16 characters.
bool GetMailboxNumber(COemPDEVUni* pdev, WCHAR* buffer, DWORD size);
// The decimal "*MaxLength:" of the option of the feature "PJLInfo".
bool GetPJLInfoMaxLength(COemPDEVUni* pdev, const char* option, int* maxLength);
// The file name of the model's resource-string module: the printer-data value "ResourseStringdll" when it is
// set, else the last entry of the description's default "String" module list. The answer is kept in the
// PDEV; nothing is written to the printer's data.
bool GetResourceStringDllName(COemPDEVUni* pdev, std::u16string* name);
// Fills each field of the block whose member of the document's job information record is set (members 5, 2,
// 6, 3 and 4), cut to its field; false when the PDEV has no document information.
bool CopyJobIdentityStrings(COemPDEVUni* pdev, JobIdentity* identity);
// Whether the printer's pre-configuration enforces a value for "OutputColor".
bool GetPreConfigOutputColor(HANDLE printer);

// One row of a named-record table: three UTF-16 fields of 32 characters; the last one is the key.
inline constexpr size_t kNamedRecordSize = 192;
inline constexpr size_t kNamedRecordKeyOffset = 128;
// The first of at most count rows whose key equals the name (converted from code page 932, else from UTF-8);
// a row with an empty key ends the table. Null when none matches.
const BYTE* FindNamedRecord(const BYTE* table, size_t count, const char* name);

// The secure-text form of the text with the printer's key, cut to 16 characters, terminated, into a buffer
// of 17 bytes; false (an empty text written) when it cannot be encoded.
bool EncodeSecureTextShort(HANDLE printer, const char* text, char* out17);

}  // namespace Qvrend
