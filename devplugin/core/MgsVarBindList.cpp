/*
 * Keeps variable bindings as owned pointers in a vector, in order. Every append and prepend ends
 * in insert for a ready binding, which takes ownership only when it succeeds. Ownership leaves the
 * list through remove_at with an out pointer, take_front and take_first, while get_at merely lends
 * a pointer. Copies are made by sub_list, which clone uses for the whole range.
 */
#include "devplugin/core/MgsVarBindList.h"

#include <new>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"

IMgsVarBindList* mgs_create_varbind_list(int* err)
{
    CMgsVarBindList* list = new (std::nothrow) CMgsVarBindList;
    mgc_set_status(err, list != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return list;
}

CMgsVarBindList::~CMgsVarBindList()
{
    for (IMgsVarBind* binding : m_bindings) {
        binding->destroy();
    }
}

IMgsVarBindList* CMgsVarBindList::clone(int* err) const
{
    // An empty list needs its own path, because sub_list refuses start 0 when the count is 0.
    if (m_bindings.empty()) {
        return mgs_create_varbind_list(err);
    }
    return sub_list(0, m_bindings.size(), err);
}

bool CMgsVarBindList::equals(const IMgsVarBindList* other) const
{
    // Equal counts guarantee that get_at finds a binding for each index below. Order matters: the
    // same bindings in another order are not equal.
    if (other == nullptr || other->count() != m_bindings.size()) {
        return false;
    }
    for (size_t i = 0; i < m_bindings.size(); ++i) {
        if (!m_bindings[i]->equals(other->get_at(i))) {
            return false;
        }
    }
    return true;
}

// The index must not exceed the count, as it goes straight into iterator arithmetic; the callers
// in this class pass 0 or the count. On a failure the binding still belongs to the caller.
int CMgsVarBindList::insert(size_t index, IMgsVarBind* binding)
{
    if (binding == nullptr) {
        return MGC_E_INVALIDARG;
    }
    try {
        m_bindings.insert(m_bindings.begin() + static_cast<std::ptrdiff_t>(index), binding);
    } catch (const std::bad_alloc&) {
        return MGC_E_OUTOFMEMORY;
    }
    return MGC_OK;
}

int CMgsVarBindList::insert(size_t index, IMgsOid* oid, IMgsSnmpValue* value)
{
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    int status = MGC_OK;
    IMgsVarBind* binding = mgs_create_varbind(&status);
    if (binding == nullptr) {
        return status;
    }
    status = binding->set(oid, value);
    if (status == MGC_OK) {
        status = insert(index, binding);
    }
    if (status != MGC_OK) {
        // Give the caller's objects back before the binding goes; a NULL value it made is released.
        IMgsOid* heldOid = nullptr;
        IMgsSnmpValue* held = nullptr;
        // Detaching empties the binding, so that destroying it does not take the caller's OID and
        // value along. A held value that differs from the argument was made inside set and has no
        // other owner.
        binding->detach(&heldOid, &held);
        if (held != nullptr && held != value) {
            held->destroy();
        }
        binding->destroy();
    }
    return status;
}

int CMgsVarBindList::append(IMgsOid* oid, IMgsSnmpValue* value)
{
    return insert(m_bindings.size(), oid, value);
}

int CMgsVarBindList::append(IMgsVarBind* binding)
{
    return insert(m_bindings.size(), binding);
}

int CMgsVarBindList::prepend(IMgsOid* oid, IMgsSnmpValue* value)
{
    return insert(0, oid, value);
}

int CMgsVarBindList::prepend(IMgsVarBind* binding)
{
    return insert(0, binding);
}

int CMgsVarBindList::remove_at(size_t index, IMgsVarBind** out)
{
    if (index >= m_bindings.size()) {
        return MGC_E_INVALIDARG;
    }
    IMgsVarBind* binding = m_bindings[index];
    // Later bindings move down by one: after removing index 1 of three, the former index 2 is
    // found at 1.
    m_bindings.erase(m_bindings.begin() + static_cast<std::ptrdiff_t>(index));
    if (out != nullptr) {
        *out = binding;
    } else {
        binding->destroy();
    }
    return MGC_OK;
}

bool CMgsVarBindList::pop_front(IMgsOid** oid, IMgsSnmpValue** value)
{
    IMgsVarBind* binding = take_front();
    if (binding == nullptr) {
        return false;
    }
    // The binding has already left the list, so it is destroyed here once its contents are handed
    // over.
    binding->detach(oid, value);
    binding->destroy();
    return true;
}

IMgsVarBind* CMgsVarBindList::take_front()
{
    if (m_bindings.empty()) {
        return nullptr;
    }
    IMgsVarBind* binding = m_bindings.front();
    m_bindings.erase(m_bindings.begin());
    return binding;
}

// The pointer is lent, not given: it stays valid only while the list keeps the binding.
IMgsVarBind* CMgsVarBindList::get_at(size_t index) const
{
    return index < m_bindings.size() ? m_bindings[index] : nullptr;
}

IMgsVarBindList* CMgsVarBindList::sub_list(size_t start, size_t n, int* err) const
{
    if (start >= m_bindings.size()) {
        mgc_set_status(err, MGC_E_INVALIDARG);
        return nullptr;
    }
    int status = MGC_OK;
    CMgcReleasePtr<CMgsVarBindList> list(new (std::nothrow) CMgsVarBindList);
    if (!list) {
        mgc_set_status(err, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    // Comparing n with what remains avoids an overflow in start + n. With 5 bindings and start 3,
    // n = 1 gives stop 4, and n = 10 gives stop 5.
    const size_t stop = (n < m_bindings.size() - start) ? start + n : m_bindings.size();
    for (size_t i = start; i < stop && status == MGC_OK; ++i) {
        CMgcReleasePtr<IMgsVarBind> copy(m_bindings[i]->clone(&status));
        if (!copy) {
            continue;
        }
        // The guard keeps the copy until append has succeeded, so a refused copy is still owned by
        // someone.
        status = list->append(copy.get());
        if (status == MGC_OK) {
            copy.release();  // the list holds it now
        }
    }
    if (status != MGC_OK) {
        mgc_set_status(err, status);
        return nullptr;
    }
    mgc_set_status(err, MGC_OK);
    return list.release();
}

// Unlike sub_list, this accepts an empty source or n = 0 and then answers an empty list.
IMgsVarBindList* CMgsVarBindList::take_first(size_t n, int* err)
{
    CMgcReleasePtr<CMgsVarBindList> list(new (std::nothrow) CMgsVarBindList);
    if (!list) {
        mgc_set_status(err, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    const size_t moved = n < m_bindings.size() ? n : m_bindings.size();
    try {
        // The pointers are copied before they are erased here: if the allocation fails, this list
        // is unchanged. The erase afterwards moves pointers only and destroys no binding.
        list->m_bindings.assign(m_bindings.begin(), m_bindings.begin() + static_cast<std::ptrdiff_t>(moved));
    } catch (const std::bad_alloc&) {
        mgc_set_status(err, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    m_bindings.erase(m_bindings.begin(), m_bindings.begin() + static_cast<std::ptrdiff_t>(moved));
    mgc_set_status(err, MGC_OK);
    return list.release();
}

void CMgsVarBindList::mark_error(int status, size_t position)
{
    for (size_t i = 0; i < m_bindings.size(); ++i) {
        // Position 2 marks index 1. Position 0, or one beyond the count, matches nothing, and
        // every binding gets 100.
        m_bindings[i]->set_status(i + 1 == position ? status : 100);
    }
}

void CMgsVarBindList::mark_all(int status)
{
    for (IMgsVarBind* binding : m_bindings) {
        binding->set_status(status);
    }
}
