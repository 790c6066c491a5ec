// The XML document object model of the print-ticket calls over libxml2, and the namespace manager.
#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <atomic>
#include <cctype>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/XmlDocument.h"
#include "win/error.h"
#include "win/objbase.h"

namespace qvp {
namespace {

// Every libxml2 function the model calls, resolved from the library opened by its soname.
#define QV_XML_FUNCTIONS(X) \
    X(xmlInitParser)        \
    X(xmlNewParserCtxt)     \
    X(xmlFreeParserCtxt)    \
    X(xmlCtxtReadMemory)    \
    X(xmlCtxtGetLastError)  \
    X(xmlStopParser)        \
    X(xmlFreeDoc)           \
    X(xmlDocGetRootElement) \
    X(xmlUnlinkNode)        \
    X(xmlFreeNode)          \
    X(xmlDocDumpMemoryEnc)  \
    X(xmlBufferCreate)      \
    X(xmlBufferFree)        \
    X(xmlBufferContent)     \
    X(xmlBufferLength)      \
    X(xmlNodeDump)          \
    X(xmlMemGet)

struct LibXml {
#define QV_XML_POINTER(name) decltype(&::name) name = nullptr;
    QV_XML_FUNCTIONS(QV_XML_POINTER)
#undef QV_XML_POINTER
    xmlFreeFunc release = nullptr;  // the library's own free, for what it allocates
    std::string error;              // why the library cannot be used; empty when it can
};

const LibXml& Xml()
{
    static const LibXml lib = [] {
        LibXml l;
        void* dl = dlopen(QV_XML2_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!dl) {
            const char* why = dlerror();
            l.error = why ? why : QV_XML2_SONAME ": cannot be loaded";
            return l;
        }
#define QV_XML_RESOLVE(name)                                                \
    if (l.error.empty()) {                                                  \
        l.name = reinterpret_cast<decltype(l.name)>(dlsym(dl, #name));      \
        if (!l.name) l.error = std::string(QV_XML2_SONAME ": no ") + #name; \
    }
        QV_XML_FUNCTIONS(QV_XML_RESOLVE)
#undef QV_XML_RESOLVE
        if (!l.error.empty()) return l;
        l.xmlInitParser();
        xmlMallocFunc m = nullptr;
        xmlReallocFunc r = nullptr;
        xmlStrdupFunc s = nullptr;
        if (l.xmlMemGet(&l.release, &m, &r, &s) != 0 || !l.release) l.error = QV_XML2_SONAME ": no allocator";
        return l;
    }();
    return lib;
}

// A private interface id through which the model finds its own node object behind an interface pointer.
constexpr IID kDomNodeSelf = {0x6B0C2E51, 0x0C3D, 0x4B8E, {0x9A, 0x41, 0x1F, 0x6D, 0x2C, 0x88, 0x90, 0x17}};

std::string Text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string(); }

// The qualified name as the document writes it.
std::string QualifiedName(const xmlNode* node)
{
    std::string name = Text(node->name);
    if (node->ns && node->ns->prefix) name = Text(node->ns->prefix) + ":" + name;
    return name;
}

BSTR NewBstr(std::u16string_view text)
{
    return SysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()), UINT(text.size()));
}

std::string FromBstr(BSTR text) { return ToUtf8(std::u16string_view(text, SysStringLen(text))); }

// The document and the nodes taken out of it: each node object holds it, so that a node stays valid as long
// as anyone holds it, removed or not.
struct DocCore {
    explicit DocCore(xmlDocPtr d) : doc(d) {}
    ~DocCore()
    {
        // Removed nodes first: they use the document's name dictionary when they are freed.
        for (xmlNodePtr node : removed) Xml().xmlFreeNode(node);
        Xml().xmlFreeDoc(doc);
    }
    DocCore(const DocCore&) = delete;
    DocCore& operator=(const DocCore&) = delete;

    xmlDocPtr doc;
    std::vector<xmlNodePtr> removed;
};

class DomNode;

// Every element below root in document order, walked without recursion (documents are nested at most 256
// deep, but the walk needs no stack at all).
std::vector<xmlNodePtr> ElementsBelow(xmlNodePtr root, const std::string& name)
{
    std::vector<xmlNodePtr> found;
    const bool all = name == "*";
    xmlNodePtr node = root->children;
    while (node) {
        if (node->type == XML_ELEMENT_NODE && (all || QualifiedName(node) == name)) found.push_back(node);
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node && node != root && !node->next) node = node->parent;
        if (!node || node == root) break;
        node = node->next;
    }
    return found;
}

class NodeList final : public IXMLDOMNodeList {
public:
    NodeList(std::shared_ptr<DocCore> core, std::vector<xmlNodePtr> nodes)
        : core_(std::move(core)), nodes_(std::move(nodes))
    {
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IXMLDOMNodeList) return E_NOINTERFACE;
        *ppv = static_cast<IXMLDOMNodeList*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override
    {
        if (!length) return E_POINTER;
        *length = LONG(nodes_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** item) override;

private:
    ~NodeList() = default;
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<DocCore> core_;
    std::vector<xmlNodePtr> nodes_;
};

// One node object for an element or for the document itself; it offers the element's or the document's
// interfaces accordingly.
class DomNode final : public IXMLDOMDocument2, public IXMLDOMElement {
public:
    DomNode(std::shared_ptr<DocCore> core, xmlNodePtr node) : core_(std::move(core)), node_(node) {}

    bool IsDocument() const { return node_->type == XML_DOCUMENT_NODE; }
    xmlNodePtr Node() const { return node_; }
    const std::shared_ptr<DocCore>& Core() const { return core_; }

    static DomNode* From(IUnknown* unknown)
    {
        void* self = nullptr;
        if (!unknown || FAILED(unknown->QueryInterface(kDomNodeSelf, &self))) return nullptr;
        // The private id hands out the object without a reference.
        return static_cast<DomNode*>(self);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == kDomNodeSelf) {
            *ppv = this;
            return S_OK;
        }
        if (IsDocument()) {
            if (riid == IID_IUnknown || riid == IID_IXMLDOMNode || riid == IID_IXMLDOMDocument ||
                riid == IID_IXMLDOMDocument2)
                *ppv = static_cast<IXMLDOMDocument2*>(this);
        } else if (riid == IID_IUnknown || riid == IID_IXMLDOMNode || riid == IID_IXMLDOMElement) {
            *ppv = static_cast<IXMLDOMElement*>(this);
        }
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = NewBstr(IsDocument() ? u"#document" : ToUtf16(QualifiedName(node_)));
        return *name ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) override
    {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        xmlNodePtr up = node_->parent;
        if (!up || (up->type != XML_ELEMENT_NODE && up->type != XML_DOCUMENT_NODE)) return S_FALSE;
        return Wrap(up, parent);
    }

    HRESULT STDMETHODCALLTYPE removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override
    {
        if (removed) *removed = nullptr;
        DomNode* other = From(child);
        if (!other || other->core_ != core_ || other->node_->parent != node_) return E_INVALIDARG;
        Xml().xmlUnlinkNode(other->node_);
        core_->removed.push_back(other->node_);
        if (removed) {
            other->AddRef();
            *removed = other->IsDocument() ? static_cast<IXMLDOMNode*>(static_cast<IXMLDOMDocument2*>(other))
                                           : static_cast<IXMLDOMNode*>(static_cast<IXMLDOMElement*>(other));
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_xml(BSTR* xml) override
    {
        if (!xml) return E_POINTER;
        *xml = NewBstr(ToUtf16(Serialise()));
        return *xml ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, BSTR* value) override
    {
        if (!value) return E_POINTER;
        *value = nullptr;
        if (!name) return E_INVALIDARG;
        const std::string wanted = FromBstr(name);
        for (xmlAttrPtr attr = node_->properties; attr; attr = attr->next) {
            std::string qualified = Text(attr->name);
            if (attr->ns && attr->ns->prefix) qualified = Text(attr->ns->prefix) + ":" + qualified;
            if (qualified != wanted) continue;
            // Without a DTD an attribute's value is text alone (the predefined entities are replaced).
            std::string text;
            for (xmlNodePtr part = attr->children; part; part = part->next)
                if (part->type == XML_TEXT_NODE) text += Text(part->content);
            *value = NewBstr(ToUtf16(text));
            return *value ? S_OK : E_OUTOFMEMORY;
        }
        return S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE getElementsByTagName(BSTR name, IXMLDOMNodeList** list) override
    {
        if (!list) return E_POINTER;
        *list = nullptr;
        if (!name) return E_INVALIDARG;
        auto* made = new (std::nothrow) NodeList(core_, ElementsBelow(node_, FromBstr(name)));
        if (!made) return E_OUTOFMEMORY;
        *list = made;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** element) override
    {
        if (!element) return E_POINTER;
        *element = nullptr;
        xmlNodePtr root = Xml().xmlDocGetRootElement(core_->doc);
        if (!root) return S_FALSE;
        auto* made = new (std::nothrow) DomNode(core_, root);
        if (!made) return E_OUTOFMEMORY;
        *element = made;
        return S_OK;
    }

    std::string Serialise() const
    {
        const LibXml& lib = Xml();
        std::string out;
        if (IsDocument()) {
            xmlChar* memory = nullptr;
            int size = 0;
            lib.xmlDocDumpMemoryEnc(core_->doc, &memory, &size, "UTF-8");
            if (memory) {
                out.assign(reinterpret_cast<const char*>(memory), size_t(size));
                lib.release(memory);
            }
            return out;
        }
        xmlBufferPtr buffer = lib.xmlBufferCreate();
        if (!buffer) return out;
        if (lib.xmlNodeDump(buffer, core_->doc, node_, 0, 0) >= 0)
            out.assign(reinterpret_cast<const char*>(lib.xmlBufferContent(buffer)),
                       size_t(lib.xmlBufferLength(buffer)));
        lib.xmlBufferFree(buffer);
        return out;
    }

    // A new node object (one reference, the caller's) for another node of the same document.
    HRESULT Wrap(xmlNodePtr node, IXMLDOMNode** out) const
    {
        auto* made = new (std::nothrow) DomNode(core_, node);
        if (!made) return E_OUTOFMEMORY;
        *out = made->IsDocument() ? static_cast<IXMLDOMNode*>(static_cast<IXMLDOMDocument2*>(made))
                                  : static_cast<IXMLDOMNode*>(static_cast<IXMLDOMElement*>(made));
        return S_OK;
    }

private:
    ~DomNode() = default;
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<DocCore> core_;
    xmlNodePtr node_;
};

HRESULT NodeList::get_item(LONG index, IXMLDOMNode** item)
{
    if (!item) return E_POINTER;
    *item = nullptr;
    if (index < 0 || size_t(index) >= nodes_.size()) return S_FALSE;
    auto* made = new (std::nothrow) DomNode(core_, nodes_[size_t(index)]);
    if (!made) return E_OUTOFMEMORY;
    *item = static_cast<IXMLDOMElement*>(made);
    return S_OK;
}

class NamespaceManager final : public IMXNamespaceManager {
public:
    NamespaceManager() { contexts_.push_back({{u"xml", u"http://www.w3.org/XML/1998/namespace"}}); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IMXNamespaceManager) return E_NOINTERFACE;
        *ppv = static_cast<IMXNamespaceManager*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE pushNodeContext(IXMLDOMNode* node, VARIANT_BOOL deep) override
    {
        DomNode* own = DomNode::From(node);
        if (!own) return E_INVALIDARG;
        Context context;
        for (xmlNodePtr n = own->Node(); n; n = deep ? n->parent : nullptr) {
            if (n->type != XML_ELEMENT_NODE) continue;
            for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
                context.push_back({ToUtf16(Text(ns->prefix)), ToUtf16(Text(ns->href))});
        }
        contexts_.push_back(std::move(context));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE popContext() override
    {
        if (contexts_.size() < 2) return E_FAIL;
        contexts_.pop_back();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE getPrefix(const WCHAR* namespaceUri, LONG index, WCHAR* prefix, int* cchPrefix) override
    {
        if (!namespaceUri || !cchPrefix || index < 0) return E_INVALIDARG;
        const std::u16string uri(namespaceUri);
        // A prefix declared nearer hides the same prefix declared further out.
        std::vector<std::u16string> seen;
        for (auto context = contexts_.rbegin(); context != contexts_.rend(); ++context) {
            for (const auto& [declared, href] : *context) {
                bool hidden = false;
                for (const auto& s : seen) hidden = hidden || s == declared;
                if (hidden) continue;
                seen.push_back(declared);
                if (href != uri || index-- > 0) continue;
                if (prefix) {
                    if (*cchPrefix < 0 || size_t(*cchPrefix) <= declared.size()) return E_INVALIDARG;
                    std::copy(declared.begin(), declared.end(), prefix);
                    prefix[declared.size()] = 0;
                }
                *cchPrefix = int(declared.size());
                return S_OK;
            }
        }
        return E_FAIL;
    }

private:
    ~NamespaceManager() = default;
    using Context = std::vector<std::pair<std::u16string, std::u16string>>;
    std::atomic<ULONG> refs_{1};
    std::vector<Context> contexts_;
};

// What the parser's document type hook needs to stop it and say why: one read at a time per thread.
struct ReadState {
    xmlParserCtxtPtr context = nullptr;
    bool doctype = false;
};
thread_local ReadState* tReading = nullptr;

// Called when the parser meets <!DOCTYPE, before it reads the internal subset or anything the declaration
// names: no entity declaration is ever seen, so none can be expanded or loaded.
void RefuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    if (tReading) tReading->doctype = true;
    Xml().xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// The most attributes (namespace declarations included) one element may have. The library compares each
// attribute of an element with all those before it, so an element with hundreds of thousands of them would keep
// one read busy for minutes; print tickets carry a handful.
constexpr size_t kMaxAttributesPerElement = 256;

// Counts the attributes of every start tag in a text whose markup characters are ASCII (UTF-8 or an 8-bit code
// page): the '=' signs outside quoted values, skipping comments, character data sections and processing
// instructions. Linear in the text; malformed markup is left to the parser. False with the reason when an element
// has too many.
bool CheckAttributeCounts(std::string_view text, std::string* error)
{
    size_t at = 0;
    auto skipPast = [&](std::string_view end) {
        const size_t found = text.find(end, at);
        at = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        if (rest.substr(0, 4) == "<!--") {
            at += 4;
            skipPast("-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            at += 9;
            skipPast("]]>");
        } else if (rest.substr(0, 2) == "<?") {
            at += 2;
            skipPast("?>");
        } else if (rest.substr(0, 2) == "<!" || rest.substr(0, 2) == "</") {
            at += 2;
            skipPast(">");
        } else {
            size_t attributes = 0;
            for (++at; at < text.size() && text[at] != '>'; ++at) {
                const char c = text[at];
                if (c == '"' || c == '\'') {
                    const size_t close = text.find(c, at + 1);
                    at = close == std::string_view::npos ? text.size() - 1 : close;
                } else if (c == '=' && ++attributes > kMaxAttributesPerElement) {
                    *error = "an element has more than " + std::to_string(kMaxAttributesPerElement) + " attributes";
                    return false;
                }
            }
        }
    }
    return true;
}

// The encoding the XML declaration names, in lower case; empty without one.
std::string DeclaredEncoding(std::string_view text)
{
    if (text.substr(0, 5) != "<?xml") return {};
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) return {};
    const size_t open = declaration.find_first_of("\"'", key);
    if (open == std::string_view::npos) return {};
    const size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos) return {};
    std::string name(declaration.substr(open + 1, close - open - 1));
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The text the parser reads, in UTF-8 or in an 8-bit code page whose markup is ASCII, so that the attribute count
// above sees what the parser will see. UTF-16 (by its byte order mark, or by "<" as its first character) is
// converted to UTF-8 here; *forceUtf8 tells the parser to read UTF-8 whatever the declaration says. Encodings
// that could hide markup from the count (UTF-7, EBCDIC …) are refused.
bool PrepareText(const unsigned char* bytes, size_t size, std::string* text, bool* forceUtf8, std::string* error)
{
    const bool le = size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == '<' && bytes[1] == 0));
    const bool be = size >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0 && bytes[1] == '<'));
    if (le || be) {
        if (size % 2) {
            *error = "a UTF-16 document of an odd number of bytes";
            return false;
        }
        std::u16string units(size / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = le ? char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8)
                          : char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        if (!units.empty() && units[0] == 0xFEFF) units.erase(0, 1);
        *text = ToUtf8(units);
        *forceUtf8 = true;
        return true;
    }
    text->assign(reinterpret_cast<const char*>(bytes), size);
    if (text->size() >= 3 && text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
    const std::string encoding = DeclaredEncoding(*text);
    *forceUtf8 = encoding.empty() || encoding == "utf-8" || encoding == "utf8";
    if (*forceUtf8 || encoding == "us-ascii" || encoding == "iso-8859-1" || encoding == "windows-1252") return true;
    *error = "the encoding \"" + encoding + "\" is not taken (UTF-8, UTF-16, US-ASCII, ISO-8859-1 or windows-1252)";
    return false;
}

}  // namespace

IXMLDOMDocument2* LoadXmlDocument(const void* bytes, size_t size, std::string* error)
{
    auto fail = [&](const std::string& why) -> IXMLDOMDocument2* {
        if (error) *error = why;
        return nullptr;
    };
    if (!bytes && size) return fail("no document");
    if (size > kMaxXmlDocumentBytes)
        return fail("the document has " + std::to_string(size) + " bytes, more than the " +
                    std::to_string(kMaxXmlDocumentBytes) + " taken");
    std::string text;
    bool forceUtf8 = false;
    std::string why;
    if (!PrepareText(static_cast<const unsigned char*>(bytes ? bytes : ""), size, &text, &forceUtf8, &why) ||
        !CheckAttributeCounts(text, &why))
        return fail(why);
    if (text.size() > size_t(std::numeric_limits<int>::max())) return fail("the document is too large");
    const LibXml& lib = Xml();
    if (!lib.error.empty()) return fail("the XML library cannot be used: " + lib.error);

    ReadState state;
    state.context = lib.xmlNewParserCtxt();
    if (!state.context) return fail("out of memory");
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> owner(state.context, [](xmlParserCtxtPtr c) {
        Xml().xmlFreeParserCtxt(c);
    });
    state.context->sax->internalSubset = RefuseDoctype;
    // No network, no entity replacement, no DTD loading, and the library's depth and size limits in force (no
    // XML_PARSE_HUGE); messages are taken from the context instead of being printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                        (forceUtf8 ? XML_PARSE_IGNORE_ENC : 0);
    tReading = &state;
    xmlDocPtr doc = lib.xmlCtxtReadMemory(state.context, text.data(), int(text.size()), nullptr,
                                          forceUtf8 ? "UTF-8" : nullptr, options);
    tReading = nullptr;
    if (state.doctype) {
        if (doc) lib.xmlFreeDoc(doc);
        return fail("a document type declaration is refused (no DTD or entity is read)");
    }
    if (!doc) {
        const xmlError* e = lib.xmlCtxtGetLastError(state.context);
        std::string why = e && e->message ? e->message : "not well-formed";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        return fail(e && e->line > 0 ? "line " + std::to_string(e->line) + ": " + why : why);
    }
    auto core = std::make_shared<DocCore>(doc);
    auto* made = new (std::nothrow) DomNode(core, reinterpret_cast<xmlNodePtr>(doc));
    if (!made) return fail("out of memory");
    if (error) error->clear();
    return made;
}

std::string SaveXmlDocument(IXMLDOMDocument2* document)
{
    DomNode* own = DomNode::From(document);
    return own && own->IsDocument() ? own->Serialise() : std::string();
}

HRESULT CreateXmlObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_MXNamespaceManager60) return REGDB_E_CLASSNOTREG;
    auto* made = new (std::nothrow) NamespaceManager;
    if (!made) return E_OUTOFMEMORY;
    const HRESULT hr = made->QueryInterface(riid, ppv);
    made->Release();
    return hr;
}

}  // namespace qvp
