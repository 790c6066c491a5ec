// CryptoAPI hashing (MD5, SHA-1, SHA-256).
#pragma once

#include "win/types.h"
#include "win/error.h"

typedef unsigned int ALG_ID;

#define PROV_RSA_FULL 1
#define PROV_RSA_AES 24

#define CRYPT_VERIFYCONTEXT 0xF0000000
#define CRYPT_NEWKEYSET 0x00000008
#define CRYPT_DELETEKEYSET 0x00000010
#define CRYPT_MACHINE_KEYSET 0x00000020
#define CRYPT_SILENT 0x00000040

#define CALG_MD5 0x00008003
#define CALG_SHA1 0x00008004
#define CALG_SHA 0x00008004
#define CALG_SHA_256 0x0000800c

#define HP_ALGID 0x0001
#define HP_HASHVAL 0x0002
#define HP_HASHSIZE 0x0004

#define NTE_BAD_HASH ((HRESULT)0x80090002L)
#define NTE_BAD_ALGID ((HRESULT)0x80090008L)
#define NTE_BAD_FLAGS ((HRESULT)0x80090009L)
#define NTE_BAD_TYPE ((HRESULT)0x8009000AL)
#define NTE_BAD_UID ((HRESULT)0x80090001L)
#define NTE_BAD_KEY ((HRESULT)0x80090003L)
#define NTE_BAD_HASH_STATE ((HRESULT)0x8009000CL)
#define NTE_BAD_KEYSET ((HRESULT)0x80090016L)
#define NTE_BAD_PROV_TYPE ((HRESULT)0x80090014L)
#define NTE_KEYSET_NOT_DEF ((HRESULT)0x80090019L)
#define NTE_PROVIDER_DLL_FAIL ((HRESULT)0x8009001DL)
#define NTE_PROV_DLL_NOT_FOUND ((HRESULT)0x8009001EL)

// Contexts hold no keys here: only hashing is offered, so only CRYPT_VERIFYCONTEXT contexts (or a named
// container, which is accepted and holds nothing) are made. Failures set the last error as Windows does
// (NTE_* values or Win32 codes).
QVPLATFORM_API BOOL CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider,
                                         DWORD dwProvType, DWORD dwFlags);
QVPLATFORM_API BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR szContainer, LPCSTR szProvider,
                                         DWORD dwProvType, DWORD dwFlags);
QVPLATFORM_API BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);
// Hashes are MD5 and SHA-1 (any provider), SHA-256 (PROV_RSA_AES only, as on Windows); keyed hashes are
// not offered (hKey must be 0).
QVPLATFORM_API BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, ULONG_PTR hKey, DWORD dwFlags, HCRYPTHASH* phHash);
QVPLATFORM_API BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
// HP_HASHVAL finishes the hash (no more data can be added); a null pbData asks the size; a short buffer
// fails with ERROR_MORE_DATA and the size needed.
QVPLATFORM_API BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags);
QVPLATFORM_API BOOL CryptDestroyHash(HCRYPTHASH hHash);

// Data protection. The output blob's pbData is allocated with LocalAlloc; the caller frees it with LocalFree.
typedef struct _CRYPTOAPI_BLOB {
    DWORD cbData;
    BYTE* pbData;
} DATA_BLOB, *PDATA_BLOB, CRYPT_INTEGER_BLOB;

typedef struct _CRYPTPROTECT_PROMPTSTRUCT {
    DWORD cbSize;
    DWORD dwPromptFlags;
    HWND hwndApp;
    LPCWSTR szPrompt;
} CRYPTPROTECT_PROMPTSTRUCT, *PCRYPTPROTECT_PROMPTSTRUCT;

#define CRYPTPROTECT_UI_FORBIDDEN 0x1
#define CRYPTPROTECT_LOCAL_MACHINE 0x4
#define CRYPTPROTECT_AUDIT 0x10
#define CRYPTPROTECT_VERIFY_PROTECTION 0x40

// CryptProtectData seals pDataIn with AES-256-GCM under a key of the platform root: the current user's key, or
// with CRYPTPROTECT_LOCAL_MACHINE the machine's key, which every user of the root shares. Keys are 32 random
// bytes made on first use and kept in files of mode 0600 under the root (Windows derives them from the user's
// logon secret instead). The description travels with the data unencrypted but authenticated; optional entropy
// must be given again to unprotect. The prompt structure is accepted and never shown (this platform has no
// interactive prompt); other flags than those above fail with ERROR_INVALID_PARAMETER.
QVPLATFORM_API BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy,
                                     PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                                     DATA_BLOB* pDataOut);
// Opens a blob of CryptProtectData under the key it names. A blob that was changed, sealed under another user's
// key, or given other entropy fails with ERROR_INVALID_DATA and outputs nothing. *ppszDataDescr (optional)
// receives the description, to be freed with LocalFree.
QVPLATFORM_API BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy,
                                       PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                                       DATA_BLOB* pDataOut);
