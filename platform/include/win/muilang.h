// The user's display languages, which programs read to find the language resources of a system module.
#pragma once

#include "win/error.h"
#include "win/types.h"

typedef WCHAR* PZZWSTR;
#define MUI_LANGUAGE_ID 0x4
#define MUI_LANGUAGE_NAME 0x8

// Here the one language of the user's locale ("en-US", or "0409" with MUI_LANGUAGE_ID) in a double-terminated
// list. A null buffer asks the size; *pcchLanguagesBuffer counts characters with both terminators. Also found
// by name in the built-in "kernel32.dll", where callers that support systems without it look it up.
QVPLATFORM_API BOOL GetUserPreferredUILanguages(DWORD dwFlags, PULONG pulNumLanguages, PZZWSTR pwszLanguagesBuffer,
                                                PULONG pcchLanguagesBuffer);
