// The description text parser: one small description per rule with the tree it must give, the
// failure texts, includes, defines across files and the merge rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdDump.h"
#include "framework/description/DxdTree.h"
#include "qvplatform/Platform.h"
#include "support/TempRoot.h"

namespace {

using Qvpf::CDxdTree;

// Fixture for tests that write small descriptions below root_ and compare the parsed tree as text.
// The helpers come in pairs, one reading a file from disk and one reading bytes from memory under
// a file name. Each call builds a fresh tree, so nothing carries over between calls; a test that
// merges several files has to hold its own CDxdTree.
class DxdTreeTest : public qvtest::RootedTest {
protected:
    std::string Dir() const { return root_.Path() + "/desc"; }
    // Failure texts begin with the path, and tests build the expected message from this same
    // function, so its spelling must match what PathOf hands the parser. An empty name gives the
    // folder itself with a trailing slash.
    std::string HostPath(const std::string& name) const { return Dir() + "/" + name; }
    std::u16string PathOf(const std::string& name) const { return qvp::ToUtf16(HostPath(name)); }

    // Creates missing folders on the way and replaces an existing file of that name, which the
    // loops that reuse one file name rely on.
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(HostPath(name)).parent_path());
        // Binary mode keeps CR LF pairs, zero bytes and byte-order marks exactly as given. The
        // stream is a temporary, so it is flushed and closed at the end of this statement, before
        // a parser opens the file.
        std::ofstream(HostPath(name), std::ios::binary) << bytes;
    }

    // A parse failure is not caught here: the exception leaves the helper and fails the calling
    // test.
    std::string Dump(const std::string& name) const
    {
        CDxdTree tree(PathOf(name));
        return Qvpf::DumpTree(tree.GetRoot());
    }

    // The tree of bytes given in memory as the file of that name (which need not exist).
    std::string DumpContents(const std::string& name, const std::string& bytes) const
    {
        CDxdTree tree(PathOf(name), bytes);
        return Qvpf::DumpTree(tree.GetRoot());
    }

    // The message of the std::invalid_argument that parsing throws, or "" when it does not throw.
    std::string Failure(const std::string& name) const
    {
        // Just std::invalid_argument counts as a parse failure; an exception of another type
        // escapes and fails the test. Since "" also stands for success, comparing with a non-empty
        // message proves that something was thrown.
        try {
            CDxdTree tree(PathOf(name));
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "";
    }

    // Counterpart of Failure for bytes in memory. The name still matters, because it appears in
    // messages and its folder is where includes are looked for.
    std::string FailureOfContents(const std::string& name, const std::string& bytes) const
    {
        try {
            CDxdTree tree(PathOf(name), bytes);
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "";
    }
};

// The texts are std::string, not char pointers, so that a case can hold zero bytes. Such a case
// passes an explicit length, as in ("*A: a\0b\n", 8); without it the literal would end at its
// first zero.
struct DumpCase {
    const char* rule;
    std::string text;
    std::string dump;
};

TEST_F(DxdTreeTest, OneDescriptionPerRule)
{
    // In the expected dumps an entry is its keyword, a blank and its value, indented by two blanks
    // per block level. Bytes outside plain ASCII, line breaks within values and the backslash show
    // as \x and two hex digits, so "\dir" becomes "\x5cdir". An empty value leaves the blank after
    // the colon. Blocks show by indentation alone, so an entry with an empty block looks like one
    // without.
    const DumpCase cases[] = {
        {"keyword and value", "*A: x\n", "*A: x\n"},
        {"carriage-return line ends", "*A: x\r\n*B: y\r\n", "*A: x\n*B: y\n"},
        {"no final line break", "*A: x", "*A: x\n"},
        {"blanks and tabs around", "  \t*A:\t x  \n", "*A: x\n"},
        {"value joined to the keyword by a quote", "*A:\"x y\"\n", "*A: x y\n"},
        {"empty value", "*A:\n", "*A: \n"},
        {"third word is dropped", "*A: one two three\n", "*A: one\n"},
        {"words without a colon and empty lines are ignored", "junk words\n\n\n*A: x\n", "*A: x\n"},
        {"percent in quotes", "*A: \"50%% off\"\n", "*A: 50% off\n"},
        {"escaped quote", "*A: \"say %\"hi%\"\"\n", "*A: say \"hi\"\n"},
        {"percent before another character drops itself", "*A: \"a%bc\"\n", "*A: abc\n"},
        {"percent outside quotes is a character", "*A: 50%\n", "*A: 50%\n"},
        {"quoted value spans lines", "*A: \"line1\r\nline2\"\n*B: y\n", "*A: line1\\x0d\\x0aline2\n*B: y\n"},
        {"quoted braces and comment marks", "*A: \"{ // }\"\n", "*A: { // }\n"},
        {"unterminated quote ends at the end of the file", "*A: \"abc", "*A: abc\n"},
        {"blanks dropped in parentheses", "*A: ( 210, 297 )\n", "*A: (210,297)\n"},
        {"nested parentheses with braces", "*A: ( (1, 2), {3} ) tail\n", "*A: ((1,2),{3})\n"},
        {"parentheses after a word", "*A: f(1, 2)\n", "*A: f(1,2)\n"},
        {"whole-line comments", "// first\n*% second\n*A: x\n", "*A: x\n"},
        {"comment after a value", "*A: x // note\n*B: y\n", "*A: x\n*B: y\n"},
        {"comment after a value, CR LF", "*A: x // note\r\n*B: y\r\n", "*A: x\n*B: y\n"},
        {"comment cuts a word", "*A: a//b\n*B: y\n", "*A: a\n*B: y\n"},
        {"empty comment line", "//\n*A: x\n", "*A: x\n"},
        {"comment at the end of a file", "*A: x // note", "*A: x\n"},
        {"slash and star at the end", "*A: x/", "*A: x/\n"},
        {"single slash and star are characters", "*A: a/b*c\n", "*A: a/b*c\n"},
        {"block", "*Feature: F\n{\n*A: 1\n}\n", "*Feature: F\n  *A: 1\n"},
        {"braces on the entry's line", "*Feature: F {\n*A: 1 }\n*B: 2\n", "*Feature: F\n  *A: 1\n*B: 2\n"},
        {"block on one line", "*Option: O { *DisplayName: \"x y\" }\n", "*Option: O\n  *DisplayName: x y\n"},
        {"brace after a word without blank", "*Feature: F{\n}\n", "*Feature: F\n"},
        {"close brace at the very end", "*F: a\n{\n*B: 1\n}", "*F: a\n  *B: 1\n"},
        {"nested blocks", "*F: a\n{\n*O: b\n{\n*C: c\n}\n*D: d\n}\n*E: e\n",
         "*F: a\n  *O: b\n    *C: c\n  *D: d\n*E: e\n"},
        {"feature entries merge their blocks",
         "*Feature: PaperSize\n{\n*A: 1\n}\n*Other: x\n*Feature: PaperSize\n{\n*B: 2\n}\n",
         "*Feature: PaperSize\n  *A: 1\n  *B: 2\n*Other: x\n"},
        {"option entries merge inside", "*Feature: F\n{\n*Option: O\n{\n*A: 1\n}\n*Option: O\n{\n*B: 2\n}\n}\n",
         "*Feature: F\n  *Option: O\n    *A: 1\n    *B: 2\n"},
        {"feature entries with other values stay apart", "*Feature: A\n*Feature: B\n", "*Feature: A\n*Feature: B\n"},
        {"the later plain value wins", "*Feature: F\n{\n*DefaultOption: A4\n*DefaultOption: Letter\n}\n",
         "*Feature: F\n  *DefaultOption: Letter\n"},
        {"a layout entry's later block replaces the earlier", "*Tab: Basic\n{\n*A: 1\n}\n*Tab: Basic\n{\n*B: 2\n}\n",
         "*Tab: Basic\n  *B: 2\n"},
        {"layout entries with two names stay two", "*Tab: One\n{\n*A: 1\n}\n*Tab: Two\n{\n*B: 2\n}\n",
         "*Tab: One\n  *A: 1\n*Tab: Two\n  *B: 2\n"},
        {"layout entries without blocks keep every value", "*Tab: T\n*Tab: U\n*Tab: T\n", "*Tab: T\n*Tab: U\n"},
        {"other keyword with a block and another value is appended", "*Group: x\n{\n*A: 1\n}\n*Group: y\n",
         "*Group: x\n  *A: 1\n*Group: y\n"},
        {"other keyword with a block and the same value is replaced",
         "*Group: x\n{\n*A: 1\n}\n*Group: x\n{\n*B: 2\n}\n", "*Group: x\n  *B: 2\n"},
        {"define replaces a dot part", "#DEFINE BASE 100\n*A: BASE.5\n", "*A: 100.5\n"},
        {"define spellings", "#define L l\n#Define M m\n*A: L.M.N\n", "*A: l.m.N\n"},
        {"first definition holds", "#DEFINE B 1\n#DEFINE B 2\n*A: B\n", "*A: 1\n"},
        {"only whole parts are replaced", "#DEFINE B 1\n*A: BB.xB.B\n", "*A: BB.xB.1\n"},
        {"empty parts are kept", "#DEFINE X 1\n*A: X..X.\n", "*A: 1..1.\n"},
        {"definitions are not expanded again", "#DEFINE A B\n#DEFINE B C\n*K: A\n", "*K: B\n"},
        {"definitions do not touch keywords or later parts", "#DEFINE x y\n*A: x x\n", "*A: y\n"},
        {"definitions apply from where they stand", "*A: X\n#DEFINE X 1\n*B: X\n", "*A: X\n*B: 1\n"},
        {"quoted define value", "#DEFINE NAME \"two words\"\n*A: NAME\n", "*A: two words\n"},
        {"bytes are kept as they are", "*A: \"caf\xc3\xa9\\dir\"\n", "*A: caf\\xc3\\xa9\\x5cdir\n"},
        {"zero bytes append nothing", std::string("*A: a\0b\n", 8), "*A: ab\n"},
        {"a quote opened past the second value still closes", "*A: x y\"z\"\n*B: 2\n", "*A: x\n*B: 2\n"},
        {"a quote after a blank past the second value opens nothing", "*A: x y z \"w\n*B: 2\n", "*A: x\n*B: 2\n"},
        {"a surplus part keeps comment marks and line breaks", "*A: x y z a*b c//d \"\n*B: 2\n", "*A: x\n*B: 2\n"},
        {"a surplus part drops zero bytes", std::string("*A: x y z \0w\0\n*B: 2\n", 20), "*A: x\n*B: 2\n"},
        {"zero bytes inside a comment are passed over", std::string("*A: x // a\0b\0\n*B: y\n", 20),
         "*A: x\n*B: y\n"},
        {"tabs and blanks runs between parts", "\t \t*A:\t \t x \t\n", "*A: x\n"},
        {"tabs dropped in parentheses", "*A: (\t1 ,\t 2 )\n", "*A: (1,2)\n"},
        {"a brace at the start of the file opens a block on the root", "{\n*A: 1\n}\n*B: 2\n", "*B: 2\n"},
        {"a byte-order mark at the start is skipped", "\xEF\xBB\xBF*A: x\n", "*A: x\n"},
        {"a file of a byte-order mark only is empty", "\xEF\xBB\xBF", ""},
        {"a byte-order mark elsewhere is kept", "*A: \xEF\xBB\xBFx\n", "*A: \\xef\\xbb\\xbfx\n"},
        {"only one byte-order mark is skipped", "\xEF\xBB\xBF\xEF\xBB\xBF*A: x\n", "\\xef\\xbb\\xbf*A: x\n"},
        {"a partial byte-order mark is kept", "\xEF\xBB*A: x\n", "\\xef\\xbb*A: x\n"},
        {"a plain entry after a feature merge is looked for from the feature on",
         "*Feature: F\n*Slot: a { }\n*Slot: b\n*Feature: F\n*Slot: c\n",
         "*Feature: F\n*Slot: a\n*Slot: b\n*Slot: c\n"},
        {"a later entry takes the nearest earlier one's value", "*Slot: a { }\n*Slot: b\n*Feature: F\n*Slot: c\n",
         "*Slot: a\n*Slot: c\n*Feature: F\n"},
    };
    for (const auto& c : cases) {
        // All cases share one assertion line, so the rule name is what identifies a failing case
        // in the output.
        SCOPED_TRACE(c.rule);
        Write("case.dxd", c.text);
        EXPECT_EQ(Dump("case.dxd"), c.dump);
        // The same text must give the same tree without a file; memory.dxd is never written.
        EXPECT_EQ(DumpContents("memory.dxd", c.text), c.dump);
    }
}

// The merge rules as plainly as they can be put: every list is searched entry by entry, backwards
// from the current entry, then forwards after it. The parser must build the same tree.
class ReferenceTree {
public:
    // The current position is a list and an index. It starts on the root list's placeholder, so a
    // brace before the first entry has something to open a block on.
    ReferenceTree() : root_(std::make_unique<List>()) { current_ = {root_.get(), 0}; }

    // Applies one keyword and value at the current position. A successful Find moves the position
    // to the entry it hits, so the early returns leave it on the merged entry, and a following
    // Open works on that entry's block.
    void Entry(const std::string& keyword, const std::string& value)
    {
        const bool feature = keyword == "*Feature:" || keyword == "*Option:";
        const bool layout = keyword == "*Tab:";
        if (feature) {
            // Entries of this kind match on keyword and value together. The block is left alone,
            // so reopening it adds to its entries: two "*Option: O" blocks holding *A and *B end
            // as one block holding both.
            if (Find([&](const Node& n) { return n.keyword == keyword && n.value == value; })) return;
        } else if (Find([&](const Node& n) { return n.keyword == keyword; })) {
            Node& found = At();
            // A plain entry without a block takes the new value in place and keeps its position in
            // the list. The test looks at the nearest match alone, so a blockless entry further
            // away is not overwritten when the nearest one has a block.
            if (!found.block && !layout) {
                found.value = value;
                return;
            }
            // This search starts from the entry just found, not from the old position, because the
            // first Find has already moved there. If it fails too, the entry is appended and the
            // position moves to the end.
            if (Find([&](const Node& n) { return n.keyword == keyword && n.value == value; })) {
                // Dropping the block makes the next Open start an empty one, which is how the
                // later block replaces the earlier. With "*Tab: Basic" given twice, *A from the
                // first block is gone and *B alone remains. The position lies in the parent list,
                // so it does not point into what is freed.
                At().block.reset();
                return;
            }
        }
        List* list = current_.first;
        // Appending may move the nodes in memory, so no Node reference may be held across it.
        // Positions survive because they are a list and an index: lists live on the heap behind
        // unique_ptr, and nodes are never erased.
        list->nodes.push_back(Node{keyword, value, nullptr});
        current_.second = list->nodes.size() - 1;
    }
    void Open()
    {
        Node& node = At();
        // An existing block is entered again, not replaced; this is what merges the blocks of
        // feature and option entries.
        if (!node.block) {
            node.block = std::make_unique<List>();
            // Remembers the entry that owns the block, so that Close can return to it.
            node.block->owner = current_;
        }
        // Entering a block puts the position on its last entry, or on the placeholder (index 0) of
        // a new block. This decides where the next backward search begins, and so which of several
        // matching entries is hit.
        current_ = {node.block.get(), node.block->nodes.size() - 1};
    }
    // Goes back to the entry whose block is being left, so a brace directly after it opens the
    // same block again. At the top level, where there is no owner, the position returns to the
    // root placeholder.
    void Close()
    {
        List* list = current_.first;
        current_ = list->owner.first ? list->owner : std::make_pair(root_.get(), size_t{0});
    }
    std::string Dump() const
    {
        std::string out;
        DumpList(*root_, 0, out);
        return out;
    }

private:
    struct List;
    struct Node {
        // The keyword keeps its colon, as in "*Feature:".
        std::string keyword, value;
        // Null until a block is opened. An opened but empty block is not null, and Entry treats
        // the two differently: "*Slot: a { }" is not overwritten by a later "*Slot: b", while
        // "*Slot: a" would be.
        std::unique_ptr<List> block;
    };
    // Element 0 stands for the placeholder that starts every list.
    struct List {
        // With one element from the start, size() - 1 never wraps round and index 0 is valid in an
        // empty list.
        std::vector<Node> nodes = std::vector<Node>(1);
        // The list pointer is null for the root list, which Close uses to recognise the top level.
        std::pair<List*, size_t> owner{nullptr, 0};
    };
    // The reference holds until the next append to the same list.
    Node& At() { return current_.first->nodes[current_.second]; }
    // Moves the position to the nearest match and returns true, or leaves it unchanged and returns
    // false. Earlier entries, starting with the current one, win over later ones.
    template <typename Match>
    bool Find(Match match)
    {
        auto& nodes = current_.first->nodes;
        // The test compares before it decrements, so the body sees the current index down to 1 and
        // never the placeholder. From position 2 it visits 2 and 1; from position 0 it visits
        // nothing.
        for (size_t i = current_.second + 1; i-- > 1;) {
            if (match(nodes[i])) return current_.second = i, true;
        }
        for (size_t i = current_.second + 1; i < nodes.size(); ++i) {
            if (match(nodes[i])) return current_.second = i, true;
        }
        return false;
    }
    // Writes the same layout as DumpTree but escapes nothing, so it can stand for the parser's
    // dump just as long as values are plain characters.
    static void DumpList(const List& list, size_t depth, std::string& out)
    {
        // Starts at 1 to pass over the placeholder. A block opened on a placeholder is therefore
        // not printed, which agrees with the table case of a brace at the start of the file.
        for (size_t i = 1; i < list.nodes.size(); ++i) {
            const Node& n = list.nodes[i];
            out += std::string(depth * 2, ' ') + n.keyword + " " + n.value + "\n";
            if (n.block) DumpList(*n.block, depth + 1, out);
        }
    }
    std::unique_ptr<List> root_;
    std::pair<List*, size_t> current_;
};

// Builds a random description and feeds the same steps to the parser, as text, and to
// ReferenceTree, as calls. The two dumps must be equal for each seed.
TEST_F(DxdTreeTest, GeneratedDescriptionsGiveTheReferenceTree)
{
    const char* const keywords[] = {"*Feature:", "*Option:", "*Tab:", "*Slot:", "*Name:"};
    // Odd seeds take three values, so that entries often meet the ones they merge with; even seeds
    // take eight and more lines, so that lists grow long enough to be searched through an index.
    const char* const values[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (unsigned seed = 1; seed <= 200; ++seed) {
        const unsigned spread = seed % 2 ? 3 : 8;
        const int lines = seed % 2 ? 60 : 400;
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The generator's sequence is fixed by the C++ standard and reduced with plain remainders,
        // so a seed that fails gives the same description on another machine.
        std::mt19937 random(seed);
        ReferenceTree reference;
        std::string text;
        int depth = 0;
        for (int line = 0; line < lines; ++line) {
            // Of ten picks, 0 to 5 write an entry, 6 and 7 open a block and 8 and 9 close one. At
            // depth 4 an opening pick closes instead, and a closing pick at depth 0 writes
            // nothing, so the text never has a surplus close brace.
            const unsigned pick = random() % 10;
            if (pick < 6) {
                const std::string keyword = keywords[random() % 5], value = values[random() % spread];
                text += keyword + " " + value + "\n";
                reference.Entry(keyword, value);
            } else if (pick < 8 && depth < 4) {
                // A brace may come first in the text or directly after another one; the block then
                // opens on a placeholder.
                text += "{\n";
                reference.Open();
                ++depth;
            } else if (depth > 0) {
                text += "}\n";
                reference.Close();
                --depth;
            }
        }
        // Blocks still open must be closed, since the parser refuses a file that ends inside one.
        for (; depth > 0; --depth) {
            text += "}\n";
            reference.Close();
        }
        Write("generated.dxd", text);
        ASSERT_EQ(Dump("generated.dxd"), reference.Dump()) << text;
    }
}

// Values longer than the reader's blocks (4 KiB) come out whole, wherever a block ends: inside a word, inside
// quotes, and on an escape or a comment mark.
TEST_F(DxdTreeTest, LongValuesReadAcrossTheReadersBlocks)
{
    const std::string word(5000, 'w'), quoted(3000, 'q'), after(2000, 'r');
    // The text so far is 10014 bytes: 5004 up to the end of the first value, 3006 more to the end
    // of the q run, 2 for the escaped quote, 2000 for the r run and 2 to close. The padding below
    // brings it to 12288, three blocks of 4096, with a slash as the last byte. The lengths above
    // must stay small enough that the unsigned subtraction below does not wrap.
    std::string text = "*A: " + word + "\n*B: \"" + quoted + "%\"" + after + "\"\n";
    // A comment mark that the first block ends in the middle of, and one that ends inside a value.
    text += std::string(12288 - 2 - text.size(), ' ') + "\n/";
    // The slash that begins this piece is the first byte of the fourth block and completes the
    // comment mark. The second comment follows its value without a blank, so the mark itself must
    // end the run of x.
    text += "/ c\n*C: " + std::string(100, 'x') + "//note\n*D: y\n";
    const std::string expected =
        "*A: " + word + "\n*B: " + quoted + "\"" + after + "\n*C: " + std::string(100, 'x') + "\n*D: y\n";
    Write("long.dxd", text);
    EXPECT_EQ(Dump("long.dxd"), expected);
    EXPECT_EQ(DumpContents("memory.dxd", text), expected);
}

TEST_F(DxdTreeTest, FailureTexts)
{
    // Brace errors name the file and the line: of the surplus brace, of the block left open.
    Write("close.dxd", "*A: x\n}\n");
    EXPECT_EQ(Failure("close.dxd"), HostPath("close.dxd") + ", line 2: too many close braces");
    Write("open.dxd", "*F: a\n{\n*B: 1\n*G: b\n{\n}\n");
    EXPECT_EQ(Failure("open.dxd"), HostPath("open.dxd") + ", line 2: lack of close brace");
    // Lines run on through quoted values that span lines, comments and included files.
    Write("lines.dxd", "// note\n*A: \"one\ntwo\"\n*Include: part.dxdt\n*B: 1 // c\n\n}\n");
    Write("part.dxdt", "*P: 1\n*Q: 2\n");
    EXPECT_EQ(Failure("lines.dxd"), HostPath("lines.dxd") + ", line 7: too many close braces");
    EXPECT_EQ(Failure("missing.dxd"), HostPath("missing.dxd") + " is not found");

    Write("badinclude.dxd", "*Include: sub.dxdt\n");
    // The message names the included file that is missing, not the file that asked for it.
    EXPECT_EQ(Failure("badinclude.dxd"), HostPath("sub.dxdt") + " is not found");

    // The depth test runs at the end of every file, so an include inside a block fails.
    Write("inblock.dxd", "*F: a\n{\n*Include: leaf.dxdt\n}\n");
    Write("leaf.dxdt", "*B: 1\n");
    EXPECT_EQ(Failure("inblock.dxd"), HostPath("leaf.dxdt") + ", line 2: lack of close brace");

    try {
        CDxdTree tree(u"");
        FAIL() << "an empty path parsed";
    } catch (const std::invalid_argument& e) {
        // The path in front of the message is empty, so the text begins with the blank.
        EXPECT_STREQ(e.what(), " is not found");
    }
}

TEST_F(DxdTreeTest, IncludesReadFromTheIncludingFilesFolder)
{
    // The include keyword appears in three spellings across these files, with and without a colon
    // and in either case, and the last name is quoted.
    Write("main.dxd", "*A: 1\n*INCLUDE: sub/inner.dxdt\n*Z: 26\n");
    Write("sub/inner.dxdt", "*B: 2\n#include leaf.dxdt\n*C: 3\n");
    Write("sub/leaf.dxdt", "*include: \"deeper/last.dxdt\"\n");
    Write("sub/deeper/last.dxdt", "*D: 4");  // no final line break: the parent's reader resumes cleanly
    // A decoy of the same name in the top folder: if sub/inner.dxdt looked there and not in its
    // own folder, *Wrong would show in the dump.
    Write("leaf.dxdt", "*Wrong: folder\n");
    // An included file's entries stand where the include stood, so *D from the innermost file
    // comes before *C.
    EXPECT_EQ(Dump("main.dxd"), "*A: 1\n*B: 2\n*D: 4\n*C: 3\n*Z: 26\n");
}

TEST_F(DxdTreeTest, IncludedFilesSkipTheirByteOrderMark)
{
    Write("main.dxd", "\xEF\xBB\xBF*A: 1\n*Include: inc.dxdt\n*C: 3\n");
    Write("inc.dxdt", "\xEF\xBB\xBF*B: 2\n");
    // A mark that was not skipped would show as \xef\xbb\xbf in front of *B.
    EXPECT_EQ(Dump("main.dxd"), "*A: 1\n*B: 2\n*C: 3\n");
}

TEST_F(DxdTreeTest, IncludesStayInsideTheIncludingFilesFolder)
{
    Write("model/main.dxd", "*A: 1\n");
    Write("model/sub/leaf.dxdt", "*Leaf: in\n");
    // Its value differs from that of the file inside, so a wrongly accepted include would show in
    // the dump.
    Write("outside.dxdt", "*Leaf: out\n");
    Write("model/sub/up.dxdt", "*Include: ../main.dxd\n");
    std::filesystem::create_symlink(HostPath("outside.dxdt"), HostPath("model/away.dxdt"));
    std::filesystem::create_symlink(HostPath("model/sub/leaf.dxdt"), HostPath("model/near.dxdt"));
    // The link leads to the folder above model. A path through "up" thus leaves model without
    // containing "..", and can be refused just by following links.
    std::filesystem::create_symlink(HostPath(""), HostPath("model/up"));

    struct Case {
        const char* include;
        const char* dump;  // null: refused
    } cases[] = {
        {"sub/leaf.dxdt", "*Leaf: in\n"},
        {"sub/../sub/leaf.dxdt", "*Leaf: in\n"},
        {"../model/sub/leaf.dxdt", "*Leaf: in\n"},  // leaves by name only, to come back in
        {"near.dxdt", "*Leaf: in\n"},               // a link to a file inside
        {"../outside.dxdt", nullptr},
        {"../none.dxdt", nullptr},  // leaves, whether or not the file is there
        {"sub/../../none/none.dxdt", nullptr},
        {"sub/../../outside.dxdt", nullptr},
        {"away.dxdt", nullptr},        // a link to a file outside
        {"up/outside.dxdt", nullptr},  // through a linked folder
        {"sub/up.dxdt", nullptr},      // the included file's own folder bounds its includes
        {"C:\\Windows\\win.ini", nullptr},
        {"\\etc\\hostname", nullptr},
        {"/etc/hostname", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.include);
        // Each case replaces main.dxd. The quotes keep the name as one value, with its backslashes
        // unchanged.
        Write("model/main.dxd", std::string("*Include: \"") + c.include + "\"\n");
        if (c.dump) {
            EXPECT_EQ(Dump("model/main.dxd"), c.dump);
            continue;
        }
        // In this case main.dxd's own include is accepted. The refusal comes one level down:
        // ../main.dxd leaves model/sub, although it stays inside model, so the message names
        // up.dxdt and the path written there.
        const std::string including = std::string(c.include) == "sub/up.dxdt" ? "model/sub/up.dxdt"
                                                                              : "model/main.dxd";
        const std::string name = including == "model/main.dxd" ? c.include : "../main.dxd";
        // The message repeats the include as it was written. An include that leaves the folder
        // gets this text even when its target does not exist, as with ../none.dxdt, and not "is
        // not found".
        EXPECT_EQ(Failure("model/main.dxd"), HostPath(including) + ": the include \"" + name +
                                                 "\" names a file outside the folder of the including file");
    }
}

TEST_F(DxdTreeTest, IncludeFanOutIsBounded)
{
    // Each file includes the next twice: without a bound, 2^20 files would be read.
    for (int i = 0; i < 20; ++i) {
        const std::string next = "fan" + std::to_string(i + 1) + ".dxdt";
        Write("fan" + std::to_string(i) + ".dxdt", "*Include: " + next + "\n*Include: " + next + "\n");
    }
    Write("fan20.dxdt", "*Leaf: x\n");
    // The chain is 21 files long, below the nesting limit of 32, so the count of files is what
    // stops it. The text after the path is enough here; the exact file is checked further down.
    std::string message = Failure("fan0.dxdt");
    EXPECT_NE(message.find(" is past the 1000 included files that one description may read"), std::string::npos)
        << message;

    // Exactly the bound is read; the file one past it is named.
    std::string main;
    for (size_t i = 0; i < CDxdTree::kMaxIncludedFiles; ++i) main += "*Include: a.dxdt\n";
    Write("a.dxdt", "*A: 1\n");
    Write("b.dxdt", "*B: 2\n");
    Write("many.dxd", main);
    // A thousand entries "*A: 1" merge into one, so the dump is a single line. The described file
    // itself does not count towards the 1000.
    EXPECT_EQ(Dump("many.dxd"), "*A: 1\n");
    Write("many.dxd", main + "*Include: b.dxdt\n");
    EXPECT_EQ(Failure("many.dxd"),
              HostPath("b.dxdt") + " is past the 1000 included files that one description may read");

    // The bound holds for every file of one description together.
    Write("half.dxd", main.substr(0, main.size() / 2));
    CDxdTree tree(PathOf("half.dxd"));
    // Reading the file a second time brings the count for this tree to exactly 1000, which is
    // still accepted; the next include is one too many.
    tree.AddFile(PathOf("half.dxd"));
    Write("one.dxd", "*Include: b.dxdt\n");
    try {
        tree.AddFile(PathOf("one.dxd"));
        ADD_FAILURE() << "the 1001st included file was read";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  HostPath("b.dxdt") + " is past the 1000 included files that one description may read");
    }
}

TEST_F(DxdTreeTest, TextOfOneDescriptionIsBounded)
{
    // One included file of 16 MiB of comment, read four times, takes the text just past the bound.
    std::string big = "//" + std::string(16u << 20, 'x');
    // Cuts off the two bytes that the comment mark added, leaving exactly 16777216 bytes. Four
    // times that is 67108864, the bound itself, so the 76 bytes of main.dxd are what takes the
    // text past it.
    big.resize(16u << 20);
    Write("big.dxdt", big);
    Write("main.dxd", "*Include: big.dxdt\n*Include: big.dxdt\n*Include: big.dxdt\n*Include: big.dxdt\n");
    EXPECT_EQ(Failure("main.dxd"), HostPath("big.dxdt") + " takes the description past 67108864 bytes of text");
}

TEST_F(DxdTreeTest, DescriptionsInMemoryReadAsTheFileTheyAreNamedFor)
{
    // Includes come from the named file's folder, though the named file itself does not exist.
    Write("sub/inc.dxdt", "*B: 2\n");
    EXPECT_EQ(DumpContents("main.dxd", "*A: 1\n*Include: sub/inc.dxdt\n*C: 3\n"), "*A: 1\n*B: 2\n*C: 3\n");
    // No file self.dxd exists on disk, and the include differs in case, yet the message is not "is
    // not found": the name is compared, ignoring case, with that of the description being read.
    EXPECT_EQ(FailureOfContents("self.dxd", "*Include: SELF.dxd\n"), HostPath("SELF.dxd") + " includes itself");
    // Braces alone nest too, each opening a block on the placeholder of the one before, so the
    // last of these 1001 goes past the bound.
    EXPECT_EQ(FailureOfContents("deep.dxd", std::string(CDxdTree::kMaxBlockDepth + 1, '{')),
              HostPath("deep.dxd") + ", line 1: nests blocks more than 1000 deep");

    // The bytes in memory count against the bound of the description's text: four included files of
    // 16 MiB each reach it exactly, and the few bytes that include them take it past.
    std::string big = "//" + std::string(16u << 20, 'x');
    big.resize(16u << 20);
    Write("big.dxdt", big);
    EXPECT_EQ(FailureOfContents("main.dxd",
                                "*Include: big.dxdt\n*Include: big.dxdt\n*Include: big.dxdt\n"
                                "*Include: big.dxdt\n"),
              HostPath("big.dxdt") + " takes the description past 67108864 bytes of text");

    // Bytes that read as an image file are merged as one.
    Write("model.dxd", "*Feature: F\n{\n*Option: A\n*Option: B\n}\n*Tab: T\n");
    CDxdTree source(PathOf("model.dxd"));
    using ImagePtr = std::unique_ptr<Qvpf::DxdBinaryImage, void (*)(Qvpf::DxdBinaryImage*)>;
    // The image is given back through ReleaseBinaryImage, so the pointer carries that function as
    // its deleter and frees the image however the test ends.
    ImagePtr image(Qvpf::BuildBinaryImage(source.GetRoot()), Qvpf::ReleaseBinaryImage);
    // Copying by iterators keeps zero bytes, which a copy from a C string would cut at.
    const std::string bytes(image->bytes.begin(), image->bytes.end());
    EXPECT_EQ(DumpContents("model.dxdc", bytes), "*Feature: F\n  *Option: A\n  *Option: B\n*Tab: T\n");
    // Two zero bytes and 43 others make 45 bytes, one more than the longest input that is always
    // read as text. The bytes are taken as an image, fail its checks and leave the tree empty
    // without an exception.
    EXPECT_EQ(DumpContents("bad.dxdc", std::string("\0\0", 2) + std::string(43, 'x')), "");

    // A later file in memory merges into the tree as a later file read from disk does.
    source.AddFileContents(PathOf("extra.dxd"), "*Feature: F\n{\n*Option: C\n}\n");
    // The source tree still holds model.dxd, and building an image from it did not change it.
    // Option C joins the existing block of feature F.
    EXPECT_EQ(Qvpf::DumpTree(source.GetRoot()), "*Feature: F\n  *Option: A\n  *Option: B\n  *Option: C\n*Tab: T\n");
}

TEST_F(DxdTreeTest, IncludedFilesCloseBlocksOpenedBefore)
{
    // The block is still open when the include is read, but close.dxdt closes it before its own
    // end, so the depth test there passes. Back in this file the level is zero, and *C lands at
    // the top.
    Write("main.dxd", "*F: a\n{\n*B: 1\n*Include: close.dxdt\n*C: 2\n");
    Write("close.dxdt", "*In: block\n}\n");
    EXPECT_EQ(Dump("main.dxd"), "*F: a\n  *B: 1\n  *In: block\n*C: 2\n");
}

TEST_F(DxdTreeTest, DefinitionsReachIncludesButNotLaterFiles)
{
    Write("first.dxd", "#DEFINE N one\n*A: N\n*Include: inc.dxdt\n");
    Write("inc.dxdt", "*B: N\n#DEFINE M two\n");
    // Both parts of N.M were defined while first.dxd was read, one of them in its include, and
    // neither definition is left here. N can then be defined anew, although a first definition
    // holds within one description file.
    Write("second.dxd", "*C: N.M\n#DEFINE N three\n*D: N\n");
    CDxdTree tree(PathOf("first.dxd"));
    tree.AddFile(PathOf("second.dxd"));
    EXPECT_EQ(Qvpf::DumpTree(tree.GetRoot()), "*A: one\n*B: one\n*C: N.M\n*D: three\n");
}

TEST_F(DxdTreeTest, LaterFilesMergeIntoTheTree)
{
    Write("base.dxd", "*Feature: PaperSize\n{\n*DefaultOption: A4\n*Option: A4\n}\n*Tab: Basic\n{\n*Old: 1\n}\n");
    Write("extra.dxd",
          "*Feature: PaperSize\n{\n*DefaultOption: Letter\n*Option: Letter\n}\n*Tab: Basic\n{\n*New: 2\n}\n");
    CDxdTree tree(PathOf("base.dxd"));
    tree.AddFile(PathOf("extra.dxd"));
    // Feature blocks merge and *DefaultOption is overwritten in place, while the later *Tab block
    // replaces the earlier, so *Old is gone.
    EXPECT_EQ(
        Qvpf::DumpTree(tree.GetRoot()),
        "*Feature: PaperSize\n  *DefaultOption: Letter\n  *Option: A4\n  *Option: Letter\n*Tab: Basic\n  *New: 2\n");

    EXPECT_THROW(tree.AddFile(PathOf("nothing.dxd")), std::invalid_argument);
}

TEST_F(DxdTreeTest, SelfAndEndlessIncludesFailNamingTheFile)
{
    Write("self.dxd", "*A: 1\n*Include: self.dxd\n");
    EXPECT_EQ(Failure("self.dxd"), HostPath("self.dxd") + " includes itself");

    Write("ring_a.dxd", "*Include: ring_b.dxdt\n");
    Write("ring_b.dxdt", "*Include: ring_c.dxdt\n");
    Write("ring_c.dxdt", "*Include: RING_A.DXD\n");  // Windows names ignore case
    // The names are compared ignoring case, but the message keeps the spelling of the include that
    // closed the ring.
    EXPECT_EQ(Failure("ring_a.dxd"), HostPath("RING_A.DXD") + " includes itself");

    // Each file includes the next through a longer path, so no path repeats: the depth limit stops it.
    Write("chain/c.dxdt", "*Include: ../chain/c.dxdt\n");
    std::string message = Failure("chain/c.dxdt");
    EXPECT_NE(message.find("is nested more than 32 includes deep"), std::string::npos) << message;
    // Searching backwards from position 0 can match just at the start, so this tests that the
    // message begins with the folder.
    EXPECT_EQ(message.rfind(HostPath("chain/"), 0), 0u) << message;

    // Exactly the limit is fine.
    for (size_t i = 1; i < CDxdTree::kMaxIncludeDepth; ++i) {
        Write("deep" + std::to_string(i) + ".dxdt", "*Include: deep" + std::to_string(i + 1) + ".dxdt\n");
    }
    Write("deep" + std::to_string(CDxdTree::kMaxIncludeDepth) + ".dxdt", "*Leaf: yes\n");
    // The limit counts the described file as well: deep1 to deep32 are 32 files on one chain and
    // pass, while the 33rd, one-more.dxdt, is refused below.
    EXPECT_EQ(Dump("deep1.dxdt"), "*Leaf: yes\n");
    Write("deep" + std::to_string(CDxdTree::kMaxIncludeDepth) + ".dxdt", "*Include: one-more.dxdt\n");
    Write("one-more.dxdt", "*Leaf: yes\n");
    EXPECT_EQ(Failure("deep1.dxdt"), HostPath("one-more.dxdt") + " is nested more than 32 includes deep");
}

TEST_F(DxdTreeTest, BinaryImagesAreRecognisedByHeader)
{
    // 44 bytes or less is always text, even with two leading zero bytes.
    std::string small = std::string("\0\0*A: x\n", 8) + std::string(36, ' ');
    // Eight bytes and 36 blanks: the longest input that is still text whatever its first bytes
    // are. Read as text, the two zero bytes append nothing, so the keyword comes out as "*A:".
    ASSERT_EQ(small.size(), 44u);
    Write("small.dxd", small);
    EXPECT_EQ(Dump("small.dxd"), "*A: x\n");

    // An image that fails the image checks adds nothing.
    Write("image.dxdc", std::string("\0\0", 2) + std::string(43, 'x'));
    EXPECT_EQ(Dump("image.dxdc"), "");

    // At 66 bytes this is long enough for an image, so its first bytes are what makes it text.
    Write("text.dxd", "*A: x\n" + std::string(60, ' '));
    CDxdTree tree(PathOf("text.dxd"));
    EXPECT_FALSE(tree.IsBinaryImageFile(PathOf("text.dxd")));
    EXPECT_TRUE(tree.IsBinaryImageFile(PathOf("image.dxdc")));
    // A file that is not there gives false, not an exception.
    EXPECT_FALSE(tree.IsBinaryImageFile(PathOf("missing.dxdc")));
    // A null image of length 0 is accepted and leaves the tree as it was.
    tree.MergeImage(nullptr, 0);
    EXPECT_EQ(DumpTree(tree.GetRoot()), "*A: x\n");
}

TEST_F(DxdTreeTest, DeepBlocksAreBuiltPrintedAndFreedUpToTheirBound)
{
    constexpr int kDepth = CDxdTree::kMaxBlockDepth;
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "*L: x{";
    text += "\n";
    for (int i = 0; i < kDepth; ++i) text += "}";
    Write("deep.dxd", text);
    // One more level around the full 1000 makes 1001, the smallest depth that is refused.
    Write("deeper.dxd", "*L: x{" + text + "}");
    EXPECT_EQ(Failure("deeper.dxd"), HostPath("deeper.dxd") + ", line 1: nests blocks more than 1000 deep");
    Write("inc.dxdt", text);
    Write("including.dxd", "*L: x{\n*Include: inc.dxdt\n}\n");
    // The depth carries over into included files: one block here and 1000 in inc.dxdt pass the
    // bound, and the message names the file holding the brace that does so.
    EXPECT_EQ(Failure("including.dxd"), HostPath("inc.dxdt") + ", line 1: nests blocks more than 1000 deep");
    {
        CDxdTree tree(PathOf("deep.dxd"));
        const Qvpf::CParseNode* node = tree.GetRoot();
        int levels = 0;
        // In each round node is a list's placeholder: its next node is the list's entry, and that
        // entry's first child is the placeholder of its block. The innermost block is empty but
        // has a placeholder too, so it is counted and the sum is exactly kDepth.
        while (node->GetNext() && node->GetNext()->GetFirstChild()) {
            node = node->GetNext()->GetFirstChild();
            ++levels;
        }
        EXPECT_EQ(levels, kDepth);
    }

    // Printing is iterative too; its output grows with the square of the depth.
    constexpr int kPrintDepth = kDepth;
    text.clear();
    for (int i = 0; i < kPrintDepth; ++i) text += "*L: x\n{\n";
    for (int i = 0; i < kPrintDepth; ++i) text += "}\n";
    Write("deep.dxd", text);
    std::string dump = Dump("deep.dxd");
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), kPrintDepth);
    // Measures the last line, line break included, by finding the break before it. The innermost
    // entry is indented by 2 * 999 blanks and "*L: x" with its break adds 6, which gives 2004.
    EXPECT_EQ(dump.size() - dump.rfind("\n", dump.size() - 2) - 1, 2u * (kPrintDepth - 1) + 6);
}

TEST_F(DxdTreeTest, TreeOperations)
{
    Write("ops.dxd", "*Feature: F\n");
    CDxdTree tree(PathOf("ops.dxd"));
    EXPECT_EQ(tree.GetDepth(), 0);
    // Include and define keywords ignore case, but the colon belongs to the spelling with a star
    // and is absent from the one with a hash. Feature keywords must match in case.
    EXPECT_TRUE(tree.IsIncludeKeyword("*iNcLuDe:"));
    EXPECT_TRUE(tree.IsIncludeKeyword("#Include"));
    EXPECT_FALSE(tree.IsIncludeKeyword("*Include"));
    EXPECT_TRUE(tree.IsDefineKeyword("#dEfInE"));
    EXPECT_FALSE(tree.IsFeatureKeyword("*feature:"));
    EXPECT_TRUE(tree.IsLayoutKeyword("*MenuSeparator:"));
    EXPECT_FALSE(tree.EndsWithColon(""));
    // The folder keeps its trailing separator, so a name can be appended directly; a path without
    // a folder gives an empty string.
    EXPECT_EQ(tree.GetFolder(u"C:\\drv\\model.dxd"), u"C:\\drv\\");
    EXPECT_EQ(tree.GetFolder(u"model.dxd"), u"");
    EXPECT_EQ(tree.SplitAtDots("A..B"), (std::vector<std::string>{"A", "", "B"}));
    // Splitting never gives an empty list: text without dots is one part, even when it is empty.
    EXPECT_EQ(tree.SplitAtDots(""), (std::vector<std::string>{""}));
    // The numbers are a start and a length. In "a.bc.d", 2 and 2 cover "bc", which has a dot on
    // either side; 2 and 1 cover just "b", which is followed by "c"; a start of 9 lies past the
    // end and gives false.
    EXPECT_TRUE(tree.IsDotDelimited("a.bc.d", 2, 2));
    EXPECT_FALSE(tree.IsDotDelimited("a.bc.d", 2, 1));
    EXPECT_FALSE(tree.IsDotDelimited("a.bc.d", 9, 1));

    // The root placeholder starts the top-level list; entries are appended behind it.
    Qvpf::CParseNode* root = tree.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetKeyword(), "");
    ASSERT_NE(root->GetNext(), nullptr);
    EXPECT_EQ(root->GetNext()->GetKeyword(), "*Feature:");
    // With no block open this returns false and does not throw; the exception for a surplus brace
    // is seen when a file is parsed.
    EXPECT_FALSE(tree.CloseBlock());
}

}  // namespace
