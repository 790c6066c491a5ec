// Stateless helpers about the host process and its texts: the process name (to recognise the spooler's
// 32-bit bridge process), the default log-on user name, blank texts, shortening texts to byte and
// character limits without splitting a character, and the removal of application prefixes from document
// names, and the scaling of layout values to the screen's resolution. All are reentrant and report failure
// only through their results.
#pragma once

#include <string>
#include <vector>

#include "framework/model/IDeviceModelMgr.h"
#include "win/gdi.h"

namespace Qvpf {

// The file-name part of the process's first command-line argument (after its last '\').
bool GetProcessExeName(std::u16string* name);
// True when the process is the bridge process "splwow64" (with or without ".exe", any case).
bool IsSplwow64Process();

// "DefaultUserName" of the log-on settings under HKEY_LOCAL_MACHINE; false when the key or the value is
// missing, is not text, or its stored size is not 1 to 256 bytes.
bool GetWinlogonDefaultUserName(std::u16string* name);

// True when every character is U+0020 or U+3000 (also for the empty text).
bool IsBlankText(const std::u16string& text);

// Shortens the text from its end until its length in the code page (without terminator) is at most limit
// bytes; a surrogate pair is kept or removed whole. True when the text was shortened.
bool TruncateToByteLength(std::u16string* text, UINT codePage, size_t limit);

// Cuts the text to at most limit UTF-16 units without leaving half a character: a low surrogate without
// its high half is dropped, and (with check, which a cut implies) a high surrogate without its low half;
// such a high surrogate U+DB40 (the lead of the variation selectors and tags) takes the character before
// it along. True when the text was shortened.
bool TruncateAtCharBoundary(std::u16string* text, size_t limit, bool check);

// Appends the application prefixes of "ExePrefixInfo": the first "*Description:" value of each option.
void LoadExePrefixInfo(IDeviceModelMgr* manager, std::vector<std::u16string>* prefixes);

// When "RemoveAppNamefromDocName" is "On", removes the first application prefix that the document name
// starts with. The manager may be null (nothing is removed).
void RemoveAppNameFromDocName(IDeviceModelMgr* manager, std::u16string* docName);

// A length laid out for a screen of 96 pixels per inch, at the device context's logical resolution on the
// axis (LOGPIXELSX; LOGPIXELSY, which any other value also counts as): value × pixels per inch / 96,
// truncated towards zero and held within int. A null device context stands for the screen, whose context
// is taken and released again here; a context that cannot tell its resolution leaves the value as it is.
int ScaleFor96Dpi(HDC dc, int value, int axis);

}  // namespace Qvpf
