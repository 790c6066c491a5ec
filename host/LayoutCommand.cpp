// "qvhost layout": an installed printer's property sheet as its layout handler reads it from the model
// description: the sheet's pages as its hierarchy nests them, each page's groups and controls, and the feature
// each control shows under the printer's settings.
#include <algorithm>
#include <iostream>
#include <list>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/facade/LayoutHandler.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"

namespace qvhost {
namespace {

using Pair = FeaturePair;

// The element's keyword without its '*' and ':' ("ComboBox").
std::string Kind(const Qvpf::CLayoutInfo& element)
{
    std::string keyword = element.GetType().keyword;
    if (!keyword.empty() && keyword.front() == '*') keyword.erase(0, 1);
    if (!keyword.empty() && keyword.back() == ':') keyword.pop_back();
    return keyword;
}

std::string Join(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

class Printer {
public:
    explicit Printer(Qvpf::CLayoutHandler& handler) : handler_(handler) {}

    // The element's line and, below it, its groups and controls in description order. An element met again
    // (a name the layout uses twice) is shown once with its children; later it is only named, so no layout
    // makes the listing loop or grow past the number of entries it lists.
    void Element(const std::string& name, int depth)
    {
        std::vector<std::pair<std::string, int>> work{{name, depth}};
        while (!work.empty()) {
            auto [current, indent] = work.back();
            work.pop_back();
            const Qvpf::CLayoutInfo* element = handler_.FindElement(current);
            std::cout << std::string(2 * indent, ' ');
            if (!element) {
                std::cout << current << " (not defined in the description)\n";
                continue;
            }
            std::cout << Kind(*element) << " " << current;
            if (!shown_.insert(current).second) {
                std::cout << " (shown above)\n";
                continue;
            }
            Features(current);
            std::cout << "\n";
            std::list<std::string> children;
            handler_.EnumLayout(current, &children, /*descriptionOrder=*/true);
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                work.emplace_back(*child, indent + 1);
        }
    }

private:
    // ": FEATURE" as the settings resolve it, and the others a switch may choose.
    void Features(const std::string& name)
    {
        std::string feature;
        const bool now = handler_.GetFeature(name, &feature);
        std::vector<std::string> all;
        handler_.GetFeatures(name, &all);
        if (now) std::cout << ": " << feature;
        if (all.size() > 1 || (!now && !all.empty()))
            std::cout << (now ? " " : ": none now ") << "(by the settings, one of " << Join(all) << ")";
    }

    Qvpf::CLayoutHandler& handler_;
    std::set<std::string> shown_;
};

int Show(const std::string& printer, const std::string& sheet, Qvpf::CDeviceModelMgr& manager,
         Qvpf::CDeviceDescription_PlugIn* description)
{
    Qvpf::CLayoutHandler handler;
    try {
        handler.Initialize(description, &manager);
    } catch (const std::invalid_argument& e) {
        std::cerr << "the layout of \"" << printer << "\" cannot be read: " << e.what() << "\n";
        return 1;
    }
    std::list<std::string> tabs;
    if (!handler.EnumTabs(sheet, &tabs)) {
        std::cerr << "the description of \"" << printer << "\" has no " << sheet << " layout\n";
        return 1;
    }
    std::cout << sheet << "\n";
    Printer out(handler);
    for (const Qvpf::LayoutHierarchyRecord& record : handler.GetHierarchy())
        if (record.sheet == sheet) out.Element(record.name, record.depth);
    return 0;
}

int Run(const Args& all)
{
    Args args = OptionReader().Read(all, 0, Placement::Anywhere);
    if (args.size() < 2) throw UsageError("layout needs a printer name and DOCPROP or DEVPROP");
    const std::string sheet = args[1];
    if (sheet != "DOCPROP" && sheet != "DEVPROP")
        throw UsageError("\"" + sheet + "\" is not a sheet: DOCPROP or DEVPROP");
    std::vector<Pair> pairs;
    for (size_t i = 2; i < args.size(); ++i) pairs.push_back(ReadFeaturePair(args[i]));
    return WithPrinterManager(args[0],
                              [&](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn* description) {
                                  if (!SetFeaturePairs(manager, pairs)) return 1;
                                  return Show(args[0], sheet, manager, description);
                              });
}

Registration reg({"layout", "show a printer's property sheet as its model description lays it out",
                  "usage: qvhost layout PRINTER DOCPROP|DEVPROP [FEATURE=OPTION ...]\n"
                  "  the printing-preferences sheet (DOCPROP) or the device-settings sheet (DEVPROP): its pages as\n"
                  "  the sheet nests them, each page's groups and controls indented below it in description order,\n"
                  "  and the feature each control shows under the printer's settings, with the features a switch\n"
                  "  may choose instead. FEATURE=OPTION pairs set options for this listing only (nothing is\n"
                  "  stored), so that the switches follow them.\n",
                  Run});

}  // namespace
}  // namespace qvhost
