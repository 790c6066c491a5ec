// CryptoAPI hashing: known vectors, size queries and the order of calls.
#include <gtest/gtest.h>

#include <string>

#include "windows.h"

namespace {

// Drives the CryptoAPI hash calls in the order context, hash, data, value, and checks the digests
// as well as the errors for calls made in a wrong state. Hex turns digest bytes into lowercase
// text, so a mismatch prints readably; Digest runs one whole sequence and ends in Hex, and the
// vector table goes through it. The other two tests call the API directly, because they look at
// sizes, handles and last errors between the steps. Contexts are acquired with
// CRYPT_VERIFYCONTEXT, so no named key container has to exist.
std::string Hex(const BYTE* p, DWORD n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (DWORD i = 0; i < n; ++i) {
        // The high half comes first: byte 0xd4 gives 'd', then '4'.
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Hashes the text in two pieces, so that the hash is known to run over several calls.
std::string Digest(DWORD provType, ALG_ID alg, const std::string& text)
{
    HCRYPTPROV prov = 0;
    HCRYPTHASH hash = 0;
    // The texts in angle brackets can never equal a hex digest, so a failed call shows up as a
    // mismatch in the caller's comparison.
    if (!CryptAcquireContextW(&prov, nullptr, nullptr, provType, CRYPT_VERIFYCONTEXT)) return "<no context>";
    std::string result = "<failed>";
    if (CryptCreateHash(prov, alg, 0, 0, &hash)) {
        // Rounds down: "abc" splits into 1 and 2 bytes, "a" into 0 and 1, "" into 0 and 0, so
        // empty pieces must be accepted too.
        size_t half = text.size() / 2;
        auto* bytes = reinterpret_cast<const BYTE*>(text.data());
        BYTE value[64];
        // Goes in as the buffer's capacity and comes back as the digest's length, 16 for MD5 up to
        // 32 for SHA-256, so Hex prints only what was written.
        DWORD size = sizeof value;
        if (CryptHashData(hash, bytes, static_cast<DWORD>(half), 0) &&
            CryptHashData(hash, bytes + half, static_cast<DWORD>(text.size() - half), 0) &&
            CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0))
            result = Hex(value, size);
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(prov, 0);
    return result;
}

TEST(Hash, KnownVectors)
{
    struct Case {
        DWORD prov;
        ALG_ID alg;
        const char* text;
        const char* digest;
    } const cases[] = {
        {PROV_RSA_FULL, CALG_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {PROV_RSA_FULL, CALG_MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        {PROV_RSA_FULL, CALG_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {PROV_RSA_FULL, CALG_MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {PROV_RSA_FULL, CALG_MD5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {PROV_RSA_FULL, CALG_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {PROV_RSA_AES, CALG_SHA_256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {PROV_RSA_AES, CALG_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases) EXPECT_EQ(Digest(c.prov, c.alg, c.text), c.digest) << c.text;
}

TEST(Hash, SizeQueriesAndTheFinishedState)
{
    HCRYPTPROV prov = 0;
    ASSERT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(prov, CALG_MD5, 0, 0, &hash));
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("abc"), 3, 0));

    DWORD hashSize = 0, size = sizeof hashSize;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&hashSize), &size, 0));
    EXPECT_EQ(hashSize, 16u);
    // With a null buffer the capacity does not matter; the call only reports the length.
    size = 0;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &size, 0));
    EXPECT_EQ(size, 16u);
    BYTE value[16];
    // One byte short of an MD5 value: the call fails but still reports the 16 bytes needed.
    size = 15;
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 16u);
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("d"), 1, 0)) << "a size query does not finish";
    size = 16;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0));
    EXPECT_EQ(Hex(value, size), "e2fc714c4727ee9395f324cd2e7f331f");  // MD5 of "abcd"
    // Reading the value has finished the hash, so it takes no more data.
    EXPECT_FALSE(CryptHashData(hash, reinterpret_cast<const BYTE*>("e"), 1, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_HASH_STATE));
    size = 16;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0)) << "the value can be read again";
    EXPECT_EQ(Hex(value, size), "e2fc714c4727ee9395f324cd2e7f331f");

    EXPECT_TRUE(CryptDestroyHash(hash));
    EXPECT_FALSE(CryptDestroyHash(hash));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_HASH));
    EXPECT_TRUE(CryptReleaseContext(prov, 0));
    EXPECT_FALSE(CryptReleaseContext(prov, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_UID));
}

TEST(Hash, RefusesWhatTheProviderDoesNotOffer)
{
    HCRYPTPROV prov = 0;
    EXPECT_FALSE(CryptAcquireContextW(&prov, nullptr, nullptr, 99, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_PROV_TYPE));
    ASSERT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    HCRYPTHASH hash = 0;
    // The same algorithm works under PROV_RSA_AES in KnownVectors; the provider type decides.
    EXPECT_FALSE(CryptCreateHash(prov, CALG_SHA_256, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_ALGID));
    // A number that the acquire call did not return is refused as a context.
    EXPECT_FALSE(CryptCreateHash(prov + 1, CALG_MD5, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_UID));
    CryptReleaseContext(prov, 0);
}

}  // namespace
