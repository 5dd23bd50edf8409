/*
 * Tests the pure functions that decide whether a fetched manifest is taken. The functions covered
 * are UTC time text and parsing, the faults of a signature reading and their messages, the signing
 * time's freshness against the kept one and the clock, the expiry text, and the whole verdict for
 * a product with its pin and kept time. Each table starts from a reading that holds and changes
 * one or two fields, so each row shows which change alone turns the result. The expected texts are
 * built with "ADDRESS" as the manifest's address. All times are FILETIME ticks of 100 ns.
 */
#include "decision/ManifestAcceptance.h"
#include "support/HoldingSignature.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// 10,000,000 ticks of 100 ns make a second, so kHour is 36,000,000,000 ticks.
constexpr ULONGLONG kSecond = 10000000;
constexpr ULONGLONG kHour = 3600 * kSecond;
// 2026-12-16T09:00:00Z.
constexpr ULONGLONG kNow = 134418852000000000ULL;

// A reading of a signature that holds, signed by "Example Ltd" an hour ago.
CSignatureReading Holding()
{
    // The argument is the signing time, an hour before kNow. The replay row in the verdict test
    // sets the kept time to kNow, so this 08:00 signing falls before it.
    return HoldingSignature(kNow - kHour);
}
} // namespace

// The text and the parser meet at the same instant both ways, so a logged time can be read back
// exactly.
TEST(ManifestDecision, UtcTimesReadAsTheLogShowsThem)
{
    EXPECT_EQ(UtcTimeText(kNow), L"2026-12-16T09:00:00Z");
    EXPECT_EQ(ParseExpiry(L"2026-12-16T09:00:00Z"), kNow);
}

// The first fault in reading order names the refusal, so a signature with several faults
// is refused for the one a maker must mend first.
TEST(ManifestDecision, ASignatureHoldsOnlyWithEveryPartInPlace)
{
    const struct
    {
        const char* name;
        // Changes the row's own copy of the holding reading, never the shared one.
        std::function<void(CSignatureReading&)> change;
        SignatureFault fault;
        const wchar_t* text;
    } cases[] = {
        {"whole", [](CSignatureReading&) {}, SIGNATURE_HOLDS, L""},
        {"not fetched",
         [](CSignatureReading& r) {
             r.m_hrFetch = E_FAIL;
             // A failing HTTP status is named in the text in place of the HRESULT.
             r.m_dwHttpStatus = 404;
         },
         SIGNATURE_MISSING, L"no signature at ADDRESS: 404"},
        {"not fetched, no status", [](CSignatureReading& r) { r.m_hrFetch = E_ABORT; },
         SIGNATURE_MISSING, L"no signature at ADDRESS: 0x80004004"},
        {"not fetched after a success status",
         [](CSignatureReading& r) {
             // A 200 status with a failed fetch still counts as missing, and the text names the
             // HRESULT in hex rather than the status.
             r.m_hrFetch = static_cast<HRESULT>(0xA00C0001);
             r.m_dwHttpStatus = 200;
         },
         SIGNATURE_MISSING, L"no signature at ADDRESS: 0xA00C0001"},
        {"larger than 64 KB, whatever its status",
         [](CSignatureReading& r) {
             // The size flag decides the fault ahead of both the fetch error and the status.
             r.m_hrFetch = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
             r.m_dwHttpStatus = 200;
             r.m_bTooLarge = true;
         },
         SIGNATURE_TOO_LARGE, L"its signature is larger than 64 KB"},
        {"not CMS", [](CSignatureReading& r) { r.m_bDecoded = false; }, SIGNATURE_NOT_CMS,
         L"its signature is not a detached CMS signature"},
        {"no signer", [](CSignatureReading& r) { r.m_dwSigners = 0; }, SIGNATURE_SIGNER_COUNT,
         L"its signature has 0 signers, not one"},
        {"two signers, digest broken too",
         [](CSignatureReading& r) {
             // The broken digest is ignored here because the signer count is judged first.
             r.m_dwSigners = 2;
             r.m_bContentMatches = false;
         },
         SIGNATURE_SIGNER_COUNT, L"its signature has 2 signers, not one"},
        {"no signing time", [](CSignatureReading& r) { r.m_bSigningTime = false; },
         SIGNATURE_NO_ATTRIBUTES,
         L"its signature lacks a content type, message digest or signing time"},
        {"no content type", [](CSignatureReading& r) { r.m_bContentType = false; },
         SIGNATURE_NO_ATTRIBUTES,
         L"its signature lacks a content type, message digest or signing time"},
        {"SHA-1", [](CSignatureReading& r) { r.m_strDigestOid = "1.3.14.3.2.26"; },
         SIGNATURE_DIGEST_REFUSED, L"digest SHA-1 refused"},
        {"MD5", [](CSignatureReading& r) { r.m_strDigestOid = "1.2.840.113549.2.5"; },
         SIGNATURE_DIGEST_REFUSED, L"digest MD5 refused"},
        {"unknown digest", [](CSignatureReading& r) { r.m_strDigestOid = "1.2.3"; },
         SIGNATURE_DIGEST_REFUSED, L"digest 1.2.3 refused"},
        {"SHA-384", [](CSignatureReading& r) { r.m_strDigestOid = "2.16.840.1.101.3.4.2.2"; },
         SIGNATURE_HOLDS, L""},
        {"SHA-512", [](CSignatureReading& r) { r.m_strDigestOid = "2.16.840.1.101.3.4.2.3"; },
         SIGNATURE_HOLDS, L""},
        {"signature broken", [](CSignatureReading& r) { r.m_bSignatureHolds = false; },
         SIGNATURE_BROKEN, L"its signature does not verify"},
        {"content changed", [](CSignatureReading& r) { r.m_bContentMatches = false; },
         SIGNATURE_CONTENT_MISMATCH, L"content does not match its signature"},
        {"chain", [](CSignatureReading& r) { r.m_hrChain = CERT_E_CHAINING; }, SIGNATURE_CHAIN,
         L"signer \"Example Ltd\" not trusted for code signing: 0x800B010A"},
        {"chain, its code named",
         [](CSignatureReading& r) {
             r.m_hrChain = CERT_E_CHAINING;
             // The chain error's name, when read, follows the hex code in the text after a space.
             r.m_strChainError = L"CERT_E_CHAINING";
         },
         SIGNATURE_CHAIN,
         L"signer \"Example Ltd\" not trusted for code signing: 0x800B010A CERT_E_CHAINING"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh holding reading for each row, so one row's change never leaks into the next.
        CSignatureReading reading = Holding();
        c.change(reading);
        EXPECT_EQ(JudgeSignature(reading), c.fault);
        // The text takes the reading as well as the fault because messages quote its signer,
        // signer count, digest name and HTTP status.
        EXPECT_EQ(SignatureFaultText(c.fault, reading, L"ADDRESS"), c.text);
    }
}

// signedAt is held against the kept signing time of the last manifest accepted and against kNow. A
// signing equal to the kept one is fresh, one second earlier is a replay. A signing up to exactly
// 24 hours ahead is fresh, one tick more is ahead. Being ahead wins even when the signing is also
// later than the kept one.
TEST(ManifestDecision, FreshnessHoldsTheSigningTimeToTheKeptOneAndTheClock)
{
    const struct
    {
        const char* name;
        ULONGLONG signedAt;
        // No value means no manifest was accepted before, so only the clock bounds the signing
        // time.
        std::optional<ULONGLONG> kept;
        Freshness freshness;
    } cases[] = {
        {"first manifest", kNow - 30 * 24 * kHour, std::nullopt, MANIFEST_FRESH},
        {"later than kept", kNow - kHour, kNow - 2 * kHour, MANIFEST_FRESH},
        {"same time as kept", kNow - kHour, kNow - kHour, MANIFEST_FRESH},
        {"a second before kept", kNow - kHour - kSecond, kNow - kHour, MANIFEST_REPLAY},
        {"24 hours ahead", kNow + 24 * kHour, std::nullopt, MANIFEST_FRESH},
        {"beyond 24 hours ahead", kNow + 24 * kHour + 1, std::nullopt, MANIFEST_AHEAD},
        {"ahead and after kept", kNow + 5 * 24 * kHour, kNow, MANIFEST_AHEAD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JudgeFreshness(c.signedAt, c.kept, kNow), c.freshness) << c.name;
}

TEST(ManifestDecision, AnExpiryIsOneExactFormOfARealTime)
{
    const struct
    {
        const wchar_t* text;
        Expiry expiry;
    } cases[] = {
        {L"2026-12-16T09:00:01Z", EXPIRY_VALID},
        {L"2026-12-16T09:00:00Z", EXPIRY_PASSED},
        {L"2026-12-01T00:00:00Z", EXPIRY_PASSED},
        {L"2026-12-16T09:00:01", EXPIRY_MALFORMED},
        {L"2026-12-16 09:00:01Z", EXPIRY_MALFORMED},
        {L"2026-12-16T09:00:01+00:00", EXPIRY_MALFORMED},
        {L"2026-12-16T09:00:01.5Z", EXPIRY_MALFORMED},
        {L"2026-12-16t09:00:01z", EXPIRY_MALFORMED},
        {L"+026-12-16T09:00:01Z", EXPIRY_MALFORMED},
        {L"2027-02-30T00:00:00Z", EXPIRY_MALFORMED},
        {L"2027-01-01T24:00:00Z", EXPIRY_MALFORMED},
        {L"", EXPIRY_MALFORMED},
    };
    // The first argument says the manifest carries an expiry. An expiry equal to kNow has passed,
    // and one a second later is valid. Any text that is not the exact "YYYY-MM-DDTHH:MM:SSZ" form
    // of a real time is malformed, as the rows with a missing Z, an offset, a fraction, lowercase
    // letters, February 30 or hour 24 show.
    for (const auto& c : cases)
        EXPECT_EQ(JudgeExpiry(true, c.text, kNow), c.expiry) << testing::PrintToString(c.text);
    // Without an expiry the text is not read at all, so even an empty one gives EXPIRY_NONE rather
    // than malformed.
    EXPECT_EQ(JudgeExpiry(false, L"", kNow), EXPIRY_NONE);
}

TEST(ManifestDecision, EachProductHoldsTheSignatureToItsOwnPinAndKeptTime)
{
    const CSignatureReading holding = Holding();
    // Variants that each break one part: a digest that no longer matches, and a signer with no
    // common name.
    CSignatureReading broken = Holding();
    broken.m_bContentMatches = false;
    CSignatureReading unnamed = Holding();
    unnamed.m_strSigner.clear();
    const struct
    {
        const char* name;
        // Rows that point m_pSignature at a local reading capture by reference. Those readings
        // outlive the loop because they live in this function.
        std::function<void(CManifestReadings&)> change;
        ManifestVerdict verdict;
        const wchar_t* text;
    } cases[] = {
        {"pinned signer", [](CManifestReadings&) {}, MANIFEST_ACCEPTED, L""},
        {"pin in another ASCII case", [](CManifestReadings& r) { r.m_strPin = L"EXAMPLE ltd"; },
         MANIFEST_ACCEPTED, L""},
        {"another publisher", [](CManifestReadings& r) { r.m_strPin = L"Other Ltd"; },
         MANIFEST_OTHER_PUBLISHER,
         L"signed by \"Example Ltd\", not the pinned publisher \"Other Ltd\""},
        {"a signer without a single common name",
         [&](CManifestReadings& r) { r.m_pSignature = &unnamed; }, MANIFEST_OTHER_PUBLISHER,
         L"signed by a certificate without a single common name, not the pinned publisher "
         L"\"Example Ltd\""},
        {"no pin", [](CManifestReadings& r) { r.m_nPin = PINNED_NOBODY; }, MANIFEST_NO_PIN,
         L"a signed manifest is required, but the product names no publisher"},
        {"pin unreadable", [](CManifestReadings& r) { r.m_nPin = PINNED_UNREADABLE; },
         MANIFEST_PIN_UNREADABLE,
         L"a signed manifest is required, but the product's publisher cannot be read"},
        {"replay", [](CManifestReadings& r) { r.m_kept = kNow; }, MANIFEST_REPLAYED,
         L"signed 2026-12-16T08:00:00Z, before the signing time 2026-12-16T09:00:00Z of the "
         L"last manifest accepted"},
        {"signature not looked for", [](CManifestReadings& r) { r.m_pSignature = nullptr; },
         MANIFEST_SIGNATURE_FAULT, L"no signature at ADDRESS: 0x80004005"},
        {"signature broken", [&](CManifestReadings& r) { r.m_pSignature = &broken; },
         MANIFEST_SIGNATURE_FAULT, L"content does not match its signature"},
        {"expired, signed",
         [](CManifestReadings& r) {
             // A signature that holds does not save a manifest whose expiry, 2026-12-01, is before
             // kNow.
             r.m_bHasExpiry = true;
             r.m_strExpires = L"2026-12-01T00:00:00Z";
         },
         MANIFEST_EXPIRED, L"expired 2026-12-01T00:00:00Z"},
        {"expired, not required",
         [](CManifestReadings& r) {
             // The expiry is judged even when no signature is required and none was read.
             r.m_bSignatureRequired = false;
             r.m_pSignature = nullptr;
             r.m_bHasExpiry = true;
             r.m_strExpires = L"2026-12-01T00:00:00Z";
         },
         MANIFEST_EXPIRED, L"expired 2026-12-01T00:00:00Z"},
        {"not required, broken signature beside it",
         [&](CManifestReadings& r) {
             // When no signature is required, a broken one beside the manifest is not held against
             // it.
             r.m_bSignatureRequired = false;
             r.m_pSignature = &broken;
         },
         MANIFEST_ACCEPTED, L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CManifestReadings readings;
        // Default readings under which the holding signature is accepted. Signed an hour ago, it
        // is later than the kept time two hours ago, so it is fresh.
        readings.m_bSignatureRequired = true;
        readings.m_pSignature = &holding;
        readings.m_nPin = PINNED_NAME;
        // The pin is compared in ASCII case-insensitively, as the "EXAMPLE ltd" row shows.
        readings.m_strPin = L"Example Ltd";
        readings.m_kept = kNow - 2 * kHour;
        readings.m_ullNow = kNow;
        c.change(readings);
        const ManifestVerdict verdict = JudgeManifest(readings);
        EXPECT_EQ(verdict, c.verdict);
        // The text is asked for the verdict actually returned, so a wrong verdict also shows in
        // this second check.
        EXPECT_EQ(ManifestVerdictText(verdict, readings, L"ADDRESS"), c.text);
    }
}
