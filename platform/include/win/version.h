// Version information of modules: a module's version resource (resource 1 of RT_VERSION), which a resource
// bundle's "version" object becomes (platform/README.md), read in Windows' binary VS_VERSIONINFO layout.
#pragma once

#include "win/error.h"
#include "win/types.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L

// The fixed part of a version resource, answered by VerQueryValueW for "\".
typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;  // VS_FFI_SIGNATURE
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// GetFileVersionInfoSizeW: the bytes of the version resource of a module file (the file is loaded as a data file:
// nothing of it runs); *lpdwHandle, when given, is set to 0. 0 with ERROR_RESOURCE_TYPE_NOT_FOUND when the module
// has no version resource, ERROR_FILE_NOT_FOUND when there is no such module, ERROR_BAD_EXE_FORMAT when its
// version resource did not load. Differs: Windows answers a size with room to spare; this is the block's own.
QVPLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// GetFileVersionInfoW: copies the version resource into lpData. A buffer shorter than the block gets its start, as on
// Windows, with the block's stated length cut to the buffer, so that VerQueryValueW on it reads nothing past it. FALSE with the errors of
// GetFileVersionInfoSizeW, or ERROR_INVALID_PARAMETER for no buffer.
QVPLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// VerQueryValueW: a value of a version block: "\" the VS_FIXEDFILEINFO (its size in bytes),
// "\VarFileInfo\Translation" the language and code-page pairs (their size in bytes),
// "\StringFileInfo\LLLLCCCC\NAME" a text (its length in characters, the terminator included); names compare
// without regard to case. The block is walked within the length its first WORD states and every answer points
// inside it. FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND when the path names nothing, ERROR_INVALID_PARAMETER for
// missing arguments.
QVPLATFORM_API BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);
