// The XML document object model that the printer-driver core hands to print-ticket providers, and the namespace
// manager a provider makes through the core helper. Differs: the interfaces carry only the operations this
// system calls, in this order, and no IDispatch; getAttribute answers a BSTR instead of a VARIANT, and
// getElementsByTagName answers the elements found when it is called (Windows' list follows later changes).
// Documents come from qvp::LoadXmlDocument (qvplatform/XmlDocument.h); they never read a document type
// declaration or an external entity.
//
// Every out pointer is null on failure; every BSTR answered belongs to the caller (SysFreeString).
#pragma once

#include "win/oleauto.h"
#include "win/types.h"

struct IXMLDOMNode : public IUnknown {
    // The qualified name as written: "prefix:local" or "local".
    virtual HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) = 0;
    // The parent node; S_FALSE and null for the document and for a node that was removed.
    virtual HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) = 0;
    // Takes a direct child out of the tree; *removed (when asked) is the child. E_INVALIDARG for a node that is
    // not a direct child of this one, and nothing changes.
    virtual HRESULT STDMETHODCALLTYPE removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) = 0;
    // The node and everything below it as XML text.
    virtual HRESULT STDMETHODCALLTYPE get_xml(BSTR* xml) = 0;
};

struct IXMLDOMNodeList : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
    // The element at index; S_FALSE and null past the end.
    virtual HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** item) = 0;
};

struct IXMLDOMElement : public IXMLDOMNode {
    // The text of the attribute of that qualified name; S_FALSE and null when the element has none.
    virtual HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, BSTR* value) = 0;
    // Every element below this one (not itself) whose qualified name is name ("*" for all), in document order.
    virtual HRESULT STDMETHODCALLTYPE getElementsByTagName(BSTR name, IXMLDOMNodeList** list) = 0;
};

struct IXMLDOMDocument : public IXMLDOMNode {
    // The root element; S_FALSE and null for a document without one.
    virtual HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** element) = 0;
    // Every element of the document whose qualified name is name ("*" for all), in document order.
    virtual HRESULT STDMETHODCALLTYPE getElementsByTagName(BSTR name, IXMLDOMNodeList** list) = 0;
};

struct IXMLDOMDocument2 : public IXMLDOMDocument {};

// The namespace declarations in scope, as a stack of contexts.
struct IMXNamespaceManager : public IUnknown {
    // A new context holding the declarations of node and, with deep, those of its ancestors (nearer ones
    // first). E_INVALIDARG for a node that is not one of this platform's.
    virtual HRESULT STDMETHODCALLTYPE pushNodeContext(IXMLDOMNode* node, VARIANT_BOOL deep) = 0;
    // Drops the newest context; E_FAIL when only the base context (the "xml" prefix) is left.
    virtual HRESULT STDMETHODCALLTYPE popContext() = 0;
    // The index-th prefix (0 the innermost) declared in scope for the namespace URI, "" for a default
    // namespace. *cchPrefix is the buffer's size in characters on entry and the prefix's length on return; a
    // null buffer asks only the length. E_FAIL when no such prefix is declared, E_INVALIDARG for a null URI or
    // length or a buffer without room for the prefix and its NUL.
    virtual HRESULT STDMETHODCALLTYPE getPrefix(const WCHAR* namespaceUri, LONG index, WCHAR* prefix,
                                                int* cchPrefix) = 0;
};

inline constexpr IID IID_IXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr IID IID_IXMLDOMDocument = {0x2933BF81,
                                            0x7B36,
                                            0x11D2,
                                            {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr IID IID_IXMLDOMNodeList = {0x2933BF82,
                                            0x7B36,
                                            0x11D2,
                                            {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr IID IID_IXMLDOMElement = {0x2933BF86,
                                           0x7B36,
                                           0x11D2,
                                           {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr IID IID_IXMLDOMDocument2 = {0x2933BF95,
                                             0x7B36,
                                             0x11D2,
                                             {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr IID IID_IMXNamespaceManager = {0xC90352F6,
                                                0x643C,
                                                0x4FBC,
                                                {0xBB, 0x23, 0xE9, 0x96, 0xEB, 0x2D, 0x51, 0xFD}};
// The namespace manager's class of the XML library's version 6.
inline constexpr CLSID CLSID_MXNamespaceManager60 = {0x88D96A11,
                                                     0xF192,
                                                     0x11D4,
                                                     {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
