// File mappings: a file's contents seen as memory.
#pragma once

#include "win/error.h"
#include "win/types.h"

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08

#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132L
#endif

#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

// CreateFileMappingW: a mapping object over an open file (CreateFileW) of dwMaximumSize bytes (0: the file's
// size). Only file-backed, unnamed mappings are offered: INVALID_HANDLE_VALUE (page-file memory) or a name
// answers NULL with ERROR_NOT_SUPPORTED. PAGE_READONLY needs a file opened for reading, PAGE_READWRITE one
// opened for reading and writing (else ERROR_ACCESS_DENIED); a mapping of an empty file, or of more bytes
// than the file has under PAGE_READONLY, is refused (ERROR_FILE_INVALID, ERROR_NOT_ENOUGH_MEMORY), as on
// Windows. Returns a handle closed with CloseHandle; the file handle may be closed at once.
QVPLATFORM_API HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                                         DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
// MapViewOfFile: a view of dwNumberOfBytesToMap bytes (0: to the end of the mapping) from the offset, which
// must be a multiple of the allocation granularity (64 KiB; else ERROR_MAPPED_ALIGNMENT). FILE_MAP_READ or
// FILE_MAP_WRITE as the mapping allows (else ERROR_ACCESS_DENIED). The view stays valid after the mapping's
// handle is closed, until UnmapViewOfFile.
QVPLATFORM_API LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                    DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
// UnmapViewOfFile: FALSE with ERROR_INVALID_ADDRESS for an address that is not the start of a view.
QVPLATFORM_API BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
