// An attribute set: one description entry with a resource handler over the description's folder, through
// which callers read the entry's attributes, its child sets and its resource-resolved strings. A set is a
// value: made on the stack or inside another object, assigned, asked and dropped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/description/DeviceDescription.h"
#include "framework/description/ResourceHandler.h"

namespace Qvpf {

class CDDAttribute {
public:
    CDDAttribute() = default;
    CDDAttribute(const CDDAttribute& other) { Assign(other.description_, other.node_); }
    CDDAttribute& operator=(const CDDAttribute& other)
    {
        if (this != &other) Assign(other.description_, other.node_);
        return *this;
    }
    virtual ~CDDAttribute() = default;

    // Binds the set to the entry and makes a new resource handler over the description's folder.
    void Assign(CDeviceDescription_PlugIn* description, DxdNode node);

    // The set of the first child entry with the keyword. E_FAIL for a null keyword or an unbound set.
    virtual HRESULT GetChildSet(const char* keyword, CDDAttribute* out);
    // The value of the first child entry with the keyword.
    virtual HRESULT GetValue(const char* keyword, std::string* out);
    // GetStrings converted to UTF-8.
    virtual HRESULT GetStringsUtf8(const char* keyword, std::vector<std::string>* out);
    // For every child entry with the keyword whose value is a "RESDLL." reference that resolves and loads,
    // the loaded string; other values are skipped. The result is the enumeration's.
    virtual HRESULT GetStrings(const char* keyword, std::vector<std::u16string>* out);

    CDeviceDescription_PlugIn* GetDescription() const { return description_; }
    const DxdNode& GetNode() const { return node_; }

private:
    CDeviceDescription_PlugIn* description_ = nullptr;
    DxdNode node_;
    std::unique_ptr<CResourceHandler> resources_;
};

}  // namespace Qvpf
