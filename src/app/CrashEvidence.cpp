#include "CrashEvidence.h"

#include "CrashText.h"
#include "framework/OwnerOnlyFile.h"
#include "framework/OwnFolder.h"
#include "framework/TokenSids.h"
#include "framework/UniqueResource.h"
#include "RunLog.h"

#include <dbghelp.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// Set aside at the start and given back when a crash comes, so that a run that ran out of
// memory still has enough for its lines and its dump.
constexpr size_t kReserveBytes = 256 * 1024;
std::unique_ptr<char[]> g_reserve;

// A crash inside the evidence of another ends the process at once.
std::atomic<bool> g_bCrashing{false};

// The module the address lies in and the address's offset in it; no module, and the
// address, when it lies in none.
std::pair<std::wstring, ULONG_PTR> ModuleOffset(const void* address)
{
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = {};
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module) ||
        ::GetModuleFileNameW(module, path, MAX_PATH) == 0)
        return {std::wstring(), reinterpret_cast<ULONG_PTR>(address)};
    const std::wstring full = path;
    return {full.substr(full.find_last_of(L'\\') + 1),
            reinterpret_cast<ULONG_PTR>(address) - reinterpret_cast<ULONG_PTR>(module)};
}

// Deletes all but the newest dumps in the folder.
void RemoveOldDumps(const std::wstring& folder)
{
    WIN32_FIND_DATAW found = {};
    const unique_hfind search(::FindFirstFileExW((folder + L"updater-*.dmp").c_str(),
                                                 FindExInfoBasic, &found, FindExSearchNameMatch,
                                                 nullptr, 0));
    if (!search)
        return;
    std::vector<std::wstring> names;
    do
        names.emplace_back(found.cFileName);
    while (::FindNextFileW(search.get(), &found));
    // A dump that cannot be deleted stays; the next crash tries again.
    for (const std::wstring& name : DumpsToRemove(std::move(names), CCrashEvidence::KEPT_DUMPS))
        ::DeleteFileW((folder + name).c_str());
}

// Writes a minidump of the process beside the log: the threads, their stacks and the
// modules, and where the exception happened when there is one. Its path, or empty with
// `error` set when none could be written.
std::wstring WriteDump(EXCEPTION_POINTERS* exception, HRESULT& error)
{
    const std::wstring folder = CRunLog::Folder();
    if (folder.empty())
    {
        error = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        return {};
    }
    // Held and judged as the log's folder is, for as long as the dump is written and old
    // ones deleted: a folder that is a junction, or someone else's, gets no dump.
    CTokenSids token;
    unique_hfile held;
    if (FAILED(error = token.Read()) ||
        FAILED(error = OpenOwnFolder(folder.substr(0, folder.size() - 1), 0, token, held)))
        return {};
    SYSTEMTIME utc = {};
    ::GetSystemTime(&utc);
    const std::wstring path = folder + DumpFileName(utc);
    // The dump holds the process's memory, which may hold what the user would not share.
    unique_hfile file = CreateOwnerOnlyFile(path);
    if (!file)
    {
        error = HRESULT_FROM_WIN32(::GetLastError());
        return {};
    }
    MINIDUMP_EXCEPTION_INFORMATION where = {::GetCurrentThreadId(), exception, FALSE};
    // dbghelp is loaded here, on first use: a run that does not crash never loads it.
    if (!::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(),
                             static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo),
                             exception != nullptr ? &where : nullptr, nullptr, nullptr))
    {
        error = HRESULT_FROM_WIN32(::GetLastError());
        file.reset();
        ::DeleteFileW(path.c_str());
        return {};
    }
    file.reset();
    RemoveOldDumps(folder);
    return path;
}
} // namespace

void CCrashEvidence::Install() noexcept
{
    // Kept with whatever the starter set: no box for a crash, nor for a drive that is not
    // ready. (Wine starts its debugger for an unhandled exception whatever this mode says;
    // the filter below ends the run before it would.)
    const UINT mode = ::SetErrorMode(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    ::SetErrorMode(mode | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    g_reserve.reset(new (std::nothrow) char[kReserveBytes]);
    ::SetUnhandledExceptionFilter(&CCrashEvidence::OnUnhandledException);
    std::set_terminate(&CCrashEvidence::OnTerminate);
}

void CCrashEvidence::LeaveEvidence(const wchar_t* line, EXCEPTION_POINTERS* exception) noexcept
{
    // Each step that needs memory is tried on its own, so that what can be written is:
    // the lines gathered before go out with the crash's own, before the dump is tried.
    try
    {
        CRunLog::Write(line);
    }
    catch (const std::bad_alloc&)
    {
    }
    CRunLog::Flush();
    try
    {
        HRESULT error = S_OK;
        const std::wstring dump = WriteDump(exception, error);
        wchar_t code[16] = {};
        std::swprintf(code, std::size(code), L"%08lX", static_cast<unsigned long>(error));
        CRunLog::Write(dump.empty() ? L"crash dump not written: " + std::wstring(code)
                                    : L"crash dump: " + dump);
    }
    catch (const std::bad_alloc&)
    {
        // Without memory for the dump's name the crash line is all there is.
    }
    CRunLog::Flush();
}

LONG WINAPI CCrashEvidence::OnUnhandledException(EXCEPTION_POINTERS* exception) noexcept
{
    if (g_bCrashing.exchange(true))
        ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    g_reserve.reset();
    const wchar_t* line = L"crash: exception";
    std::wstring named;
    try
    {
        const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
        const auto [module, offset] = ModuleOffset(record.ExceptionAddress);
        named = StructuredCrashLine(record.ExceptionCode, module, offset);
        line = named.c_str();
    }
    catch (const std::bad_alloc&)
    {
        // The line without its code and place.
    }
    LeaveEvidence(line, exception);
    // The process ends with the exception's code, and no debugger or report is started.
    return EXCEPTION_EXECUTE_HANDLER;
}

void CCrashEvidence::OnTerminate() noexcept
{
    if (!g_bCrashing.exchange(true))
    {
        g_reserve.reset();
        const wchar_t* line = L"crash: uncaught C++ exception";
        std::wstring named;
        // The line is made while the exception is held: its what() lives as long as it does.
        // Without memory for it the line is told without the exception's text.
        try
        {
            if (const std::exception_ptr current = std::current_exception())
                std::rethrow_exception(current);
        }
        catch (const std::exception& uncaught)
        {
            try
            {
                named = UncaughtCrashLine(uncaught.what());
                line = named.c_str();
            }
            catch (const std::bad_alloc&)
            {
            }
        }
        catch (...)
        {
            try
            {
                named = UncaughtCrashLine(nullptr);
                line = named.c_str();
            }
            catch (const std::bad_alloc&)
            {
            }
        }
        LeaveEvidence(line, nullptr);
    }
    // Not abort, which may show the runtime's box: the process ends here, at once.
    ::TerminateProcess(::GetCurrentProcess(), UNCAUGHT_EXIT_CODE);
    std::_Exit(static_cast<int>(UNCAUGHT_EXIT_CODE));
}
