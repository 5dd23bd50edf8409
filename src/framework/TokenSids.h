#pragma once

#include <windows.h>

#include <vector>

// The running process's token: its user and the owner it gives what it creates
// (Administrators in an elevated run).
class CTokenSids
{
  public:
    HRESULT Read();

    PSID User() const { return reinterpret_cast<const TOKEN_USER*>(m_user.data())->User.Sid; }
    PSID Owner() const { return reinterpret_cast<const TOKEN_OWNER*>(m_owner.data())->Owner; }

  private:
    // The SIDs point into these buffers.
    std::vector<BYTE> m_user;
    std::vector<BYTE> m_owner;
};
