/*
 * Exercises the driver's job-owner library: loading it by the name in the printer description, and
 * making the owner and host address texts for job control. A binding keeps the loaded module and
 * its entry points together with the manager that supplies the settings. The text functions load
 * the library themselves when the binding has none, and leave an empty text whenever they fail.
 */
#include "framework/jcl/JobOwnerLibrary.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/DescriptionFixture.h"
#include "support/MapDeviceModelMgr.h"

namespace {

using namespace Qvpf;

// A printer whose driver folder holds the stand-in job-owner library under the name the description gives.
class JobOwnerLibraryTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        // The file has to lie in the driver folder, since that is the place it is loaded from. The
        // attribute below gives just its file name.
        std::filesystem::copy_file(qvtest::BinDir() + "/libqvjobowner.so", DriverPath("qvjobowner.dll"));
        manager_.SetPrinter(AddPrinter("Owner", "Owner driver", {"qvjobowner.dll"}));
        manager_.globalAttributes["*DHDLL:"] = "qvjobowner.dll";
        manager_.AddFeature("SpecifyJobOwnerName_User", {"LoginName", "EnterName", "None"});
        manager_.AddTextFeature("JobOwnerName_User");
        binding_.manager = &manager_;
    }

    qvtest::MapDeviceModelMgr manager_;
    // Holds a plain pointer to manager_. Being declared after it, the binding is destroyed first.
    DhLibraryBinding binding_;
};

TEST_F(JobOwnerLibraryTest, LoadsFromTheDriverFolderOnly)
{
    EXPECT_TRUE(LoadDhDll(&binding_));
    EXPECT_TRUE(binding_.jobOwnerFromInput && binding_.jobOwnerFromUserHost && binding_.hostAddress &&
                binding_.isValidJobOwner && binding_.nup);
    EXPECT_TRUE(LoadDhDll(&binding_));  // loaded already
    // The unload must come before the loop: a binding that still holds its module reports success
    // again, and the bad names would not be tried.
    UnloadDhDll(&binding_);
    EXPECT_FALSE(binding_.module);
    // A name that is missing from the folder, climbs out of it, is absolute, names a subfolder or
    // is empty must not load, and must leave neither a module nor an entry point behind.
    for (const char* name : {"missing.dll", "..\\qvjobowner.dll", "C:\\Windows\\qvjobowner.dll", "sub/x.dll", ""}) {
        manager_.globalAttributes["*DHDLL:"] = name;
        EXPECT_FALSE(LoadDhDll(&binding_)) << name;
        EXPECT_FALSE(binding_.module) << name;
        EXPECT_FALSE(binding_.hostAddress) << name;
    }
}

TEST_F(JobOwnerLibraryTest, OwnerStringFollowsTheOwnerSetting)
{
    char buffer[257];
    // Entered name: the library's job-control form of it (here quotes and non-ASCII bytes escaped).
    manager_.SetOption("SpecifyJobOwnerName_User", std::string("EnterName"));
    manager_.SetOption("JobOwnerName_User", std::u16string(u"Ann \"B\" \u00E9"));
    EXPECT_TRUE(GetJobOwnerJobString(&binding_, buffer, sizeof buffer));
    // The accented letter is escaped as its two UTF-8 bytes, C3 and A9.
    EXPECT_STREQ(buffer, "Ann%20%22B%22%20%C3%A9");
    // Logged-on user and host: user@host.
    manager_.SetOption("SpecifyJobOwnerName_User", std::string("LoginName"));
    EXPECT_TRUE(GetJobOwnerJobString(&binding_, buffer, sizeof buffer));
    // User and host depend on the machine that runs the test, so just the separator is checked.
    EXPECT_NE(std::string(buffer).find('@'), std::string::npos) << buffer;
    // Any other value: an empty text, and no string made.
    manager_.SetOption("SpecifyJobOwnerName_User", std::string("None"));
    EXPECT_FALSE(GetJobOwnerJobString(&binding_, buffer, sizeof buffer));
    // The buffer still held the text of the previous call, so it must be cleared even though no
    // string is made.
    EXPECT_STREQ(buffer, "");
    // A buffer too small for the string: nothing made, an empty text.
    manager_.SetOption("SpecifyJobOwnerName_User", std::string("EnterName"));
    // The escaped name takes 22 characters and a zero; it is dropped whole, not cut in the middle
    // of an escape.
    char small[4];
    EXPECT_FALSE(GetJobOwnerJobString(&binding_, small, sizeof small));
    EXPECT_STREQ(small, "");
}

TEST_F(JobOwnerLibraryTest, HostAddressIsAnIpv4Address)
{
    char buffer[257];
    ASSERT_TRUE(GetHostAddressJobString(&binding_, buffer, sizeof buffer));
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, buffer, &parsed), 1) << buffer;
    manager_.globalAttributes["*DHDLL:"] = "missing.dll";
    // A new binding is needed, because binding_ already holds the library and would not look at
    // the changed name.
    DhLibraryBinding other;
    other.manager = &manager_;
    EXPECT_FALSE(GetHostAddressJobString(&other, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

}  // namespace
