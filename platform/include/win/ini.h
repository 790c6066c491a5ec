// Private profile (INI) files.
#pragma once

#include "win/types.h"
#include "win/error.h"

QVPLATFORM_API DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                              LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
