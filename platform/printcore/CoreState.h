// The state of one emulated core that its helpers share: the model, the current DEVMODE, the font
// substitutions and the texts and lists that the helpers have handed out (which live as long as the state).
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CoreDevmode.h"
#include "CoreModel.h"

namespace qvp::printcore {

struct CoreState {
    std::shared_ptr<const CoreModel> model;
    std::recursive_mutex lock;
    std::vector<BYTE> devmode;
    OEMUIOBJ uiObject{sizeof(OEMUIOBJ), nullptr};
    std::map<std::u16string, std::u16string> fontSubstitutions;
    // The printer whose data keeps the font substitutions (PrintCore::KeepFontSubstitutionsIn), or none.
    HANDLE substitutionPrinter = nullptr;

    // Handed-out answers. Texts and lists are interned, so repeated answers take no more memory.
    std::set<std::string> texts;
    std::set<std::u16string> wideTexts;
    std::set<std::vector<const char*>> lists;  // of pointers to interned or model-owned texts
    std::map<std::vector<std::pair<const char*, const char*>>, std::vector<PRINT_FEATURE_OPTION>> pairLists;
    std::map<std::string, std::pair<DWORD, std::vector<BYTE>>> attributes;

    // Test seam: the next helper call throws inside the helper when this is set.
    std::atomic<bool> faultNextCall{false};

    DEVMODEW* Current() { return reinterpret_cast<DEVMODEW*>(devmode.data()); }
    const char* Intern(const std::string& s) { return texts.insert(s).first->c_str(); }
    const WCHAR* Intern(const std::u16string& s) { return wideTexts.insert(s).first->c_str(); }
};

}  // namespace qvp::printcore
