// Whole runs of updater.exe for products that take a manifest only with a valid signature
// beside it, signed at test time by openssl cms with the build's throwaway keys: what is
// fetched, run, written and logged.
#include "support/ManifestSigning.h"
#include "support/ManifestXml.h"
#include "support/TestInstallers.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace
{
const std::wstring kAlpha = kMaker + L"\\Alpha";
constexpr ULONGLONG kDay = 24ULL * 60 * 60 * 10000000;

ULONGLONG UtcNow()
{
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

class SignedManifestRun : public WholeRunTest
{
  protected:
    // Alpha at /m.xml, pinned to the test publisher unless `pinned` is false, with
    // "SignedManifest" `required`, offered 2.0 silently by the signed test installer; the
    // manifest's XML, unsigned.
    std::string RegisterAlpha(const std::string& checkUrl = "", bool pinned = true,
                              DWORD required = 1)
    {
        ServeInstaller("/alpha.exe", L"signed.exe");
        Register(L"Alpha", m_server.Url("/m.xml"));
        if (pinned)
            m_registry.SetString(kAlpha, L"Publisher", L"Updater Test Publisher");
        m_registry.SetDword(kAlpha, L"SignedManifest", required);
        return ManifestXml("3600000", {{.id = "Alpha",
                                        .downloadLink = Url("/alpha.exe"),
                                        .parameters = InstallerParameters(0),
                                        .checkUrl = checkUrl}});
    }

    void Keep(ULONGLONG signedAt) const
    {
        const FILETIME kept = {static_cast<DWORD>(signedAt), static_cast<DWORD>(signedAt >> 32)};
        m_registry.SetValue(kAlpha, L"ManifestSigned", REG_BINARY, &kept, sizeof(kept));
    }

    std::optional<ULONGLONG> Kept() const
    {
        const auto value = m_registry.GetValue(kAlpha, L"ManifestSigned");
        if (!value || value->type != REG_BINARY || value->bytes.size() != sizeof(ULONGLONG))
            return std::nullopt;
        ULONGLONG kept = 0;
        std::memcpy(&kept, value->bytes.data(), sizeof(kept));
        return kept;
    }

    std::string Log() const
    {
        std::string text;
        for (const std::string& line : LogLines())
            text += line + "\n";
        return text;
    }

    bool Installed() const { return !ReadInstallerRecord(m_strRecord).empty(); }

    // A refused manifest is as one that could not be fetched: nothing runs or is written,
    // and the product stays due.
    void ExpectRefused(const std::string& reason) const
    {
        const std::vector<std::string> lines = LogLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.starts_with("Alpha: manifest refused: ") &&
                                           line.find(reason) != std::string::npos;
                                }))
            << reason << "\n"
            << Log();
        EXPECT_FALSE(Installed());
        EXPECT_FALSE(HasLastUpdate(L"Alpha"));
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
        EXPECT_EQ(ProductString(L"Alpha", L"UpdateURL"), m_server.Url("/m.xml"));
        EXPECT_NE(StoredInterval(), 3600000u) << "the refused manifest's interval";
    }
};
} // namespace

// Signed by the pinned publisher with openssl cms, as the makers' guide says: the update
// installs and the signing time is kept.
TEST_F(SignedManifestRun, AManifestSignedByThePinIsTakenAndItsSigningTimeKept)
{
    const std::string xml = RegisterAlpha();
    ServeManifest("/m.xml", xml);
    const ULONGLONG before = UtcNow();
    ServeSignature("/m.xml.p7s", SignManifest(xml));
    RunUpdater();
    EXPECT_TRUE(Installed());
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"2.0");
    ASSERT_TRUE(Kept().has_value());
    // The signing time has whole seconds; the clock read before signing may not.
    EXPECT_GE(*Kept() + 10000000, before);
    EXPECT_LE(*Kept(), UtcNow());
    EXPECT_TRUE(Logged("Alpha: recorded: ManifestSigned "));
}

struct RefusedCase
{
    const char* name;
    ManifestSigning signing;
    const char* reason;
};

void PrintTo(const RefusedCase& refused, std::ostream* out)
{
    *out << refused.name;
}

class SignatureRefused : public SignedManifestRun, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(SignatureRefused, LeavesTheProductAsIfItsManifestCouldNotBeFetched)
{
    const std::string xml = RegisterAlpha();
    ServeManifest("/m.xml", xml);
    ServeSignature("/m.xml.p7s", SignManifest(xml, GetParam().signing));
    RunUpdater();
    ExpectRefused(GetParam().reason);
    EXPECT_FALSE(Kept().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, SignatureRefused,
    ::testing::Values(
        RefusedCase{"another_publisher_under_the_same_root",
                    {.signer = "other-signer"},
                    "signed by \"Updater Other Publisher\", not the pinned publisher \"Updater "
                    "Test Publisher\""},
        RefusedCase{"untrusted_root_included",
                    {.signer = "untrusted-signer", .chain = "untrusted-ca"},
                    "signer \"Updater Untrusted Publisher\" not trusted for code signing: "
                    "0x800B0109 CERT_E_UNTRUSTEDROOT"},
        RefusedCase{"partial_chain",
                    {.signer = "untrusted-signer", .chain = ""},
                    "signer \"Updater Untrusted Publisher\" not trusted for code signing: "
                    "0x800B010A CERT_E_CHAINING"},
        RefusedCase{"signer_without_the_code_signing_usage",
                    {.signer = "mail-signer"},
                    "signer \"Updater Test Publisher\" not trusted for code signing: 0x800B0110 "
                    "CERT_E_WRONG_USAGE"},
        RefusedCase{"two_signers",
                    {.secondSigner = "other-signer"},
                    "its signature has 2 signers, not one"},
        RefusedCase{"sha1", {.digest = "sha1"}, "digest SHA-1 refused"},
        RefusedCase{"five_days_ahead",
                    {.clock = "+5d"},
                    "more than 24 hours ahead of this machine's clock"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// The signature holds over the bytes signed, not over bytes changed after: Wine's own check
// would pass them.
TEST_F(SignedManifestRun, AManifestChangedAfterSigningIsRefused)
{
    const std::string xml = RegisterAlpha();
    const std::string signature = SignManifest(xml);
    std::string changed = xml;
    changed.replace(changed.find("ver=\"2.0\""), 9, "ver=\"9.0\"");
    ServeManifest("/m.xml", changed);
    ServeSignature("/m.xml.p7s", signature);
    RunUpdater();
    ExpectRefused("content does not match its signature");
    EXPECT_TRUE(Logged("/m.xml: fetched, HTTP 200, not read: its signature does not hold"));
}

TEST_F(SignedManifestRun, WithoutASignatureOrAPinNoManifestIsTaken)
{
    const std::string xml = RegisterAlpha();
    ServeManifest("/m.xml", xml);
    RunUpdater();
    ExpectRefused("no signature at " + Url("/m.xml.p7s") + ": 404");

    RemoveMakerKeyAndRecord();
    RegisterAlpha("", /*pinned=*/false);
    ServeSignature("/m.xml.p7s", SignManifest(xml));
    RunUpdater();
    ExpectRefused("a signed manifest is required, but the product names no publisher");
}

// A signature that is too large, or cut short after the server's success status, is refused
// for what went wrong, never by that status: it is no "no signature ...: 200".
TEST_F(SignedManifestRun, ASignatureThatCameBadlyIsRefusedForWhatWentWrong)
{
    for (const bool tooLarge : {true, false})
    {
        SCOPED_TRACE(tooLarge ? "too large" : "cut short");
        RemoveMakerKeyAndRecord();
        const std::string xml = RegisterAlpha();
        ServeManifest("/m.xml", xml);
        HttpResponse response;
        response.body = SignManifest(xml);
        if (tooLarge)
            response.body += std::string(64 * 1024, '\0');
        else
            response.dropAfterBytes = response.body.size() / 2;
        m_server.Route("/m.xml.p7s", response);
        RunUpdater();
        ExpectRefused(tooLarge ? "its signature is larger than 64 KB"
                               : "no signature at " + Url("/m.xml.p7s") + ": 0x");
    }
}

// A replay, signed three days before the manifest the product accepted, is refused, and the
// "checkurl" it names is not adopted; one signed at the kept time is taken.
TEST_F(SignedManifestRun, AnOlderManifestIsAReplayAndItsCheckUrlIsNotAdopted)
{
    const std::string xml = RegisterAlpha(Url("/moved.xml"));
    const ULONGLONG kept = UtcNow();
    Keep(kept);
    ServeManifest("/m.xml", xml);
    ServeSignature("/m.xml.p7s", SignManifest(xml, {.clock = "-3d"}));
    RunUpdater();
    ExpectRefused("before the signing time ");
    EXPECT_TRUE(Logged("of the last manifest accepted"));
    EXPECT_EQ(Kept(), kept);
}

// A signature dated five days ahead is refused and its time not kept, so a manifest signed
// now is still taken by the next run.
TEST_F(SignedManifestRun, ASignatureAheadIsNotKeptSoOneSignedNowIsTaken)
{
    const std::string xml = RegisterAlpha();
    ServeManifest("/m.xml", xml);
    ServeSignature("/m.xml.p7s", SignManifest(xml, {.clock = "+5d"}));
    RunUpdater();
    ExpectRefused("more than 24 hours ahead");
    EXPECT_FALSE(Kept().has_value());

    ServeSignature("/m.xml.p7s", SignManifest(xml));
    RunUpdater();
    EXPECT_TRUE(Installed());
    ASSERT_TRUE(Kept().has_value());
    EXPECT_LT(*Kept(), UtcNow() + kDay);
}

// The administrator's policy requires a signature of a product that does not ask for one.
TEST_F(SignedManifestRun, ThePolicyRequiresASignatureOfEveryProduct)
{
    const std::string xml = RegisterAlpha("", true, /*required=*/0);
    ServeManifest("/m.xml", xml);
    m_registry.SetDword(kPolicy, L"RequireSignedManifests", 1);
    RunUpdater();
    ExpectRefused("no signature at ");

    // A damaged value guards as 1.
    RemoveMakerKeyAndRecord();
    RegisterAlpha("", true, /*required=*/0);
    m_registry.SetString(kPolicy, L"RequireSignedManifests", L"2");
    RunUpdater();
    ExpectRefused("no signature at ");

    m_registry.SetDword(kPolicy, L"RequireSignedManifests", 0);
    RunUpdater();
    EXPECT_TRUE(Installed());
}

// The signature of a manifest whose address has a query sits at the path with ".p7s" added,
// the query kept, and is fetched once for the products that share the manifest.
TEST_F(SignedManifestRun, TheSignatureOfAnAddressWithAQueryIsFetchedOnce)
{
    ServeInstaller("/alpha.exe", L"signed.exe");
    const std::string xml = ManifestXml(
        "3600000",
        {{.id = "Alpha", .downloadLink = Url("/alpha.exe"), .parameters = InstallerParameters(0)},
         {.id = "Beta", .version = "1.0", .downloadLink = "x"}});
    ServeManifest("/m.xml", xml);
    ServeSignature("/m.xml.p7s", SignManifest(xml));
    for (const wchar_t* name : {L"Alpha", L"Beta"})
    {
        Register(name, m_server.Url("/m.xml?c=1"));
        m_registry.SetString(kMaker + L"\\" + name, L"Publisher", L"Updater Test Publisher");
        m_registry.SetDword(kMaker + L"\\" + name, L"SignedManifest", 1);
    }
    RunUpdater();
    EXPECT_TRUE(Installed());
    EXPECT_TRUE(HasLastUpdate(L"Beta"));
    const std::vector<std::string> requests = m_server.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/m.xml.p7s?c=1"), 1);
}

// An "expires" in the past, or one that is no time, refuses the manifest for every product,
// signed or not; one to come does not.
TEST_F(SignedManifestRun, AnExpiredOrMalformedExpiryRefusesAnUnsignedManifestToo)
{
    const struct
    {
        const char* expires;
        const char* reason;
    } cases[] = {
        {"2026-01-01T00:00:00Z", "expired 2026-01-01T00:00:00Z"},
        {"2026-01-01 00:00:00", "\"expires\" is not a time of the form YYYY-MM-DDThh:mm:ssZ"},
        {"2099-01-01T00:00:00Z", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expires);
        RemoveMakerKeyAndRecord();
        const std::string xml = Expiring(RegisterAlpha("", true, /*required=*/0), c.expires);
        ServeManifest("/m.xml", xml);
        RunUpdater();
        if (c.reason != nullptr)
            ExpectRefused(c.reason);
        else
            EXPECT_TRUE(Installed());
    }
}

// Products that share a manifest judge it each for itself: without a signature, the product
// that requires one takes nothing, and the one that does not takes its entry.
TEST_F(SignedManifestRun, ProductsOfOneManifestJudgeItEachForItself)
{
    const std::string xml =
        ManifestXml("3600000", {{.id = "Alpha", .downloadLink = "x"},
                                {.id = "Beta", .version = "1.0", .downloadLink = "x"}});
    RegisterAlpha();
    Register(L"Beta", m_server.Url("/m.xml"));
    ServeManifest("/m.xml", xml);
    RunUpdater();
    EXPECT_TRUE(Logged("Alpha: manifest refused: no signature at "));
    EXPECT_FALSE(HasLastUpdate(L"Alpha"));
    EXPECT_TRUE(HasLastUpdate(L"Beta"));
    EXPECT_EQ(StoredInterval(), 3600000u) << "a product took the manifest";
}
