// The multi-string lists: plain lists within their fixed buffer, and key and value pairs in both layouts.
#include <gtest/gtest.h>

#include <string>

#include "ui/docevents/bindings/MultiSzA.h"

namespace Qvui {
namespace {

// A list ended by an empty entry, as a literal cannot hold it (a literal ends with one NUL only).
std::string List(std::initializer_list<std::string> entries)
{
    std::string list;
    for (const auto& e : entries) list += e + '\0';
    return list + '\0';
}

std::string Text(const char* entry) { return entry ? entry : "(none)"; }

TEST(MultiSzPairA, PairsWithASeparatorFindValuesOfWholeKeysOnly)
{
    CMultiSzPairA pairs('=');
    pairs.Assign(List({"UserID=u", "Password=p"}).c_str());
    // Keys and values are counted apart.
    EXPECT_EQ(pairs.Count(), 4);
    EXPECT_EQ(Text(pairs.FindValue("Password")), "p");
    EXPECT_EQ(Text(pairs.FindValue("UserID")), "u");
    // The first four letters of a key are no key: the character after them is not the separator.
    EXPECT_EQ(pairs.FindValue("Pass"), nullptr);
    EXPECT_TRUE(pairs.Contains("UserID"));
    EXPECT_FALSE(pairs.Contains("User"));
    EXPECT_FALSE(pairs.Contains(nullptr));
    EXPECT_EQ(pairs.FindValue(nullptr), nullptr);
    // A key without its separator is found, but has no value.
    pairs.Assign(List({"Domain"}).c_str());
    EXPECT_EQ(Text(pairs.FindKey("Domain")), "Domain");
    EXPECT_EQ(pairs.FindValue("Domain"), nullptr);
}

TEST(MultiSzPairA, AValueEqualToALaterKeyDoesNotHideThatKey)
{
    // The answer of an outside component may hold a value that spells another field's name.
    CMultiSzPairA pairs('=');
    pairs.Assign(List({"x=y", "y=z"}).c_str());
    EXPECT_EQ(Text(pairs.FindKey("y")), "y=z");
    EXPECT_EQ(Text(pairs.FindValue("y")), "z");
    pairs.Assign(List({"UserID=Password", "Password=secret"}).c_str());
    EXPECT_EQ(Text(pairs.FindValue("Password")), "secret");

    // Without a separator, a value entry is never taken for a key either.
    CMultiSzPairA alternate(0);
    alternate.Assign(List({"x", "y", "y", "z"}).c_str());
    EXPECT_EQ(Text(alternate.FindValue("y")), "z");
}

TEST(MultiSzPairA, AlternateKeysAndValuesWithoutASeparator)
{
    CMultiSzPairA pairs(0);
    pairs.Assign(List({"ka", "va", "kb", "vb"}).c_str());
    EXPECT_EQ(pairs.Count(), 4);
    EXPECT_EQ(Text(pairs.FindValue("kb")), "vb");
    EXPECT_EQ(Text(pairs.FindValue("ka")), "va");
    // "va" stands at a value's place.
    EXPECT_EQ(pairs.FindValue("va"), nullptr);
    EXPECT_FALSE(pairs.Contains("va"));
    // The cursor starts on the first key and steps over the values.
    EXPECT_EQ(Text(pairs.Next()), "kb");
    EXPECT_EQ(pairs.Next(), nullptr);
    EXPECT_EQ(Text(pairs.At(1)), "kb");
    EXPECT_EQ(pairs.At(2), nullptr);
    // A last key without its value.
    pairs.Assign(List({"ka", "va", "kb"}).c_str());
    EXPECT_EQ(pairs.FindValue("kb"), nullptr);
}

TEST(MultiSzPairA, PairsComeOnlyWholeAndALongListIsRefused)
{
    CMultiSzPairA pairs('=');
    EXPECT_FALSE(pairs.Add("a=b"));
    EXPECT_FALSE(pairs.AppendList(List({"a=b"}).c_str()));
    EXPECT_EQ(pairs.Count(), 0);
    // 3,072 bytes of entries (their NULs included) and the final NUL do not fit the 3,072 bytes: the list stays
    // empty. One byte less fits exactly.
    pairs.Assign(List({std::string(1000, 'k'), std::string(1000, 'l'), std::string(1069, 'm')}).c_str());
    EXPECT_EQ(pairs.Count(), 0);
    EXPECT_EQ(pairs.At(0), nullptr);
    pairs.Assign(List({std::string(1000, 'k'), std::string(1000, 'l'), std::string(1068, 'm')}).c_str());
    EXPECT_EQ(pairs.Count(), 6);
    pairs.Assign("");
    EXPECT_EQ(pairs.Count(), 0);
    pairs.Assign(nullptr);
    EXPECT_EQ(pairs.Count(), 0);
}

TEST(MultiSzPairA, IndexesPastThePairsNameNothingAndStayInTheBuffer)
{
    // 1,535 one-letter keys fill 3,070 bytes and the final NUL: the count is 3,070, twice the pairs, and a walk over
    // that many entries from the start would leave the buffer.
    std::string list;
    for (int i = 0; i < 1535; ++i) list += std::string(1, char('a' + i % 26)) + '\0';
    list += '\0';
    CMultiSzPairA pairs('=');
    pairs.Assign(list.c_str());
    ASSERT_EQ(pairs.Count(), 3070);
    EXPECT_EQ(Text(pairs.At(0)), "a");
    EXPECT_EQ(Text(pairs.At(1534)), std::string(1, char('a' + 1534 % 26)));
    for (int index : {1535, 2000, 3069, 3070, -1}) EXPECT_EQ(pairs.At(index), nullptr) << index;
}

TEST(MultiSzA, AnEntryFitsWithItsTerminatorAndTheLists)
{
    CMultiSzA list;
    EXPECT_FALSE(list.Add(std::string(3071, 'x').c_str()));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Add(std::string(3070, 'x').c_str()));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Used(), 3071u);
    EXPECT_EQ(list.Data()[3070], 0);
    EXPECT_EQ(list.Data()[3071], 0);
    EXPECT_FALSE(list.Add("y"));
    EXPECT_FALSE(list.AppendList(List({"y"}).c_str()));
    EXPECT_FALSE(list.Add(""));
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_EQ(list.Count(), 1);
}

TEST(MultiSzA, TheCursorStartsOnTheFirstEntry)
{
    CMultiSzA list;
    ASSERT_TRUE(list.Add("one"));
    ASSERT_TRUE(list.Add("two"));
    EXPECT_EQ(Text(list.Next()), "two");
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    CMultiSzA empty;
    EXPECT_EQ(empty.Next(), nullptr);
}

TEST(MultiSzA, ListsAreAppendedWholeAndSearchedExactly)
{
    CMultiSzA list;
    ASSERT_TRUE(list.Add("a"));
    ASSERT_TRUE(list.AppendList(List({"bc", "d"}).c_str()));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(Text(list.At(1)), "bc");
    EXPECT_EQ(Text(list.At(2)), "d");
    EXPECT_EQ(list.At(3), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);
    EXPECT_TRUE(list.Contains("bc"));
    EXPECT_FALSE(list.Contains("b"));
    EXPECT_FALSE(list.Contains(nullptr));
    EXPECT_FALSE(list.AppendList(nullptr));
    // A list that does not fit whole adds nothing.
    EXPECT_FALSE(list.AppendList(List({"e", std::string(3070, 'f')}).c_str()));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Used(), 7u);
    EXPECT_TRUE(list.AppendList(List({}).c_str()));
    EXPECT_EQ(list.Count(), 3);
}

}  // namespace
}  // namespace Qvui
