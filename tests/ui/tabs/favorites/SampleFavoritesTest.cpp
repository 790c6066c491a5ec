// The favourites of the sample printer: its built-ins with the project's own ready-made set, and the features
// its favourites hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/facade/DataMgr.h"
#include "support/SampleManager.h"
#include "ui/tabs/ProtectedFavorite.h"
#include "ui/tabs/favorites/UICmd_Favorite.h"

namespace qvtest {
namespace {

// Puts a data manager in front of the sample's model manager. The base class is set up first
// because it provides the printer, and the manager gets that printer before data_ is connected to
// it.
class SampleFavoritesTest : public SampleManagerTest {
protected:
    void SetUp() override
    {
        SampleManagerTest::SetUp();
        Manager().SetPrinter(printer_);
        data_.SetDeviceModelMgr(&Manager());
    }
    Qvpf::CDataMgr data_;
};

TEST_F(SampleFavoritesTest, BuiltInsAndTheirSettings)
{
    Qvpf::CUICmd_Favorite store(&data_);
    // This is the order of the description, not an alphabetical one, and the comparisons below
    // depend on it.
    const std::vector<std::u16string> builtIns = {u"Standard", u"Previous", u"2-Sided Paper Saver"};
    std::vector<std::u16string> names;
    store.ListBuiltInFavorites(&names);
    EXPECT_EQ(names, builtIns);
    store.ListFavorites(&names);
    EXPECT_EQ(names, builtIns) << "a new store holds the built-ins in description order";
    EXPECT_EQ(store.GetPreviousName(), u"Previous");

    std::u16string value;
    // Starts as true, so the false expected after the first load has to come from the call.
    bool isDefault = true;
    ASSERT_TRUE(store.LoadFavoriteValue(u"2-Sided Paper Saver", "Duplex", &value, &isDefault));
    EXPECT_EQ(value, u"DuplexLongEdge");
    EXPECT_FALSE(isDefault);
    // False does not mean that nothing came back. Standard holds no Duplex of its own, so the
    // value is filled with the default None and isDefault becomes true.
    EXPECT_FALSE(store.LoadFavoriteValue(u"Standard", "Duplex", &value, &isDefault));
    EXPECT_EQ(value, u"None") << "the description's default";
    EXPECT_TRUE(isDefault);
    std::u16string comment;
    ASSERT_TRUE(store.GetFavoriteComment(u"2-Sided Paper Saver", &comment));
    EXPECT_EQ(comment, u"Prints on both sides of the paper, binding on the long edge");

    // "Previous" takes the settings in use; the ready-made set takes none.
    ASSERT_TRUE(store.SaveFavorite(u"Previous"));
    EXPECT_TRUE(store.SaveFavoriteValue(u"Previous", "Duplex", u"DuplexShortEdge"));
    ASSERT_TRUE(store.LoadFavoriteValue(u"Previous", "Duplex", &value, &isDefault));
    EXPECT_EQ(value, u"DuplexShortEdge");
    EXPECT_FALSE(store.SaveFavoriteValue(u"2-Sided Paper Saver", "Duplex", u"None"));
}

TEST_F(SampleFavoritesTest, NoSecretIsAmongTheFeatures)
{
    Qvpf::CUICmd_Favorite store(&data_);
    const Qvpf::FeatureList& features = store.GetFavoriteFeatures();
    // These three keep the loop over the secrets meaningful, since that loop would also pass on an
    // empty feature list.
    for (const char* kept : {"PaperSize", "Duplex", "Copies"})
        EXPECT_NE(std::find(features.begin(), features.end(), kept), features.end()) << kept;
    for (const char* secret : {"UserPassword", "SecurePrintPasscode", "MailboxPassword", "CommunityName"})
        EXPECT_EQ(std::find(features.begin(), features.end(), secret), features.end()) << secret;
}

// The sample's settings, with the core and the process kind a test chooses.
class ProcessDataMgr : public Qvpf::CDataMgr {
public:
    using Qvpf::CDataMgr::GetOption;
    HRESULT GetOption(const std::string& feature, std::string* option) override
    {
        // The assignment is done first, and the comma operator then makes S_OK the returned value.
        if (feature == "PDLKind") return *option = pdl, S_OK;
        if (feature == "IsIEProtectedProcess") return *option = isProtected, S_OK;
        return Qvpf::CDataMgr::GetOption(feature, option);
    }
    std::string pdl = "PCL";
    std::string isProtected = "True";
};

// A protected browser process on the PostScript core keeps the applied settings as "Previous"; on another core,
// or outside such a process, nothing is stored.
TEST_F(SampleFavoritesTest, AProtectedPostScriptProcessKeepsTheSettingsAsPrevious)
{
    ProcessDataMgr data;
    data.SetDeviceModelMgr(&Manager());
    // The default is None, so the short edge can be told apart from a favourite that holds no
    // Duplex.
    ASSERT_EQ(data.SetOption("Duplex", std::string("DuplexShortEdge")), S_OK);
    Qvpf::CUICmd_Favorite store(&data);
    std::u16string value;
    bool isDefault = false;
    // Each pair lacks one of the two conditions. They come before the pair that stores, because a
    // Duplex already kept in "Previous" would make these loads succeed.
    for (const auto& [pdl, isProtected] : {std::pair{"PCL", "True"}, std::pair{"PS", "False"}}) {
        SCOPED_TRACE(pdl);
        data.pdl = pdl;
        data.isProtected = isProtected;
        Qvui::SaveProtectedModeFavorite(&data);
        EXPECT_FALSE(store.LoadFavoriteValue(u"Previous", "Duplex", &value, &isDefault));
    }
    data.pdl = "PS";
    data.isProtected = "True";
    // The store above was created before this call and still has to find the result, so the load
    // cannot rely on what was there when the store was built.
    Qvui::SaveProtectedModeFavorite(&data);
    ASSERT_TRUE(store.LoadFavoriteValue(u"Previous", "Duplex", &value, &isDefault));
    EXPECT_EQ(value, u"DuplexShortEdge");
}

}  // namespace
}  // namespace qvtest
