// The constraint engine's view of the settings: reads go to an overlay of tentative values first and
// then to the device model manager; tentative changes only touch the overlay. The engine reasons about
// a change without ever writing a setting until the user has agreed to the outcome.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/constraints/MacroSwitchMap.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/types.h"

namespace Qvpf {

// What one macro gave for one feature within a question (see CTarget_Macro and CCstDMM::BeginQuestion).
// Each part is worked out once. A part that the depth limit cut short holds only at the nesting level it
// was worked out at (its level); every other part holds at any level (level 0).
struct MacroOutcome {
    struct Match {
        bool hasResult;
        bool match;
        int level;
    };
    bool chosen = false;  // the macro's switches were worked out ...
    int chosenLevel = 0;
    bool hasResult = false;  // ... and led to this result text
    std::string resultText;
    bool optionsKnown = false;  // the result's option set and its operator
    int optionsLevel = 0;
    bool optionsResult = false;
    std::vector<std::string> options;
    int optionsOperator = 0;
    std::map<std::string, Match> matches;  // by option

    static bool HoldsAt(int kept, int level) { return kept == 0 || kept == level; }
    void KeepChoice(int level, bool gotResult, const std::string& text)
    {
        chosen = true;
        chosenLevel = level;
        hasResult = gotResult;
        resultText = text;
    }
};

// A macro being worked out. lowestCut is the lowest frame at which a macro below this one met itself again
// (kNoMacroCut: none); depthCut, whether the depth limit cut the evaluation below it short.
struct MacroFrame {
    std::string name;
    long lowestCut;
    bool depthCut;
};
constexpr long kNoMacroCut = 1L << 30;

class CCstDMM {
public:
    // The manager is not owned; the overlay starts empty and no switch map is attached.
    explicit CCstDMM(IDeviceModelMgr* manager) : manager_(manager) {}
    virtual ~CCstDMM() = default;
    CCstDMM(const CCstDMM&) = delete;
    CCstDMM& operator=(const CCstDMM&) = delete;

    // True for "PageOrder" (always offered by the driver core) and for every feature the manager lists.
    virtual bool IsFeatureUsable(const std::string& feature);
    virtual HRESULT EnumFeatures(std::vector<std::string>* features);
    virtual HRESULT EnumOptions(const std::string& feature, std::list<std::string>* options, int flag);
    // flag selects a part of the option list (0: all options).
    virtual HRESULT GetOptionList(const std::string& feature, std::vector<std::string>* options, int flag);
    virtual HRESULT GetGlobalAttribute(const std::string& key, std::string* value);
    virtual HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                        std::vector<std::string>* values);
    virtual HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                                       std::vector<std::string>* values);
    // The tentative value when there is one (always S_OK), else the manager's.
    virtual HRESULT GetCurrentValueW(const std::string& feature, std::u16string* value);
    virtual HRESULT GetCurrentValue(const std::string& feature, std::string* value);
    // The manager's value, tentative values ignored. Within a question each feature's value is asked of the
    // manager once: nothing writes a setting while a question is open (see BeginQuestion).
    virtual HRESULT GetModelValue(const std::string& feature, std::string* value);
    // E_FAIL and nothing stored when the text cannot be converted.
    virtual HRESULT SetTentativeValueW(const std::string& feature, const std::u16string& value);
    virtual HRESULT SetTentativeInt(const std::string& feature, int value);
    virtual HRESULT SetTentativeValue(const std::string& feature, const std::string& value);
    virtual void RemoveTentativeValue(const std::string& feature);
    virtual void ClearOverlay();
    virtual const std::map<std::string, std::string>& GetOverlay() const { return overlay_; }
    virtual IDeviceModelMgr* GetModel() const { return manager_; }
    // A new manager makes every tentative value meaningless, so they are dropped.
    virtual void SetModel(IDeviceModelMgr* manager);
    // The map is neither created nor freed here.
    virtual void SetSwitchMap(CMacroSwitchMap* map) { switchMap_ = map; }
    virtual CMacroSwitchMap* GetSwitchMap() const { return switchMap_; }

    // One question to the engine may evaluate the same macro many times over the same settings, and read the
    // same setting many times. Between BeginQuestion and the matching EndQuestion the outcome of each macro
    // and the manager's value of each feature read are kept; a change of a tentative value forgets every
    // kept macro outcome, and the end of the outermost question or a new manager forgets everything kept.
    void BeginQuestion() { ++questions_; }
    void EndQuestion();
    // The kept outcome of the macro for the feature, created empty on first use; null outside a question
    // and while a switch map is attached (a kept outcome would record no switch values).
    MacroOutcome* FindMacroOutcome(const std::string& macro, const std::string& feature);
    // The macros being worked out, innermost last.
    std::vector<MacroFrame>& MacroStack() { return macroStack_; }
    // Marks the innermost macro being worked out as cut short: where a macro met itself, at the frame
    // of its first meeting, or by the depth limit (see MacroFrame).
    void NoteMacroCut(long frame);
    void NoteDepthCut();

    // Told of every read of a current value and of every change of a tentative value (not of
    // ClearOverlay and SetModel), for the solution search to learn what a step depended on.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void OnRead(const std::string& feature) = 0;
        virtual void OnWrite(const std::string& feature) = 0;
    };
    // The observer is not owned; null detaches it.
    void SetObserver(Observer* observer) { observer_ = observer; }

private:
    void Changed(const std::string& feature);

    IDeviceModelMgr* manager_;
    std::map<std::string, std::string> overlay_;
    CMacroSwitchMap* switchMap_ = nullptr;
    int questions_ = 0;
    std::map<std::string, MacroOutcome> macroOutcomes_;
    struct ModelValue {
        HRESULT result;
        std::string value;
    };
    std::map<std::string, ModelValue, std::less<>> modelValues_;
    std::vector<MacroFrame> macroStack_;
    Observer* observer_ = nullptr;
};

// Keeps a question open on the view for its lifetime; a null view is allowed.
class CstQuestion {
public:
    explicit CstQuestion(CCstDMM* view) : view_(view)
    {
        if (view_) view_->BeginQuestion();
    }
    ~CstQuestion()
    {
        if (view_) view_->EndQuestion();
    }
    CstQuestion(const CstQuestion&) = delete;
    CstQuestion& operator=(const CstQuestion&) = delete;

private:
    CCstDMM* view_;
};

}  // namespace Qvpf
