/*
 * Builds .ico files in memory with one or several images and writes them to disk, and reads icon
 * handles to tell whether they still give bitmaps and how large they are. ThemeFolder creates
 * whatever folders are missing along its path and records each file it writes and each folder it
 * creates. On destruction, or when its constructor fails, it deletes those files and then removes
 * those folders in reverse order, leaving all that was there before.
 */
#include "TestIcons.h"

#include <cstring>

#include "framework/UniqueResource.h"

#include <cstdint>
#include <stdexcept>

namespace
{
class Bytes
{
  public:
    // Values are appended in their in-memory byte order, which on Windows is the little-endian
    // order the file format uses.
    void Word(uint16_t value) { Append(&value, sizeof(value)); }
    void Dword(uint32_t value) { Append(&value, sizeof(value)); }
    void Byte(uint8_t value) { m_bytes.push_back(value); }
    void Fill(size_t count, uint8_t value) { m_bytes.insert(m_bytes.end(), count, value); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }

  private:
    void Append(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }

    std::vector<uint8_t> m_bytes;
};

// Rows of a device-independent bitmap are padded to whole DWORDs.
uint32_t RowBytes(int width, int bitsPerPixel)
{
    // A width of 3 at 32 bits needs 96 bits, so 12 bytes; a width of 3 at 1 bit rounds up to 4
    // bytes.
    return static_cast<uint32_t>((width * bitsPerPixel + 31) / 32 * 4);
}

// ICONDIR, one ICONDIRENTRY, then the image: a BITMAPINFOHEADER of twice the height,
// the palette if any, the colour (XOR) rows and the transparency (AND) rows.
std::vector<uint8_t> IconFileBytes(int width, int height, IconColors colors)
{
    const bool mono = colors == IconColors::Monochrome;
    const uint16_t bitsPerPixel = mono ? 1 : 32;
    const uint32_t paletteBytes = mono ? 2 * sizeof(RGBQUAD) : 0;
    const uint32_t xorBytes = RowBytes(width, bitsPerPixel) * height;
    const uint32_t andBytes = RowBytes(width, 1) * height;
    const uint32_t imageBytes = sizeof(BITMAPINFOHEADER) + paletteBytes + xorBytes + andBytes;
    // The 6-byte directory and its one 16-byte entry put the image at byte 22.
    constexpr uint32_t kImageOffset = 6 + 16;

    Bytes file;
    // Reserved 0, type 1 for an icon, then an image count of 1.
    file.Word(0);
    file.Word(1);
    file.Word(1);
    // A width or height of 256 wraps to 0, which the format reads as 256.
    file.Byte(static_cast<uint8_t>(width));
    file.Byte(static_cast<uint8_t>(height));
    file.Byte(mono ? 2 : 0);
    file.Byte(0);
    file.Word(1);
    file.Word(bitsPerPixel);
    file.Dword(imageBytes);
    file.Dword(kImageOffset);

    file.Dword(sizeof(BITMAPINFOHEADER));
    file.Dword(static_cast<uint32_t>(width));
    // The bitmap header's height covers the colour rows and the mask rows together.
    file.Dword(static_cast<uint32_t>(2 * height));
    file.Word(1);
    file.Word(bitsPerPixel);
    file.Dword(BI_RGB);
    file.Dword(xorBytes + andBytes);
    // The four remaining header fields are left at zero.
    file.Fill(4 * sizeof(uint32_t), 0);
    if (mono)
    {
        file.Dword(0x00000000);
        file.Dword(0x00FFFFFF);
        file.Fill(xorBytes, 0xAA);
    }
    else
    {
        for (int pixel = 0; pixel < width * height; ++pixel)
            file.Dword(0xFF3366CC);
    }
    // A mask of all zero bits makes every pixel opaque.
    file.Fill(andBytes, 0);
    return file.Data();
}

void WriteFileBytes(const std::wstring& path, const void* data, size_t size)
{
    const unique_hfile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // A short write counts as failure as much as a failed call.
    if (!file || !::WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr) ||
        written != size)
        throw std::runtime_error("cannot write a test file");
}
} // namespace

void WriteIconFileWithImages(const std::wstring& path, const std::vector<SIZE>& sizes)
{
    // Each single-image file is a 6-byte header, one 16-byte entry and the image.
    constexpr size_t kHeader = 6;
    constexpr size_t kEntry = 16;
    std::vector<uint8_t> entries;
    std::vector<uint8_t> images;
    // Images follow the header and every entry: for two sizes they start at byte 6 + 32 = 38.
    const size_t imagesStart = kHeader + kEntry * sizes.size();
    for (const SIZE& size : sizes)
    {
        const std::vector<uint8_t> single = IconFileBytes(size.cx, size.cy, IconColors::TrueColor);
        // Each entry is taken from a single-image file, so width, height, colours and size match
        // its image.
        std::vector<uint8_t> entry(single.begin() + kHeader, single.begin() + kHeader + kEntry);
        const auto offset = static_cast<uint32_t>(imagesStart + images.size());
        // Byte 12 of an entry is the image offset; here it becomes the image's place in the
        // combined file, 38 for the first and 38 plus the first image's length for the second.
        std::memcpy(entry.data() + 12, &offset, sizeof(offset));
        entries.insert(entries.end(), entry.begin(), entry.end());
        images.insert(images.end(), single.begin() + kHeader + kEntry, single.end());
    }
    std::vector<uint8_t> file = {0, 0, 1, 0, static_cast<uint8_t>(sizes.size()), 0};
    file.insert(file.end(), entries.begin(), entries.end());
    file.insert(file.end(), images.begin(), images.end());
    WriteFileBytes(path, file.data(), file.size());
}

void WriteIconFile(const std::wstring& path, int width, int height, IconColors colors)
{
    const std::vector<uint8_t> bytes = IconFileBytes(width, height, colors);
    WriteFileBytes(path, bytes.data(), bytes.size());
}

bool IsIconAlive(HICON icon)
{
    ICONINFO info = {};
    // A handle that no longer names an icon fails here.
    if (!::GetIconInfo(icon, &info))
        return false;
    // GetIconInfo gives the caller its own bitmaps; wrapping them ties them to this scope.
    const unique_hbitmap color(info.hbmColor);
    const unique_hbitmap mask(info.hbmMask);
    return true;
}

SIZE IconSize(HICON icon)
{
    ICONINFO info = {};
    if (!::GetIconInfo(icon, &info))
        return SIZE{};
    const unique_hbitmap color(info.hbmColor);
    const unique_hbitmap mask(info.hbmMask);
    BITMAP bitmap = {};
    // A monochrome icon has no colour bitmap, so this fails and the size is 0 x 0.
    if (::GetObjectW(color.get(), sizeof(bitmap), &bitmap) == 0)
        return SIZE{};
    return SIZE{bitmap.bmWidth, bitmap.bmHeight};
}

ThemeFolder::ThemeFolder(const std::wstring& path) : m_strPath(path)
{
    // A trailing backslash lets file names be joined straight onto the path.
    if (m_strPath.empty() || m_strPath.back() != L'\\')
        m_strPath += L'\\';
    // Every prefix that ends in a backslash, past the root, is a folder along the way.
    for (size_t end = m_strPath.find(L'\\', m_strPath.find(L'\\') + 1); end != std::wstring::npos;
         end = m_strPath.find(L'\\', end + 1))
    {
        const std::wstring folder = m_strPath.substr(0, end);
        if (::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (!::CreateDirectoryW(folder.c_str(), nullptr))
        {
            // A constructor that throws gets no destructor call, so whatever was created so far is
            // removed here.
            Remove();
            throw std::runtime_error("cannot create a test folder");
        }
        m_createdFolders.push_back(folder);
    }
}

ThemeFolder::~ThemeFolder()
{
    Remove();
}

void ThemeFolder::WriteIcon(const std::wstring& fileName, int width, int height, IconColors colors)
{
    // The path is recorded before writing, so a file left behind by a failed write is still
    // deleted.
    m_writtenFiles.push_back(m_strPath + fileName);
    WriteIconFile(m_writtenFiles.back(), width, height, colors);
}

void ThemeFolder::WriteIconImages(const std::wstring& fileName, const std::vector<SIZE>& sizes)
{
    m_writtenFiles.push_back(m_strPath + fileName);
    WriteIconFileWithImages(m_writtenFiles.back(), sizes);
}

void ThemeFolder::WriteText(const std::wstring& fileName, const std::string& text)
{
    m_writtenFiles.push_back(m_strPath + fileName);
    WriteFileBytes(m_writtenFiles.back(), text.data(), text.size());
}

void ThemeFolder::Remove()
{
    // Files go first, and folders deepest first, since RemoveDirectoryW removes only empty
    // folders; a folder that still holds other files stays.
    for (auto file = m_writtenFiles.rbegin(); file != m_writtenFiles.rend(); ++file)
        ::DeleteFileW(file->c_str());
    m_writtenFiles.clear();
    for (auto folder = m_createdFolders.rbegin(); folder != m_createdFolders.rend(); ++folder)
        ::RemoveDirectoryW(folder->c_str());
    m_createdFolders.clear();
}
