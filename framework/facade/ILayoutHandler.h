// ILayoutHandler: answers questions about the user-interface layout that the model description carries
// (property sheets, tabs, dialogs, menus, trees, groups and controls), by element name. The user interface
// builds every page, dialog and control from these answers through the data-manager facade; the document
// events and the device-model manager's own checks make handlers of their own.
//
// Names, keywords and feature names are UTF-8 texts compared exactly; DLL lists are wide. Every list output
// is appended to. Operations on an element that the description does not define, and roots or resource
// names outside their sets, throw std::invalid_argument with a message; a description whose layout cannot
// be answered safely (a hierarchy that lists an element below itself, switches nested past a bound) makes
// Initialize throw the same way.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/description/DeviceDescription.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/types.h"

namespace Qvpf {

class ILayoutHandler {
public:
    virtual ~ILayoutHandler() = default;

    // Indexes the description's layout elements and records the hierarchies of the two property sheets. The
    // description and the manager are not owned and must outlive the handler; the manager answers the current
    // options that "*Switch:" blocks depend on (null: no switch yields anything). True once built.
    virtual bool Initialize(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager) = 0;
    // The "*Name:" values of the options of the feature "RESDLL", sorted and unique; false without "RESDLL".
    virtual bool EnumResourceDlls(std::list<std::string>* dlls) = 0;
    // The description's default DLL list of the kind "String" or "Layout"; false for another kind or when the
    // description names none.
    virtual bool GetDefaultResourceDll(const std::string& kind, std::u16string* dlls) = 0;
    // Every level-1 element of the sheet ("DOCPROP" or "DEVPROP") at any depth of its hierarchy, sorted and
    // unique; false when the description has no hierarchy for the sheet.
    virtual bool EnumTopLevels(const std::string& root, std::list<std::string>* names) = 0;
    // The "*Tab:" entries directly in the sheet's hierarchy block, in description order; false as above.
    virtual bool EnumTabs(const std::string& root, std::list<std::string>* names) = 0;
    // The names below the element in the recorded hierarchies, depth first ("Root": every record); sorted and
    // unique with sort set.
    virtual bool EnumLayoutHierarchy(const std::string& element, std::list<std::string>* names, bool sort) = 0;
    // The element's child groups and controls: in description order with descriptionOrder set, else grouped
    // by element type in the order of the type table.
    virtual bool EnumLayout(const std::string& element, std::list<std::string>* names, bool descriptionOrder) = 0;
    // The DLL list and id of the element's resource reference "Resource", "Title", "Name", "SubResource" or
    // "FavoriteName" (read directly in the element, never through switches). The id is set to 0 first; the
    // DLL list only when the reference's option names one. True when the reference resolves and its id is a
    // number.
    virtual bool GetResource(const std::string& element, const std::string& resource, std::u16string* dlls,
                             DWORD* id) = 0;
    // The feature the element shows under the current settings; false when none applies.
    virtual bool GetFeature(const std::string& element, std::string* feature) = 0;
    // Every feature the element can show under any settings, sorted and unique.
    virtual bool GetFeatures(const std::string& element, std::vector<std::string>* features) = 0;
    // The type id of the element's row in the element type table.
    virtual int GetLayoutTypeID(const std::string& element) = 0;
    // The value of the attribute keyword (for example "*HelpTopic:") under the current settings, or "".
    virtual std::string GetLayoutAttrID(const std::string& keyword, const std::string& element) = 0;
    // 1 for an element at the root of the description, one more per enclosing element.
    virtual int GetLayoutLevel(const std::string& element) = 0;
};

}  // namespace Qvpf
