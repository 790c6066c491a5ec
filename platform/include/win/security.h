// Access tokens: the process's token and its integrity level, as a program asks whether it runs with low
// rights. The platform has one user per process and no impersonation.
#pragma once

#include "win/error.h"
#include "win/types.h"

#ifndef ERROR_NO_TOKEN
#define ERROR_NO_TOKEN 1008L
#endif

#define TOKEN_ASSIGN_PRIMARY 0x0001
#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008
#define TOKEN_QUERY_SOURCE 0x0010
#define TOKEN_ADJUST_PRIVILEGES 0x0020
#define TOKEN_ADJUST_GROUPS 0x0040
#define TOKEN_ADJUST_DEFAULT 0x0080
#define TOKEN_READ 0x00020008

typedef struct _SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

typedef struct _SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];
} SID;
typedef void* PSID;

typedef struct _SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
} SID_AND_ATTRIBUTES, *PSID_AND_ATTRIBUTES;

typedef struct _TOKEN_MANDATORY_LABEL {
    SID_AND_ATTRIBUTES Label;
} TOKEN_MANDATORY_LABEL, *PTOKEN_MANDATORY_LABEL;

typedef enum _TOKEN_INFORMATION_CLASS {
    TokenUser = 1,
    TokenGroups = 2,
    TokenPrivileges = 3,
    TokenType = 8,
    TokenElevation = 20,
    TokenIntegrityLevel = 25,
} TOKEN_INFORMATION_CLASS;

#define SECURITY_MANDATORY_LABEL_AUTHORITY \
    {                                      \
        0, 0, 0, 0, 0, 16                  \
    }
#define SECURITY_MANDATORY_UNTRUSTED_RID 0x00000000L
#define SECURITY_MANDATORY_LOW_RID 0x00001000L
#define SECURITY_MANDATORY_MEDIUM_RID 0x00002000L
#define SECURITY_MANDATORY_HIGH_RID 0x00003000L
#define SECURITY_MANDATORY_SYSTEM_RID 0x00004000L
#define SE_GROUP_INTEGRITY 0x00000020L
#define SE_GROUP_INTEGRITY_ENABLED 0x00000040L

// The token of the current process (GetCurrentProcess()); any other process handle is ERROR_INVALID_HANDLE.
// The handle is closed with CloseHandle.
QVPLATFORM_API BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// Threads never impersonate here, so a thread has no token of its own: ERROR_NO_TOKEN, as on Windows for a
// thread that does not impersonate.
QVPLATFORM_API BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle);
// TokenIntegrityLevel only: a TOKEN_MANDATORY_LABEL followed by its SID (mandatory label authority, one
// sub-authority), whose relative id is the setting "token.integrity" (a number, 0x… in hexadecimal; default
// 0x2000, medium). Other classes fail with ERROR_INVALID_PARAMETER; a short buffer fails with
// ERROR_INSUFFICIENT_BUFFER and the size needed in *ReturnLength.
QVPLATFORM_API BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                        LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength);
QVPLATFORM_API UCHAR* GetSidSubAuthorityCount(PSID pSid);
QVPLATFORM_API PDWORD GetSidSubAuthority(PSID pSid, DWORD nSubAuthority);

// Security descriptors in their string form (the security descriptor definition language). A descriptor is
// opaque; CreateDirectoryW takes its access to a folder, the other calls that take security attributes ignore
// it.
typedef void* PSECURITY_DESCRIPTOR;
#define SDDL_REVISION_1 1
#ifndef ERROR_INVALID_SECURITY_DESCR
#define ERROR_INVALID_SECURITY_DESCR 1338L
#endif
#ifndef ERROR_UNKNOWN_REVISION
#define ERROR_UNKNOWN_REVISION 1305L
#endif

// advapi32: a descriptor from its string form, to be freed with LocalFree; *SecurityDescriptorSize (when
// given) receives its size. Understood: an owner ("O:") and group ("G:"), kept only as read, and a
// discretionary list ("D:", flags P, AI, AR) of allow ("A") and deny ("D") entries, with inheritance flags
// (OI, CI, NP, IO, ID), rights as letters (GA, GR, GW, GX, FA, FR, FW, FX, RC, SD, WD, WO) or a number (0x… or
// decimal), and a trustee. Differs: the descriptor holds what a file's mode can: the rights of the owner (OW,
// CO) and of everyone else (WD, BU, AU); entries of other trustees (SY, BA, a full SID) change nothing, as
// the system and the administrator reach every file here anyway. Text that does not read fails with
// ERROR_INVALID_PARAMETER, a revision other than 1 with ERROR_UNKNOWN_REVISION.
QVPLATFORM_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                                         DWORD StringSDRevision,
                                                                         PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                         PULONG SecurityDescriptorSize);
