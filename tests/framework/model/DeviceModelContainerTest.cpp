// The model container's order and replacement rules, with the core models over the sample model's cores.
#include "framework/model/DeviceModelContainer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/model/DeviceModel_GpdPpd.h"
#include "framework/model/DeviceModel_public.h"
#include "support/CoreFixture.h"

namespace {

using Qvpf::CDeviceModelContainer;

// A model that overrides nothing but records what it is handed and when it dies.
class RecordingModel : public Qvpf::CDeviceModel {
public:
    // The counter is optional and not owned. When given, it must outlive the model, because the
    // destructor writes to it.
    explicit RecordingModel(int* deaths = nullptr) : deaths_(deaths) {}
    ~RecordingModel() override
    {
        if (deaths_) ++*deaths_;
    }
    // Keeps just the latest pointer and never reads through it, so the tests can pass the address
    // of a plain int.
    void SetOEMDevmode(void* dm) override { oem = dm; }
    void* oem = nullptr;

private:
    int* deaths_;
};

// The base fixture's TearDown releases the core helpers before this member is destroyed, so models
// still in the container are deleted after the fixture has given up its references.
class Container : public qvtest::CoreFixture {
protected:
    CDeviceModelContainer container_;
};

TEST_F(Container, StartsEmptyAndAnEmptyKindStaysEmpty)
{
    // Kinds 0 to 2 can hold a model; -1 and 3 lie just outside and must answer null as well.
    for (int kind : {-1, 0, 1, 2, 3}) EXPECT_EQ(container_.GetModel(kind), nullptr) << kind;
    EXPECT_EQ(container_.GetModel(1), nullptr) << "asking left nothing behind";
    EXPECT_FALSE(container_.IsUnidrv());
}

TEST_F(Container, TheFirstCoreHelperFillsKindOneAndDecidesTheCore)
{
    Open(qvp::CoreKind::Unidrv);
    container_.CreateGpdModel(uni_);
    auto* gpd = dynamic_cast<Qvpf::CDeviceModel_Gpd*>(container_.GetModel(1));
    ASSERT_NE(gpd, nullptr);
    EXPECT_TRUE(container_.IsUnidrv());

    // The address is not a real helper, so any call through it would crash. It can be passed
    // because kind 1 is already filled and the call leaves both the model and the core flag as
    // they were.
    container_.CreatePpdModel(reinterpret_cast<IPrintCoreHelperPS*>(0x1));  // never called
    EXPECT_EQ(container_.GetModel(1), gpd) << "a filled kind is never replaced";
    EXPECT_TRUE(container_.IsUnidrv());

    // A Unidrv helper handed to the PPD model is ignored and creates nothing.
    CDeviceModelContainer ps;
    // A null helper still creates the model. Its operations then answer E_FAIL, which the end of
    // this test uses to show that no helper arrived.
    ps.CreatePpdModel(nullptr);
    Qvpf::CDeviceModel* ppd = ps.GetModel(1);
    ASSERT_NE(dynamic_cast<Qvpf::CDeviceModel_Ppd*>(ppd), nullptr);
    EXPECT_FALSE(ps.IsUnidrv());
    ps.UpdateCoreHelperUni(uni_);
    EXPECT_EQ(ps.GetModel(1), ppd);
    PCSTR* list = nullptr;
    DWORD n = 0;
    EXPECT_EQ(ppd->EnumFeatures(&list, &n), E_FAIL) << "the PPD model still has no helper";
}

TEST_F(Container, UpdatesCreateAMissingKindOrHandTheNewInputToTheModel)
{
    Open(qvp::CoreKind::PostScript);
    // On an empty kind an update acts as a creation, even with a null helper.
    container_.UpdateCoreHelperPS(nullptr);
    Qvpf::CDeviceModel* ppd = container_.GetModel(1);
    ASSERT_NE(ppd, nullptr);
    PCSTR* list = nullptr;
    DWORD n = 0;
    EXPECT_EQ(ppd->EnumFeatures(&list, &n), E_FAIL);
    container_.UpdateCoreHelperPS(ps_);
    // The same object gets the new helper, so a model pointer fetched earlier stays usable after
    // an update.
    EXPECT_EQ(container_.GetModel(1), ppd);
    EXPECT_EQ(ppd->EnumFeatures(&list, &n), S_OK);
    EXPECT_FALSE(container_.IsUnidrv());

    DEVMODEW first{}, second{};
    // dmFields stays 0, yet the copies are read below, so the answer does not depend on the field
    // flags.
    first.dmSize = second.dmSize = sizeof(DEVMODEW);
    first.dmCopies = 1;
    second.dmCopies = 2;
    container_.UpdatePublicDevmode(&first);
    Qvpf::CDeviceModel* pub = container_.GetModel(2);
    ASSERT_NE(dynamic_cast<Qvpf::CDeviceModel_public*>(pub), nullptr);
    // Create and update differ once the kind is filled: after this call the model still answers 1
    // from the first DEVMODE, and only the update further down moves it to the second one and the
    // answer 2.
    container_.CreatePublicModel(&second);
    PCSTR option = nullptr;
    ASSERT_EQ(pub->GetOption("Copies", &option), S_OK);
    EXPECT_STREQ(option, "1") << "creating a filled kind does nothing";
    container_.UpdatePublicDevmode(&second);
    EXPECT_EQ(container_.GetModel(2), pub);
    ASSERT_EQ(pub->GetOption("Copies", &option), S_OK);
    EXPECT_STREQ(option, "2");
}

TEST_F(Container, TheDescriptionKindIsReattachedAndNeverReplaced)
{
    int dmValue = 0;
    container_.UpdateOEMDevmode(&dmValue);  // no kind 0: nothing happens
    EXPECT_EQ(container_.GetModel(0), nullptr);

    // With kind 0 empty and a null first argument the creation throws, and it must leave the kind
    // empty rather than half filled.
    EXPECT_THROW(container_.CreatePlugInModel(nullptr, &dmValue, nullptr), std::invalid_argument);
    EXPECT_EQ(container_.GetModel(0), nullptr);

    int deaths = 0;
    auto* kept = new RecordingModel(&deaths);
    container_.AddModel(0, kept);
    RecordingModel offered;
    // The offered model lives on the stack. If the container took it, a later Clear would delete
    // an object that was never allocated with new.
    container_.AddModel(0, &offered);
    EXPECT_EQ(container_.GetModel(0), kept) << "the caller keeps the model that was not taken";

    int other = 0;
    // The same null arguments do not throw this time, because a model already exists and is only
    // handed the DEVMODE.
    container_.CreatePlugInModel(nullptr, &other, nullptr);
    EXPECT_EQ(kept->oem, &other) << "an existing description model gets the private DEVMODE again";
    container_.UpdateOEMDevmode(&dmValue);
    EXPECT_EQ(kept->oem, &dmValue);
    EXPECT_EQ(offered.oem, nullptr);

    container_.AddModel(3, &offered);
    EXPECT_EQ(container_.GetModel(3), nullptr);
    EXPECT_EQ(deaths, 0);
    // Clearing here also matters for lifetime: the counter is a local variable, while the
    // container belongs to the fixture and would otherwise delete the model after the counter is
    // gone.
    container_.Clear();
    EXPECT_EQ(deaths, 1);
}

TEST_F(Container, ClearDeletesTheModelsButKeepsTheCoreFlag)
{
    Open(qvp::CoreKind::Unidrv);
    int deaths = 0;
    container_.CreateGpdModel(uni_);
    container_.AddModel(2, new RecordingModel(&deaths));
    container_.Clear();
    EXPECT_EQ(deaths, 1);
    for (int kind : {0, 1, 2}) EXPECT_EQ(container_.GetModel(kind), nullptr);
    // The flag keeps the last decision although no model is left; it changes only when the next
    // core model is created, below.
    EXPECT_TRUE(container_.IsUnidrv());
    container_.CreatePpdModel(nullptr);
    EXPECT_FALSE(container_.IsUnidrv());
}

// The inner scope ends the container's life while the counter can still be read. Kind 1 is left
// empty, so destruction also has to cope with a gap between filled kinds.
TEST(ContainerLifetime, DestructionDeletesEveryModel)
{
    int deaths = 0;
    {
        CDeviceModelContainer c;
        c.AddModel(0, new RecordingModel(&deaths));
        c.AddModel(2, new RecordingModel(&deaths));
    }
    EXPECT_EQ(deaths, 2);
}

TEST(DeviceModelBase, AnOperationThatAModelDoesNotOverrideAnswersTheBaseAnswer)
{
    RecordingModel model;
    PCSTR* list = nullptr;
    // Start values that no answer would produce by chance, so an output the base wrote to would be
    // noticed.
    PCSTR option = "(unchanged)";
    DWORD n = 42, type = 42, size = 42, result = 42;
    PBYTE data = nullptr;
    Qvpf::DxdNode node{5};
    std::vector<Qvpf::DxdNode> nodes;
    PRINT_FEATURE_OPTION pair{"A", "B"};
    EXPECT_EQ(model.EnumFeatureNodes(&nodes), S_OK);
    EXPECT_TRUE(nodes.empty());
    // These operations report success without touching their outputs. A caller that checks only
    // the result goes on with its own start values, so it has to initialise them first.
    EXPECT_EQ(model.EnumFeatures(&list, &n), S_OK);
    EXPECT_EQ(model.EnumNodeOptions(&node, &list, &n), S_OK);
    EXPECT_EQ(model.EnumOptions("A", &list, &n), S_OK);
    EXPECT_EQ(model.GetOption("A", &option), S_OK);
    EXPECT_EQ(model.SetOption(&pair, &result), S_OK);
    EXPECT_EQ(model.SetOptions(nullptr, 0, TRUE, &pair, 1, &n, &result), S_OK);
    EXPECT_EQ(model.GetFeatureAttribute("A", "B", &type, &data, &size), S_OK);
    EXPECT_EQ(model.GetGlobalAttribute("A", &type, &data, &size), S_OK);
    EXPECT_EQ(model.GetOptionAttribute("A", "B", "C", &type, &data, &size), S_OK);
    EXPECT_EQ(list, nullptr);
    EXPECT_STREQ(option, "(unchanged)");
    EXPECT_EQ(n, 42u);
    EXPECT_EQ(type, 42u);
    EXPECT_EQ(result, 42u);
    // The attribute sets and the device fonts answer failure instead, so here a caller can tell
    // that the model does not support them.
    EXPECT_EQ(model.GetGlobalAttributeSet("A", nullptr), E_FAIL);
    EXPECT_EQ(model.GetFeatureAttributeSet("A", "B", nullptr), E_FAIL);
    EXPECT_EQ(model.GetOptionAttributeSet("A", "B", "C", nullptr), E_FAIL);
    EXPECT_EQ(model.EnumDeviceFonts(&list, &n), E_FAIL);
    EXPECT_EQ(model.ReservedFontEnum(), E_FAIL);
    EXPECT_EQ(model.GetDeviceFontAttribute("F", "K", &type, &data, &size), E_FAIL);
    EXPECT_EQ(model.GetAreaState(0, "A"), 3);
}

}  // namespace
