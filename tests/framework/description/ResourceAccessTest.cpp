// Resource DLL lists, the process-wide module cache and its folder rules, strings by id, the default
// lists, and the description navigator. The module cache lives while the platform root stays; every
// test uses DLL names of its own all the same. Two models in one process keep their own folders,
// modules and lists.
#include "framework/description/ResourceAccess.h"

#include <gtest/gtest.h>

#include "framework/description/DXDAccess.h"
#include "framework/description/ResourceHandler.h"
#include "support/ModelFolder.h"
#include "win/resource.h"

namespace {

using Qvpf::CResourceHandler;
using qvtest::ModelFolder;

class ResourceAccessTest : public qvtest::RootedTest {
protected:
    // The test framework builds a fresh fixture object for each test, so this member is made anew
    // every time. Its path ends in a backslash, as every non-empty folder path in these tests
    // does.
    ModelFolder folder_{u"C:\\Model\\"};
};

TEST_F(ResourceAccessTest, ListPiecesAreTrimmedOfBlanksOnly)
{
    struct Case {
        std::u16string list;
        std::vector<std::u16string> pieces;
    };
    // The list is split at each comma and spaces are then trimmed from both ends of a piece. A tab
    // is not a blank here, so it stays part of the name. A piece of nothing but spaces is kept as
    // an empty string: "a.dll,   ,b.dll" gives three pieces, not two.
    const Case cases[] = {
        {u"a.dll, b.dll", {u"a.dll", u"b.dll"}},
        {u"  a.dll  ", {u"a.dll"}},
        {u"a.dll,\tb.dll", {u"a.dll", u"\tb.dll"}},
        {u"a.dll,   ,b.dll", {u"a.dll", u"", u"b.dll"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Qvpf::SplitDllList(c.list), c.pieces);
}

TEST_F(ResourceAccessTest, StringComesFromTheFirstDllThatHoldsIt)
{
    // Id 1 is in both DLLs and id 2 only in the second. The search goes through the list from left
    // to right, so id 2 falls through to first_b.dll, while id 1 stops at first_a.dll and the
    // second text is not used.
    folder_.WriteStrings("first_a.dll", R"("1": "only in a")");
    folder_.WriteStrings("first_b.dll", R"("1": "from a too", "2": "from b")");
    CResourceHandler handler(folder_.Folder());
    std::u16string text;
    ASSERT_TRUE(handler.LoadResourceString(u"first_a.dll, first_b.dll", 2, &text));
    EXPECT_EQ(text, u"from b");
    ASSERT_TRUE(handler.LoadResourceString(u"first_a.dll, first_b.dll", 1, &text));
    EXPECT_EQ(text, u"only in a");
    // A known text goes in first, because a lookup that finds nothing must leave the caller's
    // string as it was and not clear it.
    text = u"kept";
    EXPECT_FALSE(handler.LoadResourceString(u"first_a.dll, first_b.dll", 3, &text));
    EXPECT_EQ(text, u"kept");
}

TEST_F(ResourceAccessTest, AModuleThatFailsIsTriedOncePerRoot)
{
    // Only the second DLL of the list exists at first, so the lookup has to pass over a failed
    // load and go on to the next name.
    folder_.WriteStrings("late_b.dll", R"("5": "second")");
    CResourceHandler handler(folder_.Folder());
    std::u16string text;
    ASSERT_TRUE(handler.LoadResourceString(u"late_a.dll,late_b.dll", 5, &text));
    EXPECT_EQ(text, u"second");
    // The missing DLL appears afterwards: the failed name is not loaded again under this root.
    folder_.WriteStrings("late_a.dll", R"("5": "first")");
    ASSERT_TRUE(handler.LoadResourceString(u"late_a.dll,late_b.dll", 5, &text));
    // A second load of late_a.dll would give "first" here, since that name stands earlier in the
    // list and its file now holds id 5.
    EXPECT_EQ(text, u"second");
    EXPECT_EQ(Qvpf::CResourceAccess::LoadModule(folder_.Folder(), u"late_a.dll"), nullptr);
}

TEST_F(ResourceAccessTest, IdZeroFindsTheFirstDllThatLoads)
{
    folder_.WriteStrings("zero_b.dll", R"("1": "b")");
    // A raw resource of type 10, which is RT_RCDATA, with id 5. zero_b.dll has only a string, so
    // the type decides between the two DLLs further down.
    folder_.Write("zero_c.dll", R"({"data": {"10": {"5": {"text": "raw"}}}})");
    CResourceHandler handler(folder_.Folder());
    // Id 0 asks for no particular resource, so the type may be null and loading is the only
    // condition: zero_a.dll has no file, and zero_b.dll is the answer.
    HMODULE b = handler.FindResourceModule(u"zero_a.dll,zero_b.dll,zero_c.dll", 0, nullptr);
    ASSERT_NE(b, nullptr);
    // Equal handles show that the handler and a direct LoadModule call share one cached module for
    // the same folder and name.
    EXPECT_EQ(b, Qvpf::CResourceAccess::LoadModule(folder_.Folder(), u"zero_b.dll"));
    // With an id, the DLL must hold the resource of that type.
    HMODULE c = handler.FindResourceModule(u"zero_a.dll, zero_b.dll, zero_c.dll", 5, RT_RCDATA);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c, Qvpf::CResourceAccess::LoadModule(folder_.Folder(), u"zero_c.dll"));
    // Both DLLs load, but neither holds raw data with id 6. A module that merely loads is not
    // enough once an id is given.
    EXPECT_EQ(handler.FindResourceModule(u"zero_b.dll,zero_c.dll", 6, RT_RCDATA), nullptr);
}

TEST_F(ResourceAccessTest, ANewPlatformRootFreesTheCachedModulesAndForgetsFailedNames)
{
    folder_.WriteStrings("rooted_a.dll", R"("1": "a")");
    CResourceHandler handler(folder_.Folder());
    // Handles are counted for the whole process, so the test compares against this starting value
    // and not against zero.
    const std::size_t before = qvp::OpenHandleCount(qvp::HandleKind::Module);
    ASSERT_NE(Qvpf::CResourceAccess::LoadModule(folder_.Folder(), u"rooted_a.dll"), nullptr);
    EXPECT_EQ(Qvpf::CResourceAccess::LoadModule(folder_.Folder(), u"rooted_b.dll"), nullptr);
    // One load succeeded and one failed, so the count rises by exactly one: a failed name is
    // remembered without holding a handle.
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), before + 1);

    // Constructing the second root is enough to change the platform root. The old modules are gone
    // before anything is loaded under the new one.
    qvtest::TempRoot other;
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), before);
    // The folder path is the same, but folder_ wrote its files under the previous root, so the new
    // root needs files of its own.
    ModelFolder there(folder_.Folder());
    there.WriteStrings("rooted_b.dll", R"("1": "b")");
    std::u16string text;
    EXPECT_TRUE(handler.LoadResourceString(u"rooted_b.dll", 1, &text)) << "the name that failed is tried again";
    EXPECT_EQ(text, u"b");
    EXPECT_EQ(Qvpf::CResourceAccess::LoadModule(folder_.Folder(), u"rooted_a.dll"), nullptr)
        << "the old root's file is not here";
}

TEST_F(ResourceAccessTest, EachFolderKeepsItsOwnModules)
{
    ModelFolder other(u"C:\\Other\\");
    // Both folders hold a DLL of the same name with different texts. A cache keyed by the name
    // alone would give the second handler "first folder".
    folder_.WriteStrings("same.dll", R"("1": "first folder")");
    other.WriteStrings("same.dll", R"("1": "second folder")");
    other.WriteStrings("only_there.dll", R"("1": "only there")");
    CResourceHandler first(folder_.Folder());
    CResourceHandler second(other.Folder());
    std::u16string text;
    ASSERT_TRUE(first.LoadResourceString(u"same.dll", 1, &text));
    EXPECT_EQ(text, u"first folder");
    // A name that failed in the first folder is still tried in the second.
    EXPECT_FALSE(first.LoadResourceString(u"only_there.dll", 1, &text));
    ASSERT_TRUE(second.LoadResourceString(u"same.dll", 1, &text));
    EXPECT_EQ(text, u"second folder");
    ASSERT_TRUE(second.LoadResourceString(u"only_there.dll", 1, &text));
    EXPECT_EQ(text, u"only there");
    // The second handler did not move the first one's folder.
    ASSERT_TRUE(first.LoadResourceString(u"same.dll", 1, &text));
    EXPECT_EQ(text, u"first folder");
    // A handler whose folder is set anew loads from the new folder.
    first.SetResourceFolder(other.Folder());
    ASSERT_TRUE(first.LoadResourceString(u"same.dll", 1, &text));
    EXPECT_EQ(text, u"second folder");
}

TEST_F(ResourceAccessTest, NamesThatLeaveTheFolderAreRefused)
{
    ModelFolder sub(u"C:\\Model\\sub\\");
    // The files are put where the refused names would lead: one below C:\Model\, the other above
    // it in the drive's root. A null result then means that the name was refused, not that its
    // file was missing.
    sub.WriteStrings("inner.dll", R"("1": "inner")");
    ModelFolder root(u"C:\\");
    root.WriteStrings("rootres.dll", R"("1": "root")");
    CResourceHandler handler(sub.Folder());
    // Each of these files exists, but only through a name with a folder part, a drive or "..".
    handler.SetResourceFolder(u"C:\\Model\\");
    for (const char16_t* name :
         {u"sub\\inner.dll", u"sub/inner.dll", u"..\\rootres.dll", u"C:rootres.dll", u"C:\\rootres.dll", u".."}) {
        EXPECT_EQ(Qvpf::CResourceAccess::LoadModule(u"C:\\Model\\", name), nullptr) << qvp::ToUtf8(name);
    }
    std::u16string text;
    // The same refusal must hold for names that come from a DLL list, where it shows as a string
    // that was not found.
    EXPECT_FALSE(handler.LoadResourceString(u"..\\rootres.dll", 1, &text));
}

TEST_F(ResourceAccessTest, AnEmptyFolderLoadsNothingUntilAFolderIsSet)
{
    ModelFolder root(u"C:\\");
    // The file lies in the drive's root, where a lookup that joined an empty folder with the name
    // could end up and wrongly succeed.
    root.WriteStrings("atroot.dll", R"("1": "root")");
    CResourceHandler handler(u"");
    std::u16string text;
    // No load from the drive's root; and since nothing was tried, the name loads once a folder is known.
    EXPECT_FALSE(handler.LoadResourceString(u"atroot.dll", 1, &text));
    handler.SetResourceFolder(u"C:\\");
    ASSERT_TRUE(handler.LoadResourceString(u"atroot.dll", 1, &text));
    EXPECT_EQ(text, u"root");
}

TEST_F(ResourceAccessTest, LongStringsAreCutTo8191Characters)
{
    folder_.WriteStrings("long.dll", "\"1\": \"" + std::string(9000, 'x') + "\"");
    CResourceHandler handler(folder_.Folder());
    std::u16string text;
    // Too long a string is no failure: the call returns true and 8191 of the 9000 characters come
    // back.
    ASSERT_TRUE(handler.LoadResourceString(u"long.dll", 1, &text));
    EXPECT_EQ(text, std::u16string(8191, u'x'));
}

// Each description has its own default lists: a second model's lists never serve the first.
TEST_F(ResourceAccessTest, DefaultListsAreEachDescriptionsOwn)
{
    folder_.WriteStrings("defaults.dll", R"("7": "seven")");
    folder_.WriteStrings("defaults_b.dll", R"("7": "seven of b")");
    // The default entry names the option "Missing", but RESDLL has only "StringRes". No list can
    // be found, although defaults.dll exists and holds id 7.
    auto broken = folder_.Load(
        "*DefaultStringDLL: Missing\n*Feature: RESDLL\n{\n*Option: StringRes\n{\n"
        "*Name: defaults.dll\n}\n}\n",
        "broken.dxd");
    CResourceHandler handler(folder_.Folder());
    std::u16string text;
    EXPECT_FALSE(handler.LoadDescriptionString(broken.get(), 7, &text));
    // Asked twice because a failed first question must not leave anything behind that lets the
    // second one succeed.
    EXPECT_FALSE(handler.LoadDescriptionString(broken.get(), 7, &text));

    // A default list is found in two steps. "String" selects *DefaultStringDLL, whose value
    // StringRes names an option of the RESDLL feature, and that option's *Name is the list
    // "defaults.dll, other.dll".
    auto good = folder_.Load(
        "*DefaultStringDLL: StringRes\n*DefaultLayoutDLL: Layout\n*Feature: RESDLL\n{\n"
        "*Option: StringRes\n{\n*Name: \"defaults.dll, other.dll\"\n}\n"
        "*Option: Layout\n{\n*Name: layout.dll\n}\n}\n");
    auto second = folder_.Load(
        "*DefaultStringDLL: Strings\n*Feature: RESDLL\n{\n*Option: Strings\n{\n"
        "*Name: defaults_b.dll\n}\n}\n",
        "second.dxd");
    EXPECT_TRUE(handler.LoadDescriptionString(good.get(), 7, &text));
    EXPECT_EQ(text, u"seven");
    EXPECT_TRUE(handler.LoadDescriptionString(second.get(), 7, &text));
    EXPECT_EQ(text, u"seven of b");
    // Back to the first description with the same handler. A list remembered in the handler
    // instead of looked up by description would still give "seven of b".
    EXPECT_TRUE(handler.LoadDescriptionString(good.get(), 7, &text));
    EXPECT_EQ(text, u"seven");
    std::u16string list;
    ASSERT_TRUE(Qvpf::GetDefaultDllName(good.get(), "String", &list));
    EXPECT_EQ(list, u"defaults.dll, other.dll");
    ASSERT_TRUE(Qvpf::GetDefaultDllName(good.get(), "Layout", &list));
    EXPECT_EQ(list, u"layout.dll");
    EXPECT_FALSE(Qvpf::GetDefaultDllName(good.get(), "Bitmap", &list));
    ASSERT_TRUE(Qvpf::GetDefaultDllName(second.get(), "String", &list));
    EXPECT_EQ(list, u"defaults_b.dll");
    // The second description has no *DefaultLayoutDLL, though the first one has. Both failing
    // calls below must leave this text untouched.
    list = u"kept";
    EXPECT_FALSE(Qvpf::GetDefaultDllName(second.get(), "Layout", &list));
    EXPECT_FALSE(Qvpf::GetDefaultDllName(broken.get(), "String", &list)) << "another model's list is not its own";
    EXPECT_EQ(list, u"kept");
}

TEST_F(ResourceAccessTest, ReferencesResolveThroughTheResDllFeature)
{
    auto description = folder_.Load(
        "*Feature: RESDLL\n{\n*Option: StringRes\n{\n*Name: \"a.dll,b.dll\"\n}\n"
        "*Option: Bare\n{\n}\n}\n");
    struct Case {
        const char* text;
        bool resolves;
        std::u16string dlls;
        DWORD id;
    };
    // A reference is RESDLL, an option and a number, and text may stand before it. An option
    // without *Name still resolves and gives its id, but leaves the DLL list alone. A missing
    // option or a missing number resolves nothing, and both outputs keep their values.
    const Case cases[] = {
        {"RESDLL.StringRes.4011", true, u"a.dll,b.dll", 4011},
        {"prefix RESDLL.StringRes.12", true, u"a.dll,b.dll", 12},
        {"RESDLL.Bare.5", true, u"unchanged", 5},
        {"RESDLL.Missing.5", false, u"unchanged", 0},
        {"RESDLL.StringRes", false, u"unchanged", 0},
        {"plain text", false, u"unchanged", 0},
    };
    for (const Case& c : cases) {
        // Both outputs are set afresh for each case, so a value left over from the case before
        // cannot pass for an untouched one.
        std::u16string dlls = u"unchanged";
        DWORD id = 0;
        EXPECT_EQ(Qvpf::ResolveResDllReference(description.get(), c.text, &dlls, &id), c.resolves) << c.text;
        EXPECT_EQ(dlls, c.dlls) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
    }
}

TEST_F(ResourceAccessTest, NavigatorWalksEntriesByKeywordAndValue)
{
    auto description = folder_.Load("*Feature: A\n{\n*Option: X\n*Option: Y\n*Name: n\n}\n*Feature: B\n{\n}\n");
    Qvpf::CDXDAccess access(description.get());
    std::vector<Qvpf::DxdNode> features;
    // A null parent means the top level of the description. The return value is the number of
    // nodes found, in file order, so features[0] is A.
    EXPECT_EQ(access.EnumNodes(nullptr, "*Feature:", &features), 2);
    std::vector<std::string> options;
    EXPECT_TRUE(access.EnumValues(&features[0], "*Option:", &options, false));
    EXPECT_EQ(options, (std::vector<std::string>{"X", "Y"}));
    std::vector<std::string> all;
    EXPECT_TRUE(access.EnumValues(&features[0], "*", &all, true));
    // The keyword "*" takes entries of every keyword: two options and one name.
    EXPECT_EQ(all.size(), 3u);
    std::string value = "kept";
    // The index counts from zero among the entries of that keyword only. 1 is therefore the second
    // option, Y, and 2 is past the end even though A has a third entry.
    EXPECT_TRUE(access.GetAttribute(&features[0], "*Option:", 1, &value));
    EXPECT_EQ(value, "Y");
    value = "kept";
    EXPECT_FALSE(access.GetAttribute(&features[0], "*Option:", 2, &value));
    EXPECT_EQ(value, "kept");
    Qvpf::DxdNode b;
    // Keyword and value must both match, so the search passes over feature A, which has the same
    // keyword.
    ASSERT_TRUE(access.FindNode(nullptr, "*Feature:", "B", &b));
    EXPECT_TRUE(access.GetNodeValue(&b, &value));
    EXPECT_EQ(value, "B");
}

}  // namespace
