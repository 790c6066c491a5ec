// File mappings: views of a file that outlive its handles, and the documented refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qvplatform/Scoped.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// Checks that a mapped view stays readable after the file and mapping handles are closed, and that
// bad mapping requests fail with the expected error codes. Each test first creates its files
// through Write, then reopens them through OpenRead, because a mapping is built here from a
// read-only file handle. Scoped wrappers own the handles and the view.
class MappingTest : public qvtest::RootedTest {
protected:
    static void Write(const char16_t* path, const std::string& data)
    {
        // Share mode 0 lets nobody else open the file meanwhile, so this handle has to close on
        // return before OpenRead can succeed.
        qvp::ScopedHandle h(
            CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(qvp::IsOpen(h));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h.get(), data.data(), DWORD(data.size()), &written, nullptr));
    }
    static HANDLE OpenRead(const char16_t* path)
    {
        return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
};

TEST_F(MappingTest, ReadOnlyViewOutlivesItsHandles)
{
    Write(u"C:\\data.bin", "mapped bytes");
    // As the render side reads its description files: map, close both handles, read, unmap.
    qvp::ScopedView view;
    {
        qvp::ScopedHandle file(OpenRead(u"C:\\data.bin"));
        ASSERT_TRUE(qvp::IsOpen(file));
        qvp::ScopedHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        // CreateFileMappingW fails with null, whereas CreateFileW fails with INVALID_HANDLE_VALUE,
        // hence the different check above.
        ASSERT_TRUE(mapping);
        view.reset(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
        ASSERT_TRUE(view);
    }
    EXPECT_EQ(std::memcmp(view.get(), "mapped bytes", 12), 0);
    // Gives up ownership, so that the wrapper does not unmap the address again on destruction.
    void* raw = view.release();
    EXPECT_TRUE(UnmapViewOfFile(raw));
    SetLastError(0);
    EXPECT_FALSE(UnmapViewOfFile(raw));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
}

TEST_F(MappingTest, RefusalsFollowWindows)
{
    Write(u"C:\\data.bin", std::string(100, 'x'));
    Write(u"C:\\empty.bin", "");
    qvp::ScopedHandle file(OpenRead(u"C:\\data.bin"));
    qvp::ScopedHandle empty(OpenRead(u"C:\\empty.bin"));
    ASSERT_TRUE(qvp::IsOpen(file) && qvp::IsOpen(empty));

    const struct {
        HANDLE h;
        // A sizeLow of 0 takes the file's current size, which is why the empty file fails.
        DWORD protect, sizeLow;
        const char16_t* name;
        DWORD error;
    } bad[] = {
        {file.get(), PAGE_READWRITE, 0, nullptr, ERROR_ACCESS_DENIED},       // the file is open for reading only
        {empty.get(), PAGE_READONLY, 0, nullptr, ERROR_FILE_INVALID},        // nothing to map
        {file.get(), PAGE_READONLY, 200, nullptr, ERROR_NOT_ENOUGH_MEMORY},  // larger than a read-only file
        {INVALID_HANDLE_VALUE, PAGE_READWRITE, 10, nullptr, ERROR_NOT_SUPPORTED},
        {file.get(), PAGE_READONLY, 0, u"Local\\Shared", ERROR_NOT_SUPPORTED},
    };
    for (const auto& t : bad) {
        SetLastError(0);
        EXPECT_EQ(CreateFileMappingW(t.h, nullptr, t.protect, 0, t.sizeLow, t.name), nullptr) << "error " << t.error;
        EXPECT_EQ(GetLastError(), t.error);
    }

    qvp::ScopedHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    ASSERT_TRUE(mapping);
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Offset 10 is no multiple of the allocation granularity, 64 KB on Windows.
    EXPECT_EQ(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 10, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MAPPED_ALIGNMENT));
    // The mapping took its size from the file, 100 bytes, so 101 is one too many.
    EXPECT_EQ(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 101), nullptr) << "past the mapping";
    EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
}

}  // namespace
