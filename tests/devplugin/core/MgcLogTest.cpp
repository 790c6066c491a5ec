/*
 * Checks how log lines are filtered, laid out and delivered, and how the library behind the
 * loggers starts and stops. A write passes the logger's level mask, gets a fixed-width header and
 * an indent, and goes to the attached sinks, which here are recorders in memory or rotating files.
 * Loggers and sinks are looked up by name in a manager that belongs to the library singleton. As
 * that singleton is shared by the whole test program, tests that stop it must start it again
 * before they end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcLogManager.h"
#include "devplugin/core/MgcLoggerHandle.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcNetworkService.h"
#include "devplugin/net/MgcSocketAPI.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/MgsStreamManager.h"
#include "support/TempRoot.h"

namespace {

// A sink that keeps the lines it receives.
class RecordingSink : public virtual IMgcLogSink {
public:
    explicit RecordingSink(const char* name) : name_(name) {}
    int query_interface(const char*, void**) override { return MGC_E_NOINTERFACE; }
    int command(int, void*) override { return MGC_E_NOTSUPPORTED; }
    // Does nothing because the tests keep these sinks on the stack; deleting one here would free
    // memory that was not allocated.
    void destroy() override {}
    const char* get_type() override { return "record"; }
    const char* get_name() override { return name_.c_str(); }
    int write(const char* line) override
    {
        // Keeps a copy, so the test does not depend on how long the logger's line buffer lives.
        lines.push_back(line);
        return 0;
    }
    std::vector<std::string> lines;

private:
    std::string name_;
};

// Each test starts from a freshly started library and leaves it started for the tests after it.
class MgcLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stop discards masks, indents and sinks that an earlier test left on loggers of the
        // same name, such as "snmp".
        CMgcLibrary::instance().stop();
        ASSERT_TRUE(CMgcLibrary::instance().start());
    }
    void TearDown() override
    {
        CMgcLibrary::instance().stop();
        ASSERT_TRUE(CMgcLibrary::instance().start());
    }
};

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // getline removes the LF and leaves the CR. An empty string stands for a line without CR;
        // the blank makes it fail the check without calling back() on it.
        EXPECT_EQ(line.empty() ? ' ' : line.back(), '\r') << "lines end with CR LF";
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(MgcLogTest, HeaderWithoutFlagsIsBlankFixedWidth)
{
    char line[kMgcLogLineChars + 1];
    // With flags 0 the time and both number fields stay as blanks, so the columns line up whatever
    // is switched on. The name is padded to 16 characters.
    const size_t length = CMgcNamedLogger::format_header(line, "snmp", 0, 10, MGC_LOG_ERROR);
    EXPECT_EQ(std::string(line, length), std::string(23, ' ') + ", " + std::string(8, ' ') + ", " +
                                             std::string(8, ' ') + ", snmp            , Error, ");
}

TEST_F(MgcLogTest, FullHeaderLayout)
{
    char line[kMgcLogLineChars + 1];
    size_t length = CMgcNamedLogger::format_header(line, "snmp", 7, 10, MGC_LOG_DEBUG);
    // 23 for the time, 8 and 8 for the numbers, 16 for the name, 5 for the label, and five
    // separators of 2 make 70.
    EXPECT_EQ(length, 70u);
    EXPECT_TRUE(std::regex_match(std::string(line, length),
                                 std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3}, [ \d]{8}, [ \d]{8}, snmp {12}, Debug, )")))
        << line;
    // Flags 6 lack the bit 1 that 7 has, so the time is blank while both numbers remain, now in
    // upper-case hexadecimal. The name is cut to 16 characters, and level 3 has no label, so its
    // column and separator are left out.
    length = CMgcNamedLogger::format_header(line, "a-name-of-twenty-ch", 6, 16, 3);
    EXPECT_TRUE(std::regex_match(std::string(line, length),
                                 std::regex(R"( {23}, [0-9A-F]{8}, [0-9A-F]{8}, a-name-of-twenty, )")))
        << line;
}

TEST_F(MgcLogTest, MaskFiltersLevelsAndLabelsFollowTheLevel)
{
    RecordingSink sink("rec");
    IMgcLogger* logger = mgc_get_logger("snmp");
    ASSERT_EQ(logger->add_sink(&sink), MGC_OK);
    // A new logger's mask does not let errors through. A filtered line still counts as success, so
    // the status does not tell whether anything was written.
    EXPECT_EQ(logger->write(MGC_LOG_ERROR, "hidden %d", 1), MGC_OK);
    EXPECT_TRUE(sink.lines.empty());
    logger->set_level_mask(MGC_LOG_ALL);
    logger->set_header_flags(0);
    logger->set_indent(1);
    logger->write(MGC_LOG_INFO, "value=%d", 42);
    // Level 3 passes the full mask but has no label, so the indented text directly follows the
    // name column.
    logger->write(3, "%s", "no label");
    // A null format is replaced by a fixed message instead of reaching the formatter.
    logger->write(MGC_LOG_INFO, nullptr);
    ASSERT_EQ(sink.lines.size(), 3u);
    const std::string header =
        std::string(23, ' ') + ", " + std::string(8, ' ') + ", " + std::string(8, ' ') + ", snmp            , ";
    EXPECT_EQ(sink.lines[0], header + "Info ,     value=42");
    EXPECT_EQ(sink.lines[1], header + "    no label");
    EXPECT_EQ(sink.lines[2], header + "Info ,     (client was about to output null message...)");
}

TEST_F(MgcLogTest, LongLinesAreCutAt1024Characters)
{
    RecordingSink sink("rec");
    IMgcLogger* logger = mgc_get_logger("long");
    logger->add_sink(&sink);
    logger->set_level_mask(MGC_LOG_ALL);
    // At four blanks a step this indent alone would need 4000 characters, so both the indent and
    // the 3000 characters of text have to respect the line's end.
    logger->set_indent(1000);
    logger->write(MGC_LOG_ERROR, "%s", std::string(3000, 'x').c_str());
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].size(), kMgcLogLineChars);
}

TEST_F(MgcLogTest, GroupPassesSinksAndSettingsToEveryLogger)
{
    CMgcLogManager* manager = mgc_get_log_manager();
    ASSERT_NE(manager, nullptr);
    RecordingSink sink("shared");
    IMgcLogger* first = manager->get_logger("first", nullptr);
    IMgcLogger* second = manager->get_logger("second", nullptr);
    // "All" is a group, not a logger of its own: what is set on it reaches the loggers that exist
    // now and those created afterwards.
    IMgcLogger* all = manager->get_logger("All", nullptr);
    EXPECT_EQ(all->add_sink(&sink), MGC_OK);
    all->set_level_mask(MGC_LOG_ERROR);
    IMgcLogger* later = manager->get_logger("later", nullptr);
    first->write(MGC_LOG_ERROR, "1");
    second->write(MGC_LOG_ERROR, "2");
    later->write(MGC_LOG_ERROR, "3");
    later->write(MGC_LOG_DEBUG, "suppressed");
    EXPECT_EQ(sink.lines.size(), 3u);
    // The group takes settings but cannot write; a line has to go to a named logger.
    EXPECT_EQ(all->write(MGC_LOG_ERROR, "x"), MGC_E_NOTFOUND);
    EXPECT_EQ(mgc_log_control("first", 0, nullptr), MGC_E_NOTFOUND);
    EXPECT_EQ(mgc_log("first", MGC_LOG_ERROR, "via %s", "mgc_log"), MGC_OK);
    EXPECT_EQ(sink.lines.size(), 4u);

    RecordingSink other("other");
    int err = 1;
    // The sink argument counts when the logger is created. "first" exists already, so the call
    // returns it and leaves "other" unattached, still reporting success.
    EXPECT_EQ(manager->get_logger("first", &other, &err), first);
    EXPECT_EQ(err, MGC_OK);
    first->write(MGC_LOG_ERROR, "only shared");
    EXPECT_TRUE(other.lines.empty());
}

TEST_F(MgcLogTest, LookupsAndInterfaces)
{
    CMgcLogManager* manager = mgc_get_log_manager();
    int err = 0;
    // A null name yields a usable fallback logger along with the error, so callers may log without
    // checking the pointer.
    IMgcLogger* fallback = manager->get_logger(nullptr, &err);
    EXPECT_EQ(err, MGC_E_INVALIDARG);
    EXPECT_STREQ(fallback->get_name(), "null_session");
    EXPECT_EQ(manager->get_session("nobody", &err), nullptr);
    EXPECT_EQ(err, MGC_E_NOTFOUND);
    EXPECT_NE(manager->get_session("All", &err), nullptr);
    manager->get_logger("named", nullptr);
    // Unlike "nobody", this name exists, but it belongs to a plain logger and not to a session,
    // hence a different error.
    EXPECT_EQ(manager->get_session("named", &err), nullptr);
    EXPECT_EQ(err, MGC_E_FAIL);

    IMgcLogger* logger = manager->get_logger("named", nullptr);
    // Starts out non-null to prove that a refused query clears the result.
    void* out = &err;
    EXPECT_EQ(logger->query_interface("5FE5B960-6B6F-11D5-82EA-00E02941DFE1", &out), MGC_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // An identifier one character short must not be accepted as a prefix match.
    EXPECT_EQ(logger->query_interface("5fe5b960-6b6f-11d5-82ea-00e02941dfe", &out), MGC_E_NOINTERFACE);
    EXPECT_EQ(logger->query_interface(kMgcIidLogger, &out), MGC_OK);
    EXPECT_EQ(out, logger);
    EXPECT_EQ(logger->query_interface(nullptr, &out), MGC_E_INVALIDARG);
    EXPECT_EQ(logger->command(0, nullptr), MGC_E_NOTSUPPORTED);
    EXPECT_EQ(logger->set_number_base(8), MGC_E_INVALIDARG);

    IMgcLogSink* stdoutX = manager->get_sink("stdout", "x");
    EXPECT_STREQ(stdoutX->get_type(), "stdout");
    EXPECT_EQ(manager->get_sink("stdout", "x"), stdoutX);
    // Sink names are shared between types: "x" is already a stdout sink, so asking for it as a
    // file gives the null file sink.
    EXPECT_EQ(manager->get_sink("file", "x"), mgc_null_file_sink());
    EXPECT_EQ(manager->get_sink(nullptr, "y"), mgc_null_stdout_sink());
    // An unknown type gives a null pointer, while a missing type or an unknown name gives a null
    // sink that can be called.
    EXPECT_EQ(manager->get_sink("nothing", "z"), nullptr);
    EXPECT_EQ(manager->find_sink("x", &err), stdoutX);
    EXPECT_EQ(manager->find_sink("missing", &err), mgc_null_stdout_sink());
    EXPECT_EQ(err, MGC_OK);
}

TEST_F(MgcLogTest, FileSinkRotatesAtItsLimit)
{
    qvtest::TempRoot dir;
    const std::string path = dir.Path() + "/device.log";
    IMgcLogSink* sink = mgc_get_log_manager()->get_sink("file", "rotating");
    void* view = nullptr;
    ASSERT_EQ(sink->query_interface(kMgcIidFileLogSink, &view), MGC_OK);
    // The void pointer has to be cast to the very interface that was queried; another base class
    // could lie at a different address.
    IMgcFileLogSink* file = static_cast<IMgcFileLogSink*>(view);
    EXPECT_EQ(file->write("no path yet"), MGC_E_CANNOTOPEN);
    EXPECT_EQ(file->set_path(path.c_str()), MGC_OK);
    EXPECT_TRUE(file->set_size_limit(100));
    // The line end counts: 99 + 2 = 101 bytes exceed the limit even in an empty file, so the line
    // is refused and not cut.
    EXPECT_EQ(file->write(std::string(99, 'a').c_str()), MGC_E_NOTAVAILABLE);
    const std::string line(40, 'b');
    // A line takes 40 + 2 = 42 bytes. Two make 84; the third would make 126, so the file becomes
    // .bak and the third line starts a new one.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(file->write(line.c_str()), MGC_OK);
    }
    EXPECT_EQ(ReadLines(path + ".bak").size(), 2u);
    EXPECT_EQ(ReadLines(path).size(), 1u);
    EXPECT_EQ(file->write(std::string(98, 'c').c_str()), MGC_OK);  // exactly the limit: rotates again
    // The new backup replaces the old one, so the two lines saved by the first rotation are gone.
    EXPECT_EQ(ReadLines(path + ".bak"), std::vector<std::string>{line});
    EXPECT_EQ(ReadLines(path), std::vector<std::string>{std::string(98, 'c')});
}

// A configuration that answers one key.
class OneKeyConfig : public IMgcLogConfig {
public:
    // The key is copied but the value is kept as a pointer, so the value must outlive this object.
    // The tests pass literals.
    OneKeyConfig(const char* key, const char* value) : key_(key), value_(value) {}
    const char* get_text(const char* key) override { return key_ == key ? value_ : nullptr; }

private:
    std::string key_;
    const char* value_;
};

TEST_F(MgcLogTest, FileFactoryTakesItsPathFromTheConfiguration)
{
    CMgcFileLogSinkFactory factory;
    // The factory looks the path up under exactly this spelling; a value under "Path" is not
    // found.
    OneKeyConfig withPath("ExtentionName", "/tmp/never-written.log");
    IMgcLogSink* sink = factory.create("configured", &withPath);
    EXPECT_STREQ(sink->get_type(), "file");
    sink->destroy();
    OneKeyConfig otherKey("Path", "/tmp/x.log");
    // A configuration without the path is refused, whereas no configuration at all gives a real
    // sink that waits for set_path.
    EXPECT_EQ(factory.create("refused", &otherKey), mgc_null_file_sink());
    EXPECT_EQ(factory.create(nullptr, nullptr), mgc_null_file_sink());
    IMgcLogSink* bare = factory.create("bare", nullptr);
    EXPECT_EQ(bare->write("x"), MGC_E_CANNOTOPEN);
    bare->destroy();
}

TEST_F(MgcLogTest, FileSinkTakesWindowsPaths)
{
    qvtest::TempRoot root;
    std::filesystem::create_directories(root.Path() + "/drive_c/Logs");
    IMgcLogSink* sink = mgc_get_log_manager()->get_sink("file", "windows");
    void* view = nullptr;
    ASSERT_EQ(sink->query_interface(kMgcIidFileLogSink, &view), MGC_OK);
    IMgcFileLogSink* file = static_cast<IMgcFileLogSink*>(view);
    // The drive letter is mapped to drive_c under the temporary root, so the line is then read
    // back through the host path.
    file->set_path("C:\\Logs\\qvdevmib.log");
    EXPECT_EQ(file->write("first"), MGC_OK);
    EXPECT_EQ(ReadLines(root.Path() + "/drive_c/Logs/qvdevmib.log"), std::vector<std::string>{"first"});
}

TEST_F(MgcLogTest, LoggerHandleAndScopeTrace)
{
    CMgcLoggerHandle* handle = CMgcLibrary::instance().snmp_logger();
    ASSERT_NE(handle, nullptr);
    RecordingSink sink("trace");
    IMgcLogger* logger = handle->get();
    EXPECT_EQ(logger, mgc_get_logger("snmp"));
    logger->add_sink(&sink);
    logger->set_level_mask(MGC_LOG_TRACE);
    logger->set_header_flags(0);
    {
        // Writes "enter" when constructed and "exit" when destroyed. The inner braces end its life
        // before the lines are counted.
        CMgcScopeTrace trace(handle, "send");
    }
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_NE(sink.lines[0].find("Trace, [send] enter."), std::string::npos);
    EXPECT_NE(sink.lines[1].find("Trace, [send] exit."), std::string::npos);
}

TEST(MgcLibraryTest, StartsInOrderAndReleasesOnDemandObjectsFirst)
{
    qvtest::TempRoot root;
    CMgcLibrary& library = CMgcLibrary::instance();
    library.stop();  // the test program started it
    // With the library stopped, lookups answer null and mgc_log returns an error, so code that
    // logs too early gets a status to handle.
    EXPECT_EQ(mgc_get_log_manager(), nullptr);
    EXPECT_EQ(CMgsStreamManager::instance()->get_current_name(), nullptr);
    EXPECT_EQ(mgc_log("LMX", MGC_LOG_ERROR, "before start"), MGC_E_NOTINITIALIZED);
    ASSERT_TRUE(library.start());
    std::vector<std::string> steps;
    for (size_t i = 0; i < library.started_steps(); ++i) {
        steps.push_back(library.step_name(i));
    }
    // The order of the load: the codec joins its registry right after the network service's release is
    // registered, before the socket library's; the singletons' own locks are not the library's.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"network service release", "message-stream codec", "socket library release",
                                        "log manager lock", "IP helper library release", "logger handle socket",
                                        "null standard-output sink", "null file sink", "logger handle snmp"}));
    // All the steps ran; a start that gave up halfway would show fewer.
    EXPECT_EQ(steps.size(), CMgcLibrary::step_count());
    EXPECT_STREQ(CMgsStreamManager::instance()->get_current_name(), "TransStream");
    // Static, so that the callback can set the flags without a capture; its context argument is
    // null here.
    static bool managerGoneFirst = false;
    static bool sinksStillThere = false;
    // Registered at load, before the manager exists: it must run after the manager is gone and while
    // the null sinks made at load still exist.
    library.register_unload(
        [](void*) {
            managerGoneFirst = !CMgcLibrary::instance().has_log_manager();
            // Records the state during the stop, as both null sinks are gone by the time stop()
            // returns.
            sinksStillThere = mgc_null_stdout_sink() != nullptr && mgc_null_file_sink() != nullptr;
        },
        nullptr);
    // Loaded on demand after the start, released at the stop.
    ASSERT_EQ(NMgcSocketAPI::load(), 0);
    ASSERT_EQ(NMgcIpHelpAPI::load(), 0);
    ASSERT_EQ(mgc_net_initialize(), MGC_OK);
    IMgcLogger* logger = mgc_get_logger("LMX");
    // Ties the manager, made on demand, to a sink made at load, which is why the order of release
    // matters.
    logger->add_sink(mgc_null_file_sink());
    EXPECT_TRUE(library.has_log_manager());
    library.stop();
    EXPECT_TRUE(managerGoneFirst);
    EXPECT_TRUE(sinksStillThere);
    EXPECT_EQ(mgc_null_stdout_sink(), nullptr);
    EXPECT_EQ(library.socket_logger(), nullptr);
    EXPECT_FALSE(NMgcSocketAPI::is_loaded());
    EXPECT_FALSE(NMgcIpHelpAPI::is_loaded());
    // Without its codec the library cannot encode a message until it is started again.
    EXPECT_EQ(CMgsStreamManager::instance()->get_current_name(), nullptr);
    // These objects can still be created while the library is stopped; it is the encoding that
    // needs the codec.
    CMgcReleasePtr<IMgsPdu> pdu(mgs_create_pdu(nullptr));
    CMgcReleasePtr<IMgsCommunityTarget> target(mgs_create_community_target(nullptr));
    CMgcReleasePtr<IMgcByteBuffer> buffer(mgc_create_byte_buffer(nullptr));
    EXPECT_EQ(CMgsStreamManager::instance()->encode(pdu.get(), target.get(), buffer.get(), nullptr),
              MGC_E_NOTINITIALIZED);
    // Shows that the codec registers again after a stop, and leaves the library running for the
    // tests that follow.
    ASSERT_TRUE(library.start());
    EXPECT_STREQ(CMgsStreamManager::instance()->get_current_name(), "TransStream");
}

}  // namespace
