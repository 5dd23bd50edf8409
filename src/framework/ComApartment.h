#pragma once

#include <objbase.h>

// Joins the calling thread to a single-threaded COM apartment for the guard's lifetime;
// leaves it only when joining succeeded (S_FALSE included), as COM requires.
class ComApartment
{
  public:
    ComApartment() noexcept : m_hr(::CoInitialize(nullptr)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_hr))
            ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    HRESULT Result() const noexcept { return m_hr; }

  private:
    HRESULT m_hr;
};
