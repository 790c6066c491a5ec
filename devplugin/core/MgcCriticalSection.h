// A critical section (re-entrant for the thread that holds it) and the scoped lock that takes it, so
// that every way out of a function, exceptions included, leaves the section.
#pragma once

class CMgcCriticalSection {
public:
    CMgcCriticalSection();   // initialises the section
    ~CMgcCriticalSection();  // deletes it; it must not be held
    CMgcCriticalSection(const CMgcCriticalSection&) = delete;
    CMgcCriticalSection& operator=(const CMgcCriticalSection&) = delete;

    void enter();
    void leave();

private:
    struct Impl;
    Impl* m_impl;
};

class CMgcAutoLock {
public:
    explicit CMgcAutoLock(CMgcCriticalSection* section) : m_section(section)
    {
        if (m_section != nullptr) {
            m_section->enter();
        }
    }
    ~CMgcAutoLock()
    {
        if (m_section != nullptr) {
            m_section->leave();
        }
    }
    CMgcAutoLock(const CMgcAutoLock&) = delete;
    CMgcAutoLock& operator=(const CMgcAutoLock&) = delete;

private:
    CMgcCriticalSection* m_section;
};
