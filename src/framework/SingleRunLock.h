#pragma once

#include "UniqueResource.h"

// Takes the named mutex for the guard's lifetime without waiting for it: while one process
// holds it, a guard of the same name in another process finds it taken. A mutex whose holder
// ended without letting go is taken over. When the mutex cannot be opened at all, it counts
// as taken.
class SingleRunLock
{
  public:
    explicit SingleRunLock(const wchar_t* name) noexcept
        : m_hMutex(::CreateMutexW(nullptr, FALSE, name))
    {
        if (!m_hMutex)
            return;
        const DWORD wait = ::WaitForSingleObject(m_hMutex.get(), 0);
        m_bHeld = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~SingleRunLock()
    {
        if (m_bHeld)
            ::ReleaseMutex(m_hMutex.get());
    }
    SingleRunLock(const SingleRunLock&) = delete;
    SingleRunLock& operator=(const SingleRunLock&) = delete;

    bool IsHeld() const noexcept { return m_bHeld; }

  private:
    unique_handle m_hMutex;
    bool m_bHeld = false;
};
