/*
 * Turns text into the Base64 form of its bytes XORed with a repeating four-byte key, and back.
 * Encoding runs ScrambleBytes and then EncodeBase64; decoding runs DecodeBase64 and then the same
 * ScrambleBytes, since a second XOR with the same key restores the bytes. The printer variants
 * look up the key on each call, so text decodes only while the key is the one it was encoded with.
 * The codec steps answer result codes, which the text functions turn into an empty string on
 * failure.
 */
#include "framework/util/SecureText.h"

#include <vector>

#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/ini.h"

namespace Qvpf {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a Base64 character; other characters count as 255.
unsigned Sextet(char c)
{
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 255;
}

}  // namespace

// The key is eight hex digits, first pair first: "01020304" gives the bytes 1, 2, 3, 4. An empty
// path, a missing value, another length or text that ParseHex refuses gives the default key,
// without telling the caller.
SecureTextKey ReadSecureTextKey(const std::u16string& configPath)
{
    if (configPath.empty()) return kDefaultSecureTextKey;
    WCHAR text[32] = {};
    GetPrivateProfileStringW(u"SecureText", u"ScrambleKey", u"", text, 32, configPath.c_str());
    std::string hex = WideToUtf8(text);
    uint32_t value = 0;
    if (hex.size() != 8 || !ParseHex(hex.c_str(), &value)) return kDefaultSecureTextKey;
    return {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
            static_cast<BYTE>(value)};
}

SecureTextKey GetPrinterSecureTextKey(HANDLE printer)
{
    return ReadSecureTextKey(FindDependentFile(printer, u".cfg"));
}

std::string EncodePrinterSecureText(HANDLE printer, const std::string& text)
{
    return EncodeSecureText(text, GetPrinterSecureTextKey(printer));
}

std::string DecodePrinterSecureText(HANDLE printer, const std::string& text)
{
    return DecodeSecureText(text, GetPrinterSecureTextKey(printer));
}

// Byte i meets key[i % 4], as each group of four starts again at key[0]. Capacity is checked group
// by group, so a short output keeps what was already written: 6 bytes into a capacity of 5 write
// 4, set *outLength to 4 and answer kCodecTooSmall.
int ScrambleBytes(const BYTE* input, int inputLength, BYTE* output, int* outLength, int capacity,
                  const SecureTextKey& key)
{
    if (!input || !output || !outLength) return kCodecNullPointer;
    if (inputLength < 1 || capacity < 1) return kCodecBadLength;
    *outLength = 0;
    int whole = inputLength / 4 * 4;
    for (int i = 0; i < whole; i += 4) {
        if (capacity < *outLength + 4) return kCodecTooSmall;
        for (int k = 0; k < 4; ++k) output[i + k] = static_cast<BYTE>(input[i + k] ^ key[k]);
        *outLength += 4;
    }
    int rest = inputLength - whole;
    if (rest > 0) {
        if (capacity < *outLength + rest) return kCodecTooSmall;
        for (int k = 0; k < rest; ++k) output[whole + k] = static_cast<BYTE>(input[whole + k] ^ key[k]);
        *outLength += rest;
    }
    return kCodecOk;
}

int EncodeBase64(const BYTE* input, int inputLength, char* output, int* outLength, int capacity)
{
    if (!input || !output || !outLength) return kCodecNullPointer;
    if (inputLength < 1 || capacity < 1) return kCodecBadLength;
    // Each started group of 3 bytes takes 4 characters, so 4 bytes need 8; no closing NUL is
    // written or counted. The 64-bit sum cannot overflow for lengths near the int limit. Too small
    // a capacity is refused before anything is written.
    if (static_cast<int64_t>(capacity) < 4 * ((static_cast<int64_t>(inputLength) + 2) / 3)) return kCodecTooSmall;
    int n = 0;
    int i = 0;
    for (; i + 3 <= inputLength; i += 3) {
        // Three bytes are cut into four 6-bit indices: 1, 2, 3 give 0, 16, 8, 3, which is "AQID".
        // A lone last byte 1 gives "AQ==".
        BYTE b0 = input[i], b1 = input[i + 1], b2 = input[i + 2];
        output[n++] = kAlphabet[b0 >> 2];
        output[n++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        output[n++] = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        output[n++] = kAlphabet[b2 & 63];
    }
    if (inputLength - i == 1) {
        BYTE b0 = input[i];
        output[n++] = kAlphabet[b0 >> 2];
        output[n++] = kAlphabet[(b0 & 3) << 4];
        output[n++] = '=';
        output[n++] = '=';
    } else if (inputLength - i == 2) {
        BYTE b0 = input[i], b1 = input[i + 1];
        output[n++] = kAlphabet[b0 >> 2];
        output[n++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        output[n++] = kAlphabet[(b1 & 15) << 2];
        output[n++] = '=';
    }
    *outLength = n;
    return kCodecOk;
}

// Tab, line feed, vertical tab, form feed, carriage return and space, so Base64 wrapped over
// several lines decodes like an unbroken one.
bool IsCodecBlank(int c) { return (c >= 9 && c <= 13) || c == 32; }

int DecodeBase64(const char* input, int inputLength, BYTE* output, int* outLength, int capacity)
{
    if (!input || !output || !outLength) return kCodecNullPointer;
    if (inputLength < 1 || capacity < 1) return kCodecBadLength;
    int64_t groups = (static_cast<int64_t>(inputLength) + 3) / 4;
    // The need is reckoned from the raw length, blanks and padding included, so it can exceed what
    // is written: 5 characters count as 2 groups and ask for 6 bytes.
    if (capacity < 3 * groups) return kCodecTooSmall;
    *outLength = 0;
    const int64_t limit = 4 * groups < inputLength ? 4 * groups : inputLength;
    int64_t pos = 0;
    // The next character of the text after blanks, or 0 at the end of what may be read.
    auto next = [&]() -> char {
        while (pos < limit && IsCodecBlank(static_cast<unsigned char>(input[pos]))) ++pos;
        return pos < limit ? input[pos++] : '\0';
    };
    for (;;) {
        char c1 = next();
        if (c1 == '\0') break;
        char c2 = next();
        char c3 = next();
        // A shorter tail is dropped and the result is still kCodecOk: "AQ" gives no byte, "AQ="
        // gives the byte 1.
        if (c2 == '\0' || c3 == '\0') break;  // a group needs its first three characters
        unsigned v1 = Sextet(c1), v2 = Sextet(c2), v3 = Sextet(c3);
        output[(*outLength)++] = static_cast<BYTE>((v1 << 2) | (v2 >> 4));
        char c4 = next();
        // Padding in third place ends the text after one byte of the group, in fourth place after
        // two ("AQI=" gives 1, 2). Whatever follows the padding is not read.
        if (c3 == '=' || c4 == '\0') break;
        output[(*outLength)++] = static_cast<BYTE>((v2 << 4) | (v3 >> 2));
        if (c4 == '=') break;
        output[(*outLength)++] = static_cast<BYTE>((v3 << 6) | Sextet(c4));
    }
    return kCodecOk;
}

std::string EncodeSecureText(const std::string& text, const SecureTextKey& key)
{
    int n = static_cast<int>(text.size());
    // The upper bound keeps the length and the Base64 capacity computed from it within an int.
    if (n == 0 || text.size() > 0x3FFFFFFF) return {};
    std::vector<BYTE> scrambled(static_cast<size_t>(n) + 1);
    int scrambledLength = 0;
    if (ScrambleBytes(reinterpret_cast<const BYTE*>(text.data()), n, scrambled.data(), &scrambledLength, n + 1,
                      key) != kCodecOk) {
        return {};
    }
    // One more than the encoder needs: 4 bytes give 9, of which 8 are used, and the resize below
    // trims the rest.
    int capacity = (n + 2) / 3 * 4 + 1;
    std::string encoded(static_cast<size_t>(capacity), '\0');
    int encodedLength = 0;
    if (EncodeBase64(scrambled.data(), scrambledLength, encoded.data(), &encodedLength, capacity) != kCodecOk) return {};
    encoded.resize(static_cast<size_t>(encodedLength));
    return encoded;
}

std::string DecodeSecureText(const std::string& text, const SecureTextKey& key)
{
    int n = static_cast<int>(text.size());
    if (n == 0 || text.size() > 0x3FFFFFFF) return {};
    std::vector<BYTE> decoded(static_cast<size_t>(n) + 1);
    int decodedLength = 0;
    // From two characters up, n + 1 bytes meet DecodeBase64's demand (5 characters: 6 bytes). A
    // single character is refused there, and could not yield a byte anyway.
    if (DecodeBase64(text.c_str(), n, decoded.data(), &decodedLength, n + 1) != kCodecOk || decodedLength == 0) {
        return {};
    }
    std::vector<BYTE> plain(static_cast<size_t>(n) + 1);
    int plainLength = 0;
    if (ScrambleBytes(decoded.data(), decodedLength, plain.data(), &plainLength, n + 1, key) != kCodecOk) return {};
    plain[static_cast<size_t>(plainLength)] = 0;
    // Built as a C string, the result ends at the first zero byte, at the latest the one set
    // above.
    return std::string(reinterpret_cast<const char*>(plain.data()));
}

}  // namespace Qvpf
