// A data manager for tests of messages: settings and attributes from a MapDeviceModelMgr, string
// resources from a table (an id without an entry answers "[id]", as a stand-in for whatever a resource
// DLL holds), display names that tests can replace, the macro "@CM_NoConstraintMessageFeatures" and a
// printer handle. Message boxes are answered from the platform's scripted answers and read back from
// its record.
#pragma once

#include <map>
#include <string>

#include "framework/util/TextConversion.h"
#include "qvplatform/MessageBoxes.h"
#include "support/DescriptionFixture.h"
#include "support/ForwardingDataMgr.h"
#include "support/MapDeviceModelMgr.h"

namespace qvtest {

class MessageDataMgr : public ForwardingDataMgr {
public:
    explicit MessageDataMgr(MapDeviceModelMgr* model) : ForwardingDataMgr(model) {}

    using ForwardingDataMgr::GetFeatureDisplayName;
    bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) override
    {
        if (auto it = displayNames.find(feature); it != displayNames.end()) {
            *name = it->second;
            return true;
        }
        return ForwardingDataMgr::GetFeatureDisplayName(feature, name);
    }
    bool LoadResourceString(const std::u16string& dlls, DWORD id, std::u16string* text) override
    {
        lastSource = dlls;
        auto it = strings.find(id);
        *text = it != strings.end() ? it->second : u"[" + Qvpf::Utf8ToWide(std::to_string(id)) + u"]";
        return true;
    }
    bool EvaluateMacro(const std::string& macro, const std::string& feature, Qvpf::OptionList* options) override
    {
        if (macro != "@CM_NoConstraintMessageFeatures" || !feature.empty() || !hasSilentMacro) return false;
        *options = silentFeatures;
        return true;
    }
    HANDLE GetPrinter() override { return printer; }

    std::map<DWORD, std::u16string> strings;
    std::map<std::string, std::u16string> displayNames;
    Qvpf::OptionList silentFeatures;
    bool hasSilentMacro = false;
    HANDLE printer = nullptr;
    std::u16string lastSource;
};

// Clears the platform's boxes and answers before and after each test.
inline void ResetMessageBoxes()
{
    qvp::ClearMessageBoxLog();
    qvp::SetMessageBoxAnswers({});
    qvp::SetMessageBoxAnswerer(nullptr);
}

// A root with a printer (for its identity "PRNID"), a model of a few features and the data manager over it.
class MessageTest : public DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        ResetMessageBoxes();
        WriteDriverFile("model.dxd", "*Feature: A { *DefaultOption: X }\n");
        data_.printer = AddPrinter("P", "Test Driver", {"model.dxd"});
        // The first option is the current one.
        model_.AddFeature("Duplex", {"Off", "LongEdge"});
        model_.AddFeature("Staple", {"Off", "TopLeft"});
        model_.AddFeature("PaperSize", {"A4", "A3"});
        model_.AddFeature("UserPassword", {"1234"});
        model_.AddFeature("SecurePrintPassword", {"5678"});
        model_.AddFeature("wmName", {"Confidential"});
        model_.AddFeature("Watermark", {"None", "On"});
        model_.AddFeature("HFDatePosition", {"Left"});
        model_.AddFeature("HFUserIDToPrint", {"Off"});
        model_.AddFeature("HFFont", {"Arial"});
        model_.AddFeature("WarningDisplaying", {"Show", "NotShow"});
        model_.AddFeature("ShareCustomForm", {"On", "Off"});
        data_.displayNames = {{"Duplex", u"2-&Sided"}, {"Staple", u"Staple"}, {"PaperSize", u"Paper Size"},
                              {"UserPassword", u"Password"}, {"SecurePrintPassword", u"PIN"},
                              {"wmName", u"Watermark Name"}, {"Watermark", u"Watermark"},
                              {"HFDatePosition", u"Date"}, {"HFFont", u"Font"}};
        model_.featureAttributes[{"UserPassword", "*Security:"}] = "Encrypt";
    }
    void TearDown() override
    {
        ResetMessageBoxes();
        DescriptionTest::TearDown();
    }
    // The boxes shown so far.
    static std::vector<qvp::MessageBoxRecord> Boxes() { return qvp::MessageBoxLog(); }

    MapDeviceModelMgr model_;
    MessageDataMgr data_{&model_};
    const std::u16string source_ = u"qvsample_res.dll";
};

}  // namespace qvtest
