/*
 * Indexes one description's layout elements by name, flattens the nested hierarchies of the two
 * property sheets into one record list, and answers questions about single elements through an
 * interpreter chosen by element type. Initialize fills the state that the queries share: the
 * interpreters, the name index and the hierarchy records with their child table. Until it has
 * succeeded once, the name index is empty, so queries that need an indexed element throw.
 * Hierarchy queries walk the records alone and need no interpreter.
 */
#include "framework/facade/LayoutHandler.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/Log.h"
#include "win/error.h"

namespace Qvpf {
namespace {

// The order matters: Initialize records the sheets in this order, so under a parent both of them
// use, such as "Root", the DOCPROP children come first.
constexpr const char* kSheets[] = {"DOCPROP", "DEVPROP"};

bool IsSheet(const std::string& root) { return root == kSheets[0] || root == kSheets[1]; }

// Appends the found names to the output, sorted and unique when asked.
void Deliver(std::list<std::string>&& found, std::list<std::string>* out, bool sort)
{
    if (sort) {
        // unique() drops only equal neighbours, so the sort has to come first: B, A, B becomes A,
        // B, B and then A, B.
        found.sort();
        found.unique();
    }
    // Names the caller already had in the list stay in front; they are neither sorted nor compared
    // with the new ones.
    out->splice(out->end(), found);
}

}  // namespace

// Members are destroyed in reverse order of declaration, so the interpreters go before the access
// object whose pointer they were given.
CLayoutHandler::~CLayoutHandler() = default;

bool CLayoutHandler::Initialize(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager)
{
    // Everything is built aside and taken over at the end, so a refused description leaves the handler as it
    // was.
    auto access = std::make_unique<CDXDLayoutAccess>(description);
    auto root = std::make_unique<CRootInterpreter>(access.get(), manager);
    auto dialogs = std::make_unique<CDlgInterpreter>(access.get(), manager);
    auto controls = std::make_unique<CCtrlInterpreter>(access.get(), manager);

    // The work list: the top-level elements, then the groups of every element met so far (groups in groups
    // too), then the controls of every element met so far. The description is a tree, so each entry is met at
    // most once per row that names its keyword.
    std::vector<std::unique_ptr<CLayoutInfo>> elements;
    // Appends the entries found below parent to elements. The parentInfo pointers stay valid while
    // the vector grows, because a reallocation moves the unique_ptrs and not the CLayoutInfo
    // objects they own.
    auto append = [&](const DxdNode* parent, const CLayoutInfo* parentInfo, int level) {
        std::vector<LayoutEntry> entries;
        access->EnumEntriesByLevel(parent, level, &entries, /*deeper=*/false);
        for (const LayoutEntry& entry : entries) {
            std::string name;
            access->GetNodeValue(&entry.node, &name);
            elements.push_back(std::make_unique<CLayoutInfo>(entry.node, parentInfo, entry.row, std::move(name)));
        }
    };
    append(nullptr, nullptr, 1);
    // Level 2 has to be finished before level 3 starts, so that controls are sought in every
    // group, nested ones included.
    for (int level : {2, 3}) {
        // The size is read again on each turn because append extends the list being walked. If the
        // first of two elements holds a group, the list grows to three and the group is itself
        // asked for groups. Iterators would not survive that growth.
        for (size_t i = 0; i < elements.size(); ++i) {
            const CLayoutInfo* info = elements[i].get();
            append(&info->GetNode(), info, level);
        }
    }
    // Elements are reached by name: a second element of a name could never be reached, and its kind and
    // feature would silently be the first one's. Such a layout is refused.
    std::map<std::string, const CLayoutInfo*> byName;
    for (const auto& info : elements) {
        // emplace leaves an existing entry alone and reports false, so the first element of a name
        // goes on to the next turn and a second one falls through to the refusal.
        if (byName.emplace(info->GetName(), info.get()).second) continue;
        const std::string message = "layout element \"" + info->GetName() + "\" is defined more than once";
        CLog() << "layout: " << message << "\n";
        throw std::invalid_argument(message);
    }
    // Missing features are logged but refuse nothing. This runs before the checks below, so the
    // log may hold these lines for a description that is then refused.
    ReportMissingFeatures(*controls, elements, manager);
    // The map is walked in name order, so of several elements nested too deeply the message names
    // the one that sorts first.
    for (const auto& [name, info] : byName) {
        if (CDXDInterpreter::SwitchNesting(description, info->GetNode()) > CDXDInterpreter::kMaxSwitchNesting)
            throw std::invalid_argument("layout element \"" + name + "\": switches nest more than " +
                                        std::to_string(CDXDInterpreter::kMaxSwitchNesting) + " deep");
    }

    // The hierarchies, depth first and pre-order, without recursion.
    std::vector<LayoutHierarchyRecord> hierarchy;
    for (const char* sheet : kSheets) {
        DxdNode block;
        if (!access->FindNode(nullptr, "*LayoutHierarchy:", sheet, &block)) continue;
        // One open level of the walk: its entries, the index of the next one to visit, and the
        // parent name and depth that its records receive.
        struct Frame {
            std::vector<LayoutEntry> entries;
            size_t next = 0;
            std::string parent;
            int depth = 1;
        };
        std::vector<Frame> frames(1);
        frames[0].parent = "Root";
        access->EnumEntriesByLevel(&block, 1, &frames[0].entries, /*deeper=*/false);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next == frame.entries.size()) {
                frames.pop_back();
                continue;
            }
            // next moves on before any descent, so the walk resumes with the following sibling.
            // Node and depth are copied out, so nothing below reads through frame once push_back
            // may have moved it.
            const DxdNode node = frame.entries[frame.next++].node;
            const int depth = frame.depth;
            std::string name;
            access->GetNodeValue(&node, &name);
            // Recording an element before its children gives pre-order. A holding B, followed by
            // C, yields A (parent Root, depth 1), B (parent A, depth 2) and C (parent Root, depth
            // 1).
            hierarchy.push_back({name, frame.parent, sheet, depth});
            Frame inner;
            access->EnumEntriesByLevel(&node, 1, &inner.entries, /*deeper=*/false);
            if (inner.entries.empty()) continue;
            inner.parent = std::move(name);
            inner.depth = depth + 1;
            frames.push_back(std::move(inner));
        }
    }
    std::unordered_map<std::string, std::vector<size_t>> childrenOf;
    // Children are gathered by the parent's name, not by its place. An element listed in several
    // places or on both sheets therefore has one joint child list, and the search below has to
    // work on names as well.
    for (size_t i = 0; i < hierarchy.size(); ++i) childrenOf[hierarchy[i].parent].push_back(i);

    // A name listed below itself (through one sheet or across both) would make every walk of the hierarchy
    // endless; such a description is refused. Depth-first search over names: 1 while on the path, 2 when done.
    std::unordered_map<std::string, int> state;
    for (const auto& [start, unused] : childrenOf) {
        if (state[start] != 0) continue;
        state[start] = 1;
        std::vector<std::pair<std::string, size_t>> path{{start, 0}};
        while (!path.empty()) {
            auto found = childrenOf.find(path.back().first);
            // A name without records of its own, or with all its children visited, is finished.
            // Mark 2 keeps it from being expanded again.
            if (found == childrenOf.end() || path.back().second == found->second.size()) {
                state[path.back().first] = 2;
                path.pop_back();
                continue;
            }
            const std::string& child = hierarchy[found->second[path.back().second++]].name;
            // A name not met before is added with 0, which means unvisited.
            int& mark = state[child];
            // If one sheet lists B below A and the other lists A below B, a search starting at A
            // marks both 1 and then meets A again: refused. Meeting a name marked 2 is plain
            // repetition and is allowed.
            if (mark == 1) throw std::invalid_argument("layout hierarchy: \"" + child + "\" is listed below itself");
            if (mark == 0) {
                mark = 1;
                path.emplace_back(child, 0);
            }
        }
    }

    access_ = std::move(access);
    root_ = std::move(root);
    dialogs_ = std::move(dialogs);
    controls_ = std::move(controls);
    elements_ = std::move(elements);
    // The pointers in the map stay right, since moving the elements vector leaves the CLayoutInfo
    // objects where they are.
    byName_ = std::move(byName);
    hierarchy_ = std::move(hierarchy);
    childrenOf_ = std::move(childrenOf);
    return true;
}

void CLayoutHandler::ReportMissingFeatures(CDXDInterpreter& controls,
                                           const std::vector<std::unique_ptr<CLayoutInfo>>& elements,
                                           IDeviceModelMgr* manager)
{
    std::vector<std::string> known;
    // A manager that lists nothing cannot tell a missing feature from one it has not read.
    if (!manager || FAILED(manager->EnumFeatures(&known)) || known.empty()) return;
    // binary_search below needs sorted input.
    std::sort(known.begin(), known.end());
    CLog log;
    for (const auto& info : elements) {
        if (!controls.CanInterpret(info->GetType())) continue;
        std::vector<std::string> features;
        controls.GetFeatures(*info, &features);
        for (const std::string& feature : features)
            if (!std::binary_search(known.begin(), known.end(), feature))
                log << "layout: control \"" << info->GetName() << "\" shows the feature \"" << feature
                    << "\", which the printer lacks\n";
    }
}

bool CLayoutHandler::EnumResourceDlls(std::list<std::string>* dlls) { return root_ && root_->EnumResourceDlls(dlls); }

bool CLayoutHandler::GetDefaultResourceDll(const std::string& kind, std::u16string* dlls)
{
    return root_ && root_->GetDefaultResourceDll(kind, dlls);
}

// The sheet name is checked even before Initialize: a known sheet then returns false, and any
// other name throws.
bool CLayoutHandler::EnumTopLevels(const std::string& root, std::list<std::string>* names)
{
    if (!root_) {
        if (!IsSheet(root)) throw std::invalid_argument("CRootInterpreter::EnumTopLevels");
        return false;
    }
    return root_->EnumTopLevels(root, names);
}

bool CLayoutHandler::EnumTabs(const std::string& root, std::list<std::string>* names)
{
    if (!root_) {
        if (!IsSheet(root)) throw std::invalid_argument("CRootInterpreter::EnumTabs");
        return false;
    }
    return root_->EnumTabs(root, names);
}

// Collects into a list of its own, so that sorting and dropping duplicates touch only the new
// names. A name with no records below it, even an unknown one, adds nothing and still returns
// true.
bool CLayoutHandler::EnumLayoutHierarchy(const std::string& element, std::list<std::string>* names, bool sort)
{
    if (!names) return false;
    std::list<std::string> found;
    CollectHierarchyDescendants(element, &found);
    Deliver(std::move(found), names, sort);
    return true;
}

bool CLayoutHandler::CollectHierarchyDescendants(const std::string& name, std::list<std::string>* names)
{
    if (!names) return false;
    std::unordered_set<std::string> expanded{name};
    std::vector<std::pair<const std::vector<size_t>*, size_t>> stack;
    auto descend = [&](const std::string& parent) {
        auto found = childrenOf_.find(parent);
        if (found != childrenOf_.end()) stack.emplace_back(&found->second, 0);
    };
    descend(name);
    while (!stack.empty()) {
        // Both names refer into the top of the stack. They must not be used after descend, which
        // may grow the stack and move its entries.
        auto& [records, next] = stack.back();
        if (next == records->size()) {
            stack.pop_back();
            continue;
        }
        const LayoutHierarchyRecord& record = hierarchy_[(*records)[next++]];
        names->push_back(record.name);
        // A repeated name is listed each time but expanded once. With X below both A and B, and Y
        // below X in one place only, the result is A, X, Y, B, X.
        if (expanded.insert(record.name).second) descend(record.name);
    }
    return true;
}

bool CLayoutHandler::EnumLayout(const std::string& element, std::list<std::string>* names, bool descriptionOrder)
{
    // GetInterpreter either sets info or throws, so the null is never dereferenced. The queries
    // below rely on the same rule.
    const CLayoutInfo* info = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(element, &info);
    return interpreter.EnumChildren(*info, names, descriptionOrder);
}

bool CLayoutHandler::GetResource(const std::string& element, const std::string& resource, std::u16string* dlls,
                                 DWORD* id)
{
    const CLayoutInfo* info = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(element, &info);
    return interpreter.GetResource(*info, resource, dlls, id);
}

bool CLayoutHandler::GetFeature(const std::string& element, std::string* feature)
{
    const CLayoutInfo* info = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(element, &info);
    return interpreter.GetFeature(*info, feature);
}

bool CLayoutHandler::GetFeatures(const std::string& element, std::vector<std::string>* features)
{
    const CLayoutInfo* info = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(element, &info);
    return interpreter.GetFeatures(*info, features);
}

// Reads the type from the index without choosing an interpreter, so it also answers for an element
// whose type no interpreter accepts.
int CLayoutHandler::GetLayoutTypeID(const std::string& element)
{
    const CLayoutInfo* info = FindElement(element);
    if (!info) throw std::invalid_argument("CLayoutHandler::GetLayoutTypeID()");
    return info->GetType().typeId;
}

std::string CLayoutHandler::GetLayoutAttrID(const std::string& keyword, const std::string& element)
{
    const CLayoutInfo* info = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(element, &info);
    std::string text;
    // An attribute that cannot be read and one whose text is empty both come back as an empty
    // string.
    if (!interpreter.GetAttributeText(*info, keyword, &text)) return {};
    return text;
}

int CLayoutHandler::GetLayoutLevel(const std::string& element)
{
    const CLayoutInfo* info = nullptr;
    CDXDInterpreter& interpreter = GetInterpreter(element, &info);
    return interpreter.GetDepth(*info);
}

// The pointer stays valid until a later successful Initialize replaces the elements.
const CLayoutInfo* CLayoutHandler::FindElement(const std::string& name) const
{
    auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

// Asks the root, dialog and control interpreters in that order and takes the first that accepts
// the element's type. An unknown name and a type that none accepts both throw and leave *info
// unset. The interpreters exist whenever an element is found, because Initialize installs them
// together with the index.
CDXDInterpreter& CLayoutHandler::GetInterpreter(const std::string& element, const CLayoutInfo** info)
{
    const CLayoutInfo* found = FindElement(element);
    if (found) {
        for (CDXDInterpreter* interpreter :
             {static_cast<CDXDInterpreter*>(root_.get()), static_cast<CDXDInterpreter*>(dialogs_.get()),
              static_cast<CDXDInterpreter*>(controls_.get())}) {
            if (interpreter->CanInterpret(found->GetType())) {
                *info = found;
                return *interpreter;
            }
        }
    }
    throw std::invalid_argument("CLayoutHandler::GetInterpreter()");
}

}  // namespace Qvpf
