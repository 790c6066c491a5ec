// Files: creation dispositions, share modes, reading and writing, pointers, times, attributes, listing,
// deleting, copying, moving and folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "win/security.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

// Exercises the Win32 file calls against a temporary root, where paths such as C:\Work map to real
// files that some tests also inspect through POSIX calls. Each test starts from the folders made
// in SetUp, builds its files with WriteAll, acts on them through handles, and checks results, last
// errors and, with ReadAll, the content left behind. Share modes link these steps: a handle left
// open can make a later open, delete or helper call fail, so handles are closed before the next
// step unless the conflict itself is being tested.
class FilesTest : public qvtest::RootedTest {
protected:
    // Makes Work and Sub in one call. The listings expect Sub to be there, and
    // ManyStarsOnLongNames expects it to be empty.
    void SetUp() override { ASSERT_TRUE(SHCreateDirectoryExW(nullptr, u"C:\\Work\\Sub", nullptr) == ERROR_SUCCESS); }

    // Replaces any old content and answers true only when every byte was written. It shares
    // nothing, so it fails while another handle has the file open for data; its own handle is
    // closed before it returns.
    static bool WriteAll(const char16_t* path, const std::string& data)
    {
        HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
        CloseHandle(h);
        return ok && written == data.size();
    }
    // Answers "<error>" when the file does not open, which keeps a missing file apart from an
    // empty one. It shares reading only, so it also answers "<error>" while a handle with write
    // access is open.
    static std::string ReadAll(const char16_t* path)
    {
        HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "<error>";
        std::string out(GetFileSize(h, nullptr), '\0');
        DWORD read = 0;
        ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &read, nullptr);
        CloseHandle(h);
        out.resize(read);
        return out;
    }
};

TEST_F(FilesTest, CreationDispositions)
{
    struct {
        const char* name;
        DWORD disposition;
        bool exists;
        bool ok;
        // Checked on success too: CREATE_ALWAYS and OPEN_ALWAYS succeed with ERROR_ALREADY_EXISTS
        // when the file was there, which is how a caller tells opening from creating.
        DWORD error;  // last error after the call
        std::string contentAfter;
    } cases[] = {
        {"create new, missing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"create new, present", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"create always, missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"create always, present", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"open existing, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<error>"},
        {"open existing, present", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"open always, missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"open always, present", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"truncate existing, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<error>"},
        {"truncate existing, present", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous row left. The result is ignored, because there may be no file.
        DeleteFileW(u"C:\\Work\\f.txt");
        if (c.exists) {
            ASSERT_TRUE(WriteAll(u"C:\\Work\\f.txt", "old"));
        }
        // A value that no row expects, so the ERROR_SUCCESS rows pass only if CreateFileW itself
        // resets the last error.
        SetLastError(12345);
        // Spelled in another case than the file was created with, so each row also shows that
        // lookup ignores case.
        HANDLE h = CreateFileW(u"c:\\work\\F.TXT", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
        EXPECT_EQ(GetLastError(), c.error);
        // Must come before ReadAll, since this handle shares nothing and would turn the content
        // into "<error>".
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        EXPECT_EQ(ReadAll(u"C:\\Work\\f.txt"), c.contentAfter);
    }
    SetLastError(0);
    // A missing folder on the way gives ERROR_PATH_NOT_FOUND, unlike a missing file in an existing
    // folder, which gives ERROR_FILE_NOT_FOUND in the table.
    EXPECT_EQ(CreateFileW(u"C:\\NoFolder\\f.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A folder does not open as a file without FILE_FLAG_BACKUP_SEMANTICS.
    EXPECT_EQ(CreateFileW(u"C:\\Work", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(CreateFileW(u"C:\\Work\\x", GENERIC_READ, 0, nullptr, 9, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FilesTest, ShareModes)
{
    ASSERT_TRUE(WriteAll(u"C:\\Work\\log.txt", "data"));
    struct {
        const char* name;
        // The check runs both ways: the first open must share what the second wants to do, and the
        // second must share what the first already does. With a first open that writes and shares
        // both, a reader sharing only reading passes the first half but fails the second, because
        // the first handle has write access.
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    } cases[] = {
        {"exclusive blocks readers", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
        {"read sharing lets readers in", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {"read sharing keeps writers out", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
        {"second must share what first does", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ,
         FILE_SHARE_READ, false},
        {"both share both", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        // Opens without data or delete access take no part in share modes, in either direction.
        {"no access, sharing nothing, keeps no reader out", 0, 0, GENERIC_READ, 0, true},
        {"attributes only, sharing nothing, keeps no writer out", FILE_READ_ATTRIBUTES, 0, GENERIC_WRITE, 0, true},
        {"attribute-only second open", GENERIC_READ, 0, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
         true},
        {"no-access second open sharing nothing", GENERIC_READ | GENERIC_WRITE, 0, 0, 0, true},
        {"delete access takes part", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, DELETE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE first = CreateFileW(u"C:\\Work\\log.txt", c.firstAccess, c.firstShare, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(0);
        // The other spelling must lead to the same share state, or a conflict would go unnoticed.
        HANDLE second =
            CreateFileW(u"C:\\WORK\\LOG.TXT", c.secondAccess, c.secondShare, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second == INVALID_HANDLE_VALUE) EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        else CloseHandle(second);
        // Ends the row without open handles; one left over would decide the next row's result.
        CloseHandle(first);
    }
    // Deleting needs FILE_SHARE_DELETE from every open handle.
    HANDLE h = CreateFileW(u"C:\\Work\\log.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(u"C:\\Work\\log.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Moving takes the old name away, so it needs the same sharing as deleting.
    EXPECT_FALSE(MoveFileExW(u"C:\\Work\\log.txt", u"C:\\Work\\log2.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    // A handle without data or delete access does not stop the delete, whatever it shares.
    h = CreateFileW(u"C:\\Work\\log.txt", FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(DeleteFileW(u"C:\\Work\\log.txt"));
    CloseHandle(h);
}

// Byte-range locks belong to their handle: another handle of the file waits for an exclusive range (or fails at
// once when asked to), shared ranges go together, and a range ends with its unlock or its handle.
TEST_F(FilesTest, ByteRangeLocksBelongToTheirHandle)
{
    ASSERT_TRUE(WriteAll(u"C:\\Work\\lock.bin", "x"));
    auto open = [] {
        return CreateFileW(u"C:\\Work\\lock.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    };
    // Both handles share reading and writing, so both open and only the range locks can cause a
    // conflict.
    HANDLE first = open(), second = open();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    // Without LOCKFILE_FAIL_IMMEDIATELY a conflicting request waits. One thread holds both handles
    // here, so such a wait would never end.
    constexpr DWORD kNow = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    // The range is one byte, from the length 1 (low) and 0 (high), starting at offset 0, which is
    // taken from the OVERLAPPED.
    ASSERT_TRUE(LockFileEx(first, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
    EXPECT_FALSE(LockFileEx(second, kNow, 0, 1, 0, &at));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    EXPECT_FALSE(LockFileEx(second, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));  // shared against exclusive
    OVERLAPPED beyond{};
    // Offset 1 lies behind the end of the one-byte file; a range may be locked where there is no
    // data.
    beyond.Offset = 1;
    EXPECT_TRUE(LockFileEx(second, kNow, 0, 1, 0, &beyond));  // another byte
    EXPECT_TRUE(UnlockFileEx(second, 0, 1, 0, &beyond));
    ASSERT_TRUE(UnlockFileEx(first, 0, 1, 0, &at));
    // Without LOCKFILE_EXCLUSIVE_LOCK the request is for a shared lock.
    EXPECT_TRUE(LockFileEx(second, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    EXPECT_TRUE(LockFileEx(first, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));  // shared with shared
    // Gives up the second handle's shared lock without an unlock call. Together with the unlock
    // below this frees byte 0, so the exclusive request that follows has nothing to wait for.
    CloseHandle(second);
    ASSERT_TRUE(UnlockFileEx(first, 0, 1, 0, &at));
    // A lock ends with its holder's handle.
    HANDLE third = open();
    ASSERT_TRUE(LockFileEx(first, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
    // Closed without unlocking: the third handle gets the byte only if closing released it.
    CloseHandle(first);
    EXPECT_TRUE(LockFileEx(third, kNow, 0, 1, 0, &at));
    EXPECT_FALSE(LockFileEx(third, kNow, 0, 0, 0, &at));  // an empty range
    EXPECT_FALSE(LockFileEx(third, kNow, 0, 1, 0, nullptr));
    CloseHandle(third);
}

TEST_F(FilesTest, ReadWriteAndPointer)
{
    HANDLE h = CreateFileW(u"C:\\Work\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // Moving by 0 from the current place is the way to ask for the position; the write has
    // advanced it to 10.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "234");
    // One before the end of 10 bytes is 9, which leaves a single byte for the next read although
    // 16 are asked for.
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 9u);
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(n, 1u);
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));  // at the end: success with nothing
    EXPECT_EQ(n, 0u);
    SetLastError(0);
    // The position is 10, so going back 20 would land at -10. The last error matters here because
    // INVALID_SET_FILE_POINTER can also be the low half of a valid large position.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    LONG high = 0;
    // With a high part given, the distance is a 64-bit number in two halves, and the high half of
    // the new position comes back in the same variable.
    EXPECT_EQ(SetFilePointer(h, 4, &high, FILE_BEGIN), 4u);
    EXPECT_EQ(high, 0);
    // Cuts the file at the pointer, from 10 bytes to 4, leaving "0123".
    EXPECT_TRUE(SetEndOfFile(h));
    // Starts non-zero to show that the call writes the high half even when it is 0.
    DWORD sizeHigh = 7;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 4u);
    EXPECT_EQ(sizeHigh, 0u);
    LARGE_INTEGER size;
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 4);
    EXPECT_TRUE(FlushFileBuffers(h));
    OVERLAPPED ov{};
    // The offset in the OVERLAPPED decides where the read starts. From the handle's own position,
    // 4, it would find the end of the file instead of "12".
    ov.Offset = 1;
    ASSERT_TRUE(ReadFile(h, buf, 2, &n, &ov));
    EXPECT_EQ(std::string(buf, n), "12");
    CloseHandle(h);

    HANDLE ro = CreateFileW(u"C:\\Work\\data.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    SetLastError(0);
    EXPECT_FALSE(WriteFile(ro, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(ro);
    // Nothing is opened after the close, so the old value cannot have become another valid handle.
    EXPECT_FALSE(ReadFile(ro, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(ro));

    // The narrow form takes the name in the ANSI code page.
    HANDLE a = CreateFileA("C:\\Work\\data.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(a, INVALID_HANDLE_VALUE);
    CloseHandle(a);
}

TEST_F(FilesTest, TimesAttributesAndFind)
{
    ASSERT_TRUE(WriteAll(u"C:\\Work\\Report.DXD", "12345"));
    ASSERT_TRUE(WriteAll(u"C:\\Work\\other.txt", "x"));
    HANDLE h = CreateFileW(u"C:\\Work\\Report.DXD", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 2020-01-02 03:04:05 UTC as FILETIME.
    ULARGE_INTEGER t;
    // FILETIME counts 100-nanosecond steps from 1601. The first number is the Unix time, the
    // second the seconds from 1601 to 1970; the sum, 13222407845 seconds, times ten million gives
    // 132224078450000000.
    t.QuadPart = (1577934245ULL + 11644473600ULL) * 10000000ULL;
    FILETIME ft{t.LowPart, t.HighPart};
    // A null pointer leaves that time as it is, so only the last write time is set.
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    FILETIME got{};
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
    EXPECT_EQ(got.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(got.dwHighDateTime, ft.dwHighDateTime);
    CloseHandle(h);

    WIN32_FIND_DATAW fd;
    HANDLE f = FindFirstFileW(u"c:\\work\\report.dxd", &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // The search ignores case but reports the name as it is stored.
    EXPECT_EQ(std::u16string(fd.cFileName), u"Report.DXD");
    EXPECT_EQ(fd.nFileSizeLow, 5u);
    EXPECT_EQ(fd.ftLastWriteTime.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // A name without wildcards has one match. Running out after a match gives ERROR_NO_MORE_FILES,
    // while a search without any match fails at the start with ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(FindNextFileW(f, &fd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(f));

    struct {
        std::u16string pattern;
        // Compared in order, so sorting is part of the check: "other.txt" comes before
        // "Report.DXD", which a case-sensitive sort would turn round. The patterns also show that
        // "*.*" takes names without a dot, that a '?' at the end may stand for nothing, that "*."
        // means no extension, and that the root lists neither "." nor "..".
        std::vector<std::u16string> names;
    } cases[] = {
        {u"C:\\Work\\*", {u".", u"..", u"other.txt", u"Report.DXD", u"Sub"}},
        {u"C:\\Work\\*.*", {u".", u"..", u"other.txt", u"Report.DXD", u"Sub"}},
        {u"C:\\Work\\*.dxd", {u"Report.DXD"}},
        {u"C:\\Work\\?ub", {u"Sub"}},
        {u"C:\\Work\\Sub?", {u"Sub"}},
        {u"C:\\Work\\*.", {u".", u"..", u"Sub"}},
        {u"C:\\Work\\o*.t?t", {u"other.txt"}},
        {u"C:\\*", {u"Work"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.pattern));
        std::vector<std::u16string> names;
        HANDLE s = FindFirstFileW(c.pattern.c_str(), &fd);
        if (s != INVALID_HANDLE_VALUE) {
            // The find call has already filled in the first match, so it is stored before asking
            // for the next.
            do names.push_back(fd.cFileName);
            while (FindNextFileW(s, &fd));
            FindClose(s);
        }
        EXPECT_EQ(names, c.names);
    }
    EXPECT_EQ(FindFirstFileW(u"C:\\Work\\*.none", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileW(u"C:\\Nowhere\\*", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    EXPECT_EQ(GetFileAttributesW(u"C:\\Work\\Sub"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Work\\other.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    // Replaces the whole set of attributes: FILE_ATTRIBUTE_ARCHIVE is gone in the exact comparison
    // below.
    EXPECT_TRUE(SetFileAttributesW(u"C:\\Work\\other.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Work\\other.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(u"C:\\Work\\other.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(CreateFileW(u"C:\\Work\\other.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Clears the read-only attribute, without which the delete below would be refused like the one
    // above.
    EXPECT_TRUE(SetFileAttributesW(u"C:\\Work\\other.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(u"C:\\Work\\other.txt"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Work\\other.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Nowhere\\other.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    WIN32_FILE_ATTRIBUTE_DATA ad;
    EXPECT_TRUE(GetFileAttributesExW(u"C:\\Work\\Report.DXD", GetFileExInfoStandard, &ad));
    EXPECT_EQ(ad.nFileSizeLow, 5u);
}

// Patterns with many '*' against long names: each '*' may start anywhere, so trying every split of the name
// would never finish; the answers follow the same rules as for short names.
TEST_F(FilesTest, ManyStarsOnLongNames)
{
    const std::u16string plain(200, u'a');                            // no 'b', no dot
    const std::u16string endsInB = std::u16string(199, u'a') + u'b';  // 200 characters
    std::u16string dotted;                                            // "a.a.….a.ab", 200 characters
    // 99 times two characters plus the final "ab" make 200, the same length as the other two
    // names.
    for (int i = 0; i < 99; ++i) dotted += u"a.";
    dotted += u"ab";
    const std::u16string folder = u"C:\\Work\\Sub\\";
    // Sub is empty at the start, so these three names, with "." and ".." where the pattern lets
    // them in, are all that a search can return.
    for (const auto& name : {plain, endsInB, dotted}) ASSERT_TRUE(WriteAll((folder + name).c_str(), "x"));

    struct {
        std::u16string pattern;
        std::vector<std::u16string> names;  // in upper-cased ordinal order: '.' sorts before 'A', 'A' before 'B'
    } cases[] = {
        // Seven a's and a final b, anywhere: both names that end in 'b'.
        {u"*a*a*a*a*a*a*a*b", {dotted, endsInB}},
        // The '*' before a final '.' may not pass the name's last dot, but the stars before it may: every
        // name has seven a's and then a part without a dot.
        {u"*a*a*a*a*a*a*a*.", {dotted, plain, endsInB}},
        // Each '?' takes one character or, at the end of a name, none: every name of up to 200 characters.
        {std::u16string(200, u'?'), {u".", u"..", dotted, plain, endsInB}},
        {std::u16string(199, u'?') + u'B', {dotted, endsInB}},
    };
    // The last pattern asks for 199 characters and then a B in either case. A '?' may stand for
    // nothing only at the end of a name, and the B still has to match, so "." and ".." drop out,
    // and so does the name made of a's alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.pattern));
        std::vector<std::u16string> names;
        WIN32_FIND_DATAW fd;
        HANDLE s = FindFirstFileW((folder + c.pattern).c_str(), &fd);
        if (s != INVALID_HANDLE_VALUE) {
            do names.push_back(fd.cFileName);
            while (FindNextFileW(s, &fd));
            FindClose(s);
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(FilesTest, CopyMoveAndFolders)
{
    ASSERT_TRUE(WriteAll(u"C:\\Work\\a.txt", "alpha"));
    // TRUE forbids overwriting. The target does not exist yet, so the copy goes through.
    EXPECT_TRUE(CopyFileW(u"C:\\Work\\a.txt", u"C:\\Work\\b.txt", TRUE));
    EXPECT_EQ(ReadAll(u"C:\\Work\\b.txt"), "alpha");
    SetLastError(0);
    // The other case names the same file, so it counts as present. Copying reports this as
    // ERROR_FILE_EXISTS, moving as ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CopyFileW(u"C:\\Work\\a.txt", u"C:\\Work\\B.TXT", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(MoveFileExW(u"C:\\Work\\a.txt", u"C:\\Work\\b.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExW(u"C:\\Work\\a.txt", u"C:\\Work\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Work\\a.txt"), INVALID_FILE_ATTRIBUTES);
    // Renaming to another case of the same name changes the name.
    EXPECT_TRUE(MoveFileExW(u"C:\\Work\\b.txt", u"C:\\Work\\B.txt", 0));
    WIN32_FIND_DATAW fd;
    // Searching with the old spelling still finds the file; only the reported name shows that the
    // rename took effect.
    HANDLE f = FindFirstFileW(u"C:\\Work\\b.txt", &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(fd.cFileName), u"B.txt");
    FindClose(f);

    EXPECT_FALSE(CreateDirectoryW(u"C:\\Work\\Sub", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // CreateDirectoryW makes one level only, and the parent x is missing. SHCreateDirectoryExW
    // below makes the whole chain.
    EXPECT_FALSE(CreateDirectoryW(u"C:\\Work\\x\\y", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    ASSERT_TRUE(WriteAll(u"C:\\Work\\Sub\\inner.txt", "i"));
    // A folder must be empty to be removed, which is why inner.txt is deleted before the second
    // attempt.
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\Work\\Sub"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\Work\\B.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_TRUE(DeleteFileW(u"C:\\Work\\Sub\\inner.txt"));
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\work\\sub"));

    struct {
        std::u16string path;
        // SHCreateDirectoryExW returns the error code itself, with ERROR_SUCCESS for success, and
        // the loop expects the same number as last error.
        int result;
    } cases[] = {
        {u"C:\\Work\\New\\Deeper\\Deepest", ERROR_SUCCESS},
        {u"C:\\Work\\New\\Deeper", ERROR_ALREADY_EXISTS},
        {u"C:\\Work\\B.txt", ERROR_FILE_EXISTS},
        {u"relative\\folder", ERROR_BAD_PATHNAME},
        {u"C:\\" + std::u16string(300, u'x'), ERROR_FILENAME_EXCED_RANGE},
    };
    // The order of the rows matters: the first one makes three levels at once, and the second then
    // finds Deeper present.
    for (const auto& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.path));
        EXPECT_EQ(SHCreateDirectoryExW(nullptr, c.path.c_str(), nullptr), c.result);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.result));
    }
    EXPECT_TRUE(PathIsDirectoryW(u"c:\\work\\new\\deeper\\deepest"));
}

// A folder made with a descriptor in its string form gets the descriptor's access as its mode, whatever the
// umask; one made without keeps the open mode less the umask.
TEST_F(FilesTest, FolderAccessFromASecurityDescriptor)
{
    // Fixes the umask so that the modes below do not depend on the environment. It holds for the
    // whole process, so the old value is kept and put back at the end.
    const mode_t mask = umask(022);
    struct Case {
        const char16_t* descriptor;
        // Permission bits expected on the real folder. In the third row the owner's full access
        // and read and execute for everyone make 0755; the denial then takes the write bit from
        // the owner, which leaves 0555, although it is listed last.
        mode_t mode;
    } cases[] = {
        // The owner alone (the system's entry changes nothing here).
        {u"D:P(A;OICI;FA;;;OW)", 0700},
        {u"O:OWG:BAD:P(A;OICI;GA;;;SY)(A;OICI;GA;;;CO)", 0700},
        // Everyone may read and list; the owner is denied writing.
        {u"D:(A;;GA;;;OW)(A;;GRGX;;;WD)(D;;FW;;;OW)", 0555},
        // An entry for the folder's children alone gives the folder nothing; numbers are rights too.
        {u"D:P(A;;0x1F01FF;;;OW)(A;OICIIO;GA;;;WD)", 0700},
        // No list: open to all, the umask does not apply; an empty list: no access at all.
        {u"O:BA", 0777},
        {u"D:P", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.descriptor));
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ULONG size = 0;
        ASSERT_TRUE(
            ConvertStringSecurityDescriptorToSecurityDescriptorW(c.descriptor, SDDL_REVISION_1, &descriptor, &size));
        EXPECT_GT(size, 0u);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        // Each row gets its own folder, Private0, Private1 and so on, since the mode is set when a
        // folder is created.
        const std::u16string path = u"C:\\Private" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), &attributes));
        // The conversion allocates the descriptor for the caller, who frees it with LocalFree once
        // the folder is made.
        LocalFree(descriptor);
        struct stat st {};
        ASSERT_EQ(stat(qvp::MapPath(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        // Gives the owner full access back. An ordinary user could not list a folder of mode 0 or
        // remove anything from one without write permission.
        chmod(qvp::MapPath(path).c_str(), 0700);
    }
    struct stat st {};
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Open", nullptr));
    ASSERT_EQ(stat(qvp::MapPath(u"C:\\Open").c_str(), &st), 0);
    // The open mode 0777 less the umask 022.
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // Text that does not read, and a descriptor the platform did not make: nothing is made.
    for (const char16_t* bad : {u"D:P(A;OICI;FA;;;XX)", u"D:P(A;OICI;FA;;OW)", u"D:P(X;;FA;;;OW)", u"D:Q", u"S:P",
                                u"D:P(A;;ZZ;;;OW)", u"D:P(A;;FA;;;OW"}) {
        // A recognisable non-null value, so the check below proves that a failed conversion sets
        // the pointer to null.
        PSECURITY_DESCRIPTOR descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(1);
        SetLastError(0);
        EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(bad, SDDL_REVISION_1, &descriptor, nullptr))
            << qvp::ToUtf8(bad);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << qvp::ToUtf8(bad);
        EXPECT_EQ(descriptor, nullptr);
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The same text converts in the table above under SDDL_REVISION_1, so the refusal comes from
    // the revision number alone.
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P", 2, &descriptor, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
    // Memory that did not come from the conversion call. It must be refused before the folder is
    // made, as the directory check below confirms.
    uint32_t foreign[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, foreign, FALSE};
    EXPECT_FALSE(CreateDirectoryW(u"C:\\Foreign", &attributes));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
    EXPECT_FALSE(PathIsDirectoryW(u"C:\\Foreign"));
    umask(mask);
}

TEST_F(FilesTest, NewFilesAndLinksNotFollowed)
{
    // Whatever the umask allows, a new file is not writable by others.
    mode_t old = umask(0);
    bool made = WriteAll(u"C:\\Work\\open.txt", "x");
    // Put back before the assertion, which would otherwise leave the test with the umask still at
    // 0.
    umask(old);
    ASSERT_TRUE(made);
    struct stat st;
    ASSERT_EQ(stat(qvp::MapPath(u"C:\\Work\\open.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWOTH, 0u);

    ASSERT_TRUE(WriteAll(u"C:\\Work\\target.txt", "kept"));
    std::string work = qvp::MapPath(u"C:\\Work");
    // Links are made through the real path. One leads to an existing file, the other to a name
    // that does not exist.
    fs::create_symlink(work + "/target.txt", work + "/link.txt");
    fs::create_symlink(work + "/absent.txt", work + "/dangling.txt");
    for (const char16_t* link : {u"C:\\Work\\link.txt", u"C:\\Work\\dangling.txt"}) {
        SCOPED_TRACE(qvp::ToUtf8(link));
        // Followed links would do visible damage here: CREATE_ALWAYS would empty target.txt, and
        // OPEN_ALWAYS would create absent.txt behind the dangling link. The checks after the loops
        // look for exactly that.
        for (DWORD disposition : {OPEN_ALWAYS, OPEN_EXISTING, CREATE_ALWAYS}) {
            SetLastError(0);
            HANDLE h = CreateFileW(link, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
    }
    EXPECT_EQ(ReadAll(u"C:\\Work\\target.txt"), "kept");
    EXPECT_FALSE(fs::exists(work + "/absent.txt"));
    // Without the flag the link leads to its target, as before.
    EXPECT_EQ(ReadAll(u"C:\\Work\\link.txt"), "kept");
    // A plain file opens with the flag as without it.
    HANDLE h = CreateFileW(u"C:\\Work\\target.txt", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The handle has append access only, so the byte goes to the end although nothing has moved
    // the pointer: "kept" becomes "kept+".
    EXPECT_TRUE(WriteFile(h, "+", 1, &written, nullptr));
    CloseHandle(h);
    EXPECT_EQ(ReadAll(u"C:\\Work\\target.txt"), "kept+");
}

TEST_F(FilesTest, DeleteOnClose)
{
    HANDLE h = CreateFileW(u"C:\\Work\\gone.tmp", GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The name stays visible while the handle is open; only the close removes it.
    EXPECT_NE(GetFileAttributesW(u"C:\\Work\\gone.tmp"), INVALID_FILE_ATTRIBUTES);
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Work\\gone.tmp"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Share modes hold between processes too: a child keeps the file open without sharing; the parent's
// open and delete are refused until the child has closed it.
TEST_F(FilesTest, ShareModesBetweenProcesses)
{
    ASSERT_TRUE(WriteAll(u"C:\\Work\\shared.log", "x"));
    int toParent[2], toChild[2];
    // Both pipes exist before the fork, so that each process inherits both ends. End 0 is for
    // reading, end 1 for writing.
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit on every path, so it never returns into the test runner to
    // run the remaining tests a second time. It uses no test macros; the exit codes 2, 3 and 4
    // tell which pipe step failed.
    if (pid == 0) {
        HANDLE h = CreateFileW(u"C:\\Work\\shared.log", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
        // Sent only after the open, so the parent does not start its checks before the file is
        // held.
        if (write(toParent[1], &c, 1) != 1) _exit(2);
        // Blocks until the parent writes its byte, which keeps the file open during all the
        // parent's refused attempts.
        if (read(toChild[0], &c, 1) != 1) _exit(3);
        CloseHandle(h);
        // Reported after the close, so the parent's next open cannot run ahead of it. No sleeping
        // is needed for the order to hold.
        c = 'c';
        if (write(toParent[1], &c, 1) != 1) _exit(4);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    SetLastError(0);
    EXPECT_EQ(CreateFileW(u"C:\\Work\\shared.log", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(u"C:\\Work\\shared.log"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // An open for the attributes only is not share-checked.
    HANDLE attributes =
        CreateFileW(u"C:\\Work\\shared.log", FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(attributes, INVALID_HANDLE_VALUE);
    CloseHandle(attributes);
    // The value of the byte does not matter; its arrival lets the child go on to close the file.
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'c');
    HANDLE h = CreateFileW(u"C:\\Work\\shared.log", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    int status = 0;
    // Collects the child, which ends right after its last byte, so the wait is short. Exit code 0
    // confirms that all its pipe steps worked.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

}  // namespace
