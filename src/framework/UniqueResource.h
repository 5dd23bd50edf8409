#pragma once

#include <windows.h>

#include <bcrypt.h>
#include <commctrl.h>
#include <wincrypt.h>
#include <oleauto.h>

// One move-only owner for every kind of Windows handle: each alias below names the
// call that releases its kind, so a handle can never be closed the wrong way or twice.
template <typename Traits> class UniqueResource
{
  public:
    using pointer = typename Traits::pointer;

    UniqueResource() noexcept = default;
    explicit UniqueResource(pointer value) noexcept : m_value(value) {}
    UniqueResource(UniqueResource&& other) noexcept : m_value(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    ~UniqueResource() { reset(); }

    pointer get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return m_value != Traits::Invalid(); }

    // Hands ownership on, as to SetWindowRgn.
    pointer release() noexcept
    {
        pointer value = m_value;
        m_value = Traits::Invalid();
        return value;
    }

    void reset(pointer value = Traits::Invalid()) noexcept
    {
        if (m_value != Traits::Invalid())
            Traits::Close(m_value);
        m_value = value;
    }

    // For APIs that return the handle through an out parameter.
    pointer* put() noexcept
    {
        reset();
        return &m_value;
    }

  private:
    pointer m_value = Traits::Invalid();
};

struct KernelHandleTraits
{
    using pointer = HANDLE;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::CloseHandle(value); }
};

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null.
struct FileHandleTraits
{
    using pointer = HANDLE;
    static pointer Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(pointer value) noexcept { ::CloseHandle(value); }
};

struct RegistryKeyTraits
{
    using pointer = HKEY;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::RegCloseKey(value); }
};

struct IconTraits
{
    using pointer = HICON;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::DestroyIcon(value); }
};

template <typename Object> struct GdiObjectTraits
{
    using pointer = Object;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::DeleteObject(value); }
};

// A device context the code created (CreateCompatibleDC); one borrowed from a window is
// released by its DC class instead.
struct DeviceContextTraits
{
    using pointer = HDC;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::DeleteDC(value); }
};

struct ImageListTraits
{
    using pointer = HIMAGELIST;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::ImageList_Destroy(value); }
};

struct BstrTraits
{
    using pointer = BSTR;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::SysFreeString(value); }
};

// Memory the system allocated with LocalAlloc for the caller (security descriptors, SID
// strings, decoded certificate fields).
struct LocalMemoryTraits
{
    using pointer = HLOCAL;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::LocalFree(value); }
};

// The certificate and message objects of the crypto API, which the signature checks hold.
struct CertChainTraits
{
    using pointer = PCCERT_CHAIN_CONTEXT;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::CertFreeCertificateChain(value); }
};

struct CertContextTraits
{
    using pointer = PCCERT_CONTEXT;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::CertFreeCertificateContext(value); }
};

struct CertStoreTraits
{
    using pointer = HCERTSTORE;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::CertCloseStore(value, 0); }
};

struct CryptMessageTraits
{
    using pointer = HCRYPTMSG;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::CryptMsgClose(value); }
};

struct DesktopTraits
{
    using pointer = HDESK;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::CloseDesktop(value); }
};

// A directory search of FindFirstFileExW, which fails with INVALID_HANDLE_VALUE.
struct FindTraits
{
    using pointer = HANDLE;
    static pointer Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(pointer value) noexcept { ::FindClose(value); }
};

// A cryptography provider (BCryptOpenAlgorithmProvider) and a hash made with it.
struct AlgorithmProviderTraits
{
    using pointer = BCRYPT_ALG_HANDLE;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::BCryptCloseAlgorithmProvider(value, 0); }
};

struct HashTraits
{
    using pointer = BCRYPT_HASH_HANDLE;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::BCryptDestroyHash(value); }
};

using unique_handle = UniqueResource<KernelHandleTraits>;
using unique_hfile = UniqueResource<FileHandleTraits>;
using unique_hkey = UniqueResource<RegistryKeyTraits>;
using unique_hicon = UniqueResource<IconTraits>;
using unique_hbitmap = UniqueResource<GdiObjectTraits<HBITMAP>>;
using unique_hbrush = UniqueResource<GdiObjectTraits<HBRUSH>>;
using unique_hfont = UniqueResource<GdiObjectTraits<HFONT>>;
using unique_hrgn = UniqueResource<GdiObjectTraits<HRGN>>;
using unique_hpen = UniqueResource<GdiObjectTraits<HPEN>>;
using unique_hdc = UniqueResource<DeviceContextTraits>;
using unique_himagelist = UniqueResource<ImageListTraits>;
using unique_bstr = UniqueResource<BstrTraits>;
using unique_hdesk = UniqueResource<DesktopTraits>;
using unique_cert_chain = UniqueResource<CertChainTraits>;
using unique_cert_context = UniqueResource<CertContextTraits>;
using unique_cert_store = UniqueResource<CertStoreTraits>;
using unique_hcryptmsg = UniqueResource<CryptMessageTraits>;
using unique_hlocal = UniqueResource<LocalMemoryTraits>;
using unique_hfind = UniqueResource<FindTraits>;
using unique_bcrypt_algorithm = UniqueResource<AlgorithmProviderTraits>;
using unique_bcrypt_hash = UniqueResource<HashTraits>;
