// The download dialog: what it shows, worked out as pure functions.
#include "download/DownloadDlgValues.h"

#include <urlmon.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(DownloadDlgValues, StatusLinesByCode)
{
    const struct
    {
        ULONG code;
        const wchar_t* text;
        std::optional<std::wstring> line;
    } cases[] = {
        {1, L"host", L"Finding resource host..."},
        {2, L"127.0.0.1", L"Connecting 127.0.0.1..."},
        {2, nullptr, L"Connecting ..."},
        {4, L"http://host/setup.exe", L"Downloading http://host/setup.exe"},
        {4, nullptr, L"Downloading "},
        {11, L"ignored", L"Sending request..."},
        {13, L"application/octet-stream", L"Mime type application/octet-stream"},
        {13, L"%s %d", L"Mime type %s %d"},
        {32, nullptr, L"Proxy detecting..."},
        {34, L"x", L"Cookie sent"},
        {1, L"", L"Finding resource ..."},
        // Codes that leave the line alone, the progress codes among them.
        {3, L"http://host/moved", std::nullopt},
        {5, L"x", std::nullopt},
        {6, L"x", std::nullopt},
        {0, nullptr, std::nullopt},
        {10, L"x", std::nullopt},
        {12, L"x", std::nullopt},
        {33, L"x", std::nullopt},
        {0xFFFFFFFF, L"x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadStatusLine(c.code, c.text), c.line) << c.code;
}

TEST(DownloadDlgValues, OnlyTheDataCodesMoveTheBar)
{
    for (ULONG code = 0; code < 80; ++code)
        EXPECT_EQ(IsDownloadProgressStatus(code), code == 4 || code == 5 || code == 6) << code;
}

TEST(DownloadDlgValues, ProgressPositionIsAPercentageTruncated)
{
    const struct
    {
        ULONG progress;
        ULONG max;
        int position;
    } cases[] = {
        {50, 200, 25},
        {0, 0, 0},
        {123, 0, 0},
        {0, 200, 0},
        {200, 200, 100},
        {1, 3, 33},
        {2, 3, 66},
        {199, 200, 99},
        // Needs more than 32 bits on the way: progress × 100 overflows ULONG.
        {0xFFFFFFFF, 0xFFFFFFFF, 100},
        {0x80000000, 0xFFFFFFFF, 50},
        {4000000000, 4294967295, 93},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadProgressPosition(c.progress, c.max), c.position)
            << c.progress << " of " << c.max;
}

TEST(DownloadDlgValues, ErrorTextNamesTheKnownCodes)
{
    const struct
    {
        HRESULT hr;
        const wchar_t* text;
    } cases[] = {
        {static_cast<HRESULT>(0x800C0005),
         L"Download error 800C0005h\r\nINET_E_RESOURCE_NOT_FOUND"},
        {static_cast<HRESULT>(0x800C0002), L"Download error 800C0002h\r\nINET_E_INVALID_URL"},
        {static_cast<HRESULT>(0x800C0008), L"Download error 800C0008h\r\nINET_E_DOWNLOAD_FAILURE"},
        {static_cast<HRESULT>(0x800C000B),
         L"Download error 800C000Bh\r\nINET_E_CONNECTION_TIMEOUT"},
        {static_cast<HRESULT>(0x800C0010),
         L"Download error 800C0010h\r\nINET_E_CANNOT_INSTANTIATE_OBJECT"},
        {static_cast<HRESULT>(0x800C0014), L"Download error 800C0014h\r\nINET_E_REDIRECT_FAILED"},
        {static_cast<HRESULT>(0x800C0019),
         L"Download error 800C0019h\r\nINET_E_INVALID_CERTIFICATE"},
        {static_cast<HRESULT>(0x800C0100),
         L"Download error 800C0100h\r\nINET_E_CODE_DOWNLOAD_DECLINED"},
        {static_cast<HRESULT>(0x800C0500),
         L"Download error 800C0500h\r\nINET_E_CODE_INSTALL_BLOCKED_BY_HASH_POLICY"},
        // No name: the text ends with the line break.
        {static_cast<HRESULT>(0x800C0011), L"Download error 800C0011h\r\n"},
        {static_cast<HRESULT>(0x800C0013), L"Download error 800C0013h\r\n"},
        {static_cast<HRESULT>(0x800C0001), L"Download error 800C0001h\r\n"},
        {static_cast<HRESULT>(0x800C0501), L"Download error 800C0501h\r\n"},
        {E_FAIL, L"Download error 80004005h\r\n"},
        {E_ABORT, L"Download error 80004004h\r\n"},
        {HRESULT_FROM_WIN32(ERROR_DISK_FULL), L"Download error 80070070h\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadErrorText(c.hr), c.text) << std::hex << c.hr;
}

TEST(DownloadDlgValues, EveryNamedCodeOfTheTable)
{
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
    };
    for (const auto& c : cases)
    {
        const wchar_t* name = InternetErrorName(static_cast<HRESULT>(c.code));
        ASSERT_NE(name, nullptr) << std::hex << c.code;
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(InternetErrorName(S_OK), nullptr);
    EXPECT_EQ(InternetErrorName(static_cast<HRESULT>(0x800C0012)), nullptr);
}
