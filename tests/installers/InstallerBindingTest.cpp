/*
 * Checks CInstallerBinding against files of known content. A size or digest left unset is not
 * compared, and a wrong size is reported ahead of a wrong digest, as "abcd" against size 3 and the
 * digest of "abc" shows. Check records its verdict and what it found (size, digest, read result)
 * in members. A second Check on the same CInstallerFile reads from the start again, and a
 * signature check afterwards still succeeds.
 */
#include "install/InstallerBinding.h"
#include "install/InstallerFile.h"
#include "install/InstallerLaunch.h"
#include "support/TestFiles.h"
#include "support/TestInstallers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
// Parses two hex characters per byte, so the text must hold at least twice the digest's size in
// hex digits. std::stoul throws on text that is not hex.
Sha256Digest Digest(const char* hex)
{
    Sha256Digest digest = {};
    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<BYTE>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
    return digest;
}

// Digests worked out elsewhere: "abc", and three million "a", which spans several reads.
const Sha256Digest kAbc =
    Digest("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
const Sha256Digest kThreeMillionA =
    Digest("2a152c894398719c0570f83fac34ac03a0f6e8e474b995c2403aa5434f7b9dd4");

// Leaving either argument as nullopt leaves that property unbound.
CInstallerBinding Binding(std::optional<ULONGLONG> size, std::optional<Sha256Digest> sha256)
{
    CInstallerBinding binding;
    binding.m_ullSize = size;
    binding.m_sha256 = sha256;
    return binding;
}
} // namespace

TEST(InstallerBinding, HoldsTheFileToTheSizeAndDigestGiven)
{
    const struct
    {
        const char* name;
        std::string content;
        CInstallerBinding binding;
        CInstallerBinding::Verdict verdict;
    } cases[] = {
        {"nothing bound", "abc", Binding(std::nullopt, std::nullopt),
         CInstallerBinding::BINDING_HOLDS},
        {"size and digest", "abc", Binding(3, kAbc), CInstallerBinding::BINDING_HOLDS},
        {"digest over several reads", std::string(3000000, 'a'),
         Binding(std::nullopt, kThreeMillionA), CInstallerBinding::BINDING_HOLDS},
        {"a byte more", "abcd", Binding(3, kAbc), CInstallerBinding::BINDING_WRONG_SIZE},
        {"a byte less", "ab", Binding(3, std::nullopt), CInstallerBinding::BINDING_WRONG_SIZE},
        {"same size, other bytes", "abd", Binding(3, kAbc),
         CInstallerBinding::BINDING_WRONG_SHA256},
        {"digest alone", "abd", Binding(std::nullopt, kAbc),
         CInstallerBinding::BINDING_WRONG_SHA256},
    };
    for (const auto& c : cases)
    {
        // Each case writes a fresh temporary file. It is deleted only after the CInstallerFile's
        // scope ends, since that object may still hold it open.
        const std::wstring path = WriteTemporaryFile(c.content);
        CInstallerBinding binding = c.binding;
        {
            const CInstallerFile installer(path);
            EXPECT_EQ(binding.Check(installer), c.verdict) << c.name;
            EXPECT_EQ(binding.m_nVerdict, c.verdict) << c.name;
            // The found size is compared only for bindings that report IsBound.
            if (binding.IsBound())
            {
                EXPECT_EQ(binding.m_ullFoundSize, c.content.size()) << c.name;
            }
        }
        ::DeleteFileW(path.c_str());
    }
}

TEST(InstallerBinding, AFileNotHeldIsUnreadable)
{
    CInstallerBinding binding = Binding(3, kAbc);
    const CInstallerFile missing(TestProgramFolder() + L"no-such-installer.exe");
    EXPECT_EQ(binding.Check(missing), CInstallerBinding::BINDING_UNREADABLE);
    EXPECT_TRUE(FAILED(binding.m_hrRead));
}

TEST(InstallerBinding, TheSignatureCheckReadsTheHashedFileWhole)
{
    const CInstallerFile installer(TestInstallerPath(L"signed.exe"));
    ASSERT_TRUE(installer.IsOpen());
    // The probe's verdict is asserted to be WRONG_SHA256 so that m_foundSha256 is set. Its found
    // size and digest then become a binding that must hold.
    CInstallerBinding probe = Binding(std::nullopt, Sha256Digest{});
    ASSERT_EQ(probe.Check(installer), CInstallerBinding::BINDING_WRONG_SHA256);
    ASSERT_TRUE(probe.m_foundSha256);

    CInstallerBinding binding = Binding(probe.m_ullFoundSize, probe.m_foundSha256);
    EXPECT_EQ(binding.Check(installer), CInstallerBinding::BINDING_HOLDS)
        << "a second check reads from the start again";
    EXPECT_TRUE(VerifyInstaller(installer)) << "the signature check after hashing";
    EXPECT_EQ(Sha256Text(kAbc),
              L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
