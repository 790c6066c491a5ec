// Scoped owners. CMgcAutoPtr deletes a plain object with operator delete; CMgcReleasePtr calls the
// destroy operation of a library object (a value, an OID, a varbind list, a target, a PDU ...), which
// is the only way such objects may be released. Both ignore a null content.
#pragma once

template <class T>
class CMgcAutoPtr {
public:
    explicit CMgcAutoPtr(T* p = nullptr) : m_p(p) {}
    ~CMgcAutoPtr() { delete m_p; }
    CMgcAutoPtr(const CMgcAutoPtr&) = delete;
    CMgcAutoPtr& operator=(const CMgcAutoPtr&) = delete;

    T* get() { return m_p; }
    const T* get() const { return m_p; }
    T* operator->() { return m_p; }
    // Deletes the old object unless it is the same pointer, then holds p.
    void reset(T* p = nullptr)
    {
        if (p != m_p) {
            delete m_p;
            m_p = p;
        }
    }
    T* release()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p;
};

template <class T>
class CMgcReleasePtr {
public:
    explicit CMgcReleasePtr(T* p = nullptr) : m_p(p) {}
    ~CMgcReleasePtr() { reset(); }
    CMgcReleasePtr(const CMgcReleasePtr&) = delete;
    CMgcReleasePtr& operator=(const CMgcReleasePtr&) = delete;
    CMgcReleasePtr(CMgcReleasePtr&& other) noexcept : m_p(other.release()) {}

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset(T* p = nullptr)
    {
        if (p != m_p) {
            if (m_p != nullptr) {
                m_p->destroy();
            }
            m_p = p;
        }
    }
    // Gives up ownership: the caller releases the object.
    T* release()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    // Destroys the object held and answers where a call may store a new one, which this owner then
    // holds (the out-parameter of the library's create and clone operations).
    T** put()
    {
        reset();
        return &m_p;
    }

private:
    T* m_p;
};
