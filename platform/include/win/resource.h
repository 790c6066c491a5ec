// Resources of modules: strings, bitmaps, icons, version information and raw data, read from the
// JSON resource bundles described in platform/README.md.
#pragma once

#include "win/types.h"
#include "win/error.h"

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_VGACOLOR 0x00000080
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000

// FindResourceW / FindResourceExW: integer or named ids and types (names compare without case; the
// language is not looked at: a bundle has one). ERROR_RESOURCE_DATA_NOT_FOUND for a module without
// resources, ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND as on Windows. RT_STRING
// resources are Windows' blocks of 16 counted strings (block id = string id / 16 + 1). RT_DIALOG resources
// are templates in the extended binary form (DLGTEMPLATEEX); a bundle's template that breaks the format
// answers ERROR_BAD_EXE_FORMAT (Windows refuses the whole module at load instead).
QVPLATFORM_API HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
QVPLATFORM_API HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// RT_VERSION (resource 1) is the bundle's version information in Windows' binary VS_VERSIONINFO (win/version.h); one
// that breaks the format answers ERROR_BAD_EXE_FORMAT.
// LoadResource / LockResource: the resource's bytes, owned by the module until it is freed.
QVPLATFORM_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
QVPLATFORM_API LPVOID LockResource(HGLOBAL hResData);
QVPLATFORM_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// FreeResource: nothing to free, answers FALSE as on 32- and 64-bit Windows.
QVPLATFORM_API BOOL FreeResource(HGLOBAL hResData);

// LoadStringW: copies at most cchBufferMax - 1 characters and a terminator and answers the count;
// cchBufferMax 0 stores a read-only pointer to the string in *lpBuffer and answers its length (the
// string is also terminated here, which Windows does not promise). A missing id answers 0 with
// ERROR_RESOURCE_NAME_NOT_FOUND.
QVPLATFORM_API int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// LoadStringA: the same string in the ANSI code page, cut to the buffer.
QVPLATFORM_API int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// LoadImageW: IMAGE_BITMAP and IMAGE_ICON from a bundle's BMP files, or from a BMP file
// (LR_LOADFROMFILE, a Windows path). The handle holds the image's DIB for the drawing code
// (qvplatform/Images.h). An icon is a plain bitmap whose magenta RGB(255, 0, 255) is transparent: it is
// handed out as a 32-bit DIB with alpha at the size asked for (cx, cy; 0 with LR_DEFAULTSIZE: the system's
// icon size; 0 without: its own); a bitmap is stretched to a size given (0: its own). A bitmap handle is a GDI
// bitmap too (SelectObject into a memory context, GetObjectW, GetDIBits, DeleteObject): 32 bits per pixel, or
// with LR_CREATEDIBSECTION a DIB section of the file's depth and colour table (32 bits once stretched). Sizes
// above 4,096 fail with ERROR_INVALID_PARAMETER; a file above 256 MiB is refused unread with ERROR_INVALID_DATA, as a
// file that is no BMP is. Colour flags are not applied. LR_SHARED images live as long as
// the process and keep the size of their first load, as on Windows; others are released with DestroyIcon (icons) or the drawing code's DeleteObject (bitmaps).
QVPLATFORM_API HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
QVPLATFORM_API HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
QVPLATFORM_API HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
QVPLATFORM_API BOOL DestroyIcon(HICON hIcon);
