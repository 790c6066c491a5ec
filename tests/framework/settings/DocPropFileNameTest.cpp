// The per-document settings file's name comes with an application's DEVMODE: only a file of the user's own
// temporary folder with the extension ".tmp" is taken, whatever the text tries.
#include "framework/settings/DocPropFileName.h"

#include <gtest/gtest.h>

#include "framework/util/TextConversion.h"
#include "support/TempRoot.h"
#include "support/UserTempFile.h"

namespace Qvpf {
namespace {

class DocPropFileNameTest : public qvtest::RootedTest {};

TEST_F(DocPropFileNameTest, OnlyATmpFileOfTheUsersTemporaryFolderIsTaken)
{
    const std::u16string temp = qvtest::UserTempFile(u"");
    ASSERT_GT(temp.size(), 3u);
    ASSERT_EQ(temp.back(), u'\\');
    struct Case {
        std::u16string setting;
        std::u16string expected;  // empty: refused (or, for an empty setting, no file)
    };
    const Case cases[] = {
        {u"qv1A2B.tmp", temp + u"qv1A2B.tmp"},
        {u"ddm7.TMP", temp + u"ddm7.TMP"},
        // The full path the settings sheets store names the same file.
        {temp + u"qv1.tmp", temp + u"qv1.tmp"},
        {u"", u""},
        {u"qv1.ini", u""},
        {u"qv1", u""},
        {u"qv1.tmp.", u""},
        {u"qv1.tmp:stream", u""},
        {u"..\\qv1.tmp", u""},
        {u"..", u""},
        {u"sub\\qv1.tmp", u""},
        {u"sub/qv1.tmp", u""},
        {u"C:qv1.tmp", u""},
        {u"C:\\qv1.tmp", u""},
        {u"C:\\Windows\\System32\\spool\\drivers\\x.tmp", u""},
        {u"/etc/qv1.tmp", u""},
        {u"\\\\server\\share\\qv1.tmp", u""},
        // The temporary folder's path with a way out of it, or a folder below it.
        {temp + u"..\\qv1.tmp", u""},
        {temp + u"sub\\qv1.tmp", u""},
        {temp + u"\\qv1.tmp", u""},
        {u"qv\x01.tmp", u""},
        {u"qv\n.tmp", u""},
        {u"qv*.tmp", u""},
        {u"qv?.tmp", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.setting));
        EXPECT_EQ(ResolveDocPropFile(c.setting), c.expected);
    }
}

}  // namespace
}  // namespace Qvpf
