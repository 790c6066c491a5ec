/*
 * Answers questions about one layout element by reading its block in the device description
 * through the access object that the interpreters share. For features and attributes a direct
 * entry comes first; failing that, the search goes into the block's switches, where the manager's
 * current option of the switch's feature picks the branch. GetFeature and GetAttributeText follow
 * just the chosen branch, while GetFeatures gathers from all branches, whatever the settings are.
 * The root interpreter's methods ask about the description as a whole, so their lookups start from
 * a null parent instead of an element.
 */
#include "framework/facade/DXDInterpreter.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "framework/description/ResourceAccess.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {
namespace {

constexpr const char* kSwitch = "*Switch:";
constexpr const char* kCase = "*Case:";
constexpr const char* kDefault = "*Default:";
constexpr const char* kFeature = "*Feature:";

// GetResource's resource names and the entries they read.
struct ResourceEntry {
    const char* name;
    const char* keyword;
};
// Names are compared exactly, case included, so a further resource needs a row here before
// GetResource will take it instead of throwing.
constexpr ResourceEntry kResourceEntries[] = {
    {"Resource", "*Resource:"},
    {"Title", "*Title:"},
    {"Name", "*rcNameID:"},
    {"SubResource", "*SubResource:"},
    {"FavoriteName", "*FavoriteName:"},
};

// The nodes come back as an own list, so a caller may recurse or extend its work list while
// looping over it. A null description gives an empty list.
std::vector<DxdNode> Children(CDeviceDescription_PlugIn* description, const DxdNode& parent, const char* keyword)
{
    std::vector<DxdNode> nodes;
    if (description) description->FindAllNodes(&parent, keyword, &nodes);
    return nodes;
}

bool IsSheet(const std::string& root) { return root == "DOCPROP" || root == "DEVPROP"; }

}  // namespace

// Level 2 with deeper set takes in the table rows of level 2 and above, so child entries that
// stand only at level 1 are left out.
bool CDXDInterpreter::EnumChildren(const CLayoutInfo& element, std::list<std::string>* names, bool descriptionOrder)
{
    if (!names) return false;
    return access_->EnumElementNamesByLevel(&element.GetNode(), 2, names, /*deeper=*/true, descriptionOrder);
}

// Follows a reference in two steps: the element's entry names an option and a number, and that
// option of the RESDLL feature names the DLLs. With "RESDLL.Main.120" the option is "Main" and the
// id 120. Use dlls and id only after true: dlls may already be written when the number then fails
// to parse.
bool CDXDInterpreter::GetResource(const CLayoutInfo& element, const std::string& resource, std::u16string* dlls,
                                  DWORD* id)
{
    const ResourceEntry* entry = nullptr;
    for (const ResourceEntry& e : kResourceEntries)
        if (resource == e.name) entry = &e;
    if (!entry) throw std::invalid_argument("CDXDInterpreter::GetResource");
    // Cleared before the first return of false, so a failed lookup leaves 0 and not the caller's
    // old number.
    if (id) *id = 0;

    // Read directly in the element: a reference inside a switch is not a resource of the element.
    std::string value;
    if (!access_->GetAttribute(&element.GetNode(), entry->keyword, 0, &value)) return false;
    const size_t at = value.find("RESDLL.");
    if (at == std::string::npos) return false;
    // 7 is the length of "RESDLL.". In "RESDLL.Main.120" at is 0, start 7 and dot 11, so the
    // option is the 4 characters from 7 on.
    const size_t start = at + 7;
    const size_t dot = value.find('.', start);
    if (dot == std::string::npos) return false;
    const std::string option = value.substr(start, dot - start);

    DxdNode feature, optionNode;
    if (!access_->FindNode(nullptr, kFeature, "RESDLL", &feature)) return false;
    if (!access_->FindNode(&feature, "*Option:", option.c_str(), &optionNode)) return false;
    std::string names;
    // An option without "*Name:" does not fail the call: dlls then keeps what it held, and the id
    // is still delivered.
    if (dlls && access_->GetAttribute(&optionNode, "*Name:", 0, &names)) *dlls = Utf8ToWide(names);
    uint32_t number = 0;
    // When nothing follows the dot, this points at the string's closing zero, so the parser gets
    // an empty text.
    if (!ParseUnsigned(value.c_str() + dot + 1, &number)) return false;
    if (id) *id = number;
    return true;
}

bool CDXDInterpreter::GetFeature(const CLayoutInfo& element, std::string* feature)
{
    if (!feature) return false;
    return FindResolved(element.GetNode(), kFeature, feature, 0);
}

// The answer does not depend on the current settings. Sorting and removing duplicates work on a
// list of its own, so what the caller's vector already holds keeps its order, and a name already
// in it can appear again.
bool CDXDInterpreter::GetFeatures(const CLayoutInfo& element, std::vector<std::string>* features)
{
    if (!features) return false;
    std::vector<std::string> found;
    CollectFeatures(element.GetNode(), &found, 0);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    features->insert(features->end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

bool CDXDInterpreter::GetAttributeText(const CLayoutInfo& element, const std::string& keyword, std::string* text)
{
    if (!text || keyword.empty()) return false;
    return FindResolved(element.GetNode(), keyword.c_str(), text, 0);
}

int CDXDInterpreter::GetDepth(const CLayoutInfo& element) const
{
    int depth = 1;
    for (const CLayoutInfo* parent = element.GetParent(); parent; parent = parent->GetParent()) ++depth;
    return depth;
}

// Searches depth first, with nesting counting the switches entered so far. A switch whose branch
// lacks the keyword is passed over for the next one. At the bound a block's direct entries are
// still read, but its switches are no longer opened.
bool CDXDInterpreter::FindResolved(const DxdNode& block, const char* keyword, std::string* value, int nesting)
{
    if (access_->GetAttribute(&block, keyword, 0, value)) return true;
    if (nesting >= kMaxSwitchNesting) return false;
    for (const DxdNode& switchNode : Children(access_->GetDescription(), block, kSwitch)) {
        DxdNode branch;
        if (ChooseBranch(switchNode, &branch) && FindResolved(branch, keyword, value, nesting + 1)) return true;
    }
    return false;
}

bool CDXDInterpreter::ChooseBranch(const DxdNode& switchNode, DxdNode* branch)
{
    std::string feature, option;
    // The value of the switch entry is the name of the feature it depends on.
    if (!manager_ || !access_->GetNodeValue(&switchNode, &feature)) return false;
    // Read at every call: the answer follows the settings as they are now.
    if (FAILED(manager_->GetOption(feature, &option))) return false;
    // The default is looked up only after no case matched the option. An option that could not be
    // read has already returned false above and does not fall back to the default.
    if (access_->FindNode(&switchNode, kCase, option.c_str(), branch)) return true;
    return access_->GetChildNode(&switchNode, kDefault, 0, branch);
}

void CDXDInterpreter::CollectFeatures(const DxdNode& block, std::vector<std::string>* features, int nesting)
{
    CDeviceDescription_PlugIn* description = access_->GetDescription();
    // The list is shared by the whole recursion, so growth, not emptiness, shows whether this
    // block has features of its own. If a sibling branch left 3 names and this block adds none,
    // the size stays 3 and the switches are searched; if it adds one, they are skipped.
    const size_t before = features->size();
    description->EnumValueList(&block, features, kFeature, false);
    if (features->size() != before || nesting >= kMaxSwitchNesting) return;
    for (const DxdNode& switchNode : Children(description, block, kSwitch)) {
        for (const char* keyword : {kCase, kDefault})
            for (const DxdNode& branch : Children(description, switchNode, keyword))
                CollectFeatures(branch, features, nesting + 1);
    }
}

int CDXDInterpreter::SwitchNesting(CDeviceDescription_PlugIn* description, const DxdNode& block)
{
    if (!description) return 0;
    int deepest = 0;
    // Each pair holds a block and the number of switches around it. A switch whose case holds
    // another switch first sets deepest to 1, pushes the case with 1, and then reaches 2.
    std::vector<std::pair<DxdNode, int>> work{{block, 0}};
    while (!work.empty()) {
        // Copied out before pop_back, which destroys the entry in the vector.
        auto [node, nesting] = work.back();
        work.pop_back();
        for (const DxdNode& switchNode : Children(description, node, kSwitch)) {
            deepest = std::max(deepest, nesting + 1);
            if (deepest > kMaxSwitchNesting) return deepest;
            for (const char* keyword : {kCase, kDefault})
                for (const DxdNode& branch : Children(description, switchNode, keyword))
                    work.push_back({branch, nesting + 1});
        }
    }
    return deepest;
}

bool CRootInterpreter::EnumResourceDlls(std::list<std::string>* dlls)
{
    if (!dlls) return false;
    DxdNode feature;
    // Without the RESDLL feature the answer is false; with the feature but no named option it is
    // true and nothing is appended.
    if (!Access()->FindNode(nullptr, kFeature, "RESDLL", &feature)) return false;
    std::vector<std::string> found;
    for (const DxdNode& option : Children(Access()->GetDescription(), feature, "*Option:")) {
        std::string names;
        if (Access()->GetAttribute(&option, "*Name:", 0, &names)) found.push_back(std::move(names));
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    dlls->insert(dlls->end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

bool CRootInterpreter::GetDefaultResourceDll(const std::string& kind, std::u16string* dlls)
{
    if (!dlls) return false;
    return GetDefaultDllName(Access(), kind.c_str(), dlls);
}

bool CRootInterpreter::EnumTopLevels(const std::string& root, std::list<std::string>* names)
{
    // Checked before the null test, so a wrong root throws even when names is null.
    if (!IsSheet(root)) throw std::invalid_argument("CRootInterpreter::EnumTopLevels");
    if (!names) return false;
    DxdNode hierarchy;
    if (!Access()->FindNode(nullptr, "*LayoutHierarchy:", root.c_str(), &hierarchy)) return false;
    // Every entry of the block is met once: the list grows with each entry's own level-1 children.
    std::vector<LayoutEntry> work;
    Access()->EnumEntriesByLevel(&hierarchy, 1, &work, /*deeper=*/false);
    std::vector<std::string> found;
    // The size is read anew at each turn because the loop body appends to work; the walk ends when
    // the last entries add no children.
    for (size_t i = 0; i < work.size(); ++i) {
        // A copy, not a reference: the call below appends to work and may move its elements while
        // the node is still in use as parent.
        const DxdNode node = work[i].node;
        std::string name;
        if (Access()->GetNodeValue(&node, &name)) found.push_back(std::move(name));
        Access()->EnumEntriesByLevel(&node, 1, &work, /*deeper=*/false);
    }
    // The names come out sorted and once each, so the order of the description is lost here;
    // EnumTabs keeps the order it is given, and duplicates too.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    names->insert(names->end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

bool CRootInterpreter::EnumTabs(const std::string& root, std::list<std::string>* names)
{
    if (!IsSheet(root)) throw std::invalid_argument("CRootInterpreter::EnumTabs");
    if (!names) return false;
    DxdNode hierarchy;
    if (!Access()->FindNode(nullptr, "*LayoutHierarchy:", root.c_str(), &hierarchy)) return false;
    // Takes only tabs that stand directly in the hierarchy block; unlike EnumTopLevels it does not
    // descend into the entries it finds.
    for (const DxdNode& tab : Children(Access()->GetDescription(), hierarchy, "*Tab:")) {
        std::string name;
        if (Access()->GetNodeValue(&tab, &name)) names->push_back(std::move(name));
    }
    return true;
}

}  // namespace Qvpf
