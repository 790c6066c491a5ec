// The read-only view of the loaded model description through which every other part asks for
// features, options, attributes and layout entries. CDeviceDescription_PlugIn_bin navigates a
// binary image in place: entries are rows, lists are runs of rows, and every comparison checks the
// 16-bit hashes kept in the rows before the texts. Texts handed out are the image's own
// zero-terminated bytes; they live as long as the description and are never freed by callers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/settings/CriticalSection2.h"
#include "win/types.h"

namespace Qvpf {

struct DxdBinaryImage;

// One entry of the loaded description by its row number. Row 0 is no entry; a null DxdNode pointer
// stands for the top-level list.
struct DxdNode {
    uint32_t row = 0;
};

class CDeviceDescription_PlugIn {
public:
    CDeviceDescription_PlugIn() = default;
    // Runs the hooks of OnDescriptionGone.
    virtual ~CDeviceDescription_PlugIn();
    CDeviceDescription_PlugIn(const CDeviceDescription_PlugIn&) = delete;
    CDeviceDescription_PlugIn& operator=(const CDeviceDescription_PlugIn&) = delete;

    // A process-wide cache keyed by descriptions registers here what drops a description's entries when it
    // is destroyed: a description made later may be given the same address, and must not find the old one's
    // entries (texts that pointed into its image, sizes of its layout). The hook gets only the address.
    using GoneHook = void (*)(const CDeviceDescription_PlugIn* description);
    static void OnDescriptionGone(GoneHook hook);

    // Appends every entry of the parent's list with this keyword, in row order; 0.
    virtual int FindAllNodes(const DxdNode* parent, const char* keyword, std::vector<DxdNode>* out) = 0;
    // Appends every entry of the parent's list with its keyword (the description's own text), in row order;
    // 0. One pass over the list, for callers that sort its entries by many keywords at once.
    virtual int EnumEntries(const DxdNode* parent, std::vector<std::pair<DxdNode, const char*>>* out) = 0;
    // Appends a copy of the value of every matching entry (keyword equal, or beginning with it when
    // prefix is set); 0.
    virtual int EnumValueList(const DxdNode* parent, std::vector<std::string>* out, const char* keyword,
                              bool prefix) = 0;
    // The values of the matching entries as a null-terminated array owned by the description, and
    // their count. E_FAIL for a null keyword; an empty array and S_OK when nothing matches.
    virtual HRESULT EnumValues(const DxdNode* parent, const char* const** values, DWORD* count, const char* keyword,
                               bool prefix) = 0;
    // The entry's first-child row (non-zero when it has a block); 1 for a null node; 0 for row 0.
    virtual DWORD IsValidNode(const DxdNode* node) = 0;
    // The first entry with this keyword and value; "*Feature:" is found among the top-level
    // features whatever the parent. E_FAIL for null arguments or an unknown feature, E_INVALIDARG
    // for an empty keyword or when nothing matches.
    virtual HRESULT FindNode(const DxdNode* parent, DxdNode* out, const char* keyword, const char* value) = 0;
    // The (index + 1)-th entry with this keyword. E_FAIL for null arguments, E_INVALIDARG for an
    // empty keyword or too few matches.
    virtual HRESULT GetChildNode(const DxdNode* parent, DxdNode* out, const char* keyword, DWORD index) = 0;
    virtual const char* GetValueByIndex(DWORD row) = 0;
    virtual const char* GetNodeValue(const DxdNode* node) = 0;
    // The value and its size with the terminating zero; nothing for a null node; always 0.
    virtual int GetNodeValue(const DxdNode* node, const char** value, DWORD* size) = 0;
    // The value of the (index + 1)-th entry with this keyword and its size with the zero.
    virtual HRESULT GetAttribute(const DxdNode* parent, const char** value, DWORD* size, const char* keyword,
                                 DWORD index) = 0;
    // Cuts a value list at '(' ',' ')' into items trimmed of blanks and line feeds; false for null.
    virtual bool SplitValueList(const char* text, std::vector<std::string>* out);
    virtual void SetHash(uint32_t hash) { hash_ = hash; }
    virtual uint32_t GetHash() { return hash_; }
    // Keeps the path's folder (up to and including its last '\'); a path without one changes nothing.
    virtual void SetSourcePath(const std::u16string& path);
    virtual std::u16string GetSourceFolder() { return folder_; }

private:
    std::u16string folder_;
    uint32_t hash_ = 0;
};

class CDeviceDescription_PlugIn_bin : public CDeviceDescription_PlugIn {
public:
    // Takes ownership of the image.
    explicit CDeviceDescription_PlugIn_bin(DxdBinaryImage* image);
    ~CDeviceDescription_PlugIn_bin() override;

    int FindAllNodes(const DxdNode* parent, const char* keyword, std::vector<DxdNode>* out) override;
    int EnumEntries(const DxdNode* parent, std::vector<std::pair<DxdNode, const char*>>* out) override;
    int EnumValueList(const DxdNode* parent, std::vector<std::string>* out, const char* keyword,
                      bool prefix) override;
    HRESULT EnumValues(const DxdNode* parent, const char* const** values, DWORD* count, const char* keyword,
                       bool prefix) override;
    DWORD IsValidNode(const DxdNode* node) override;
    HRESULT FindNode(const DxdNode* parent, DxdNode* out, const char* keyword, const char* value) override;
    HRESULT GetChildNode(const DxdNode* parent, DxdNode* out, const char* keyword, DWORD index) override;
    const char* GetValueByIndex(DWORD row) override;
    const char* GetNodeValue(const DxdNode* node) override;
    int GetNodeValue(const DxdNode* node, const char** value, DWORD* size) override;
    HRESULT GetAttribute(const DxdNode* parent, const char** value, DWORD* size, const char* keyword,
                         DWORD index) override;

    // The number of matching entries; with out given and matches found, a new array of their
    // values ending with null, which the caller owns (delete[]).
    virtual DWORD CountMatches(const DxdNode* parent, const char*** out, const char* keyword, bool prefix);
    virtual bool GetRoot(DxdNode* out);
    virtual bool GetFirstChild(const DxdNode* parent, DxdNode* out);

    const DxdBinaryImage* GetImage() const { return image_; }

private:
    // The first row of the parent's list, 0 when it has none.
    uint32_t FirstRow(const DxdNode* parent) const;
    bool Matches(uint32_t row, const char* keyword, uint16_t hash, bool prefix) const;

    // The first entry of a keyword in a list, by the list's parent row (kTopList for the top-level list) and the
    // keyword; row 0 when the list has none. The image never changes, so an answer holds for the description's
    // life. Attribute reads ask the same few keywords of the same entries over and over; the walk along the list
    // costs far more than this lookup. Bounded by kMaxChildLookups entries, after which further lists are walked
    // each time. Kept under a lock of its own: the image itself needs none.
    static constexpr uint32_t kTopList = UINT32_MAX;
    struct ChildLookup {
        uint32_t list;
        std::string_view keyword;
    };
    struct ChildKey {
        uint32_t list;
        std::string keyword;
    };
    struct ChildLookupHash {
        using is_transparent = void;
        size_t operator()(const ChildLookup& k) const noexcept
        {
            return std::hash<std::string_view>()(k.keyword) ^ (size_t{k.list} * 0x9E3779B97F4A7C15ull);
        }
        size_t operator()(const ChildKey& k) const noexcept { return (*this)(ChildLookup{k.list, k.keyword}); }
    };
    struct ChildLookupEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept
        {
            return a.list == b.list && std::string_view(a.keyword) == std::string_view(b.keyword);
        }
    };
    static constexpr size_t kMaxChildLookups = 1 << 15;

    // The entry of a keyword and value in a list (an option by its name), by the list's first row, the keyword
    // and the value; row 0 when the list has none. Exact for the same reason; bounded by kMaxNodeLookups
    // entries, and only values up to kMaxRememberedValue bytes are kept, so names from outside cannot make it
    // large: other lookups walk the list each time.
    struct NodeLookup {
        uint32_t first;
        std::string_view keyword;
        std::string_view value;
    };
    struct NodeKey {
        uint32_t first;
        std::string keyword;
        std::string value;
    };
    struct NodeLookupHash {
        using is_transparent = void;
        size_t operator()(const NodeLookup& k) const noexcept
        {
            const size_t value = std::hash<std::string_view>()(k.value);
            return value ^ (std::hash<std::string_view>()(k.keyword) * 31) ^
                   (size_t{k.first} * 0x9E3779B97F4A7C15ull);
        }
        size_t operator()(const NodeKey& k) const noexcept
        {
            return (*this)(NodeLookup{k.first, k.keyword, k.value});
        }
    };
    struct NodeLookupEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept
        {
            return a.first == b.first && std::string_view(a.value) == std::string_view(b.value) &&
                   std::string_view(a.keyword) == std::string_view(b.keyword);
        }
    };
    static constexpr size_t kMaxNodeLookups = 1 << 15;
    static constexpr size_t kMaxRememberedValue = 128;

    DxdBinaryImage* image_;
    std::mutex childLock_;
    std::unordered_map<ChildKey, uint32_t, ChildLookupHash, ChildLookupEqual> firstChildren_;
    std::unordered_map<NodeKey, uint32_t, NodeLookupHash, NodeLookupEqual> namedNodes_;
    std::map<std::string, std::pair<std::unique_ptr<const char*[]>, DWORD>> valueLists_;
    std::unordered_map<std::string, uint32_t> features_;
    bool featuresBuilt_ = false;
    CCriticalSection2 lock_;
};

// A length in tenths of a millimetre as points, rounded half up and keeping its sign.
int32_t TenthMmToPoints(int32_t tenthMm);

}  // namespace Qvpf
