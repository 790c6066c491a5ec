// The scoped holders: what they close and what they leave alone, the out-parameter adapter, and the
// reference counting of ComPtr.
#include "qvplatform/Scoped.h"

#include <gtest/gtest.h>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

using qvp::HandleKind;

std::size_t Events() { return qvp::OpenHandleCount(HandleKind::Kernel); }

class ScopedTest : public RootedTest {};

TEST_F(ScopedTest, FailureValuesAreNeverClosed)
{
    // Closing either would fail with ERROR_INVALID_HANDLE.
    SetLastError(ERROR_SUCCESS);
    {
        qvp::ScopedHandle invalid(INVALID_HANDLE_VALUE);
        qvp::ScopedFind search(INVALID_HANDLE_VALUE);
        qvp::ScopedPrinter printer(INVALID_HANDLE_VALUE);
        qvp::ScopedKey key(reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
        EXPECT_FALSE(qvp::IsOpen(invalid));
        EXPECT_FALSE(qvp::IsOpen(search));
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(ScopedTest, ReleaseHandsTheHandleBack)
{
    const std::size_t before = Events();
    HANDLE raw = nullptr;
    {
        qvp::ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        raw = event.release();
    }
    EXPECT_EQ(Events(), before + 1);
    EXPECT_TRUE(CloseHandle(raw));
}

TEST_F(ScopedTest, OutGivesTheHolderWhatTheCallWrote)
{
    const std::size_t before = qvp::OpenHandleCount(HandleKind::RegistryKey);
    qvp::ScopedKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Scoped", 0, nullptr, 0, KEY_READ, nullptr, qvp::Out(key),
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(qvp::OpenHandleCount(HandleKind::RegistryKey), before + 1);

    // A second open through the same holder closes the first key.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Scoped", 0, KEY_READ, qvp::Out(key)), ERROR_SUCCESS);
    EXPECT_EQ(qvp::OpenHandleCount(HandleKind::RegistryKey), before + 1);

    // A failed open writes nothing: the holder ends up empty and the old key closed.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, qvp::Out(key)),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(qvp::OpenHandleCount(HandleKind::RegistryKey), before);
}

// A COM object that counts its references and how it was asked for them.
class Counted : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
        AddRef();
        *ppv = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ULONG refs = 1;  // the creator's
};

TEST(ComPtr, CopiesAddAReferenceMovesHandItOver)
{
    Counted object;
    {
        qvp::ComPtr<Counted> first(&object);
        EXPECT_EQ(object.refs, 2u);
        qvp::ComPtr<Counted> copy = first;
        EXPECT_EQ(object.refs, 3u);
        qvp::ComPtr<Counted> moved = std::move(copy);
        EXPECT_EQ(object.refs, 3u);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved.get(), &object);
        moved = nullptr;
        EXPECT_EQ(object.refs, 2u);
        const qvp::ComPtr<Counted>& same = first;
        first = same;  // assigned to itself, the reference stays
        EXPECT_EQ(object.refs, 2u);
    }
    EXPECT_EQ(object.refs, 1u);
}

TEST(ComPtr, OutParametersAttachAndDetachOwnWhatTheyTake)
{
    Counted object, other;
    qvp::ComPtr<IUnknown> unknown;
    ASSERT_EQ(object.QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    EXPECT_EQ(object.refs, 2u);
    // Put releases the reference held before the call writes a new one.
    ASSERT_EQ(other.QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(other.refs, 2u);

    // Attach adopts the caller's reference without adding one; Detach gives it back without releasing.
    qvp::ComPtr<Counted> adopted;
    adopted.Attach(&object);
    EXPECT_EQ(object.refs, 1u);
    Counted* back = adopted.Detach();
    EXPECT_EQ(back, &object);
    EXPECT_FALSE(adopted);
    EXPECT_EQ(object.refs, 1u);

    unknown.Reset();
    EXPECT_EQ(other.refs, 1u);
}

}  // namespace
}  // namespace qvtest
