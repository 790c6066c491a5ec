// One "*ConstraintsArray:" of the description: its entries are AND-ed conditions for each other. An
// entry applies to a change when its own subject matches and every other entry holds for the current
// (tentative) settings; whole-feature entries and ":" entries are results only, never conditions.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/constraints/Constraint.h"
#include "framework/constraints/CstFeaturesInfo.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/constraints/WhyCstInfo.h"
#include "framework/description/DXDAccess.h"

namespace Qvpf {

class CCstDMM;

class CConstraintsArray {
public:
    // A new array with the "*Constraint:" entries of the description entry loaded; neither the access
    // nor the view is owned.
    static std::unique_ptr<CConstraintsArray> Create(CDXDAccess* access, CCstDMM* view, const DxdNode& entry);

    CConstraintsArray(CDXDAccess* access, CCstDMM* view) : access_(access), view_(view) {}
    virtual ~CConstraintsArray() = default;
    CConstraintsArray(const CConstraintsArray&) = delete;
    CConstraintsArray& operator=(const CConstraintsArray&) = delete;

    virtual bool CollectFeatureStates(void* context, int contextValue, CCstFeaturesInfo* states);
    virtual bool CollectOptionStates(void* context, int contextValue, const std::string& feature,
                                     CCstOptionsInfo* states);
    // Adds the features whose options CollectOptionStates can give a state, whatever the settings: the
    // subjects of the entries that give one.
    void CollectOptionSubjects(std::unordered_set<std::string>* features) const;
    virtual bool Evaluate(void* context, int contextValue, const std::string& feature, const std::string& option,
                          CWhyCstInfo* why);
    // Exactly one entry, a whole-feature HIDE.
    virtual bool IsStaticHide();
    virtual bool LoadConstraints(const DxdNode& entry);
    // Every entry other than the given one holds for the current settings.
    virtual bool IsActive(const CConstraint& entry);
    virtual bool ReportSwitchValues(CWhyCstInfo* why);

    const std::vector<std::unique_ptr<CConstraint>>& GetEntries() const { return entries_; }

private:
    CDXDAccess* access_;
    CCstDMM* view_;
    std::vector<std::unique_ptr<CConstraint>> entries_;
};

}  // namespace Qvpf
