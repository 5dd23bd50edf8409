/*
 * Gives this installation a lasting id kept under the maker key. A stored value that reads back is
 * used as it is; otherwise random bytes from the system's preferred generator are written over it.
 * Every outcome but a plain read is told to the report, with the old value's type and size.
 */
#include "InstallationId.h"

#include "framework/MakerKey.h"
#include "framework/StoreValues.h"

#include <bcrypt.h>

namespace
{
constexpr wchar_t kInstallationIdName[] = L"InstallationId";
} // namespace

std::optional<InstallationId> ReadOrMakeInstallationId(IUpdateReport& report)
{
    const unique_hkey makerKey = OpenMakerKey();
    if (!makerKey)
    {
        report.InstallationIdChanged(INSTALLATION_ID_FAILED, REG_NONE, 0);
        return std::nullopt;
    }
    InstallationId id{};
    LSTATUS status = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (ReadInstallationId(makerKey.get(), id, status, type, size))
        return id;
    // Missing, or of another type or length (ERROR_MORE_DATA gives the length it has).
    const bool missing = status == ERROR_FILE_NOT_FOUND;
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, id.data(), static_cast<ULONG>(id.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)) ||
        ::RegSetValueExW(makerKey.get(), kInstallationIdName, 0, REG_BINARY, id.data(),
                         static_cast<DWORD>(id.size())) != ERROR_SUCCESS)
    {
        report.InstallationIdChanged(INSTALLATION_ID_FAILED, type, size);
        return std::nullopt;
    }
    // Only ERROR_FILE_NOT_FOUND reports as made; any other failed read, a wrong type or length
    // included, reports as replaced.
    report.InstallationIdChanged(missing ? INSTALLATION_ID_MADE : INSTALLATION_ID_REPLACED, type,
                                 size);
    return id;
}
