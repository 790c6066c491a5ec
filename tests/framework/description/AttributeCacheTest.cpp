// The process-wide attribute cache, the per-model data cache and attribute sets.
#include "framework/description/AttributeCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <utility>

#include "framework/description/DDAttribute.h"
#include "framework/description/DataCache.h"
#include "support/ModelFolder.h"

namespace {

using Qvpf::CAttributeCache_Singleton;
using Qvpf::DxdNode;
using qvtest::ModelFolder;

// Checks that remembered attribute values go back to the right description. The attribute cache is
// tried first on its own with bare nodes, then through ReadAttribute, which takes a description
// and works on the process-wide instance. That instance outlives the descriptions of a single
// test, so the tests look for answers carried over from one description to another. The remaining
// tests cover a cache of typed blocks under string keys and attribute sets bound to a node. The
// descriptions are built from small texts written to folder_.
class AttributeCacheTest : public qvtest::RootedTest {
protected:
    ModelFolder folder_{u"C:\\Model\\"};
};

TEST_F(AttributeCacheTest, FirstValueStaysAndKeywordMapsAreExact)
{
    // A local cache, apart from the process-wide instance, starts empty; Store and Lookup work
    // here on bare nodes with no description behind them.
    CAttributeCache_Singleton cache;
    DxdNode node{7};
    cache.Store(&node, "*InputType:", "PickOne");
    // The second store for the same node and keyword is dropped, unlike in CDataCache below, where
    // a later block replaces the earlier one.
    cache.Store(&node, "*InputType:", "Integer");
    EXPECT_STREQ(cache.Lookup(&node, "*InputType:"), "PickOne");
    // The two keyword maps are one.
    cache.Store(&node, "*GPDKeywordMap:", "Duplex");
    EXPECT_STREQ(cache.Lookup(&node, "*PPDKeywordMap:"), "Duplex");
    // Only the exact spelling is cached, and keywords outside the eight never are.
    cache.Store(&node, "*FeatureType:", "DOC_PROPERTY");
    EXPECT_EQ(cache.Lookup(&node, "*FeatureType:"), nullptr);
    EXPECT_EQ(cache.Lookup(&node, "*Featuretype:"), nullptr);
    cache.Store(&node, "*Name:", "x");
    EXPECT_EQ(cache.Lookup(&node, "*Name:"), nullptr);
    EXPECT_EQ(cache.Lookup(&node, nullptr), nullptr);
    DxdNode other{8};
    EXPECT_EQ(cache.Lookup(&other, "*InputType:"), nullptr);
}

TEST_F(AttributeCacheTest, ReadAttributeCachesPerDescription)
{
    auto first = folder_.Load("*Feature: F\n{\n*OEMDataType: OEMDM\n}\n", "first.dxd");
    auto second = folder_.Load("*Feature: F\n{\n*OEMDataType: TEMPORARY\n}\n", "second.dxd");
    DxdNode f1, f2;
    ASSERT_EQ(first->FindNode(nullptr, &f1, "*Feature:", "F"), S_OK);
    ASSERT_EQ(second->FindNode(nullptr, &f2, "*Feature:", "F"), S_OK);
    // Equal rows are the premise of this test: with different rows, a cache keyed by row alone
    // would pass the checks below as well.
    ASSERT_EQ(f1.row, f2.row);
    const char* value = CAttributeCache_Singleton::ReadAttribute(first.get(), &f1, "*OEMDataType:");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "OEMDM");
    // The same row of another model's description is not answered from the first one's entry.
    EXPECT_STREQ(CAttributeCache_Singleton::ReadAttribute(second.get(), &f2, "*OEMDataType:"), "TEMPORARY");
    // A second read answers the stored pointer.
    EXPECT_EQ(CAttributeCache_Singleton::ReadAttribute(first.get(), &f1, "*OEMDataType:"), value);
    EXPECT_EQ(CAttributeCache_Singleton::ReadAttribute(first.get(), &f1, "*Security:"), nullptr);
    // Lookup takes no description, so the instance is told first which one the row belongs to.
    CAttributeCache_Singleton::GetInstance()->SetDescription(first.get());
    EXPECT_EQ(CAttributeCache_Singleton::GetInstance()->Lookup(&f1, "*Security:"), nullptr);
}

// A process serves printer after printer, and a description made after another ended may get its address. It
// must read its own attributes, not the ended one's (whose texts lay in its freed image): here the second
// description is made in the very place of the first.
TEST_F(AttributeCacheTest, ADescriptionAtAnEndedOnesAddressReadsItsOwnAttributes)
{
    using Qvpf::CDeviceDescription_PlugIn_bin;
    // The storage is declared outside the loop, so both rounds construct their description at one
    // address.
    alignas(CDeviceDescription_PlugIn_bin) unsigned char place[sizeof(CDeviceDescription_PlugIn_bin)];
    // Both attributes differ between the two models, so a stale answer for either keyword shows.
    const std::pair<const char*, const char*> models[] = {{"OEMDM", "BYTE"}, {"TEMPORARY", "WORD"}};
    for (const auto& [area, type] : models) {
        SCOPED_TRACE(area);
        folder_.Write("reused.dxd",
                      std::string("*Feature: F\n{\n*OEMDataType: ") + area + "\n*DataType: " + type + "\n}\n");
        Qvpf::CDxdTree tree(folder_.Folder() + u"reused.dxd");
        auto* description = new (place) CDeviceDescription_PlugIn_bin(Qvpf::BuildBinaryImage(tree.GetRoot()));
        DxdNode f;
        ASSERT_EQ(description->FindNode(nullptr, &f, "*Feature:", "F"), S_OK);
        EXPECT_STREQ(CAttributeCache_Singleton::ReadAttribute(description, &f, "*OEMDataType:"), area);
        EXPECT_STREQ(CAttributeCache_Singleton::ReadAttribute(description, &f, "*DataType:"), type);
        // Placement new is paired with an explicit destructor call: the object ends here while its
        // storage stays for the next round.
        description->~CDeviceDescription_PlugIn_bin();
    }
}

TEST_F(AttributeCacheTest, DataCacheReplacesAndIgnoresNullBlocks)
{
    Qvpf::CDataCache cache;
    EXPECT_FALSE(cache.Lookup("k", nullptr, nullptr, nullptr));
    // The cache keeps this very pointer, not a copy, as the comparison with data below shows; the
    // test does not delete it.
    auto* block = new BYTE[2]{'a', 0};
    cache.Store("k", 5, block, 2);
    // A null block leaves the entry as it was: type 5 and size 2 remain, not 6 and 4.
    cache.Store("k", 6, nullptr, 4);
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    ASSERT_TRUE(cache.Lookup("k", &type, &data, &size));
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(data, block);
    EXPECT_EQ(size, 2u);
    auto* replacement = new BYTE[1]{9};
    cache.Store("k", 7, replacement, 1);
    ASSERT_TRUE(cache.Lookup("k", &type, &data, &size));
    EXPECT_EQ(type, 7u);
    EXPECT_EQ(data[0], 9);
}

TEST_F(AttributeCacheTest, AttributeSetReadsValuesChildrenAndResourceStrings)
{
    folder_.WriteStrings("set_res.dll", R"("31": "from the bundle")");
    // W has three *Menu: entries: a reference to string 31, which the bundle has, a plain text,
    // and a reference to string 32, which it lacks. GetStrings gives one string for the three,
    // while GetValue gives the first entry's raw text.
    auto description = folder_.Load(
        "*Feature: RESDLL\n{\n*Option: StringRes\n{\n*Name: set_res.dll\n}\n}\n"
        "*Feature: W\n{\n*Menu: RESDLL.StringRes.31\n{\n}\n*Menu: \"plain text\"\n{\n}\n*Menu: RESDLL.StringRes.32\n{\n}\n"
        "*Option: O\n{\n*Name: inner\n}\n}\n");
    Qvpf::CDDAttribute unbound;
    std::string value;
    EXPECT_EQ(unbound.GetValue("*Menu:", &value), E_FAIL);

    DxdNode w;
    ASSERT_EQ(description->FindNode(nullptr, &w, "*Feature:", "W"), S_OK);
    Qvpf::CDDAttribute set;
    set.Assign(description.get(), w);
    // A null keyword fails with E_FAIL, as an unbound set does; a keyword the block lacks gives
    // E_INVALIDARG.
    EXPECT_EQ(set.GetValue(nullptr, &value), E_FAIL);
    ASSERT_EQ(set.GetValue("*Menu:", &value), S_OK);
    EXPECT_EQ(value, "RESDLL.StringRes.31");
    EXPECT_EQ(set.GetValue("*Missing:", &value), E_INVALIDARG);

    std::vector<std::u16string> strings;
    ASSERT_EQ(set.GetStrings("*Menu:", &strings), S_OK);
    EXPECT_EQ(strings, std::vector<std::u16string>{u"from the bundle"});
    std::vector<std::string> utf8;
    ASSERT_EQ(set.GetStringsUtf8("*Menu:", &utf8), S_OK);
    EXPECT_EQ(utf8, std::vector<std::string>{"from the bundle"});

    Qvpf::CDDAttribute child;
    ASSERT_EQ(set.GetChildSet("*Option:", &child), S_OK);
    ASSERT_EQ(child.GetValue("*Name:", &value), S_OK);
    EXPECT_EQ(value, "inner");
    Qvpf::CDDAttribute copy = child;
    ASSERT_EQ(copy.GetValue("*Name:", &value), S_OK);
    EXPECT_EQ(value, "inner");
}

}  // namespace
