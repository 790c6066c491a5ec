// The pre-configuration: sections, macros, value words, alias tables and the generated text.
#include "framework/settings/PreConfigInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "framework/description/DxdDump.h"
#include "framework/description/DxdTree.h"
#include "qvplatform/Platform.h"
#include "support/ForwardingDataMgr.h"
#include "support/MapDeviceModelMgr.h"
#include "support/TempRoot.h"
#include "win/file.h"

namespace Qvpf {
namespace {

// Each test writes a small configuration, builds a CPreConfigInfo from it and reads back values,
// generated text or the written file. The constructor does the parsing, since a refused line
// throws from there, so the file must be complete before the object is built.
class PreConfigInfoTest : public qvtest::RootedTest {
protected:
    // A configuration file with one section; no printer, so the section "DEFAULT" is read.
    std::u16string Config(const std::string& body, const std::string& section = "DEFAULT")
    {
        // Every call reuses this one path and truncates it, so a later Config() replaces the
        // earlier text. Build the object that needs a configuration before asking for the next
        // one.
        std::string path = root_.Path() + "/model.cfg";
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is whole when the path is returned.
        std::ofstream(path, std::ios::trunc) << "[" << section << "]\n" << body;
        return qvp::ToUtf16(path);
    }
    static std::string Enforced(CPreConfigInfo& info, const char* feature)
    {
        // "-" stands for "no enforced value", which keeps an absent setting apart from one that is
        // present but empty.
        std::string v;
        return info.GetEnforcedValue(feature, &v) ? v : "-";
    }
    static std::string Default(CPreConfigInfo& info, const char* feature)
    {
        std::string v;
        return info.GetDefaultValue(feature, &v) ? v : "-";
    }
};

// One file mixes spellings, macros, repeats and unknown names, to show that they do not disturb
// each other. Lookups use the translated feature name, not the one in the file: ColorMode is asked
// for as OutputColor and Option_MemorySelect as InstalledMemory.
TEST_F(PreConfigInfoTest, LinesMacrosAndTables)
{
    CPreConfigInfo info(nullptr, Config("ColorMode.ENFORCED=GRAY\n"
                                        "Duplex.enforced=3\n"
                                        "Option_MemorySelect.default=512\n"
                                        "MONOCOLOR_PRINT=off\n"
                                        "JobType.enforced=normal_print\n"
                                        "SECURE_PRINT=1\n"
                                        "Banner.default=1\n"
                                        "Banner.default=2\n"
                                        "Unknown.default=1\n"
                                        "Fonttype=1\n"
                                        "Duplex.display=show\n"));
    // Neither the kind nor the value depends on case here: "ENFORCED=GRAY" comes back as the
    // option "Gray".
    EXPECT_EQ(Enforced(info, "OutputColor"), "Gray");
    // 3 is a plain word but gives no Duplex option, so the line is dropped without an exception
    // and the feature stays unset.
    EXPECT_EQ(Enforced(info, "Duplex"), "-");
    EXPECT_EQ(Default(info, "InstalledMemory"), "512MB");
    EXPECT_EQ(Enforced(info, "JobType"), "SecurePrint");  // the macro's setting comes first
    // No line names HardDisk or a display setting for JobType; SECURE_PRINT=1 brings them along
    // with the JobType value.
    EXPECT_EQ(Enforced(info, "HardDisk"), "True");
    EXPECT_EQ(Default(info, "CoverType"), "PrintedCovers");
    EXPECT_TRUE(info.IsDisplayShown("Duplex"));
    EXPECT_FALSE(info.IsDisplayShown("JobType"));  // DIMOUT
    EXPECT_FALSE(info.IsDisplayShown("OutputColor"));
    EXPECT_EQ(info.GetDisplayMap().at("JobType"), "DIMOUT");
}

// The whole string is compared, so block order, quotes and line breaks all count. A single macro
// line yields the display rule, the default option, the enforced rules and the dim-out rule, in
// that order.
TEST_F(PreConfigInfoTest, MonocolorMacroGivesTheDocumentedText)
{
    CPreConfigInfo info(nullptr, Config("MONOCOLOR_PRINT=on\n"));
    EXPECT_EQ(info.GenerateText(),
              "*ForcedConstraintsArray: \"PreConfig_OutputColor_display_DIMOUT\"\n{\n"
              "*Constraint: \"LIST(OutputColor,DIMOUT,NONE)\"\n}\n"
              "*Feature: \"OutputColor\"\n{\n*DefaultOption: \"Gray\"\n}\n"
              "*ForcedConstraintsArray: \"PreConfig_OutputColor_enforced_Gray\"\n{\n"
              "*Constraint: \"LIST(OutputColor.!Gray,SILENTCHANGE,OutputColor.Gray)\"\n"
              "*Constraint: \"LIST(AllProp:OPEN,SILENTCHANGE,OutputColor.Gray)\"\n"
              "*Constraint: \"LIST(Printing:START,SILENTCHANGE,OutputColor.Gray)\"\n}\n"
              "*ConstraintsArray: \"PreConfig_OutputColor_dimout_Gray\"\n{\n"
              "*Constraint: \"LIST(OutputColor.!Gray,DIMOUT,NONE)\"\n}\n");
}

TEST_F(PreConfigInfoTest, WrittenFileParsesAsTheUnquotedForm)
{
    CPreConfigInfo info(nullptr, Config("Option_MemorySelect.default=1024\n"));
    std::u16string path;
    ASSERT_TRUE(info.WriteConstraints(&path));
    const std::string host = qvp::MapPath(path);
    // rfind with position 0 can match only at the start, so this is a prefix test on the file
    // name.
    EXPECT_EQ(std::filesystem::path(host).filename().string().rfind("DXD", 0), 0u);
    // Masking with the group and others bits must leave nothing: only the owner may have access to
    // the written file.
    EXPECT_EQ(std::filesystem::status(host).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // The tree has to hold everything it needs once constructed, because the file is deleted
    // before the tree is dumped. WriteConstraints leaves the file behind, so the caller deletes
    // it.
    CDxdTree tree(path);
    DeleteFileW(path.c_str());
    EXPECT_EQ(DumpTree(tree.GetRoot()), "*Feature: InstalledMemory\n  *DefaultOption: 1024MB\n");

    // The generated text quotes its values, while the parsed constraint is expected without
    // quotes. The commas, dots and "!" inside LIST(...) must survive parsing unchanged.
    CPreConfigInfo colour(nullptr, Config("ColorMode.enforced=gray\n"));
    ASSERT_TRUE(colour.WriteConstraints(&path));
    CDxdTree parsed(path);
    DeleteFileW(path.c_str());
    EXPECT_NE(DumpTree(parsed.GetRoot()).find("*Constraint: LIST(OutputColor.!Gray,SILENTCHANGE,OutputColor.Gray)\n"),
              std::string::npos);
}

// A value that is not a plain word could change the rule it is written into (a ',' or ')' ends the option
// of a LIST(...) rule and starts its action) or add entries: the file is refused, naming the line.
TEST_F(PreConfigInfoTest, AValueThatIsNoPlainOptionWordIsRefusedNamingTheLine)
{
    const char* const refused[] = {
        "Option_MemorySelect.enforced=512,DIMOUT,NONE",
        "Option_MemorySelect.default=512)",
        "Duplex.enforced=1)",
        "ColorMode.display=1,2",
        "Option_MemorySelect.default=1.5",
        "Option_MemorySelect.default=1 } *Feature: Evil { *X: \"y%",
        "Option_MemorySelect.default=",
    };
    // A valid Duplex line precedes each bad one, so the message has to pick out the offending line
    // and not just the first. Any exception other than std::invalid_argument escapes the loop and
    // fails the test.
    for (const char* line : refused) {
        const std::u16string path = Config(std::string("Duplex.default=1\n") + line + "\n");
        try {
            CPreConfigInfo info(nullptr, path);
            ADD_FAILURE() << "accepted: " << line;
        } catch (const std::invalid_argument& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(std::string("\"") + line + "\""), std::string::npos) << message;
            // The message must also give the path and section, as in "model.cfg [DEFAULT]", so
            // that the line can be found.
            EXPECT_NE(message.find(qvp::ToUtf8(path) + " [DEFAULT]"), std::string::npos) << message;
        }
    }
    // Lines of features or kinds that generate nothing are not looked at; a plain word that names no
    // option is ignored as before.
    CPreConfigInfo info(nullptr, Config("Unknown.default=a,b)\nDuplex.note=a)\nDuplex.enforced=word\n"));
    EXPECT_TRUE(info.GenerateText().empty());
}

// Three ways to end up with no output: only unknown features, a file that does not exist, and a
// section for another model. Each gives false from WriteConstraints, and a missing file does not
// make the constructor throw.
TEST_F(PreConfigInfoTest, NothingToWrite)
{
    CPreConfigInfo unknown(nullptr, Config("Nothing.default=1\n"));
    std::u16string path;
    EXPECT_FALSE(unknown.WriteConstraints(&path));
    CPreConfigInfo missing(nullptr, qvp::ToUtf16(root_.Path() + "/none.cfg"));
    EXPECT_FALSE(missing.WriteConstraints(&path));
    // Another model's section is not read.
    CPreConfigInfo other(nullptr, Config("Duplex.default=1\n", "Other_Model"));
    EXPECT_FALSE(other.WriteConstraints(&path));
}

// Both conditions are needed: the option must be the configured one of the kind asked about, and
// the device must currently have it selected. The cases break one condition at a time.
TEST_F(PreConfigInfoTest, AppliedOnlyWhenPreconfiguredAndCurrent)
{
    CPreConfigInfo info(nullptr, Config("ColorMode.ENFORCED=GRAY\nOption_MemorySelect.default=512\n"));
    qvtest::MapDeviceModelMgr manager;
    manager.AddFeature("OutputColor", {"Color", "Gray"});
    manager.AddFeature("InstalledMemory", {"256MB", "512MB"});
    // The data manager forwards to the device model manager, so options set on manager below are
    // seen through data. Declared second, it is destroyed first and does not outlive what it
    // points to.
    qvtest::ForwardingDataMgr data(&manager);

    EXPECT_FALSE(info.IsEnforcedApplied("OutputColor", "Gray", &data));  // current is Color
    ASSERT_EQ(manager.SetOption("OutputColor", std::string("Gray")), S_OK);
    ASSERT_EQ(manager.SetOption("InstalledMemory", std::string("512MB")), S_OK);
    EXPECT_TRUE(info.IsEnforcedApplied("OutputColor", "Gray", &data));
    EXPECT_FALSE(info.IsEnforcedApplied("OutputColor", "Color", &data));
    EXPECT_FALSE(info.IsDefaultApplied("OutputColor", "Gray", &data));  // enforced, not a default
    EXPECT_TRUE(info.IsDefaultApplied("InstalledMemory", "512MB", &data));
    // 512MB is current and configured, but as a default, so the enforced query must still say no.
    EXPECT_FALSE(info.IsEnforcedApplied("InstalledMemory", "512MB", &data));
    // The same query succeeded two lines up; without a data manager the current option cannot be
    // read, and the answer is false instead of a crash.
    EXPECT_FALSE(info.IsDefaultApplied("InstalledMemory", "512MB", nullptr));

    // A current option that cannot be read is not applied.
    CPreConfigInfo unreadable(nullptr, Config("Duplex.default=1\n"));
    std::string duplex;
    // Checks first that Duplex really has a default. The false below then comes from the manager,
    // which was given no Duplex feature, and not from a missing setting.
    ASSERT_TRUE(unreadable.GetDefaultValue("Duplex", &duplex));
    EXPECT_FALSE(unreadable.IsDefaultApplied("Duplex", duplex, &data));
}

}  // namespace
}  // namespace Qvpf
