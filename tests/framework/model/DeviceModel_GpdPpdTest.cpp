// The core models over the platform's Unidrv and PostScript cores with the sample model's GPD and PPD.
#include "framework/model/DeviceModel_GpdPpd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "framework/model/DeviceModel_public.h"
#include "qvplatform/PrintCore.h"
#include "support/CoreFixture.h"

namespace {

using qvtest::Strings;

// The model is given the Unidrv helper uni_ when it is constructed, so Open has to run first. The
// tests compare what the model answers with what the fixture reads from the core itself.
class GpdModel : public qvtest::CoreFixture {
protected:
    void SetUp() override
    {
        Open(qvp::CoreKind::Unidrv);
        model_ = std::make_unique<Qvpf::CDeviceModel_Gpd>(uni_);
    }
    std::unique_ptr<Qvpf::CDeviceModel_Gpd> model_;
};

// The PostScript counterpart: the same fixture base, but a PostScript core and the helper ps_. The
// fixture also keeps ps_ within reach of the tests, which call it directly to compare answers or
// to arm a fault.
class PpdModel : public qvtest::CoreFixture {
protected:
    void SetUp() override
    {
        Open(qvp::CoreKind::PostScript);
        model_ = std::make_unique<Qvpf::CDeviceModel_Ppd>(ps_);
    }
    // Reads through the model, where CoreOption reads the core, so a test can check both sides of
    // a write. A failure or a null answer becomes "(failed)", which matches no option name and
    // keeps a null pointer out of std::string.
    std::string ModelOption(const char* feature)
    {
        PCSTR option = nullptr;
        HRESULT hr = model_->GetOption(feature, &option);
        return SUCCEEDED(hr) && option ? option : "(failed)";
    }
    std::unique_ptr<Qvpf::CDeviceModel_Ppd> model_;
};

TEST_F(GpdModel, ListsTheCoresFeaturesAndOptionsAsTheyAre)
{
    PCSTR* list = nullptr;
    DWORD n = 0;
    ASSERT_EQ(model_->EnumFeatures(&list, &n), S_OK);
    EXPECT_EQ(Strings(list, n), (std::vector<std::string>{"Orientation", "PaperSize", "InputBin", "Duplex", "Collate",
                                                          "Resolution", "ColorMode", "MediaType"}));
    ASSERT_EQ(model_->EnumOptions("Duplex", &list, &n), S_OK);
    EXPECT_EQ(Strings(list, n), (std::vector<std::string>{"NONE", "VERTICAL", "HORIZONTAL"}));
    // A feature the core does not know is the core's error, and the model hands it on unchanged.
    // E_FAIL is what the later tests expect when there is no helper or when the helper call itself
    // breaks down.
    EXPECT_EQ(model_->EnumOptions("NoSuchFeature", &list, &n), E_INVALIDARG) << "the core's own answer";
}

TEST_F(GpdModel, AnOptionSetThroughTheModelReadsBackInTheDevmode)
{
    PRINT_FEATURE_OPTION pair{"PaperSize", "A4"};
    // The 99 is a marker: the check below can only pass if the call really wrote the result.
    DWORD result = 99;
    ASSERT_EQ(model_->SetOption(&pair, &result), S_OK);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_NO_CONFLICT));
    EXPECT_EQ(CoreOption("PaperSize"), "A4");

    // In a caller's DEVMODE: the current one stays.
    std::vector<BYTE> copy(reinterpret_cast<BYTE*>(core_->Devmode()),
                           reinterpret_cast<BYTE*>(core_->Devmode()) + core_->DevmodeSize());
    // The copy spans DevmodeSize() bytes, not sizeof(DEVMODEW), so what the core keeps behind the
    // public fields comes along. The same size goes into each call that takes this buffer.
    auto* dm = reinterpret_cast<PDEVMODEW>(copy.data());
    PRINT_FEATURE_OPTION duplex{"Duplex", "VERTICAL"};
    DWORD written = 0;
    ASSERT_EQ(model_->SetOptions(dm, DWORD(copy.size()), FALSE, &duplex, 1, &written, &result), S_OK);
    EXPECT_EQ(written, 1u);
    PCSTR option = nullptr;
    ASSERT_EQ(model_->GetOption(dm, DWORD(copy.size()), "Duplex", &option), S_OK);
    EXPECT_STREQ(option, "VERTICAL");
    // VERTICAL went into the copy alone. The core's own DEVMODE still says NONE, so the model must
    // pass the caller's buffer on and not fall back to the current one.
    EXPECT_EQ(CoreOption("Duplex"), "NONE");

    // A refused option must leave the earlier value in place, so PaperSize is still the A4 set at
    // the top of this test.
    PRINT_FEATURE_OPTION bad{"PaperSize", "NoSuchPaper"};
    EXPECT_EQ(model_->SetOption(&bad, &result), E_INVALIDARG);
    EXPECT_EQ(CoreOption("PaperSize"), "A4");
}

TEST_F(GpdModel, AnswersNoAttributesSoFavouritesKeepAllButThePublicFields)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    // PaperSize, and its option A4, exist in this core, yet the answer is E_FAIL at feature,
    // global and option level alike. The failure therefore belongs to the model kind and not to a
    // wrong name.
    EXPECT_EQ(model_->GetFeatureAttribute("PaperSize", "OpenGroupType", &type, &data, &size), E_FAIL);
    EXPECT_EQ(model_->GetGlobalAttribute("ColorDevice", &type, &data, &size), E_FAIL);
    EXPECT_EQ(model_->GetOptionAttribute("PaperSize", "A4", "DisplayName", &type, &data, &size), E_FAIL);

    // The stale entry shows that the list is replaced and not appended to: it must be gone from
    // the result.
    std::vector<std::string> features{"stale"};
    ASSERT_TRUE(model_->GetFavoriteFeatures(&features));
    // Eight features are listed by EnumFeatures and three remain here. Orientation, InputBin,
    // Duplex, Collate and ColorMode drop out, and the order of the rest is kept.
    EXPECT_EQ(features, (std::vector<std::string>{"PaperSize", "Resolution", "MediaType"}))
        << "Orientation, InputBin, Duplex and ColorMode are public-DEVMODE pseudo-features";
}

TEST_F(GpdModel, FontSubstitutionGoesToTheCore)
{
    // The model reads back the same pair it set. The device name comes back as a pointer, so it is
    // checked for null before a string is built from it.
    ASSERT_EQ(model_->SetFontSubstitution(u"Arial", u"Helvetica"), S_OK);
    PCWSTR device = nullptr;
    ASSERT_EQ(model_->GetFontSubstitution(u"Arial", &device), S_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(std::u16string(device), u"Helvetica");
}

TEST_F(PpdModel, PercentFeaturesAnswerTheirOwnKeywordAsDisplayName)
{
    DWORD type = 0, size = 0;
    PBYTE first = nullptr, second = nullptr;
    ASSERT_EQ(model_->GetFeatureAttribute("%PSMemory", "DisplayName", &type, &first, &size), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<PCWSTR>(first)), u"%PSMemory");
    EXPECT_EQ(type, DWORD(kADT_UNICODE));
    // The size counts bytes and includes the terminator: "%PSMemory" has 9 characters, so (9 + 1)
    // * 2 = 20.
    EXPECT_EQ(size, 20u);
    ASSERT_EQ(model_->GetFeatureAttribute("%PSMemory", "DisplayName", &type, &second, &size), S_OK);
    // Callers may hold an earlier answer while they ask again, so the model must not reuse one
    // buffer for all answers. The caller does not free either of them.
    EXPECT_NE(first, second) << "each answer is a buffer of its own, kept by the model";
    EXPECT_EQ(std::u16string(reinterpret_cast<PCWSTR>(first)), u"%PSMemory") << "the first answer is still valid";

    PCSTR* options = nullptr;
    DWORD n = 0;
    ASSERT_EQ(model_->EnumOptions("%PageOrientation", &options, &n), S_OK);
    // Stops the test on an empty list, because options[0] is read below.
    ASSERT_GT(n, 0u);
    PBYTE option = nullptr;
    ASSERT_EQ(model_->GetOptionAttribute("%PageOrientation", options[0], "DisplayName", &type, &option, &size), S_OK);
    // Options of a percent feature follow the same rule as the feature: the keyword itself is the
    // display name. The keyword is narrow and the answer wide, hence the conversion before
    // comparing.
    EXPECT_EQ(qvp::ToUtf8(reinterpret_cast<PCWSTR>(option)), options[0]);
}

TEST_F(PpdModel, OtherAttributesAreTheCoresAnswers)
{
    DWORD type = 0, size = 0, coreType = 0, coreSize = 0;
    PBYTE data = nullptr, coreData = nullptr;
    ASSERT_EQ(model_->GetOptionAttribute("Duplex", "None", "DisplayName", &type, &data, &size), S_OK);
    ASSERT_EQ(ps_->GetOptionAttribute("Duplex", "None", "DisplayName", &coreType, &coreData, &coreSize), S_OK);
    // Equal pointers, not just equal text: for an ordinary keyword the model returns the core's
    // own buffer and makes no copy.
    EXPECT_EQ(data, coreData);
    EXPECT_EQ(size, coreSize);
    EXPECT_EQ(model_->GetFeatureAttribute("PageSize", "DisplayName", &type, &data, &size), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<PCWSTR>(data)), u"Paper Size");
    EXPECT_EQ(model_->GetGlobalAttribute("ColorDevice", &type, &data, &size), S_OK);
    // An unknown name without a percent sign is not answered with its own keyword. The core is
    // asked, and its E_INVALIDARG comes back as it is.
    EXPECT_EQ(model_->GetFeatureAttribute("NoSuch", "DisplayName", &type, &data, &size), E_INVALIDARG);
}

TEST_F(PpdModel, FavouritesLeaveOutInstallableOptionsAndPublicFields)
{
    std::vector<std::string> features;
    ASSERT_TRUE(model_->GetFavoriteFeatures(&features));
    for (const char* gone : {"OptionTray3", "OptionTray4", "InstalledMemory", "Duplex"})
        EXPECT_EQ(std::count(features.begin(), features.end(), gone), 0) << gone;
    // A count of exactly 1 also catches a feature that is listed twice. The percent feature
    // %PSMemory belongs to the favourites although the core is not the one that names it.
    for (const char* kept : {"PageSize", "InputSlot", "MediaType", "%PSMemory"})
        EXPECT_EQ(std::count(features.begin(), features.end(), kept), 1) << kept;
}

TEST_F(PpdModel, FavouritesSavedAndLoadedRestoreTheValues)
{
    qvp::ScopedPrinter printer = qvtest::FavouritesPrinter();
    PRINT_FEATURE_OPTION a4{"PageSize", "A4"}, tray{"InputSlot", "Tray2"};
    DWORD result = 0;
    ASSERT_EQ(model_->SetOption(&a4, &result), S_OK);
    ASSERT_EQ(model_->SetOption(&tray, &result), S_OK);
    model_->SaveFavoriteValues(printer.get(), u"Office A4");

    // Both options are moved away from the saved values first. Without this step a load that does
    // nothing would look the same as one that works.
    PRINT_FEATURE_OPTION legal{"PageSize", "Legal"}, autoTray{"InputSlot", "Auto"};
    ASSERT_EQ(model_->SetOption(&legal, &result), S_OK);
    ASSERT_EQ(model_->SetOption(&autoTray, &result), S_OK);
    model_->LoadFavoriteValues(printer.get(), u"Another name");
    EXPECT_EQ(ModelOption("PageSize"), "Legal") << "a favourite that was never saved changes nothing";

    model_->LoadFavoriteValues(printer.get(), u"Office A4");
    EXPECT_EQ(ModelOption("PageSize"), "A4");
    EXPECT_EQ(ModelOption("InputSlot"), "Tray2");
    // Loading must write through to the core's DEVMODE. Checking the model alone would not show
    // that the restored paper reaches the core.
    EXPECT_EQ(CoreOption("PageSize"), "A4");
}

TEST_F(PpdModel, AFavouriteWithoutNameOrPrinterWritesNothing)
{
    qvp::ScopedPrinter printer = qvtest::FavouritesPrinter();
    PRINT_FEATURE_OPTION a4{"PageSize", "A4"}, legal{"PageSize", "Legal"};
    DWORD result = 0;
    ASSERT_EQ(model_->SetOption(&a4, &result), S_OK);
    // Each of the two saves lacks one thing, first the name and then the printer. Neither may
    // store A4 under any name.
    model_->SaveFavoriteValues(printer.get(), u"");
    model_->SaveFavoriteValues(nullptr, u"Office");
    ASSERT_EQ(model_->SetOption(&legal, &result), S_OK);
    // Had the save with the null printer stored something under "Office", this load would bring A4
    // back. Legal staying in place shows that there was nothing to find.
    model_->LoadFavoriteValues(printer.get(), u"Office");
    EXPECT_EQ(ModelOption("PageSize"), "Legal");
    HKEY key = nullptr;
    // A refused save must not even create the key, so opening it has to fail.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QV Test Model", 0, KEY_READ, &key), ERROR_SUCCESS);
}

// The printer's per-user key needs its model description; when that does not load, favourites are
// neither saved nor loaded, and nothing is thrown.
TEST_F(PpdModel, FavouritesOfAPrinterWhoseDescriptionDoesNotLoadFailQuietly)
{
    // The text names a registry subkey but opens a block for A that it never closes. The printer
    // is installed all the same, so the failure shows up only when a favourite asks for the
    // description.
    qvp::ScopedPrinter printer = qvtest::InstallDescribedPrinter(u"QV Unloadable", "unloadable",
                                                                 "*RegSubKey: \"QV Unloadable\"\n*Feature: A {\n");
    ASSERT_NE(printer, nullptr);

    PRINT_FEATURE_OPTION a4{"PageSize", "A4"}, legal{"PageSize", "Legal"};
    DWORD result = 0;
    ASSERT_EQ(model_->SetOption(&a4, &result), S_OK);
    EXPECT_NO_THROW(model_->SaveFavoriteValues(printer.get(), u"Office"));
    ASSERT_EQ(model_->SetOption(&legal, &result), S_OK);
    EXPECT_NO_THROW(model_->LoadFavoriteValues(printer.get(), u"Office"));
    EXPECT_EQ(ModelOption("PageSize"), "Legal");
    // The public model needs no core, only a DEVMODE. Its dmFields announces the orientation, so
    // there is one valid value that a save could have written.
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_ORIENTATION;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    Qvpf::CDeviceModel_public publicModel(&dm);
    EXPECT_NO_THROW(publicModel.SaveFavoriteValues(printer.get(), u"Office"));
    EXPECT_NO_THROW(publicModel.LoadFavoriteValues(printer.get(), u"Office"));
    // Two places are checked: the subkey the description names and Software\Undefined. A save that
    // went on without a loaded description could leave a key behind in either.
    for (const char16_t* root : {u"Software\\QV Unloadable", u"Software\\Undefined"}) {
        HKEY key = nullptr;
        EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, root, 0, KEY_READ, &key), ERROR_SUCCESS) << qvp::ToUtf8(root);
    }
}

TEST_F(PpdModel, AFailingHelperCallAnswersEFailAndTheModelStaysUsable)
{
    PRINT_FEATURE_OPTION a4{"PageSize", "A4"};
    DWORD result = 0, written = 0;
    // An injected fault is used up by one helper call. The SetOptions below consumes it, which is
    // why the read after it gets a real answer again.
    ASSERT_TRUE(qvp::printcore::InjectHelperFault(ps_));
    EXPECT_EQ(model_->SetOptions(nullptr, 0, TRUE, &a4, 1, &written, &result), E_FAIL);
    EXPECT_EQ(ModelOption("PageSize"), "Letter") << "the failed call changed nothing";
    // Armed a second time, now for the read path: GetOption must turn the fault into a failure
    // too, which ModelOption shows as "(failed)".
    ASSERT_TRUE(qvp::printcore::InjectHelperFault(ps_));
    EXPECT_EQ(ModelOption("PageSize"), "(failed)");
    // The model keeps no memory of the fault. The next call reaches the helper normally, with
    // nothing to reset or rebuild in between.
    EXPECT_EQ(model_->SetOption(&a4, &result), S_OK);
    EXPECT_EQ(ModelOption("PageSize"), "A4");
}

TEST(CoreModel, WithoutAHelperEveryForwardingOperationFails)
{
    Qvpf::CDeviceModel_Ppd ppd(nullptr);
    Qvpf::CDeviceModel_Gpd gpd(nullptr);
    PCSTR* list = nullptr;
    PCSTR option = nullptr;
    PCWSTR font = nullptr;
    DWORD n = 0, result = 0, type = 0, size = 0;
    PBYTE data = nullptr;
    PRINT_FEATURE_OPTION pair{"PageSize", "A4"};
    // Both models are driven through their common base. The list type is spelled out because the
    // two addresses have different pointer types, from which no common element type would be
    // deduced.
    for (Qvpf::CDeviceModel_GpdPpd* m : std::initializer_list<Qvpf::CDeviceModel_GpdPpd*>{&ppd, &gpd}) {
        EXPECT_EQ(m->EnumFeatures(&list, &n), E_FAIL);
        EXPECT_EQ(m->EnumOptions("PageSize", &list, &n), E_FAIL);
        EXPECT_EQ(m->GetOption("PageSize", &option), E_FAIL);
        EXPECT_EQ(m->GetOption(nullptr, 0, "PageSize", &option), E_FAIL);
        EXPECT_EQ(m->SetOption(&pair, &result), E_FAIL);
        EXPECT_EQ(m->SetOptions(nullptr, 0, TRUE, &pair, 1, &n, &result), E_FAIL);
        EXPECT_EQ(m->GetFontSubstitution(u"Arial", &font), E_FAIL);
        EXPECT_EQ(m->SetFontSubstitution(u"Arial", u"Courier"), E_FAIL);
        // With a helper the PostScript model answers this name with its own keyword. Without one
        // it fails like the rest, so the special case does not get round the helper check.
        EXPECT_EQ(m->GetFeatureAttribute("%PSMemory", "DisplayName", &type, &data, &size), E_FAIL);
        std::vector<std::string> features;
        EXPECT_FALSE(m->GetFavoriteFeatures(&features));
    }
}

TEST_F(GpdModel, TheHelperOfTheOtherCoreIsIgnoredAndItsOwnReplaced)
{
    PCSTR option = nullptr;
    // The address 0x1 is no object, so the model may not touch it at all, not even to count a
    // reference. A GPD model has to drop a PostScript helper unused.
    model_->SetCoreHelperPS(reinterpret_cast<IPrintCoreHelperPS*>(0x1));  // never called
    EXPECT_EQ(model_->GetOption("PaperSize", &option), S_OK) << "still the Unidrv helper";
    // A null helper of the model's own kind is not ignored: it detaches the current one, and the
    // model then fails as if it had been constructed without any.
    model_->SetCoreHelperUni(nullptr);
    EXPECT_EQ(model_->GetOption("PaperSize", &option), E_FAIL);
    model_->SetCoreHelperUni(uni_);
    EXPECT_EQ(model_->GetOption("PaperSize", &option), S_OK);
}

// A helper that fails by throwing out of the call, as a faulting helper reaches its caller here.
class ThrowingHelper : public IPrintCoreHelperUni {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    // The helper lives on the test's stack, so references are not counted and Release never
    // deletes anything.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetOption(const DEVMODEW*, DWORD, PCSTR, PCSTR* option) override
    {
        // The foreign flag is tested before fail, so it wins while both are set. The guard test
        // relies on this: it turns foreign on and leaves fail true.
        if (foreign) throw 42;
        if (fail) throw std::runtime_error("fault");
        *option = "A4";
        return S_OK;
    }
    // Fills in only the written count and leaves the result alone, so a test must not read the
    // result after a success.
    HRESULT STDMETHODCALLTYPE SetOptions(PDEVMODEW, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, PDWORD written,
                                         PDWORD) override
    {
        if (fail) throw std::runtime_error("fault");
        *written = 1;
        return S_OK;
    }
    // This and the other overrides that answer E_NOTIMPL are here so that the class can be
    // instantiated. They return their failure and do not throw, so they do not exercise the guard.
    HRESULT STDMETHODCALLTYPE EnumConstrainedOptions(const DEVMODEW*, DWORD, PCSTR, PCSTR**, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE WhyConstrained(const DEVMODEW*, DWORD, PCSTR, PCSTR, const PRINT_FEATURE_OPTION**,
                                             DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumFeatures(PCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumOptions(PCSTR, PCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFontSubstitution(PCWSTR, PCWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFontSubstitution(PCWSTR, PCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstanceOfMSXMLObject(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateGDLSnapshot(PDEVMODEW, DWORD, DWORD, IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateDefaultGDLSnapshot(DWORD, IStream**) override { return E_NOTIMPL; }
    bool fail = true;
    bool foreign = false;  // throws what no helper throws
};

TEST(CoreModel, TheGuardTurnsAHelperThatThrowsIntoEFail)
{
    // Declared before the model, so it is destroyed after it: the model works with the address of
    // this object.
    ThrowingHelper helper;
    Qvpf::CDeviceModel_Gpd model(&helper);
    PCSTR option = nullptr;
    PRINT_FEATURE_OPTION pair{"PaperSize", "A4"};
    DWORD result = 0, written = 0;
    EXPECT_EQ(model.GetOption("PaperSize", &option), E_FAIL);
    EXPECT_EQ(model.GetOption(nullptr, 0, "PaperSize", &option), E_FAIL);
    EXPECT_EQ(model.SetOption(&pair, &result), E_FAIL);
    EXPECT_EQ(model.SetOptions(nullptr, 0, FALSE, &pair, 1, &written, &result), E_FAIL);
    // Only the failures a helper reports are answered; anything else is no helper's failure and is not
    // swallowed.
    helper.foreign = true;
    // An int is not a std::exception, and the guard must let it pass. Widening the guard to catch
    // everything would break this check.
    EXPECT_THROW(model.GetOption("PaperSize", &option), int);
    helper.foreign = false;
    helper.fail = false;
    EXPECT_EQ(model.GetOption("PaperSize", &option), S_OK);
    EXPECT_STREQ(option, "A4");
    // The helper interface has no setter for a single option, so the model's SetOption ends in the
    // helper's SetOptions. The result is not checked because this helper does not write it.
    EXPECT_EQ(model.SetOption(&pair, &result), S_OK);
}

}  // namespace
