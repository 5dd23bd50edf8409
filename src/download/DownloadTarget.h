#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Address and file rules shared by every download: the background downloader and the
// download dialog request the same address and write to the same kind of file.

// The URL as requested: one without an http, https or ftp scheme (in any letter case)
// is taken as an http address.
std::wstring CompleteUrlScheme(const std::wstring& url);

// Whether the address is an https one: it begins with "https://", in any ASCII letter case.
// An address without a scheme, or with any other (http, ftp), is not.
bool IsHttpsAddress(std::wstring_view url) noexcept;

// The file-type suffix for a URL's download, dot included, or empty. Only the path is
// looked at (query and fragment are cut off), and a suffix that could name a folder,
// a drive or an alternate stream instead of a file type is dropped.
std::wstring DownloadFileSuffix(const std::wstring& url);

// Creates the new, empty file a download of the URL goes into: "FH...", with the URL's
// suffix, in the download folder (DownloadFolder.h). The first call of a process also
// removes the folder's old downloads.
HRESULT CreateDownloadFile(const std::wstring& url, std::wstring& path);

// A finished transfer's result, checked against what the server said: an HTTP error
// status (the body is an error page, not the resource) or fewer bytes than announced
// (the connection was cut) turn a reported success into a failure. A status or an
// announced size of 0 means the server gave none.
HRESULT CheckTransferResult(HRESULT reported, DWORD httpStatus, ULONG received, ULONG expected);
