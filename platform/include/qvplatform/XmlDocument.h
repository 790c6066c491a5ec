// XML documents for the print-ticket calls (win/msxml.h), read with libxml2, which the platform opens by its
// soname on the first document instead of linking it (it would load its own dependencies into every program).
//
// Documents are outside input (print tickets from applications). A document is refused when it is larger than
// kMaxXmlDocumentBytes, is not well-formed, nests elements deeper than the library's limit (256), gives one
// element more than 256 attributes (namespace declarations included: the library's check of an element's
// attributes takes time in the square of their number), is in an encoding other than UTF-8, UTF-16, US-ASCII,
// ISO-8859-1 or windows-1252, or holds a document type declaration: no DTD is read, so no entity can be declared,
// expanded or fetched, and nothing is ever loaded from the network or from a file.
#pragma once

#include <cstddef>
#include <string>

#include "win/msxml.h"

namespace qvp {

inline constexpr size_t kMaxXmlDocumentBytes = 16u << 20;

// A new document read from size bytes of XML (UTF-8 unless its declaration names another encoding), with one
// reference for the caller. Null with the reason ("line 3: …") in *error when it is refused.
QVPLATFORM_API IXMLDOMDocument2* LoadXmlDocument(const void* bytes, size_t size, std::string* error);
// The document as UTF-8 XML text with its declaration. Empty for a node that is not one of this platform's.
QVPLATFORM_API std::string SaveXmlDocument(IXMLDOMDocument2* document);
// A new object of the XML library's classes that this platform offers: the namespace manager
// (CLSID_MXNamespaceManager60 for IID_IMXNamespaceManager or IUnknown). REGDB_E_CLASSNOTREG for another class,
// E_NOINTERFACE for another interface, E_POINTER without ppv.
QVPLATFORM_API HRESULT CreateXmlObject(REFCLSID rclsid, REFIID riid, void** ppv);

}  // namespace qvp
