// Classes installed as in-process servers: the registry names the module, its DllGetClassObject gives the class
// object, and the module stays until it may go.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "support/TempRoot.h"
#include "win/objbase.h"
#include "windows.h"

namespace qvtest::inproc_servers {
namespace {

namespace fs = std::filesystem;

// The classes and interface of the test module (tests/platform/com/InprocServerModule.cpp).
constexpr CLSID kServedClass = {0x5A1D0C11, 0x7E22, 0x4B33, {0x8C, 0x44, 0x1D, 0x55, 0x2E, 0x66, 0x3F, 0x77}};
constexpr IID kServedInterface = {0x5A1D0C12, 0x7E22, 0x4B33, {0x8C, 0x44, 0x1D, 0x55, 0x2E, 0x66, 0x3F, 0x77}};
// Differs from kServedClass only in its first field (5A1D0C13 against 5A1D0C11), and the module's
// DllGetClassObject compares the whole CLSID. Registering it therefore loads the module without
// trouble, and the refusal comes from the module itself.
constexpr CLSID kUnservedClass = {0x5A1D0C13, 0x7E22, 0x4B33, {0x8C, 0x44, 0x1D, 0x55, 0x2E, 0x66, 0x3F, 0x77}};

// Both constants are Windows paths, the form the registry holds. SetUp passes them through
// qvp::MapPath to learn where on the host the built libraries must be copied.
constexpr char16_t kModule[] = u"C:\\Program Files\\QV Test\\inproc.dll";
constexpr char16_t kModuleWithoutExport[] = u"C:\\Program Files\\QV Test\\noexport.dll";

// The key's path relative to a hive's classes; Register and Unregister put the hive's prefix
// before it. UuidToStringW gives the text without braces, so they are added here, and the text is
// copied into the path before RpcStringFreeW releases it.
std::u16string ClassPath(const CLSID& clsid)
{
    RPC_WSTR text = nullptr;
    EXPECT_EQ(UuidToStringW(&clsid, &text), RPC_S_OK);
    std::u16string path = u"CLSID\\{" + std::u16string(text) + u"}\\InprocServer32";
    RpcStringFreeW(&text);
    return path;
}

class InprocServersTest : public RootedTest {
protected:
    // Installs both modules under the root, then takes the counts the tests compare with.
    // copy_file without an overwrite option throws when its target exists, so each test needs a
    // root where neither module is installed yet.
    void SetUp() override
    {
        for (const auto& [file, name] : {std::pair{"libqvtestinproc.so", kModule},
                                         std::pair{"libqvtestinproc_noexport.so", kModuleWithoutExport}}) {
            const fs::path target = qvp::MapPath(name);
            fs::create_directories(target.parent_path());
            fs::copy_file(BinDir() + "/" + file, target);
        }
        modules_ = qvp::ModuleReferenceCount();
        handles_ = qvp::OpenHandleCount();
    }
    void TearDown() override
    {
        // Lets go of modules that are merely unused, so that the comparison below fails only for
        // one still held, for instance by an object the test never released.
        CoFreeUnusedLibraries();
        EXPECT_EQ(qvp::ModuleReferenceCount(), modules_);
        EXPECT_EQ(qvp::OpenHandleCount(), handles_);
    }
    // Registers the class's module with a value of that type and bytes in the hive's classes.
    static void Register(HKEY hive, const CLSID& clsid, DWORD type, const std::u16string& value)
    {
        const std::u16string path =
            (hive == HKEY_CURRENT_USER ? u"Software\\Classes\\" : u"SOFTWARE\\Classes\\") + ClassPath(clsid);
        qvp::ScopedKey key;
        // A failed ASSERT in this helper returns from the helper only: the test goes on, and its
        // later expectations may fail as well.
        ASSERT_EQ(RegCreateKeyExW(hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, qvp::Out(key), nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and takes in the terminating NUL: u"ab" is stored as (2 + 1) * 2 =
        // 6 bytes, whatever the type says. A NUL inside the value is stored too, since size()
        // counts past it.
        ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, type, reinterpret_cast<const BYTE*>(value.data()),
                                 DWORD((value.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
    }
    static void Unregister(HKEY hive, const CLSID& clsid)
    {
        const std::u16string path =
            (hive == HKEY_CURRENT_USER ? u"Software\\Classes\\" : u"SOFTWARE\\Classes\\") + ClassPath(clsid);
        // Removes InprocServer32 and what is below it, but not the CLSID\{...} key above. A lookup
        // after this can thus meet the user's class key without a server in it, and has to go on
        // to the machine's.
        EXPECT_EQ(RegDeleteTreeW(hive, path.c_str()), ERROR_SUCCESS);
    }
    static HRESULT Create(const CLSID& clsid, IUnknown** object)
    {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kServedInterface,
                                reinterpret_cast<void**>(object));
    }
    std::size_t modules_ = 0;
    std::size_t handles_ = 0;
};

TEST_F(InprocServersTest, MadeFromTheUsersRegistrationThenFromTheMachinesAndFreedOnceUnused)
{
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    Register(HKEY_CURRENT_USER, kServedClass, REG_SZ, kModule);
    IUnknown* object = nullptr;
    ASSERT_EQ(Create(kServedClass, &object), S_OK);
    ASSERT_NE(object, nullptr);
    // The module stays while its object lives, and after it until unused libraries are freed.
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_ + 1);
    CoFreeUnusedLibraries();
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_ + 1);
    // The module's count of living things falls to zero here, but nobody asks its DllCanUnloadNow
    // until CoFreeUnusedLibraries below, so the reference remains for the moment.
    object->Release();
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_ + 1);
    CoFreeUnusedLibraries();
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_);

    // Registered for the machine only, with the path to expand.
    Unregister(HKEY_CURRENT_USER, kServedClass);
    // The value names the same file as kModule once %ProgramFiles% is expanded; taken literally,
    // it would lead to no installed module.
    Register(HKEY_LOCAL_MACHINE, kServedClass, REG_EXPAND_SZ, u"%ProgramFiles%\\QV Test\\inproc.dll");
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(kServedClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, kServedInterface, reinterpret_cast<void**>(&object)), S_OK);
    // The class object is still held, so the module counts one thing alive even with this object
    // gone.
    object->Release();
    // A second activation shares the module the first loaded.
    IUnknown* second = nullptr;
    ASSERT_EQ(Create(kServedClass, &second), S_OK);
    second->Release();
    // Module references are counted per load, not per module, so the sum of one shows that the
    // second activation took no reference of its own.
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_ + 1);
    CoFreeUnusedLibraries();
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_ + 1);  // the class object still lives
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_);
    CoUninitialize();
}

TEST_F(InprocServersTest, EachFailureAnswersItsCodeAndKeepsNoModule)
{
    // 3 + 260 + 4 = 267 characters with MAX_PATH at 260, so the path is refused as a registration
    // before any module is looked for.
    const std::u16string tooLong = u"C:\\" + std::u16string(MAX_PATH, u'a') + u".dll";
    std::u16string withNul = kModule;
    // Replaces the P of Program. A reader that stopped at the NUL would see just C:\, while the
    // full length is what Register stores.
    withNul[3] = u'\0';
    // The file does exist at this path on the host, so the expected ERROR_MOD_NOT_FOUND shows that
    // a registration is not taken as a host path.
    const std::u16string hostPath = qvp::ToUtf16(BinDir() + "/libqvtestinproc.so");
    struct Case {
        const char* what;
        CLSID clsid;
        DWORD type;
        std::u16string value;  // empty: no registration
        HRESULT expected;
    };
    const Case cases[] = {
        {"no registration", kServedClass, REG_SZ, u"", REGDB_E_CLASSNOTREG},
        {"no such module", kServedClass, REG_SZ, u"C:\\Program Files\\QV Test\\absent.dll",
         HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"a host path not imported", kServedClass, REG_SZ, hostPath, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"no DllGetClassObject", kServedClass, REG_SZ, kModuleWithoutExport, CO_E_ERRORINDLL},
        {"the module's own refusal", kUnservedClass, REG_SZ, kModule, CLASS_E_CLASSNOTAVAILABLE},
        {"a path of MAX_PATH characters or more", kServedClass, REG_SZ, tooLong, REGDB_E_CLASSNOTREG},
        {"a NUL inside the path", kServedClass, REG_SZ, withNul, REGDB_E_CLASSNOTREG},
        {"a number instead of a path", kServedClass, REG_DWORD, u"ab", REGDB_E_CLASSNOTREG},
    };
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.value.empty()) Register(HKEY_CURRENT_USER, c.clsid, c.type, c.value);
        // Starts as a non-null value that is never dereferenced, so the check for nullptr proves
        // that the failing call cleared the result.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(Create(c.clsid, &object), c.expected);
        EXPECT_EQ(object, nullptr);
        void* factory = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoGetClassObject(c.clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &factory), c.expected);
        EXPECT_EQ(factory, nullptr);
        // Holds without CoFreeUnusedLibraries, also for the two cases where the module was found
        // and loaded before the activation failed.
        EXPECT_EQ(qvp::ModuleReferenceCount(), modules_);
        if (!c.value.empty()) Unregister(HKEY_CURRENT_USER, c.clsid);
    }
    // A registration the user wrote wins over the machine's, even when it names nothing usable.
    Register(HKEY_LOCAL_MACHINE, kServedClass, REG_SZ, kModule);
    Register(HKEY_CURRENT_USER, kServedClass, REG_SZ, tooLong);
    IUnknown* object = nullptr;
    // The machine's registration is valid at this point, so a lookup that fell back to it would
    // succeed.
    EXPECT_EQ(Create(kServedClass, &object), REGDB_E_CLASSNOTREG);
    // Only the in-process context looks at the registry.
    Unregister(HKEY_CURRENT_USER, kServedClass);
    EXPECT_EQ(CoCreateInstance(kServedClass, nullptr, CLSCTX_LOCAL_SERVER, kServedInterface,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
    // Without an apartment nothing is looked up.
    EXPECT_EQ(Create(kServedClass, &object), CO_E_NOTINITIALIZED);
    void* factory = nullptr;
    EXPECT_EQ(CoGetClassObject(kServedClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &factory),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_);
}

TEST_F(InprocServersTest, AThreadsLastUninitializeFreesWhatItLoadedOnceUnused)
{
    Register(HKEY_CURRENT_USER, kServedClass, REG_SZ, kModule);
    // Its object released first: the module goes with the thread's apartment.
    const std::size_t modules = modules_;
    std::thread([modules] {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // S_FALSE still counts as an initialization: this thread now owes two CoUninitialize
        // calls, and the checks below tell the first from the last.
        ASSERT_EQ(CoInitialize(nullptr), S_FALSE);
        IUnknown* object = nullptr;
        ASSERT_EQ(Create(kServedClass, &object), S_OK);
        object->Release();
        CoUninitialize();
        EXPECT_EQ(qvp::ModuleReferenceCount(), modules + 1);  // not its last CoUninitialize yet
        CoUninitialize();
    }).join();
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_);
    // An object that outlives its thread's apartment keeps the module until CoFreeUnusedLibraries finds it unused.
    IUnknown* kept = nullptr;
    std::thread([&] {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // The pointer leaves the thread through the captured reference; join comes before the test
        // reads it, so the two threads never touch it at once.
        ASSERT_EQ(Create(kServedClass, &kept), S_OK);
        CoUninitialize();
    }).join();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_ + 1);
    // The call runs code inside the module, which is why the module must have outlived the
    // apartment that loaded it.
    kept->Release();
    // This thread never called CoInitialize, so the unused module is found without an apartment
    // and whichever thread loaded it.
    CoFreeUnusedLibraries();
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules_);
}

}  // namespace
}  // namespace qvtest::inproc_servers
