#include "devplugin/api/MgsGetData.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgsVarBindList.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpValue.h"

namespace {

constexpr int32_t kNoSuchName = 2;
constexpr int32_t kNoAccess = 6;
constexpr int32_t kTooBig = 1;

size_t CountOf(const IMgsPdu* pdu) { return pdu->get_varbind_list() != nullptr ? pdu->get_varbind_list()->count() : 0; }

IMgsSnmpValue* FirstValue(const IMgsPdu* pdu, size_t index)
{
    if (index >= CountOf(pdu)) return nullptr;
    IMgsVarBind* binding = pdu->get_varbind_list()->get_at(index);
    return binding != nullptr ? binding->get_value() : nullptr;
}

bool IsException(const IMgsSnmpValue* value)
{
    int type = value != nullptr ? value->get_type() : 0;
    return type == MGS_TYPE_NO_SUCH_OBJECT || type == MGS_TYPE_NO_SUCH_INSTANCE || type == MGS_TYPE_END_OF_MIB_VIEW;
}

// Whether OID a comes after OID b in the agent's order: sub-identifier by sub-identifier as numbers
// (as text, 1.104 would sort before 1.11).
bool FollowsNumerically(const char* a, const char* b)
{
    while (*a != '\0' && *b != '\0') {
        char* endA = nullptr;
        char* endB = nullptr;
        unsigned long x = std::strtoul(a, &endA, 10);
        unsigned long y = std::strtoul(b, &endB, 10);
        if (x != y) return x > y;
        a = *endA == '.' ? endA + 1 : endA;
        b = *endB == '.' ? endB + 1 : endB;
    }
    return *a != '\0' && *b == '\0';
}

}  // namespace

IMgsGetData* mgc_create_get_data(int* status)
{
    IMgsGetData* object = new (std::nothrow) CMgsGetData;
    mgc_set_status(status, object != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return object;
}

int CMgsGetData::answer_status(const IMgsPdu* answer)
{
    int32_t error = answer != nullptr ? answer->get_error_status() : 0;
    if (error <= 0) return MGC_OK;
    mgs_snmp_log(1, "the agent answered error status %d at binding %d.", static_cast<int>(error),
                 static_cast<int>(answer->get_error_index()));
    if (error == kNoSuchName || error == kNoAccess) return MGC_E_NOTAVAILABLE;
    if (error == kTooBig) return MGS_E_TOOBIG;
    return MGS_E_COMM;
}

int CMgsGetData::add_oid_integer(const char* text, const char* suffix, int32_t value)
{
    if (m_pdu == nullptr) return MGC_E_NOTINITIALIZED;
    int status = MGC_OK;
    CMgcReleasePtr<IMgsOid> name(mgs_create_oid(text, &status));
    if (!name) return status;
    CMgcReleasePtr<IMgsSnmpValue> number(mgs_create_value_int(value, MGS_TYPE_INTEGER, &status));
    if (!number) return status;
    if (suffix != nullptr && *suffix != '\0') status = name->append_text(suffix);
    if (status != MGC_OK) return status;
    status = m_pdu->append(name.get(), number.get());
    if (status != MGC_OK) return status;
    // The PDU holds both now.
    name.release();
    number.release();
    return MGC_OK;
}

int CMgsGetData::set_data()
{
    int status = exchange(MGS_PDU_SET);
    return status != MGC_OK ? status : answer_status(m_pdu);
}

int CMgsGetData::get()
{
    int status = exchange(MGS_PDU_GET);
    return status != MGC_OK ? status : answer_status(m_pdu);
}

int CMgsGetData::get_data(int* value)
{
    if (value == nullptr) return MGC_E_INVALIDARG;
    int status = get();
    if (status != MGC_OK) return status;
    IMgsSnmpValue* first = FirstValue(m_pdu, 0);
    if (first == nullptr) return MGC_E_NOTAVAILABLE;
    int32_t number = first->get_int32(&status);
    if (status == MGC_OK) *value = number;
    return status;
}

int CMgsGetData::get_data(int* values, int count)
{
    if (values == nullptr || count < 0) return MGC_E_INVALIDARG;
    int status = get();
    if (status != MGC_OK) return status;
    for (int i = 0; i < count; ++i) {
        IMgsSnmpValue* value = FirstValue(m_pdu, static_cast<size_t>(i));
        if (value == nullptr) return MGC_E_NOTAVAILABLE;
        int32_t number = value->get_int32(&status);
        if (status != MGC_OK) return status;
        values[i] = number;
    }
    return MGC_OK;
}

int CMgsGetData::get_data(char* text)
{
    if (text == nullptr) return MGC_E_INVALIDARG;
    int status = get();
    if (status != MGC_OK) return status;
    IMgsSnmpValue* first = FirstValue(m_pdu, 0);
    if (first == nullptr) return MGC_E_NOTAVAILABLE;
    int converted = MGC_OK;
    CMgcByteString* form = first->to_string(&converted);
    if (form == nullptr) return converted;
    if (converted == MGC_OK) {
        // The caller's buffer holds 256 bytes: a longer text is cut there.
        size_t length = form->length() < kTextSize - 1 ? form->length() : kTextSize - 1;
        std::memcpy(text, form->c_str(), length);
        text[length] = '\0';
    }
    form->destroy();
    return MGC_OK;
}

int CMgsGetData::get_data(IMgsPduList* rows, const char* root)
{
    if (rows == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    IMgsOid* rootOid = mgs_create_oid(root, &status);
    if (rootOid == nullptr) return status;
    IMgsOid* previous = nullptr;
    for (;;) {
        status = exchange(MGS_PDU_GETNEXT);
        if (status != MGC_OK) break;
        // SNMPv1 agents answer the end of their view with noSuchName: the walk is complete.
        if (m_pdu->get_error_status() == kNoSuchName) break;
        if ((status = answer_status(m_pdu)) != MGC_OK) break;
        if (CountOf(m_pdu) == 0) {
            status = MGC_E_NOTAVAILABLE;
            break;
        }
        IMgsVarBind* first = m_pdu->get_varbind_list()->get_at(0);
        IMgsOid* name = first != nullptr ? first->get_oid() : nullptr;
        if (name == nullptr || IsException(first->get_value())) break;
        int compared = MGC_OK;
        if (rootOid->compare_oid(name, &compared) != MGS_OID_PREFIX_OF_ARGUMENT) break;
        // Every answer must move forward; an agent that repeats itself or goes back would keep the walk
        // going for ever.
        if (previous != nullptr) {
            if (!FollowsNumerically(name->c_str(), previous->c_str())) {
                mgs_snmp_log(1, "table walk: the agent answered %s after %s.", name->c_str(), previous->c_str());
                status = MGS_E_DECODE;
                break;
            }
            previous->destroy();
        }
        previous = name->clone(&status);
        if (previous == nullptr) break;
        IMgsPdu* row = m_pdu->clone(&status);
        if (row == nullptr) break;
        if ((status = rows->add_tail(row)) != MGC_OK) {
            row->destroy();
            break;
        }
        // The next request asks for what follows each answered OID; its values go as NULL.
        for (size_t i = 0; i < CountOf(m_pdu) && status == MGC_OK; ++i) {
            IMgsSnmpValue* null = mgs_create_value(MGS_TYPE_NULL, &status);
            if (null != nullptr) m_pdu->get_varbind_list()->get_at(i)->set_value(null);
        }
        if (status != MGC_OK) break;
        m_pdu->set_error_status(0);
        m_pdu->set_error_index(0);
    }
    if (previous != nullptr) previous->destroy();
    rootOid->destroy();
    return status;
}
