// The constraint engine behind one device model manager. It loads every constraint array of the model
// description once and answers three questions for the user interface, the features and the actions:
// which features and options are in which state, why a change of a feature to an option is constrained,
// and which further changes make a change consistent. It reasons on the tentative-settings view only and
// never writes a setting: committing a solution is the actions' job.
//
// Most operations take two context arguments (a pointer and a number) that callers pass as null and 0;
// the engine hands them on to the arrays unchanged and never reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/constraints/CstDMM.h"
#include "framework/constraints/CstFeaturesInfo.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/constraints/FinalSolutionsInfo.h"
#include "framework/constraints/Target.h"
#include "framework/constraints/WhyCstInfo.h"

namespace Qvpf {

class CConstraintAction;
class CConstraintsArray;
class CDeviceDescription_PlugIn;
class CDXDAccess;
class IDeviceModelMgr;

class ICstHandler {
public:
    virtual ~ICstHandler() = default;

    // The states of all whole-feature entries; true.
    virtual bool CollectFeatureStates(void* context, int contextValue, CCstFeaturesInfo* states) = 0;
    // The handler's own record of the features the description hides unconditionally, worked out on the
    // first call; true.
    virtual bool GetForcedFeatureStates(CCstFeaturesInfo** states) = 0;
    // The states of the options of one feature; true.
    virtual bool CollectOptionStates(void* context, int contextValue, const std::string& feature,
                                     CCstOptionsInfo* states) = 0;
    // Explains the change feature = option; with restore set the overlay is emptied afterwards.
    virtual bool GetConstraint(void* context, int contextValue, const std::string& feature, const std::string& option,
                               CWhyCstInfo* why, bool restore) = 0;
    // As GetConstraint with restore, forced and normal arrays both examined, and the values the macros
    // looked at recorded in the explanation.
    virtual bool GetConstraintWithSwitches(void* context, int contextValue, const std::string& feature,
                                           const std::string& option, CWhyCstInfo* why) = 0;
    virtual bool GetConstraintDefault(void* context, int contextValue, const std::string& feature,
                                      const std::string& option, CWhyCstInfo* why)
    {
        return GetConstraint(context, contextValue, feature, option, why, true);
    }
    // True when a solution exists that keeps feature = option; the solutions receive its changes.
    virtual bool ResolveChange(void* context, int contextValue, const std::string& feature, const std::string& option,
                               CFinalSolutionsInfo* solutions) = 0;
    // Recomputes the handler's own feature states; true.
    virtual bool RefreshFeatureStates() = 0;
    // The feature's level in the last refreshed states; 0 when it has none.
    virtual int GetFeatureState(const std::string& feature) = 0;
    // Feature states by number, for a caller that asks for the same features after every refresh: it turns
    // each name into a slot once and then reads the levels of all its slots in one call, each the answer
    // GetFeatureState gives for the slot's name. A slot keeps its name for the handler's life; the table
    // number tells handlers apart (no two handlers of a process ever share one, even at the same address).
    // A handler without slots answers table 0 and slot -1, and its states are read by name. A handler that
    // answers GetFeatureState in its own way answers these in the same way, or keeps the defaults.
    virtual uint64_t GetFeatureSlotTable() const { return 0; }
    virtual int FindFeatureSlot(const std::string& /*feature*/) { return -1; }
    // levels[i] = the level of slots[i]; a slot this handler did not give reads 0.
    virtual void GetFeatureStates(const int* slots, size_t count, int* levels);
    // For the same caller, which of its features CollectOptionStates can give option states: ruled[i] = 0
    // only when the name of slots[i] gets none whatever the settings (no rule of the handler gives its
    // options a state), 1 otherwise; a slot this handler did not give reads 1. The default answers 1 for
    // every slot; a handler that answers CollectOptionStates in its own way keeps it or answers in the same
    // way.
    virtual void GetOptionRuleFlags(const int* slots, size_t count, uint8_t* ruled);
    // For the same caller, whether the answers of GetFeatureStates and GetOptionRuleFlags may have changed: a
    // caller that read them for its slots when this number was v and gets v again may keep what it read. A
    // handler with slots gives a new number, never given before in the process, whenever the answer for some
    // slot changes (a refresh whose levels differ, a new slot, new arrays); 0 (the default) means that the
    // answers are to be read every time. A handler that answers those two in its own way keeps the default or
    // gives a number that follows its own answers.
    virtual uint64_t GetSlotAnswersVersion() { return 0; }
    // True when the text is a macro target that yields options; they are appended to the list.
    virtual bool EvaluateMacro(const std::string& macroText, const std::string& feature, OptionList* options) = 0;
    // A new action object for the kind GetConstraintDefault reports for the pair; the caller owns it.
    virtual std::unique_ptr<CConstraintAction> CreateActionFor(const std::string& feature, const std::string& option,
                                                               CWhyCstInfo* why);
    virtual CCstDMM* GetDMM() = 0;
    // False for the refusing kinds NOTALLOW, DIMOUT and HIDE.
    virtual bool IsActionAcceptable(int kind);
};

class CCstHandler : public ICstHandler {
public:
    // A new handler over the description and the manager, with its arrays loaded; neither is owned.
    static std::unique_ptr<CCstHandler> Create(CDeviceDescription_PlugIn* description, IDeviceModelMgr* manager);

    explicit CCstHandler(CDeviceDescription_PlugIn* description);
    ~CCstHandler() override;
    CCstHandler(const CCstHandler&) = delete;
    CCstHandler& operator=(const CCstHandler&) = delete;

    bool CollectFeatureStates(void* context, int contextValue, CCstFeaturesInfo* states) override;
    bool GetForcedFeatureStates(CCstFeaturesInfo** states) override;
    bool CollectOptionStates(void* context, int contextValue, const std::string& feature,
                             CCstOptionsInfo* states) override;
    bool GetConstraint(void* context, int contextValue, const std::string& feature, const std::string& option,
                       CWhyCstInfo* why, bool restore) override;
    bool GetConstraintWithSwitches(void* context, int contextValue, const std::string& feature,
                                   const std::string& option, CWhyCstInfo* why) override;
    bool ResolveChange(void* context, int contextValue, const std::string& feature, const std::string& option,
                       CFinalSolutionsInfo* solutions) override;
    bool RefreshFeatureStates() override;
    int GetFeatureState(const std::string& feature) override;
    uint64_t GetFeatureSlotTable() const override { return slotTable_; }
    // -1 once kMaxFeatureSlots names have slots.
    int FindFeatureSlot(const std::string& feature) override;
    void GetFeatureStates(const int* slots, size_t count, int* levels) override;
    void GetOptionRuleFlags(const int* slots, size_t count, uint8_t* ruled) override;
    uint64_t GetSlotAnswersVersion() override;
    bool EvaluateMacro(const std::string& macroText, const std::string& feature, OptionList* options) override;
    CCstDMM* GetDMM() override;

    // Gives the view a new manager (its overlay is emptied); the loaded arrays stay.
    virtual void SetModel(IDeviceModelMgr* manager);
    // One explanation over the forced or the normal arrays.
    virtual bool Evaluate(void* context, int contextValue, const std::string& feature, const std::string& option,
                          CWhyCstInfo* why, bool forced, bool restore);
    virtual bool Init(IDeviceModelMgr* manager);
    virtual bool LoadConstraintsArrays();
    virtual bool LoadStaticHideArrays();
    virtual bool LoadForcedConstraintsArrays();
    // The search for a consistent set of tentative changes, at most 20 levels deep. Within one
    // ResolveChange it remembers the steps it took (see SolutionSearch) and keeps to the step budget.
    virtual bool FindSolution(void* context, int contextValue, const std::string& feature, const std::string& option,
                              bool forced, int depth);
    // Whether the manager has the feature: it lists it or answers a value for it.
    bool HasFeature(const std::string& feature);
    // True for the kinds that change other settings (SILENTCHANGE to SELECTION).
    virtual bool IsChangeAction(int kind);
    // Writes to the debug log each feature and option that a loaded rule names and the manager lacks:
    // such a rule never matches, or asks for a change that cannot be made. Once for each description in
    // a process, however many handlers are made over it.
    void ReportUnknownNames();

    // The most names that get a slot: a caller asks for the features it shows, a few hundred.
    static constexpr size_t kMaxFeatureSlots = 65536;

protected:
    // The most steps (explanations worked out) one ResolveChange may take; past it the change has no
    // solution. Set from kMaxSolutionSteps in CstHandler.cpp, which says why that many.
    size_t stepBudget_;
    // The step from which on a search keeps its steps (kKeepStepsAfter in CstHandler.cpp).
    size_t keepStepsAfter_;

private:
    struct SolutionSearch;

    // Work out slotLevels_ and slotRules_ again, with a new slotVersion_ when they change.
    void UpdateSlotLevels();
    void UpdateSlotRules();

    CDeviceDescription_PlugIn* description_;
    std::unique_ptr<CCstDMM> view_;
    std::unique_ptr<CDXDAccess> access_;
    std::vector<std::unique_ptr<CConstraintsArray>> arrays_;
    std::vector<std::unique_ptr<CConstraintsArray>> staticHideArrays_;
    std::vector<std::unique_ptr<CConstraintsArray>> forcedArrays_;
    CCstFeaturesInfo featureStates_;
    // The slots: their names, and each slot's level in featureStates_ once worked out (slotLevelsDone_ false
    // after every refresh and every new slot); the levels are worked out into nextSlotLevels_ and kept when
    // they differ.
    uint64_t slotTable_;
    std::unordered_map<std::string, int> slots_;
    std::vector<int> slotLevels_;
    std::vector<int> nextSlotLevels_;
    bool slotLevelsDone_ = false;
    // Each slot's answer of GetOptionRuleFlags once worked out (slotRulesDone_ false after every new slot and
    // every load of arrays).
    std::vector<uint8_t> slotRules_;
    bool slotRulesDone_ = false;
    // GetSlotAnswersVersion's number: new whenever slotLevels_ or slotRules_ take other values.
    uint64_t slotVersion_;
    CCstFeaturesInfo staticHideStates_;
    bool staticHideLoaded_ = false;
    // What the ResolveChange under way has learnt; null outside one.
    SolutionSearch* search_ = nullptr;
};

}  // namespace Qvpf
