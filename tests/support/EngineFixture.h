// The constraint engine over a small description written as text: arrays of entries, macros, and the
// map-backed manager of the constraint tests.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "framework/constraints/CstHandler.h"
#include "support/ConstraintFixture.h"

namespace qvtest {

// One "*ConstraintsArray:" (or "*ForcedConstraintsArray:") with its entries.
inline std::string Array(const std::string& name, std::initializer_list<const char*> entries, bool forced = false)
{
    std::string text = std::string(forced ? "*ForcedConstraintsArray: " : "*ConstraintsArray: ") + name + "\n{\n";
    for (const char* entry : entries) text += std::string("*Constraint: ") + entry + "\n";
    return text + "}\n";
}

inline std::string Forced(const std::string& name, std::initializer_list<const char*> entries)
{
    return Array(name, entries, true);
}

class EngineTest : public ConstraintTest {
protected:
    // Loads the description and makes a handler over it and the fixture's manager.
    Qvpf::CCstHandler& Engine(const std::string& text)
    {
        handler_.reset();
        LoadDescription(text);
        handler_ = Qvpf::CCstHandler::Create(description_.get(), &manager_);
        return *handler_;
    }

    // The explanation of a change, with the overlay restored afterwards.
    Qvpf::CWhyCstInfo Why(const std::string& feature, const std::string& option)
    {
        Qvpf::CWhyCstInfo why;
        EXPECT_TRUE(handler_->GetConstraint(nullptr, 0, feature, option, &why, true));
        return why;
    }
    int Kind(const std::string& feature, const std::string& option) { return Why(feature, option).GetActionKind(); }

    // ResolveChange; the solutions as "Feature=Option" texts in the record's order.
    bool Resolve(const std::string& feature, const std::string& option, std::vector<std::string>* solutions = nullptr)
    {
        Qvpf::CFinalSolutionsInfo info;
        bool answer = handler_->ResolveChange(nullptr, 0, feature, option, &info);
        if (solutions) {
            solutions->clear();
            for (const auto& entry : info.GetList()) solutions->push_back(entry.feature + "=" + entry.value);
        }
        EXPECT_TRUE(handler_->GetDMM()->GetOverlay().empty()) << "tentative values outlived ResolveChange";
        return answer;
    }

    std::unique_ptr<Qvpf::CCstHandler> handler_;
};

}  // namespace qvtest
