#include "render/job/CoverText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "render/items/DdmItemTable.h"
#include "render/items/DdmItems.h"
#include "render/job/PageControl.h"
#include "render/stream/PdlOperatorLayer.h"
#include "win/text.h"

namespace Qvrend {

namespace {

constexpr DdmId kItemResourceFile = 1830;
// The item's text buffer holds 258 bytes.
constexpr size_t kResourceItemChars = 129;

// A cursor over a caller buffer whose size was checked before: numbers go out most significant byte first.
class BlockWriter {
public:
    explicit BlockWriter(uint8_t* out) : p_(out) {}
    BlockWriter& U8(uint32_t v)
    {
        *p_++ = static_cast<uint8_t>(v);
        return *this;
    }
    BlockWriter& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    BlockWriter& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    BlockWriter& F32(float v) { return U32(PdlFloatBits(v)); }
    BlockWriter& Bytes(const void* data, size_t n)
    {
        if (n) std::memcpy(p_, data, n);
        p_ += n;
        return *this;
    }

private:
    uint8_t* p_;
};

}  // namespace

bool GetResourceFileBaseName(RenderPdev* pdev, char16_t name[256])
{
    if (!pdev || !name) return false;
    name[0] = u'\0';
    const auto value = GetDdmValue(pdev, kItemResourceFile, kDdmText, 8);
    if (value == kDdmNotSet || value == 0) return false;
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value));
    // The item holds at most 129 characters; a text without a terminator there is cut.
    const std::u16string_view full(text, std::find(text, text + kResourceItemChars, u'\0') - text);
    std::u16string_view file = full.substr(full.find_last_of(u"\\/:") + 1);
    const size_t dot = file.rfind(u'.');
    if (dot != std::u16string_view::npos) file = file.substr(0, dot);
    if (file.empty()) return false;
    file = file.substr(0, 255);
    std::copy(file.begin(), file.end(), name);
    name[file.size()] = u'\0';
    return true;
}

int WriteResourceCallOperator(uint8_t* out, uint16_t length, const char* name, const float matrix[6],
                              uint8_t placement)
{
    if (length > kMaxResourceNameBytes) return -1;
    BlockWriter w(out);
    w.U16(kOpResourceCall).U16(length).Bytes(name, length);
    for (int i = 0; i < 6; ++i) w.F32(matrix[i]);
    w.U8(placement);
    return length + 29;
}

int BuildResourceCallOperator(RenderPdev* pdev, uint8_t* out, size_t capacity)
{
    if (!pdev || !out) return -1;
    char16_t name[256];
    if (!GetResourceFileBaseName(pdev, name)) return 0;
    // A name the 256 bytes cannot hold is refused rather than cut, which could split a double-byte character.
    char ansi[kMaxResourceNameBytes];
    const int length = WideCharToMultiByte(GetACP(), 0, reinterpret_cast<LPCWSTR>(name),
                                           static_cast<int>(std::char_traits<char16_t>::length(name)), ansi,
                                           static_cast<int>(sizeof ansi), nullptr, nullptr);
    if (length <= 0 || static_cast<size_t>(length) + 29 > capacity) return -1;
    static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    return WriteResourceCallOperator(out, static_cast<uint16_t>(length), ansi, kIdentity, 0);
}

int BuildPointTransform(const float page[6], float out[6], uint16_t resolutionX, uint16_t resolutionY, float q,
                        float r, float s)
{
    if (!page || !out || resolutionX == 0 || resolutionY == 0) return -1;
    const float scale[6] = {72.0f / resolutionX, 0, 0, 72.0f / resolutionY, 0, 0};
    const float mirror[6] = {1, 0, 0, -1, 0, q};
    const float move[6] = {1, 0, 0, 1, r, s};
    float ms[6], fms[6];
    MultiplyMatrix(ms, page, scale);
    MultiplyMatrix(fms, mirror, ms);
    MultiplyMatrix(out, move, fms);
    return 0;
}

}  // namespace Qvrend
