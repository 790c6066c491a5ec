// The option reader that every qvhost command reads its command line with.
#include "host/CommandLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempRoot.h"

namespace qvhost {
namespace {

// A reader with one option of each kind, as the commands declare them.
struct Sample {
    // The defaults stand for "not given": a test that finds 1000 or 0 after a read knows the
    // option was left alone. Version 0 is also what "-v 1" stores, so the tests give "2c" or "3"
    // where the difference matters.
    int timeout = 1000;
    int version = 0;
    std::string out;
    std::vector<std::string> filters;
    bool view32 = false;
    OptionReader reader;

    // The reader is given the addresses of this object's fields and fills them during a later
    // Read, so a Sample is used in place: a copy's reader would still write into the original.
    Sample()
    {
        // The second argument is the wording of the error messages, as in "bad time-out '0' for
        // -t". A choice stores the number paired with its word, so "2c" gives 1, and its words are
        // listed in this order in "(1, 2c or 3)".
        reader.Number("-t", "time-out", 1, 600000, &timeout)
            .Choice("-v", "version", {{"1", 0}, {"2c", 1}, {"3", 2}}, &version)
            .Text("-o", "OUT", &out)
            .Texts("--filter", "PREFIX", &filters)
            .Flag("--32", &view32);
    }
    Args Read(const Args& args, Placement placement = Placement::Anywhere) { return reader.Read(args, 0, placement); }
};

// "a -b c" as {"a", "-b", "c"}.
Args Words(const std::string& text)
{
    // Splitting at white space can't produce an empty argument, so a case that needs one writes
    // its Args out.
    std::istringstream in(text);
    Args words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Runs the read and returns the text of its UsageError. A read that succeeds gives "(no error)",
// which matches no expected message and so fails the comparison; an exception of another type
// passes through to the test framework.
std::string UsageMessage(const std::function<void()>& read)
{
    try {
        read();
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(CommandLine, MisuseNamesTheOptionAndWhatItTakes)
{
    // 0 and 600001 lie just outside the range. The twenty-digit number does not fit in 64 bits and
    // must be refused with the same message, not wrap round to a value in range. Choices match by
    // exact case, so "2C" is not "2c".
    struct Case {
        Args args;
        const char* message;
    } const cases[] = {
        {{"-t", "0"}, "bad time-out '0' for -t (a whole number from 1 to 600000)"},
        {{"-t", "600001"}, "bad time-out '600001' for -t (a whole number from 1 to 600000)"},
        {{"-t", "12x"}, "bad time-out '12x' for -t (a whole number from 1 to 600000)"},
        {{"-t", ""}, "bad time-out '' for -t (a whole number from 1 to 600000)"},
        {{"-t", "99999999999999999999"},
         "bad time-out '99999999999999999999' for -t (a whole number from 1 to 600000)"},
        {{"-v", "4"}, "bad version '4' for -v (1, 2c or 3)"},
        {{"-v", "2C"}, "bad version '2C' for -v (1, 2c or 3)"},
        {{"-v"}, "-v needs a value (1, 2c or 3)"},
        {{"IN", "-o"}, "-o needs a value (OUT)"},
        {{"-t", "5", "-t", "6"}, "-t is given more than once"},
        {{"--32", "IN", "--32"}, "--32 is given more than once"},
        {{"-q", "1"}, "unknown option -q"},
        {{"IN", "--verbose"}, "unknown option --verbose"},
    };
    for (const Case& c : cases) {
        Sample sample;
        EXPECT_EQ(UsageMessage([&] { sample.Read(c.args); }), c.message) << c.args[0];
    }
}

TEST(CommandLine, ReadsValuesAndKeepsOperandsInOrder)
{
    Sample sample;
    // "-o" swallows the first "-v", so the later "-v 2c" is not a repeat. "--filter" may be
    // repeated and keeps its order, and 600000 is the highest time-out still accepted.
    Args operands = sample.Read(Words("a -o -v --filter x b -t 600000 --filter y --32 -v 2c -5"));
    EXPECT_EQ(operands, (Args{"a", "b", "-5"}));  // a negative number is an operand, not an option
    EXPECT_EQ(sample.out, "-v");                  // a value is taken as it is, even one that looks like an option
    EXPECT_EQ(sample.filters, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(sample.timeout, 600000);
    EXPECT_EQ(sample.version, 1);
    EXPECT_TRUE(sample.view32);
}

TEST(CommandLine, WhereOptionsMayStand)
{
    {
        Sample sample;  // options first: the first operand ends them
        // Had "-v 3" been read after HOST, version would be 2.
        EXPECT_EQ(sample.Read({"-t", "5", "HOST", "-v", "3"}, Placement::First), (Args{"HOST", "-v", "3"}));
        EXPECT_EQ(sample.timeout, 5);
        EXPECT_EQ(sample.version, 0);
    }
    {
        Sample sample;  // "--" ends the options
        // Only the first "--" is dropped; the one after it is an operand. Without that end, "-o"
        // would take the second "--" as its value.
        EXPECT_EQ(sample.Read({"-t", "5", "--", "-o", "--"}), (Args{"-o", "--"}));
        EXPECT_EQ(sample.out, "");
    }
    {
        Sample sample;  // among free text only known options are picked out
        // Here "--" is ordinary text: it stays in the result, and "-o x" behind it is still read.
        EXPECT_EQ(sample.Read({"-name", "--32", "--", "-o", "x"}, Placement::Among), (Args{"-name", "--"}));
        EXPECT_TRUE(sample.view32);
        EXPECT_EQ(sample.out, "x");
    }
}

TEST(CommandLine, RequiredOptionAndNumbersOutsideOptions)
{
    Sample sample;
    // Reading succeeds without "-o"; its absence is reported only when Require asks for it.
    sample.Read({"IN"});
    EXPECT_EQ(UsageMessage([&] { sample.reader.Require("-o"); }), "missing -o OUT");
    EXPECT_EQ(UsageMessage([] { ReadNumber("65536", "port", 1, 65535); }),
              "bad port '65536' (a whole number from 1 to 65535)");
    EXPECT_EQ(ReadNumber("0", "port", 0, 65535), 0);
}

TEST(CommandLine, SnmpOptions)
{
    SnmpOptions o;
    // Set beforehand to show that a read without a community option leaves the value in place.
    o.community = "public";
    OptionReader reader;
    AddSnmpOptions(reader, &o);
    // Options differ by case: "-a" takes the protocol and "-A" the pass phrase. "one" and "two"
    // are accepted although they are short, because the length is checked in ReadPassphrases and
    // not here.
    Args words = Words("-v 3 -u ops -l authPriv -a SHA -x AES -A one -X two -t 250 -r 0 HOST OID");
    Args operands = reader.Read(words, 0, Placement::First);
    EXPECT_EQ(operands, (Args{"HOST", "OID"}));
    EXPECT_EQ(o.version, 2);
    EXPECT_EQ(o.community, "public");
    EXPECT_EQ(o.user, "ops");
    EXPECT_EQ(o.level, 2);
    EXPECT_EQ(o.auth, 2);
    EXPECT_EQ(o.priv, 2);
    EXPECT_EQ(o.authPassphrase, "one");
    EXPECT_EQ(o.privPassphrase, "two");
    EXPECT_EQ(o.timeout, 250);
    EXPECT_EQ(o.retries, 0);

    OptionReader again;
    AddSnmpOptions(again, &o);
    // "SHA256" begins with a valid word, but a choice must match as a whole.
    EXPECT_EQ(UsageMessage([&] { again.Read(Words("-a SHA256"), 0, Placement::First); }),
              "bad authentication protocol 'SHA256' for -a (MD5 or SHA)");
    EXPECT_EQ(UsageMessage([&] { again.Read(Words("-r 101"), 0, Placement::First); }),
              "bad retries '101' for -r (a whole number from 0 to 100)");
}

}  // namespace
}  // namespace qvhost

namespace qvhost {
namespace {

// Pass phrases from files: the first line without its line end; every misuse names the option or the
// file but never the pass phrase.
TEST(CommandLine, PassPhrasesFromFiles)
{
    qvtest::TempRoot root;
    // Binary mode keeps "\r\n" as written, and the temporary stream closes at the end of its
    // statement, so the content is on disk before the path is used.
    auto file = [&](const std::string& name, const std::string& content) {
        std::string path = root.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    const std::string unix = file("unix", "auth phrase one\nsecond line\n");
    const std::string dos = file("dos", "priv-phrase-two\r\n");
    const std::string bare = file("bare", "no line end");
    SnmpOptions o;
    o.authPassFile = unix;
    o.privPassFile = dos;
    ReadPassphrases(&o);
    EXPECT_EQ(o.authPassphrase, "auth phrase one");
    EXPECT_EQ(o.privPassphrase, "priv-phrase-two");
    SnmpOptions last;
    last.authPassFile = bare;
    ReadPassphrases(&last);
    EXPECT_EQ(last.authPassphrase, "no line end");
    EXPECT_EQ(last.privPassphrase, "");

    // Each message is a part to look for, not the whole text. 1025 is one character over the
    // limit, "qqqqqqq" is one short of the minimum of 8, and an empty first line is refused
    // without trying the second. The root folder itself serves as a file that can't be read.
    struct Case {
        std::string authPassphrase, authFile, privFile, message;
    } cases[] = {
        {"typed-phrase", unix, "", "-A and --auth-pass-file are both given"},
        {"", root.Path() + "/missing", "", "--auth-pass-file " + root.Path() + "/missing: the file cannot be read"},
        {"", file("empty", ""), "", "the file holds no pass phrase"},
        {"", file("blank", "\nphrase-on-line-two\n"), "", "the file holds no pass phrase"},
        {"", file("long", std::string(1025, 'p') + "\n"), "", "the first line is longer than 1024 characters"},
        {"", file("huge", std::string(5000, 'q')), "", "the first line is longer than 1024 characters"},
        {"", "", root.Path(), "--priv-pass-file " + root.Path()},
        {"7-chars", "", "", "-A: the pass phrase is shorter than 8 characters"},
        {"", "", file("short", "qqqqqqq\n"), "--priv-pass-file: the pass phrase is shorter than 8 characters"},
    };
    for (const Case& c : cases) {
        SnmpOptions bad;
        bad.authPassphrase = c.authPassphrase;
        bad.authPassFile = c.authFile;
        bad.privPassFile = c.privFile;
        try {
            ReadPassphrases(&bad);
            // Reached only when nothing was thrown; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const UsageError& e) {
            std::string text = e.what();
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            // Short runs such as "ppppp" also catch a message that quotes just a piece of a long
            // pass phrase.
            for (const char* secret :
                 {"typed-phrase", "auth phrase one", "phrase-on-line-two", "ppppp", "qqqqq", "7-chars"})
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
    // Pass phrases typed on the command line stay as they are.
    SnmpOptions typed;
    typed.authPassphrase = "given-phrase";
    // With no file named there is nothing to load, but the length check still applies; this phrase
    // has 12 characters and passes.
    ReadPassphrases(&typed);
    EXPECT_EQ(typed.authPassphrase, "given-phrase");
}

}  // namespace
}  // namespace qvhost
