// CryptoAPI hashing over OpenSSL's EVP digests. Providers and hashes are entries of two tables keyed by
// the handle values given out, so that a stale or wrong handle fails cleanly.
#include <dlfcn.h>
#include <openssl/evp.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "win/crypt.h"

namespace {

// OpenSSL's digest library is opened by the first CryptAcquireContext rather than linked: loaded and
// resolved at start, it would cost every program of the system several thousand symbol lookups, and few
// of them ever hash. The functions are found once; the handle stays open.
struct Crypto {
    decltype(&::EVP_MD_CTX_new) ctxNew = nullptr;
    decltype(&::EVP_MD_CTX_free) ctxFree = nullptr;
    decltype(&::EVP_MD_CTX_get0_md) ctxMd = nullptr;
    decltype(&::EVP_MD_get_size) mdSize = nullptr;
    decltype(&::EVP_DigestInit_ex) init = nullptr;
    decltype(&::EVP_DigestUpdate) update = nullptr;
    decltype(&::EVP_DigestFinal_ex) finish = nullptr;
    decltype(&::EVP_md5) md5 = nullptr;
    decltype(&::EVP_sha1) sha1 = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    HRESULT error = 0;  // why the library is unusable: NTE_PROV_DLL_NOT_FOUND or NTE_PROVIDER_DLL_FAIL
};

template <typename F>
bool Resolve(void* dl, const char* name, F* function)
{
    *function = reinterpret_cast<F>(dlsym(dl, name));
    return *function != nullptr;
}

// Loads on first use; thread-safe through the static's initialisation.
const Crypto& Lib()
{
    static const Crypto crypto = [] {
        Crypto c;
        void* dl = dlopen(QV_CRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!dl) {
            c.error = NTE_PROV_DLL_NOT_FOUND;
            return c;
        }
        bool all = Resolve(dl, "EVP_MD_CTX_new", &c.ctxNew) && Resolve(dl, "EVP_MD_CTX_free", &c.ctxFree) &&
                   Resolve(dl, "EVP_MD_CTX_get0_md", &c.ctxMd) && Resolve(dl, "EVP_MD_get_size", &c.mdSize) &&
                   Resolve(dl, "EVP_DigestInit_ex", &c.init) && Resolve(dl, "EVP_DigestUpdate", &c.update) &&
                   Resolve(dl, "EVP_DigestFinal_ex", &c.finish) && Resolve(dl, "EVP_md5", &c.md5) &&
                   Resolve(dl, "EVP_sha1", &c.sha1) && Resolve(dl, "EVP_sha256", &c.sha256);
        if (!all) c.error = NTE_PROVIDER_DLL_FAIL;
        return c;
    }();
    return crypto;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { Lib().ctxFree(ctx); }
};

struct Provider {
    DWORD type;
};

struct HashState {
    ALG_ID alg = 0;
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx;
    bool finished = false;
    std::vector<BYTE> value;
};

struct Tables {
    std::mutex lock;
    ULONG_PTR next = 0x10;
    std::map<ULONG_PTR, Provider> providers;
    std::map<ULONG_PTR, std::shared_ptr<HashState>> hashes;
};

Tables& T()
{
    static auto* tables = new Tables;
    return *tables;
}

BOOL Fail(HRESULT code)
{
    SetLastError(static_cast<DWORD>(code));
    return FALSE;
}

// The algorithms a provider type offers: SHA-256 only with the AES provider, as on Windows.
const EVP_MD* Digest(ALG_ID alg, DWORD providerType)
{
    switch (alg) {
    case CALG_MD5: return Lib().md5();
    case CALG_SHA1: return Lib().sha1();
    case CALG_SHA_256: return providerType == PROV_RSA_AES ? Lib().sha256() : nullptr;
    }
    return nullptr;
}

std::shared_ptr<HashState> FindHash(HCRYPTHASH h)
{
    std::lock_guard<std::mutex> guard(T().lock);
    auto it = T().hashes.find(h);
    return it == T().hashes.end() ? nullptr : it->second;
}

// Copies a parameter's bytes: a null buffer asks the size; a short one answers ERROR_MORE_DATA.
BOOL PutParam(const BYTE* bytes, DWORD size, BYTE* out, DWORD* outSize)
{
    if (out && *outSize < size) {
        *outSize = size;
        return Fail(ERROR_MORE_DATA);
    }
    if (out && bytes) std::memcpy(out, bytes, size);
    *outSize = size;
    return TRUE;
}

}  // namespace

// CryptAcquireContextW: PROV_RSA_FULL or PROV_RSA_AES; containers hold no keys here, so a named container is
// an empty one and CRYPT_DELETEKEYSET has nothing to delete. NTE_PROV_DLL_NOT_FOUND when the digest library
// cannot be loaded, NTE_PROVIDER_DLL_FAIL when it lacks a function.
BOOL CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider, DWORD dwProvType,
                          DWORD dwFlags)
{
    (void)szContainer;
    (void)szProvider;
    if (!phProv) return Fail(ERROR_INVALID_PARAMETER);
    constexpr DWORD kKnown = CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET | CRYPT_MACHINE_KEYSET |
                             CRYPT_SILENT;
    if (dwFlags & ~kKnown) return Fail(NTE_BAD_FLAGS);
    if (dwProvType != PROV_RSA_FULL && dwProvType != PROV_RSA_AES) return Fail(NTE_BAD_PROV_TYPE);
    if (dwFlags & CRYPT_DELETEKEYSET) {
        *phProv = 0;
        return TRUE;
    }
    if (Lib().error) return Fail(Lib().error);
    std::lock_guard<std::mutex> guard(T().lock);
    ULONG_PTR h = T().next;
    T().next += 8;
    T().providers[h] = Provider{dwProvType};
    *phProv = h;
    return TRUE;
}

// CryptAcquireContextA: as CryptAcquireContextW.
BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR szContainer, LPCSTR szProvider, DWORD dwProvType, DWORD dwFlags)
{
    (void)szContainer;
    (void)szProvider;
    return CryptAcquireContextW(phProv, nullptr, nullptr, dwProvType, dwFlags);
}

// CryptReleaseContext: NTE_BAD_UID for a handle that is not open; hashes made from it stay usable.
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags)
{
    if (dwFlags) return Fail(NTE_BAD_FLAGS);
    std::lock_guard<std::mutex> guard(T().lock);
    if (!T().providers.erase(hProv)) return Fail(NTE_BAD_UID);
    return TRUE;
}

// CryptCreateHash: CALG_MD5, CALG_SHA1 and (AES provider) CALG_SHA_256, unkeyed; NTE_BAD_ALGID otherwise.
BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, ULONG_PTR hKey, DWORD dwFlags, HCRYPTHASH* phHash)
{
    if (!phHash) return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags) return Fail(NTE_BAD_FLAGS);
    if (hKey) return Fail(NTE_BAD_KEY);  // keyed hashes are not offered
    std::lock_guard<std::mutex> guard(T().lock);
    auto provider = T().providers.find(hProv);
    if (provider == T().providers.end()) return Fail(NTE_BAD_UID);
    const EVP_MD* md = Digest(Algid, provider->second.type);
    if (!md) return Fail(NTE_BAD_ALGID);
    auto state = std::make_shared<HashState>();
    state->alg = Algid;
    state->ctx.reset(Lib().ctxNew());
    if (!state->ctx || Lib().init(state->ctx.get(), md, nullptr) != 1) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    ULONG_PTR h = T().next;
    T().next += 8;
    T().hashes[h] = std::move(state);
    *phHash = h;
    return TRUE;
}

// CryptHashData: adds bytes; NTE_BAD_HASH_STATE once the value has been read.
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags)
{
    if (dwFlags & ~1u) return Fail(NTE_BAD_FLAGS);  // CRYPT_USERDATA is accepted and changes nothing
    auto state = FindHash(hHash);
    if (!state) return Fail(NTE_BAD_HASH);
    if (!pbData && dwDataLen) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(T().lock);
    if (state->finished) return Fail(NTE_BAD_HASH_STATE);
    if (dwDataLen && Lib().update(state->ctx.get(), pbData, dwDataLen) != 1) return Fail(NTE_BAD_HASH);
    return TRUE;
}

// CryptGetHashParam: HP_ALGID, HP_HASHSIZE and HP_HASHVAL (which finishes the hash); size queries and
// ERROR_MORE_DATA as on Windows.
BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
    if (!pdwDataLen) return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags) return Fail(NTE_BAD_FLAGS);
    auto state = FindHash(hHash);
    if (!state) return Fail(NTE_BAD_HASH);
    std::lock_guard<std::mutex> guard(T().lock);
    DWORD size = static_cast<DWORD>(Lib().mdSize(Lib().ctxMd(state->ctx.get())));
    switch (dwParam) {
    case HP_ALGID: {
        DWORD alg = state->alg;
        return PutParam(reinterpret_cast<const BYTE*>(&alg), sizeof alg, pbData, pdwDataLen);
    }
    case HP_HASHSIZE:
        return PutParam(reinterpret_cast<const BYTE*>(&size), sizeof size, pbData, pdwDataLen);
    case HP_HASHVAL:
        if (!pbData || *pdwDataLen < size) return PutParam(nullptr, size, pbData, pdwDataLen);
        if (!state->finished) {
            state->value.resize(size);
            unsigned int n = 0;
            if (Lib().finish(state->ctx.get(), state->value.data(), &n) != 1) return Fail(NTE_BAD_HASH);
            state->finished = true;
        }
        return PutParam(state->value.data(), size, pbData, pdwDataLen);
    }
    return Fail(NTE_BAD_TYPE);
}

// CryptDestroyHash: NTE_BAD_HASH for a handle that is not open.
BOOL CryptDestroyHash(HCRYPTHASH hHash)
{
    std::shared_ptr<HashState> doomed;
    std::lock_guard<std::mutex> guard(T().lock);
    auto it = T().hashes.find(hHash);
    if (it == T().hashes.end()) return Fail(NTE_BAD_HASH);
    doomed = std::move(it->second);
    T().hashes.erase(it);
    return TRUE;
}
