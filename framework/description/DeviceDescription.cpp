/*
 * Answers queries on a printer description by walking runs of rows in an image that never changes,
 * each run ending at a row whose keyword index is 0. FirstRow turns a parent into the start of its
 * run, and the searches compare rows from there. Found rows and value arrays are remembered in
 * maps: childLock_ guards the first-child map, lock_ the others. When a description is destroyed,
 * registered hooks let caches elsewhere drop what they keep under its address.
 */
#include "framework/description/DeviceDescription.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "framework/description/DxdBinaryImage.h"
#include "win/error.h"

namespace Qvpf {

namespace {

using Lock = CCriticalSection2::CLock;

// Shared answer for "no matches": callers that loop to the terminating null need no special case,
// and nothing is allocated.
const char* const kEmptyList[1] = {nullptr};
constexpr char kFeatureKeyword[] = "*Feature:";

// A tab or carriage return is not blank here and stays part of an item.
bool IsBlank(char c) { return c == ' ' || c == '\n'; }
bool IsSeparator(char c) { return c == '(' || c == ',' || c == ')'; }

}  // namespace

// CDeviceDescription_PlugIn ----------------------------------------------------------------------

namespace {

// A fixed table of plain function pointers, constant-initialised and trivially destroyed: descriptions may
// end during the process's exit, after the module's other statics are gone, and a module that is unloaded
// leaves nothing of it on the heap.
struct GoneHooks {
    static constexpr size_t kMaxHooks = 16;
    std::mutex lock;
    std::array<CDeviceDescription_PlugIn::GoneHook, kMaxHooks> hooks{};
    size_t count = 0;
};

GoneHooks& Hooks()
{
    static GoneHooks hooks;
    return hooks;
}

}  // namespace

// A derived destructor has already run by now and the binary variant's image is released, so a
// hook may use the address as a key but must not call into the description.
CDeviceDescription_PlugIn::~CDeviceDescription_PlugIn()
{
    GoneHooks& gone = Hooks();
    std::array<GoneHook, GoneHooks::kMaxHooks> hooks{};
    size_t count = 0;
    {
        // The table is copied so that the hooks run without the lock. The mutex is not recursive:
        // a hook that destroyed another description would otherwise deadlock.
        std::lock_guard<std::mutex> hold(gone.lock);
        hooks = gone.hooks;
        count = gone.count;
    }
    for (size_t i = 0; i < count; ++i) hooks[i](this);
}

void CDeviceDescription_PlugIn::OnDescriptionGone(GoneHook hook)
{
    GoneHooks& gone = Hooks();
    std::lock_guard<std::mutex> hold(gone.lock);
    // The caches that register are a handful, each once; one more would be a fault of the build.
    if (!hook || gone.count == GoneHooks::kMaxHooks) std::abort();
    gone.hooks[gone.count++] = hook;
}

// Items are appended, so earlier contents of out remain. In "A, B" the first round has a = 0, c =
// 1, d = 0 and gives "A"; the next starts at 2, skips the blank to a = 3, runs to the end with c =
// 4, d = 3 and gives "B". A blank remainder adds no item.
bool CDeviceDescription_PlugIn::SplitValueList(const char* text, std::vector<std::string>* out)
{
    if (!text || !out) return false;
    const size_t length = std::strlen(text);
    size_t i = 0;
    while (i < length) {
        size_t a = i;
        while (a < length && IsBlank(text[a])) ++a;
        if (a >= length) break;
        size_t c = a;
        while (c < length && !IsSeparator(text[c])) ++c;
        // d: the last non-blank before c; with c at 0 the whole text is searched from its end.
        size_t limit = c == 0 ? length : c;
        size_t d = limit;  // none found
        for (size_t k = limit; k-- > 0;) {
            if (!IsBlank(text[k])) {
                d = k;
                break;
            }
        }
        if (d == limit || a > d) d = c;
        if (d >= length) d = length - 1;
        out->emplace_back(text + a, d - a + 1);
        i = c + 1;
    }
    return true;
}

void CDeviceDescription_PlugIn::SetSourcePath(const std::u16string& path)
{
    size_t slash = path.rfind(u'\\');
    if (slash != std::u16string::npos) folder_ = path.substr(0, slash + 1);
}

// CDeviceDescription_PlugIn_bin ------------------------------------------------------------------

CDeviceDescription_PlugIn_bin::CDeviceDescription_PlugIn_bin(DxdBinaryImage* image) : image_(image) {}

CDeviceDescription_PlugIn_bin::~CDeviceDescription_PlugIn_bin() { ReleaseBinaryImage(image_); }

// Returns 0 for "no list", which callers test before reading a row. The top-level list starts at
// row 1 because the builder lays it out first, directly after row 0.
uint32_t CDeviceDescription_PlugIn_bin::FirstRow(const DxdNode* parent) const
{
    if (!image_ || image_->GetRowCount() < 2) return 0;  // the empty image has no lists
    if (!parent) return 1;
    // Row 0 keeps the table's row count where other rows keep their child row, so that field must
    // not be followed as a list.
    if (parent->row == 0) return 0;
    return image_->ChildRow(parent->row);
}

bool CDeviceDescription_PlugIn_bin::Matches(uint32_t row, const char* keyword, uint16_t hash, bool prefix) const
{
    // The hash covers the whole keyword and says nothing about a beginning, so prefix matching
    // compares text alone: "*Opt" finds "*Option:". For equality the text is still compared after
    // the hash, since different texts can share 16 bits.
    if (prefix) return std::strncmp(image_->Keyword(row), keyword, std::strlen(keyword)) == 0;
    // The row's hash rules out most rows before their text is looked up.
    return image_->KeywordHash(row) == hash && std::strcmp(image_->Keyword(row), keyword) == 0;
}

int CDeviceDescription_PlugIn_bin::FindAllNodes(const DxdNode* parent, const char* keyword, std::vector<DxdNode>* out)
{
    Lock lock(lock_);
    if (!keyword || !out) return 0;
    const uint16_t hash = DxdTextHash(keyword);
    uint32_t row = FirstRow(parent);
    for (; row && image_->KeywordIndex(row); ++row) {
        if (Matches(row, keyword, hash, false)) out->push_back(DxdNode{row});
    }
    return 0;
}

int CDeviceDescription_PlugIn_bin::EnumEntries(const DxdNode* parent,
                                               std::vector<std::pair<DxdNode, const char*>>* out)
{
    Lock lock(lock_);
    if (!out) return 0;
    for (uint32_t row = FirstRow(parent); row && image_->KeywordIndex(row); ++row)
        out->emplace_back(DxdNode{row}, image_->Keyword(row));
    return 0;
}

int CDeviceDescription_PlugIn_bin::EnumValueList(const DxdNode* parent, std::vector<std::string>* out,
                                                 const char* keyword, bool prefix)
{
    Lock lock(lock_);
    if (!keyword || !out) return 0;
    const uint16_t hash = DxdTextHash(keyword);
    uint32_t row = FirstRow(parent);
    for (; row && image_->KeywordIndex(row); ++row) {
        if (Matches(row, keyword, hash, prefix)) out->emplace_back(image_->Value(row));
    }
    return 0;
}

HRESULT CDeviceDescription_PlugIn_bin::EnumValues(const DxdNode* parent, const char* const** values, DWORD* count,
                                                  const char* keyword, bool prefix)
{
    if (!keyword) return E_FAIL;
    if (!values || !count) return E_POINTER;
    Lock lock(lock_);
    const uint32_t first = FirstRow(parent);
    if (first == 0) {
        *values = kEmptyList;
        *count = 0;
        return S_OK;
    }
    // The key holds all that decides the answer. For a list starting at row 12, "*Option:" gives
    // "12%%*Option:", and with prefix "12%%*Option:%%true", so exact and prefix results stay
    // apart.
    std::string key = std::to_string(first) + "%%" + keyword;
    if (prefix) key += "%%true";
    auto found = valueLists_.find(key);
    if (found != valueLists_.end()) {
        *values = found->second.first.get();
        *count = found->second.second;
        return S_OK;
    }
    const char** array = nullptr;
    DWORD n = CountMatches(parent, &array, keyword, prefix);
    // Empty results are not stored, and CountMatches leaves array null in this case.
    if (n == 0) {
        *values = kEmptyList;
        *count = 0;
        return S_OK;
    }
    // The entry owns the array and is never replaced or erased, so pointers handed out hold until
    // the description is destroyed.
    auto& entry = valueLists_[key];
    entry.first.reset(array);
    entry.second = n;
    *values = array;
    *count = n;
    return S_OK;
}

DWORD CDeviceDescription_PlugIn_bin::IsValidNode(const DxdNode* node)
{
    if (!node) return 1;
    if (node->row == 0) return 0;
    return image_->ChildRow(node->row);
}

HRESULT CDeviceDescription_PlugIn_bin::FindNode(const DxdNode* parent, DxdNode* out, const char* keyword,
                                                const char* value)
{
    if (!out || !keyword || !value) return E_FAIL;
    if (!*keyword) return E_INVALIDARG;
    Lock lock(lock_);
    const uint16_t keywordHash = DxdTextHash(keyword);
    if (std::strcmp(keyword, kFeatureKeyword) == 0) {
        // The index is built on the first feature request. emplace ignores a name already present,
        // so of two features with the same name the earlier row wins, as in a walk from the top.
        if (!featuresBuilt_) {
            for (uint32_t row = FirstRow(nullptr); row && image_->KeywordIndex(row); ++row) {
                if (Matches(row, kFeatureKeyword, keywordHash, false)) features_.emplace(image_->Value(row), row);
            }
            featuresBuilt_ = true;
        }
        auto found = features_.find(value);
        if (found == features_.end()) return E_FAIL;
        out->row = found->second;
        return S_OK;
    }
    const uint32_t first = FirstRow(parent);
    const std::string_view wanted(value);
    // A parent without a list is answered at once by the empty loop below, so it takes no space in
    // the map.
    const bool remember = first && wanted.size() <= kMaxRememberedValue;
    if (remember) {
        auto known = namedNodes_.find(NodeLookup{first, keyword, wanted});
        if (known != namedNodes_.end()) {
            // Row 0 records an earlier walk that found nothing; it returns the same error as that
            // walk, and out stays untouched.
            if (known->second == 0) return E_INVALIDARG;
            out->row = known->second;
            return S_OK;
        }
    }
    const uint16_t valueHash = DxdTextHash(value);
    uint32_t found = 0;
    for (uint32_t row = first; row && image_->KeywordIndex(row); ++row) {
        if (image_->ValueHash(row) == valueHash && image_->KeywordHash(row) == keywordHash &&
            std::strcmp(image_->Value(row), value) == 0 && std::strcmp(image_->Keyword(row), keyword) == 0) {
            found = row;
            break;
        }
    }
    // Misses are stored too, as row 0. A full map takes no more entries but keeps answering from
    // those it has.
    if (remember && namedNodes_.size() < kMaxNodeLookups)
        namedNodes_.emplace(NodeKey{first, keyword, std::string(wanted)}, found);
    if (!found) return E_INVALIDARG;
    out->row = found;
    return S_OK;
}

HRESULT CDeviceDescription_PlugIn_bin::GetChildNode(const DxdNode* parent, DxdNode* out, const char* keyword,
                                                    DWORD index)
{
    if (!out || !keyword) return E_FAIL;
    if (!*keyword) return E_INVALIDARG;
    // The list of row 0 is empty, so only real parents are remembered.
    const uint32_t list = parent ? parent->row : kTopList;
    if (index == 0 && list) {
        // GetAttribute arrives here holding lock_, so the order is lock_ before childLock_; taking
        // lock_ inside this block could deadlock.
        std::lock_guard<std::mutex> hold(childLock_);
        auto known = firstChildren_.find(ChildLookup{list, keyword});
        if (known != firstChildren_.end()) {
            if (known->second == 0) return E_INVALIDARG;
            out->row = known->second;
            return S_OK;
        }
    }
    // The walk runs without childLock_. Two threads may both miss and walk the same list, but they
    // find the same row, and the second emplace changes nothing.
    const uint32_t first = FirstRow(parent);
    const uint16_t hash = DxdTextHash(keyword);
    DWORD seen = 0;
    uint32_t found = 0;
    for (uint32_t row = first; row && image_->KeywordIndex(row); ++row) {
        if (!Matches(row, keyword, hash, false)) continue;
        // seen counts matches only. With matches at rows 7, 9 and 12, index 1 passes row 7 at seen
        // = 0 and stops at row 9.
        if (seen++ == index) {
            found = row;
            break;
        }
    }
    if (index == 0 && first) {
        std::lock_guard<std::mutex> hold(childLock_);
        if (firstChildren_.size() < kMaxChildLookups) firstChildren_.emplace(ChildKey{list, keyword}, found);
    }
    if (!found) return E_INVALIDARG;
    out->row = found;
    return S_OK;
}

const char* CDeviceDescription_PlugIn_bin::GetValueByIndex(DWORD row) { return image_->Value(row); }

const char* CDeviceDescription_PlugIn_bin::GetNodeValue(const DxdNode* node)
{
    return node ? image_->Value(node->row) : "";
}

int CDeviceDescription_PlugIn_bin::GetNodeValue(const DxdNode* node, const char** value, DWORD* size)
{
    // The image never changes: reading a row needs no lock.
    if (!node) return 0;
    const char* text = image_->Value(node->row);
    if (value) *value = text;
    // The terminating zero is counted: "A4" gives 3.
    if (size) *size = static_cast<DWORD>(std::strlen(text) + 1);
    return 0;
}

HRESULT CDeviceDescription_PlugIn_bin::GetAttribute(const DxdNode* parent, const char** value, DWORD* size,
                                                    const char* keyword, DWORD index)
{
    if (!value || !keyword || !*keyword) return E_INVALIDARG;
    Lock lock(lock_);  // the section is reentrant, so the calls below may take it again
    DxdNode node;
    HRESULT hr = GetChildNode(parent, &node, keyword, index);
    if (FAILED(hr)) return hr;
    GetNodeValue(&node, value, size);
    return S_OK;
}

// Counts first, so that the array can be allocated at its exact size, then walks again to fill it.
// Both passes agree because the image cannot change between them. Without matches out is left as
// it was, so callers must check the count before using it.
DWORD CDeviceDescription_PlugIn_bin::CountMatches(const DxdNode* parent, const char*** out, const char* keyword,
                                                  bool prefix)
{
    if (!keyword || !*keyword) return 0;
    const uint32_t first = FirstRow(parent);
    if (first == 0) return 0;
    const uint16_t hash = DxdTextHash(keyword);
    DWORD count = 0;
    for (uint32_t row = first; image_->KeywordIndex(row); ++row) {
        if (Matches(row, keyword, hash, prefix)) ++count;
    }
    if (out && count) {
        // The extra element holds the terminating null.
        auto* array = new const char*[count + 1];
        DWORD i = 0;
        for (uint32_t row = first; image_->KeywordIndex(row); ++row) {
            if (Matches(row, keyword, hash, prefix)) array[i++] = image_->Value(row);
        }
        array[count] = nullptr;
        *out = array;
    }
    return count;
}

bool CDeviceDescription_PlugIn_bin::GetRoot(DxdNode* out)
{
    if (out) out->row = 1;
    return true;
}

// On false, out is unchanged. A null parent goes to GetRoot and so succeeds without a look at the
// image.
bool CDeviceDescription_PlugIn_bin::GetFirstChild(const DxdNode* parent, DxdNode* out)
{
    if (!parent) return GetRoot(out);
    if (parent->row == 0) return false;
    uint32_t child = image_->ChildRow(parent->row);
    if (child == 0) return false;
    if (out) out->row = child;
    return true;
}

// The magnitude is converted and the sign put back last, so halves round away from zero on both
// sides. 64 bits keep the negation of the smallest int32_t and the product with 1000 from
// overflowing.
int32_t TenthMmToPoints(int32_t tenthMm)
{
    int64_t m = tenthMm < 0 ? -static_cast<int64_t>(tenthMm) : tenthMm;
    // Goes through thousandths of an inch (254 tenths of a millimetre make an inch), then tenths
    // of a point, which the + 5 rounds. 2100 gives 8267, then 5952, then 5957 / 10 = 595.
    int64_t points = ((m * 1000 / 254) * 72 / 100 + 5) / 10;
    return static_cast<int32_t>(tenthMm < 0 ? -points : points);
}

}  // namespace Qvpf
