// CryptProtectData and CryptUnprotectData over AES-256-GCM from OpenSSL's libcrypto, with keys kept under the
// platform root. A blob is:
//   offset  0  4 bytes  'QVDP'
//   offset  4  1 byte   format (1)
//   offset  5  1 byte   scope: 0 the user's key, 1 the machine's key
//   offset  6  2 bytes  zero
//   offset  8  DWORD    n, bytes of the description (UTF-16, without its null)
//   offset 12  n bytes  description
//   then       12 bytes nonce, the sealed data, 16 bytes tag
// The bytes before the nonce and the caller's entropy are authenticated with the data, so neither the scope,
// the description nor the entropy can be changed without the blob failing.
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "win/crypt.h"
#include "win/memory.h"

namespace {

// libcrypto is opened on first use, as for hashing: most programs never protect anything.
struct Cipher {
    // Each pointer takes its type from OpenSSL's own declaration, so a call through it is
    // type-checked like a direct one.
    decltype(&::EVP_CIPHER_CTX_new) ctxNew = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) ctxFree = nullptr;
    decltype(&::EVP_CIPHER_CTX_ctrl) ctrl = nullptr;
    decltype(&::EVP_aes_256_gcm) gcm = nullptr;
    decltype(&::EVP_EncryptInit_ex) encryptInit = nullptr;
    decltype(&::EVP_EncryptUpdate) encryptUpdate = nullptr;
    decltype(&::EVP_EncryptFinal_ex) encryptFinal = nullptr;
    decltype(&::EVP_DecryptInit_ex) decryptInit = nullptr;
    decltype(&::EVP_DecryptUpdate) decryptUpdate = nullptr;
    decltype(&::EVP_DecryptFinal_ex) decryptFinal = nullptr;
    decltype(&::RAND_bytes) random = nullptr;
    // Set only when the library opened and every name was found. Both entry points test it before
    // they call through a pointer, since a failed lookup leaves the later ones null.
    bool usable = false;
};

template <typename F>
bool Resolve(void* dl, const char* name, F* function)
{
    *function = reinterpret_cast<F>(dlsym(dl, name));
    return *function != nullptr;
}

// The static's initialiser runs once, even when threads race to the first call, and its result is
// kept, failure included: a library missing then is not looked for again. The dlopen handle is
// never closed, because the pointers lead into it.
const Cipher& Lib()
{
    static const Cipher cipher = [] {
        Cipher c;
        void* dl = dlopen(QV_CRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!dl) return c;
        c.usable =
            Resolve(dl, "EVP_CIPHER_CTX_new", &c.ctxNew) && Resolve(dl, "EVP_CIPHER_CTX_free", &c.ctxFree) &&
            Resolve(dl, "EVP_CIPHER_CTX_ctrl", &c.ctrl) && Resolve(dl, "EVP_aes_256_gcm", &c.gcm) &&
            Resolve(dl, "EVP_EncryptInit_ex", &c.encryptInit) && Resolve(dl, "EVP_EncryptUpdate", &c.encryptUpdate) &&
            Resolve(dl, "EVP_EncryptFinal_ex", &c.encryptFinal) &&
            Resolve(dl, "EVP_DecryptInit_ex", &c.decryptInit) && Resolve(dl, "EVP_DecryptUpdate", &c.decryptUpdate) &&
            Resolve(dl, "EVP_DecryptFinal_ex", &c.decryptFinal) && Resolve(dl, "RAND_bytes", &c.random);
        return c;
    }();
    return cipher;
}

// unique_ptr does not call its deleter for a null context, so a failed ctxNew needs no special
// handling.
struct ContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { Lib().ctxFree(ctx); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

constexpr BYTE kMagic[4] = {'Q', 'V', 'D', 'P'};
constexpr BYTE kFormat = 1;
// The smallest valid blob, with no description and no data, is 12 + 12 + 16 = 40 bytes. A key of
// 32 bytes is the 256 bits the cipher takes.
constexpr size_t kHeader = 12, kNonce = 12, kTag = 16, kKey = 32;
constexpr int kChunk = 1 << 30;  // EVP takes int lengths

// Two digits for each byte, so that a name holding a slash or dots cannot change the path it goes
// into: "al" becomes "616c". The unsigned char keeps bytes from 0x80 up from giving a negative
// index.
std::string HexOf(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char ch : text) {
        hex += digits[ch >> 4];
        hex += digits[ch & 15];
    }
    return hex;
}

// Succeeds only for a complete key file that belongs to the effective user and is closed to
// everyone else; after false, the contents of key must not be used.
bool ReadKey(const std::string& path, BYTE* key)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    // The checks use the open descriptor rather than the path, so they describe the very file that
    // is read. Any group or other permission bit refuses it: mode 0640 & 077 leaves 040.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
              st.st_size == static_cast<off_t>(kKey) && read(fd, key, kKey) == static_cast<ssize_t>(kKey);
    close(fd);
    return ok;
}

// The scope's key, made on first use. A new key is written to a private temporary file and linked into place,
// so that two processes making it at once agree on one key: the loser of the link reads the winner's.
bool LoadKey(bool machine, BYTE* key)
{
    std::string folder;
    try {
        folder = qvp::Root() + "/protect";
    } catch (...) {
        return false;
    }
    // Makes only this last folder, so the platform root must exist already. EEXIST is the normal
    // case after the first use.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const std::string path = folder + (machine ? "/machine.key" : "/user-" + HexOf(qvp::UserName()) + ".key");
    if (ReadKey(path, key)) return true;
    // Blobs sealed under a replaced key could never be opened again, so a bad file makes the call
    // fail instead.
    if (access(path.c_str(), F_OK) == 0) return false;  // there but not usable: never replace a key silently
    BYTE fresh[kKey];
    if (Lib().random(fresh, kKey) != 1) return false;
    // The temporary file sits in the same folder because link() cannot cross file systems. mkstemp
    // overwrites the X's in place, hence the writable data().
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // The bytes are synced before the final name exists, so that name does not come to stand for a
    // half-written key.
    bool written = fchmod(fd, 0600) == 0 && write(fd, fresh, kKey) == static_cast<ssize_t>(kKey) && fsync(fd) == 0;
    close(fd);
    // link() fails when the name is taken, where rename() would replace the other process's key.
    const bool linked = written && link(temp.c_str(), path.c_str()) == 0;
    unlink(temp.c_str());
    if (linked) {
        std::memcpy(key, fresh, kKey);
        return true;
    }
    return written && ReadKey(path, key);
}

// The false returned here becomes FALSE in the BOOL functions, so a failure is reported and
// returned in one statement.
bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// An empty blob may have a null pointer; a null pointer with a length is refused.
bool ValidBlob(const DATA_BLOB* blob) { return blob && (blob->pbData || blob->cbData == 0); }

// Feeds bytes in chunks that fit EVP's int lengths.
template <typename Update>
bool Feed(EVP_CIPHER_CTX* ctx, Update update, BYTE* out, const BYTE* in, size_t length)
{
    // A length of zero makes no call at all, so the null pointer of an empty blob never reaches
    // EVP. 2.5 GiB goes in as parts of 1, 1 and 0.5 GiB.
    while (length > 0) {
        int part = static_cast<int>(length > static_cast<size_t>(kChunk) ? kChunk : length), written = 0;
        if (update(ctx, out, &written, in, part) != 1) return false;
        // A null out tells EVP that the bytes are only authenticated, so it has to stay null for
        // every chunk.
        if (out) out += written;
        in += part;
        length -= part;
    }
    return true;
}

// Asks for at least one byte, so that null means a failed allocation and never an empty result.
// The caller of the API owns the copy.
BYTE* LocalCopy(const BYTE* data, size_t size)
{
    BYTE* copy = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size ? size : 1));
    if (copy && size) std::memcpy(copy, data, size);
    return copy;
}

}  // namespace

// Builds the whole blob in one vector, encrypts straight into its place there and passes out a
// LocalAlloc copy. pDataOut is written only on success.
BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved,
                      CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut)
try {
    (void)pvReserved;
    (void)pPromptStruct;
    if (!ValidBlob(pDataIn) || !pDataOut || (pOptionalEntropy && !ValidBlob(pOptionalEntropy)) ||
        (dwFlags & ~(CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_AUDIT)))
        return Fail(ERROR_INVALID_PARAMETER);
    const Cipher& lib = Lib();
    const bool machine = dwFlags & CRYPTPROTECT_LOCAL_MACHINE;
    BYTE key[kKey];
    if (!lib.usable || !LoadKey(machine, key)) return Fail(NTE_BAD_KEYSET);

    const size_t descrBytes = szDataDescr ? std::char_traits<char16_t>::length(szDataDescr) * 2 : 0;
    // Five characters of description and 100 bytes of data give 12 + 10 + 12 + 100 + 16 = 150. The
    // total can pass what a DWORD holds though cbData cannot, hence the check that follows.
    const size_t total = kHeader + descrBytes + kNonce + size_t(pDataIn->cbData) + kTag;
    if (total > 0xFFFFFFFFu) return Fail(ERROR_INVALID_PARAMETER);
    // The zero fill also supplies bytes 6 and 7, which CryptUnprotectData requires to be zero.
    std::vector<BYTE> blob(total, 0);
    std::memcpy(blob.data(), kMagic, 4);
    blob[4] = kFormat;
    blob[5] = machine ? 1 : 0;
    const DWORD descrSize = static_cast<DWORD>(descrBytes);
    std::memcpy(blob.data() + 8, &descrSize, 4);
    if (descrBytes) std::memcpy(blob.data() + kHeader, szDataDescr, descrBytes);
    BYTE* nonce = blob.data() + kHeader + descrBytes;
    // GCM breaks down if a nonce repeats under one key, so every call draws a new one; equal
    // inputs therefore give different blobs.
    if (lib.random(nonce, kNonce) != 1) return Fail(NTE_BAD_KEYSET);

    Context ctx(lib.ctxNew());
    int ignored = 0;
    const BYTE* entropy = pOptionalEntropy ? pOptionalEntropy->pbData : nullptr;
    const size_t entropySize = pOptionalEntropy ? pOptionalEntropy->cbData : 0;
    // The order is fixed: cipher, nonce length, key and nonce, authenticated bytes, data, final,
    // tag. Entropy follows the description directly, and the length in the header keeps the
    // boundary between them unambiguous.
    if (!ctx || lib.encryptInit(ctx.get(), lib.gcm(), nullptr, nullptr, nullptr) != 1 ||
        lib.ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
        lib.encryptInit(ctx.get(), nullptr, nullptr, key, nonce) != 1 ||
        !Feed(ctx.get(), lib.encryptUpdate, nullptr, blob.data(), kHeader + descrBytes) ||
        !Feed(ctx.get(), lib.encryptUpdate, nullptr, entropy, entropySize) ||
        !Feed(ctx.get(), lib.encryptUpdate, nonce + kNonce, pDataIn->pbData, pDataIn->cbData) ||
        lib.encryptFinal(ctx.get(), nullptr, &ignored) != 1 ||
        lib.ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, blob.data() + total - kTag) != 1)
        return Fail(NTE_BAD_KEYSET);
    BYTE* out = LocalCopy(blob.data(), blob.size());
    if (!out) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    pDataOut->pbData = out;
    pDataOut->cbData = static_cast<DWORD>(blob.size());
    return TRUE;
} catch (...) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
}

// The blob's scope byte, not dwFlags, selects the key. Nothing is handed out until the tag has
// been verified.
BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved,
                        CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut)
try {
    (void)pvReserved;
    (void)pPromptStruct;
    if (!ValidBlob(pDataIn) || !pDataOut || (pOptionalEntropy && !ValidBlob(pOptionalEntropy)) ||
        (dwFlags & ~(CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_AUDIT |
                     CRYPTPROTECT_VERIFY_PROTECTION)))
        return Fail(ERROR_INVALID_PARAMETER);
    const BYTE* in = pDataIn->pbData;
    const size_t size = pDataIn->cbData;
    // The length is tested first, so the fixed offsets read here and below lie inside the blob; a
    // null pbData has length 0 and stops here.
    if (size < kHeader + kNonce + kTag || std::memcmp(in, kMagic, 4) != 0 || in[4] != kFormat || in[5] > 1 || in[6] ||
        in[7])
        return Fail(ERROR_INVALID_DATA);
    DWORD descrBytes = 0;
    std::memcpy(&descrBytes, in + 8, 4);
    // The subtraction cannot wrap, as size is at least 40 by now. A 150-byte blob allows a
    // description of up to 110 bytes, and an odd count cannot be UTF-16.
    if (descrBytes % 2 || descrBytes > size - (kHeader + kNonce + kTag)) return Fail(ERROR_INVALID_DATA);
    const Cipher& lib = Lib();
    BYTE key[kKey];
    if (!lib.usable || !LoadKey(in[5] == 1, key)) return Fail(NTE_BAD_KEYSET);
    const BYTE* nonce = in + kHeader + descrBytes;
    const BYTE* sealed = nonce + kNonce;
    // For the 150-byte blob with a 10-byte description: 150 - 12 - 10 - 12 - 16 = 100.
    const size_t sealedSize = size - kHeader - descrBytes - kNonce - kTag;
    std::vector<BYTE> plain(sealedSize ? sealedSize : 1);
    BYTE tag[kTag];
    // The control call takes a non-const pointer, so the tag is copied out of the caller's input.
    std::memcpy(tag, in + size - kTag, kTag);

    Context ctx(lib.ctxNew());
    int ignored = 0;
    const BYTE* entropy = pOptionalEntropy ? pOptionalEntropy->pbData : nullptr;
    const size_t entropySize = pOptionalEntropy ? pOptionalEntropy->cbData : 0;
    // Must feed the same bytes in the same order as CryptProtectData. The tag is set before the
    // final call, which compares it; a wrong key, wrong entropy or altered blob all end here as
    // ERROR_INVALID_DATA.
    if (!ctx || lib.decryptInit(ctx.get(), lib.gcm(), nullptr, nullptr, nullptr) != 1 ||
        lib.ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
        lib.decryptInit(ctx.get(), nullptr, nullptr, key, nonce) != 1 ||
        !Feed(ctx.get(), lib.decryptUpdate, nullptr, in, kHeader + descrBytes) ||
        !Feed(ctx.get(), lib.decryptUpdate, nullptr, entropy, entropySize) ||
        !Feed(ctx.get(), lib.decryptUpdate, plain.data(), sealed, sealedSize) ||
        lib.ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag) != 1 ||
        lib.decryptFinal(ctx.get(), nullptr, &ignored) != 1) {
        std::memset(plain.data(), 0, plain.size());
        return Fail(ERROR_INVALID_DATA);
    }
    LPWSTR descr = nullptr;
    if (ppszDataDescr) {
        // LPTR zeroes the memory, so the two extra bytes are the terminating null; a blob without
        // a description gives an empty string.
        descr = static_cast<LPWSTR>(LocalAlloc(LPTR, descrBytes + 2));
        if (!descr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        if (descrBytes) std::memcpy(descr, in + kHeader, descrBytes);
    }
    BYTE* out = LocalCopy(plain.data(), sealedSize);
    std::memset(plain.data(), 0, plain.size());
    if (!out) {
        LocalFree(descr);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // Assigned only after both allocations have succeeded, so a failed call leaves the caller's
    // variables as they were.
    if (ppszDataDescr) *ppszDataDescr = descr;
    pDataOut->pbData = out;
    pDataOut->cbData = static_cast<DWORD>(sealedSize);
    return TRUE;
} catch (...) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
}
