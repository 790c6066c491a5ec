/*
 * Builds and tears down the handle behind the exported functions and passes its calls to three
 * parts: the finder, the option reader and the device tables. Communities are only stored by
 * command_string and reach a part with the next find_devices or init_device. Both calls first
 * reload the one settings object that the parts share, then start their part with it. Finder and
 * settings live as long as the handle, while option reader and tables are replaced when
 * init_device gets valid arguments.
 */
#include "devplugin/api/LMXPlugin.h"

#include <cstring>
#include <new>

#include "devplugin/api/LMXPluginUSM.h"
#include "devplugin/api/LMXText.h"
#include "devplugin/core/MgcStatus.h"

CLMXPlugin* CLMXPlugin::create()
{
    CLMXPlugin* plugin = new (std::nothrow) CLMXPlugin;
    if (plugin == nullptr) return nullptr;
    plugin->m_finder = new (std::nothrow) CLMXDeviceFinder;
    plugin->m_settings = new (std::nothrow) CLMXPluginUSM;
    // The members start as null, so the destructor copes with a handle of which only one part was
    // made.
    if (plugin->m_finder == nullptr || plugin->m_settings == nullptr) {
        delete plugin;
        return nullptr;
    }
    return plugin;
}

CLMXPlugin::~CLMXPlugin()
{
    if (m_options != nullptr) m_options->destroy();
    delete m_finder;
    if (m_tables != nullptr) m_tables->release();
    // Last, because finder, option reader and tables are handed this pointer.
    if (m_settings != nullptr) m_settings->destroy();
}

bool CLMXPlugin::protocol_of(int transport, IMgcNetworkAddress::EProtocol* protocol)
{
    // Number 4 has no protocol and is refused like an unknown one; *protocol then keeps its old
    // value.
    switch (transport) {
    case 1: *protocol = IMgcNetworkAddress::PROTOCOL_UDP_IPV4; return true;
    case 2: *protocol = IMgcNetworkAddress::PROTOCOL_IPX; return true;
    case 3: *protocol = IMgcNetworkAddress::PROTOCOL_NO_TRANSPORT; return true;
    case 5: *protocol = IMgcNetworkAddress::PROTOCOL_UDP_IPV6; return true;
    default: return false;
    }
}

int CLMXPlugin::command_string(const char* command, const char* value)
{
    if (command == nullptr || value == nullptr) return MGC_E_INVALIDARG;
    char* slot = std::strcmp(command, "CmdSetCommunityGetOption") == 0 ? m_getOptionCommunity
                 : std::strcmp(command, "CmdSetCommunityFind") == 0    ? m_findCommunity
                 : std::strcmp(command, "CmdSetCommunityWrite") == 0   ? m_writeCommunity
                                                                       : nullptr;
    if (slot == nullptr) return MGC_E_NOTSUPPORTED;
    // A community longer than the field is refused: cut, it would be another community.
    if (strnlen(value, 256) > 255) return MGC_E_INVALIDARG;
    LMXCopyText(slot, 256, value);
    return MGC_OK;
}

int CLMXPlugin::find_devices(const char* destination, int transport, int version, const LMXUsmParam* settings,
                             int timeout, int retries, int* count)
{
    IMgcNetworkAddress::EProtocol protocol{};
    if (count == nullptr || settings == nullptr || !protocol_of(transport, &protocol)) return MGC_E_INVALIDARG;
    // Transport 3 passes protocol_of, and init_device accepts it, but a search needs a network.
    if (protocol == IMgcNetworkAddress::PROTOCOL_NO_TRANSPORT) return MGC_E_NOTSUPPORTED;
    if (destination == nullptr)
        destination = protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV6 ? "ff02::1" : "255.255.255.255";
    m_settings->set_parameters(version, settings);
    if (m_findCommunity[0] != '\0') m_finder->set_community(m_findCommunity);
    int status = m_finder->start(protocol, destination, m_settings, static_cast<uint32_t>(timeout),
                                 static_cast<uint32_t>(retries), 0);
    if (status != MGC_OK) return status;
    return m_finder->search(kLMXSupportedModels, count);
}

int CLMXPlugin::init_device(const char* address, int transport, int version, const LMXUsmParam* settings,
                            int timeout, int retries)
{
    IMgcNetworkAddress::EProtocol protocol{};
    if (address == nullptr || settings == nullptr || !protocol_of(transport, &protocol)) return MGC_E_INVALIDARG;
    // The arguments are checked above, so a bad call leaves the opened printer alone; from here on
    // it is closed even if the new one fails. Each pointer is cleared at once, or an early return
    // would leave a freed object for the destructor to free again.
    if (m_options != nullptr) m_options->destroy();
    m_options = nullptr;
    if (m_tables != nullptr) m_tables->release();
    m_tables = nullptr;
    m_options = new (std::nothrow) CLMXTarn2Option;
    if (m_options == nullptr) return MGC_E_OUTOFMEMORY;
    m_settings->set_parameters(version, settings);
    if (m_getOptionCommunity[0] != '\0') m_options->SetCommunityStr(m_getOptionCommunity);
    int status = m_options->Init(protocol, address, m_settings, static_cast<uint32_t>(timeout),
                                 static_cast<uint32_t>(retries), 0);
    // On this path the option reader stays set while tables() gives null.
    if (status != MGC_OK) return status;
    m_tables = new (std::nothrow) CLMXDeviceTables;
    if (m_tables == nullptr) return MGC_E_OUTOFMEMORY;
    if (m_getOptionCommunity[0] != '\0') m_tables->set_read_community(m_getOptionCommunity);
    if (m_writeCommunity[0] != '\0') m_tables->set_write_community(m_writeCommunity);
    return m_tables->initialize(protocol, address, m_settings, static_cast<uint32_t>(timeout),
                                static_cast<uint32_t>(retries), 0);
}
