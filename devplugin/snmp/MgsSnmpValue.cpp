/*
 * Supplies the fallback behaviour that concrete SNMP value classes inherit. Operations that depend
 * on the kind of value answer MGC_E_NOTSUPPORTED, while the conversions rest on virtual hooks:
 * to_string calls write_text, to_bytes calls write_bytes, which reads get_data, and the
 * byte-string setters forward to from_text and set_data. A class that overrides a hook therefore
 * gets the matching conversion without more code. Getters report failure through the status
 * argument, setters and writers through their return value.
 */
#include "devplugin/snmp/MgsSnmpValue.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"

int CMgsSnmpValue::accept(IMgsValueVisitor*)
{
    return MGC_E_NOTSUPPORTED;
}

// The destructor is protected, so code outside the hierarchy ends a value here. The object must
// have come from new and must not be touched afterwards.
void CMgsSnmpValue::destroy()
{
    delete this;
}

// Works in three steps: make_empty picks the concrete class, init sets up its fixed-size storage
// and copy_from fills it, so init has to come first. If a step fails, the holder still owns the
// partial copy; on success release() hands it to the caller, who ends it with destroy().
IMgsSnmpValue* CMgsSnmpValue::clone(int* status) const
{
    CMgcReleasePtr<CMgsSnmpValue> copy(make_empty());
    if (!copy) {
        mgc_set_status(status, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    int result = copy->init();
    if (result == MGC_OK) {
        result = copy->copy_from(this);
    }
    if (result != MGC_OK) {
        mgc_set_status(status, result);
        return nullptr;
    }
    mgc_set_status(status, MGC_OK);
    return copy.release();
}

// The interface is a virtual base, so its address can differ from that of the CMgsSnmpValue
// object. Callers must cast the void pointer back to exactly the type that the identifier names.
void CMgsSnmpValue::query_class(uint32_t classId, void** out) const
{
    if (out == nullptr) {
        return;
    }
    CMgsSnmpValue* self = const_cast<CMgsSnmpValue*>(this);
    if (classId == MGS_CLASS_VALUE_INTERFACE) {
        *out = static_cast<IMgsSnmpValue*>(self);
    } else if (classId == MGS_CLASS_VALUE_BASE) {
        *out = self;
    } else {
        *out = nullptr;
    }
}

// -1 is also a legal integer, so callers have to look at the status to tell a failure from a
// value.
int32_t CMgsSnmpValue::get_int32(int* status) const
{
    mgc_set_status(status, MGC_E_NOTSUPPORTED);
    return -1;
}

uint32_t CMgsSnmpValue::get_uint32(int* status) const
{
    mgc_set_status(status, MGC_E_NOTSUPPORTED);
    return 0xFFFFFFFFu;
}

CMgcByteString* CMgsSnmpValue::to_string(int* status) const
{
    int result = MGC_OK;
    CMgcByteString* text = mgc_create_byte_string(&result);
    if (text == nullptr) {
        mgc_set_status(status, result);
        return nullptr;
    }
    mgc_set_status(status, write_text(text));
    return text;
}

int CMgsSnmpValue::write_text(CMgcByteString*) const
{
    return MGC_E_NOTSUPPORTED;
}

const unsigned char* CMgsSnmpValue::get_data(size_t* length, int* status) const
{
    if (length != nullptr) {
        *length = 0;
    }
    mgc_set_status(status, MGC_E_NOTSUPPORTED);
    return nullptr;
}

CMgcByteString* CMgsSnmpValue::to_bytes(int* status) const
{
    int result = MGC_OK;
    CMgcByteString* bytes = mgc_create_byte_string(&result);
    if (bytes == nullptr) {
        mgc_set_status(status, result);
        return nullptr;
    }
    mgc_set_status(status, write_bytes(bytes));
    return bytes;
}

int CMgsSnmpValue::write_bytes(CMgcByteString* out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    size_t length = 0;
    int status = MGC_OK;
    const unsigned char* data = get_data(&length, &status);
    // A failed get_data returns before out is touched, so its earlier contents survive.
    if (status != MGC_OK) {
        return status;
    }
    const int assigned = out->assign(data, length);
    return assigned != MGC_OK ? assigned : status;
}

uint16_t CMgsSnmpValue::get_uint16(int* status) const
{
    mgc_set_status(status, MGC_E_NOTSUPPORTED);
    return 0xFFFF;
}

uint32_t CMgsSnmpValue::get_high32(int* status) const
{
    mgc_set_status(status, MGC_E_NOTSUPPORTED);
    return 0xFFFFFFFFu;
}

uint32_t CMgsSnmpValue::get_low32(int* status) const
{
    mgc_set_status(status, MGC_E_NOTSUPPORTED);
    return 0xFFFFFFFFu;
}

int CMgsSnmpValue::set_int32(int32_t)
{
    return MGC_E_NOTSUPPORTED;
}

int CMgsSnmpValue::set_uint32(uint32_t)
{
    return MGC_E_NOTSUPPORTED;
}

int CMgsSnmpValue::from_text(const char*)
{
    return MGC_E_NOTSUPPORTED;
}

// from_text receives no length, so it cannot see that a string goes on after a zero byte;
// set_data_from passes the length along with the bytes.
int CMgsSnmpValue::from_byte_string(const CMgcByteString* text)
{
    if (text == nullptr) {
        return MGC_E_INVALIDARG;
    }
    return from_text(text->c_str());
}

int CMgsSnmpValue::set_data(const unsigned char*, size_t)
{
    return MGC_E_NOTSUPPORTED;
}

int CMgsSnmpValue::set_data_from(const CMgcByteString* bytes)
{
    if (bytes == nullptr) {
        return MGC_E_INVALIDARG;
    }
    return set_data(bytes->data(), bytes->length());
}

int CMgsSnmpValue::set_uint16(uint16_t)
{
    return MGC_E_NOTSUPPORTED;
}

int CMgsSnmpValue::set_high32(uint32_t)
{
    return MGC_E_NOTSUPPORTED;
}

int CMgsSnmpValue::set_low32(uint32_t)
{
    return MGC_E_NOTSUPPORTED;
}

// The implied flag makes no difference in this default, which counts one sub-id per unit of
// get_length.
size_t CMgsSnmpValue::get_index_length(bool) const
{
    return get_length();
}

uint32_t CMgsSnmpValue::get_index_subid(size_t, int* status) const
{
    mgc_set_status(status, MGC_E_NOTSUPPORTED);
    return 0xFFFFFFFFu;
}

int CMgsSnmpValue::append_to_index(IMgsOid*, bool) const
{
    return MGC_E_NOTSUPPORTED;
}

int CMgsSnmpValue::to_index(IMgsOid*, bool) const
{
    return MGC_E_NOTSUPPORTED;
}

int CMgsSnmpValue::from_index(const IMgsOid*, bool, uint32_t)
{
    return MGC_E_NOTSUPPORTED;
}
