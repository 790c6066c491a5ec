// A settings manager for the constraint tests: the map-backed manager plus feature and option
// attributes and option lists per selection flag, and a description loaded from text for macros.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "framework/constraints/CstDMM.h"
#include "framework/constraints/Target.h"
#include "framework/description/DXDAccess.h"
#include "support/MapDeviceModelMgr.h"
#include "support/ModelFolder.h"
#include "win/error.h"

namespace qvtest {

// Looks in the tables the test fills before it turns to the map-backed base, so a test can give
// one feature or flag special answers and leave the rest alone. The using lines keep the base's
// other overloads callable, which the overrides below would otherwise hide.
class AttributeMgr : public MapDeviceModelMgr {
public:
    using MapDeviceModelMgr::EnumOptions;
    using MapDeviceModelMgr::GetOption;
    using MapDeviceModelMgr::GetFeatureAttribute;
    using MapDeviceModelMgr::GetOptionAttribute;

    // (feature, key) -> values. A missing entry answers E_FAIL, whereas an entry with an empty
    // list answers S_OK and adds nothing.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> featureAttributes;
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<std::string>> optionAttributes;
    // (feature, flag) -> options; flags without an entry give the whole list.
    std::map<std::pair<std::string, int>, std::vector<std::string>> flaggedOptions;
    // Features the manager lists but whose value it cannot read.
    std::set<std::string> unreadable;
    // How often each feature's value was read from the manager.
    std::map<std::string, int> reads;

    HRESULT GetOption(PCSTR feature, PCSTR* option) override
    {
        // Counted before the unreadable check, so a read that fails counts too. A null feature is
        // neither counted nor checked and goes straight to the base.
        if (feature) ++reads[feature];
        if (feature && unreadable.count(feature)) return E_FAIL;
        return MapDeviceModelMgr::GetOption(feature, option);
    }

    // Text limits are read as the real manager reads them (MapDeviceModelMgr::AddCodeRange).
    HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                std::vector<std::string>* values) override
    {
        // Only a feature with a code range of its own takes this way; for others a text limit key
        // is looked up in featureAttributes like any key.
        if (Qvpf::IsTextLimitKey(key) && HasCodeRange(feature, ""))
            return MapDeviceModelMgr::GetFeatureAttribute(feature, key, values);
        auto it = featureAttributes.find({feature, key});
        if (it == featureAttributes.end()) return E_FAIL;
        // Values are appended, so whatever the caller's vector already holds stays in front.
        values->insert(values->end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                               std::vector<std::string>* values) override
    {
        // Text limit keys of options go to the base in every case, so an optionAttributes entry
        // under such a key has no effect.
        if (Qvpf::IsTextLimitKey(key)) return MapDeviceModelMgr::GetOptionAttribute(feature, option, key, values);
        auto it = optionAttributes.find({feature, option, key});
        if (it == optionAttributes.end()) return E_FAIL;
        values->insert(values->end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT EnumOptions(const std::string& feature, std::vector<std::string>* options, int flag) override
    {
        // The flag must match exactly: a list stored for flag 1 is not used for flag 3. An entry
        // with an empty list gives no options, unlike a missing entry, which falls back to the
        // base.
        auto it = flaggedOptions.find({feature, flag});
        if (it == flaggedOptions.end()) return MapDeviceModelMgr::EnumOptions(feature, options, flag);
        options->insert(options->end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    // Stores width before length as decimal text: A4 with 210000 and 297000 becomes {"210000",
    // "297000"}. A second call for the same paper replaces the pair. The option itself is not
    // added to the feature's list; AddFeature does that.
    void SetPaper(const std::string& paper, long width, long length, const std::string& feature = "PaperSize")
    {
        optionAttributes[{feature, paper, "PaperDimension"}] = {std::to_string(width), std::to_string(length)};
    }
};

class ConstraintTest : public RootedTest {
protected:
    void SetUp() override
    {
        manager_.AddFeature("PaperSize", {"A4", "A3", "Letter", "B5", "SpecifySize", "Env10", "EnvDL"});
        manager_.AddFeature("OutputPaperSize", {"SameAsPaperSize", "A4", "A3", "Letter"});
        manager_.AddFeature("Duplex", {"None", "LongEdge", "ShortEdge"});
        manager_.AddFeature("Staple", {"None", "Left", "Right"});
        // SpecifySize, Env10 and EnvDL get no size, nor do the options of OutputPaperSize, so
        // asking for their PaperDimension answers E_FAIL until a test calls SetPaper for them.
        manager_.SetPaper("A4", 210000, 297000);
        manager_.SetPaper("A3", 297000, 420000);
        manager_.SetPaper("Letter", 215900, 279400);
        manager_.SetPaper("B5", 182000, 257000);
    }

    // Loads a description of macros; the access serves the targets made afterwards.
    void LoadDescription(const std::string& text)
    {
        description_ = folder_.Load(text);
        access_ = std::make_unique<Qvpf::CDXDAccess>(description_.get());
    }

    // Until LoadDescription has run, access_ is empty and the target is created with a null
    // access, so load the description first when the text uses macros.
    std::unique_ptr<Qvpf::CTarget> Make(const std::string& text, const std::string& feature = "PaperSize")
    {
        return Qvpf::CreateConstraintTarget(feature, text, access_.get(), &view_);
    }
    Qvpf::OptionList Options(const std::string& text, const std::string& feature = "PaperSize")
    {
        // Applies the target to a list that starts empty. The target is used unchecked, so the
        // text must be one that yields a target.
        Qvpf::OptionList list;
        Make(text, feature)->ApplyTo(&list);
        return list;
    }

    AttributeMgr manager_;
    // Holds the address of manager_, which is therefore declared first and destroyed last of the
    // two.
    Qvpf::CCstDMM view_{&manager_};
    ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    // Made from the raw pointer in description_; declared after it so that it is destroyed before
    // the description.
    std::unique_ptr<Qvpf::CDXDAccess> access_;
};

}  // namespace qvtest
