/*
 * Parses an administrator's prefix into a version packed 16 bits per component, along with the
 * number of components named. It then compares the offered version's leading 16-bit groups against
 * that packed value.
 */
#include "decision/TargetVersionPrefix.h"

#include "decision/Version.h"

namespace
{
constexpr int kMaxComponents = 4;
constexpr uint32_t kMaxComponent = 65535;
constexpr int kBitsPerComponent = 16;
} // namespace

std::optional<CTargetVersionPrefix> ParseTargetVersionPrefix(std::wstring_view text)
{
    CTargetVersionPrefix prefix;
    // The "$" is stripped before any digits are read, so "2.0$" parses as "2.0" marked exact; only
    // one trailing "$" is taken off.
    if (text.ends_with(L'$'))
    {
        prefix.m_bExact = true;
        text.remove_suffix(1);
    }
    uint64_t value = 0;
    size_t at = 0;
    while (true)
    {
        uint32_t component = 0;
        size_t digits = 0;
        for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at, ++digits)
        {
            component = component * 10 + static_cast<uint32_t>(text[at] - L'0');
            // Checking after each digit stops an oversized component before it can overflow.
            // Leading zeros pass, so "03" reads as 3.
            if (component > kMaxComponent)
                return std::nullopt;
        }
        // An empty component, as in "2..3", ".2" or "2.", or a fifth component makes the prefix
        // damaged; an empty text fails here too.
        if (digits == 0 || ++prefix.m_nComponents > kMaxComponents)
            return std::nullopt;
        value = value << kBitsPerComponent | component;
        if (at == text.size())
            break;
        if (text[at++] != L'.')
            return std::nullopt;
    }
    // The missing components become zeros: "2.3" packs to 0x0002000300000000.
    prefix.m_nVersion = static_cast<int64_t>(
        value << (kBitsPerComponent * (kMaxComponents - prefix.m_nComponents)));
    return prefix;
}

bool TakesVersion(const CTargetVersionPrefix& prefix, const std::wstring& version)
{
    const auto offered = static_cast<uint64_t>(ParseVersion(version));
    const auto wanted = static_cast<uint64_t>(prefix.m_nVersion);
    if (prefix.m_bExact)
        return offered == wanted;
    // For "2.3", 32 bits are ignored, so only the top two 16-bit groups are compared.
    const int ignored = kBitsPerComponent * (kMaxComponents - prefix.m_nComponents);
    // A shift by the full 64 bits is undefined; four components leave nothing to ignore.
    return ignored == 0 ? offered == wanted : offered >> ignored == wanted >> ignored;
}
