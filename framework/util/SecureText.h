// The codec that keeps protected setting values (passwords, pass codes, values of features marked
// for encryption) from being read at a glance where they are stored or sent: the bytes are
// scrambled with a four-byte key and written as Base64. It is no cipher.
#pragma once

#include <array>
#include <string>

#include "win/types.h"

namespace Qvpf {

using SecureTextKey = std::array<BYTE, 4>;

// The default of the configuration setting read by ReadSecureTextKey, and nothing else: the key every
// stored protected value of this driver family was written with before the setting was made, so
// existing values and the printer still read where the configuration names no other key.
inline constexpr SecureTextKey kDefaultSecureTextKey = {0x5A, 0xC3, 0x2E, 0x97};

// The key from the driver's configuration file: section "SecureText", entry "ScrambleKey", exactly
// eight hex digits (the four bytes in order). An empty path, a missing entry or a malformed value
// answer the default key.
SecureTextKey ReadSecureTextKey(const std::u16string& configPath);

// The key of the printer: ReadSecureTextKey over the driver's ".cfg" dependent file (the default key when
// the driver has none). Asks the spooler for the driver's files and reads the file on every call.
SecureTextKey GetPrinterSecureTextKey(HANDLE printer);

// Protected text of a printer's value, and the plain text back, with the printer's key. Every component
// that stores or sends a protected value calls these, so that what one writes another reads.
std::string EncodePrinterSecureText(HANDLE printer, const std::string& text);
std::string DecodePrinterSecureText(HANDLE printer, const std::string& text);

// Results of the low-level routines.
constexpr int kCodecOk = 0;
constexpr int kCodecNullPointer = -1;
constexpr int kCodecBadLength = -2;
constexpr int kCodecTooSmall = -3;

// XORs byte i with key byte i mod 4 (its own inverse); *outLength counts the bytes written.
int ScrambleBytes(const BYTE* input, int inputLength, BYTE* output, int* outLength, int capacity,
                  const SecureTextKey& key);
// Standard Base64 with '=' padding, no terminating zero.
int EncodeBase64(const BYTE* input, int inputLength, char* output, int* outLength, int capacity);
// Skips blanks; characters outside the alphabet are not refused and corrupt the bytes they touch.
int DecodeBase64(const char* input, int inputLength, BYTE* output, int* outLength, int capacity);
bool IsCodecBlank(int c);

// Protected text of a plain text; empty for an empty text or on any failure. The key is the caller's: a
// printer's value goes through EncodePrinterSecureText instead.
std::string EncodeSecureText(const std::string& text, const SecureTextKey& key);
// Plain text up to its first zero byte; empty for an empty text or on any failure.
std::string DecodeSecureText(const std::string& text, const SecureTextKey& key);

}  // namespace Qvpf
