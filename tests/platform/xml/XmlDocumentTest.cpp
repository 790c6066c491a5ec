// The XML documents of the print-ticket calls: what is refused, the tree operations, the namespace manager, and
// the automation strings they answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "qvplatform/Scoped.h"
#include "qvplatform/XmlDocument.h"
#include "win/objbase.h"
#include "win/oleauto.h"

namespace {

// Returns an empty pointer when the document is refused, so callers test the pointer itself; a
// caller that passes no error string has the reason dropped into a local one.
qvp::ComPtr<IXMLDOMDocument2> XmlLoadText(const std::string& text, std::string* error = nullptr)
{
    std::string ignored;
    qvp::ComPtr<IXMLDOMDocument2> document;
    // The length travels with the pointer because the UTF-16 inputs below hold zero bytes that
    // would end a C string.
    document.Attach(qvp::LoadXmlDocument(text.data(), text.size(), error ? error : &ignored));
    return document;
}

// Copies by the stored length, so embedded zeros survive, and then frees the argument: a caller
// must not use its BSTR afterwards. Null comes back as an empty string, which is why tests that
// care about null compare the pointer itself.
std::u16string XmlTakeBstr(BSTR text)
{
    std::u16string out(text ? std::u16string(text, SysStringLen(text)) : std::u16string());
    SysFreeString(text);
    return out;
}

// A BSTR argument that frees itself.
struct XmlArg {
    explicit XmlArg(const char16_t* text) : bstr(SysAllocString(text)) {}
    ~XmlArg() { SysFreeString(bstr); }
    // A copy would hold the same BSTR, and the two destructors would free it twice.
    XmlArg(const XmlArg&) = delete;
    XmlArg& operator=(const XmlArg&) = delete;
    BSTR bstr;
};

TEST(XmlDocument, HostileOrBrokenDocumentsAreRefusedWithAReason)
{
    // A file an external entity would name: its text must never reach the document or the message.
    const std::string secretPath = testing::TempDir() + "/xml-secret.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any document refers to the file.
    std::ofstream(secretPath) << "SECRET-MARKER";
    std::string laughs = "<!DOCTYPE t [<!ENTITY a \"aaaaaaaaaa\">";
    // Builds entities b to l, each naming the one before it ten times. With ten characters in a
    // and eleven further levels, expanding &l; would give 10^12 characters from a few hundred
    // bytes of input.
    for (int i = 1; i < 12; ++i) {
        const std::string me(1, char('a' + i)), prev(1, char('a' + i - 1));
        laughs += "<!ENTITY " + me + " \"&" + prev + ";&" + prev + ";&" + prev + ";&" + prev + ";&" + prev + ";&" +
                  prev + ";&" + prev + ";&" + prev + ";&" + prev + ";&" + prev + ";\">";
    }
    laughs += "]><t>&l;</t>";
    std::string deep;
    // The tags are balanced, so depth alone can refuse this text; 300 here and 200 in the accepted
    // document at the end lie on either side of the limit.
    for (int i = 0; i < 300; ++i) deep += "<e>";
    for (int i = 0; i < 300; ++i) deep += "</e>";

    const struct {
        const char* what;
        std::string text;
        // An empty reason is found in every message, so the row for the empty document checks only
        // that it is refused.
        const char* reason;  // part of the message
    } cases[] = {
        {"nested entity expansion", laughs, "document type declaration"},
        {"external entity from a file", "<!DOCTYPE t [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><t>&x;</t>",
         "document type declaration"},
        {"external DTD from the network", "<!DOCTYPE t SYSTEM \"http://127.0.0.1:9/t.dtd\"><t/>",
         "document type declaration"},
        {"parameter entity", "<!DOCTYPE t [<!ENTITY % p SYSTEM \"file://" + secretPath + "\"> %p;]><t/>",
         "document type declaration"},
        {"undeclared entity", "<t>&x;</t>", "line 1"},
        {"nesting past the library's limit", deep, "depth"},
        {"not well-formed", "<t><u></t>", "line 1"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(XmlLoadText(c.text, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find("SECRET-MARKER"), std::string::npos) << c.what;
    }
    std::remove(secretPath.c_str());

    // Nesting within the limit is read.
    std::string fine;
    for (int i = 0; i < 200; ++i) fine += "<e>";
    for (int i = 0; i < 200; ++i) fine += "</e>";
    EXPECT_TRUE(XmlLoadText(fine));
}

TEST(XmlDocument, ElementsWithTooManyAttributesAndUncountableEncodingsAreRefused)
{
    // Numbers the names (a0, a1 and so on) because a repeated attribute name would make the
    // element malformed and hide the count being tested.
    auto attributes = [](int count, const std::string& prefix) {
        std::string text = "<t";
        for (int i = 0; i < count; ++i) text += " " + prefix + std::to_string(i) + "=\"\"";
        return text + "/>";
    };
    std::string error;
    // 256 attributes are the last accepted count and 257 the first refused. The wrapping r element
    // shows that nested elements are counted too, not just the root.
    EXPECT_TRUE(XmlLoadText("<r>" + attributes(256, "a") + "</r>", &error)) << error;
    EXPECT_FALSE(XmlLoadText("<r>" + attributes(257, "a") + "</r>", &error));
    EXPECT_NE(error.find("more than 256 attributes"), std::string::npos) << error;
    // Namespace declarations count as attributes; '=' inside values, comments and text does not.
    EXPECT_FALSE(XmlLoadText(attributes(300, "xmlns:n"), &error));
    // A thousand equals signs in each place go far past 256, so counting them anywhere but in real
    // attributes would refuse this document. The CDATA section also holds "<x", which looks like
    // the start of a tag.
    const std::string many(1000, '=');
    EXPECT_TRUE(XmlLoadText("<r a='" + many + "' b=\"" + many + "\"><!--" + many + "-->" + many + "<?p " + many +
                                "?><![CDATA[<x " + many + ">]]></r>",
                            &error))
        << error;

    // UTF-16 either way round, with or without its mark, and 8-bit code pages whose markup is ASCII are read.
    const std::u16string utf16 = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\u00E9\"/>";
    std::string le, be;
    for (char16_t c : utf16) {
        // The low byte goes first for little-endian and the high byte first for big-endian. The
        // mark U+FEFF fills the first two bytes of each string, so substr(2) below leaves the same
        // text without it.
        le += char(c & 0xFF), le += char(c >> 8);
        be += char(c >> 8), be += char(c & 0xFF);
    }
    for (const std::string& text : {le, be, le.substr(2), be.substr(2)}) {
        auto document = XmlLoadText(text, &error);
        ASSERT_TRUE(document) << error;
        // Saving writes UTF-8, where U+00E9 is the two bytes C3 A9; finding them proves that the
        // byte order was read correctly, not merely that the parse succeeded.
        EXPECT_NE(qvp::SaveXmlDocument(document.get()).find("a=\"\xC3\xA9\""), std::string::npos);
    }
    // A lone E9 byte before the quote is invalid in UTF-8, so this passes only if the declared
    // encoding is followed.
    EXPECT_TRUE(XmlLoadText("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\"/>", &error)) << error;
    // UTF-7 would hide "<" and "=" from the count.
    EXPECT_FALSE(XmlLoadText("<?xml version=\"1.0\" encoding=\"UTF-7\"?><r/>", &error));
    // The declaration says UTF-7 in capitals, but the message gives the name in lower case.
    EXPECT_NE(error.find("\"utf-7\" is not taken"), std::string::npos) << error;
}

TEST(XmlDocument, ADocumentAboveSixteenMebibytesIsRefusedBeforeItIsRead)
{
    // The two tags add 7 bytes to a content that already fills the limit. The text is well-formed,
    // so only its size can refuse it.
    std::string big = "<t>" + std::string(qvp::kMaxXmlDocumentBytes, ' ') + "</t>";
    std::string error;
    EXPECT_FALSE(XmlLoadText(big, &error));
    EXPECT_NE(error.find("16777216"), std::string::npos) << error;
}

TEST(XmlDocument, ElementsAttributesAndRemovalFollowTheTree)
{
    auto document = XmlLoadText(
        "<?xml version=\"1.0\"?><p:r xmlns:p=\"urn:p\" a=\"x &amp; y\">"
        "<p:f name=\"one\"><p:f name=\"two\"/></p:f><f name=\"three\"/><p:f/></p:r>");
    ASSERT_TRUE(document);
    qvp::ComPtr<IXMLDOMElement> root;
    ASSERT_EQ(document->get_documentElement(root.Put()), S_OK);
    EXPECT_EQ(XmlTakeBstr([&] {
                  BSTR n = nullptr;
                  root->get_nodeName(&n);
                  return n;
              }()),
              u"p:r");

    BSTR value = nullptr;
    const XmlArg a(u"a");
    ASSERT_EQ(root->getAttribute(a.bstr, &value), S_OK);
    EXPECT_EQ(XmlTakeBstr(value), u"x & y");
    const XmlArg missing(u"b");
    // The variable still holds the pointer freed just above, so the null check after this call
    // shows that a missing attribute clears the output rather than leaving it untouched.
    EXPECT_EQ(root->getAttribute(missing.bstr, &value), S_FALSE);
    EXPECT_EQ(value, nullptr);

    // The qualified name as written: "f" without prefix is another name; document order, nested ones included.
    qvp::ComPtr<IXMLDOMNodeList> list;
    const XmlArg tag(u"p:f");
    // The three matches are "one", "two" inside it, and the element without a name attribute, in
    // that order; index 3 is therefore the first one past the end.
    ASSERT_EQ(root->getElementsByTagName(tag.bstr, list.Put()), S_OK);
    LONG length = 0;
    list->get_length(&length);
    ASSERT_EQ(length, 3);
    qvp::ComPtr<IXMLDOMNode> first, nested;
    ASSERT_EQ(list->get_item(0, first.Put()), S_OK);
    ASSERT_EQ(list->get_item(1, nested.Put()), S_OK);
    EXPECT_EQ(list->get_item(3, qvp::ComPtr<IXMLDOMNode>().Put()), S_FALSE);

    // The root takes out only its own children; a refused removal changes nothing.
    const std::string before = qvp::SaveXmlDocument(document.get());
    // The nested element is a grandchild of the root, so it is refused although it lies in the
    // same tree.
    EXPECT_EQ(root->removeChild(nested.get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(qvp::SaveXmlDocument(document.get()), before);
    qvp::ComPtr<IXMLDOMNode> removed;
    ASSERT_EQ(root->removeChild(first.get(), removed.Put()), S_OK);
    // After the first removal the element has no place under the root, so a second attempt is
    // refused like any other node that is not a child.
    EXPECT_EQ(root->removeChild(first.get(), nullptr), E_INVALIDARG);
    const std::string after = qvp::SaveXmlDocument(document.get());
    EXPECT_EQ(after.find("one"), std::string::npos);
    EXPECT_EQ(after.find("two"), std::string::npos);
    EXPECT_NE(after.find("three"), std::string::npos);
    // A removed node stays usable as long as it is held.
    BSTR xml = nullptr;
    ASSERT_EQ(removed->get_xml(&xml), S_OK);
    // The subtree is written as it stood, without adding the xmlns:p declaration it relied on from
    // the root.
    EXPECT_EQ(XmlTakeBstr(xml), u"<p:f name=\"one\"><p:f name=\"two\"/></p:f>");
}

TEST(XmlDocument, TheNamespaceManagerAnswersThePrefixesInScope)
{
    auto document = XmlLoadText("<r xmlns=\"urn:d\" xmlns:a=\"urn:a\" xmlns:b=\"urn:a\"><c xmlns:a=\"urn:c\"/></r>");
    ASSERT_TRUE(document);
    qvp::ComPtr<IMXNamespaceManager> manager;
    // These two calls separate the failures: a known class asked for the wrong interface, then an
    // interface id passed where a class id belongs.
    EXPECT_EQ(qvp::CreateXmlObject(CLSID_MXNamespaceManager60, IID_IXMLDOMNode, manager.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(qvp::CreateXmlObject(IID_IXMLDOMNode, IID_IMXNamespaceManager, manager.PutVoid()), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(qvp::CreateXmlObject(CLSID_MXNamespaceManager60, IID_IMXNamespaceManager, manager.PutVoid()), S_OK);
    // No context has been pushed yet, so there is nothing to pop.
    EXPECT_EQ(manager->popContext(), E_FAIL);

    qvp::ComPtr<IXMLDOMElement> root;
    ASSERT_EQ(document->get_documentElement(root.Put()), S_OK);
    qvp::ComPtr<IXMLDOMNodeList> list;
    const XmlArg c(u"c");
    ASSERT_EQ(root->getElementsByTagName(c.bstr, list.Put()), S_OK);
    qvp::ComPtr<IXMLDOMNode> child;
    ASSERT_EQ(list->get_item(0, child.Put()), S_OK);

    auto prefix = [&](const char16_t* uri, LONG index) -> std::u16string {
        // A failed call answers "(none)" so that it cannot be confused with the empty prefix,
        // which is the valid answer for a default namespace.
        WCHAR buffer[16] = {};
        int room = 16;
        if (FAILED(manager->getPrefix(uri, index, buffer, &room))) return u"(none)";
        return buffer;
    };
    ASSERT_EQ(manager->pushNodeContext(child.get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(prefix(u"urn:d", 0), u"");
    EXPECT_EQ(prefix(u"urn:c", 0), u"a");
    // "a" of the root is hidden by the child's "a"; "b" still names urn:a.
    EXPECT_EQ(prefix(u"urn:a", 0), u"b");
    // The root's "a" would have been the second prefix for urn:a, but being hidden it is not
    // counted, so index 1 is already past the end.
    EXPECT_EQ(prefix(u"urn:a", 1), u"(none)");
    EXPECT_EQ(prefix(u"http://www.w3.org/XML/1998/namespace", 0), u"xml");
    int length = 0;
    // A null buffer asks for the length alone, which leaves out the terminator: 1 for "a". The
    // one-character buffer below therefore has no room for the terminator and is refused.
    EXPECT_EQ(manager->getPrefix(u"urn:c", 0, nullptr, &length), S_OK);
    EXPECT_EQ(length, 1);
    WCHAR tiny[1];
    int room = 1;
    EXPECT_EQ(manager->getPrefix(u"urn:c", 0, tiny, &room), E_INVALIDARG);
    ASSERT_EQ(manager->popContext(), S_OK);
    // Without deep the child's own declarations alone.
    ASSERT_EQ(manager->pushNodeContext(child.get(), VARIANT_FALSE), S_OK);
    EXPECT_EQ(prefix(u"urn:d", 0), u"(none)");
    EXPECT_EQ(prefix(u"urn:c", 0), u"a");
    EXPECT_EQ(manager->pushNodeContext(nullptr, VARIANT_TRUE), E_INVALIDARG);
}

TEST(XmlDocument, AutomationStringsKeepTheirStoredLength)
{
    // The length is given explicitly because the zero at index 2 would end the string for
    // SysAllocString. Index 4 lies past the stored length and is the terminator.
    BSTR text = SysAllocStringLen(u"ab\0c", 4);
    ASSERT_TRUE(text);
    EXPECT_EQ(SysStringLen(text), 4u);
    EXPECT_EQ(text[2], 0);
    EXPECT_EQ(text[4], 0);
    SysFreeString(text);
    // With no source text the string still gets its full length of 3, and its first character
    // reads as zero.
    text = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(text[0], 0);
    SysFreeString(text);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

}  // namespace
