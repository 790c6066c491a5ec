/*
 * Answers repeated attribute reads from memory, sparing the search through the description.
 * ReadAttribute is the full path: it selects the description, looks the entry up and, on a miss,
 * reads the value and stores it. The maps hold pointers to text the description owns, so a
 * callback registered at static initialization makes Forget drop them when a description ends. One
 * lock guards the selected description and the maps.
 */
#include "framework/description/AttributeCache.h"

#include <cstdint>
#include <cstring>

#include "framework/settings/CriticalSection2.h"

namespace Qvpf {

namespace {

// Made on first use and kept to the end of the process: the storage may ask during shutdown.
CCriticalSection2& CacheLock()
{
    // The thread that holds this lock must be able to enter it again: ReadAttribute keeps it while
    // calling SetDescription, Lookup and Store, which take it too.
    static auto* lock = new CCriticalSection2;
    return *lock;
}

}  // namespace

void CAttributeCache_Singleton::Forget(const CDeviceDescription_PlugIn* description)
{
    CCriticalSection2::CLock lock(CacheLock());
    if (description_ == description) description_ = nullptr;
    // A map added to the class must be listed here as well, or its pointers would outlive the
    // description's text.
    for (auto* map :
         {&oemDataType_, &featureType_, &keywordMap_, &inputType_, &security_, &dataType_, &featureProperty_}) {
        // Keys sort by description, then by row, so one description's entries form a single run.
        // With keys (A,3), (A,9) and (B,3), forgetting A erases the first two.
        map->erase(map->lower_bound(Key(description, 0)), map->upper_bound(Key(description, UINT32_MAX)));
    }
}

namespace {

// The entries of a description that ends go with it.
const bool g_forgetsEndedDescriptions =
    (CDeviceDescription_PlugIn::OnDescriptionGone([](const CDeviceDescription_PlugIn* description) {
         // The comma operator drops the registration's result and gives the bool its true.
         // GetInstance makes the cache if nothing has been read yet.
         CAttributeCache_Singleton::GetInstance()->Forget(description);
     }),
     true);

}  // namespace

CAttributeCache_Singleton* CAttributeCache_Singleton::GetInstance()
{
    CCriticalSection2::CLock lock(CacheLock());
    static auto* instance = new CAttributeCache_Singleton;
    return instance;
}

// The result points into this object and is used under the lock. Both keyword-map keywords lead to
// keywordMap_, so a value stored under one is found under the other for the same row.
std::map<CAttributeCache_Singleton::Key, const char*>* CAttributeCache_Singleton::MapOf(const char* keyword)
{
    if (!keyword) return nullptr;
    // Compared exactly: "*Featuretype:" is written with a small t.
    struct Entry {
        const char* keyword;
        std::map<Key, const char*> CAttributeCache_Singleton::*map;
    };
    static constexpr Entry kMaps[] = {
        {"*OEMDataType:", &CAttributeCache_Singleton::oemDataType_},
        {"*Featuretype:", &CAttributeCache_Singleton::featureType_},
        {"*GPDKeywordMap:", &CAttributeCache_Singleton::keywordMap_},
        {"*PPDKeywordMap:", &CAttributeCache_Singleton::keywordMap_},
        {"*InputType:", &CAttributeCache_Singleton::inputType_},
        {"*Security:", &CAttributeCache_Singleton::security_},
        {"*DataType:", &CAttributeCache_Singleton::dataType_},
        {"*FeatureProperty:", &CAttributeCache_Singleton::featureProperty_},
    };
    for (const Entry& e : kMaps) {
        if (std::strcmp(keyword, e.keyword) == 0) return &(this->*e.map);
    }
    return nullptr;
}

void CAttributeCache_Singleton::SetDescription(CDeviceDescription_PlugIn* description)
{
    CCriticalSection2::CLock lock(CacheLock());
    description_ = description;
}

void CAttributeCache_Singleton::Store(const DxdNode* node, const char* keyword, const char* value)
{
    CCriticalSection2::CLock lock(CacheLock());
    auto* map = MapOf(keyword);
    if (!map || !value) return;
    // A null node is filed under row 0. Only the pointer is kept, and emplace leaves an existing
    // entry as it is.
    map->emplace(Key(description_, node ? node->row : 0), value);
}

const char* CAttributeCache_Singleton::Lookup(const DxdNode* node, const char* keyword)
{
    CCriticalSection2::CLock lock(CacheLock());
    auto* map = MapOf(keyword);
    if (!map) return nullptr;
    auto found = map->find(Key(description_, node ? node->row : 0));
    return found == map->end() ? nullptr : found->second;
}

const char* CAttributeCache_Singleton::ReadAttribute(CDeviceDescription_PlugIn* description, const DxdNode* node,
                                                     const char* keyword)
{
    if (!description || !keyword) return nullptr;
    CAttributeCache_Singleton* cache = GetInstance();
    // Choosing the description and asking must not interleave with another thread's choice.
    CCriticalSection2::CLock lock(CacheLock());
    cache->SetDescription(description);
    if (const char* value = cache->Lookup(node, keyword)) return value;
    DxdNode child;
    // A missing attribute is not remembered, so each later request for it searches the description
    // again.
    if (FAILED(description->GetChildNode(node, &child, keyword, 0))) return nullptr;
    const char* value = nullptr;
    DWORD size = 0;
    description->GetNodeValue(&child, &value, &size);
    if (!value) return nullptr;
    cache->Store(node, keyword, value);
    return value;
}

}  // namespace Qvpf
