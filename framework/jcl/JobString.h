// Checks of the texts that end up in job-control commands (user names, account and billing ids, document and
// host names, pass codes): the characters a feature or option of the model description allows, lengths in
// bytes of the target code page, and blank-only values.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

class IDeviceModelMgr;

// Flags of CheckJobStringAnsi, CheckJobStringW and IsBlankJobString.
constexpr DWORD kJobStringMaxOnly = 0x10000;      // only the maximum is checked; wins over the others
constexpr DWORD kJobStringCut = 0x20000;          // cut to the maximum before the checks
constexpr DWORD kJobStringNoBlank = 0x40000;      // refuse blank-only texts (when the low word is not zero)
constexpr DWORD kJobStringDropLeadByte = 0x0008;  // with kJobStringCut: a lead byte left last goes too
constexpr DWORD kJobStringSingleBytes = 0x0010;   // the blank test takes every byte as one character

// Error codes the checks write.
constexpr WORD kJobStringOk = 0;
constexpr WORD kJobStringInvalid = 1;
constexpr WORD kJobStringTooShort = 2;
constexpr WORD kJobStringTooLong = 3;

// Which characters a feature (or one of its options) allows, from five lists of the model description:
// "*MinMaxSb:" (allowed single-byte ranges, pairs low, high), "*MinMaxDb:" (allowed double-byte ranges,
// lead and trail of the low code, then of the high one), "*MinMaxUnicode:" (allowed UTF-16 ranges, high and
// low byte of the lowest unit, then of the highest), "*InhibitCharsSb:" (forbidden single bytes) and
// "*InhibitCharsDb:" (forbidden double-byte characters, pairs lead, trail). Each value of a key is a comma
// list of hexadecimal numbers, of which the low bytes count. A list the description does not give stays
// empty; empty lists allow everything.
class CCheckStringCode {
public:
    // The lists of the feature's attributes.
    CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature);
    // The lists of the option's attributes.
    CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature, const std::string& option);
    virtual ~CCheckStringCode() = default;

    // 1 when the text may be sent, 0 when it may not. The text is checked in the code page of the feature
    // set, or, when the model sends job control in UTF-8 and not only single bytes are asked for, by
    // IsValidUnicode. An empty text passes; a text that cannot be converted at all does not.
    int IsValid(const std::u16string& text, bool singleByteOnly = false);
    // The check for UTF-8 job control: the UTF-16 ranges, then the single bytes of the text in the ANSI
    // code page.
    bool IsValidUnicode(const std::u16string& text);
    // Whether lead × 256 + trail lies in a "*MinMaxDb:" range; false when that list is not whole groups of
    // four.
    bool InDoubleByteRange(BYTE lead, BYTE trail) const;
    // Fills one list from the key's values (emptied first; left empty when the key cannot be read).
    void LoadList(const std::string& key, std::vector<BYTE>* list, bool byOption);

private:
    void LoadLists(bool byOption);
    bool SingleByteAllowed(BYTE value) const;
    bool DoubleByteInhibited(BYTE lead, BYTE trail) const;

    std::vector<BYTE> singleRanges_;
    std::vector<BYTE> inhibitedSingles_;
    std::vector<BYTE> doubleRanges_;
    std::vector<BYTE> unicodeRanges_;
    std::vector<BYTE> inhibitedDoubles_;
    IDeviceModelMgr* manager_ = nullptr;
    std::string feature_;
    std::string option_;
};

// Checks a text of the ANSI code page, cutting it first when the flags ask; 1 when it is acceptable, else 0
// with the reason in *error (which may be null). An empty text answers 0 with kJobStringOk. The text is
// taken up to its first zero byte.
int CheckJobStringAnsi(std::string* text, DWORD flags, int minimum, int maximum, WORD* error);
// The same for a UTF-16 text, measured in the ANSI code page; a character the code page has no form for is
// kJobStringInvalid. A cut text is written back.
int CheckJobStringW(std::u16string* text, DWORD flags, int minimum, int maximum, WORD* error);
// kJobStringMaxOnly (0x10000) when the text is made only of blanks (0x20, and the double-byte blank of the
// Japanese code page), else 0 (also for an empty text and a text that ends in a lone lead byte).
DWORD IsBlankJobString(const std::string& text, DWORD flags);
// Cuts the text to at most maximum bytes without splitting a double-byte character of the ANSI code page;
// 1, or 0 without a text.
int TruncateMbcsString(WORD maximum, std::string* text);

}  // namespace Qvpf
