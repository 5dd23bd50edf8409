// The DOM document's methods are reached through its C vtable, so that one slot can be
// replaced; nothing of the updater is included here.
#define CINTERFACE
#define COBJMACROS
#include "StepHooks.h"

#include <aclapi.h>
#include <msxml2.h>
#include <urlmon.h>
#include <wincrypt.h>
#include <wininet.h>

#include <atomic>
#include <cstring>

namespace
{
// Set by InstallStepHooks to the id of the thread that installs the hooks. OnMainThread compares
// against it, and that split decides which hooks time a call: the run's own thread is timed apart
// from the transfer's thread.
DWORD g_mainThread = 0;
// Counter ticks summed per step. They are atomic because hooks on the run's thread and on the
// transfer's thread add to them at once. TakeStepTimes swaps each one back to zero.
std::atomic<LONGLONG> g_ticks[STEP_COUNT];
// Raised only by an Add whose `call` is true. A step made of several platform calls therefore
// counts only the call that opens it: CreateEventW counts, but ResetEvent and CloseHandle add time
// without a call.
std::atomic<unsigned> g_calls[STEP_COUNT];
// Moments that open a step on one thread and close it on another, or in a later call.
std::atomic<LONGLONG> g_threadCreated{0};
// Stamped by CoUninitializeHook on the transfer's thread. The run's thread takes it in OnWaitEnded
// once its wait returns, so the span covers the apartment's teardown, the thread's exit and the
// wake-up.
std::atomic<LONGLONG> g_apartmentLeft{0};
// The transfer's watch ended, on the transfer's thread: its bindings go next.
std::atomic<LONGLONG> g_watchEnded{0};
// Whether the transfer under way has called the download service yet.
std::atomic<bool> g_transferred{false};
// An event set for the other thread, until that thread's wait has returned.
std::atomic<LONGLONG> g_toTransferThread{0};
// Stamped when the transfer's thread sets an event and taken by the run's thread after its wait
// returns. Zero means no hand-off is pending, and the exchange in OnWaitEnded counts each stamp
// once.
std::atomic<LONGLONG> g_toMainThread{0};
// Touched only on the run's thread, so it needs no atomic. CoCreateHook stamps it before the
// object exists, and LoadXmlHook measures STEP_PARSE from it and clears it.
LONGLONG g_documentCreated = 0;
// The moment loadXML returned on the run's thread. DeleteFileHook measures STEP_WALK from it and
// clears it, so the walk is everything between the parse's end and the next DeleteFileW.
LONGLONG g_parsed = 0;

// Raw performance-counter ticks. Sums stay whole numbers, and they are turned into milliseconds
// only in TakeStepTimes.
LONGLONG Now()
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

bool OnMainThread()
{
    return ::GetCurrentThreadId() == g_mainThread;
}

// Example: a CreateEventW taking 30 ticks, then a CloseHandle taking 5 ticks, leave 35 ticks and
// one call on STEP_HANDLES.
void Add(CheckStep step, LONGLONG from, LONGLONG to, bool call = true)
{
    g_ticks[step] += to - from;
    if (call)
        ++g_calls[step];
}

// Points the import slot of `function` from `dll` at `hook`; keeps the platform's in
// `original`.
template <typename Function>
bool Patch(const char* dll, const char* function, Function hook, Function& original)
{
    // Only the program's own image is walked, found through GetModuleHandleW(nullptr). Calls that
    // a DLL makes through its own import table never reach these hooks.
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // e_lfanew is the offset from the image's base to its NT headers. Every address below is such
    // an offset added to `base`.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array ends with an entry whose Name is zero.
    for (auto* module =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name != 0; ++module)
    {
        // The import names are compared without regard to case. If the program imports the
        // function from a module of another name, nothing matches and Patch returns false.
        if (_stricmp(reinterpret_cast<const char*>(base + module->Name), dll) != 0)
            continue;
        // OriginalFirstThunk keeps the names, which the loader leaves alone. FirstThunk holds the
        // resolved addresses that the calls actually jump through. Both are walked in step, so a
        // name and its slot share one index.
        const auto* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            // An import by ordinal carries no name to compare, so it is passed over.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0)
                continue;
            // The slot's page is made writable only for the single store below, and its former
            // protection is then put back.
            DWORD protection = 0;
            ::VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &protection);
            // The resolved address is kept before the slot is overwritten, so the hook can still
            // reach the platform's function.
            original = reinterpret_cast<Function>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
            ::VirtualProtect(&slots->u1.Function, sizeof(void*), protection, &protection);
            // Only the first matching slot is changed.
            return true;
        }
    }
    // Reached when the module is not imported or does not import the function. InstallStepHooks
    // stops at the first false.
    return false;
}

// Each of these pointers is filled by Patch with the address that was found in the slot. It stays
// null until its Patch succeeds, and its hook calls through it.
decltype(&::CreateFileW) g_createFile;
decltype(&::GetFileSizeEx) g_getFileSize;
decltype(&::ReadFile) g_readFile;
decltype(&::WriteFile) g_writeFile;
decltype(&::DeleteFileW) g_deleteFile;
decltype(&::CreateThread) g_createThread;
decltype(&::WaitForSingleObject) g_waitOne;
decltype(&::WaitForMultipleObjects) g_waitMany;
decltype(&::CreateThreadpoolTimer) g_createTimer;
decltype(&::SetThreadpoolTimer) g_setTimer;
decltype(&::WaitForThreadpoolTimerCallbacks) g_waitTimer;
decltype(&::CloseThreadpoolTimer) g_closeTimer;
decltype(&::MultiByteToWideChar) g_decode;
decltype(&::CoInitialize) g_coInitialize;
decltype(&::SetEvent) g_setEvent;
decltype(&::ResetEvent) g_resetEvent;
decltype(&::CreateEventW) g_createEvent;
decltype(&::CloseHandle) g_closeHandle;
decltype(&::MsgWaitForMultipleObjectsEx) g_messageWait;
decltype(&::GetFileInformationByHandle) g_information;
decltype(&::GetFileAttributesExW) g_attributesEx;
decltype(&::GetLocalTime) g_localTime;
decltype(&::GetSystemTime) g_systemTime;
decltype(&::SystemTimeToTzSpecificLocalTime) g_toLocal;
decltype(&::CoUninitialize) g_coUninitialize;
decltype(&::CoCreateInstance) g_coCreate;
decltype(&::URLDownloadToFileW) g_download;
decltype(&::DeleteUrlCacheEntryW) g_deleteCacheEntry;
decltype(&::InternetSetOptionW) g_setOption;
decltype(&::CreateWindowExW) g_createWindow;
decltype(&::DestroyWindow) g_destroyWindow;
decltype(&::OpenProcessToken) g_openToken;
decltype(&::GetTokenInformation) g_tokenInformation;
decltype(&::GetSecurityInfo) g_securityInfo;
decltype(&::CryptMsgOpenToDecode) g_messageOpen;
decltype(&::CryptMsgUpdate) g_messageUpdate;
decltype(&::CryptMsgGetParam) g_messageParam;
decltype(&::CryptMsgControl) g_messageControl;
decltype(&::CertOpenStore) g_openStore;
decltype(&::CertGetSubjectCertificateFromStore) g_subjectCertificate;
decltype(&::CertGetCertificateChain) g_chain;
decltype(&::CertVerifyCertificateChainPolicy) g_chainPolicy;
decltype(&::CryptDecodeObjectEx) g_decodeObject;
decltype(&::CryptMsgClose) g_messageClose;
decltype(&::CertCloseStore) g_closeStore;
decltype(&::CertFreeCertificateContext) g_freeCertificate;
decltype(&::CertFreeCertificateChain) g_freeChain;
decltype(&::CertGetEnhancedKeyUsage) g_keyUsage;
// This one is not taken from the import table. It is read from the document class's method table
// on the first successful CoCreateInstance whose object answers IXMLDOMDocument, and it being null
// means the slot is not yet changed.
HRESULT(STDMETHODCALLTYPE* g_loadXml)(IXMLDOMDocument*, BSTR, VARIANT_BOOL*);

// The call is sorted by its disposition and flags. CREATE_NEW is a new download file.
// OPEN_EXISTING without FILE_FLAG_BACKUP_SEMANTICS on the run's thread is an open to read. Any
// open with that flag, from any thread, is the folder. Every other call passes through untimed.
HANDLE WINAPI CreateFileHook(LPCWSTR name, DWORD access, DWORD share,
                             LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                             HANDLE templateFile)
{
    const LONGLONG from = Now();
    const HANDLE file =
        g_createFile(name, access, share, security, disposition, flags, templateFile);
    // The error is saved right after the real call and restored before returning. A caller that
    // reads GetLastError, such as after a failed CREATE_NEW, then sees the real call's error
    // whatever the timing calls leave behind.
    const DWORD error = ::GetLastError();
    if (disposition == CREATE_NEW)
    {
        Add(STEP_FILE_CREATE, from, Now());
        // A new download file begins a new transfer, so the next cache removal counts as before
        // it.
        g_transferred = false;
    }
    else if (disposition == OPEN_EXISTING && (flags & FILE_FLAG_BACKUP_SEMANTICS) == 0 &&
             OnMainThread())
        Add(STEP_OPEN_READ, from, Now());
    else if ((flags & FILE_FLAG_BACKUP_SEMANTICS) != 0)
        Add(STEP_FOLDER, from, Now());
    ::SetLastError(error);
    return file;
}

// A size query is part of opening and reading. It adds time but no call.
BOOL WINAPI GetFileSizeHook(HANDLE file, PLARGE_INTEGER size)
{
    const LONGLONG from = Now();
    const BOOL done = g_getFileSize(file, size);
    if (OnMainThread())
        Add(STEP_OPEN_READ, from, Now(), false);
    return done;
}

// Reads add no call, so STEP_OPEN_READ's count is the number of opening tries on the run's thread.
BOOL WINAPI ReadFileHook(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                         LPOVERLAPPED overlapped)
{
    const LONGLONG from = Now();
    const BOOL done = g_readFile(file, buffer, size, read, overlapped);
    const DWORD error = ::GetLastError();
    if (OnMainThread())
        Add(STEP_OPEN_READ, from, Now(), false);
    ::SetLastError(error);
    return done;
}

// Only the run's thread is timed, and each of its writes counts as one log write.
BOOL WINAPI WriteFileHook(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
                          LPOVERLAPPED overlapped)
{
    const LONGLONG from = Now();
    const BOOL done = g_writeFile(file, buffer, size, written, overlapped);
    const DWORD error = ::GetLastError();
    if (OnMainThread())
        Add(STEP_LOG, from, Now());
    ::SetLastError(error);
    return done;
}

// Example: the parse ended at tick 5000 and this delete starts at 5600, so 600 ticks go to
// STEP_WALK. Clearing g_parsed keeps a second delete from adding a walk.
BOOL WINAPI DeleteFileHook(LPCWSTR name)
{
    const LONGLONG from = Now();
    if (OnMainThread() && g_parsed != 0)
    {
        Add(STEP_WALK, g_parsed, from);
        g_parsed = 0;
    }
    const BOOL done = g_deleteFile(name);
    const DWORD error = ::GetLastError();
    if (OnMainThread())
        Add(STEP_FILE_DELETE, from, Now());
    ::SetLastError(error);
    return done;
}

// The stamp is taken before the thread exists, and CoInitializeHook closes the span. The span thus
// holds creation, scheduling and the new thread's CoInitialize. A later CreateThread overwrites a
// stamp that was never taken.
HANDLE WINAPI CreateThreadHook(LPSECURITY_ATTRIBUTES security, SIZE_T stack,
                               LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                               LPDWORD id)
{
    g_threadCreated = Now();
    return g_createThread(security, stack, start, parameter, flags, id);
}

// The main thread wakes once the transfer's thread has left its apartment and ended.
void OnWaitEnded()
{
    // Both blocking waits end here. Only the run's thread closes spans.
    if (!OnMainThread())
        return;
    // The exchange takes the stamp once. Later waits find zero and add nothing to the step.
    if (const LONGLONG left = g_apartmentLeft.exchange(0); left != 0)
        Add(STEP_THREAD_END, left, Now(), false);
    if (const LONGLONG set = g_toMainThread.exchange(0); set != 0)
        Add(STEP_HANDOFF, set, Now());
}

// The stamp goes to the other side. On the run's thread it goes to g_toTransferThread, read by
// MessageWaitHook. On any other thread it goes to g_toMainThread, read by OnWaitEnded.
BOOL WINAPI SetEventHook(HANDLE event)
{
    const LONGLONG from = Now();
    (OnMainThread() ? g_toTransferThread : g_toMainThread) = from;
    // Its own time is the hand-off's.
    return g_setEvent(event);
}

// Part of the events and handles step. It adds time but no call.
BOOL WINAPI ResetEventHook(HANDLE event)
{
    const LONGLONG from = Now();
    const BOOL done = g_resetEvent(event);
    Add(STEP_HANDLES, from, Now(), false);
    return done;
}

// Each event made counts once. The error is restored because a caller can read GetLastError after
// a success, as it does for an event that already exists.
HANDLE WINAPI CreateEventHook(LPSECURITY_ATTRIBUTES security, BOOL manual, BOOL initial,
                              LPCWSTR name)
{
    const LONGLONG from = Now();
    const HANDLE event = g_createEvent(security, manual, initial, name);
    const DWORD error = ::GetLastError();
    Add(STEP_HANDLES, from, Now());
    ::SetLastError(error);
    return event;
}

// Every handle closed lands here, on any thread, file handles included. Only time is added.
BOOL WINAPI CloseHandleHook(HANDLE handle)
{
    const LONGLONG from = Now();
    const BOOL done = g_closeHandle(handle);
    Add(STEP_HANDLES, from, Now(), false);
    return done;
}

// The transfer's thread waits through this call. The stamp is taken after the wait returns, so the
// hand-off runs from the run's SetEvent to this wake-up. On the run's thread the call is passed
// through untimed.
DWORD WINAPI MessageWaitHook(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wake,
                             DWORD flags)
{
    const DWORD result = g_messageWait(count, handles, milliseconds, wake, flags);
    if (!OnMainThread())
    {
        if (const LONGLONG set = g_toTransferThread.exchange(0); set != 0)
            Add(STEP_HANDOFF, set, Now());
    }
    return result;
}

// Counted on every thread, unlike the open-and-read hooks.
BOOL WINAPI InformationHook(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information)
{
    const LONGLONG from = Now();
    const BOOL read = g_information(file, information);
    const DWORD error = ::GetLastError();
    Add(STEP_FILE_CHECKS, from, Now());
    ::SetLastError(error);
    return read;
}

// Example: the timer closed at tick 9000 and this read starts at 9400, so 400 ticks go to
// STEP_RELEASE. The exchange leaves zero, so later reads add nothing until the next
// CloseThreadpoolTimer.
BOOL WINAPI AttributesExHook(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information)
{
    const LONGLONG from = Now();
    // The file's size is read once the bindings are let go of.
    if (const LONGLONG watchEnded = g_watchEnded.exchange(0); watchEnded != 0)
        Add(STEP_RELEASE, watchEnded, from);
    const BOOL done = g_attributesEx(name, level, information);
    const DWORD error = ::GetLastError();
    Add(STEP_FILE_CHECKS, from, Now());
    ::SetLastError(error);
    return done;
}

// Each clock read counts once, on any thread.
VOID WINAPI LocalTimeHook(LPSYSTEMTIME time)
{
    const LONGLONG from = Now();
    g_localTime(time);
    Add(STEP_CLOCK, from, Now());
}

VOID WINAPI SystemTimeHook(LPSYSTEMTIME time)
{
    const LONGLONG from = Now();
    g_systemTime(time);
    Add(STEP_CLOCK, from, Now());
}

// A conversion only works on a time already read, so it adds time without a call.
BOOL WINAPI ToLocalHook(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                        LPSYSTEMTIME local)
{
    const LONGLONG from = Now();
    const BOOL done = g_toLocal(zone, utc, local);
    Add(STEP_CLOCK, from, Now(), false);
    return done;
}

// The wait itself is not timed. Only the moment it returns matters, to close the hand-off and
// thread-end spans.
DWORD WINAPI WaitOneHook(HANDLE handle, DWORD milliseconds)
{
    const DWORD result = g_waitOne(handle, milliseconds);
    OnWaitEnded();
    return result;
}

DWORD WINAPI WaitManyHook(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds)
{
    const DWORD result = g_waitMany(count, handles, all, milliseconds);
    OnWaitEnded();
    return result;
}

// Each timer made counts once as the watch. Setting, waiting on and closing it add only time.
PTP_TIMER WINAPI CreateTimerHook(PTP_TIMER_CALLBACK callback, PVOID context,
                                 PTP_CALLBACK_ENVIRON environment)
{
    const LONGLONG from = Now();
    const PTP_TIMER timer = g_createTimer(callback, context, environment);
    Add(STEP_WATCH, from, Now());
    return timer;
}

VOID WINAPI SetTimerHook(PTP_TIMER timer, PFILETIME due, DWORD period, DWORD window)
{
    const LONGLONG from = Now();
    g_setTimer(timer, due, period, window);
    Add(STEP_WATCH, from, Now(), false);
}

VOID WINAPI WaitTimerHook(PTP_TIMER timer, BOOL cancel)
{
    const LONGLONG from = Now();
    g_waitTimer(timer, cancel);
    Add(STEP_WATCH, from, Now(), false);
}

// The stamp is the close's end, not its start, so STEP_RELEASE does not include the close that
// STEP_WATCH already holds.
VOID WINAPI CloseTimerHook(PTP_TIMER timer)
{
    const LONGLONG from = Now();
    g_closeTimer(timer);
    const LONGLONG to = Now();
    Add(STEP_WATCH, from, to, false);
    g_watchEnded = to;
}

// The internet layer's time-outs are set on any thread and are added to the watch without a call.
BOOL WINAPI SetOptionHook(HINTERNET internet, DWORD option, LPVOID buffer, DWORD size)
{
    const LONGLONG from = Now();
    const BOOL done = g_setOption(internet, option, buffer, size);
    Add(STEP_WATCH, from, Now(), false);
    return done;
}

// Counted per call on the run's thread. A size query followed by a conversion counts as two calls.
int WINAPI DecodeHook(UINT codePage, DWORD flags, LPCCH bytes, int count, LPWSTR text, int units)
{
    const LONGLONG from = Now();
    const int result = g_decode(codePage, flags, bytes, count, text, units);
    if (OnMainThread())
        Add(STEP_DECODE, from, Now());
    return result;
}

// Only a thread other than the run's closes the span, measured after its CoInitialize returns. The
// exchange makes a second CoInitialize on that thread add nothing.
HRESULT WINAPI CoInitializeHook(LPVOID reserved)
{
    const HRESULT hr = g_coInitialize(reserved);
    if (!OnMainThread())
    {
        if (const LONGLONG created = g_threadCreated.exchange(0); created != 0)
            Add(STEP_THREAD_START, created, Now());
    }
    return hr;
}

// The stamp is taken before the real call, so STEP_THREAD_END includes CoUninitialize itself.
void WINAPI CoUninitializeHook()
{
    if (!OnMainThread())
        g_apartmentLeft = Now();
    g_coUninitialize();
}

// STEP_PARSE runs from before CoCreateInstance to after loadXML, so it holds creation, any
// settings made between them, and the parse. A second loadXML without a new creation finds
// g_documentCreated cleared and adds nothing.
HRESULT STDMETHODCALLTYPE LoadXmlHook(IXMLDOMDocument* document, BSTR xml, VARIANT_BOOL* parsed)
{
    const HRESULT hr = g_loadXml(document, xml, parsed);
    if (OnMainThread() && g_documentCreated != 0)
    {
        g_parsed = Now();
        Add(STEP_PARSE, g_documentCreated, g_parsed);
        g_documentCreated = 0;
    }
    return hr;
}

// The stamp is taken for any class created on the run's thread, and a later creation overwrites
// it. Only a loadXML closes the span.
HRESULT WINAPI CoCreateHook(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                            LPVOID* object)
{
    if (OnMainThread())
        g_documentCreated = Now();
    // If a created object does not answer IXMLDOMDocument, g_loadXml stays null, and the next
    // creation tries again.
    const HRESULT hr = g_coCreate(clsid, outer, context, iid, object);
    // Every document shares its class's method table: one slot changed serves them all.
    if (SUCCEEDED(hr) && g_loadXml == nullptr)
    {
        IXMLDOMDocument* document = nullptr;
        auto* unknown = static_cast<IUnknown*>(*object);
        if (SUCCEEDED(unknown->lpVtbl->QueryInterface(unknown, IID_IXMLDOMDocument,
                                                      reinterpret_cast<void**>(&document))))
        {
            // The method table is shared, so its page is made writable for one store and its
            // protection is then restored.
            IXMLDOMDocumentVtbl* methods = document->lpVtbl;
            DWORD protection = 0;
            ::VirtualProtect(&methods->loadXML, sizeof(void*), PAGE_READWRITE, &protection);
            g_loadXml = methods->loadXML;
            methods->loadXML = LoadXmlHook;
            ::VirtualProtect(&methods->loadXML, sizeof(void*), protection, &protection);
            // This drops only the reference that QueryInterface added. The caller's `*object`
            // keeps its own.
            document->lpVtbl->Release(document);
        }
    }
    return hr;
}

// Timed on whatever thread calls it. Setting g_transferred routes the following cache removals to
// STEP_CACHE_AFTER until the next CREATE_NEW file.
HRESULT WINAPI DownloadHook(LPUNKNOWN caller, LPCWSTR url, LPCWSTR file, DWORD reserved,
                            LPBINDSTATUSCALLBACK callback)
{
    const LONGLONG from = Now();
    const HRESULT hr = g_download(caller, url, file, reserved, callback);
    Add(STEP_TRANSFER, from, Now());
    g_transferred = true;
    return hr;
}

// Example order: a CREATE_NEW clears the flag, so a removal counts as before. URLDownloadToFileW
// sets the flag, so the next removal counts as after. The flag starts false, so a removal before
// any file counts as before.
BOOL WINAPI DeleteCacheEntryHook(LPCWSTR url)
{
    const LONGLONG from = Now();
    const BOOL done = g_deleteCacheEntry(url);
    const DWORD error = ::GetLastError();
    Add(g_transferred ? STEP_CACHE_AFTER : STEP_CACHE_BEFORE, from, Now());
    ::SetLastError(error);
    return done;
}

// One call of `original`, timed to `step`; `call` counts it as one of the step's calls.
template <typename Result, typename... Arguments>
Result Timed(CheckStep step, bool call, Result(WINAPI* original)(Arguments...),
             Arguments... arguments)
{
    const LONGLONG from = Now();
    const Result result = original(arguments...);
    // The error is kept across Add so that the caller's GetLastError reflects the platform call.
    const DWORD error = ::GetLastError();
    Add(step, from, Now(), call);
    ::SetLastError(error);
    return result;
}

// The signature's calls, each timed alone; the message's open counts the signatures.
template <typename Result, typename... Arguments>
Result TimedSignatureCall(Result(WINAPI* original)(Arguments...), bool call, Arguments... arguments)
{
    return Timed(STEP_SIGNATURE, call, original, arguments...);
}

// Only the creation counts. The destruction adds time to the same step.
HWND WINAPI CreateWindowHook(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                             int x, int y, int width, int height, HWND parent, HMENU menu,
                             HINSTANCE instance, LPVOID parameter)
{
    return Timed(STEP_WINDOWS, true, g_createWindow, exStyle, className, windowName, style, x, y,
                 width, height, parent, menu, instance, parameter);
}

BOOL WINAPI DestroyWindowHook(HWND window)
{
    return Timed(STEP_WINDOWS, false, g_destroyWindow, window);
}

// Each token opened counts once. Its information reads add only time.
BOOL WINAPI OpenTokenHook(HANDLE process, DWORD access, PHANDLE token)
{
    return Timed(STEP_TOKEN, true, g_openToken, process, access, token);
}

BOOL WINAPI TokenInformationHook(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID information,
                                 DWORD size, PDWORD needed)
{
    return Timed(STEP_TOKEN, false, g_tokenInformation, token, kind, information, size, needed);
}

// The folder's owner read adds time without a call. The folder's count comes from CreateFileHook's
// opens with backup semantics.
DWORD WINAPI SecurityInfoHook(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION what,
                              PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                              PSECURITY_DESCRIPTOR* descriptor)
{
    return Timed(STEP_FOLDER, false, g_securityInfo, handle, type, what, owner, group, dacl, sacl,
                 descriptor);
}

HCRYPTMSG WINAPI MessageOpenHook(DWORD encoding, DWORD flags, DWORD type,
                                 HCRYPTPROV_LEGACY provider, PCERT_INFO recipient,
                                 PCMSG_STREAM_INFO stream)
{
    return TimedSignatureCall(g_messageOpen, true, encoding, flags, type, provider, recipient,
                              stream);
}

BOOL WINAPI MessageUpdateHook(HCRYPTMSG message, const BYTE* data, DWORD size, BOOL final)
{
    return TimedSignatureCall(g_messageUpdate, false, message, data, size, final);
}

BOOL WINAPI MessageParamHook(HCRYPTMSG message, DWORD type, DWORD index, void* data, DWORD* size)
{
    return TimedSignatureCall(g_messageParam, false, message, type, index, data, size);
}

BOOL WINAPI MessageControlHook(HCRYPTMSG message, DWORD flags, DWORD type, const void* para)
{
    return TimedSignatureCall(g_messageControl, false, message, flags, type, para);
}

HCERTSTORE WINAPI OpenStoreHook(LPCSTR provider, DWORD encoding, HCRYPTPROV_LEGACY cryptProvider,
                                DWORD flags, const void* para)
{
    return TimedSignatureCall(g_openStore, false, provider, encoding, cryptProvider, flags, para);
}

PCCERT_CONTEXT WINAPI SubjectCertificateHook(HCERTSTORE store, DWORD encoding, PCERT_INFO info)
{
    return TimedSignatureCall(g_subjectCertificate, false, store, encoding, info);
}

BOOL WINAPI ChainHook(HCERTCHAINENGINE engine, PCCERT_CONTEXT certificate, LPFILETIME time,
                      HCERTSTORE store, PCERT_CHAIN_PARA para, DWORD flags, LPVOID reserved,
                      PCCERT_CHAIN_CONTEXT* chain)
{
    return TimedSignatureCall(g_chain, false, engine, certificate, time, store, para, flags,
                              reserved, chain);
}

BOOL WINAPI ChainPolicyHook(LPCSTR policy, PCCERT_CHAIN_CONTEXT chain, PCERT_CHAIN_POLICY_PARA para,
                            PCERT_CHAIN_POLICY_STATUS status)
{
    return TimedSignatureCall(g_chainPolicy, false, policy, chain, para, status);
}

BOOL WINAPI DecodeObjectHook(DWORD encoding, LPCSTR type, const BYTE* data, DWORD size, DWORD flags,
                             PCRYPT_DECODE_PARA para, void* decoded, DWORD* decodedSize)
{
    return TimedSignatureCall(g_decodeObject, false, encoding, type, data, size, flags, para,
                              decoded, decodedSize);
}

BOOL WINAPI MessageCloseHook(HCRYPTMSG message)
{
    return TimedSignatureCall(g_messageClose, false, message);
}

BOOL WINAPI CloseStoreHook(HCERTSTORE store, DWORD flags)
{
    return TimedSignatureCall(g_closeStore, false, store, flags);
}

BOOL WINAPI FreeCertificateHook(PCCERT_CONTEXT certificate)
{
    return TimedSignatureCall(g_freeCertificate, false, certificate);
}

// Written out instead of going through Timed, because Timed keeps `original`'s result in a const
// local, which cannot have type void. The same holds for LocalTimeHook, SystemTimeHook and the
// timer hooks.
VOID WINAPI FreeChainHook(PCCERT_CHAIN_CONTEXT chain)
{
    const LONGLONG from = Now();
    g_freeChain(chain);
    Add(STEP_SIGNATURE, from, Now(), false);
}

BOOL WINAPI KeyUsageHook(PCCERT_CONTEXT certificate, DWORD flags, PCERT_ENHKEY_USAGE usage,
                         DWORD* size)
{
    return TimedSignatureCall(g_keyUsage, false, certificate, flags, usage, size);
}
} // namespace

// The thread id is recorded before any slot changes, so no hook runs before OnMainThread can
// answer. The chain stops at the first Patch that fails: earlier slots stay redirected and later
// ones stay as they were. It must run only once, because a second run would find the hooks in the
// slots and keep them as the originals.
bool InstallStepHooks()
{
    g_mainThread = ::GetCurrentThreadId();
    constexpr char kernel[] = "kernel32.dll";
    constexpr char crypt[] = "crypt32.dll";
    return Patch(kernel, "CreateFileW", CreateFileHook, g_createFile) &&
           Patch(kernel, "GetFileSizeEx", GetFileSizeHook, g_getFileSize) &&
           Patch(kernel, "ReadFile", ReadFileHook, g_readFile) &&
           Patch(kernel, "WriteFile", WriteFileHook, g_writeFile) &&
           Patch(kernel, "DeleteFileW", DeleteFileHook, g_deleteFile) &&
           Patch(kernel, "CreateThread", CreateThreadHook, g_createThread) &&
           Patch(kernel, "WaitForSingleObject", WaitOneHook, g_waitOne) &&
           Patch(kernel, "WaitForMultipleObjects", WaitManyHook, g_waitMany) &&
           Patch(kernel, "CreateThreadpoolTimer", CreateTimerHook, g_createTimer) &&
           Patch(kernel, "SetThreadpoolTimer", SetTimerHook, g_setTimer) &&
           Patch(kernel, "WaitForThreadpoolTimerCallbacks", WaitTimerHook, g_waitTimer) &&
           Patch(kernel, "CloseThreadpoolTimer", CloseTimerHook, g_closeTimer) &&
           Patch(kernel, "MultiByteToWideChar", DecodeHook, g_decode) &&
           Patch(kernel, "SetEvent", SetEventHook, g_setEvent) &&
           Patch(kernel, "ResetEvent", ResetEventHook, g_resetEvent) &&
           Patch(kernel, "CreateEventW", CreateEventHook, g_createEvent) &&
           Patch(kernel, "CloseHandle", CloseHandleHook, g_closeHandle) &&
           Patch(kernel, "GetFileInformationByHandle", InformationHook, g_information) &&
           Patch(kernel, "GetFileAttributesExW", AttributesExHook, g_attributesEx) &&
           Patch(kernel, "GetLocalTime", LocalTimeHook, g_localTime) &&
           Patch(kernel, "GetSystemTime", SystemTimeHook, g_systemTime) &&
           Patch(kernel, "SystemTimeToTzSpecificLocalTime", ToLocalHook, g_toLocal) &&
           Patch("user32.dll", "MsgWaitForMultipleObjectsEx", MessageWaitHook, g_messageWait) &&
           Patch("ole32.dll", "CoInitialize", CoInitializeHook, g_coInitialize) &&
           Patch("ole32.dll", "CoUninitialize", CoUninitializeHook, g_coUninitialize) &&
           Patch("ole32.dll", "CoCreateInstance", CoCreateHook, g_coCreate) &&
           Patch("urlmon.dll", "URLDownloadToFileW", DownloadHook, g_download) &&
           Patch("wininet.dll", "DeleteUrlCacheEntryW", DeleteCacheEntryHook, g_deleteCacheEntry) &&
           Patch("wininet.dll", "InternetSetOptionW", SetOptionHook, g_setOption) &&
           Patch("user32.dll", "CreateWindowExW", CreateWindowHook, g_createWindow) &&
           Patch("user32.dll", "DestroyWindow", DestroyWindowHook, g_destroyWindow) &&
           Patch("advapi32.dll", "OpenProcessToken", OpenTokenHook, g_openToken) &&
           Patch("advapi32.dll", "GetTokenInformation", TokenInformationHook, g_tokenInformation) &&
           Patch("advapi32.dll", "GetSecurityInfo", SecurityInfoHook, g_securityInfo) &&
           Patch(crypt, "CryptMsgOpenToDecode", MessageOpenHook, g_messageOpen) &&
           Patch(crypt, "CryptMsgUpdate", MessageUpdateHook, g_messageUpdate) &&
           Patch(crypt, "CryptMsgGetParam", MessageParamHook, g_messageParam) &&
           Patch(crypt, "CryptMsgControl", MessageControlHook, g_messageControl) &&
           Patch(crypt, "CertOpenStore", OpenStoreHook, g_openStore) &&
           Patch(crypt, "CertGetSubjectCertificateFromStore", SubjectCertificateHook,
                 g_subjectCertificate) &&
           Patch(crypt, "CertGetCertificateChain", ChainHook, g_chain) &&
           Patch(crypt, "CertVerifyCertificateChainPolicy", ChainPolicyHook, g_chainPolicy) &&
           Patch(crypt, "CryptDecodeObjectEx", DecodeObjectHook, g_decodeObject) &&
           Patch(crypt, "CryptMsgClose", MessageCloseHook, g_messageClose) &&
           Patch(crypt, "CertCloseStore", CloseStoreHook, g_closeStore) &&
           Patch(crypt, "CertFreeCertificateContext", FreeCertificateHook, g_freeCertificate) &&
           Patch(crypt, "CertFreeCertificateChain", FreeChainHook, g_freeChain) &&
           Patch(crypt, "CertGetEnhancedKeyUsage", KeyUsageHook, g_keyUsage);
}

// Each step is swapped to zero on its own, so a span added while the loop runs lands in this sum
// or the next. Open stamps such as g_watchEnded are not cleared, so a span begun before a take is
// closed into the next sum. Example: 3,000,000 ticks at a frequency of 10,000,000 give 300 ms.
CheckStepTimes TakeStepTimes()
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    CheckStepTimes times;
    for (int step = 0; step < STEP_COUNT; ++step)
    {
        times.milliseconds[step] = static_cast<double>(g_ticks[step].exchange(0)) * 1000.0 /
                                   static_cast<double>(frequency.QuadPart);
        times.calls[step] = g_calls[step].exchange(0);
    }
    return times;
}

// The names follow the enum's order, one per step, so an enum change needs the same change here.
// `step` must be below STEP_COUNT.
const char* CheckStepName(CheckStep step)
{
    static const char* const names[STEP_COUNT] = {"file create",
                                                  "thread start and apartment",
                                                  "thread end and wake-up",
                                                  "watch timer and time-outs",
                                                  "cache removal before",
                                                  "transfer",
                                                  "bindings let go of",
                                                  "cache removal after",
                                                  "file open and read",
                                                  "decode",
                                                  "parse",
                                                  "entry walk",
                                                  "file delete",
                                                  "log writes",
                                                  "hand-offs between the threads",
                                                  "file attribute reads",
                                                  "events and handles",
                                                  "clock reads",
                                                  "windows made and destroyed",
                                                  "process token reads",
                                                  "download folder judged",
                                                  "signature decode and chain"};
    return names[step];
}
