// The benchmarks' page of 60 controls on the generated model of 600 features: 40 owner-drawn combo boxes, 10
// static texts, 5 buttons and 5 radio groups of 3 buttons, each bound to a description feature of its own; its
// layout answered by a facade of the bench's own, its dialog template in a resource bundle on drive C.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "GeneratedModel.h"
#include "windows.h"

namespace qvbench {

constexpr int kCombos = 40, kTexts = 10, kButtons = 5, kGroups = 5, kGroupButtons = 3;
constexpr int kComboId = 1000, kTextId = 1100, kButtonId = 1200, kRadioId = 1300;

// One element of the page's layout.
struct LayoutElement {
    int type = 0;
    DWORD resource = 0;
    std::string feature;
    std::list<std::string> children;
};

// The facade over the generated model with the page's layout, which the generated description has none of.
class LayoutDataMgr : public Qvpf::CDataMgr {
public:
    bool EnumLayout(const std::string& element, std::list<std::string>* names, bool) override
    {
        auto it = layout.find(element);
        if (it == layout.end()) return false;
        names->insert(names->end(), it->second.children.begin(), it->second.children.end());
        return true;
    }
    bool GetResource(const std::string& element, const std::string& resource, std::u16string* dlls,
                     DWORD* id) override
    {
        auto it = layout.find(element);
        if (resource != "Resource" || it == layout.end() || !it->second.resource) return false;
        if (dlls) dlls->clear();
        if (id) *id = it->second.resource;
        return true;
    }
    bool GetFeature(const std::string& element, std::string* feature) override
    {
        auto it = layout.find(element);
        if (it == layout.end() || it->second.feature.empty()) return false;
        *feature = it->second.feature;
        return true;
    }
    int GetLayoutTypeID(const std::string& element) override
    {
        auto it = layout.find(element);
        return it == layout.end() ? 0 : it->second.type;
    }
    std::string GetLayoutAttrID(const std::string&, const std::string&) override { return {}; }
    int GetLayoutLevel(const std::string&) override { return 3; }

    std::map<std::string, LayoutElement> layout;
};

// The names of the page's controls: "CMB_<tag>i", "TXT_<tag>i", "BTN_<tag>i", "RBN_<tag>g" (its buttons
// "RBN_<tag>g_b").
inline std::string ControlName(const char* kind, const std::string& tag, int i)
{
    return kind + tag + std::to_string(i);
}

// The layout of the 60 controls, each bound to a description feature of its own (none that stands for a core
// feature: every tenth); the page lists them as its children when it is named. The features of the combo boxes and
// radio groups (the list features) go to `listFeatures` when given.
inline void AddControlsLayout(LayoutDataMgr& data, const std::string& tag, const std::string& page,
                              std::vector<std::string>* listFeatures = nullptr,
                              const std::vector<std::string>& comboFeatures = {})
{
    std::vector<std::string> free;
    for (int f = 1; f < kGeneratedFeatures && free.size() < 60; ++f)
        if (f % 10) free.push_back(std::string(1, 'F').append(std::to_string(f)));
    auto next = free.begin();
    auto combo = comboFeatures.begin();
    auto add = [&](const std::string& name, int type, DWORD resource, bool list) {
        // The combo boxes take the features given for them, while there are any.
        const bool own = type == 9 && combo != comboFeatures.end();
        data.layout[name] = LayoutElement{type, resource, own ? *combo++ : *next++, {}};
        if (!page.empty()) data.layout[page].children.push_back(name);
        if (list && listFeatures) listFeatures->push_back(data.layout[name].feature);
    };
    for (int i = 0; i < kCombos; ++i) add(ControlName("CMB_", tag, i), 9, DWORD(kComboId + i), true);
    for (int i = 0; i < kTexts; ++i) add(ControlName("TXT_", tag, i), 5, DWORD(kTextId + i), false);
    for (int i = 0; i < kButtons; ++i) add(ControlName("BTN_", tag, i), 14, DWORD(kButtonId + i), false);
    for (int g = 0; g < kGroups; ++g) {
        const std::string group = ControlName("RBN_", tag, g);
        add(group, 15, 0, true);
        for (int b = 0; b < kGroupButtons; ++b) {
            const std::string button = group + "_" + std::to_string(b);
            data.layout[button] = LayoutElement{17, DWORD(kRadioId + g * kGroupButtons + b), {}, {}};
            data.layout[group].children.push_back(button);
        }
    }
}

inline std::string TemplateItem(const char* cls, int id, const char* styles, int x, int y, int cx, int cy)
{
    return "{\"class\":\"" + std::string(cls) + "\",\"id\":" + std::to_string(id) +
           ",\"text\":\"Setting\",\"styles\":[" + styles + "\"WS_CHILD\",\"WS_VISIBLE\"],\"rect\":[" +
           std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(cx) + "," + std::to_string(cy) + "]}";
}

// The page's template in a bundle of the given file name on drive C, loaded; null when it does not load.
inline HMODULE LoadControlsBundle(const std::u16string& file)
{
    std::string joined;
    auto add = [&joined](const std::string& item) { joined += (joined.empty() ? "" : ",") + item; };
    for (int i = 0; i < kCombos; ++i)
        add(TemplateItem("ComboBox", kComboId + i,
                         "\"CBS_DROPDOWNLIST\",\"CBS_OWNERDRAWFIXED\",\"CBS_HASSTRINGS\",\"WS_VSCROLL\",",
                         5 + (i % 4) * 95, 5 + (i / 4) * 16, 90, 80));
    for (int i = 0; i < kTexts; ++i) add(TemplateItem("Static", kTextId + i, "", 5 + i * 38, 170, 36, 10));
    for (int i = 0; i < kButtons; ++i) add(TemplateItem("Button", kButtonId + i, "", 5 + i * 76, 185, 70, 14));
    for (int i = 0; i < kGroups * kGroupButtons; ++i)
        add(TemplateItem("Button", kRadioId + i, "\"BS_AUTORADIOBUTTON\",", 5 + (i / 3) * 76, 205 + (i % 3) * 12, 70,
                         10));
    return LoadPageBundle(joined, file, 390, 250);
}

// Runs what the message queue holds.
inline void RunQueue()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace qvbench
