// Data protection: sealed blobs open again only under the key and entropy they were sealed with, and the keys
// stay private to their owner.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

class ProtectTest : public qvtest::RootedTest {
protected:
    // Seals text, answering the blob's bytes (the LocalAlloc'd output is freed here).
    std::vector<BYTE> Protect(const std::string& text, DWORD flags = 0, DATA_BLOB* entropy = nullptr,
                              LPCWSTR descr = u"secret")
    {
        DATA_BLOB in{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
        DATA_BLOB out{};
        EXPECT_TRUE(CryptProtectData(&in, descr, entropy, nullptr, nullptr, flags, &out)) << GetLastError();
        std::vector<BYTE> blob(out.pbData, out.pbData + out.cbData);
        LocalFree(out.pbData);
        return blob;
    }
    // Opens a blob: the text, or nullopt with the last error when it does not open.
    std::optional<std::string> Unprotect(std::vector<BYTE> blob, DATA_BLOB* entropy = nullptr,
                                         std::u16string* descr = nullptr)
    {
        DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
        DATA_BLOB out{7, reinterpret_cast<BYTE*>(1)};
        LPWSTR text = nullptr;
        if (!CryptUnprotectData(&in, descr ? &text : nullptr, entropy, nullptr, nullptr, 0, &out)) {
            EXPECT_EQ(out.cbData, 7u);  // nothing is output on failure
            return std::nullopt;
        }
        std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        if (descr) *descr = text;
        LocalFree(text);
        return plain;
    }
};

TEST_F(ProtectTest, RoundTripKeepsDataAndDescriptionAndHidesTheText)
{
    const std::string secret = "pass code 1234";
    std::vector<BYTE> blob = Protect(secret);
    EXPECT_EQ(std::search(blob.begin(), blob.end(), secret.begin(), secret.end()), blob.end());
    EXPECT_NE(Protect(secret), blob);  // a fresh nonce every time
    std::u16string descr;
    EXPECT_EQ(Unprotect(blob, nullptr, &descr), secret);
    EXPECT_EQ(descr, u"secret");
    EXPECT_EQ(Unprotect(Protect("", 0, nullptr, nullptr)), "");

    // The keys are files of the root that only their owner may read.
    int keys = 0;
    for (const auto& entry : std::filesystem::directory_iterator(qvp::Root() + "/protect")) {
        struct stat st {};
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        ++keys;
    }
    EXPECT_EQ(keys, 1);
}

TEST_F(ProtectTest, AnyChangedByteOrOtherEntropyFails)
{
    std::vector<BYTE> blob = Protect("abc");
    for (size_t i = 0; i < blob.size(); ++i) {
        std::vector<BYTE> bad = blob;
        bad[i] ^= 0x01;
        EXPECT_FALSE(Unprotect(bad)) << "byte " << i;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    }
    EXPECT_FALSE(Unprotect(std::vector<BYTE>(blob.begin(), blob.end() - 1)));
    EXPECT_FALSE(Unprotect({}));

    BYTE salt[] = {1, 2, 3};
    DATA_BLOB entropy{3, salt}, other{2, salt};
    std::vector<BYTE> salted = Protect("abc", 0, &entropy);
    EXPECT_EQ(Unprotect(salted, &entropy), "abc");
    EXPECT_FALSE(Unprotect(salted, &other));
    EXPECT_FALSE(Unprotect(salted));
}

TEST_F(ProtectTest, UserBlobsOpenOnlyForTheirUserMachineBlobsForAll)
{
    qvp::SetSetting("user.name", "alice");
    std::vector<BYTE> mine = Protect("alice's", 0);
    std::vector<BYTE> shared = Protect("everyone's", CRYPTPROTECT_LOCAL_MACHINE);
    qvp::SetSetting("user.name", "bob");
    EXPECT_FALSE(Unprotect(mine));
    EXPECT_EQ(Unprotect(shared), "everyone's");
    qvp::SetSetting("user.name", "alice");
    EXPECT_EQ(Unprotect(mine), "alice's");

    // A key file that someone else could read is not used, and not silently replaced either.
    std::string machineKey = qvp::Root() + "/protect/machine.key";
    ASSERT_EQ(chmod(machineKey.c_str(), 0644), 0);
    EXPECT_FALSE(Unprotect(shared));
    DATA_BLOB in{1, reinterpret_cast<BYTE*>(const_cast<char*>("x"))}, out{};
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
    ASSERT_EQ(chmod(machineKey.c_str(), 0600), 0);
    EXPECT_EQ(Unprotect(shared), "everyone's");
}

TEST_F(ProtectTest, BadArguments)
{
    DATA_BLOB in{4, nullptr}, out{};
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    BYTE byte = 0;
    DATA_BLOB one{1, &byte};
    EXPECT_FALSE(CryptProtectData(&one, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(CryptProtectData(&one, nullptr, nullptr, nullptr, nullptr, 0x100, &out));
    EXPECT_FALSE(CryptUnprotectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out));
    // A description length that runs past the blob is refused before anything is read from it.
    std::vector<BYTE> blob = Protect("abc");
    blob[8] = 0xFE;
    blob[9] = 0xFF;
    EXPECT_FALSE(Unprotect(blob));
}

}  // namespace
