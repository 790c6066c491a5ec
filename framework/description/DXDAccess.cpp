/*
 * Wraps the description's status-code calls so that callers get a bool or a count, and copies of
 * the texts. Node enumeration runs in two steps: EnumValues collects the values, then FindNode
 * turns each into an entry. The containers passed in are appended to and never cleared.
 */
#include "framework/description/DXDAccess.h"

namespace Qvpf {

// Virtual methods cannot be templates, so the vector and list overloads both forward to one
// private template. Its definition can stay here because only this file uses it.
template <typename Nodes>
int CDXDAccess::EnumNodesInto(const DxdNode* parent, const char* keyword, Nodes* out)
{
    if (!description_ || !keyword || !out) return 0;
    std::vector<std::string> values;
    if (!EnumValues(parent, keyword, &values, false)) return 0;
    int count = 0;
    for (const auto& value : values) {
        DxdNode node;
        if (FindNode(parent, keyword, value.c_str(), &node)) {
            out->push_back(node);
            // Counts what this call appended, which is less than out's size if the caller passed a
            // filled container. Two equal values lead to two identical lookups.
            ++count;
        }
    }
    return count;
}

template <typename Texts>
bool CDXDAccess::EnumValuesInto(const DxdNode* parent, const char* keyword, Texts* out, bool prefix)
{
    if (!description_ || !keyword || !out) return false;
    const char* const* values = nullptr;
    DWORD count = 0;
    if (FAILED(description_->EnumValues(parent, &values, &count, keyword, prefix))) return false;
    // The loop ends at count or at the first null entry, whichever comes first.
    for (DWORD i = 0; i < count && values && values[i]; ++i) out->push_back(values[i]);
    return true;
}

int CDXDAccess::EnumNodes(const DxdNode* parent, const char* keyword, std::vector<DxdNode>* out)
{
    return EnumNodesInto(parent, keyword, out);
}

int CDXDAccess::EnumNodes(const DxdNode* parent, const char* keyword, std::list<DxdNode>* out)
{
    return EnumNodesInto(parent, keyword, out);
}

bool CDXDAccess::EnumValues(const DxdNode* parent, const char* keyword, std::vector<std::string>* out, bool prefix)
{
    return EnumValuesInto(parent, keyword, out, prefix);
}

bool CDXDAccess::EnumValues(const DxdNode* parent, const char* keyword, std::list<std::string>* out, bool prefix)
{
    return EnumValuesInto(parent, keyword, out, prefix);
}

bool CDXDAccess::FindNode(const DxdNode* parent, const char* keyword, const char* value, DxdNode* out)
{
    if (!description_ || !out) return false;
    return SUCCEEDED(description_->FindNode(parent, out, keyword, value));
}

bool CDXDAccess::GetChildNode(const DxdNode* parent, const char* keyword, DWORD index, DxdNode* out)
{
    if (!description_ || !out) return false;
    return SUCCEEDED(description_->GetChildNode(parent, out, keyword, index));
}

bool CDXDAccess::GetNodeValue(const DxdNode* node, std::string* out)
{
    // A null node is refused here and not taken as the root.
    if (!description_ || !node || !out) return false;
    const char* value = description_->GetNodeValue(node);
    if (!value) return false;
    *out = value;
    return true;
}

bool CDXDAccess::GetAttribute(const DxdNode* node, const char* keyword, DWORD index, std::string* out)
{
    if (!description_ || !out) return false;
    const char* value = nullptr;
    DWORD size = 0;
    // Success with a null value counts as not found, while an empty text is still returned as
    // true.
    if (FAILED(description_->GetAttribute(node, &value, &size, keyword, index)) || !value) return false;
    *out = value;
    return true;
}

}  // namespace Qvpf
