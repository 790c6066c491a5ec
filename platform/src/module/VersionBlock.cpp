#include "module/VersionBlock.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "qvplatform/Platform.h"
#include "text/CodePages.h"
#include "win/version.h"

namespace qvp::version {

namespace {

// wType of a node: binary data, or text counted in characters.
constexpr WORD kBinary = 0, kText = 1;
constexpr size_t kNodeHeader = 6;  // wLength, wValueLength, wType

void PutWord(std::vector<uint8_t>& b, WORD v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void PutText(std::vector<uint8_t>& b, std::u16string_view text)
{
    for (char16_t c : text) PutWord(b, c);
    PutWord(b, 0);
}

// Nodes, and the values after their keys, start on 32-bit boundaries of the block.
void Align(std::vector<uint8_t>& b) { b.resize((b.size() + 3) & ~size_t(3), 0); }
size_t Aligned(size_t at) { return (at + 3) & ~size_t(3); }

// Starts a node: its header (wLength filled in by Close), key and padding; answers where it starts.
size_t Open(std::vector<uint8_t>& b, WORD valueLength, WORD type, std::u16string_view key)
{
    Align(b);
    const size_t start = b.size();
    PutWord(b, 0);
    PutWord(b, valueLength);
    PutWord(b, type);
    PutText(b, key);
    Align(b);
    return start;
}

// The node's length is what was written since it started, its children with the padding between them; the whole
// block's size is checked before it is handed out, so no length of a block handed out is cut.
void Close(std::vector<uint8_t>& b, size_t start)
{
    const size_t length = std::min(b.size() - start, kMostBlockBytes);
    b[start] = uint8_t(length);
    b[start + 1] = uint8_t(length >> 8);
}

// The leading numbers of a version text ("1.2.3.4", also "1, 2, 3, 4") as VS_FIXEDFILEINFO's pair of DWORDs; parts
// that are missing, or after a part that is no number up to 65535, are 0.
std::pair<DWORD, DWORD> VersionNumbers(std::u16string_view text)
{
    DWORD parts[4] = {0, 0, 0, 0};
    size_t i = 0;
    for (DWORD& part : parts) {
        uint32_t v = 0;
        size_t j = i;
        while (j < text.size() && text[j] >= u'0' && text[j] <= u'9' && v <= 0xFFFF) v = v * 10 + (text[j++] - u'0');
        if (j == i || v > 0xFFFF) break;
        part = v;
        if (j >= text.size() || (text[j] != u'.' && text[j] != u',')) break;
        for (i = j + 1; i < text.size() && text[i] == u' ';) ++i;
    }
    return {(parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]};
}

const std::u16string* Text(const VersionTexts& texts, std::u16string_view name)
{
    for (const auto& [key, value] : texts.strings)
        if (key == name) return &value;
    return nullptr;
}

// The table's key: language and code page as eight hexadecimal digits, as Windows names it.
std::u16string TableKey(WORD language, WORD codePage)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    const DWORD both = (DWORD(language) << 16) | codePage;
    std::u16string key(8, u'0');
    for (int i = 0; i < 8; ++i) key[size_t(i)] = kDigits[(both >> (28 - 4 * i)) & 0xF];
    return key;
}

WORD ReadWord(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }

// One node of a block: where it starts and ends, its key, and where its value and children lie.
struct Node {
    size_t at = 0, end = 0;
    std::u16string key;
    size_t valueAt = 0;
    WORD valueLength = 0;  // as the node states it (characters for text)
    size_t childrenAt = 0;
};

// Reads the node at `at`, which must lie within [at, limit); false when it does not.
bool ReadNode(const BYTE* b, size_t at, size_t limit, Node* n)
{
    if (at + kNodeHeader > limit) return false;
    const size_t length = ReadWord(b + at);
    if (length < kNodeHeader || length > limit - at) return false;
    n->at = at;
    n->end = at + length;
    n->valueLength = ReadWord(b + at + 2);
    const WORD type = ReadWord(b + at + 4);
    n->key.clear();
    size_t k = at + kNodeHeader;
    for (;;) {
        if (k + 2 > n->end) return false;
        const char16_t c = ReadWord(b + k);
        k += 2;
        if (!c) break;
        n->key.push_back(c);
    }
    n->valueAt = std::min(Aligned(k), n->end);
    const size_t valueBytes = type == kText ? size_t(n->valueLength) * 2 : n->valueLength;
    if (valueBytes > n->end - n->valueAt) return false;
    n->childrenAt = std::min(Aligned(n->valueAt + valueBytes), n->end);
    return true;
}

}  // namespace

bool WriteBlock(const VersionTexts& texts, std::vector<uint8_t>* block, std::string* why)
{
    std::vector<uint8_t> b;
    const size_t root = Open(b, sizeof(VS_FIXEDFILEINFO), kBinary, u"VS_VERSION_INFO");
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    if (const std::u16string* file = Text(texts, u"FileVersion"))
        std::tie(fixed.dwFileVersionMS, fixed.dwFileVersionLS) = VersionNumbers(*file);
    if (const std::u16string* product = Text(texts, u"ProductVersion"))
        std::tie(fixed.dwProductVersionMS, fixed.dwProductVersionLS) = VersionNumbers(*product);
    fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    fixed.dwFileOS = VOS_NT_WINDOWS32;
    fixed.dwFileType = VFT_DLL;
    const size_t at = b.size();
    b.resize(at + sizeof fixed);
    std::memcpy(b.data() + at, &fixed, sizeof fixed);

    const size_t strings = Open(b, 0, kText, u"StringFileInfo");
    const size_t table = Open(b, 0, kText, TableKey(texts.language, texts.codePage));
    for (const auto& [name, value] : texts.strings) {
        if (value.size() + 1 > 0xFFFF) {
            *why = "the version text \"" + ToUtf8(name) + "\" is too long";
            return false;
        }
        const size_t s = Open(b, WORD(value.size() + 1), kText, name);
        PutText(b, value);
        Close(b, s);
    }
    Close(b, table);
    Close(b, strings);

    const size_t vars = Open(b, 0, kText, u"VarFileInfo");
    const size_t translation = Open(b, 4, kBinary, u"Translation");
    PutWord(b, texts.language);
    PutWord(b, texts.codePage);
    Close(b, translation);
    Close(b, vars);
    Close(b, root);
    if (b.size() > kMostBlockBytes) {
        *why = "the version information takes " + std::to_string(b.size()) + " bytes, more than the 65535 of a block";
        return false;
    }
    *block = std::move(b);
    return true;
}

bool FindValue(const BYTE* block, size_t size, std::u16string_view path, const void** value, UINT* length)
{
    Node node;
    if (!block || !ReadNode(block, 0, size, &node)) return false;
    // Each name of the path is a child of the node before it.
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == u'\\') {
            ++i;
            continue;
        }
        const size_t cut = std::min(path.find(u'\\', i), path.size());
        const std::u16string_view name = path.substr(i, cut - i);
        i = cut;
        bool found = false;
        Node child;
        for (size_t at = node.childrenAt; at < node.end; at = Aligned(child.end)) {
            if (!ReadNode(block, at, node.end, &child)) break;
            if (text::EqualsNoCase(child.key, name)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
        node = std::move(child);
    }
    *value = block + node.valueAt;
    *length = node.valueLength;
    return true;
}

}  // namespace qvp::version
