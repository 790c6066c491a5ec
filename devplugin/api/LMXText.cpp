/*
 * Turns SNMP values into bounded text or plain numbers, and splits a typed address into host and
 * port. The value readers report failure through the result itself (an untouched field, -1 or
 * 0xFFFFFFFF), while the address splitter returns false.
 */
#include "devplugin/api/LMXText.h"

#include <cstdlib>

#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpValue.h"

void LMXValueText(const IMgsSnmpValue* value, char* field, size_t size)
{
    if (value == nullptr || size == 0) return;
    int status = MGC_OK;
    CMgcByteString* form = value->to_string(&status);
    if (form == nullptr) return;
    if (status == MGC_OK) {
        // One byte is kept for the terminator: with a size of 8, a text of 20 characters is cut to
        // 7.
        size_t length = form->length() < size - 1 ? form->length() : size - 1;
        std::memcpy(field, form->c_str(), length);
        field[length] = '\0';
    }
    form->destroy();
}

int32_t LMXValueInt(const IMgsSnmpValue* value)
{
    if (value == nullptr) return -1;
    int status = MGC_OK;
    int32_t number = value->get_int32(&status);
    // A real value of -1 looks the same to the caller as a failed conversion.
    return status == MGC_OK ? number : -1;
}

uint32_t LMXValueUint(const IMgsSnmpValue* value)
{
    if (value == nullptr) return 0xFFFFFFFFu;
    int status = MGC_OK;
    uint32_t number = value->get_uint32(&status);
    return status == MGC_OK ? number : 0xFFFFFFFFu;
}

bool LMXSplitAddress(const char* text, char* host, size_t size, uint16_t* port)
{
    *port = 0;
    if (text == nullptr || size == 0) return false;
    const char* end = text + std::strlen(text);
    const char* hostStart = text;
    const char* hostEnd = end;
    const char* portText = nullptr;
    if (*text == '[') {
        const char* close = std::strchr(text, ']');
        if (close == nullptr) return false;
        hostStart = text + 1;
        hostEnd = close;
        // After the bracket only a port or the end may follow: "[::1]:161" gives ::1 and 161,
        // "[::1]" leaves the port at 0, and "[::1]x" is refused.
        if (close[1] == ':') portText = close + 2;
        else if (close[1] != '\0') return false;
    } else {
        const char* colon = std::strchr(text, ':');
        // One colon after a text with a dot or a name: a port. IPv6 texts have several colons, IPX
        // texts (network:node) carry hexadecimal digits after the colon and are left whole.
        if (colon != nullptr && std::strchr(colon + 1, ':') == nullptr && std::strchr(text, '.') != nullptr) {
            hostEnd = colon;
            portText = colon + 1;
        }
    }
    if (portText != nullptr) {
        char* stop = nullptr;
        long number = std::strtol(portText, &stop, 10);
        if (*portText == '\0' || *stop != '\0' || number < 1 || number > 65535) return false;
        *port = static_cast<uint16_t>(number);
    }
    size_t length = static_cast<size_t>(hostEnd - hostStart);
    // A host that does not fit is refused, not cut, since a shortened address would name another
    // device. The port may already be set here, so use the results only on true.
    if (length >= size) return false;
    std::memcpy(host, hostStart, length);
    host[length] = '\0';
    return true;
}
