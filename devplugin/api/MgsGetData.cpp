#include "devplugin/api/MgsGetData.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgsVarBindList.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpValue.h"
#include "devplugin/snmp/MgsVarBind.h"

namespace {

constexpr int32_t kNoSuchName = 2;

size_t CountOf(const IMgsPdu* pdu) { return pdu->get_varbind_list() != nullptr ? pdu->get_varbind_list()->count() : 0; }

IMgsSnmpValue* FirstValue(const IMgsPdu* pdu, size_t index)
{
    if (index >= CountOf(pdu)) return nullptr;
    IMgsVarBind* binding = pdu->get_varbind_list()->get_at(index);
    return binding != nullptr ? binding->get_value() : nullptr;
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
    return mgs_agent_answer_status(error);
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

namespace {

// One column of a table walk: the column's own OID, the OID the next GETNEXT asks from, and whether it
// is still asked for. A column runs out when the agent says so (noSuchName at the end of an SNMPv1
// agent's view, an exception value in SNMPv2c and SNMPv3) or answers with an OID outside the column.
struct WalkColumn {
    CMgcReleasePtr<IMgsOid> base;
    CMgcReleasePtr<IMgsOid> last;
    bool live = true;
};

bool Under(const IMgsOid* base, const IMgsOid* name)
{
    int compared = MGC_OK;
    return name != nullptr && base->compare_oid(name, &compared) == MGS_OID_PREFIX_OF_ARGUMENT;
}

// The row index of a name under a column: the sub-identifiers after the column's own.
const char* RowIndex(const IMgsOid* base, const IMgsOid* name)
{
    return name->c_str() + std::strlen(base->c_str()) + 1;
}

// A new binding of a copy of the OID with a new value of the type; null with the status on failure.
IMgsVarBind* NewBinding(const IMgsOid* oid, int type, int* status)
{
    CMgcReleasePtr<IMgsVarBind> binding(mgs_create_varbind(status));
    if (!binding) return nullptr;
    CMgcReleasePtr<IMgsOid> name(oid->clone(status));
    if (!name) return nullptr;
    CMgcReleasePtr<IMgsSnmpValue> value(mgs_create_value(type, status));
    if (!value) return nullptr;
    *status = binding->set(name.get(), value.get());
    if (*status != MGC_OK) return nullptr;
    name.release();  // the binding holds both now
    value.release();
    return binding.release();
}

// The column's OID of a row: base.index; null with the status on failure.
IMgsOid* RowOid(const IMgsOid* base, const char* index, int* status)
{
    CMgcReleasePtr<IMgsOid> name(base->clone(status));
    if (!name) return nullptr;
    *status = name->append_text(index);
    return *status == MGC_OK ? name.release() : nullptr;
}

// The request of the next step: GETNEXT of the last OID of the columns named.
int NextRequest(IMgsPdu* pdu, const std::vector<WalkColumn>& columns, const std::vector<size_t>& asked)
{
    int status = MGC_OK;
    CMgcReleasePtr<IMgsVarBindList> list(mgs_create_varbind_list(&status));
    if (!list) return status;
    for (size_t i : asked) {
        CMgcReleasePtr<IMgsVarBind> binding(NewBinding(columns[i].last.get(), MGS_TYPE_NULL, &status));
        if (!binding || (status = list->append(binding.get())) != MGC_OK) return status;
        binding.release();
    }
    IMgsVarBindList* old = pdu->detach_varbind_list();
    if (old != nullptr) old->destroy();
    pdu->set_varbind_list(list.release());
    pdu->set_error_status(0);
    pdu->set_error_index(0);
    return MGC_OK;
}

std::vector<size_t> LiveColumns(const std::vector<WalkColumn>& columns)
{
    std::vector<size_t> live;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].live) live.push_back(i);
    return live;
}

}  // namespace

int CMgsGetData::get_data(IMgsPduList* rows, const char* root)
{
    if (rows == nullptr) return MGC_E_INVALIDARG;
    if (m_pdu == nullptr) return MGC_E_NOTINITIALIZED;
    int status = MGC_OK;
    CMgcReleasePtr<IMgsOid> rootOid(mgs_create_oid(root, &status));
    if (!rootOid) return status;
    // The queued OIDs are the columns; every row holds one binding per column, in their order.
    std::vector<WalkColumn> columns(CountOf(m_pdu));
    for (size_t i = 0; i < columns.size(); ++i) {
        const IMgsOid* oid = m_pdu->get_varbind_list()->get_at(i)->get_oid();
        columns[i].base.reset(oid != nullptr ? oid->clone(&status) : nullptr);
        columns[i].last.reset(oid != nullptr ? oid->clone(&status) : nullptr);
        if (!columns[i].base || !columns[i].last) return status != MGC_OK ? status : MGC_E_INVALIDARG;
    }
    if (columns.empty()) return MGC_E_NOTAVAILABLE;
    // One GETNEXT step for the columns asked. An SNMPv1 agent names the first binding past the end of
    // its view with noSuchName: that column has run out, and the step is asked again without it, until
    // an answer comes; *answered stays false when no column is left or the first column ran out (the
    // table's end). An index that names no binding tells nothing: the walk fails rather than end early
    // with success.
    auto step = [&](std::vector<size_t>& asked, bool* answered) -> int {
        *answered = false;
        while (!asked.empty()) {
            int result = NextRequest(m_pdu, columns, asked);
            if (result != MGC_OK) return result;
            if ((result = exchange(MGS_PDU_GETNEXT)) != MGC_OK) return result;
            if (m_pdu->get_error_status() != kNoSuchName) {
                if ((result = answer_status(m_pdu)) != MGC_OK) return result;
                if (CountOf(m_pdu) != asked.size()) {
                    mgs_snmp_log(1, "table walk: %d bindings answer a request of %d.",
                                 static_cast<int>(CountOf(m_pdu)), static_cast<int>(asked.size()));
                    return MGC_E_NOTAVAILABLE;
                }
                *answered = true;
                return MGC_OK;
            }
            int64_t index = m_pdu->get_error_index();
            if (index < 1 || static_cast<uint64_t>(index) > asked.size()) {
                mgs_snmp_log(1, "table walk: noSuchName at binding %d of %d.", static_cast<int>(index),
                             static_cast<int>(asked.size()));
                return MGS_E_DECODE;
            }
            size_t column = asked[static_cast<size_t>(index - 1)];
            columns[column].live = false;
            if (column == 0) return MGC_OK;
            asked.erase(asked.begin() + (index - 1));
        }
        return MGC_OK;
    };
    for (;;) {
        // Every column asks from the same row, so the first answers name each column's next row. The
        // first column's row is the table's next row: the walk ends when the first column runs out.
        std::vector<size_t> asked = LiveColumns(columns);
        bool answered = false;
        if ((status = step(asked, &answered)) != MGC_OK) return status;
        if (!answered || !columns[0].live) return MGC_OK;
        IMgsVarBind* first = m_pdu->get_varbind_list()->get_at(0);
        IMgsOid* name = first->get_oid();
        if (name == nullptr || mgs_is_exception(first->get_value()) || !Under(rootOid.get(), name) ||
            !Under(columns[0].base.get(), name))
            return MGC_OK;
        // Every answer must move forward; an agent that repeats itself or goes back would keep the walk
        // going for ever.
        if (!FollowsNumerically(name->c_str(), columns[0].last->c_str())) {
            mgs_snmp_log(1, "table walk: the agent answered %s after %s.", name->c_str(), columns[0].last->c_str());
            return MGS_E_DECODE;
        }
        const std::string row = RowIndex(columns[0].base.get(), name);
        // The cells of the row, paired by row index: a column's answer for another row is no cell of
        // this one. A column whose answer lies before the row (a row the first column lacks) is asked
        // again from there until it reaches the row or passes it.
        std::vector<CMgcReleasePtr<IMgsVarBind>> cells(columns.size());
        while (!asked.empty()) {
            std::vector<size_t> behind;
            for (size_t n = 0; n < asked.size(); ++n) {
                WalkColumn& column = columns[asked[n]];
                IMgsVarBind* answer = m_pdu->get_varbind_list()->get_at(n);
                IMgsOid* cell = answer != nullptr ? answer->get_oid() : nullptr;
                if (cell == nullptr || mgs_is_exception(answer->get_value()) || !Under(column.base.get(), cell)) {
                    column.live = false;
                    continue;
                }
                const char* index = RowIndex(column.base.get(), cell);
                if (row == index) {
                    cells[asked[n]].reset(answer->clone(&status));
                    if (!cells[asked[n]]) return status;
                } else if (FollowsNumerically(row.c_str(), index)) {
                    if (!FollowsNumerically(cell->c_str(), column.last->c_str())) {
                        mgs_snmp_log(1, "table walk: the agent answered %s after %s.", cell->c_str(),
                                     column.last->c_str());
                        return MGS_E_DECODE;
                    }
                    column.last.reset(cell->clone(&status));
                    if (!column.last) return status;
                    behind.push_back(asked[n]);
                }
            }
            asked = behind;
            if (asked.empty()) break;
            if ((status = step(asked, &answered)) != MGC_OK) return status;
            if (!answered) break;
        }
        // A cell the row lacks holds the column's OID of the row with noSuchInstance, as an SNMPv2c
        // agent answers a GET of it, over every SNMP version.
        CMgcReleasePtr<IMgsVarBindList> list(mgs_create_varbind_list(&status));
        if (!list) return status;
        for (size_t i = 0; i < columns.size(); ++i) {
            CMgcReleasePtr<IMgsOid> rowOid(RowOid(columns[i].base.get(), row.c_str(), &status));
            if (!rowOid) return status;
            if (!cells[i]) cells[i].reset(NewBinding(rowOid.get(), MGS_TYPE_NO_SUCH_INSTANCE, &status));
            if (!cells[i] || (status = list->append(cells[i].get())) != MGC_OK) return status;
            cells[i].release();  // the list holds it now
            // The next step asks every column from this row.
            columns[i].last.reset(rowOid.release());
        }
        CMgcReleasePtr<IMgsPdu> rowPdu(m_pdu->clone(&status));
        if (!rowPdu) return status;
        IMgsVarBindList* old = rowPdu->detach_varbind_list();
        if (old != nullptr) old->destroy();
        rowPdu->set_varbind_list(list.release());
        if ((status = rows->add_tail(rowPdu.get())) != MGC_OK) return status;
        rowPdu.release();  // the list holds it now
    }
}
