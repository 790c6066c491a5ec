/*
 * Sends SNMP requests over a datagram channel and waits for the answers, from one agent or to a
 * broadcast. send_sync opens the channel and lets _send_and_receive run the exchange with its
 * retries; the answer is decoded into the request's own PDU and target. When a request or its
 * answer is too large for one message, a piece count comes back, and fragment_process splits the
 * bindings, sends each piece and merges the answers into the request. Broadcasts take a path of
 * their own, which gathers one packet for each answering address in a list.
 */
#include "devplugin/snmp/RequestSession.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgsVarBindList.h"
#include "devplugin/net/DataGramSocket.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/MgsStreamManager.h"

#include <chrono>
#include <cstring>
#include <new>

namespace {

// SNMP's tooBig error status, by which an agent says its answer would not fit into a message; it
// leads to a split of the request.
constexpr int kTooBig = 1;

// The steady clock keeps a wait at its length when the system time is changed meanwhile. Only
// differences between two results mean anything.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Gives an empty text for a missing address or a missing text, so the result can go to the log and
// to strncmp unchecked.
const char* TextOf(const IMgcNetworkAddress* address)
{
    const char* text = address != nullptr ? address->get_text() : nullptr;
    return text != nullptr ? text : "";
}

size_t CountOf(IMgsPdu* pdu) { return pdu->get_varbind_list() != nullptr ? pdu->get_varbind_list()->count() : 0; }

// Who may answer a broadcast: on UDP anyone; on IPX a sender of the destination's network, unless the
// destination names every network.
bool AcceptableSender(const IMgcNetworkAddress* destination, const IMgcNetworkAddress* sender)
{
    if (destination->get_protocol() != IMgcNetworkAddress::PROTOCOL_IPX) return true;
    const char* to = TextOf(destination);
    if (std::strncmp(to, "00000000", 8) == 0) return true;
    // The first eight characters of the text are the network. Without the length check two empty
    // texts would pass as the same network.
    return std::strlen(to) >= 8 && std::strncmp(to, TextOf(sender), 8) == 0;
}

// Whether a message's header is that of an answer to a request sent with this target: a response PDU
// of the same SNMP version and, on a community target, with the same community. Anything else that
// reaches the port with a fitting request id (a request, a trap, another manager's exchange) is no
// answer; taking it would also hand its version and community to the target, and with them to the
// next request of a walk.
bool AnswersTarget(const IMgsPdu* pdu, const IMgsSnmpTarget* theirs, const IMgsSnmpTarget* target)
{
    if (pdu == nullptr || pdu->get_type() != MGS_PDU_RESPONSE || theirs == nullptr ||
        theirs->get_version() != target->get_version())
        return false;
    const void* mine = nullptr;
    const void* other = nullptr;
    target->query_interface(MGS_QUERY_COMMUNITY_CONST, &mine);
    theirs->query_interface(MGS_QUERY_COMMUNITY_CONST, &other);
    // A pointer is still null when its target offers no community interface, so this holds only
    // when neither side has one.
    if (mine == nullptr || other == nullptr) return mine == other;
    // The whole community counts: "public" followed by a zero octet and more is another community.
    return mgs_same_community(static_cast<const IMgsCommunityTarget*>(mine),
                              static_cast<const IMgsCommunityTarget*>(other));
}

}  // namespace

IMgsSession* mgs_create_request_session(int* err)
{
    IMgsSession* session = new (std::nothrow) RequestSession;
    mgc_set_status(err, session != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return session;
}

void RequestSession::destroy() { delete this; }

int RequestSession::send_sync(IMgsPdu* pdu, IMgsSnmpTarget* target)
{
    if (pdu == nullptr || target == nullptr || target->get_address() == nullptr) return MGC_E_INVALIDARG;
    int status = m_channel.open(target->get_address()->get_protocol(), target->get_port());
    if (status != MGC_OK) return status;
    size_t fragments = 0;
    status = _send_and_receive(pdu, target, &fragments);
    // A piece count other than 0 replaces the status: the exchange did not fail for good but has
    // to be done again in pieces.
    return fragments != 0 ? fragment_process(pdu, target, fragments) : status;
}

// The PDU and target are taken out only for the exchange and put back whatever its result, so the
// packet owns them again and carries the answer. Missing ones are refused by the other overload.
int RequestSession::send_sync(IMgsSnmpPacket* packet)
{
    if (packet == nullptr) return MGC_E_INVALIDARG;
    IMgsPdu* pdu = packet->detach_pdu();
    IMgsSnmpTarget* target = packet->detach_target();
    int status = send_sync(pdu, target);
    packet->set_pdu(pdu);
    packet->set_target(target);
    return status;
}

// Encodes once, then sends and waits up to retries + 1 times. The caller's fragments stays 0
// unless the request or its answer is too large; then it is the number of pieces to split into, at
// least 2. The channel must already be open.
int RequestSession::_send_and_receive(IMgsPdu* pdu, IMgsSnmpTarget* target, size_t* fragments)
{
    if (pdu == nullptr || target == nullptr || fragments == nullptr || target->get_address() == nullptr)
        return MGC_E_INVALIDARG;
    *fragments = 0;
    int status = MGC_OK;
    int fitted = 0;
    CMgcReleasePtr<IMgcByteBuffer> request(m_channel.encode(pdu, target, &status, &fitted));
    if (!request) {
        if (status != MGS_E_MSGSIZE) return status;
        size_t count = CountOf(pdu);
        // Not even one binding fits: no number of pieces helps.
        if (fitted <= 0) return MGS_E_NOFRAGMENT;
        // Rounds up: 10 bindings of which 4 fit make (10 + 3) / 4 = 3 pieces. When the count that
        // fitted is not below the total, 2 is used so that the split still makes the pieces
        // smaller.
        size_t f = static_cast<size_t>(fitted);
        *fragments = f >= count ? 2 : (count + f - 1) / f;
        return MGS_E_MSGSIZE;
    }
    // The target's own limit, checked on the encoded length; 0 or less means no limit here.
    int64_t maximum = target->get_max_message_size();
    size_t length = request->get_remaining();
    if (maximum > 0 && length > static_cast<uint64_t>(maximum)) {
        // Pieces by size, rounded up: 3000 bytes against a limit of 1400 give (3000 + 1399) / 1400
        // = 3.
        size_t m = static_cast<size_t>(maximum);
        *fragments = (length + m - 1) / m;
        return MGS_E_MSGSIZE;
    }

    const IMgcNetworkAddress* destination = target->get_address();
    int32_t timeout = target->get_timeout();
    int32_t retries = target->get_retries();
    mgs_snmp_log(4, "_send_and_receive(): timeout= %d, retries=%d", timeout, retries);
    status = MGS_E_TIMEOUT;
    bool done = false;
    // Retries of 2 make three sends, and -1 makes none and leaves the timeout status. The 64-bit
    // sum keeps the largest retry count from overflowing.
    for (int64_t attempt = 0; attempt < static_cast<int64_t>(retries) + 1 && !done; ++attempt) {
        mgs_snmp_log(8, "_send_and_receive(): try %d, destination=%s", static_cast<int>(attempt), TextOf(destination));
        status = m_channel.send(request.get(), destination);
        // Only a missing answer is worth another try; a failed send ends the exchange.
        if (status != MGC_OK) break;
        // The budget of this one attempt. Dropped datagrams use it up as well, so a stream of
        // foreign ones cannot hold the loop beyond the timeout.
        int64_t remaining = timeout;
        int64_t start = NowMs();
        while (remaining > 0) {
            CMgcReleasePtr<IMgcNetworkAddress> sender;
            int received = MGC_OK;
            CMgcReleasePtr<IMgcByteBuffer> datagram(
                m_channel.receive(static_cast<int>(remaining), sender.put(), &received));
            if (received == MGS_E_TIMEOUT) {
                mgs_snmp_log(1, "_send_and_receive(): receive timeout.");
                status = MGS_E_TIMEOUT;
                break;
            }
            if (received != MGC_OK) {
                mgs_snmp_log(1, "_send_and_receive(): error=%d.", received);
                status = received;
                done = true;
                break;
            }
            mgs_snmp_log(8, "_send_and_receive(): receive from %s", TextOf(destination));
            // Only the agent the request went to may answer it; anything else on this port is dropped.
            if (!destination->equals(sender.get())) {
                mgs_snmp_log(8, "_send_and_receive(): ignored a datagram from %s:%d.", TextOf(sender.get()),
                             sender->get_port());
                // Kept as the result only if the time runs out before another datagram or a
                // timeout replaces it.
                status = MGS_E_REQUESTID;
            } else {
                // Judged on a separate header first, because decode() below writes into the
                // caller's PDU and target.
                status = check_received_raw_packet(pdu, target, datagram.get());
                if (status == MGS_E_TOOBIG) {
                    mgs_snmp_log(8, "_send_and_receive(): receive packet is too big.");
                    done = true;
                    break;
                }
                if (status == MGC_OK) {
                    status = m_channel.decode(datagram.get(), pdu, target);
                    // A datagram that does not decode is dropped like a foreign one and the wait
                    // goes on; any other result, good or bad, settles the exchange.
                    if (status != MGS_E_DECODE) {
                        done = true;
                        break;
                    }
                }
            }
            int64_t now = NowMs();
            // Takes off the time since the last reading and starts the next span there, so no time
            // is counted twice: a budget of 1000 ms after datagrams at 300 and 700 ms has 300 ms
            // left.
            remaining -= now - start;
            start = now;
        }
    }
    // The agent gives no size that would fit, so the request is halved; a half that is still too
    // big is halved again by fragment_process.
    if (status == MGS_E_TOOBIG) *fragments = 2;
    return status;
}

// Reads only the header, into a packet of its own, and compares it with the request.
// MGS_E_REQUESTID and MGS_E_DECODE both make the caller drop the datagram and keep waiting;
// MGS_E_TOOBIG makes it stop and split.
int RequestSession::check_received_raw_packet(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgcByteBuffer* received)
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsSnmpPacket> header(mgs_create_snmp_packet(&status));
    if (!header) return status;
    status = CMgsStreamManager::instance()->peek_packet(received, header.get(), target->get_kind());
    // A datagram whose header cannot be read names no request: treated as another request's answer.
    int32_t requestId = status == MGC_OK ? header->get_pdu()->get_request_id() : 0;
    if (status != MGC_OK || requestId != pdu->get_request_id()) {
        mgs_snmp_log(8,
                     "[RequestSession::check_received_raw_packet] request id not match. sended packet[%ud]:received "
                     "packet[%ud].",
                     static_cast<unsigned>(pdu->get_request_id()), static_cast<unsigned>(requestId));
        return MGS_E_REQUESTID;
    }
    if (!AnswersTarget(header->get_pdu(), header->get_target(), target)) {
        mgs_snmp_log(8,
                     "[RequestSession::check_received_raw_packet] packet[%ud] is no response of the request's "
                     "version and community.",
                     static_cast<unsigned>(requestId));
        return MGS_E_DECODE;
    }
    // Reached only by a matching answer, so a stray datagram with this error status cannot cause a
    // split.
    return header->get_pdu()->get_error_status() == kTooBig ? MGS_E_TOOBIG : MGC_OK;
}

// Spreads the bindings in their order over n clones of the request and returns them as a list. The
// bindings are moved, not copied: after success the request's own list is empty, ready for
// fragment_process to fill with the answers.
IMgsPduList* RequestSession::fragment_pdu(IMgsPdu* pdu, size_t n, int* status)
{
    if (pdu == nullptr) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return nullptr;
    }
    int err = MGC_OK;
    CMgcReleasePtr<IMgsPduList> list(mgs_create_pdu_list(&err));
    if (!list) {
        mgc_set_status(status, err);
        return nullptr;
    }
    // Detached before the cloning below, so that the clones do not each copy the full set of
    // bindings.
    IMgsVarBindList* bindings = pdu->detach_varbind_list();
    size_t c = bindings != nullptr ? bindings->count() : 0;
    // Fewer bindings than pieces would leave a piece empty. This also ends the repeated splitting:
    // a single binding with n = 2 gives 1 / 2 = 0 and is refused.
    if (n == 0 || c / n == 0) {
        mgs_snmp_log(1, "[RequestSession::fragment_pdu] can't fragment the packet[%d] any more.", pdu->get_request_id());
        pdu->set_varbind_list(bindings);  // the request keeps what it asked for
        mgc_set_status(status, MGS_E_NOFRAGMENT);
        return nullptr;
    }
    // The first r pieces take one binding more: 10 bindings in 3 pieces give q = 3 and r = 1, so
    // 4, 3 and 3.
    size_t q = c / n;
    size_t r = c % n;
    for (size_t i = 0; i < n && err == MGC_OK; ++i) {
        CMgcReleasePtr<IMgsPdu> piece(pdu->clone(&err));
        if (!piece) break;
        IMgsVarBindList* part = bindings->take_first(i < r ? q + 1 : q, &err);
        if (part == nullptr) break;
        piece->set_varbind_list(part);
        err = list->add_tail(piece.get());
        if (err == MGC_OK) piece.release();  // the list holds it now
    }
    // The list belongs to the request again on success and on failure alike.
    pdu->set_varbind_list(bindings);
    if (err != MGC_OK) {
        mgc_set_status(status, err);
        return nullptr;
    }
    if (bindings->count() != 0) {
        mgs_snmp_log(1, "[RequestSession::fragment_pdu] vb size of a fragmented packet is zero.");
        mgc_set_status(status, MGC_E_FAIL);
        return nullptr;
    }
    mgc_set_status(status, MGC_OK);
    return list.release();
}

// Sends the pieces one after another, each with its own retries, and merges only once all are
// answered. The first piece that fails ends the whole request with its status. The position is
// released on each way out, as the list does not do it by itself here.
int RequestSession::fragment_process(IMgsPdu* pdu, IMgsSnmpTarget* target, size_t n)
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsPduList> pieces(fragment_pdu(pdu, n, &status));
    if (!pieces) return status;
    mgs_snmp_log(4, "[RequestSession::fragment_process] packet[%d] is fragmented to %d.", pdu->get_request_id(),
                 static_cast<int>(n));
    IMgcListPosition<IMgsPdu>* position = pieces->get_head_position(&status);
    if (position == nullptr) return status;
    for (IMgsPdu* piece = pieces->get_at(position); piece != nullptr;
         pieces->get_next(position), piece = pieces->get_at(position)) {
        size_t fragments = 0;
        status = _send_and_receive(piece, target, &fragments);
        // A piece can still be too large; it is split in turn, and its merged answer then stands
        // in the piece itself. Each split leaves fewer bindings per piece, so this comes to an
        // end.
        if (fragments != 0) status = fragment_process(piece, target, fragments);
        if (status != MGC_OK) {
            pieces->release_position(position);
            return status;
        }
    }
    // Merge the answers in request order; the first piece that reports an error names it, with its
    // index counted in the whole request.
    pieces->reset_position(position);
    // Not null: fragment_pdu succeeds only with n pieces, and n is at least 2 here. The error
    // fields are cleared so that the loop below can find the first error.
    IMgsPdu* first = pieces->get_at(position);
    pdu->set_type(first->get_type());
    pdu->set_error_status(0);
    pdu->set_error_index(0);
    int64_t before = 0;
    for (IMgsPdu* piece = first; piece != nullptr; pieces->get_next(position), piece = pieces->get_at(position)) {
        if (pdu->get_error_status() == 0 && piece->get_error_status() != 0) {
            pdu->set_error_status(piece->get_error_status());
            // before counts the bindings merged from earlier pieces: with 4 in the first piece,
            // index 2 of the second becomes 6.
            pdu->set_error_index(piece->get_error_index() + before);
        }
        // Moves the bindings across one by one; the holder destroys a binding that append()
        // refuses.
        while (IMgsVarBind* taken = piece->take_front()) {
            CMgcReleasePtr<IMgsVarBind> binding(taken);
            status = pdu->append(binding.get());
            if (status != MGC_OK) {
                pieces->release_position(position);
                return status;
            }
            binding.release();  // the request holds it now
            ++before;
        }
    }
    pieces->release_position(position);
    return MGC_OK;
}

// Like send_sync for a packet, the PDU and target go back into it whatever the result; the answers
// come in the separate list.
int RequestSession::send_broad_cast_sync(IMgsSnmpPacket* packet, IMgsSnmpPacketList** answers)
{
    if (packet == nullptr) return MGC_E_INVALIDARG;
    IMgsPdu* pdu = packet->detach_pdu();
    IMgsSnmpTarget* target = packet->detach_target();
    int status = send_broad_cast_sync(pdu, target, answers);
    packet->set_pdu(pdu);
    packet->set_target(target);
    return status;
}

// Looks for a kept answer whose target has the sender's address. The result is in isNew; the
// status only tells whether the search could run, and isNew is left alone when it could not.
int RequestSession::search_new_packet(IMgsSnmpPacketList* answers, const IMgcNetworkAddress* sender, bool* isNew)
{
    if (answers == nullptr || sender == nullptr || isNew == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    IMgcListPosition<IMgsSnmpPacket>* position = answers->get_head_position(&status);
    if (position == nullptr) return status;
    *isNew = true;
    for (IMgsSnmpPacket* answer = answers->get_at(position); answer != nullptr;
         answers->get_next(position), answer = answers->get_at(position)) {
        const IMgcNetworkAddress* address = answer->get_target() != nullptr ? answer->get_target()->get_address() : nullptr;
        if (address != nullptr && address->equals(sender)) {
            *isNew = false;
            break;
        }
    }
    answers->release_position(position);
    return MGC_OK;
}

// Decodes a datagram into a fresh PDU and target, so the broadcast request itself stays unchanged
// for its retries. A datagram that is no answer is passed over with MGC_OK, because an error
// status would end the broadcast for the other agents.
int RequestSession::add_answer(IMgcByteBuffer* datagram, const IMgcNetworkAddress* sender, IMgsSnmpTarget* target,
                               int32_t requestId, IMgsSnmpPacketList* answers)
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsSnmpTarget> answerTarget(mgs_create_target(target->get_kind(), &status));
    if (!answerTarget) return status;
    CMgcReleasePtr<IMgsPdu> answerPdu(mgs_create_pdu(&status));
    if (!answerPdu) return status;
    CMgcReleasePtr<IMgsSnmpPacket> answer(mgs_create_snmp_packet(&status));
    if (!answer) return status;
    // Only an answer to this broadcast is kept: a datagram that does not decode, is no response of the
    // request's version and community or answers another request says nothing about the agents that
    // were asked.
    if (m_channel.decode(datagram, answerPdu.get(), answerTarget.get()) != MGC_OK ||
        answerPdu->get_request_id() != requestId || !AnswersTarget(answerPdu.get(), answerTarget.get(), target)) {
        mgs_snmp_log(8, "broad cast: ignored a datagram from %s that is no answer.", TextOf(sender));
        return MGC_OK;
    }
    // The answer must carry its sender's address: search_new_packet compares with it to recognise
    // a second answer from the same agent.
    status = answerTarget->set_address(sender);
    if (status != MGC_OK) return status;
    answer->set_pdu(answerPdu.release());
    answer->set_target(answerTarget.release());
    if (answers->add_tail(answer.get()) == MGC_OK) answer.release();
    return MGC_OK;
}

// Sends the request retries + 1 times and gathers answers for the full timeout after each send,
// since the number of agents is not known and no answer can be the last. The list lives across the
// attempts, so an agent that answers each of them is kept once. The caller's answers is set only
// on success.
int RequestSession::send_broad_cast_sync(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgsSnmpPacketList** answers)
{
    CMgsSnmpTrace trace("RequestSession::send_broad_cast_sync");
    if (pdu == nullptr || target == nullptr || answers == nullptr || target->get_address() == nullptr)
        return MGC_E_INVALIDARG;
    const IMgcNetworkAddress* destination = target->get_address();
    int status = m_channel.open(destination->get_protocol(), target->get_port());
    if (status != MGC_OK) return status;
    // A UDP socket refuses to send to a broadcast address until this is set, so it comes before
    // the first send.
    status = m_channel.socket()->set_broadcast(true);
    if (status != MGC_OK) return status;
    // No count of fitting bindings is asked for: a broadcast is not split, and a request that is
    // too large ends with the encoder's status.
    CMgcReleasePtr<IMgcByteBuffer> request(m_channel.encode(pdu, target, &status, nullptr));
    if (!request) return status;
    CMgcReleasePtr<IMgsSnmpPacketList> list(mgs_create_packet_list(&status));
    if (!list) return status;

    int32_t timeout = target->get_timeout();
    int32_t retries = target->get_retries();
    mgs_snmp_log(4, "broad cast: timeout= %d, retries=%d, destination=%s", timeout, retries, TextOf(destination));
    status = MGC_OK;
    // With -1 nothing is sent and the caller gets an empty list with MGC_OK.
    if (retries != -1) {
        for (int64_t attempt = 0; attempt < static_cast<int64_t>(retries) + 1; ++attempt) {
            mgs_snmp_log(8, "broad cast: try %d.", static_cast<int>(attempt));
            status = m_channel.send(request.get(), destination);
            if (status != MGC_OK) break;
            int64_t remaining = timeout;
            int64_t start = NowMs();
            while (remaining > 0) {
                CMgcReleasePtr<IMgcNetworkAddress> sender;
                int received = MGC_OK;
                CMgcReleasePtr<IMgcByteBuffer> datagram(
                    m_channel.receive(static_cast<int>(remaining), sender.put(), &received));
                // The usual end of an attempt, as the loop listens until the time is up; it is not
                // treated as a failure below.
                if (received == MGS_E_TIMEOUT) {
                    status = MGS_E_TIMEOUT;
                    break;
                }
                if (received != MGC_OK) {
                    status = received;
                    break;
                }
                if (AcceptableSender(destination, sender.get())) {
                    bool isNew = false;
                    // Searched before decoding, so repeated answers cost little. A sender whose
                    // datagram was passed over is not in the list and can still be accepted later.
                    int found = search_new_packet(list.get(), sender.get(), &isNew);
                    if (found != MGC_OK) {
                        mgs_snmp_log(1, "[RequestSession::send_broad_cast_sync] fail search_new_packet().");
                        status = found;
                        break;
                    }
                    if (isNew) {
                        mgs_snmp_log(8, "broad cast: receive from new address:%s", TextOf(sender.get()));
                        status = add_answer(datagram.get(), sender.get(), target, pdu->get_request_id(), list.get());
                    }
                }
                int64_t now = NowMs();
                remaining -= now - start;
                start = now;
            }
            if (status != MGC_OK && status != MGS_E_TIMEOUT) break;
        }
    }
    // A timeout counts as success even when nobody answered; the caller then gets an empty list.
    // Any other error drops the answers gathered so far.
    if (status != MGC_OK && status != MGS_E_TIMEOUT) {
        mgs_snmp_log(1, "broad cast: error=%d.", status);
        return status;
    }
    *answers = list.release();
    return MGC_OK;
}
