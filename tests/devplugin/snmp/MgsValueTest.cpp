/*
 * Checks the SNMP value types through their common interface: creation from text, numbers or
 * bytes, conversion back, equality and copying, class queries, visitors, and the forms a value
 * takes inside a table index. Most tests walk a table with a row per type, so a new type needs a
 * row in each table that applies to it. The index tests go both ways: a value is written into an
 * OID and read back from it, and malformed OIDs must give the status named in their row. Created
 * values belong to the caller and are held in release pointers, while returned byte strings are
 * destroyed by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"

namespace {

using ValuePtr = CMgcReleasePtr<IMgsSnmpValue>;
using OidPtr = CMgcReleasePtr<IMgsOid>;

// Copies the text form into a std::string and destroys the byte string it came from. The copy goes
// by length, so zero octets inside the text survive, and the status goes out when the caller wants
// it.
std::string Text(const IMgsSnmpValue* value, int* status = nullptr)
{
    int result = 0;
    CMgcByteString* text = value->to_string(&result);
    if (status != nullptr) {
        *status = result;
    }
    // The data pointer may be null when there is no text. An empty literal stands in for it,
    // because a std::string must not be built from a null pointer.
    std::string out(reinterpret_cast<const char*>(text->data() != nullptr ? text->data() : (const unsigned char*)""),
                    text->length());
    text->destroy();
    return out;
}

TEST(MgsValueTest, TextFormsRoundTrip)
{
    // Numbers are read leniently: leading blanks are skipped, reading stops at the first other
    // character, and text without digits gives 0. An INTEGER is held at its maximum 2147483647,
    // while -1 for a GAUGE32 wraps to 4294967295. An IPv6 group keeps its low 16 bits, so 12345
    // becomes 2345.
    struct Case {
        int type;
        const char* in;
        const char* out;
    } cases[] = {
        {MGS_TYPE_INTEGER, " -17xyz", "-17"},
        {MGS_TYPE_INTEGER, "99999999999", "2147483647"},
        {MGS_TYPE_GAUGE32, "-1", "4294967295"},
        {MGS_TYPE_COUNTER32, "4294967295", "4294967295"},
        {MGS_TYPE_TIME_TICKS, "abc", "0"},
        {MGS_TYPE_COUNTER64, "18446744073709551615", "18446744073709551615"},
        {MGS_TYPE_OCTET_STRING, "raw text", "raw text"},
        {MGS_TYPE_OPAQUE, "", ""},
        {MGS_TYPE_IP_ADDRESS, " 192. 168.0.1", "192.168.0.1"},
        {MGS_TYPE_IPV6_ADDRESS, "2001:db8:0:0:0:0:0:1", "2001:db8:0:0:0:0:0:1"},
        {MGS_TYPE_IPV6_ADDRESS, "12345:0:0:0:0:0:0:1", "2345:0:0:0:0:0:0:1"},
        {MGS_TYPE_IP_PREFIX_ADDRESS, "10.0.0.0/8", "10.0.0.0/8"},
        {MGS_TYPE_OID, "1.3.6.1", "1.3.6.1"},
    };
    for (const Case& c : cases) {
        int status = 1;
        ValuePtr value(mgs_create_value_text(c.in, c.type, &status));
        ASSERT_EQ(status, MGC_OK) << c.in;
        EXPECT_EQ(Text(value.get(), &status), c.out) << c.in;
        EXPECT_EQ(status, MGC_OK);
    }
}

TEST(MgsValueTest, IpxTextCarriesItsTerminatingZero)
{
    ValuePtr value(mgs_create_value_text("0000000a:00112233aabb/451", MGS_TYPE_IPX_ADDRESS, nullptr));
    ASSERT_TRUE(value);
    // The text form includes the closing zero as an octet, so the expected string is one longer
    // than the input.
    EXPECT_EQ(Text(value.get()), std::string("0000000a:00112233aabb/451") + '\0');
    // The part after the slash is read as hexadecimal: the digits 451 mean 0x451.
    EXPECT_EQ(value->get_uint16(nullptr), 0x451);
}

TEST(MgsValueTest, BadAddressTextsKeepWhatWasStoredBeforeTheFailingField)
{
    ValuePtr ip(mgs_create_value(MGS_TYPE_IP_ADDRESS, nullptr));
    EXPECT_EQ(ip->from_text("1.2.3.256"), MGC_E_INVALIDARG);
    EXPECT_EQ(Text(ip.get()), "1.2.3.0");
    EXPECT_EQ(ip->from_text("1.2.3"), MGC_E_INVALIDARG);
    EXPECT_EQ(Text(ip.get()), "0.0.0.0");
    EXPECT_EQ(ip->from_text("-1.0.0.0"), MGC_E_INVALIDARG);
    EXPECT_EQ(ip->from_text(nullptr), MGC_E_INVALIDARG);
    ValuePtr prefix(mgs_create_value(MGS_TYPE_IP_PREFIX_ADDRESS, nullptr));
    // The prefix length takes two octets in the index form, and 65536 is the first number that
    // does not fit in 16 bits.
    EXPECT_EQ(prefix->from_text("10.0.0.0/65536"), MGC_E_INVALIDARG);
    int status = 0;
    // A text that can't be parsed gives no object at all, unlike from_text on an existing value.
    EXPECT_EQ(mgs_create_value_text("x", MGS_TYPE_OID, &status), nullptr);
    EXPECT_EQ(status, MGC_E_INVALIDARG);
    EXPECT_EQ(mgs_create_value(3, &status), nullptr);
    EXPECT_EQ(status, MGC_E_INVALIDARG);
}

TEST(MgsValueTest, NullAndRawBytes)
{
    ValuePtr null(mgs_create_value(MGS_TYPE_NULL, nullptr));
    int status = 0;
    // The conversion reports an error and still returns a byte string, which Text relies on when
    // it reads and destroys the result.
    EXPECT_EQ(Text(null.get(), &status), "");
    EXPECT_EQ(status, MGC_E_NOTSUPPORTED);
    const unsigned char bytes[] = {0x41, 0x00, 0x42};
    ValuePtr octets(mgs_create_value(MGS_TYPE_OCTET_STRING, nullptr));
    EXPECT_EQ(octets->set_data(bytes, 3), MGC_OK);
    // The length 3 is given because a std::string made from the bare literal would end at the zero
    // octet.
    EXPECT_EQ(Text(octets.get()), std::string("A\0B", 3));
    CMgcByteString* raw = octets->to_bytes(&status);
    EXPECT_TRUE(raw->equals(bytes, 3));
    raw->destroy();
    ValuePtr ip(mgs_create_value(MGS_TYPE_IP_ADDRESS, nullptr));
    // An address takes four octets. Three are refused, and the value keeps its length of four.
    EXPECT_EQ(ip->set_data(bytes, 3), MGC_E_INVALIDARG);
    EXPECT_EQ(ip->get_length(), 4u);
    size_t length = 0;
    // The length pointer is required here, although the status pointer may be left out in other
    // calls. Without it the caller gets null.
    EXPECT_EQ(ip->get_data(nullptr, &status), nullptr);
    EXPECT_EQ(status, MGC_E_INVALIDARG);
    EXPECT_NE(ip->get_data(&length, &status), nullptr);
    EXPECT_EQ(length, 4u);
}

TEST(MgsValueTest, NumbersAndTheirTypes)
{
    // The highest byte of the number becomes the first octet: 0xC0 is 192, 0xA8 is 168, then 0 and
    // 1.
    ValuePtr ip(mgs_create_value_uint(0xC0A80001u, MGS_TYPE_IP_ADDRESS, nullptr));
    EXPECT_EQ(Text(ip.get()), "192.168.0.1");
    int status = 0;
    ValuePtr v6(mgs_create_value(MGS_TYPE_IPV6_ADDRESS, nullptr));
    // The value returned on failure is itself a possible number, so callers have to look at the
    // status.
    EXPECT_EQ(v6->get_uint32(&status), 0xFFFFFFFFu);
    EXPECT_EQ(status, MGC_E_NOTSUPPORTED);
    EXPECT_EQ(v6->set_uint32(1), MGC_E_NOTSUPPORTED);
    ValuePtr integer(mgs_create_value_int(-5, MGS_TYPE_INTEGER, nullptr));
    // A negative INTEGER is not handed out as the unsigned 4294967291. The call fails instead.
    EXPECT_EQ(integer->get_uint32(&status), 0xFFFFFFFFu);
    EXPECT_EQ(status, MGC_E_NOTSUPPORTED);
    // The high half comes first: 1 times 4294967296 plus 2 gives 4294967298.
    ValuePtr big(mgs_create_counter64(1, 2, nullptr));
    EXPECT_EQ(Text(big.get()), "4294967298");
    // Setting a 32-bit number replaces the whole counter, so the old high half of 1 must be gone.
    EXPECT_EQ(big->set_uint32(7), MGC_OK);
    EXPECT_EQ(big->get_high32(nullptr), 0u);
    EXPECT_EQ(mgs_create_value_int(1, MGS_TYPE_OCTET_STRING, &status), nullptr);
    EXPECT_EQ(status, MGC_E_NOTSUPPORTED);
}

TEST(MgsValueTest, TypesDecideEqualityAndCopying)
{
    // Both hold 5, so only the types can make them unequal. Copying is refused both ways for the
    // same reason.
    ValuePtr counter(mgs_create_value_uint(5, MGS_TYPE_COUNTER32, nullptr));
    ValuePtr gauge(mgs_create_value_uint(5, MGS_TYPE_GAUGE32, nullptr));
    EXPECT_FALSE(counter->equals(gauge.get()));
    EXPECT_EQ(counter->copy_from(gauge.get()), MGC_E_INVALIDARG);
    EXPECT_EQ(gauge->copy_from(counter.get()), MGC_E_INVALIDARG);
    int status = 1;
    ValuePtr copy(counter->clone(&status));
    EXPECT_EQ(status, MGC_OK);
    EXPECT_TRUE(copy->equals(counter.get()));
    EXPECT_EQ(copy->get_type(), MGS_TYPE_COUNTER32);

    ValuePtr prefix(mgs_create_value_text("10.1.2.3/24", MGS_TYPE_IP_PREFIX_ADDRESS, nullptr));
    ValuePtr prefixCopy(prefix->clone(nullptr));
    EXPECT_TRUE(prefixCopy->equals(prefix.get()));
    ValuePtr exception(mgs_create_value(MGS_TYPE_END_OF_MIB_VIEW, nullptr));
    ValuePtr other(mgs_create_value(MGS_TYPE_NO_SUCH_OBJECT, nullptr));
    // The kind of exception counts as its type: two different kinds are neither equal nor can one
    // be copied over the other.
    EXPECT_FALSE(exception->equals(other.get()));
    EXPECT_EQ(exception->copy_from(other.get()), MGC_E_INVALIDARG);
}

TEST(MgsValueTest, ClassViews)
{
    // A view says which class a value may be treated as, and it goes one way only: TimeTicks
    // answer to the class of GAUGE32, but a GAUGE32 does not answer to that of TimeTicks. In the
    // same way a prefix address can be viewed as an IP address.
    struct Case {
        int type;
        uint32_t classId;
        bool answered;
    } cases[] = {
        {MGS_TYPE_IP_ADDRESS, mgs_class_of(MGS_TYPE_OCTET_STRING), true},
        {MGS_TYPE_OPAQUE, mgs_class_of(MGS_TYPE_OCTET_STRING), true},
        {MGS_TYPE_IPX_ADDRESS, MGS_CLASS_IPX, true},
        {MGS_TYPE_IP_PREFIX_ADDRESS, mgs_class_of(MGS_TYPE_IP_ADDRESS), true},
        {MGS_TYPE_TIME_TICKS, mgs_class_of(MGS_TYPE_GAUGE32), true},
        {MGS_TYPE_GAUGE32, mgs_class_of(MGS_TYPE_TIME_TICKS), false},
        {MGS_TYPE_NO_SUCH_INSTANCE, MGS_CLASS_EXCEPTION, true},
        {MGS_TYPE_INTEGER, MGS_CLASS_VALUE_BASE, true},
        {MGS_TYPE_INTEGER, mgs_class_of(MGS_TYPE_OCTET_STRING), false},
        {MGS_TYPE_OID, MGS_CLASS_OID, true},
    };
    for (const Case& c : cases) {
        ValuePtr value(mgs_create_value(c.type, nullptr));
        // The pointer starts out non-null, so the rows that expect no view pass only if
        // query_class itself sets it to null.
        void* view = &view;
        value->query_class(c.classId, &view);
        EXPECT_EQ(view != nullptr, c.answered) << c.type << " " << std::hex << c.classId;
    }
    OidPtr oid(mgs_create_oid("1.3", nullptr));
    IMgsSnmpValue* asValue = oid.get();
    // Going through the base pointer must lead back to the very same object and not to a copy.
    EXPECT_EQ(asValue->as_oid(), oid.get());
}

// A visitor that names the operation each class reaches.
class NamingVisitor : public IMgsValueVisitor {
public:
    // Each visit overwrites the name, so one visitor can serve the whole table as long as the name
    // is read right after each accept.
    std::string last;
    int visit_oid(IMgsOid*) override { return note("oid"); }
    int visit_octet_string(IMgsSnmpValue*) override { return note("octets"); }
    int visit_integer(IMgsSnmpValue*) override { return note("integer"); }
    int visit_null(IMgsSnmpValue*) override { return note("null"); }
    int visit_counter32(IMgsSnmpValue*) override { return note("counter32"); }
    int visit_gauge32(IMgsSnmpValue*) override { return note("gauge32"); }
    int visit_time_ticks(IMgsSnmpValue*) override { return note("ticks"); }
    int visit_counter64(IMgsSnmpValue*) override { return note("counter64"); }
    int visit_ip_address(IMgsSnmpValue*) override { return note("ip"); }
    int visit_ipv6_address(IMgsSnmpValue*) override { return note("ipv6"); }
    int visit_ip_prefix_address(IMgsSnmpValue*) override { return note("prefix"); }
    int visit_ipx_address(IMgsSnmpValue*) override { return note("ipx"); }
    int visit_exception(IMgsSnmpValue*) override { return note("exception"); }

private:
    // The fixed result 7 is what the test expects back from accept, which shows that a visitor's
    // return value reaches the caller.
    int note(const char* name)
    {
        last = name;
        return 7;
    }
};

TEST(MgsValueTest, VisitorReachesTheOperationOfEachClass)
{
    // Not each type has an operation of its own: OPAQUE goes to the one for octet strings, and
    // NO_SUCH_OBJECT to the one for exceptions.
    struct Case {
        int type;
        const char* visit;
    } cases[] = {
        {MGS_TYPE_INTEGER, "integer"},      {MGS_TYPE_OCTET_STRING, "octets"}, {MGS_TYPE_NULL, "null"},
        {MGS_TYPE_OID, "oid"},              {MGS_TYPE_IP_ADDRESS, "ip"},       {MGS_TYPE_COUNTER32, "counter32"},
        {MGS_TYPE_GAUGE32, "gauge32"},      {MGS_TYPE_TIME_TICKS, "ticks"},    {MGS_TYPE_OPAQUE, "octets"},
        {MGS_TYPE_COUNTER64, "counter64"},  {MGS_TYPE_IPV6_ADDRESS, "ipv6"},   {MGS_TYPE_NO_SUCH_OBJECT, "exception"},
        {MGS_TYPE_IP_PREFIX_ADDRESS, "prefix"}, {MGS_TYPE_IPX_ADDRESS, "ipx"},
    };
    NamingVisitor visitor;
    for (const Case& c : cases) {
        ValuePtr value(mgs_create_value(c.type, nullptr));
        EXPECT_EQ(value->accept(&visitor), 7);
        EXPECT_EQ(visitor.last, c.visit) << c.type;
    }
}

// The index form of a value, written with to_index.
std::string IndexOf(const IMgsSnmpValue* value, bool implied, int* status)
{
    // The OID starts with 9.9, which is in none of the expected forms, so to_index has to replace
    // the content and not append to it.
    OidPtr oid(mgs_create_oid("9.9", nullptr));
    *status = value->to_index(oid.get(), implied);
    return oid->c_str();
}

TEST(MgsValueTest, IndexFormsExplicitAndImplied)
{
    // Numbers are one sub-identifier in either form, with -1 written as 4294967295. For strings,
    // addresses and OIDs the implied form drops the length. The prefix address 1.6.10.0.0.0.0.8
    // has a 1, the length 6, four address octets and the prefix length as 0.8, and its implied
    // form loses just the 6. IPX likewise keeps its leading 5 and drops the 12.
    struct Case {
        int type;
        const char* text;
        const char* explicitForm;
        const char* impliedForm;
    } cases[] = {
        {MGS_TYPE_INTEGER, "-1", "4294967295", "4294967295"},
        {MGS_TYPE_GAUGE32, "7", "7", "7"},
        {MGS_TYPE_OCTET_STRING, "ab", "2.97.98", "97.98"},
        {MGS_TYPE_OPAQUE, "", "0", ""},
        {MGS_TYPE_IP_ADDRESS, "10.1.2.3", "4.10.1.2.3", "10.1.2.3"},
        {MGS_TYPE_IPV6_ADDRESS, "1:0:0:0:0:0:0:ff", "16.0.1.0.0.0.0.0.0.0.0.0.0.0.0.0.255",
         "0.1.0.0.0.0.0.0.0.0.0.0.0.0.0.255"},
        {MGS_TYPE_IP_PREFIX_ADDRESS, "10.0.0.0/8", "1.6.10.0.0.0.0.8", "1.10.0.0.0.0.8"},
        {MGS_TYPE_IPX_ADDRESS, "00000001:000000000002/3", "5.12.0.0.0.1.0.0.0.0.0.2.0.3", "5.0.0.0.1.0.0.0.0.0.2.0.3"},
        {MGS_TYPE_OID, "1.3.6", "3.1.3.6", "1.3.6"},
    };
    for (const Case& c : cases) {
        ValuePtr value(mgs_create_value_text(c.text, c.type, nullptr));
        ASSERT_TRUE(value) << c.text;
        int status = 1;
        EXPECT_EQ(IndexOf(value.get(), false, &status), c.explicitForm) << c.type;
        EXPECT_EQ(status, MGC_OK);
        EXPECT_EQ(IndexOf(value.get(), true, &status), c.impliedForm) << c.type;
        OidPtr oid(mgs_create_oid(c.explicitForm, nullptr));
        // The length a value announces must match what to_index writes, counted here on the
        // expected text.
        EXPECT_EQ(value->get_index_length(false), oid->get_length()) << c.type;
        // Reading either form back has to give a value equal to the first one. The reader must be
        // told which form it gets, since the numbers alone don't show it.
        for (bool implied : {false, true}) {
            OidPtr form(mgs_create_oid(implied ? c.impliedForm : c.explicitForm, nullptr));
            ValuePtr back(mgs_create_value(c.type, nullptr));
            EXPECT_EQ(back->from_index(form.get(), implied, kMgsIndexAll), MGC_OK) << c.type << implied;
            EXPECT_TRUE(back->equals(value.get())) << c.type << implied;
        }
    }
}

TEST(MgsValueTest, IndexFormsThatDoNotFitAreRefused)
{
    // Each row breaks one rule: a length beyond the sub-identifiers present, an octet above 255, a
    // wrong fixed length or a wrong leading number. An address cut short and an empty OID have
    // statuses of their own. For 4294967295, adding 1 in 32 bits would give 0, so a bounds check
    // built on that sum would let it through.
    struct Case {
        int type;
        const char* oid;
        bool implied;
        int status;
    } cases[] = {
        {MGS_TYPE_OCTET_STRING, "3.97.98", false, MGS_E_INDEX},
        {MGS_TYPE_OCTET_STRING, "4294967295.1", false, MGS_E_INDEX},  // a length that would wrap
        {MGS_TYPE_OCTET_STRING, "2.97.256", false, MGS_E_INDEX},
        {MGS_TYPE_OCTET_STRING, "", false, MGC_E_NOTINITIALIZED},
        {MGS_TYPE_IP_ADDRESS, "5.1.2.3.4", false, MGS_E_INDEX},
        {MGS_TYPE_IP_ADDRESS, "4.1.2.3", false, MGC_E_NOTAVAILABLE},
        {MGS_TYPE_IP_PREFIX_ADDRESS, "2.6.1.2.3.4.0.8", false, MGS_E_INDEX},
        {MGS_TYPE_IP_PREFIX_ADDRESS, "1.7.1.2.3.4.0.8", false, MGS_E_INDEX},
        {MGS_TYPE_IPX_ADDRESS, "1.12", false, MGS_E_INDEX},
        {MGS_TYPE_OID, "4.1.3", false, MGS_E_INDEX},
        {MGS_TYPE_OID, "4294967295.1", false, MGS_E_INDEX},
        {MGS_TYPE_NULL, "1", false, MGC_E_NOTSUPPORTED},
        {MGS_TYPE_COUNTER64, "1", true, MGC_E_NOTSUPPORTED},
    };
    for (const Case& c : cases) {
        ValuePtr value(mgs_create_value(c.type, nullptr));
        OidPtr oid(mgs_create_oid(c.oid, nullptr));
        // The OID itself must parse, or the row would fail for a reason other than the one it is
        // there to show.
        ASSERT_TRUE(oid) << c.oid;
        EXPECT_EQ(value->from_index(oid.get(), c.implied, kMgsIndexAll), c.status) << c.type << " " << c.oid;
    }
}

TEST(MgsValueTest, OidIndexLongerThanAnOidMayBeIsRefused)
{
    // The length 129 is followed by just as many sub-identifiers, so the form is consistent and
    // only the limit of 128 can refuse it.
    OidPtr oid(mgs_create_oid("129", nullptr));
    for (int i = 0; i < 129; ++i) {
        oid->append_subid(1);
    }
    ValuePtr value(mgs_create_value(MGS_TYPE_OID, nullptr));
    EXPECT_EQ(value->from_index(oid.get(), false, kMgsIndexAll), MGS_E_INDEX);
    oid->remove(0, 2);
    // The OID is now the single number 128. The loop adds as many sub-identifiers, which makes the
    // longest value that is accepted.
    oid->set_uint32(128);
    for (int i = 0; i < 128; ++i) {
        oid->append_subid(2);
    }
    EXPECT_EQ(value->from_index(oid.get(), false, kMgsIndexAll), MGC_OK);
    EXPECT_EQ(value->get_length(), 128u);
}

TEST(MgsValueTest, ImpliedOctetStringTakesTheGivenLength)
{
    OidPtr oid(mgs_create_oid("97.98.99", nullptr));
    ValuePtr value(mgs_create_value(MGS_TYPE_OCTET_STRING, nullptr));
    // The last argument limits how many sub-identifiers are used: 2 of the 3 give "ab". The OID
    // isn't consumed, so the next call starts at 97 again.
    EXPECT_EQ(value->from_index(oid.get(), true, 2), MGC_OK);
    EXPECT_EQ(Text(value.get()), "ab");
    // A limit above what is there takes the rest, so 10 gives all three octets.
    EXPECT_EQ(value->from_index(oid.get(), true, 10), MGC_OK);
    EXPECT_EQ(Text(value.get()), "abc");
    int status = 0;
    // Position 3 is one past the end of "abc". A value answers MGC_E_INVALIDARG here, where an OID
    // answers MGC_E_NOTAVAILABLE.
    EXPECT_EQ(value->get_index_subid(3, &status), 0xFFFFFFFFu);
    EXPECT_EQ(status, MGC_E_INVALIDARG);
    EXPECT_EQ(value->get_index_subid(1, &status), 98u);
}

}  // namespace
