/*
 * Checks the OID type as a list of sub-identifiers that is kept in step with its dotted text:
 * parsing, comparing, cutting from the front or the middle, appending, and use as an SNMP value.
 * The tests mostly run tables of cases and look at the returned status, the text and the length
 * together, since a failed call must leave the OID as it was. The row index test joins these
 * parts: it strips the column prefix and then pops one index value after another, in the order of
 * the index columns. Objects made by the factories belong to the caller and sit in release
 * pointers.
 */
#include "devplugin/snmp/MgsOid.h"

#include <gtest/gtest.h>

#include <string>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"

namespace {

using OidPtr = CMgcReleasePtr<IMgsOid>;
using ValuePtr = CMgcReleasePtr<IMgsSnmpValue>;

TEST(MgsOidTest, ComparisonCodes)
{
    // The code tells where the left OID stands towards the argument. The row with .10 and .9
    // expects BEFORE, as in a comparison character by character ('1' before '9') and not by
    // number. An empty OID is BEFORE, not a prefix.
    struct Case {
        const char* left;
        const char* right;
        uint32_t code;
    } cases[] = {
        {"1.3.6.1.2", "1.3.6.1.2", MGS_OID_EQUAL},
        {"1.3.6.1.2", "1.3.6.1.2.1", MGS_OID_PREFIX_OF_ARGUMENT},
        {"1.3.6.1.2", "1.3.6.1", MGS_OID_ARGUMENT_IS_PREFIX},
        {"1.3.6.1.2", "1.3.6.1.3", MGS_OID_BEFORE},
        {"1.3.6.1.10", "1.3.6.1.9", MGS_OID_BEFORE},
        {"1.3.6.1.2", "1.3.6.1.20", MGS_OID_BEFORE},
        {"1.3.6.1.20", "1.3.6.1.2", MGS_OID_AFTER},
        {"1.3.6.1.3", "1.3.6.1.2.9", MGS_OID_AFTER},
        {"", "1.3", MGS_OID_BEFORE},
    };
    for (const Case& c : cases) {
        OidPtr left(mgs_create_oid(c.left, nullptr));
        OidPtr right(mgs_create_oid(c.right, nullptr));
        int status = 1;
        EXPECT_EQ(left->compare_text(c.right, &status), c.code) << c.left << " vs " << c.right;
        EXPECT_EQ(status, MGC_OK);
        // Comparing with an OID object must give the same code as comparing with its text. The
        // null status shows that the caller may leave it out.
        EXPECT_EQ(left->compare_oid(right.get(), nullptr), c.code);
    }
    OidPtr oid(mgs_create_oid("1", nullptr));
    int status = 0;
    // The error has a comparison code of its own, so a null text can't be taken for a result.
    EXPECT_EQ(oid->compare_text(nullptr, &status), MGS_OID_COMPARE_ERROR);
    EXPECT_EQ(status, MGC_E_INVALIDARG);
}

TEST(MgsOidTest, ValidTexts)
{
    // A sub-identifier is an unsigned 32-bit number: 4294967295 passes and 4294967296 doesn't.
    // Zero alone is fine, a leading zero as in 1.02 is not, and neither is an empty part, a blank
    // or a letter. The empty text is valid.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"0.0", true},      {"", true},   {"1.3.6.1.4.1.32473.1", true}, {"4294967295", true},
        {"4294967296", false}, {"1..2", false}, {"1.02", false}, {".1", false},
        {"1.", false},      {"1.a", false}, {"1 .2", false},
    };
    for (const Case& c : cases) {
        int status = 1;
        OidPtr oid(mgs_create_oid(c.text, &status));
        EXPECT_EQ(oid.get() != nullptr, c.valid) << c.text;
        EXPECT_EQ(status, c.valid ? MGC_OK : MGC_E_INVALIDARG) << c.text;
    }
    int status = 1;
    // A null text gives an empty OID here, whereas compare_text refuses null.
    OidPtr empty(mgs_create_oid(nullptr, &status));
    EXPECT_EQ(status, MGC_OK);
    EXPECT_EQ(empty->get_length(), 0u);
}

TEST(MgsOidTest, PopFront)
{
    struct Case {
        size_t n;
        const char* front;
        const char* rest;
    } cases[] = {{2, "1.3", "6.1"}, {4, "1.3.6.1", ""}, {9, "1.3.6.1", ""}, {0, "", "1.3.6.1"}};
    for (const Case& c : cases) {
        OidPtr oid(mgs_create_oid("1.3.6.1", nullptr));
        int status = 1;
        OidPtr front(oid->pop_front(c.n, &status));
        EXPECT_EQ(status, MGC_OK);
        EXPECT_STREQ(front->c_str(), c.front);
        EXPECT_STREQ(oid->c_str(), c.rest);
        // Popping moves sub-identifiers and loses none, so the two lengths add up to the original
        // four.
        EXPECT_EQ(oid->get_length() + front->get_length(), 4u);
    }
    OidPtr oid(mgs_create_oid("1.3.6.1", nullptr));
    // The popped text is a separate object that the caller destroys. One sub-identifier, the last
    // 1, stays in the OID for the next call.
    CMgcByteString* text = oid->pop_front_text(3, nullptr);
    EXPECT_TRUE(text->equals("1.3.6"));
    text->destroy();
    int status = 1;
    EXPECT_EQ(oid->pop_front_subid(&status), 1u);
    EXPECT_EQ(status, MGC_OK);
    // 0xFFFFFFFF is also a valid sub-identifier, so only the status tells that the OID was empty.
    EXPECT_EQ(oid->pop_front_subid(&status), 0xFFFFFFFFu);
    EXPECT_EQ(status, MGC_E_NOTINITIALIZED);
}

TEST(MgsOidTest, Remove)
{
    // The start counts from zero: {1, 2} drops 3 and 6 from 1.3.6.1.2 and leaves 1.1.2. A count
    // past the end is cut to fit, but a start equal to the length, 5, is refused and changes
    // nothing.
    struct Case {
        size_t start;
        size_t n;
        const char* rest;
        int status;
    } cases[] = {
        {1, 2, "1.1.2", MGC_OK},         {3, CMgcString::npos, "1.3.6", MGC_OK}, {0, 2, "6.1.2", MGC_OK},
        {0, 5, "", MGC_OK},              {4, 9, "1.3.6.1", MGC_OK},              {5, 1, "1.3.6.1.2", MGC_E_INVALIDARG},
        {2, 0, "1.3.6.1.2", MGC_OK},
    };
    for (const Case& c : cases) {
        OidPtr oid(mgs_create_oid("1.3.6.1.2", nullptr));
        EXPECT_EQ(oid->remove(c.start, c.n), c.status);
        EXPECT_STREQ(oid->c_str(), c.rest) << c.start << "," << c.n;
        // Parsing the expected text again gives the right length, so a removal that updates the
        // text but not the count is noticed.
        OidPtr check(mgs_create_oid(c.rest, nullptr));
        EXPECT_EQ(oid->get_length(), check->get_length());
    }
    OidPtr empty(mgs_create_empty_oid(nullptr));
    EXPECT_EQ(empty->remove(0, 1), MGC_E_INVALIDARG);
}

TEST(MgsOidTest, PrefixesAndAppending)
{
    OidPtr oid(mgs_create_oid("1.3.6.1.2.1.25", nullptr));
    EXPECT_EQ(oid->remove_prefix_text("1.3.6.1.3"), MGC_E_INVALIDARG);
    // As plain text this is a prefix of 1.3.6.1.2.1.25, but its last sub-identifier is 2 and not
    // 25. A prefix has to end at a whole sub-identifier.
    EXPECT_EQ(oid->remove_prefix_text("1.3.6.1.2.1.2"), MGC_E_INVALIDARG);
    EXPECT_EQ(oid->remove_prefix_text("1.3.6.1"), MGC_OK);
    EXPECT_STREQ(oid->c_str(), "2.1.25");
    OidPtr prefix(mgs_create_oid("2.1.25", nullptr));
    EXPECT_EQ(oid->remove_prefix_oid(prefix.get()), MGC_OK);
    EXPECT_STREQ(oid->c_str(), "");

    OidPtr base(mgs_create_oid("1.3.6.1", nullptr));
    ValuePtr ab(mgs_create_value_text("ab", MGS_TYPE_OCTET_STRING, nullptr));
    // The explicit form puts the length first: "ab" becomes 2.97.98, so the length grows from 4 to
    // 7.
    EXPECT_EQ(base->append_index(ab.get(), false), MGC_OK);
    EXPECT_STREQ(base->c_str(), "1.3.6.1.2.97.98");
    EXPECT_EQ(base->get_length(), 7u);
    // The implied form leaves out the length, so the address adds just its four octets and the OID
    // now has 11 sub-identifiers.
    EXPECT_EQ(base->append_index_text("10.0.0.1", MGS_TYPE_IP_ADDRESS, true), MGC_OK);
    EXPECT_STREQ(base->c_str(), "1.3.6.1.2.97.98.10.0.0.1");
    EXPECT_EQ(base->append_subid(4294967295u), MGC_OK);
    // Positions count from zero, so number 11 is the sub-identifier just appended as the twelfth.
    EXPECT_EQ(base->get_index_subid(11, nullptr), 4294967295u);
    EXPECT_EQ(base->append_text("5.6"), MGC_OK);
    EXPECT_EQ(base->get_length(), 14u);
    // The argument is the OID being changed. It must be added once as it was before the call,
    // taking 14 to 28.
    EXPECT_EQ(base->append_oid(base.get()), MGC_OK);
    EXPECT_EQ(base->get_length(), 28u);
    int status = 0;
    OidPtr short_(mgs_create_oid("1.3.6.1", nullptr));
    // Position 4 is one past the end of four sub-identifiers. An OID with nothing in it reports a
    // different status, checked below.
    EXPECT_EQ(short_->get_index_subid(4, &status), 0xFFFFFFFFu);
    EXPECT_EQ(status, MGC_E_NOTAVAILABLE);
    OidPtr empty(mgs_create_empty_oid(nullptr));
    empty->get_index_subid(0, &status);
    EXPECT_EQ(status, MGC_E_NOTINITIALIZED);
}

TEST(MgsOidTest, ReadsATableRowIndexPartByPart)
{
    // A row OID of a table indexed by (INTEGER, OCTET STRING, IMPLIED OCTET STRING).
    OidPtr row(mgs_create_oid("1.3.6.1.4.1.32473.1.2.7.2.97.98.120.121", nullptr));
    // What is left is 7.2.97.98.120.121: the integer 7, the text "ab" with its length 2 in front,
    // and "xy" without a length. An implied part can stand only at the end, as nothing marks where
    // it stops.
    ASSERT_EQ(row->remove_prefix_text("1.3.6.1.4.1.32473.1.2"), MGC_OK);
    int status = 1;
    ValuePtr first(row->pop_index_value(MGS_TYPE_INTEGER, &status, false, kMgsIndexAll));
    EXPECT_EQ(first->get_int32(nullptr), 7);
    ValuePtr second(row->pop_index_value(MGS_TYPE_OCTET_STRING, &status, false, kMgsIndexAll));
    ASSERT_TRUE(second);
    // index_value reads the same part as pop_index_value but leaves the row unchanged.
    ValuePtr peek(row->index_value(MGS_TYPE_OCTET_STRING, &status, true));
    ASSERT_TRUE(peek);
    EXPECT_STREQ(row->c_str(), "120.121");
    ValuePtr third(row->pop_index_value(MGS_TYPE_OCTET_STRING, &status, true, kMgsIndexAll));
    EXPECT_TRUE(third->equals(peek.get()));
    EXPECT_STREQ(row->c_str(), "");
    EXPECT_EQ(row->pop_index_value(MGS_TYPE_INTEGER, &status, false, kMgsIndexAll), nullptr);
    EXPECT_EQ(status, MGC_E_NOTINITIALIZED);

    OidPtr target(mgs_create_oid("9", nullptr));
    // The former content, 9, is replaced and not extended, and the value is written in its
    // explicit form.
    EXPECT_EQ(target->set_from_value(second.get(), false), MGC_OK);
    EXPECT_STREQ(target->c_str(), "2.97.98");
}

TEST(MgsOidTest, ValueSide)
{
    OidPtr oid(mgs_create_oid("1.3.6.1", nullptr));
    int status = 1;
    EXPECT_EQ(oid->get_uint32(&status), 1u);
    ValuePtr copy(oid->clone(&status));
    EXPECT_TRUE(copy->equals(oid.get()));
    ValuePtr octets(mgs_create_value_text("1.3.6.1", MGS_TYPE_OCTET_STRING, nullptr));
    // The octet string holds the same characters, but the type differs, so it is neither equal nor
    // a possible source for a copy.
    EXPECT_FALSE(oid->equals(octets.get()));
    EXPECT_EQ(oid->copy_from(octets.get()), MGC_E_INVALIDARG);
    // Setting a number replaces the whole OID with that one sub-identifier.
    EXPECT_EQ(oid->set_uint32(42), MGC_OK);
    EXPECT_STREQ(oid->c_str(), "42");
    EXPECT_EQ(oid->copy_from(copy.get()), MGC_OK);
    EXPECT_EQ(oid->get_length(), 4u);
    // The explicit index form needs one more sub-identifier than the OID has, for the length in
    // front.
    EXPECT_EQ(oid->get_index_length(false), 5u);
}

}  // namespace
