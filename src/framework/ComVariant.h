#pragma once

#include <oleauto.h>

// Owns a VARIANT and whatever it holds (a string, an interface), cleared on destruction.
class ComVariant
{
  public:
    ComVariant() noexcept { ::VariantInit(&m_value); }
    ~ComVariant() { ::VariantClear(&m_value); }
    ComVariant(const ComVariant&) = delete;
    ComVariant& operator=(const ComVariant&) = delete;

    VARIANT* put() noexcept
    {
        ::VariantClear(&m_value);
        return &m_value;
    }
    const VARIANT& get() const noexcept { return m_value; }

  private:
    VARIANT m_value;
};
