// Feeds arbitrary bytes to the print-ticket document reader and, when it takes them, runs the provider's feature
// removal over the document and writes it out again: the reader must refuse what it cannot read (document type
// declarations and entities among it) and the removal must stay within the tree, whatever its prefixes, names and
// nesting.
#include <cstddef>
#include <cstdint>

#include "qvplatform/Scoped.h"
#include "qvplatform/XmlDocument.h"
#include "ui/ticket/PrintSchemaDom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    qvp::ComPtr<IXMLDOMDocument2> document;
    document.Attach(qvp::LoadXmlDocument(data, size, &error));
    if (!document) return 0;
    qvp::ComPtr<IMXNamespaceManager> manager;
    if (FAILED(qvp::CreateXmlObject(CLSID_MXNamespaceManager60, IID_IMXNamespaceManager, manager.PutVoid())))
        return 0;
    Qvui::RemoveCoreFeaturesWith(document.get(), manager.get());
    // A second pass over the changed tree: a removed node must not be found or removed again.
    Qvui::RemoveCoreFeaturesWith(document.get(), manager.get());
    (void)qvp::SaveXmlDocument(document.get());
    return 0;
}
