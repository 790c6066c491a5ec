// "qvhost ticket": the printer's print-ticket provider run over a ticket file as the core runs it. The core
// makes the provider through the user-interface plug-in's class factory, binds it to the printer, publishes
// its helper, and then hands it the documents of its own conversions; here the file stands for the document the
// core would have produced (the core's own conversion is not emulated).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/util/DriverInfo.h"
#include "host/Command.h"
#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/XmlDocument.h"
#include "win/error.h"
#include "win/module.h"
#include "win/printoemui.h"
#include "win/printticket.h"
#include "win/spooler.h"

namespace qvhost {
namespace {

// The cast to unsigned prints the bits of a negative failure code: E_FAIL becomes "0x80004005".
// The result is ten characters and a NUL, which fit the buffer of 16.
std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
    return text;
}

// The ticket file, refused above the size a document may have.
bool ReadTicket(const std::string& path, std::vector<char>* bytes)
{
    // With an error code passed, file_size reports a missing or unreadable file through ec and
    // does not throw. Asking for the size first keeps an oversized file from being read into
    // memory; a file of exactly the limit is accepted.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    if (size > qvp::kMaxXmlDocumentBytes) {
        std::cerr << path << ": " << size << " bytes, more than the " << qvp::kMaxXmlDocumentBytes
                  << " a print ticket may have\n";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // A file whose size can be read may still refuse to open, for instance for lack of read
    // permission.
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The file may have grown since its size was read.
    if (bytes->size() > qvp::kMaxXmlDocumentBytes) {
        std::cerr << path << ": more than the " << qvp::kMaxXmlDocumentBytes << " bytes a print ticket may have\n";
        return false;
    }
    return true;
}

// The provider of the printer's user-interface plug-in, bound and given its helper as the core does; the module
// stays loaded while the provider lives.
class BoundProvider {
public:
    // The order matters: releasing the provider runs code inside the module, so the module must
    // still be loaded. Left to the members' own destructors, the releases would come after
    // FreeLibrary, since those run after this body. It also suits an Open that stopped halfway,
    // because members not yet reached are still null.
    ~BoundProvider()
    {
        provider_.Reset();
        helper_.Reset();
        if (module_) FreeLibrary(module_);
    }

    // Goes from the driver's configuration file to the module, its class factory, the provider,
    // the version check, the binding and finally the helper. A failing step prints its reason and
    // returns false, leaving what was obtained so far to the destructor. Call it once per object,
    // as module_ keeps track of a single load.
    bool Open(HANDLE printer, qvp::PrintCore& core)
    {
        Qvpf::CDriverInfo3 driver;
        driver.Load(printer, 3);
        // Covers driver information that could not be had, a missing file name and an empty one;
        // the last would otherwise go on to LoadLibraryW.
        if (!driver.Get() || !driver.Get()->pConfigFile || !*driver.Get()->pConfigFile) {
            std::cerr << "the printer's driver names no user-interface plug-in\n";
            return false;
        }
        const std::u16string moduleName = driver.Get()->pConfigFile;
        module_ = LoadLibraryW(moduleName.c_str());
        if (!module_) {
            // Read straight after the failed load, before the conversions and output below can
            // change the thread's last error.
            const DWORD error = GetLastError();
            std::cerr << "the user-interface plug-in " << qvp::ToUtf8(moduleName)
                      << " cannot be loaded: " << qvp::ModuleLoadFailure(error) << "\n";
            return false;
        }
        // A module without this export yields null here, which the next call turns into E_FAIL, so
        // both cases end in the same message.
        auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        // Local on purpose of lifetime: it is released when Open returns, while module_ is still
        // loaded. The provider does not need the factory after it is made.
        qvp::ComPtr<IClassFactory> factory;
        HRESULT hr = getClassObject ? getClassObject(CLSID_OEMUI, IID_IClassFactory, factory.PutVoid()) : E_FAIL;
        if (FAILED(hr) || !factory) {
            std::cerr << "the user-interface plug-in serves no class factory (" << Hex(hr) << ")\n";
            return false;
        }
        hr = factory->CreateInstance(nullptr, IID_IPrintOemPrintTicketProvider, provider_.PutVoid());
        if (FAILED(hr) || !provider_) {
            std::cerr << "the user-interface plug-in makes no print-ticket provider (" << Hex(hr) << ")\n";
            return false;
        }
        // The provider allocates the array and the caller frees it. CoTaskMemFree accepts null, so
        // one call serves success and failure alike.
        INT* versions = nullptr;
        INT count = 0;
        hr = provider_->GetSupportedVersions(printer, &versions, &count);
        bool one = false;
        // Looks for version 1 anywhere in the list: 2 and 1 pass, 2 alone does not. A failed call
        // ends the loop before the array is read. When the call succeeded but the list lacks 1,
        // the message below shows a success code.
        for (INT i = 0; SUCCEEDED(hr) && versions && i < count; ++i) one = one || versions[i] == 1;
        CoTaskMemFree(versions);
        if (!one) {
            std::cerr << "the print-ticket provider does not offer version 1 (" << Hex(hr) << ")\n";
            return false;
        }
        OEMPTOPTS options = 0;
        BSTR* names = nullptr;
        INT nameCount = 0;
        // Binds with version 1, the one just found in the list; a provider has to be bound before
        // it is asked to convert anything.
        hr = provider_->BindPrinter(printer, 1, &options, &nameCount, &names);
        // The strings go first, then the array that holds them, and both before hr is tested, so a
        // refusal does not leak them. The names and options themselves are not used here.
        for (INT i = 0; names && i < nameCount; ++i) SysFreeString(names[i]);
        CoTaskMemFree(names);
        if (FAILED(hr)) {
            std::cerr << "the print-ticket provider refuses the printer (" << Hex(hr) << ")\n";
            return false;
        }
        // The helper has to match the core: a PostScript core gets the PS helper, any other kind
        // the Unidrv one.
        if (core.Kind() == qvp::CoreKind::PostScript) helper_.Attach(core.CreatePSHelper());
        else helper_.Attach(core.CreateUniHelper());
        // A helper that could not be made counts as E_FAIL, so the provider is never handed a null
        // one. The member keeps its reference until the destructor.
        hr = helper_ ? provider_->PublishPrintTicketHelper(helper_.get()) : E_FAIL;
        if (FAILED(hr)) {
            std::cerr << "the print-ticket provider refuses the core's helper (" << Hex(hr) << ")\n";
            return false;
        }
        return true;
    }

    // Usable after Open has returned true; before that the pointer may be null or the provider not
    // yet bound.
    IPrintOemPrintTicketProvider* operator->() const { return provider_.get(); }

private:
    HMODULE module_ = nullptr;
    qvp::ComPtr<IUnknown> helper_;
    qvp::ComPtr<IPrintOemPrintTicketProvider> provider_;
};

// Checks the words first, then the ticket file, and only then opens the printer, its core and the
// provider, so a wrong command line or a bad file is reported without touching the printer.
int Run(const Args& args)
{
    if (args.size() < 2) throw UsageError("ticket needs a printer and what to do");
    const std::string& printer = args[0];
    const std::string& what = args[1];
    if (what == "namespace") {
        if (args.size() != 2) throw UsageError("ticket PRINTER namespace takes nothing more");
    } else if (what == "devmode-to-ticket" || what == "capabilities") {
        if (args.size() != 3) throw UsageError("ticket PRINTER " + what + " needs one ticket file");
    } else {
        throw UsageError("unknown ticket operation \"" + what + "\" (devmode-to-ticket, capabilities or namespace)");
    }

    // Stays null for "namespace". The checks above leave three arguments only to the two
    // operations that need a file, so for those it is set from here on.
    qvp::ComPtr<IXMLDOMDocument2> document;
    if (args.size() == 3) {
        std::vector<char> bytes;
        if (!ReadTicket(args[2], &bytes)) return 1;
        std::string error;
        document.Attach(qvp::LoadXmlDocument(bytes.data(), bytes.size(), &error));
        if (!document) {
            std::cerr << args[2] << ": " << error << "\n";
            return 1;
        }
    }

    const std::u16string name = qvp::ToUtf16(printer);
    qvp::ScopedPrinter handle;
    if (!OpenPrinterW(name.c_str(), qvp::Out(handle), nullptr)) {
        std::cerr << "no printer named \"" << printer << "\"\n";
        return 1;
    }
    std::string error;
    std::shared_ptr<qvp::PrintCore> core = qvp::PrintCore::OpenForPrinter(handle.get(), nullptr, &error);
    if (!core) {
        std::cerr << "the core of \"" << printer << "\" cannot be opened: " << error << "\n";
        return 1;
    }
    // Declared after the handle and the core, so it is destroyed before them: the provider and its
    // helper are released while both still exist.
    BoundProvider provider;
    if (!provider.Open(handle.get(), *core)) return 1;

    HRESULT hr = S_OK;
    if (what == "namespace") {
        // Starts as null so that SysFreeString, which accepts null, can be called whether or not
        // the provider returned a text.
        BSTR uri = nullptr;
        hr = provider->QueryDeviceDefaultNamespace(&uri);
        // The provider's text may end in a NUL inside its stored length: the URI is what comes before it.
        if (SUCCEEDED(hr) && uri) std::cout << qvp::ToUtf8(std::u16string(uri)) << "\n";
        SysFreeString(uri);
    } else if (what == "devmode-to-ticket") {
        // The printer's default DEVMODE as the core and the plug-in build it (the public part, the core's part,
        // the plug-in's private part), the one the core converts into the ticket.
        std::unique_ptr<qvp::UiPlugIn> plugIn = qvp::UiPlugIn::ForPrinter(handle.get(), &error);
        // Stays empty when the plug-in cannot be opened, which the size test below turns into the
        // failure message, with the reason from error.
        std::vector<BYTE> bytes;
        if (plugIn) bytes = core->DefaultDevmodeWith(plugIn->Object(), handle.get(), name, &error);
        const auto* dm = reinterpret_cast<const DEVMODEW*>(bytes.data());
        // The private part starts after dmSize bytes of public part and the core's extra bytes:
        // with 220 and 1000 of them in a buffer of 1500, the offset is 1220 and 280 bytes are
        // private. The buffer's size is tested before dmSize is read, and 0 marks one too short to
        // hold a DEVMODEW.
        const DWORD privateOffset = bytes.size() >= sizeof(DEVMODEW) ? DWORD(dm->dmSize) + core->CoreExtraSize() : 0;
        // Also refuses a DEVMODE that ends where the private part should begin; past this test the
        // subtraction below cannot wrap around.
        if (!privateOffset || bytes.size() <= privateOffset) {
            std::cerr << "the default DEVMODE of \"" << printer << "\" cannot be made"
                      << (error.empty() ? "" : ": " + error) << "\n";
            return 1;
        }
        // The second pointer and length describe the tail of the same buffer, so bytes has to stay
        // unchanged in size during the call. The provider works on the document in place.
        hr = provider->ConvertDevModeToPrintTicket(DWORD(bytes.size()), reinterpret_cast<PDEVMODEW>(bytes.data()),
                                                   DWORD(bytes.size()) - privateOffset, bytes.data() + privateOffset,
                                                   document.get());
    } else {
        // No print ticket is passed along; the file's document is the capabilities document, and
        // the provider completes it in place.
        hr = provider->CompletePrintCapabilities(nullptr, document.get());
    }
    // One test serves the three operations, since each leaves its result in hr.
    if (FAILED(hr)) {
        std::cerr << "the print-ticket provider refuses the call (" << Hex(hr) << ")\n";
        return 1;
    }
    // Prints the document with the provider's changes; for "namespace" it is null and the URI
    // printed above is the whole output.
    if (document) std::cout << qvp::SaveXmlDocument(document.get());
    return 0;
}

Registration reg({"ticket", "run the printer's print-ticket provider over a print ticket, as the print core does",
                  "usage: qvhost ticket PRINTER devmode-to-ticket|capabilities FILE.xml\n"
                  "       qvhost ticket PRINTER namespace\n"
                  "  The printer's user-interface plug-in makes its print-ticket provider, which is bound to the\n"
                  "  printer and given the core's helper; FILE.xml stands for the document the core generated:\n"
                  "  devmode-to-ticket: a print ticket made from the printer's DEVMODE;\n"
                  "  capabilities: a capabilities document.\n"
                  "  The document is printed as the provider leaves it (under the Unidrv core without the features\n"
                  "  JobNUpAllDocumentsContiguously and JobIsSetByPrintTicket that the root holds directly).\n"
                  "  namespace: the provider's private namespace URI.\n"
                  "  A ticket larger than 16 MiB, one that is not well-formed, nests deeper than 256 elements or\n"
                  "  holds a document type declaration (so no entity is ever read) is refused.\n"
                  "  Exit code 0 on success, 1 on a refusal, 2 on a usage error.\n",
                  Run});

}  // namespace
}  // namespace qvhost
