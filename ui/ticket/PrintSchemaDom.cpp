/*
 * Takes features out of a print-ticket or capabilities document. A CPrintSchemaDocument is first
 * bound to the document by Init or InitWith, which gather the root element and a namespace
 * manager; until one succeeds, QualifiedName refuses. CPrintSchemaTicket then borrows that object,
 * asks it for the prefixed names and searches the elements below the root for them. The two free
 * functions at the end chain these steps on a stack object and drop every failure, so their
 * callers cannot tell a removal from none.
 */
#include "ui/ticket/PrintSchemaDom.h"

#include <string_view>

#include <vector>

#include "ui/ticket/TicketNamespace.h"
#include "win/objbase.h"

namespace Qvui {
namespace {

// A BSTR for a call's argument, freed with the holder.
class ArgBstr {
public:
    // The length is passed along, so the copy does not stop at an embedded NUL. A failed
    // allocation leaves the holder null, which RemoveFeature tests before using it.
    explicit ArgBstr(const std::u16string& text)
        : text_(SysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()), UINT(text.size())))
    {
    }
    ~ArgBstr() { SysFreeString(text_); }
    // A copied holder would free the same string a second time.
    ArgBstr(const ArgBstr&) = delete;
    ArgBstr& operator=(const ArgBstr&) = delete;
    BSTR get() const { return text_; }

private:
    BSTR text_;
};

// The keyword feature first, then the private one; each ends on its own when its name cannot be qualified.
void RemoveBoth(CPrintSchemaDocument& dom)
{
    CPrintSchemaTicket ticket(dom);
    ticket.RemoveFeature(kPrintSchemaKeywords, u"JobNUpAllDocumentsContiguously");
    ticket.RemoveFeature(kPrivateTicketNamespace, u"JobIsSetByPrintTicket");
}

}  // namespace

HRESULT CPrintSchemaDocument::Init(IXMLDOMDocument2* document, IPrintCoreHelper* helper)
{
    if (!document || !helper) return E_INVALIDARG;
    qvp::ComPtr<IMXNamespaceManager> manager;
    const HRESULT hr = helper->CreateInstanceOfMSXMLObject(CLSID_MXNamespaceManager60, nullptr, 0,
                                                           IID_IMXNamespaceManager, manager.PutVoid());
    if (FAILED(hr)) return hr;
    // A success code without an object counts as a failure, so InitWith is reached only with a
    // real manager.
    if (!manager) return E_FAIL;
    return InitWith(document, manager.get());
}

HRESULT CPrintSchemaDocument::InitWith(IXMLDOMDocument2* document, IMXNamespaceManager* manager)
{
    if (!document || !manager) return E_INVALIDARG;
    qvp::ComPtr<IXMLDOMElement> root;
    const HRESULT hr = document->get_documentElement(root.Put());
    if (FAILED(hr)) return hr;
    if (!root) return E_FAIL;
    // The members are set only once the root is in hand, so a failed call leaves an earlier
    // binding as it was.
    document_ = qvp::ComPtr<IXMLDOMDocument2>(document);
    manager_ = qvp::ComPtr<IMXNamespaceManager>(manager);
    root_ = std::move(root);
    return S_OK;
}

HRESULT CPrintSchemaDocument::QualifiedName(const WCHAR* namespaceUri, const WCHAR* name, std::u16string* qualified)
{
    if (!root_ || !manager_ || !namespaceUri || !name || !qualified) return E_INVALIDARG;
    // The prefix in scope at the root, the root's own declarations included; the context is given back whatever
    // the lookup answered.
    HRESULT hr = manager_->pushNodeContext(root_.get(), VARIANT_TRUE);
    if (FAILED(hr)) return hr;
    int length = 0;
    std::vector<WCHAR> prefix;
    // The first call, without a buffer, asks for the length only; the second fetches the text. For
    // "psk" the length is 3 and the zeroed buffer holds 4 units, leaving space for the terminator.
    hr = manager_->getPrefix(namespaceUri, 0, nullptr, &length);
    if (SUCCEEDED(hr)) {
        prefix.assign(size_t(length) + 1, 0);
        int room = length + 1;
        hr = manager_->getPrefix(namespaceUri, 0, prefix.data(), &room);
    }
    manager_->popContext();
    // This return must precede the look at prefix[0]: after a failed first lookup the vector is
    // still empty.
    if (FAILED(hr)) return hr;
    *qualified = prefix[0] ? std::u16string(prefix.data()) + u":" + name : std::u16string(name);
    return S_OK;
}

HRESULT CPrintSchemaTicket::RemoveFeature(const WCHAR* namespaceUri, const WCHAR* name)
{
    std::u16string featureName;
    HRESULT hr = document_.QualifiedName(namespaceUri, name, &featureName);
    if (FAILED(hr)) return hr;
    std::u16string elementName;
    hr = document_.QualifiedName(kPrintSchemaFramework, u"Feature", &elementName);
    if (FAILED(hr)) return hr;

    IXMLDOMElement* root = document_.Root();
    const ArgBstr tag(elementName);
    const ArgBstr attribute(u"name");
    if (!tag.get() || !attribute.get()) return E_OUTOFMEMORY;
    qvp::ComPtr<IXMLDOMNodeList> list;
    hr = root->getElementsByTagName(tag.get(), list.Put());
    if (FAILED(hr) || !list) return FAILED(hr) ? hr : E_FAIL;
    // A failed get_length leaves 0, so the loop is skipped and the answer is S_FALSE.
    LONG count = 0;
    list->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
        qvp::ComPtr<IXMLDOMNode> item;
        if (list->get_item(i, item.Put()) != S_OK || !item) continue;
        qvp::ComPtr<IXMLDOMElement> element;
        if (FAILED(item->QueryInterface(IID_IXMLDOMElement, element.PutVoid()))) continue;
        BSTR value = nullptr;
        // The attribute is compared as plain text, prefix and case included, which is why the name
        // was qualified from the document's own declarations.
        const bool match = element->getAttribute(attribute.get(), &value) == S_OK && value &&
                           std::u16string_view(value, SysStringLen(value)) == featureName;
        SysFreeString(value);
        if (!match) continue;
        // Only the first match counts; the root takes out only its own children.
        qvp::ComPtr<IXMLDOMNode> removed;
        // Returning here also means that the index is not used again after the removal has changed
        // the document.
        return SUCCEEDED(root->removeChild(item.get(), removed.Put())) ? S_OK : S_FALSE;
    }
    return S_FALSE;
}

// A null helper is allowed: Init refuses it and the document stays as it is.
void RemoveCoreFeatures(IXMLDOMDocument2* document, IPrintCoreHelper* helper)
{
    CPrintSchemaDocument dom;
    if (SUCCEEDED(dom.Init(document, helper))) RemoveBoth(dom);
}

void RemoveCoreFeaturesWith(IXMLDOMDocument2* document, IMXNamespaceManager* manager)
{
    CPrintSchemaDocument dom;
    if (SUCCEEDED(dom.InitWith(document, manager))) RemoveBoth(dom);
}

}  // namespace Qvui
