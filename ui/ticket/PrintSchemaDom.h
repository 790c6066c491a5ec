// A small helper layer over one print-ticket document (a print ticket or a capabilities document) for the
// print-ticket provider: qualified names from the namespaces the root element declares, and the removal of a
// feature that the root holds directly.
#pragma once

#include <string>

#include "qvplatform/Scoped.h"
#include "win/msxml.h"
#include "win/printcore.h"

namespace Qvui {

// The document, its root element and a namespace manager.
class CPrintSchemaDocument {
public:
    // Takes the document's root element and makes the namespace manager through the core helper's
    // CreateInstanceOfMSXMLObject. E_INVALIDARG without document or helper; the helper's or the document's
    // failure otherwise (E_FAIL for a document without root).
    HRESULT Init(IXMLDOMDocument2* document, IPrintCoreHelper* helper);
    // The same with a namespace manager the caller made.
    HRESULT InitWith(IXMLDOMDocument2* document, IMXNamespaceManager* manager);

    // The name as the root element's declarations qualify it: "prefix:name", or the bare name when the namespace
    // is the default one. E_FAIL (and nothing in *qualified) when the root declares no prefix for the namespace.
    HRESULT QualifiedName(const WCHAR* namespaceUri, const WCHAR* name, std::u16string* qualified);

    IXMLDOMElement* Root() const { return root_.get(); }

private:
    qvp::ComPtr<IXMLDOMDocument2> document_;
    qvp::ComPtr<IXMLDOMElement> root_;
    qvp::ComPtr<IMXNamespaceManager> manager_;
};

// The document as the provider asks it to change.
class CPrintSchemaTicket {
public:
    explicit CPrintSchemaTicket(CPrintSchemaDocument& document) : document_(document) {}

    // Removes the first "psf:Feature" element below the root whose "name" attribute is the feature's qualified
    // name, when it is a direct child of the root (a nested one stays). S_OK when it was removed, S_FALSE when
    // nothing was, a failure when a name could not be qualified or the document refused.
    HRESULT RemoveFeature(const WCHAR* namespaceUri, const WCHAR* name);

private:
    CPrintSchemaDocument& document_;
};

// The features the provider takes out of the documents that the Unidrv core generates: the keyword feature
// "JobNUpAllDocumentsContiguously", then the private feature "JobIsSetByPrintTicket". Nothing is removed when the
// helper cannot make a namespace manager or the document has no root.
void RemoveCoreFeatures(IXMLDOMDocument2* document, IPrintCoreHelper* helper);
void RemoveCoreFeaturesWith(IXMLDOMDocument2* document, IMXNamespaceManager* manager);

}  // namespace Qvui
