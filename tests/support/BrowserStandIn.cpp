/*
 * Points the shell's open command for web addresses at the recorder while the object lives, then
 * writes back the saved default value with its type and bytes, or deletes the key when it had
 * none.
 */
#include "BrowserStandIn.h"

#include "TestFiles.h"

namespace
{
// The command the shell runs to open a web address.
const std::wstring kOpenCommand = L"http\\shell\\open\\command";
} // namespace

std::wstring RecorderPath()
{
    return TestProgramFolder() + L"url_recorder.exe";
}

std::wstring UrlRecordPath()
{
    return TestProgramFolder() + L"url-record.txt";
}

BrowserStandIn::BrowserStandIn() : m_saved(m_classes.GetValue(kOpenCommand, L""))
{
    // Both the recorder's path and the %1 the shell fills with the address are quoted, so spaces
    // in either survive.
    m_classes.SetString(kOpenCommand, L"", L"\"" + RecorderPath() + L"\" \"%1\"");
}

BrowserStandIn::~BrowserStandIn()
{
    if (m_saved)
        m_classes.SetValue(kOpenCommand, L"", m_saved->type, m_saved->bytes.data(),
                           static_cast<DWORD>(m_saved->bytes.size()));
    else
        m_classes.DeleteTree(kOpenCommand);
}
