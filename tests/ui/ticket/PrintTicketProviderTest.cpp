// The print-ticket provider as the core reaches it: through the plug-in's class factory in the module loaded by
// its Windows name, with a core helper that records what the provider asks of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/XmlDocument.h"
#include "support/TempRoot.h"
#include "ui/ticket/TicketNamespace.h"
#include "win/error.h"
#include "win/module.h"
#include "win/printcore.h"
#include "win/printoemui.h"
#include "win/printticket.h"

namespace {

// A core helper of either core: it counts its references, records SetOptions, and makes the namespace manager
// through the platform unless told not to.
template <class Base>
class TicketFakeHelper : public Base {
public:
    // The iid given here is the one core interface the fake answers besides IUnknown, so a fake of
    // one core is told apart from a fake of the other by QueryInterface alone.
    explicit TicketFakeHelper(const IID& iid) : iid_(iid) {}

    // The out pointer is cleared before the interface is compared, so a refused caller is left
    // with null and not with what the variable held before. Both accepted ids give the same Base
    // pointer and cost one reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != iid_) return E_NOINTERFACE;
        *ppv = static_cast<Base*>(this);
        AddRef();
        return S_OK;
    }
    // Counting never frees the object: the fakes are fixture members or locals, and their lifetime
    // is that of the variable. A Release that deleted at zero would free memory that was not
    // allocated with new.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetOption(const DEVMODEW*, DWORD, PCSTR, PCSTR*) override { return E_NOTIMPL; }
    // Records the call and then refuses it. Only the first pair is kept, next to the full count,
    // so a test that reads feature and option should also check that count is 1.
    HRESULT STDMETHODCALLTYPE SetOptions(PDEVMODEW devmode, DWORD size, BOOL resolve,
                                         const PRINT_FEATURE_OPTION* pairs, DWORD count, PDWORD written,
                                         PDWORD result) override
    {
        // With a count of zero the pairs pointer is not read, and both texts are stored empty.
        setOptions.push_back({devmode, size, resolve, count ? std::string(pairs[0].pszFeature) : "",
                              count ? std::string(pairs[0].pszOption) : "", count});
        if (written) *written = 0;
        if (result) *result = 0;
        return E_INVALIDARG;  // the model has no such feature: the provider must not care
    }
    HRESULT STDMETHODCALLTYPE EnumConstrainedOptions(const DEVMODEW*, DWORD, PCSTR, PCSTR**, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE WhyConstrained(const DEVMODEW*, DWORD, PCSTR, PCSTR, const PRINT_FEATURE_OPTION**,
                                             DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumFeatures(PCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumOptions(PCSTR, PCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFontSubstitution(PCWSTR, PCWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFontSubstitution(PCWSTR, PCWSTR) override { return E_NOTIMPL; }
    // Notes whether the request had the expected class, interface, outer object and context before
    // it decides to refuse, so managerAsked is right even when makesManager is false. Each call
    // overwrites the flag: it tells of the last request, not of the first.
    HRESULT STDMETHODCALLTYPE CreateInstanceOfMSXMLObject(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid,
                                                          LPVOID* ppv) override
    {
        managerAsked = clsid == CLSID_MXNamespaceManager60 && riid == IID_IMXNamespaceManager && !outer &&
                       context == 0;
        if (!makesManager) return REGDB_E_CLASSNOTREG;
        return qvp::CreateXmlObject(clsid, riid, ppv);
    }

    // One recorded SetOptions call. The devmode is kept as the bare pointer, because the tests
    // compare its address with their own devmode. The two names are copied into strings, so they
    // stay valid after the caller's pairs are gone.
    struct SetOptionsCall {
        PDEVMODEW devmode;
        DWORD size;
        BOOL resolve;
        std::string feature, option;
        DWORD count;
    };
    std::vector<SetOptionsCall> setOptions;
    // Set to false to play a core whose helper has no namespace manager to give; the request then
    // ends with REGDB_E_CLASSNOTREG.
    bool makesManager = true;
    bool managerAsked = false;
    // Starts at one for the variable itself, as if its owner held a reference, so balanced AddRef
    // and Release calls bring it back to one and not to zero.
    ULONG refs = 1;

private:
    IID iid_;
};

// The helper as the Unidrv core would give it. The shared base does the recording, and the
// snapshot calls are only there because the interface declares them as pure virtual.
class TicketFakeUni final : public TicketFakeHelper<IPrintCoreHelperUni> {
public:
    TicketFakeUni() : TicketFakeHelper(IID_IPrintCoreHelperUni) {}
    HRESULT STDMETHODCALLTYPE CreateGDLSnapshot(PDEVMODEW, DWORD, DWORD, IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateDefaultGDLSnapshot(DWORD, IStream**) override { return E_NOTIMPL; }
};

// The helper as the PostScript core would give it, with the attribute calls answered by E_NOTIMPL.
// It shares the recording members with the Unidrv fake, so the tests can check that managerAsked
// stays false here.
class TicketFakePS final : public TicketFakeHelper<IPrintCoreHelperPS> {
public:
    TicketFakePS() : TicketFakeHelper(IID_IPrintCoreHelperPS) {}
    HRESULT STDMETHODCALLTYPE GetGlobalAttribute(PCSTR, PDWORD, PBYTE*, PDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFeatureAttribute(PCSTR, PCSTR, PDWORD, PBYTE*, PDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOptionAttribute(PCSTR, PCSTR, PCSTR, PDWORD, PBYTE*, PDWORD) override
    {
        return E_NOTIMPL;
    }
};

const std::string kTicketFramework = "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
const std::string kTicketKeywords = "http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";

// A ticket as the Unidrv core generates one, with the declarations given on its root and the features inside.
std::string TicketText(const std::string& declarations, const std::string& features)
{
    // The root element itself uses the psf prefix, so the declarations must bind psf or the text
    // is not a namespace-correct document. The other prefixes occur only in attribute values,
    // which an XML parser does not resolve, so the tests may leave them out or rename them.
    return "<?xml version=\"1.0\"?>\n<psf:PrintTicket " + declarations + " version=\"1\">" + features +
           "</psf:PrintTicket>";
}

// Binds psf, psk and qv on the root, the prefixes that the feature texts below are written with. A
// test that needs other bindings passes its own declarations to TicketText.
std::string TicketDeclarations()
{
    return "xmlns:psf=\"" + kTicketFramework + "\" xmlns:psk=\"" + kTicketKeywords + "\" xmlns:qv=\"" +
           qvp::ToUtf8(Qvui::kPrivateTicketNamespace) + "\"";
}

const std::string kTicketNUp =
    "<psf:Feature name=\"psk:JobNUpAllDocumentsContiguously\"><psf:Option "
    "name=\"psk:OnePagePerSheet\"/></psf:Feature>";
const std::string kTicketMark =
    "<psf:Feature name=\"qv:JobIsSetByPrintTicket\"><psf:Option name=\"qv:False\"/></psf:Feature>";
const std::string kTicketMedia =
    "<psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:ISOA4\"/></psf:Feature>";

// Parses the text and hands the new document over to the smart pointer. A parse error is reported
// with the loader's message but does not stop the test, and the result is then null, so callers
// that must not go on with it assert on the pointer.
qvp::ComPtr<IXMLDOMDocument2> TicketDoc(const std::string& text)
{
    std::string error;
    qvp::ComPtr<IXMLDOMDocument2> document;
    document.Attach(qvp::LoadXmlDocument(text.data(), text.size(), &error));
    EXPECT_TRUE(document) << error;
    return document;
}

// Searches the saved text of the whole document, so a name is found at any depth and in attribute
// values as well as in elements.
bool TicketHolds(IXMLDOMDocument2* document, const std::string& text)
{
    return qvp::SaveXmlDocument(document).find(text) != std::string::npos;
}

class TicketProvider : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        // The tests go through the exported entry point as a host process does, and nothing of the
        // provider's class is used directly. Each later step needs the one before it, which is why
        // SetUp asserts and does not merely expect.
        module_.reset(LoadLibraryW(u"qvui.dll"));
        ASSERT_TRUE(module_) << GetLastError();
        auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(
            reinterpret_cast<void*>(GetProcAddress(module_.get(), "DllGetClassObject")));
        ASSERT_TRUE(getClassObject);
        ASSERT_EQ(getClassObject(CLSID_OEMUI, IID_IClassFactory, factory_.PutVoid()), S_OK);
        // The Unidrv core hosts the plug-ins of this process unless a test says otherwise.
        PublishToUserInterfaceObject(&uni_);
    }
    // What the module knows of its core outlasts the object it was told through, so a test that
    // named the PostScript core must not leave that behind for the next one.
    void TearDown() override { PublishToUserInterfaceObject(&uni_); }

    // What the core does first with a user-interface object: the module then knows which core hosts it.
    void PublishToUserInterfaceObject(IUnknown* helper)
    {
        // This object is released when the function returns. The module is expected to remember
        // the core beyond that: the factory's answers after this call depend on it.
        qvp::ComPtr<IPrintOemUI2> object;
        ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IPrintOemUI2, object.PutVoid()), S_OK);
        ASSERT_EQ(object->PublishDriverInterface(helper), S_OK);
    }

    // Makes a provider and, when a helper is given, publishes the helper to it. Passing null
    // leaves the provider without a helper, a state some tests want. The checks are EXPECT because
    // gtest's ASSERT macros return without a value and do not compile in a function that returns
    // one; callers check the pointer themselves.
    qvp::ComPtr<IPrintOemPrintTicketProvider> Provider(IUnknown* helper)
    {
        qvp::ComPtr<IPrintOemPrintTicketProvider> provider;
        EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IPrintOemPrintTicketProvider, provider.PutVoid()), S_OK);
        if (provider && helper) {
            EXPECT_EQ(provider->PublishPrintTicketHelper(helper), S_OK);
        }
        return provider;
    }

    // Declared before the objects that hold them, so that they outlive them.
    TicketFakeUni uni_;
    TicketFakePS ps_;
    // Members are destroyed in reverse order, so the factory is released while the module that
    // holds its code is still loaded. Swapping these two would release the factory after the
    // module was let go.
    qvp::ScopedModule module_;
    qvp::ComPtr<IClassFactory> factory_;
};

TEST_F(TicketProvider, TheFactoryMakesTheProviderUnlessThePostScriptCoreHostsThePlugIn)
{
    auto provider = Provider(nullptr);
    ASSERT_TRUE(provider);
    // The provider is an object of its own: it does not answer the user-interface interfaces.
    void* other = reinterpret_cast<void*>(1);
    // The variable starts as a non-null value, so the null seen afterwards must have been written
    // by the refusing call. The same trick is used with the factory below.
    EXPECT_EQ(provider->QueryInterface(IID_IPrintOemUI2, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    provider.Reset();

    // From here the module takes the PostScript core as its host, and the same factory that made a
    // provider a few lines above now refuses one. The factory object is not made anew: the answer
    // depends on the module's state at the time of the call.
    PublishToUserInterfaceObject(&ps_);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IPrintOemPrintTicketProvider, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The user-interface object is still made under the PostScript core.
    qvp::ComPtr<IPrintOemUI2> object;
    EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IPrintOemUI2, object.PutVoid()), S_OK);

    // Naming the Unidrv core again brings the provider back, so the refusal is not lasting and the
    // last published core decides.
    PublishToUserInterfaceObject(&uni_);
    EXPECT_TRUE(Provider(nullptr));
    // Only the outer pointer being non-null matters here: aggregation is refused even for an
    // interface the factory can make. The request after it has no outer object but asks for an
    // interface that belongs to the core and not to the plug-in.
    EXPECT_EQ(factory_->CreateInstance(reinterpret_cast<IUnknown*>(&uni_), IID_IPrintOemPrintTicketProvider, &out),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IPrintCoreHelperUni, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

// Before any core published a helper in the process, the module does not know its core: the provider is made. A
// fresh process is needed for that, so the check runs in one of its own (the test program started again for this
// test alone).
TEST(TicketProviderFreshProcess, TheProviderIsMadeBeforeAnyCorePublished)
{
    // The style must be set before EXPECT_EXIT. The other style forks the running process, and the
    // child would then inherit a module that already knows its core from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child tells its result by exit code alone: 0 when the provider was made, 1 when the
    // factory refused it, 2 when the module, its entry point or the factory could not be had.
    // _Exit ends the process on the spot, without destructors, so nothing is released first. The
    // empty pattern puts no condition on the error output.
    EXPECT_EXIT(
        {
            qvtest::TempRoot root;
            HMODULE module = LoadLibraryW(u"qvui.dll");
            auto getClassObject = module ? reinterpret_cast<LPFNGETCLASSOBJECT>(
                                               reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")))
                                         : nullptr;
            IClassFactory* factory = nullptr;
            if (!getClassObject || getClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)))
                std::_Exit(2);
            void* provider = nullptr;
            const HRESULT hr = factory->CreateInstance(nullptr, IID_IPrintOemPrintTicketProvider, &provider);
            std::_Exit(hr == S_OK && provider ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(TicketProvider, BindingAnswersOneVersionAndThePrivateNamespaceWithItsExtraNul)
{
    auto provider = Provider(nullptr);
    ASSERT_TRUE(provider);
    // An arbitrary non-null handle: no printer is opened in this test, and null is the value the
    // provider is expected to refuse.
    HANDLE printer = reinterpret_cast<HANDLE>(0x1234);
    INT* versions = nullptr;
    INT count = -1;
    EXPECT_EQ(provider->GetSupportedVersions(printer, nullptr, &count), E_INVALIDARG);
    ASSERT_EQ(provider->GetSupportedVersions(printer, &versions, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(versions[0], 1);
    // The array is allocated by the provider and freed by the caller with the COM task allocator.
    CoTaskMemFree(versions);

    // All three outputs start with values no good answer would give, so the zeros and the null
    // checked below must come from the call. A refused version clears the count and the array; the
    // options are checked only after the successful bind, where 7 must have become 0.
    OEMPTOPTS options = 7;
    BSTR* names = reinterpret_cast<BSTR*>(1);
    INT nameCount = 5;
    EXPECT_EQ(provider->BindPrinter(printer, 2, &options, &nameCount, &names), E_VERSION_NOT_SUPPORTED);
    EXPECT_EQ(HRESULT(0x80040001), E_VERSION_NOT_SUPPORTED);
    EXPECT_EQ(nameCount, 0);
    EXPECT_EQ(names, nullptr);
    // Each row takes away one argument and keeps the others valid, so every refusal can be put
    // down to that one null.
    const struct {
        HANDLE printer;
        POEMPTOPTS options;
        INT* count;
        BSTR** names;
    } nulls[] = {{nullptr, &options, &nameCount, &names},
                 {printer, nullptr, &nameCount, &names},
                 {printer, &options, nullptr, &names},
                 {printer, &options, &nameCount, nullptr}};
    for (const auto& n : nulls)
        EXPECT_EQ(provider->BindPrinter(n.printer, 1, n.options, n.count, n.names), E_INVALIDARG);

    ASSERT_EQ(provider->BindPrinter(printer, 1, &options, &nameCount, &names), S_OK);
    EXPECT_EQ(options, 0u);
    ASSERT_EQ(nameCount, 1);
    // The suffix compared below has 40 units, so it must start at size minus 40 to be the end of
    // the text. For a namespace of 60 units that is position 20.
    const std::u16string uri = Qvui::kPrivateTicketNamespace;
    // A host under the reserved domain, then the fixed path.
    EXPECT_EQ(uri.rfind(u".invalid/vq/2021/04/printing/printticket"), uri.size() - 40);
    // The stored length counts the NUL that ends the text, and the string's own NUL follows it.
    EXPECT_EQ(SysStringLen(names[0]), uri.size() + 1);
    // Compares only the text, as the stored length is one more. For a text of 60 units
    // SysStringLen gives 61; the counted NUL sits at index 60 and the string's own at index 61,
    // which the next two lines check.
    EXPECT_EQ(std::u16string(names[0], uri.size()), uri);
    EXPECT_EQ(names[0][uri.size()], 0);
    EXPECT_EQ(names[0][uri.size() + 1], 0);
    // The strings go before the array, because their pointers are stored in it.
    SysFreeString(names[0]);
    CoTaskMemFree(names);

    BSTR reported = nullptr;
    EXPECT_EQ(provider->QueryDeviceDefaultNamespace(nullptr), E_INVALIDARG);
    ASSERT_EQ(provider->QueryDeviceDefaultNamespace(&reported), S_OK);
    EXPECT_EQ(SysStringLen(reported), uri.size() + 1);
    // Building the string from the pointer stops at the first NUL, so it equals the plain
    // namespace although the stored length counts one unit more.
    EXPECT_EQ(std::u16string(reported), uri);
    SysFreeString(reported);
}

TEST_F(TicketProvider, NullPointersAndZeroSizesAreRefusedByEveryCall)
{
    auto provider = Provider(&uni_);
    ASSERT_TRUE(provider);
    auto ticket = TicketDoc(TicketText(TicketDeclarations(), kTicketNUp));
    ASSERT_TRUE(ticket);
    DEVMODEW devmode = {};
    BYTE part[8] = {};
    // Each row breaks a single argument, and the loop feeds it to both conversions. They take the
    // same five values in a different order: the ticket comes first in one and last in the other.
    const struct {
        IXMLDOMDocument2* ticket;
        ULONG devmodeSize;
        PDEVMODEW devmode;
        ULONG partSize;
        PVOID part;
    } cases[] = {
        {nullptr, sizeof devmode, &devmode, sizeof part, part},
        {ticket.get(), 0, &devmode, sizeof part, part},
        {ticket.get(), sizeof devmode, nullptr, sizeof part, part},
        {ticket.get(), sizeof devmode, &devmode, 0, part},
        {ticket.get(), sizeof devmode, &devmode, sizeof part, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(provider->ConvertPrintTicketToDevMode(c.ticket, c.devmodeSize, c.devmode, c.partSize, c.part),
                  E_INVALIDARG);
        EXPECT_EQ(provider->ConvertDevModeToPrintTicket(c.devmodeSize, c.devmode, c.partSize, c.part, c.ticket),
                  E_INVALIDARG);
    }
    // The helper was published, so an empty record shows that the refused calls returned before
    // marking the devmode. The next line shows the same for the ticket, which still holds a
    // feature that a successful conversion would have removed.
    EXPECT_TRUE(uni_.setOptions.empty());
    EXPECT_TRUE(TicketHolds(ticket.get(), "JobNUpAllDocumentsContiguously"));
    // The second argument is the document to be completed and must be there. The first, the
    // ticket, may be null, as a later test relies on.
    EXPECT_EQ(provider->CompletePrintCapabilities(ticket.get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(provider->ValidatePrintTicket(nullptr), E_INVALIDARG);
    EXPECT_EQ(provider->PublishPrintTicketHelper(nullptr), E_INVALIDARG);
    // A helper of neither core is not kept.
    auto bare = Provider(nullptr);
    // The provider itself serves as the wrong helper: a working COM object that answers the
    // interface of neither core.
    EXPECT_EQ(bare->PublishPrintTicketHelper(bare.get()), E_FAIL);
}

TEST_F(TicketProvider, TheUnidrvCoreLosesTheTwoFeaturesTheRootHoldsDirectly)
{
    // Two features that must go and a third that must stay. The media size is the control: without
    // it, a provider that emptied the whole root would pass as well.
    const std::string text = TicketText(TicketDeclarations(), kTicketNUp + kTicketMark + kTicketMedia);
    DEVMODEW devmode = {};
    BYTE part[8] = {};

    auto underUni = Provider(&uni_);
    auto ticket = TicketDoc(text);
    ASSERT_EQ(underUni->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof part, part, ticket.get()), S_OK);
    // The removal looks names up by namespace, so it needs a manager. It must come from the core
    // helper, asked with no outer object and a context of zero.
    EXPECT_TRUE(uni_.managerAsked);
    EXPECT_FALSE(TicketHolds(ticket.get(), "JobNUpAllDocumentsContiguously"));
    EXPECT_FALSE(TicketHolds(ticket.get(), "JobIsSetByPrintTicket"));
    EXPECT_TRUE(TicketHolds(ticket.get(), "psk:PageMediaSize"));
    auto capabilities = TicketDoc(text);
    // A null ticket is accepted here, and the same two features leave the capabilities document.
    ASSERT_EQ(underUni->CompletePrintCapabilities(nullptr, capabilities.get()), S_OK);
    EXPECT_FALSE(TicketHolds(capabilities.get(), "JobNUpAllDocumentsContiguously"));
    EXPECT_FALSE(TicketHolds(capabilities.get(), "JobIsSetByPrintTicket"));

    // Under the PostScript core the documents stay as they are.
    auto underPs = Provider(&ps_);
    // The earlier document has already lost its features, so the text is parsed again. The module
    // still has the Unidrv core as its host, or the factory would have refused the provider; it is
    // the helper published to the provider that decides how documents are treated.
    ticket = TicketDoc(text);
    ASSERT_EQ(underPs->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof part, part, ticket.get()), S_OK);
    ASSERT_EQ(underPs->CompletePrintCapabilities(nullptr, ticket.get()), S_OK);
    // Both sides pass through the same writer, so differences between the source text and its
    // saved form do not count. One document went through both calls, so a change by either would
    // show.
    EXPECT_EQ(qvp::SaveXmlDocument(ticket.get()), qvp::SaveXmlDocument(TicketDoc(text).get()));
    EXPECT_FALSE(ps_.managerAsked);

    // A helper that cannot make a namespace manager removes nothing and still succeeds.
    TicketFakeUni without;
    without.makesManager = false;
    {
        // The provider ends with this block, while the helper it was given is still alive.
        auto provider = Provider(&without);
        ticket = TicketDoc(text);
        EXPECT_EQ(provider->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof part, part, ticket.get()),
                  S_OK);
        EXPECT_TRUE(TicketHolds(ticket.get(), "JobNUpAllDocumentsContiguously"));
    }
}

TEST_F(TicketProvider, OnlyTheFirstMatchingFeatureOfTheRootIsRemovedAndPrefixesComeFromTheRoot)
{
    auto provider = Provider(&uni_);
    const std::string nested =
        "<psf:Feature name=\"psk:JobDuplexAllDocumentsContiguously\">" + kTicketNUp + "</psf:Feature>";
    // The two flags say whether each name is still in the saved text after the conversion. A false
    // flag also fits a row whose input never held the feature: "another case" has no mark, and
    // "private default namespace" has no N-up feature. In the row without a root prefix, the qv
    // declaration on the feature itself does not help, since only the root's declarations count.
    const struct {
        const char* what;
        std::string text;
        bool nUpStays;
        bool markStays;
    } cases[] = {
        {"nested inside another feature", TicketText(TicketDeclarations(), nested + kTicketMark), true, false},
        // The private namespace has no prefix on the root: its feature's name cannot be qualified.
        {"no prefix for the private namespace",
         TicketText("xmlns:psf=\"" + kTicketFramework + "\" xmlns:psk=\"" + kTicketKeywords + "\"",
                    kTicketNUp + "<psf:Feature xmlns:qv=\"" + qvp::ToUtf8(Qvui::kPrivateTicketNamespace) +
                        "\" name=\"qv:JobIsSetByPrintTicket\"/>"),
         false, true},
        // Other prefixes for the same namespaces: names follow the root's declarations.
        {"other prefixes",
         TicketText("xmlns:psf=\"" + kTicketFramework + "\" xmlns:k=\"" + kTicketKeywords + "\" xmlns:p=\"" +
                        qvp::ToUtf8(Qvui::kPrivateTicketNamespace) + "\"",
                    "<psf:Feature name=\"k:JobNUpAllDocumentsContiguously\"/>"
                    "<psf:Feature name=\"p:JobIsSetByPrintTicket\"/>"),
         false, false},
        // The name is compared exactly, case included.
        {"another case",
         TicketText(TicketDeclarations(), "<psf:Feature name=\"psk:jobnupalldocumentscontiguously\"/>"), true, false},
        // The private namespace as the default one: the bare name.
        {"private default namespace",
         TicketText("xmlns:psf=\"" + kTicketFramework + "\" xmlns=\"" + qvp::ToUtf8(Qvui::kPrivateTicketNamespace) +
                        "\"",
                    "<psf:Feature name=\"JobIsSetByPrintTicket\"/>"),
         false, false},
    };
    DEVMODEW devmode = {};
    BYTE part[8] = {};
    for (const auto& c : cases) {
        auto ticket = TicketDoc(c.text);
        ASSERT_TRUE(ticket) << c.what;
        ASSERT_EQ(provider->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof part, part, ticket.get()),
                  S_OK)
            << c.what;
        const std::string after = qvp::SaveXmlDocument(ticket.get());
        // The search text leaves out the first letter of "Contiguously", so that it also finds the
        // lower-case name in the "another case" row.
        EXPECT_EQ(after.find("ontiguously") != std::string::npos, c.nUpStays) << c.what << "\n" << after;
        EXPECT_EQ(after.find("JobIsSetByPrintTicket") != std::string::npos, c.markStays) << c.what << "\n" << after;
    }
}

TEST_F(TicketProvider, ATicketMadeIntoADevmodeIsMarkedThroughTheHelperAndNeverConflicts)
{
    auto ticket = TicketDoc(TicketText(TicketDeclarations(), kTicketNUp));
    DEVMODEW devmode = {};
    BYTE part[8] = {};
    // Without a helper there is nothing to mark the devmode through, and the conversion still
    // succeeds.
    auto alone = Provider(nullptr);
    EXPECT_EQ(alone->ConvertPrintTicketToDevMode(ticket.get(), sizeof devmode, &devmode, sizeof part, part), S_OK);

    auto provider = Provider(&uni_);
    // The helper refuses the pair; the answer is S_OK all the same.
    EXPECT_EQ(provider->ConvertPrintTicketToDevMode(ticket.get(), sizeof devmode, &devmode, sizeof part, part), S_OK);
    // One conversion gives one call with one pair. The devmode must be the caller's own buffer,
    // since a mark set in a copy would be lost to the core.
    ASSERT_EQ(uni_.setOptions.size(), 1u);
    EXPECT_EQ(uni_.setOptions[0].devmode, &devmode);
    EXPECT_EQ(uni_.setOptions[0].size, sizeof devmode);
    EXPECT_EQ(uni_.setOptions[0].resolve, TRUE);
    EXPECT_EQ(uni_.setOptions[0].count, 1u);
    // The helper is given the model's feature keyword, which is not the name the ticket uses:
    // there it is JobIsSetByPrintTicket.
    EXPECT_EQ(uni_.setOptions[0].feature, "IsSetByPrintTicket");
    EXPECT_EQ(uni_.setOptions[0].option, "True");
    // The ticket itself is the core's to convert: unchanged.
    EXPECT_TRUE(TicketHolds(ticket.get(), "JobNUpAllDocumentsContiguously"));

    // This is a success code other than S_OK: SUCCEEDED accepts it, but a comparison with S_OK
    // fails. The next line pins its number.
    EXPECT_EQ(provider->ValidatePrintTicket(ticket.get()), S_PT_NO_CONFLICT);
    EXPECT_EQ(S_PT_NO_CONFLICT, HRESULT(0x00040001));
    EXPECT_EQ(provider->ExpandIntentOptions(ticket.get()), S_OK);
    // A second helper changes nothing: the first stays.
    EXPECT_EQ(provider->PublishPrintTicketHelper(&ps_), S_OK);
    auto again = TicketDoc(TicketText(TicketDeclarations(), kTicketNUp));
    EXPECT_EQ(provider->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof part, part, again.get()), S_OK);
    // This tells which helper is in use: had the PostScript one replaced the first, the document
    // would have kept the feature, as it does in the test of both cores.
    EXPECT_FALSE(TicketHolds(again.get(), "JobNUpAllDocumentsContiguously"));
}

}  // namespace
