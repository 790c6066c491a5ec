/*
 * Packs strings end to end in a fixed buffer and finds them again by stepping from NUL to NUL.
 * EntryLength and After do the stepping, and end_ stops each walk. Additions are measured before a
 * byte is written, so a refusal leaves the list as it was. The pair class shares buffer, count and
 * cursor but steps by NextPair; its list is filled by Assign alone, and its key lookups all go
 * through FindKeyAt.
 */
#include "ui/docevents/bindings/MultiSzA.h"

#include <algorithm>
#include <cstring>

namespace Qvui {

size_t CMultiSzA::EntryLength(size_t at) const
{
    if (at >= kBufferSize) return 0;
    const void* nul = std::memchr(buffer_.data() + at, 0, kBufferSize - at);
    // Without a NUL the entry runs to the buffer's end, so After can answer kBufferSize + 1;
    // callers that keep the offset clamp it.
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - (buffer_.data() + at)) : kBufferSize - at;
}

void CMultiSzA::Clear()
{
    buffer_.fill(0);
    count_ = 0;
    cursor_ = 0;
    end_ = 0;
}

const char* CMultiSzA::Next()
{
    if (cursor_ >= end_ || buffer_[cursor_] == 0) return nullptr;
    const size_t next = std::min(After(cursor_), kBufferSize);
    // The cursor stays on the last entry, so a later call goes on to entries added since.
    if (next >= end_) return nullptr;
    cursor_ = next;
    return buffer_[next] ? buffer_.data() + next : nullptr;
}

bool CMultiSzA::Add(const char* text)
{
    if (!text || !*text) return false;
    // The entry, its NUL and the list's final NUL must fit behind what is used.
    const size_t length = strnlen(text, kBufferSize);
    // In an empty list the longest entry is 3,070 bytes: 3,070 + 2 is 3,072, and the final NUL
    // lands on the last byte.
    if (end_ + length + 2 > kBufferSize) return false;
    std::memcpy(buffer_.data() + end_, text, length + 1);
    ++count_;
    end_ += length + 1;
    buffer_[end_] = 0;
    return true;
}

bool CMultiSzA::Contains(const char* text) const
{
    if (!text) return false;
    const size_t length = strnlen(text, kBufferSize);
    for (size_t at = 0; at < end_; at = After(at))
        if (EntryLength(at) == length && std::memcmp(buffer_.data() + at, text, length) == 0) return true;
    return false;
}

bool CMultiSzA::AppendList(const char* list)
{
    if (!list) return false;
    // Measured no further than the room left: the entries and the list's final NUL must all fit.
    const size_t room = kBufferSize - end_;
    size_t bytes = 0;
    int entries = 0;
    for (;;) {
        // Tested before list[bytes] is read, so a list without its end is not followed past the
        // room.
        if (bytes >= room) return false;
        if (list[bytes] == 0) break;
        const size_t length = strnlen(list + bytes, room - bytes);
        if (bytes + length >= room) return false;
        bytes += length + 1;
        ++entries;
    }
    // The extra byte is the list's final NUL. With end_ 3, "ab", "c" give bytes 5: six are copied
    // and end_ becomes 8.
    std::memcpy(buffer_.data() + end_, list, bytes + 1);
    count_ += entries;
    end_ += bytes;
    return true;
}

const char* CMultiSzA::At(int index) const
{
    if (index < 0 || index >= count_) return nullptr;
    size_t at = 0;
    for (int i = 0; i < index && at < end_; ++i) at = After(at);
    return at < end_ ? buffer_.data() + at : nullptr;
}

void CMultiSzPairA::Assign(const char* list)
{
    Clear();
    if (!list || !*list) return;
    size_t bytes = 0;
    int entries = 0;
    while (list[bytes] != 0) {
        // Each entry with its NUL, and the list's final NUL, must fit.
        const size_t length = strnlen(list + bytes, kBufferSize - bytes);
        if (bytes + length + 2 > kBufferSize) return;
        bytes += length + 1;
        ++entries;
    }
    // The final NUL is not copied; the zeros from Clear supply it.
    std::memcpy(buffer_.data(), list, bytes);
    end_ = bytes;
    count_ = entries * (separator_ ? 2 : 1);
}

size_t CMultiSzPairA::NextPair(size_t at) const
{
    const size_t next = std::min(After(at), kBufferSize);
    // With separator 0 a pair is two entries: from 0 in "k", "v" the steps are 2, then 4.
    return separator_ ? next : std::min(After(next), kBufferSize);
}

const char* CMultiSzPairA::Next()
{
    if (cursor_ >= end_ || buffer_[cursor_] == 0) return nullptr;
    const size_t next = NextPair(cursor_);
    if (next >= end_) return nullptr;
    cursor_ = next;
    return buffer_[next] ? buffer_.data() + next : nullptr;
}

bool CMultiSzPairA::Add(const char*) { return false; }

bool CMultiSzPairA::AppendList(const char*) { return false; }

bool CMultiSzPairA::Contains(const char* key) const { return key && FindKeyAt(key) < kBufferSize; }

const char* CMultiSzPairA::At(int index) const
{
    if (index < 0 || index >= count_) return nullptr;
    size_t at = 0;
    // count_ is twice the pairs here: for "a=1", "b=2" it is 4, and index 2 walks to end_ and
    // answers null.
    for (int i = 0; i < index && at < end_; ++i) at = NextPair(at);
    return at < end_ ? buffer_.data() + at : nullptr;
}

size_t CMultiSzPairA::FindKeyAt(const char* key) const
{
    if (!key || !*key) return kBufferSize;
    const size_t length = strnlen(key, kBufferSize);
    bool keyPosition = true;
    for (size_t at = 0; at < end_; at = After(at), keyPosition = !keyPosition) {
        const size_t entry = EntryLength(at);
        // The length test keeps the comparison inside the entry. A longer entry matches only if
        // the separator follows: "User" does not find "UserID=x".
        if (entry < length || std::memcmp(buffer_.data() + at, key, length) != 0) continue;
        if (separator_ == 0) {
            // Keys stand at the even positions; the entries between them are values.
            if (keyPosition && entry == length) return at;
        } else if (entry == length || buffer_[at + length] == separator_) {
            return at;
        }
    }
    return kBufferSize;
}

const char* CMultiSzPairA::FindKey(const char* key) const { return EntryAt(FindKeyAt(key)); }

const char* CMultiSzPairA::FindValue(const char* key) const
{
    const size_t at = FindKeyAt(key);
    if (at >= kBufferSize) return nullptr;
    if (separator_ == 0) {
        const size_t value = std::min(After(at), kBufferSize);
        // A last key without a value has end_ behind it.
        return value < end_ ? buffer_.data() + value : nullptr;
    }
    const size_t length = strnlen(key, kBufferSize);
    // An entry that is the key alone has its NUL here; "key=" passes and answers an empty string,
    // not null.
    if (buffer_[at + length] != separator_) return nullptr;
    return buffer_.data() + at + length + 1;
}

}  // namespace Qvui
