/*
 * Exchanges SNMP messages over one datagram socket and leaves their encoding to the shared stream
 * manager. On the way out, encode puts a fresh request id into the PDU and returns a buffer for
 * send; on the way in, receive returns the raw bytes with their sender, and receive_packet also
 * decodes them. open must succeed first, or send and receive answer MGC_E_NOTINITIALIZED. The
 * caller owns the buffers, sender addresses and packets it gets back.
 */
#include "devplugin/snmp/MgsPacketChannel.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/DataGramSocket.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/MgsStreamManager.h"

#include <atomic>
#include <cstdlib>

namespace {
// Every datagram is received into room for the largest one UDP can carry (65,507 bytes over IPv4,
// 65,527 over IPv6), so that no datagram arrives cut short: a real answer of any size is read whole, and
// a large datagram from someone else is read whole too and then dropped by the session, instead of
// failing the receive and with it the whole exchange.
constexpr size_t kReceiveSize = 65535;
// Starting at the highest value makes the first id 0: the addition wraps the counter to 0, and the
// next call gives 1.
std::atomic<uint32_t> g_requestId{0xFFFFFFFFu};
}  // namespace

// fetch_add returns the old value, so 1 is added again to get the new one. Taking both from one
// atomic step keeps two threads from getting the same id.
uint32_t mgs_next_request_id() { return g_requestId.fetch_add(1) + 1; }

CMgsPacketChannel::~CMgsPacketChannel()
{
    if (m_socket != nullptr) m_socket->destroy();
}

int CMgsPacketChannel::open(IMgcNetworkAddress::EProtocol protocol, uint16_t port)
{
    if (m_socket != nullptr) {
        m_socket->destroy();
        // Resetting the pointer keeps the destructor from destroying the old socket a second time
        // if the creation below fails.
        m_socket = nullptr;
    }
    return create_datagram_socket(protocol, port, &m_socket);
}

IMgcByteBuffer* CMgsPacketChannel::encode(IMgsPdu* pdu, IMgsSnmpTarget* target, int* err, int* count)
{
    if (pdu == nullptr || target == nullptr) {
        mgc_set_status(err, MGC_E_INVALIDARG);
        return nullptr;
    }
    int status = MGC_OK;
    IMgcByteBuffer* buffer = mgc_create_byte_buffer(&status);
    if (buffer == nullptr) {
        mgc_set_status(err, status);
        return nullptr;
    }
    // The id must be set before encoding, since it becomes part of the bytes. Sending the same
    // buffer again therefore repeats the id, while encoding again takes a new one.
    pdu->set_request_id(static_cast<int32_t>(mgs_next_request_id()));
    status = CMgsStreamManager::instance()->encode(pdu, target, buffer, count);
    if (status != MGC_OK) {
        buffer->destroy();
        buffer = nullptr;
    }
    mgc_set_status(err, status);
    return buffer;
}

int CMgsPacketChannel::send(IMgcByteBuffer* buffer, const IMgcNetworkAddress* destination)
{
    if (buffer == nullptr || destination == nullptr) return MGC_E_INVALIDARG;
    if (m_socket == nullptr) return MGC_E_NOTINITIALIZED;
    return m_socket->send(buffer->get_position(), buffer->get_remaining(), destination);
}

int CMgsPacketChannel::decode(IMgcByteBuffer* buffer, IMgsPdu* pdu, IMgsSnmpTarget* target)
{
    return CMgsStreamManager::instance()->decode(buffer, pdu, target, -1);
}

IMgcByteBuffer* CMgsPacketChannel::receive(int timeout, IMgcNetworkAddress** sender, int* err)
{
    if (sender == nullptr) {
        mgc_set_status(err, MGC_E_INVALIDARG);
        return nullptr;
    }
    *sender = nullptr;
    if (m_socket == nullptr) {
        mgc_set_status(err, MGC_E_NOTINITIALIZED);
        return nullptr;
    }
    auto* storage = static_cast<unsigned char*>(std::malloc(kReceiveSize));
    if (storage == nullptr) {
        mgc_set_status(err, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    int received = 0;
    CMgcReleasePtr<IMgcNetworkAddress> from;
    int status = m_socket->receive(storage, kReceiveSize, timeout, &received, from.put());
    if (status != MGC_OK) {
        std::free(storage);
        mgc_set_status(err, status);
        return nullptr;
    }
    // An empty datagram keeps one byte of storage, so the buffer still owns something to free.
    size_t length = static_cast<size_t>(received);
    auto* shrunk = static_cast<unsigned char*>(std::realloc(storage, length != 0 ? length : 1));
    // When realloc fails, the original block is still valid, so it is kept at its full size and
    // the datagram is not lost.
    if (shrunk != nullptr) storage = shrunk;
    IMgcByteBuffer* buffer = mgc_create_byte_buffer(&status);
    if (buffer == nullptr) {
        std::free(storage);
        mgc_set_status(err, status);
        return nullptr;
    }
    // From here on the buffer owns the storage and frees it as malloc memory, so the error paths
    // above must free it themselves.
    buffer->attach(storage, length, MGC_BUFFER_OWNED_MALLOC);
    *sender = from.release();
    mgc_set_status(err, MGC_OK);
    return buffer;
}

int CMgsPacketChannel::receive_packet(int timeout, IMgsSnmpPacket** packet)
{
    if (packet == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcReleasePtr<IMgcNetworkAddress> sender;
    CMgcReleasePtr<IMgcByteBuffer> buffer(receive(timeout, sender.put(), &status));
    if (!buffer) return status;
    CMgcReleasePtr<IMgsSnmpPacket> answer(mgs_create_snmp_packet(&status));
    if (!answer) return status;
    status = CMgsStreamManager::instance()->decode_packet(buffer.get(), answer.get(), 0);
    if (status != MGC_OK) return status;
    // The sender's address comes from the socket and is stored in the packet's target, so the
    // caller can see who answered.
    status = answer->get_target()->set_address(sender.get());
    if (status != MGC_OK) return status;
    *packet = answer.release();
    return MGC_OK;
}
