/*
 * Checks that InternetErrorName returns the expected wide-string name for each listed HRESULT, and
 * returns null for a success code and for a code that is not listed.
 */
#include "download/TransferErrorNames.h"

#include <gtest/gtest.h>

#include <ios>

TEST(TransferErrorNames, EveryNamedCodeOfTheTable)
{
    // Codes are stored as unsigned so the hex literals need no sign conversion in the table; the
    // cast to HRESULT happens once, at the lookup.
    const struct
    {
        unsigned code;
        const wchar_t* name;
    } cases[] = {
        {0x800C0002, L"INET_E_INVALID_URL"},
        {0x800C0003, L"INET_E_NO_SESSION"},
        {0x800C0004, L"INET_E_CANNOT_CONNECT"},
        {0x800C0005, L"INET_E_RESOURCE_NOT_FOUND"},
        {0x800C0006, L"INET_E_OBJECT_NOT_FOUND"},
        {0x800C0007, L"INET_E_DATA_NOT_AVAILABLE"},
        {0x800C0008, L"INET_E_DOWNLOAD_FAILURE"},
        {0x800C0009, L"INET_E_AUTHENTICATION_REQUIRED"},
        {0x800C000A, L"INET_E_NO_VALID_MEDIA"},
        {0x800C000B, L"INET_E_CONNECTION_TIMEOUT"},
        {0x800C000C, L"INET_E_INVALID_REQUEST"},
        {0x800C000D, L"INET_E_UNKNOWN_PROTOCOL"},
        {0x800C000E, L"INET_E_SECURITY_PROBLEM"},
        {0x800C000F, L"INET_E_CANNOT_LOAD_DATA"},
        {0x800C0010, L"INET_E_CANNOT_INSTANTIATE_OBJECT"},
        {0x800C0014, L"INET_E_REDIRECT_FAILED"},
        {0x800C0015, L"INET_E_REDIRECT_TO_DIR"},
        {0x800C0016, L"INET_E_CANNOT_LOCK_REQUEST"},
        {0x800C0017, L"INET_E_USE_EXTEND_BINDING"},
        {0x800C0018, L"INET_E_TERMINATED_BIND"},
        {0x800C0019, L"INET_E_INVALID_CERTIFICATE"},
        {0x800C0100, L"INET_E_CODE_DOWNLOAD_DECLINED"},
        {0x800C0200, L"INET_E_RESULT_DISPATCHED"},
        {0x800C0300, L"INET_E_CANNOT_REPLACE_SFP_FILE"},
        {0x800C0400, L"INET_E_CODE_INSTALL_SUPPRESSED"},
        {0x800C0500, L"INET_E_CODE_INSTALL_BLOCKED_BY_HASH_POLICY"},
        {0x800700DF, L"ERROR_FILE_TOO_LARGE"},
        {0x80070070, L"ERROR_DISK_FULL"},
    };
    for (const auto& c : cases)
    {
        // The cast reinterprets the bit pattern, so 0x800C0002 becomes the negative failure
        // HRESULT that the lookup compares against.
        const wchar_t* name = InternetErrorName(static_cast<HRESULT>(c.code));
        // ASSERT ends this test before EXPECT_STREQ could read a null name, and the hex stream
        // shows which code had no name.
        ASSERT_NE(name, nullptr) << std::hex << c.code;
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(InternetErrorName(S_OK), nullptr);
    // 0x800C0012 lies between the listed 0x800C0010 and 0x800C0014, so this fails if the lookup
    // matches a whole range instead of exact codes.
    EXPECT_EQ(InternetErrorName(static_cast<HRESULT>(0x800C0012)), nullptr);
}
