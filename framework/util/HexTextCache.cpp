/*
 * Decodes hexadecimal text to bytes and remembers the last good long text of a feature, so that an
 * unchanged one is only compared and copied. The lock is held for the lookup with its copy and
 * again for storing, but not while decoding.
 */
#include "framework/util/HexTextCache.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "framework/util/TextConversion.h"

namespace Qvpf {

HRESULT CHexTextCache::Decode(const char* feature, const char* text, BYTE* buffer, DWORD* count)
{
    if (!count || !text) return E_FAIL;
    const size_t length = std::strlen(text);
    if (!feature || length < kMinLength) return HexTextToBytes(text, length, buffer, count);
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = entries_.find(std::string_view(feature));
        if (it != entries_.end() && it->second.text.size() == length &&
            std::memcmp(it->second.text.data(), text, length) == 0)
            return CopyDecodedBytes(it->second.bytes.data(), it->second.bytes.size(), buffer, count);
    }
    // Decoded into a buffer of exactly the size a good text gives, so only a bad text fails here.
    Entry entry{std::string(text, length), std::vector<BYTE>((length + 1) / 2)};
    DWORD size = static_cast<DWORD>(entry.bytes.size());
    if (HRESULT hr = HexTextToBytes(text, length, entry.bytes.data(), &size); FAILED(hr)) return hr;
    // The result is returned only after storing, so a text that decoded well is kept even when
    // this copy fails.
    const HRESULT hr = CopyDecodedBytes(entry.bytes.data(), entry.bytes.size(), buffer, count);
    std::lock_guard<std::mutex> hold(lock_);
    // Looked up again, since another thread may have changed the map while the lock was free.
    auto it = entries_.find(std::string_view(feature));
    if (it == entries_.end()) {
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entries_.emplace(feature, std::move(entry));
    } else {
        it->second = std::move(entry);
    }
    return hr;
}

}  // namespace Qvpf
