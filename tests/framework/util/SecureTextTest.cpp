// The protected-text codec: scrambling, Base64 and the two entry points, with the key setting.
#include <gtest/gtest.h>

#include <fstream>

#include "framework/util/SecureText.h"
#include "qvplatform/Platform.h"
#include "support/SpoolerFixture.h"
#include "support/TempRoot.h"

namespace {

using namespace Qvpf;

// The tests climb through the layers of the codec: Base64 alone, the XOR of ScrambleBytes with a
// repeating four-byte key, then EncodeSecureText and DecodeSecureText, which join the two. After
// that come the key's source in a configuration file and the printer functions that look it up
// through a printer handle. The two Base64 helpers size their buffers by whole groups and expect
// kCodecOk, so the tests can compare plain strings.
std::string Base64(const std::string& bytes)
{
    // Each started group of three bytes takes four characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int length = 0;
    EXPECT_EQ(EncodeBase64(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()), out.data(),
                           &length, static_cast<int>(out.size())),
              kCodecOk);
    out.resize(static_cast<size_t>(length));
    return out;
}

// Reserves three bytes for each started group of four characters, then cuts to the length
// reported. Blanks and padding count towards the reserve, so it can exceed the result: the 12
// characters of " Zm9v\r\nYmFy " reserve 9 bytes for 6.
std::string FromBase64(const std::string& text)
{
    std::string out(3 * ((text.size() + 3) / 4), '\0');
    // If the decoder left this unset, resize would throw on the huge converted size instead of
    // returning a plausible empty text.
    int length = -1;
    EXPECT_EQ(DecodeBase64(text.data(), static_cast<int>(text.size()), reinterpret_cast<BYTE*>(out.data()), &length,
                           static_cast<int>(out.size())),
              kCodecOk);
    out.resize(static_cast<size_t>(length));
    return out;
}

TEST(SecureText, Base64PublishedVectors)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},          {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}, {"\x00\x10\x83", "ABCD"},
    };
    for (const auto& c : cases) {
        // The last sample starts with a zero byte, for which strlen would return 0, so its length
        // of 3 is given by hand.
        std::string plain(c.plain, c.plain[0] == 0 ? 3 : std::strlen(c.plain));
        EXPECT_EQ(Base64(plain), c.encoded) << c.encoded;
        EXPECT_EQ(FromBase64(c.encoded), plain) << c.encoded;
    }
}

TEST(SecureText, Base64DecoderSkipsBlanksAndStopsAtPadding)
{
    EXPECT_EQ(FromBase64(" Zm9v\r\nYmFy "), "foobar");
    EXPECT_EQ(FromBase64("Zm9\tvYg=="), "foob");
    EXPECT_EQ(FromBase64("Zg==Zm8="), "f");  // decoding ends at the padding
    EXPECT_EQ(FromBase64("Zm9"), "f");       // no fourth character: one byte
    EXPECT_EQ(FromBase64("Zm"), "");         // a group needs three characters
    // Characters outside the alphabet corrupt bytes but do not stop the decoding.
    EXPECT_EQ(FromBase64("Z!9vYmFy").size(), 6u);
}

TEST(SecureText, LowLevelErrorCodes)
{
    BYTE in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE out[16];
    char text[16];
    int length = 99;
    EXPECT_EQ(ScrambleBytes(nullptr, 8, out, &length, 16, kDefaultSecureTextKey), kCodecNullPointer);
    EXPECT_EQ(ScrambleBytes(in, 8, out, nullptr, 16, kDefaultSecureTextKey), kCodecNullPointer);
    EXPECT_EQ(ScrambleBytes(in, 0, out, &length, 16, kDefaultSecureTextKey), kCodecBadLength);
    EXPECT_EQ(ScrambleBytes(in, 8, out, &length, 0, kDefaultSecureTextKey), kCodecBadLength);
    // When the room is too small, the length comes back as 4 for a room of 5 and of 6 alike. It is
    // not the size needed, so a caller cannot use it to allocate a larger buffer.
    EXPECT_EQ(ScrambleBytes(in, 8, out, &length, 5, kDefaultSecureTextKey), kCodecTooSmall);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(ScrambleBytes(in, 7, out, &length, 6, kDefaultSecureTextKey), kCodecTooSmall);
    EXPECT_EQ(length, 4);
    // Four bytes encode to exactly 8 characters. Room for 7 is refused and 8 is enough, so no
    // space for a terminating zero is required.
    EXPECT_EQ(EncodeBase64(in, 4, text, &length, 7), kCodecTooSmall);
    EXPECT_EQ(EncodeBase64(in, 4, text, &length, 8), kCodecOk);
    EXPECT_EQ(EncodeBase64(in, -1, text, &length, 8), kCodecBadLength);
    // The text decodes to the four bytes of "foob", yet room for 5 is refused. Size the buffer for
    // full groups, padding included: 8 characters need 6 bytes.
    EXPECT_EQ(DecodeBase64("Zm9vYg==", 8, out, &length, 5), kCodecTooSmall);
    EXPECT_EQ(DecodeBase64(nullptr, 8, out, &length, 16), kCodecNullPointer);
    EXPECT_EQ(DecodeBase64("Zm9v", 0, out, &length, 16), kCodecBadLength);
    // 11 is the vertical tab. Carriage return is 13, so the 14 below tests the first code after
    // it.
    EXPECT_TRUE(IsCodecBlank('\t') && IsCodecBlank('\r') && IsCodecBlank(' ') && IsCodecBlank(11));
    EXPECT_FALSE(IsCodecBlank('A') || IsCodecBlank(0) || IsCodecBlank(14));
}

TEST(SecureText, ScrambleIsItsOwnInverseWithTheKey)
{
    // Zero bytes XORed with the key give the key back. The 0xFF at index 5 meets key byte 5 % 4 =
    // 1, which shows that the key starts again after four bytes.
    const BYTE in[6] = {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};
    BYTE once[6], twice[6];
    int length = 0;
    ASSERT_EQ(ScrambleBytes(in, 6, once, &length, 6, kDefaultSecureTextKey), kCodecOk);
    EXPECT_EQ(length, 6);
    // Zero bytes show the key itself, repeated every four bytes.
    EXPECT_EQ(once[0], kDefaultSecureTextKey[0]);
    EXPECT_EQ(once[3], kDefaultSecureTextKey[3]);
    EXPECT_EQ(once[4], kDefaultSecureTextKey[0]);
    EXPECT_EQ(once[5], static_cast<BYTE>(0xFF ^ kDefaultSecureTextKey[1]));
    // XOR with the same key twice cancels out, so one function serves both directions. The length
    // need not be a multiple of the key's four bytes.
    ASSERT_EQ(ScrambleBytes(once, 6, twice, &length, 6, kDefaultSecureTextKey), kCodecOk);
    EXPECT_EQ(std::memcmp(in, twice, 6), 0);
}

TEST(SecureText, EntryPointsRoundTrip)
{
    // The lengths cover all three remainders of a division by 3, and so each amount of padding;
    // the accented text adds bytes above 0x7F.
    const std::string texts[] =
        {"a", "ab", "abc", "abcd", "secret-1234", "p\xc3\xa4ss w\xc3\xb6rd", std::string(100, 'x')};
    for (const auto& text : texts) {
        std::string encoded = EncodeSecureText(text, kDefaultSecureTextKey);
        EXPECT_EQ(encoded.size(), 4 * ((text.size() + 2) / 3)) << text;
        // One byte left over gives two pads and two bytes give one: "abcd" has 4 % 3 = 1, so 3 - 1
        // = 2.
        const size_t pads = text.size() % 3 == 0 ? 0 : 3 - text.size() % 3;
        // Counts the "=" signs at the end: for "abcd" the last other character is at index 5 of 8,
        // and 8 - 5 - 1 = 2.
        EXPECT_EQ(encoded.size() - encoded.find_last_not_of('=') - 1, pads) << text;
        EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_NE(encoded, Base64(text));  // scrambled, not plain Base64
        EXPECT_EQ(DecodeSecureText(encoded, kDefaultSecureTextKey), text);
    }
    EXPECT_EQ(EncodeSecureText("", kDefaultSecureTextKey), "");
    EXPECT_EQ(DecodeSecureText("", kDefaultSecureTextKey), "");
    EXPECT_EQ(DecodeSecureText("Q", kDefaultSecureTextKey), "");  // a single character cannot be decoded
}

TEST(SecureText, ZeroByteCutsAndBlanksAreSkipped)
{
    // The explicit length of 5 puts the zero byte inside the text. Only "ab" survives the round
    // trip, so the entry points suit text but not binary data.
    std::string encoded = EncodeSecureText(std::string("ab\0cd", 5), kDefaultSecureTextKey);
    EXPECT_EQ(DecodeSecureText(encoded, kDefaultSecureTextKey), "ab");
    std::string spaced = EncodeSecureText("password", kDefaultSecureTextKey);
    // Index 4 lies between the first two groups, where a wrapped line would break.
    spaced.insert(4, "\r\n ");
    EXPECT_EQ(DecodeSecureText(spaced, kDefaultSecureTextKey), "password");
}

TEST(SecureText, AnotherKeyGivesAnotherText)
{
    const SecureTextKey other = {1, 2, 3, 4};
    std::string encoded = EncodeSecureText("password", other);
    EXPECT_NE(encoded, EncodeSecureText("password", kDefaultSecureTextKey));
    EXPECT_EQ(DecodeSecureText(encoded, other), "password");
    // A wrong key is not reported as an error; it only shows as a different text.
    EXPECT_NE(DecodeSecureText(encoded, kDefaultSecureTextKey), "password");
}

class SecureTextKeySetting : public qvtest::RootedTest {};

// The value must be exactly eight hex digits, two for each key byte, in either case. Six digits,
// ten digits, a "g" or an empty value give the whole default key, never a partly filled one, and
// so do an empty path and a missing file.
TEST_F(SecureTextKeySetting, KeyComesFromTheConfigurationFileOrDefaults)
{
    EXPECT_EQ(ReadSecureTextKey(u""), kDefaultSecureTextKey);
    EXPECT_EQ(ReadSecureTextKey(qvp::ToUtf16(root_.Path() + "/missing.cfg")), kDefaultSecureTextKey);

    struct Case {
        const char* value;
        SecureTextKey key;
    } cases[] = {
        {"0a0B0c0D", {0x0A, 0x0B, 0x0C, 0x0D}},
        {"0a0b0c", kDefaultSecureTextKey},
        {"0a0b0c0d0e", kDefaultSecureTextKey},
        {"0a0b0c0g", kDefaultSecureTextKey},
        {"", kDefaultSecureTextKey},
    };
    const std::string path = root_.Path() + "/model.cfg";
    for (const auto& c : cases) {
        // The temporary stream truncates the previous case's file and closes at the end of this
        // statement, so the text is on disk before the key is read.
        std::ofstream(path) << "[Log]\r\nLog=0\r\n[SecureText]\r\nScrambleKey=" << c.value << "\r\n";
        EXPECT_EQ(ReadSecureTextKey(qvp::ToUtf16(path)), c.key) << c.value;
    }
}


// A printer's values go through its driver's configuration file: with a key configured there, what is
// written reads back with that key and differs from the default key's bytes.
class PrinterSecureText : public qvtest::SpoolerTest {};

TEST_F(PrinterSecureText, PrinterValuesUseTheKeyOfTheDriversConfiguration)
{
    std::ofstream(driverFolder_ + "/model.cfg", std::ios::trunc) << "[SecureText]\r\nScrambleKey=01020304\r\n";
    HANDLE printer = Open(PRINTER_ACCESS_USE);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(GetPrinterSecureTextKey(printer), (SecureTextKey{1, 2, 3, 4}));
    // "abcd" XOR 01 02 03 04 is "````", whose Base64 is "YGBgYA==".
    const std::string encoded = EncodePrinterSecureText(printer, "abcd");
    EXPECT_EQ(encoded, "YGBgYA==");
    EXPECT_NE(encoded, EncodeSecureText("abcd", kDefaultSecureTextKey));
    EXPECT_EQ(DecodePrinterSecureText(printer, encoded), "abcd");
    EXPECT_EQ(DecodePrinterSecureText(printer, EncodePrinterSecureText(printer, "pass word")), "pass word");

    // Without the setting the printer's key is the default.
    std::ofstream(driverFolder_ + "/model.cfg", std::ios::trunc) << "[Log]\r\nLog=0\r\n";
    // The handle is the one opened before the file changed, so the key is looked up again for each
    // call. Were it kept from the first use, this would still be "YGBgYA==".
    EXPECT_EQ(EncodePrinterSecureText(printer, "abcd"), EncodeSecureText("abcd", kDefaultSecureTextKey));
    ClosePrinter(printer);
}

}  // namespace
