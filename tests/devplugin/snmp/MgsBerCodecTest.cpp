// The version 1 and 2c codec through the stream registry: exact message bytes, the too-big count that
// lets a request be split, traps in both forms, and the ways a received message is refused.
#include <gtest/gtest.h>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsStreamManager.h"
#include "support/SnmpTestSupport.h"

using namespace snmptest;

namespace {

// The registry is one object shared by the whole test program, so a codec selected or dropped in
// one test stays that way for the next.
CMgsStreamManager* Registry() { return CMgsStreamManager::instance(); }

// The outcome of one encode call. The written field counts variable bindings, not bytes, and the
// bytes stay empty unless the status is MGC_OK.
struct Encoded {
    int status;
    int written;
    Bytes bytes;
};

Encoded Encode(IMgsPdu* pdu, IMgsSnmpTarget* target)
{
    CMgcReleasePtr<IMgcByteBuffer> buffer(mgc_create_byte_buffer(nullptr));
    Encoded e{};
    // A count of -1 cannot come from the encoder's counting, so it shows when encode returned
    // without setting the number.
    e.written = -1;
    e.status = Registry()->encode(pdu, target, buffer.get(), &e.written);
    if (e.status == MGC_OK) e.bytes = Remaining(buffer.get());
    return e;
}

// Decodes bytes into a fresh packet (a community target made for it).
int Decode(const Bytes& bytes, CMgcReleasePtr<IMgsSnmpPacket>& packet)
{
    // Resetting releases the packet of an earlier call, so pointers taken from that packet must
    // not be used after decoding again.
    packet.reset(mgs_create_snmp_packet(nullptr));
    CMgcReleasePtr<IMgcByteBuffer> buffer(Buffer(bytes));
    return Registry()->decode_packet(buffer.get(), packet.get(), 0);
}

// The message is 40 bytes long: 0x30 0x26 announces 38 more. Version 0 takes 3 bytes, the
// community 8, and the PDU 27 (tag 0xA0, length 25). Inside it are the request id 1, two zero
// fields and one binding of 14 bytes. The identifier starts with 0x2B, which is 1 * 40 + 3.
const Bytes kGetSysObjectId = {0x30, 0x26, 0x02, 0x01, 0x00, 0x04, 0x06, 0x70, 0x75, 0x62, 0x6C, 0x69, 0x63, 0xA0,
                               0x19, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C,
                               0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00, 0x05, 0x00};

TEST(MgsBerCodecTest, GetRequestHasTheExactBytes)
{
    EXPECT_STREQ(Registry()->get_current_name(), "TransStream");
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.2.0"}));
    pdu->set_request_id(1);
    CMgcReleasePtr<IMgsCommunityTarget> target(Community(0, "public"));
    Encoded e = Encode(pdu.get(), target.get());
    ASSERT_EQ(e.status, MGC_OK);
    EXPECT_EQ(e.bytes, kGetSysObjectId);
    EXPECT_EQ(e.written, 1);
    // Checks the helper against the same bytes, since the tests below build their input with
    // Message and VarBind.
    EXPECT_EQ(Message(0, "public", 0xA0, 1, 0, 0, VarBind("1.3.6.1.2.1.1.2.0", Tlv(0x05, {}))), kGetSysObjectId);
}

TEST(MgsBerCodecTest, TooSmallAMessageSizeTellsHowManyBindingsFit)
{
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.2.0"}));
    pdu->set_request_id(1);
    struct Case {
        int64_t maxSize;
        int status;
        int written;
    };
    // The one binding takes 14 bytes and the whole message 40. A limit of 10 has no room for the
    // binding, so 0 is reported. With 30 the binding fits but the headers around it do not, so the
    // count is 1 although the status is an error. Zero and negative limits mean no room, not
    // "unlimited".
    for (Case c : {Case{10, MGS_E_MSGSIZE, 0}, Case{30, MGS_E_MSGSIZE, 1}, Case{40, MGC_OK, 1}, Case{0, MGS_E_MSGSIZE, 0},
                   Case{-5, MGS_E_MSGSIZE, 0}}) {
        CMgcReleasePtr<IMgsCommunityTarget> target(Community(0, "public", c.maxSize));
        Encoded e = Encode(pdu.get(), target.get());
        EXPECT_EQ(e.status, c.status) << c.maxSize;
        EXPECT_EQ(e.written, c.written) << c.maxSize;
    }
    // Counted from the end of the list: with room for two of three bindings, two are reported.
    CMgcReleasePtr<IMgsPdu> three(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0"}));
    CMgcReleasePtr<IMgsCommunityTarget> target(Community(0, "public", 30));
    // Each binding takes 14 bytes: two need 28 and fit into 30, three would need 42. A caller can
    // use this count to split the request.
    Encoded e = Encode(three.get(), target.get());
    EXPECT_EQ(e.status, MGS_E_MSGSIZE);
    EXPECT_EQ(e.written, 2);
}

TEST(MgsBerCodecTest, ValuesRoundTripInVersion2c)
{
    CMgcReleasePtr<IMgsPdu> pdu(mgs_create_pdu(nullptr));
    pdu->set_type(MGS_PDU_RESPONSE);
    pdu->set_request_id(-7);
    struct Case {
        const char* oid;
        IMgsSnmpValue* value;
    };
    // The values sit at encoding borders. -129 needs two content bytes (FF 7F), and 0x80000000
    // needs a leading zero byte, or it would read as negative. The last two are exceptions that
    // carry no contents and exist from version 2 on.
    const Case values[] = {
        {"1.3.6.1.4.1.32473.1.1", mgs_create_value_int(-129, MGS_TYPE_INTEGER, nullptr)},
        {"1.3.6.1.4.1.32473.1.2", mgs_create_value_uint(0x80000000u, MGS_TYPE_COUNTER32, nullptr)},
        {"1.3.6.1.4.1.32473.1.3", mgs_create_value_uint(7, MGS_TYPE_GAUGE32, nullptr)},
        {"1.3.6.1.4.1.32473.1.4", mgs_create_value_uint(123456, MGS_TYPE_TIME_TICKS, nullptr)},
        {"1.3.6.1.4.1.32473.1.5", mgs_create_counter64(0x1, 0xffffffffu, nullptr)},
        {"1.3.6.1.4.1.32473.1.6", mgs_create_value_text("tray one", MGS_TYPE_OCTET_STRING, nullptr)},
        {"1.3.6.1.4.1.32473.1.7", mgs_create_value_text("192.0.2.1", MGS_TYPE_IP_ADDRESS, nullptr)},
        {"1.3.6.1.4.1.32473.1.8", mgs_create_value_text("1.3.6.1.4.1.32473", MGS_TYPE_OID, nullptr)},
        {"1.3.6.1.4.1.32473.1.9", mgs_create_value(MGS_TYPE_NO_SUCH_OBJECT, nullptr)},
        {"1.3.6.1.4.1.32473.1.10", mgs_create_value(MGS_TYPE_END_OF_MIB_VIEW, nullptr)},
    };
    for (const Case& c : values) {
        // The factories get no status pointer, so a value that could not be made shows up as null
        // here, before it would be sent as an empty one.
        ASSERT_NE(c.value, nullptr) << c.oid;
        ASSERT_EQ(pdu->append(MakeOid(c.oid), c.value), MGC_OK);
    }
    CMgcReleasePtr<IMgsCommunityTarget> target(Community(1, "private"));
    Encoded e = Encode(pdu.get(), target.get());
    ASSERT_EQ(e.status, MGC_OK);

    CMgcReleasePtr<IMgsSnmpPacket> packet;
    ASSERT_EQ(Decode(e.bytes, packet), MGC_OK);
    IMgsPdu* answer = packet->get_pdu();
    EXPECT_TRUE(answer->equals(pdu.get()));
    EXPECT_EQ(answer->get_request_id(), -7);
    // The number in the message is one below the name: 1 stands for version 2c, and 0 for version
    // 1.
    EXPECT_EQ(packet->get_target()->get_version(), 1);
    const void* view = nullptr;
    // The generic target interface is asked for its community view, because the community belongs
    // to that kind of target only.
    packet->get_target()->query_interface(MGS_QUERY_COMMUNITY_CONST, &view);
    EXPECT_STREQ(static_cast<const IMgsCommunityTarget*>(view)->get_community(), "private");
}

TEST(MgsBerCodecTest, DecodingIntoTheRequestReusesItsBindings)
{
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.3.0"}));
    // The pointers are kept to compare identities later. Equal contents would not be enough to
    // show that the objects are the same.
    IMgsVarBind* first = pdu->get_varbind_list()->get_at(0);
    IMgsOid* firstOid = first->get_oid();
    Bytes answer = Message(0, "public", 0xA2, 5, 0, 0,
                           Cat({VarBind("1.3.6.1.2.1.1.1.0", Tlv(0x05, {})), VarBind("1.3.6.1.2.1.1.3.0", Int(9))}));
    CMgcReleasePtr<IMgsCommunityTarget> target(Community(0, "public"));
    CMgcReleasePtr<IMgcByteBuffer> buffer(Buffer(answer));
    ASSERT_EQ(Registry()->decode(buffer.get(), pdu.get(), target.get(), -1), MGC_OK);
    EXPECT_EQ(pdu->get_type(), MGS_PDU_RESPONSE);
    // Decoding fills the bindings that are already there, so a caller may go on using binding and
    // OID pointers it took from the request.
    EXPECT_EQ(pdu->get_varbind_list()->get_at(0), first);
    EXPECT_EQ(first->get_oid(), firstOid);
    EXPECT_EQ(pdu->get_varbind_list()->get_at(1)->get_value()->get_type(), MGS_TYPE_INTEGER);
}

TEST(MgsBerCodecTest, ExtraBytesAreCutAndMissingBytesRefused)
{
    Bytes message = Message(0, "public", 0xA2, 3, 0, 0, VarBind("1.3.6.1.2.1.1.7.0", Int(72)));
    CMgcReleasePtr<IMgsSnmpPacket> packet;
    // The outer sequence states its own length, so the three bytes behind it are left out and do
    // not become a binding.
    EXPECT_EQ(Decode(Cat({message, Bytes{1, 2, 3}}), packet), MGC_OK);
    EXPECT_EQ(packet->get_pdu()->get_varbind_list()->count(), 1u);
    // One byte less makes the stated length larger than what is left, and the message must be
    // refused before anything is read past the end.
    Bytes shorter(message.begin(), message.end() - 1);
    EXPECT_EQ(Decode(shorter, packet), MGS_E_DECODE);
}

TEST(MgsBerCodecTest, ErrorStatusMarksTheBindings)
{
    Bytes three = Cat({VarBind("1.3.6.1.2.1.1.1.0", Tlv(0x05, {})), VarBind("1.3.6.1.2.1.1.2.0", Tlv(0x05, {})),
                       VarBind("1.3.6.1.2.1.1.3.0", Tlv(0x05, {}))});
    CMgcReleasePtr<IMgsSnmpPacket> packet;
    // Error status 2 with index 1: the index counts from 1, so the first binding gets the 2. The
    // others are marked 100 to keep them apart from bindings that succeeded.
    ASSERT_EQ(Decode(Message(0, "public", 0xA2, 3, 2, 1, three), packet), MGC_OK);
    IMgsVarBindList* list = packet->get_pdu()->get_varbind_list();
    EXPECT_EQ(list->get_at(0)->get_status(), 2);
    EXPECT_EQ(list->get_at(1)->get_status(), 100);
    EXPECT_EQ(list->get_at(2)->get_status(), 100);
    // 18 is the last error status that version 2 defines, so 19 makes the message unreadable.
    EXPECT_EQ(Decode(Message(0, "public", 0xA2, 3, 19, 1, three), packet), MGS_E_DECODE);
}

TEST(MgsBerCodecTest, MalformedMessagesAreRefused)
{
    const Bytes nullBinding = VarBind("1.3.6.1.2.1.1.1.0", Tlv(0x05, {}));
    struct Case {
        const char* what;
        Bytes bytes;
        int status;
    };
    // Three kinds of refusal are kept apart: broken encoding gives MGS_E_DECODE, a well-formed
    // trap that does not belong to this version or codec gives MGC_E_NOTSUPPORTED, and a value
    // with the wrong number of bytes gives MGC_E_INVALIDARG. The huge length is 0xffffffff in four
    // bytes, where adding it to a position could overflow.
    const Case cases[] = {
        {"version 3", Message(3, "public", 0xA2, 1, 0, 0, nullBinding), MGS_E_DECODE},
        {"v1 trap tag in a v2c message", Message(1, "public", 0xA4, 1, 0, 0, nullBinding), MGC_E_NOTSUPPORTED},
        {"v2 trap", Message(1, "public", 0xA7, 1, 0, 0, nullBinding), MGC_E_NOTSUPPORTED},
        {"IPv6 value", Message(0, "public", 0xA2, 1, 0, 0, VarBind("1.3.6.1.2.1.1.1.0", Tlv(0x48, Bytes(16, 0)))),
         MGS_E_DECODE},
        {"unknown PDU tag", Message(0, "public", 0xAF, 1, 0, 0, nullBinding), MGS_E_DECODE},
        {"not a sequence", Bytes{0x31, 0x00}, MGS_E_DECODE},
        {"indefinite length", Bytes{0x30, 0x80, 0x00, 0x00}, MGS_E_DECODE},
        {"empty", Bytes{}, MGS_E_DECODE},
        {"NULL with contents", Message(0, "public", 0xA2, 1, 0, 0, VarBind("1.3.6.1.2.1.1.1.0", Tlv(0x05, {0}))),
         MGS_E_DECODE},
        {"binding longer than its contents",
         Message(0, "public", 0xA2, 1, 0, 0, Tlv(0x30, Cat({Oid("1.3.6.1.2.1.1.1.0"), Tlv(0x05, {}), Tlv(0x05, {})}))),
         MGS_E_DECODE},
        {"huge length", Bytes{0x30, 0x84, 0xff, 0xff, 0xff, 0xff, 0x02, 0x01, 0x00}, MGS_E_DECODE},
        {"wrong IpAddress size",
         Message(0, "public", 0xA2, 1, 0, 0, VarBind("1.3.6.1.2.1.1.1.0", Tlv(0x40, {1, 2, 3}))), MGC_E_INVALIDARG},
    };
    for (const Case& c : cases) {
        CMgcReleasePtr<IMgsSnmpPacket> packet;
        EXPECT_EQ(Decode(c.bytes, packet), c.status) << c.what;
    }
}

TEST(MgsBerCodecTest, AnOidOfOneSubIdCannotBeSent)
{
    CMgcReleasePtr<IMgsPdu> pdu(mgs_create_pdu(nullptr));
    pdu->set_type(MGS_PDU_GET);
    IMgsOid* one = mgs_create_empty_oid(nullptr);
    // BER packs the first two sub-ids into one byte, as 40 times the first plus the second, so an
    // identifier with a single sub-id has no encoding. It can be built, and the encoder has to
    // refuse it.
    ASSERT_EQ(one->append_subid(1), MGC_OK);
    pdu->append(one, nullptr);
    CMgcReleasePtr<IMgsCommunityTarget> target(Community(0, "public"));
    EXPECT_EQ(Encode(pdu.get(), target.get()).status, MGC_E_INVALIDARG);
}

Bytes V1Trap(const std::string& enterprise, int generic, int specific, uint32_t stamp)
{
    Bytes fields = Cat({Oid(enterprise), Tlv(0x40, {0, 0, 0, 0}), Int(generic), Int(specific),
                        Tlv(0x43, {static_cast<uint8_t>(stamp >> 8), static_cast<uint8_t>(stamp)})});
    Bytes pdu = Tlv(0xA4, Cat({fields, Tlv(0x30, VarBind("1.3.6.1.2.1.1.3.0", Tlv(0x43, {0x10})))}));
    return Tlv(0x30, Cat({Int(0), Str("public"), pdu}));
}

TEST(MgsBerCodecTest, Version1TrapsTakeTheirVersion2FormAndBack)
{
    struct Case {
        const char* enterprise;
        int generic, specific;
        const char* inside;
    };
    // With generic number 6 the specific number is used: the enterprise is followed by 0 and 17.
    // With another generic number the last sub-id is that number plus one, so 0 becomes 1. The 0
    // in between lets the encoder find the way back.
    const Case cases[] = {
        {"1.3.6.1.3.1", 6, 17, "1.3.6.1.3.1.0.17"},
        {"1.3.6.1.6.3.1.1.5", 0, 0, "1.3.6.1.6.3.1.1.5.0.1"},
    };
    for (const Case& c : cases) {
        Bytes wire = V1Trap(c.enterprise, c.generic, c.specific, 0x1234);
        CMgcReleasePtr<IMgsSnmpPacket> packet;
        ASSERT_EQ(Decode(wire, packet), MGC_OK) << c.enterprise;
        IMgsPdu* pdu = packet->get_pdu();
        EXPECT_EQ(pdu->get_type(), MGS_PDU_TRAP);
        EXPECT_STREQ(pdu->get_enterprise()->c_str(), c.inside);
        int status = 0;
        EXPECT_EQ(pdu->get_time_stamp()->get_uint32(&status), 0x1234u);
        // The target was made by the decoder, so the test sets a limit of its own. A limit without
        // enough room would give MGS_E_MSGSIZE in place of the bytes.
        packet->get_target()->set_max_message_size(484);
        Encoded e = Encode(pdu, packet->get_target());
        ASSERT_EQ(e.status, MGC_OK);
        EXPECT_EQ(e.bytes, wire) << c.enterprise;  // agent-addr 0.0.0.0, the fields as they came
    }
    // A generic trap number beyond 6 (also a negative one) is refused.
    CMgcReleasePtr<IMgsSnmpPacket> packet;
    EXPECT_EQ(Decode(V1Trap("1.3.6.1.3.1", 7, 0, 1), packet), MGS_E_DECODE);
    // A negative number must be caught as well: a check of the upper limit alone would let -1
    // through.
    EXPECT_EQ(Decode(V1Trap("1.3.6.1.3.1", -1, 0, 1), packet), MGS_E_DECODE);
}

TEST(MgsBerCodecTest, TrapsThatCannotBeWritten)
{
    CMgcReleasePtr<IMgsPdu> trap(mgs_create_pdu(nullptr));
    trap->set_type(MGS_PDU_TRAP);
    CMgcReleasePtr<IMgsCommunityTarget> v1(Community(0, "public"));
    EXPECT_EQ(Encode(trap.get(), v1.get()).status, MGC_E_INVALIDARG);  // no time stamp, no enterprise
    // With the time stamp in place, the form of the enterprise is the one reason left for the next
    // refusal.
    trap->set_time_stamp(mgs_create_value_uint(5, MGS_TYPE_TIME_TICKS, nullptr));
    trap->set_enterprise(mgs_create_oid("1.3.6.1.3.1.5", nullptr));  // no 0 before the last sub-id
    EXPECT_EQ(Encode(trap.get(), v1.get()).status, MGC_E_INVALIDARG);
    // Now the trap could be written in version 1, so the two failures below come from the target
    // and not from the PDU.
    trap->set_enterprise(mgs_create_oid("1.3.6.1.3.1.0.5", nullptr));
    CMgcReleasePtr<IMgsCommunityTarget> v2(Community(1, "public"));
    EXPECT_EQ(Encode(trap.get(), v2.get()).status, MGC_E_NOTSUPPORTED);
    CMgcReleasePtr<IMgsUsmTarget> usm(mgs_create_usm_target(nullptr));
    // A size is given so that the refusal cannot be mistaken for a lack of room: the codec does
    // not write for this kind of target.
    usm->set_max_message_size(1472);
    EXPECT_EQ(Encode(trap.get(), usm.get()).status, MGC_E_NOTSUPPORTED);
}

TEST(MgsBerCodecTest, PeekReadsOnlyTheHeader)
{
    // The binding holds an identifier that claims 0x7f, or 127, bytes of contents and has none.
    // The fields before the binding list are intact.
    Bytes broken = Message(0, "public", 0xA2, 42, 2, 1, Tlv(0x30, {0x06, 0x7f}));
    CMgcReleasePtr<IMgcByteBuffer> buffer(Buffer(broken));
    int errorStatus = -1, requestId = -1;
    // The request id and error status stand before the bindings, so they can be read from a
    // message that a full decode refuses. A successful peek therefore says nothing about the
    // bindings.
    ASSERT_EQ(Registry()->peek_response(buffer.get(), &errorStatus, &requestId, 0), MGC_OK);
    EXPECT_EQ(requestId, 42);
    EXPECT_EQ(errorStatus, 2);
    CMgcReleasePtr<IMgsSnmpPacket> packet;
    EXPECT_EQ(Decode(broken, packet), MGS_E_DECODE);
}

TEST(MgsStreamManagerTest, SelectingACodec)
{
    CMgsStreamManager* registry = Registry();
    EXPECT_EQ(registry->select("TransStream"), MGC_OK);
    // Names are compared with their case, and a failed select leaves the current codec in place.
    EXPECT_EQ(registry->select("transstream"), MGC_E_INVALIDARG);
    EXPECT_STREQ(registry->get_current_name(), "TransStream");
    CMgcReleasePtr<IMgcByteBuffer> buffer(mgc_create_byte_buffer(nullptr));
    CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(nullptr));
    // A codec is selected at this point, so the missing buffer is what causes the error.
    EXPECT_EQ(registry->encode_packet(packet.get(), nullptr, nullptr), MGC_E_INVALIDARG);
    // Selecting null is valid and leaves the registry without a codec. Each call that needs one
    // then fails with MGC_E_NOTINITIALIZED.
    EXPECT_EQ(registry->select(nullptr), MGC_OK);
    EXPECT_EQ(registry->get_current_name(), nullptr);
    int a = 0, b = 0;
    EXPECT_EQ(registry->encode_packet(packet.get(), buffer.get(), nullptr), MGC_E_NOTINITIALIZED);
    EXPECT_EQ(registry->decode_packet(buffer.get(), packet.get(), 0), MGC_E_NOTINITIALIZED);
    EXPECT_EQ(registry->peek_response(buffer.get(), &a, &b, 0), MGC_E_NOTINITIALIZED);
    // Puts the codec back for the tests that run later in the same program. The checks above are
    // EXPECTs, which do not end the test, so this line is reached even if one of them fails.
    EXPECT_EQ(registry->select("TransStream"), MGC_OK);
}

}  // namespace
