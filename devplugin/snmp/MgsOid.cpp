/*
 * Stores, compares and takes apart OIDs by working directly on their dotted text, and converts
 * them to and from table index sub-ids. The text is the real state; the sub-id count is a cache
 * that get_length fills on demand, so a change of the text must adjust the count or set it to -1.
 * Positions are found by scanning for dots, and remove makes the cuts for popping and prefix
 * stripping. For index work the OID passes itself to a value, which reads from it or appends to
 * it.
 */
#include "devplugin/snmp/MgsOid.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"

namespace {

// The longest OID an index may carry (the SMI limit of an OBJECT IDENTIFIER).
constexpr size_t kMaxIndexSubids = 128;

// An OID has one sub-id more than it has dots, so "1.3.6" with two dots gives 3. The digits are
// not looked at: malformed text such as "1..6" also counts 3.
size_t count_subids(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    size_t count = 1;
    for (; *text != '\0'; ++text) {
        if (*text == '.') {
            ++count;
        }
    }
    return count;
}

// Parses one sub-id that starts at text and ends at a dot or the end; false for anything but an
// unsigned 32-bit decimal number.
bool parse_subid(const char* text, uint32_t* value, const char** end)
{
    uint64_t number = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + static_cast<uint64_t>(*p - '0');
        // Checking after each digit keeps number within 32 bits before the next multiplication, so
        // the 64-bit arithmetic cannot wrap however many digits follow.
        if (number > 0xFFFFFFFFull) {
            return false;
        }
    }
    if (p == text || (*p != '.' && *p != '\0')) {
        return false;
    }
    *value = static_cast<uint32_t>(number);
    *end = p;
    return true;
}

}  // namespace

// The reader keeps a pointer into the OID's text, so that OID must stay alive and unchanged
// between reads. A failed parse does not move the position.
uint32_t CMgsSubidReader::next(int* status)
{
    if (m_text[0] == '\0') {
        mgc_set_status(status, MGC_E_NOTINITIALIZED);
        return 0xFFFFFFFFu;
    }
    if (m_done) {
        mgc_set_status(status, MGC_E_NOTAVAILABLE);
        return 0xFFFFFFFFu;
    }
    uint32_t value = 0;
    const char* end = nullptr;
    if (!parse_subid(m_text + m_position, &value, &end)) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return 0xFFFFFFFFu;
    }
    if (*end == '\0') {
        m_done = true;
    } else {
        m_position = static_cast<size_t>(end - m_text) + 1;
    }
    mgc_set_status(status, MGC_OK);
    return value;
}

IMgsOid* mgs_create_oid(const char* text, int* status)
{
    CMgcReleasePtr<CMgsOid> oid(new (std::nothrow) CMgsOid);
    if (!oid) {
        mgc_set_status(status, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    oid->from_text(text);
    // This test must come before is_valid: a string that could not grow is left empty, and the
    // empty OID counts as valid, so the failure would pass as success.
    if (text != nullptr && std::strlen(oid->c_str()) != std::strlen(text)) {
        mgc_set_status(status, MGC_E_OUTOFMEMORY);  // the text could not be stored
        return nullptr;
    }
    if (!oid->is_valid()) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return nullptr;
    }
    mgc_set_status(status, MGC_OK);
    return oid.release();
}

IMgsOid* mgs_create_empty_oid(int* status)
{
    CMgsOid* oid = new (std::nothrow) CMgsOid;
    mgc_set_status(status, oid != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return oid;
}

CMgsSnmpValue* CMgsOid::make_empty() const
{
    return new (std::nothrow) CMgsOid;
}

int CMgsOid::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_oid(this) : MGC_E_INVALIDARG;
}

CMgsOid* CMgsOid::clone(int* status) const
{
    CMgcReleasePtr<CMgsOid> copy(new (std::nothrow) CMgsOid);
    if (!copy) {
        mgc_set_status(status, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    copy->m_text = m_text;
    if (copy->m_text.length() != m_text.length()) {
        mgc_set_status(status, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    copy->m_count = m_count;
    mgc_set_status(status, MGC_OK);
    return copy.release();
}

int CMgsOid::copy_from(const IMgsSnmpValue* other)
{
    if (other == nullptr || other->get_type() != get_type()) {
        return MGC_E_INVALIDARG;
    }
    void* view = nullptr;
    other->query_class(mgs_class_of(MGS_TYPE_OID), &view);
    const IMgsOid* source = static_cast<const IMgsOid*>(view);
    if (source == nullptr) {
        return MGC_E_INVALIDARG;
    }
    if (source == static_cast<const IMgsOid*>(this)) {
        return MGC_OK;
    }
    const char* text = source->c_str();
    m_text = text;
    m_count = -1;
    return m_text.length() == std::strlen(text) ? MGC_OK : MGC_E_OUTOFMEMORY;
}

void CMgsOid::clear()
{
    m_text.clear();
    m_count = 0;
}

// Two OIDs are equal when their texts match character for character, so "1.3" and "1.03" differ
// although their sub-ids parse to the same numbers.
bool CMgsOid::equals(const IMgsSnmpValue* other) const
{
    if (other == nullptr || other->get_type() != get_type()) {
        return false;
    }
    void* view = nullptr;
    other->query_class(mgs_class_of(MGS_TYPE_OID), &view);
    const IMgsOid* oid = static_cast<const IMgsOid*>(view);
    return oid != nullptr && m_text == oid->c_str();
}

void CMgsOid::query_class(uint32_t classId, void** out) const
{
    if (out == nullptr) {
        return;
    }
    // The pointer is converted to IMgsOid before it becomes a void pointer, because copy_from and
    // equals cast it straight back to that type and the base class part may have another address
    // than this.
    if (classId == MGS_CLASS_OID || classId == mgs_class_of(MGS_TYPE_OID)) {
        *out = static_cast<IMgsOid*>(const_cast<CMgsOid*>(this));
        return;
    }
    CMgsSnmpValue::query_class(classId, out);
}

// The empty OID is valid. Elsewhere a digit must follow each dot, so leading, trailing and doubled
// dots fail. A zero must stand alone: "1.0.3" passes and "1.03" does not.
bool CMgsOid::is_valid() const
{
    const char* p = m_text.c_str();
    if (*p == '\0') {
        return true;
    }
    for (;;) {
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            uint64_t number = 0;
            for (; *p >= '0' && *p <= '9'; ++p) {
                number = number * 10 + static_cast<uint64_t>(*p - '0');
                if (number > 0xFFFFFFFFull) {
                    return false;  // no sub-id passes 32 bits
                }
            }
        } else {
            return false;
        }
        if (*p == '\0') {
            return true;
        }
        if (*p != '.') {
            return false;
        }
        ++p;
    }
}

uint32_t CMgsOid::get_uint32(int* status) const
{
    if (m_text.empty()) {
        mgc_set_status(status, MGC_OK);
        return 0;
    }
    return get_index_subid(0, status);
}

int CMgsOid::set_uint32(uint32_t value)
{
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%u", value);
    m_text.assign(text, static_cast<size_t>(length));
    if (m_text.empty()) {
        m_count = 0;
        return MGC_E_OUTOFMEMORY;
    }
    m_count = 1;
    return MGC_OK;
}

// The text is taken as it is; is_valid has to be asked whether it is an OID. The count becomes
// unknown until get_length needs it.
int CMgsOid::from_text(const char* text)
{
    m_text = text;
    m_count = -1;
    return MGC_OK;
}

int CMgsOid::set_data(const unsigned char* bytes, size_t length)
{
    if (bytes == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // The OID is a text: a zero byte ends it.
    const void* zero = std::memchr(bytes, 0, length);
    if (zero != nullptr) {
        length = static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes);
    }
    m_text.assign(reinterpret_cast<const char*>(bytes), length);
    m_count = -1;
    return MGC_OK;
}

int CMgsOid::write_text(CMgcByteString* out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    return out->assign(m_text.c_str(), m_text.length());
}

const unsigned char* CMgsOid::get_data(size_t* length, int* status) const
{
    if (length == nullptr) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return nullptr;
    }
    *length = m_text.length();
    mgc_set_status(status, MGC_OK);
    return reinterpret_cast<const unsigned char*>(m_text.c_str());
}

// Counting waits until someone asks, and the result is kept even in this const method because
// m_count is mutable. Methods that know how many sub-ids they add or remove adjust a known count.
size_t CMgsOid::get_length() const
{
    if (m_count < 0) {
        m_count = static_cast<int64_t>(count_subids(m_text.c_str()));
    }
    return static_cast<size_t>(m_count);
}

size_t CMgsOid::get_index_length(bool implied) const
{
    return implied ? get_length() : get_length() + 1;
}

// Skips i dots from the front: in "1.3.6" sub-id 2 starts at position 4. Callers subtract 1 to get
// the dot before a sub-id, which works only for i above 0.
size_t CMgsOid::subid_position(size_t i) const
{
    if (m_text.empty()) {
        return CMgcString::npos;
    }
    size_t position = 0;
    for (size_t k = 0; k < i; ++k) {
        const size_t dot = m_text.find('.', position);
        if (dot == CMgcString::npos) {
            return CMgcString::npos;
        }
        position = dot + 1;
    }
    return position;
}

uint32_t CMgsOid::get_index_subid(size_t i, int* status) const
{
    if (m_text.empty()) {
        mgc_set_status(status, MGC_E_NOTINITIALIZED);
        return 0xFFFFFFFFu;
    }
    const size_t position = i < get_length() ? subid_position(i) : CMgcString::npos;
    if (position == CMgcString::npos) {
        mgc_set_status(status, MGC_E_NOTAVAILABLE);
        return 0xFFFFFFFFu;
    }
    uint32_t value = 0;
    const char* end = nullptr;
    if (!parse_subid(m_text.c_str() + position, &value, &end)) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return 0xFFFFFFFFu;
    }
    mgc_set_status(status, MGC_OK);
    return value;
}

int CMgsOid::append_to_index(IMgsOid* oid, bool implied) const
{
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // When the target is this same OID, the length sub-id would change the text before it is
    // appended. With the copy "1.3" becomes "1.3.2.1.3"; without it the appended part would
    // already be "1.3.2".
    if (oid == static_cast<const IMgsOid*>(this)) {
        CMgsOid copy;
        copy.m_text = m_text;
        copy.m_count = m_count;
        return copy.append_to_index(oid, implied);
    }
    if (!implied) {
        const int status = oid->append_subid(static_cast<uint32_t>(get_length()));
        if (status != MGC_OK) {
            return status;
        }
    }
    return oid->append_oid(this);
}

int CMgsOid::to_index(IMgsOid* oid, bool implied) const
{
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // The clear below would wipe the source when it is also the target, so the text is copied
    // first.
    if (oid == static_cast<const IMgsOid*>(this)) {
        CMgsOid copy;
        copy.m_text = m_text;
        copy.m_count = m_count;
        return copy.to_index(oid, implied);
    }
    oid->clear();
    return append_to_index(oid, implied);
}

int CMgsOid::from_index(const IMgsOid* oid, bool implied, uint32_t length)
{
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    if (oid == static_cast<const IMgsOid*>(this)) {
        CMgsOid source;
        source.m_text = m_text;
        source.m_count = m_count;
        return from_index(&source, implied, length);
    }
    clear();
    CMgsSubidReader reader(oid);
    int status = MGC_OK;
    size_t n = 0;
    if (implied) {
        n = length == kMgsIndexAll ? oid->get_length() : length;
    } else {
        const uint32_t size = reader.next(&status);
        if (status != MGC_OK) {
            return status;
        }
        // The addition is done in 64 bits so that a size of 4294967295 cannot wrap to 0 and pass
        // the test. The extra 1 is the length sub-id itself.
        if (static_cast<uint64_t>(size) + 1 > oid->get_length()) {
            return MGS_E_INDEX;
        }
        n = size;
    }
    if (n > kMaxIndexSubids) {
        return MGS_E_INDEX;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t subid = reader.next(&status);
        if (status != MGC_OK) {
            return status;
        }
        status = append_subid(subid);
        if (status != MGC_OK) {
            return status;
        }
    }
    return MGC_OK;
}

// Compares characters, not numbers: the first difference decides, so "1.10" comes before "1.9". A
// text that ends early is a prefix only if the other goes on with a dot: "1.3" is a prefix of
// "1.3.6" but merely comes before "1.30".
uint32_t CMgsOid::compare_text(const char* text, int* status) const
{
    if (text == nullptr) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return MGS_OID_COMPARE_ERROR;
    }
    mgc_set_status(status, MGC_OK);
    const char* a = m_text.c_str();
    size_t i = 0;
    while (a[i] != '\0' && a[i] == text[i]) {
        ++i;
    }
    if (a[i] == '\0' && text[i] == '\0') {
        return MGS_OID_EQUAL;
    }
    if (a[i] == '\0') {
        return text[i] == '.' ? MGS_OID_PREFIX_OF_ARGUMENT : MGS_OID_BEFORE;
    }
    if (text[i] == '\0') {
        return a[i] == '.' ? MGS_OID_ARGUMENT_IS_PREFIX : MGS_OID_AFTER;
    }
    return static_cast<signed char>(a[i]) < static_cast<signed char>(text[i]) ? MGS_OID_BEFORE : MGS_OID_AFTER;
}

uint32_t CMgsOid::compare_oid(const IMgsOid* other, int* status) const
{
    if (other == nullptr) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return MGS_OID_COMPARE_ERROR;
    }
    return compare_text(other->c_str(), status);
}

int CMgsOid::remove_prefix_text(const char* prefix)
{
    if (prefix == nullptr) {
        return MGC_E_INVALIDARG;
    }
    const size_t n = count_subids(prefix);
    int status = MGC_OK;
    const uint32_t code = compare_text(prefix, &status);
    if (status != MGC_OK) {
        return status;
    }
    if (code != MGS_OID_EQUAL && code != MGS_OID_ARGUMENT_IS_PREFIX) {
        return MGC_E_INVALIDARG;
    }
    return n == 0 ? MGC_OK : remove(0, n);
}

int CMgsOid::remove_prefix_oid(const IMgsOid* prefix)
{
    if (prefix == nullptr) {
        return MGC_E_INVALIDARG;
    }
    if (prefix == static_cast<const IMgsOid*>(this)) {
        clear();
        return MGC_OK;
    }
    return remove_prefix_text(prefix->c_str());
}

int CMgsOid::append_text(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return MGC_OK;
    }
    if (!m_text.empty()) {
        m_text.append('.');
    }
    m_text.append(text);
    m_count = -1;
    return MGC_OK;
}

int CMgsOid::append_subid(uint32_t subid)
{
    char text[16];
    const int length = std::snprintf(text, sizeof text, m_text.empty() ? "%u" : ".%u", subid);
    const size_t before = m_text.length();
    m_text.append(text, static_cast<size_t>(length));
    if (m_text.length() != before + static_cast<size_t>(length)) {
        m_count = 0;  // the string emptied itself when it could not grow
        return MGC_E_OUTOFMEMORY;
    }
    // An unknown count stays -1: adding 1 to it would give 0, which would be taken for a known
    // count.
    if (m_count >= 0) {
        ++m_count;
    }
    return MGC_OK;
}

int CMgsOid::append_oid(const IMgsOid* other)
{
    if (other == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // Growing the string may move its storage while text still points into it, so appending an OID
    // to itself goes through a copy.
    if (other == static_cast<const IMgsOid*>(this)) {
        CMgsOid copy;
        copy.m_text = m_text;
        copy.m_count = m_count;
        return append_oid(&copy);
    }
    const char* text = other->c_str();
    if (*text == '\0') {
        return MGC_OK;
    }
    const size_t added = other->get_length();
    const size_t before = m_text.length();
    const size_t length = std::strlen(text);
    if (before != 0) {
        m_text.append('.');
    }
    m_text.append(text, length);
    // The expected length includes the joining dot: "1.3" plus "6.1" must give 3 + 1 + 3 = 7
    // characters. Any other length means the string could not grow, hence the count of 0.
    if (m_text.length() != before + (before != 0 ? 1 : 0) + length) {
        m_count = 0;
        return MGC_E_OUTOFMEMORY;
    }
    if (m_count >= 0) {
        m_count += static_cast<int64_t>(added);
    }
    return MGC_OK;
}

int CMgsOid::append_index_text(const char* text, int type, bool implied)
{
    if (text == nullptr) {
        return MGC_E_INVALIDARG;
    }
    int status = MGC_OK;
    IMgsSnmpValue* value = mgs_create_value(type, &status);
    if (value == nullptr) {
        return status;
    }
    status = value->from_text(text);
    if (status == MGC_OK) {
        status = append_index(value, implied);
    }
    value->destroy();
    return status;
}

// The value knows its own index form and calls back into this OID; an OID value, for example, adds
// its length through append_subid and its text through append_oid.
int CMgsOid::append_index(const IMgsSnmpValue* value, bool implied)
{
    if (value == nullptr) {
        return MGC_E_INVALIDARG;
    }
    return value->append_to_index(this, implied);
}

int CMgsOid::take_front(size_t n, CMgcString* front)
{
    front->clear();
    if (n == 0) {
        return MGC_OK;
    }
    const size_t count = get_length();
    if (n >= count) {
        *front = m_text;
        clear();
        return MGC_OK;
    }
    const size_t dot = subid_position(n) - 1;
    m_text.substr(*front, 0, dot);
    return remove(0, n);
}

IMgsOid* CMgsOid::pop_front(size_t n, int* status)
{
    CMgcReleasePtr<CMgsOid> out(new (std::nothrow) CMgsOid);
    if (!out) {
        mgc_set_status(status, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    const int result = pop_front_into(out.get(), n);
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    mgc_set_status(status, MGC_OK);
    return out.release();
}

int CMgsOid::pop_front_into(IMgsOid* out, size_t n)
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    CMgcString front;
    const int status = take_front(n, &front);
    if (status != MGC_OK) {
        return status;
    }
    return out->from_text(front.c_str());
}

// The sub-id is removed only after a good read, so a missing or malformed first sub-id leaves the
// OID as it was.
uint32_t CMgsOid::pop_front_subid(int* status)
{
    int result = MGC_OK;
    const uint32_t value = get_index_subid(0, &result);
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return 0xFFFFFFFFu;
    }
    mgc_set_status(status, remove(0, 1));
    return value;
}

CMgcByteString* CMgsOid::pop_front_text(size_t n, int* status)
{
    int result = MGC_OK;
    CMgcReleasePtr<CMgcByteString> out(mgc_create_byte_string(&result));
    if (!out) {
        mgc_set_status(status, result);
        return nullptr;
    }
    result = pop_front_text_into(out.get(), n);
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    mgc_set_status(status, MGC_OK);
    return out.release();
}

int CMgsOid::pop_front_text_into(CMgcByteString* out, size_t n)
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    CMgcString front;
    const int status = take_front(n, &front);
    if (status != MGC_OK) {
        return status;
    }
    return out->assign(front.c_str(), front.length());
}

IMgsSnmpValue* CMgsOid::pop_index_value(int type, int* status, bool implied, uint32_t length)
{
    int result = MGC_OK;
    CMgcReleasePtr<IMgsSnmpValue> value(mgs_create_value(type, &result));
    if (!value) {
        mgc_set_status(status, result);
        return nullptr;
    }
    result = pop_index_value_into(value.get(), implied, length);
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    mgc_set_status(status, MGC_OK);
    return value.release();
}

int CMgsOid::pop_index_value_into(IMgsSnmpValue* value, bool implied, uint32_t length)
{
    if (value == nullptr) {
        return MGC_E_INVALIDARG;
    }
    const int status = value->from_index(this, implied, length);
    if (status != MGC_OK) {
        return status;
    }
    // With implied and a given length the caller has fixed how many sub-ids are used. Otherwise
    // the value just filled tells it, which is why this comes after from_index.
    const size_t consumed = (implied && length != kMgsIndexAll) ? length : value->get_index_length(implied);
    if (consumed == 0 || m_text.empty()) {
        return MGC_OK;
    }
    return remove(0, consumed);
}

// In "1.3.6", remove(0, 1) erases "1." and leaves "3.6", while remove(1, 1) erases ".3" and leaves
// "1.6". An n past the end removes all from start on. An empty OID or a start past the last sub-id
// is refused, even for n = 0.
int CMgsOid::remove(size_t start, size_t n)
{
    const size_t count = get_length();
    if (count == 0 || start >= count) {
        return MGC_E_INVALIDARG;
    }
    if (n == 0) {
        return MGC_OK;
    }
    // Comparing n with count - start avoids the sum start + n, which could wrap for a huge n.
    const bool toEnd = n == CMgcString::npos || n >= count - start;
    const size_t removed = toEnd ? count - start : n;
    const size_t from = start == 0 ? 0 : subid_position(start) - 1;
    if (toEnd) {
        m_text.erase(from);
    } else {
        const size_t dotAfter = subid_position(start + n) - 1;
        // From the front the dot after the range goes too; elsewhere the one before it does.
        m_text.erase(from, (start == 0 ? dotAfter + 1 : dotAfter) - from);
    }
    if (m_count >= 0) {
        m_count -= static_cast<int64_t>(removed);
    }
    return MGC_OK;
}

IMgsSnmpValue* CMgsOid::index_value(int type, int* status, bool implied) const
{
    int result = MGC_OK;
    CMgcReleasePtr<IMgsSnmpValue> value(mgs_create_value(type, &result));
    if (!value) {
        mgc_set_status(status, result);
        return nullptr;
    }
    result = index_value_into(value.get(), implied);
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    mgc_set_status(status, MGC_OK);
    return value.release();
}

int CMgsOid::index_value_into(IMgsSnmpValue* value, bool implied) const
{
    if (value == nullptr) {
        return MGC_E_INVALIDARG;
    }
    return value->from_index(this, implied, kMgsIndexAll);
}

// Replaces the content, where append_index adds to it. Passing this OID itself works, because
// to_index copies the text before clearing.
int CMgsOid::set_from_value(const IMgsSnmpValue* value, bool implied)
{
    if (value == nullptr) {
        return MGC_E_INVALIDARG;
    }
    return value->to_index(this, implied);
}
