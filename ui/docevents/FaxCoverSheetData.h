// FaxCoverSheetData: the cover-sheet texts that the direct-fax library fills and the handler copies into one heap
// block: this 72-byte header, whose string pointers point into the same block, followed by the strings (UTF-16,
// zero-terminated; the recipient list a multi-string ended by an empty entry; a null pointer an empty text).
// The block comes from outside code, so it is read only through ReadFaxCoverSheet, which checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Qvui {

#pragma pack(push, 8)
struct FaxCoverSheetData {
    uint32_t wanted;        // non-zero: a cover sheet is wanted
    uint8_t paperKind;      // 0 A4, 1 Letter
    uint8_t recipientKind;  // 0 none, 1 list, 2 single name
    uint8_t senderWanted;   // non-zero: a sender block is wanted
    uint8_t unused;
    const char16_t* recipientList;  // multi-string
    const char16_t* singleRecipient;
    const char16_t* message;
    const char16_t* senderLine1;
    const char16_t* senderLine2;
    const char16_t* senderLine5;  // shown after string 22551
    const char16_t* senderLine4;  // shown after string 22550
    const char16_t* senderLine3;
};
#pragma pack(pop)
static_assert(sizeof(FaxCoverSheetData) == 72);
static_assert(offsetof(FaxCoverSheetData, recipientList) == 8);
static_assert(offsetof(FaxCoverSheetData, senderLine3) == 64);

// The handler's copy: the block and its size in bytes. Not owned here.
struct FaxCoverSheetHolder {
    const FaxCoverSheetData* data = nullptr;
    size_t size = 0;
};

// The texts of a checked block, viewing into it.
struct FaxCoverSheetTexts {
    uint8_t paperKind = 0;
    uint8_t recipientKind = 0;
    bool senderWanted = false;
    std::vector<std::u16string_view> recipients;  // the list's entries
    std::u16string_view singleRecipient;
    std::u16string_view message;
    std::u16string_view sender[5];  // lines 1 to 5
};

// Whether the holder has a block whose first word asks for a cover sheet (its header fits the block).
bool FaxCoverSheetWanted(const FaxCoverSheetHolder& holder);

// The block's texts; false when the header does not fit the block, or a string pointer points outside the
// strings after the header, is not aligned, or its string (the list: its closing empty entry) does not end
// within the block.
bool ReadFaxCoverSheet(const FaxCoverSheetHolder& holder, FaxCoverSheetTexts* texts);

}  // namespace Qvui
