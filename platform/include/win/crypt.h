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
