// The generic owning list that carries library objects between layers (answer PDUs of a walk, answer
// packets of a broadcast, the addresses of a host name). Elements are interface pointers released with
// their destroy operation; iteration goes through position objects.
#pragma once

#include <cstddef>
#include <new>

#include "devplugin/core/MgcStatus.h"

template <class T>
class IMgcListPosition {
public:
    virtual bool at_end() const = 0;

protected:
    virtual ~IMgcListPosition() = default;
};

template <class T>
class IMgcObjectList {
public:
    virtual int add_head(T* element) = 0;
    virtual int add_tail(T* element) = 0;
    virtual void remove_head() = 0;
    virtual void remove_tail() = 0;
    virtual void remove_all() = 0;
    virtual size_t get_count() const = 0;
    // A new position on the first element (at the end for an empty list); -3 and null without memory.
    virtual IMgcListPosition<T>* get_head_position(int* err) = 0;
    virtual void reset_position(IMgcListPosition<T>* position) = 0;
    virtual void release_position(IMgcListPosition<T>* position) = 0;
    // The element at the position; null at the end or for a null position.
    virtual T* get_at(IMgcListPosition<T>* position) = 0;
    virtual void get_next(IMgcListPosition<T>* position) = 0;
    // Moves the position to the next element and unlinks the one it stood on without releasing it: the
    // caller, who read it with get_at, owns it from then on.
    virtual void remove_at(IMgcListPosition<T>* position) = 0;
    virtual void* get_object() = 0;
    // Releases every element and deletes the list.
    virtual void destroy() = 0;

protected:
    virtual ~IMgcObjectList() = default;
};

// What the list does with the elements it takes and drops.
template <class T>
struct CMgcElementPolicy {
    static T* adopt(T* element) { return element; }
    static void release(T* element)
    {
        if (element != nullptr) {
            element->destroy();
        }
    }
};

template <class T, class Policy = CMgcElementPolicy<T>>
class CMgcObjectList : public IMgcObjectList<T> {
public:
    CMgcObjectList() { m_sentinel.next = m_sentinel.prev = &m_sentinel; }
    CMgcObjectList(const CMgcObjectList&) = delete;
    CMgcObjectList& operator=(const CMgcObjectList&) = delete;

    int add_head(T* element) override { return insert_before(m_sentinel.next, element); }
    int add_tail(T* element) override { return insert_before(&m_sentinel, element); }
    void remove_head() override
    {
        if (m_count != 0) {
            Policy::release(unlink(m_sentinel.next));
        }
    }
    void remove_tail() override
    {
        if (m_count != 0) {
            Policy::release(unlink(m_sentinel.prev));
        }
    }
    void remove_all() override
    {
        while (m_count != 0) {
            Policy::release(unlink(m_sentinel.next));
        }
    }
    size_t get_count() const override { return m_count; }
    IMgcListPosition<T>* get_head_position(int* err) override
    {
        Position* position = new (std::nothrow) Position(this, m_sentinel.next);
        mgc_set_status(err, position != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
        return position;
    }
    void reset_position(IMgcListPosition<T>* position) override
    {
        if (Position* p = own(position)) {
            p->node = m_sentinel.next;
        }
    }
    void release_position(IMgcListPosition<T>* position) override { delete own(position); }
    T* get_at(IMgcListPosition<T>* position) override
    {
        Position* p = own(position);
        return (p != nullptr && p->node != &m_sentinel) ? p->node->element : nullptr;
    }
    void get_next(IMgcListPosition<T>* position) override
    {
        Position* p = own(position);
        if (p != nullptr && p->node != &m_sentinel) {
            p->node = p->node->next;
        }
    }
    void remove_at(IMgcListPosition<T>* position) override
    {
        Position* p = own(position);
        if (p == nullptr || m_count == 0 || p->node == &m_sentinel) {
            return;
        }
        Node* node = p->node;
        p->node = node->next;
        unlink(node);
    }
    void* get_object() override { return this; }
    void destroy() override { delete this; }

protected:
    ~CMgcObjectList() override { remove_all(); }

private:
    struct Node {
        Node* next;
        Node* prev;
        T* element;
    };
    class Position : public IMgcListPosition<T> {
    public:
        Position(const CMgcObjectList* owner, Node* start) : list(owner), node(start) {}
        ~Position() override = default;
        bool at_end() const override { return node == &list->m_sentinel; }
        const CMgcObjectList* list;
        Node* node;
    };

    // A position made by another list is not used with this one.
    Position* own(IMgcListPosition<T>* position)
    {
        Position* p = static_cast<Position*>(position);
        return (p != nullptr && p->list == this) ? p : nullptr;
    }

    int insert_before(Node* next, T* element)
    {
        if (element == nullptr) {
            return MGC_E_INVALIDARG;
        }
        T* stored = Policy::adopt(element);
        if (stored == nullptr) {
            return MGC_E_OUTOFMEMORY;
        }
        Node* node = new (std::nothrow) Node{next, next->prev, stored};
        if (node == nullptr) {
            return MGC_E_OUTOFMEMORY;
        }
        next->prev->next = node;
        next->prev = node;
        ++m_count;
        return MGC_OK;
    }

    // Unlinks and frees the node; answers its element, which the caller releases or keeps.
    T* unlink(Node* node)
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        T* element = node->element;
        delete node;
        --m_count;
        return element;
    }

    Node m_sentinel{nullptr, nullptr, nullptr};
    size_t m_count = 0;
};

// A new empty owning list of elements of type T, or null with -3.
template <class T>
IMgcObjectList<T>* mgc_create_object_list(int* err)
{
    IMgcObjectList<T>* list = new (std::nothrow) CMgcObjectList<T>;
    mgc_set_status(err, list != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return list;
}
