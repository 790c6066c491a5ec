// The bytes a settings store keeps of the long hexadecimal texts it decoded: the same text answered again, a
// changed one decoded again, and the answers of the decoder kept for short buffers and bad texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/util/HexTextCache.h"

namespace {

using Qvpf::CHexTextCache;
using CachedBytes = std::vector<BYTE>;

// Lower-case digits of the bytes first, first + 1, … (count bytes).
std::string HexDigitsOf(size_t count, int first)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned>((first + static_cast<int>(i)) & 0xFF));
        text += pair;
    }
    return text;
}

CachedBytes ReadCached(CHexTextCache& cache, const char* feature, const std::string& text, HRESULT* result)
{
    CachedBytes buffer(400, 0xEE);
    DWORD count = static_cast<DWORD>(buffer.size());
    *result = cache.Decode(feature, text.c_str(), buffer.data(), &count);
    return buffer;
}

TEST(HexTextCache, TheSameTextAnswersItsBytesAndAChangedOneIsDecodedAgain)
{
    CHexTextCache cache;
    std::string text = HexDigitsOf(200, 0);  // 400 digits: long enough to be kept
    HRESULT result = E_FAIL;
    CachedBytes bytes = ReadCached(cache, "Summary", text, &result);
    ASSERT_EQ(result, S_OK);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[199], 0xC7);
    EXPECT_EQ(bytes[200], 0xEE);  // nothing past the text's bytes
    // Changed in place, at the same address and length: the last byte is read anew, and so on the next read.
    text[398] = '0';
    text[399] = '5';
    for (int round = 0; round < 2; ++round) {
        bytes = ReadCached(cache, "Summary", text, &result);
        ASSERT_EQ(result, S_OK);
        EXPECT_EQ(bytes[198], 0xC6);
        EXPECT_EQ(bytes[199], 0x05);
    }
    // A longer text that starts alike.
    text += "ab";
    bytes = ReadCached(cache, "Summary", text, &result);
    ASSERT_EQ(result, S_OK);
    EXPECT_EQ(bytes[199], 0x05);
    EXPECT_EQ(bytes[200], 0xAB);
    // Another feature's text does not answer for this one.
    const std::string other = HexDigitsOf(150, 7);
    bytes = ReadCached(cache, "Other", other, &result);
    ASSERT_EQ(result, S_OK);
    EXPECT_EQ(bytes[0], 0x07);
    bytes = ReadCached(cache, "Summary", text, &result);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[200], 0xAB);
}

TEST(HexTextCache, ShortBuffersAndBadTextsGetTheDecodersAnswersEveryTime)
{
    CHexTextCache cache;
    const std::string text = HexDigitsOf(200, 0);
    for (int round = 0; round < 2; ++round) {
        BYTE small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        DWORD count = 4;
        EXPECT_EQ(cache.Decode("Summary", text.c_str(), small, &count), E_OUTOFMEMORY);
        EXPECT_EQ(count, 200u);
        EXPECT_EQ(small[0], 0xEE);
        count = 200;
        EXPECT_EQ(cache.Decode("Summary", text.c_str(), nullptr, &count), E_FAIL);
    }
    // A group that holds no number fails, asked once or twice; the good text read before is not answered.
    std::string bad = text;
    bad[100] = 'x';
    bad[101] = 'y';
    for (int round = 0; round < 2; ++round) {
        HRESULT result = S_OK;
        const CachedBytes bytes = ReadCached(cache, "Summary", bad, &result);
        EXPECT_EQ(result, E_FAIL);
        EXPECT_EQ(bytes[0], 0xEE);
    }
    DWORD count = 1;
    EXPECT_EQ(cache.Decode("Summary", nullptr, nullptr, &count), E_FAIL);
    EXPECT_EQ(cache.Decode("Summary", text.c_str(), nullptr, nullptr), E_FAIL);
    // Short texts and texts without a feature name are decoded as they come.
    BYTE two[2] = {};
    count = 2;
    EXPECT_EQ(cache.Decode("Summary", "0aFF", two, &count), S_OK);
    EXPECT_EQ(two[1], 0xFF);
    count = 2;
    EXPECT_EQ(cache.Decode(nullptr, "0b", two, &count), S_OK);
    EXPECT_EQ(two[0], 0x0B);
}

TEST(HexTextCache, ManyFeaturesKeepAFewAndStayRight)
{
    CHexTextCache cache;
    for (int round = 0; round < 2; ++round) {
        for (int f = 0; f < static_cast<int>(CHexTextCache::kMaxEntries) + 3; ++f) {
            const std::string feature = "F" + std::to_string(f);
            HRESULT result = E_FAIL;
            const CachedBytes bytes = ReadCached(cache, feature.c_str(), HexDigitsOf(130, f), &result);
            ASSERT_EQ(result, S_OK);
            EXPECT_EQ(bytes[0], f);
            EXPECT_EQ(bytes[129], (f + 129) & 0xFF);
        }
    }
}

}  // namespace
