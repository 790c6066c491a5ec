// Lists of narrow strings kept in one fixed 3,072-byte buffer: each entry with its terminating NUL, one after
// the other, the list ended by an empty entry. CMultiSzA is a plain list; CMultiSzPairA a list of key and value
// pairs, either one entry "key<separator>value" per pair or, with separator 0, keys and values as alternate
// entries. The document events read the answers of outside components (the authentication prompt's "UserID",
// "Password", "AccountID" and "Domain") through them.
//
// Every operation stays inside the buffer, whatever the entries hold. Entries are answered as pointers into the
// object's own buffer, valid until the list changes or the object goes. Lists that do not fit are refused whole;
// nothing is cut.
#pragma once

#include <array>
#include <cstddef>

namespace Qvui {

class CMultiSzA {
public:
    static constexpr size_t kBufferSize = 3072;

    CMultiSzA() = default;
    virtual ~CMultiSzA() = default;

    // The entry after the cursor, which moves there; null when the cursor's entry is empty or is the last one.
    // The cursor starts on the first entry, so the first call answers the second entry.
    virtual const char* Next();
    // Appends one entry; false for a null or empty string, or when it does not fit with the list's end.
    virtual bool Add(const char* text);
    // Whether an entry equals the text exactly; false for null.
    virtual bool Contains(const char* text) const;
    // Appends the entries of a list ended by an empty entry; false for null or when they do not all fit.
    virtual bool AppendList(const char* list);
    // The entry at the index (0 is the first); null for an index below 0 or not below the count.
    virtual const char* At(int index) const;

    int Count() const { return count_; }
    // The bytes in use before the list's final NUL.
    size_t Used() const { return end_; }
    // The buffer as it stands, for callers that hand the list on whole.
    const char* Data() const { return buffer_.data(); }

protected:
    // The length of the entry at the offset, never reading past the buffer (an entry that runs to the buffer's
    // end stops there).
    size_t EntryLength(size_t at) const;
    // The offset of the entry after the one at the offset (may be the buffer's size).
    size_t After(size_t at) const { return at + EntryLength(at) + 1; }
    const char* EntryAt(size_t at) const { return at < kBufferSize ? buffer_.data() + at : nullptr; }
    void Clear();

    std::array<char, kBufferSize> buffer_{};
    int count_ = 0;
    size_t cursor_ = 0;  // offset of the current entry
    size_t end_ = 0;     // offset of the list's final NUL
};

class CMultiSzPairA : public CMultiSzA {
public:
    // With separator 0 keys and values are alternate entries; otherwise each entry is key, separator, value.
    explicit CMultiSzPairA(char separator) : separator_(separator) {}

    // Replaces the list by a copy of a list ended by an empty entry. The count counts keys and values apart in
    // both layouts. A null or empty list, or one that does not fit, leaves the list empty.
    void Assign(const char* list);

    // The next key after the cursor's, which moves there; null at the last pair.
    const char* Next() override;
    // Pairs come only whole, through Assign.
    bool Add(const char* text) override;
    // Whether a pair has the key.
    bool Contains(const char* key) const override;
    bool AppendList(const char* list) override;
    // The pair at the index (0 is the first); null for an index that names no pair, which includes every index
    // from the number of pairs up to the count.
    const char* At(int index) const override;
    // The entry of the first pair whose key is the key (the key's bytes followed by the separator or by the
    // entry's end); null when none has it. Only keys are compared: a value that equals a key never answers.
    virtual const char* FindKey(const char* key) const;

    // The value of the first pair with the key; null when no pair has the key or the pair has no value.
    const char* FindValue(const char* key) const;

    char Separator() const { return separator_; }

private:
    // The offset of the first pair whose key is the key, or kBufferSize.
    size_t FindKeyAt(const char* key) const;
    // The offset of the pair after the one at the offset.
    size_t NextPair(size_t at) const;

    char separator_;
};

}  // namespace Qvui
