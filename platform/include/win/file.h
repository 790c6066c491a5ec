// Files, folders and the mapping of Windows paths onto the platform root.
//
// Windows paths ("C:\Windows\x.ini") are mapped by qvp::MapPath: drive X is the folder
// "<root>/drive_x", '\' is '/', and a name that does not exist in its exact case is found without regard
// to case. A path that starts with '/' is a host path. Relative paths are taken against the process's
// current directory.
#pragma once

#include "win/types.h"
#include "win/error.h"
#include "win/handle.h"

// Security attributes are accepted where Windows takes them; this platform has one user and no ACLs.
#ifndef QV_HAVE_OVERLAPPED
#define QV_HAVE_OVERLAPPED
// The guard macro lets another header supply this record first; whichever is included first
// defines it, and the second definition is skipped instead of clashing.
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    // The union gives eight bytes two readings. A byte offset is split into halves, so position
    // 0x100000010 is Offset 0x10 with OffsetHigh 1; storing Pointer overwrites both halves.
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;
// Two 8-byte integers, the 8-byte union and an 8-byte handle make 32, so the check holds only
// where pointers are 64 bits wide.
static_assert(sizeof(OVERLAPPED) == 32);
#endif

// Access rights.
#define GENERIC_READ 0x80000000L
// The generic rights sit in the top four bits, clear of the file-specific rights in the low word,
// so both kinds can be combined in one access mask.
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
#define FILE_READ_DATA 0x0001
// Shares its bit with FILE_READ_DATA: the kind of object opened decides which meaning applies.
// FILE_ADD_FILE and FILE_WRITE_DATA pair up the same way.
#define FILE_LIST_DIRECTORY 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_ADD_FILE 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_READ_EA 0x0008
#define FILE_WRITE_EA 0x0010
#define FILE_EXECUTE 0x0020
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define SYNCHRONIZE 0x00100000L
// The sum of SYNCHRONIZE, READ_CONTROL, FILE_READ_ATTRIBUTES, FILE_READ_EA and FILE_READ_DATA:
// 0x100000 + 0x20000 + 0x80 + 0x8 + 0x1. A change to one of those values must be repeated here.
#define FILE_GENERIC_READ 0x00120089L
// SYNCHRONIZE and READ_CONTROL again, with 0x100 + 0x10 + 0x4 + 0x2 for the attribute, EA, append
// and data writes.
#define FILE_GENERIC_WRITE 0x00120116L
#define FILE_ALL_ACCESS 0x001F01FFL

// Share modes.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// Creation dispositions.
#define CREATE_NEW 1
// Dispositions are consecutive numbers, not bits, so a call passes exactly one: CREATE_NEW |
// CREATE_ALWAYS would be 3, which is OPEN_EXISTING.
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Attributes and flags.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000
// Every bit is set, so a failed query also seems to carry FILE_ATTRIBUTE_DIRECTORY. Compare with
// this value before testing a single attribute bit.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
// The flags from here on use high bits because they travel in the same CreateFileW argument as the
// attributes above.
#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_OVERLAPPED 0x40000000
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000

// File pointer.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// This is also the legitimate low half of a position such as 0x1FFFFFFFF. By the Windows
// convention a caller that uses the high half consults GetLastError before treating it as failure.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

// MoveFileEx flags.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

// FILETIME is a pair of DWORDs with 4-byte alignment, so the times follow the attributes at offset
// 4 without padding.
typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // The high half comes first, so the two fields cannot be read as one little-endian 64-bit
    // number. The size is (high << 32) + low: high 1 and low 5 mean 4,294,967,301 bytes.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
// 44 bytes before the names, 260 two-byte characters (520) and 14 more (28) make 592. It holds
// only with a 16-bit WCHAR.
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == 44);

// The fields match the start of WIN32_FIND_DATAW in order and type, up to nFileSizeLow: 4 + 24 + 8
// = 36 bytes.
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);

// The second name is a bound with the value 1, not a level to ask for.
typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

// Opening, reading and writing ----------------------------------------------------------------------

QVPLATFORM_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                  DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// As on Windows, a failed open is reported as INVALID_HANDLE_VALUE, not NULL, so a null test
// misses it.
QVPLATFORM_API HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                  DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// On a file, success with a count of 0 means the end was reached, so a read loop must check the
// count as well as the result.
QVPLATFORM_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                             LPOVERLAPPED lpOverlapped);
QVPLATFORM_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                              LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
QVPLATFORM_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                    DWORD dwMoveMethod);
// The new position has its own 64-bit output, so success is never confused with a position, unlike
// SetFilePointer's combined answer.
QVPLATFORM_API BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                     DWORD dwMoveMethod);
// The new end is the handle's current file pointer, so position it first.
QVPLATFORM_API BOOL SetEndOfFile(HANDLE hFile);
QVPLATFORM_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
QVPLATFORM_API BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
QVPLATFORM_API BOOL FlushFileBuffers(HANDLE hFile);

#define LOCKFILE_FAIL_IMMEDIATELY 0x00000001
#define LOCKFILE_EXCLUSIVE_LOCK 0x00000002
// Byte-range locks: a range from the OVERLAPPED's offset, shared or exclusive, held by the handle until
// UnlockFileEx, the handle's close or the end of its process. Without LOCKFILE_FAIL_IMMEDIATELY the call
// blocks until the range is free.
QVPLATFORM_API BOOL LockFileEx(HANDLE hFile, DWORD dwFlags, DWORD dwReserved, DWORD nNumberOfBytesToLockLow,
                               DWORD nNumberOfBytesToLockHigh, LPOVERLAPPED lpOverlapped);
QVPLATFORM_API BOOL UnlockFileEx(HANDLE hFile, DWORD dwReserved, DWORD nNumberOfBytesToUnlockLow,
                                 DWORD nNumberOfBytesToUnlockHigh, LPOVERLAPPED lpOverlapped);
QVPLATFORM_API BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                                LPFILETIME lpLastWriteTime);
QVPLATFORM_API BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                                const FILETIME* lpLastWriteTime);

// Directory listing -----------------------------------------------------------------------------------

QVPLATFORM_API HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// FindFirstFileW already delivers the first entry. Use that one before calling this, or it is
// lost.
QVPLATFORM_API BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
// Search handles are released here, not with CloseHandle.
QVPLATFORM_API BOOL FindClose(HANDLE hFindFile);

// Names in the file system ------------------------------------------------------------------------------

// GetFileAttributesW and the other attribute readers: as Windows; a pipe, socket or device node under the root
// carries FILE_ATTRIBUTE_DEVICE, so that readers of data files can pass it by.
QVPLATFORM_API DWORD GetFileAttributesW(LPCWSTR lpFileName);
// The untyped output must point to the record the level selects: WIN32_FILE_ATTRIBUTE_DATA for
// GetFileExInfoStandard.
QVPLATFORM_API BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                         LPVOID lpFileInformation);
QVPLATFORM_API BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
QVPLATFORM_API BOOL DeleteFileW(LPCWSTR lpFileName);
QVPLATFORM_API BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
QVPLATFORM_API BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
QVPLATFORM_API BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
QVPLATFORM_API BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
QVPLATFORM_API BOOL RemoveDirectoryW(LPCWSTR lpPathName);
// Unlike the BOOL calls around it, this answers an error code, where 0 (ERROR_SUCCESS) is success.
QVPLATFORM_API int SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const SECURITY_ATTRIBUTES* psa);
QVPLATFORM_API BOOL PathFileExistsW(LPCWSTR pszPath);
QVPLATFORM_API BOOL PathIsDirectoryW(LPCWSTR pszPath);

// Folders of the system and the user ----------------------------------------------------------------------

QVPLATFORM_API DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
QVPLATFORM_API BOOL SetCurrentDirectoryW(LPCWSTR lpPathName);
QVPLATFORM_API DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// With uUnique 0 Windows also creates the file to reserve the name. No buffer size is passed, so
// lpTempFileName needs MAX_PATH characters.
QVPLATFORM_API UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                     LPWSTR lpTempFileName);
QVPLATFORM_API UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
QVPLATFORM_API UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
QVPLATFORM_API DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);
QVPLATFORM_API BOOL ExpandEnvironmentStringsForUserW(HANDLE hToken, LPCWSTR lpSrc, LPWSTR lpDest, DWORD dwSize);

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_FAVORITES 0x0006
#define CSIDL_STARTUP 0x0007
#define CSIDL_RECENT 0x0008
#define CSIDL_SENDTO 0x0009
#define CSIDL_STARTMENU 0x000b
#define CSIDL_MYMUSIC 0x000d
#define CSIDL_MYVIDEO 0x000e
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_TEMPLATES 0x0015
#define CSIDL_COMMON_STARTMENU 0x0016
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_STARTUP 0x0018
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_APPDATA 0x001a
#define CSIDL_PRINTHOOD 0x001b
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_FAVORITES 0x001f
#define CSIDL_INTERNET_CACHE 0x0020
#define CSIDL_COOKIES 0x0021
#define CSIDL_HISTORY 0x0022
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_SYSTEMX86 0x0029
#define CSIDL_PROGRAM_FILESX86 0x002a
#define CSIDL_PROGRAM_FILES_COMMON 0x002b
#define CSIDL_COMMON_TEMPLATES 0x002d
#define CSIDL_COMMON_DOCUMENTS 0x002e
#define CSIDL_COMMON_ADMINTOOLS 0x002f
#define CSIDL_ADMINTOOLS 0x0030
#define CSIDL_COMMON_MUSIC 0x0035
#define CSIDL_COMMON_PICTURES 0x0036
#define CSIDL_COMMON_VIDEO 0x0037
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
// Separates the flags from the folder number in one csidl argument: 0x801a & 0xFF00 leaves
// CSIDL_FLAG_CREATE, and the low byte 0x1a is CSIDL_APPDATA.
#define CSIDL_FLAG_MASK 0xFF00
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// pszPath carries no size and needs room for MAX_PATH characters. Test the answer with SUCCEEDED,
// since S_OK is 0.
QVPLATFORM_API HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
