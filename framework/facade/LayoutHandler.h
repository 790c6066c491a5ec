// CLayoutHandler: the layout handler over one model description. Initialize indexes every layout element by
// name and records the hierarchies of the two property sheets; the questions of ILayoutHandler are then
// answered by the interpreter that serves the element's type. Only the answers that go through "*Switch:"
// blocks (GetFeature, GetLayoutAttrID) change afterwards, with the settings the manager holds.
//
// Used on its owner's thread; it takes no locks (the description guards itself).
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/facade/DXDInterpreter.h"
#include "framework/facade/DXDLayoutAccess.h"
#include "framework/facade/ILayoutHandler.h"
#include "framework/facade/LayoutInfo.h"

namespace Qvpf {

class CLayoutHandler : public ILayoutHandler {
public:
    CLayoutHandler() = default;
    ~CLayoutHandler() override;
    CLayoutHandler(const CLayoutHandler&) = delete;
    CLayoutHandler& operator=(const CLayoutHandler&) = delete;

    // Throws std::invalid_argument, leaving the handler as it was, when a hierarchy lists an element below
    // itself, two elements share a name, or an element's switches nest deeper than
    // CDXDInterpreter::kMaxSwitchNesting. A control showing a feature the manager lacks goes to the debug log.
    // Costs a few passes over the description's layout entries. A second call replaces what the first built.
    bool Initialize(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager) override;
    bool EnumResourceDlls(std::list<std::string>* dlls) override;
    bool GetDefaultResourceDll(const std::string& kind, std::u16string* dlls) override;
    bool EnumTopLevels(const std::string& root, std::list<std::string>* names) override;
    bool EnumTabs(const std::string& root, std::list<std::string>* names) override;
    bool EnumLayoutHierarchy(const std::string& element, std::list<std::string>* names, bool sort) override;
    bool EnumLayout(const std::string& element, std::list<std::string>* names, bool descriptionOrder) override;
    bool GetResource(const std::string& element, const std::string& resource, std::u16string* dlls,
                     DWORD* id) override;
    bool GetFeature(const std::string& element, std::string* feature) override;
    bool GetFeatures(const std::string& element, std::vector<std::string>* features) override;
    int GetLayoutTypeID(const std::string& element) override;
    std::string GetLayoutAttrID(const std::string& keyword, const std::string& element) override;
    int GetLayoutLevel(const std::string& element) override;

    // Appends the names of the hierarchy records below the name, depth first, pre-order. A name that several
    // records share has its own records listed below its first occurrence only, so the list never holds a
    // record twice, whatever the hierarchy repeats.
    virtual bool CollectHierarchyDescendants(const std::string& name, std::list<std::string>* names);

    // The recorded hierarchy records of both sheets ("DOCPROP" first), depth first.
    const std::vector<LayoutHierarchyRecord>& GetHierarchy() const { return hierarchy_; }
    // The indexed element of the name, or null.
    const CLayoutInfo* FindElement(const std::string& name) const;
    // Writes to the debug log each control that shows a feature the manager does not list: the sheet would
    // show a control that sets nothing.
    static void ReportMissingFeatures(CDXDInterpreter& controls,
                                      const std::vector<std::unique_ptr<CLayoutInfo>>& elements,
                                      IDeviceModelMgr* manager);

private:
    CDXDInterpreter& GetInterpreter(const std::string& element, const CLayoutInfo** info);

    std::unique_ptr<CDXDLayoutAccess> access_;
    std::unique_ptr<CRootInterpreter> root_;
    std::unique_ptr<CDlgInterpreter> dialogs_;
    std::unique_ptr<CCtrlInterpreter> controls_;
    // Every element met while indexing, in work-list order; the map names the first element of each name.
    std::vector<std::unique_ptr<CLayoutInfo>> elements_;
    std::map<std::string, const CLayoutInfo*> byName_;
    std::vector<LayoutHierarchyRecord> hierarchy_;
    // Parent name -> indexes of its records in hierarchy_, in list order.
    std::unordered_map<std::string, std::vector<size_t>> childrenOf_;
};

}  // namespace Qvpf
