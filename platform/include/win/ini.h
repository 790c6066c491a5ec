// Private profile (INI) files.
//
// A file name without a path ('\' or '/') is in the Windows folder, as on Windows; a null name is
// "win.ini" there. Sections and keys compare without regard to case. Files are read as UTF-16LE when they
// start with its byte-order mark, as UTF-8 after a UTF-8 mark, else in the ANSI code page, and are
// written back in the encoding they had (a new file in the ANSI code page).
#pragma once

#include "win/types.h"
#include "win/error.h"

// The value of a key (quotes around it removed), or with a null key the key names of the section,
// or with a null section the section names; lists are zero-separated and end with two zeros.
QVPLATFORM_API DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                              LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
QVPLATFORM_API UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
// All "key=value" lines of a section, zero-separated, ending with two zeros.
QVPLATFORM_API DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                               LPCWSTR lpFileName);
QVPLATFORM_API DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);
// Sets a value; a null value deletes the key, a null key deletes the section.
QVPLATFORM_API BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                               LPCWSTR lpFileName);
// Replaces a section's lines with the zero-separated "key=value" lines given; null deletes the section.
QVPLATFORM_API BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);
// A block of bytes as hexadecimal digits followed by a one-byte checksum (the sum of the bytes mod 256).
QVPLATFORM_API BOOL GetPrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct, UINT uSizeStruct,
                                             LPCWSTR szFile);
QVPLATFORM_API BOOL WritePrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct,
                                               UINT uSizeStruct, LPCWSTR szFile);
