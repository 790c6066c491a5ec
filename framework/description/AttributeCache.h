// The process-wide cache of the attribute values that the settings storage asks for on every value it
// stores or loads: one map per attribute keyword, from a description entry to the value's text in the
// description. Only the eight keywords below are cached; any other keyword is never stored.
#pragma once

#include <map>
#include <utility>

#include "framework/description/DeviceDescription.h"

namespace Qvpf {

class CAttributeCache_Singleton {
public:
    // The process-wide instance, made on first use under the cache lock.
    static CAttributeCache_Singleton* GetInstance();

    CAttributeCache_Singleton() = default;
    virtual ~CAttributeCache_Singleton() = default;
    CAttributeCache_Singleton(const CAttributeCache_Singleton&) = delete;
    CAttributeCache_Singleton& operator=(const CAttributeCache_Singleton&) = delete;

    // Remembers the value of the entry's attribute; an entry already stored keeps its first value.
    virtual void Store(const DxdNode* node, const char* keyword, const char* value);
    // The stored value, or null when the keyword is not cached or the entry not stored.
    virtual const char* Lookup(const DxdNode* node, const char* keyword);

    // The description whose entries the following calls name. Rows are numbered per description, and a
    // process may hold the descriptions of several models, so entries are kept per description.
    void SetDescription(CDeviceDescription_PlugIn* description);
    // Drops the entries of a description that is being destroyed (run for every one that ends).
    void Forget(const CDeviceDescription_PlugIn* description);

    // The cached value, else the first attribute of the keyword under the entry read from the description
    // and stored; null when the description has no such attribute (nothing is stored then).
    static const char* ReadAttribute(CDeviceDescription_PlugIn* description, const DxdNode* node, const char* keyword);

private:
    using Key = std::pair<const CDeviceDescription_PlugIn*, uint32_t>;
    std::map<Key, const char*>* MapOf(const char* keyword);

    CDeviceDescription_PlugIn* description_ = nullptr;
    std::map<Key, const char*> oemDataType_;
    std::map<Key, const char*> featureType_;
    std::map<Key, const char*> keywordMap_;
    std::map<Key, const char*> inputType_;
    std::map<Key, const char*> security_;
    std::map<Key, const char*> dataType_;
    std::map<Key, const char*> featureProperty_;
};

}  // namespace Qvpf
