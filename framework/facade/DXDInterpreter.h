// The interpreters of layout elements. Each element is served by exactly one of them, chosen by its row of the
// element type table: CRootInterpreter for the root itself and the questions about the whole description,
// CDlgInterpreter for pages, dialogs, sheets and configuration pages, CCtrlInterpreter for menus, trees,
// groups and controls. They share the reading of an element's block, including the "*Switch:" blocks that
// make an entry depend on the current settings.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/facade/DXDLayoutAccess.h"
#include "framework/facade/LayoutInfo.h"
#include "framework/model/IDeviceModelMgr.h"

namespace Qvpf {

class CDXDInterpreter {
public:
    // Switches nest at most this deep ("*Switch:" in a "*Case:" or "*Default:" of another); the handler refuses
    // a description that nests them deeper, so no answer recurses without bound.
    static constexpr int kMaxSwitchNesting = 32;

    // Neither the access nor the manager is owned; a null manager makes every switch yield nothing.
    CDXDInterpreter(CDXDLayoutAccess* access, IDeviceModelMgr* manager) : access_(access), manager_(manager) {}
    virtual ~CDXDInterpreter() = default;
    CDXDInterpreter(const CDXDInterpreter&) = delete;
    CDXDInterpreter& operator=(const CDXDInterpreter&) = delete;

    // The element's child groups and controls (levels 2 and 3), appended.
    virtual bool EnumChildren(const CLayoutInfo& element, std::list<std::string>* names, bool descriptionOrder);
    // Throws std::invalid_argument for a resource name outside the table.
    virtual bool GetResource(const CLayoutInfo& element, const std::string& resource, std::u16string* dlls,
                             DWORD* id);
    virtual bool GetFeature(const CLayoutInfo& element, std::string* feature);
    virtual bool GetFeatures(const CLayoutInfo& element, std::vector<std::string>* features);
    // The keyword's value under the current settings; false when nothing yields it.
    virtual bool GetAttributeText(const CLayoutInfo& element, const std::string& keyword, std::string* text);
    virtual bool CanInterpret(const LayoutElementType& type) const = 0;
    // 1 plus the number of enclosing elements.
    virtual int GetDepth(const CLayoutInfo& element) const;

    // How deep the "*Switch:" blocks below the block nest (0 without any); stops counting past the bound, so
    // the answer is at most kMaxSwitchNesting + 1. Walks the switches and their branches once, without
    // recursion.
    static int SwitchNesting(CDeviceDescription_PlugIn* description, const DxdNode& block);

protected:
    CDXDLayoutAccess* Access() const { return access_; }

private:
    // The first direct entry with the keyword, else the first switch whose branch for the current settings
    // yields it, searched the same way.
    bool FindResolved(const DxdNode& block, const char* keyword, std::string* value, int nesting);
    // The branch of a switch for the current option of its feature: the matching "*Case:", else the first
    // "*Default:"; false when the option cannot be read or no branch fits.
    bool ChooseBranch(const DxdNode& switchNode, DxdNode* branch);
    void CollectFeatures(const DxdNode& block, std::vector<std::string>* features, int nesting);

    CDXDLayoutAccess* access_;
    IDeviceModelMgr* manager_;
};

class CRootInterpreter : public CDXDInterpreter {
public:
    using CDXDInterpreter::CDXDInterpreter;

    bool CanInterpret(const LayoutElementType& type) const override { return type.typeId == 0; }

    virtual bool EnumResourceDlls(std::list<std::string>* dlls);
    virtual bool GetDefaultResourceDll(const std::string& kind, std::u16string* dlls);
    // Throw std::invalid_argument for a root other than "DOCPROP" or "DEVPROP".
    virtual bool EnumTopLevels(const std::string& root, std::list<std::string>* names);
    virtual bool EnumTabs(const std::string& root, std::list<std::string>* names);
};

class CDlgInterpreter : public CDXDInterpreter {
public:
    using CDXDInterpreter::CDXDInterpreter;

    bool CanInterpret(const LayoutElementType& type) const override { return type.typeId >= 1 && type.typeId <= 4; }
};

class CCtrlInterpreter : public CDXDInterpreter {
public:
    using CDXDInterpreter::CDXDInterpreter;

    bool CanInterpret(const LayoutElementType& type) const override
    {
        return type.typeId == 26 || type.typeId == 29 || type.level > 1;
    }
};

}  // namespace Qvpf
