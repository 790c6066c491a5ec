// A small navigator over a loaded description: walks entries by keyword and value and answers with
// bool and copies instead of status codes. The description is not owned; a null parent is the root.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/description/DeviceDescription.h"

namespace Qvpf {

class CDXDAccess {
public:
    explicit CDXDAccess(CDeviceDescription_PlugIn* description) : description_(description) {}
    virtual ~CDXDAccess() = default;

    // For each value of the keyword's entries below the parent, the entry FindNode finds for it; the
    // number of nodes appended.
    virtual int EnumNodes(const DxdNode* parent, const char* keyword, std::vector<DxdNode>* out);
    virtual int EnumNodes(const DxdNode* parent, const char* keyword, std::list<DxdNode>* out);
    // Appends the values of the matching child entries; with prefix every keyword that begins with the
    // text matches. True when the description answered, also with no match.
    virtual bool EnumValues(const DxdNode* parent, const char* keyword, std::vector<std::string>* out,
                            bool prefix);
    virtual bool EnumValues(const DxdNode* parent, const char* keyword, std::list<std::string>* out, bool prefix);
    virtual bool FindNode(const DxdNode* parent, const char* keyword, const char* value, DxdNode* out);
    virtual bool GetChildNode(const DxdNode* parent, const char* keyword, DWORD index, DxdNode* out);
    virtual bool GetNodeValue(const DxdNode* node, std::string* out);
    // The value of the index-th child entry with the keyword; out unchanged when there is none.
    virtual bool GetAttribute(const DxdNode* node, const char* keyword, DWORD index, std::string* out);

    CDeviceDescription_PlugIn* GetDescription() const { return description_; }

private:
    template <typename Nodes>
    int EnumNodesInto(const DxdNode* parent, const char* keyword, Nodes* out);
    template <typename Texts>
    bool EnumValuesInto(const DxdNode* parent, const char* keyword, Texts* out, bool prefix);

    CDeviceDescription_PlugIn* description_;
};

}  // namespace Qvpf
