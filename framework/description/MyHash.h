// The running 32-bit hash over the directory entries of a description's source files: it decides
// whether a cache file still belongs to the sources.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvpf {

class CMyHash {
public:
    virtual ~CMyHash() = default;
    virtual uint32_t GetValue() const { return value_; }
    // value = value * 137 + b, modulo 2^32.
    virtual void AddByte(BYTE b) { value_ = value_ * 137u + b; }
    // Low byte first.
    virtual void AddWord(WORD w)
    {
        AddByte(static_cast<BYTE>(w & 0xFF));
        AddByte(static_cast<BYTE>(w >> 8));
    }
    // Least significant byte first.
    virtual void AddDword(DWORD d)
    {
        for (int i = 0; i < 4; ++i) AddByte(static_cast<BYTE>(d >> (8 * i)));
    }
    // Every UTF-16 unit up to the first zero.
    virtual void AddWideString(const std::u16string& text)
    {
        for (char16_t c : text) {
            if (c == 0) break;
            AddWord(static_cast<WORD>(c));
        }
    }

private:
    uint32_t value_ = 0;
};

}  // namespace Qvpf
