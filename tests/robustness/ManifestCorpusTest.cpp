// Hostile and damaged manifests: each is read without a crash or a hang, and is either
// unloaded or loaded with valid entries only.
#include "framework/AsciiCase.h"
#include "manifest/UpdateManifest.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/UpdaterProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace
{
// Every sample below is derived from this three-app manifest, which mixes silent, link and
// predownload entries and one escaped ampersand in a title.
const std::string kBase = R"(<?xml version="1.0" encoding="windows-1252"?>
<update interval="3600000">
  <app appid="Alpha" ver="2.0">
    <versioninfo><type>silent</type><downloadlink>http://h/a.exe</downloadlink>
      <parameters>/quiet</parameters><exitcode>0</exitcode></versioninfo>
    <config><checkurl>http://h/next.xml</checkurl></config>
  </app>
  <app appid="Bravo" ver="3.1.4">
    <versioninfo><type>link</type><downloadpage>http://h/page</downloadpage>
      <title>New &amp; better</title><message>Please update.</message></versioninfo>
  </app>
  <app appid="Charlie" ver="1.0.0.7">
    <versioninfo><type>predownload</type><downloadlink>http://h/c.exe</downloadlink>
      <message>Ready when you are.</message><theme>plain</theme></versioninfo>
  </app>
</update>
)";

struct Sample
{
    std::string name;
    std::string bytes;
};

// Returns count copies of text back to back; a count of zero gives an empty string. The reserve
// keeps the appends from reallocating, which matters for the 10000-fold tags below.
std::string Repeat(const std::string& text, size_t count)
{
    std::string result;
    result.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

// Builds the hostile inputs in a fixed order; probeUrl and secretPath are spliced into the
// external entity declarations, so a parser that resolved them would either contact the test
// server or copy the secret file into a message.
std::vector<Sample> Corpus(const std::string& probeUrl, const std::string& secretPath)
{
    std::vector<Sample> corpus;
    // Lengths run 0, 7, 14 and so on while below the base size, so the first sample is an empty
    // file and the complete text is never among the cuts.
    for (size_t length = 0; length < kBase.size(); length += 7)
        corpus.push_back({"truncated at " + std::to_string(length), kBase.substr(0, length)});

    // A fixed seed makes the 200 damaged samples the same on every run, so a failure names a
    // sample that can be reproduced.
    std::mt19937 random(20261215);
    for (int i = 0; i < 200; ++i)
    {
        std::string bytes = kBase;
        const int flips = 1 + static_cast<int>(random() % 3);
        // Each flip toggles one bit at a random offset; two flips can land on the same bit and
        // cancel, so a sample may equal the base.
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
        corpus.push_back({"flipped " + std::to_string(i), bytes});
    }

    const std::string deep = Repeat("<a>", 10000) + "x" + Repeat("</a>", 10000);
    corpus.push_back(
        {"deep nesting inside a value",
         "<update interval=\"1\"><app appid=\"A\" ver=\"1\"><versioninfo><type>link</type>"
         "<downloadpage>p</downloadpage><message>" +
             deep + "</message></versioninfo></app></update>"});
    corpus.push_back({"deep nesting around the manifest",
                      Repeat("<a>", 10000) + "<update interval=\"1\"/>" + Repeat("</a>", 10000)});
    corpus.push_back(
        {"megabyte attribute",
         "<update interval=\"1\"><app appid=\"" + std::string(1 << 20, 'A') +
             "\" ver=\"1\"><versioninfo><type>silent</type><downloadlink>d</downloadlink>"
             "</versioninfo></app></update>"});
    // Each entity repeats the one before ten times: a is 10 characters, so h is 10^8 and the three
    // references in the message would come to 3×10^8 characters if expanded.
    corpus.push_back(
        {"entity expansion bomb",
         "<!DOCTYPE update [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
         "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
         "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
         "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
         "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
         "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
         "<update interval=\"1\"><app appid=\"A\" ver=\"1\"><versioninfo><type>link</type>"
         "<downloadpage>p</downloadpage><message>&h;&h;&h;</message></versioninfo></app></"
         "update>"});
    corpus.push_back(
        {"external entities",
         "<!DOCTYPE update [<!ENTITY net SYSTEM \"" + probeUrl + "\"><!ENTITY file SYSTEM \"" +
             secretPath +
             "\">]><update interval=\"1\"><app appid=\"A\" ver=\"1\"><versioninfo>"
             "<type>link</type><downloadpage>&net;</downloadpage><message>&file;</message>"
             "</versioninfo></app></update>"});
    corpus.push_back({"utf-8 byte-order mark", "\xEF\xBB\xBF" + kBase});
    std::string withNul = kBase;
    // The length argument is needed because a literal with embedded zero bytes would otherwise end
    // at the first of them.
    withNul.insert(kBase.find("<app appid=\"Bravo\""), std::string("\0\0junk", 6));
    corpus.push_back({"zero bytes inside", withNul});
    corpus.push_back({"only zero bytes", std::string(64, '\0')});
    return corpus;
}

} // namespace

TEST(ManifestCorpus, EveryManifestIsUnloadedOrHoldsOnlyValidEntries)
{
    TestHttpServer server;
    const std::wstring secret = WriteTemporaryFile("secret-contents");
    const std::string secretUrl = FileUrl(secret);

    // One temporary file is rewritten for each sample; SCOPED_TRACE puts the sample's name into
    // any failure message.
    const std::wstring path = WriteTemporaryFile("");
    size_t loaded = 0;
    for (const Sample& sample : Corpus(Narrow(server.Url("/probe")), secretUrl))
    {
        SCOPED_TRACE(sample.name);
        WriteFileBytes(path, sample.bytes);
        CUpdateManifest manifest;
        const HRESULT hr = manifest.Load(path);
        // An unloaded manifest must also keep no entries and the interval at 0xFFFFFFFF.
        EXPECT_EQ(manifest.m_bLoaded, SUCCEEDED(hr));
        if (!manifest.m_bLoaded)
        {
            EXPECT_TRUE(manifest.m_entries.empty());
            EXPECT_EQ(manifest.m_dwInterval, 0xFFFFFFFFu);
            continue;
        }
        ++loaded;
        for (const auto& [key, entry] : manifest.m_entries)
        {
            EXPECT_TRUE(entry.IsValid());
            // Entries are keyed by the ASCII-lower-cased app id.
            EXPECT_EQ(key, ToLowerAscii(entry.m_strAppId));
            EXPECT_EQ(entry.m_strMessage.find(L"secret-contents"), std::wstring::npos);
        }
    }
    ::DeleteFileW(path.c_str());
    ::DeleteFileW(secret.c_str());
    EXPECT_TRUE(server.Requests().empty()) << "an external entity was fetched";
    // Guards against a Load that rejects every input, which would pass the loop above trivially.
    EXPECT_GT(loaded, 0u) << "the corpus keeps some readable manifests";
}

TEST(ManifestCorpus, ZeroBytesEndTheText)
{
    std::string bytes = kBase;
    // Five bytes, one zero then junk, ahead of the Bravo app.
    bytes.insert(kBase.find("<app appid=\"Bravo\""), std::string("\0junk", 5));
    const std::wstring path = WriteTemporaryFile("");
    WriteFileBytes(path, bytes);
    CUpdateManifest manifest;
    manifest.Load(path);
    ::DeleteFileW(path.c_str());
    EXPECT_FALSE(manifest.m_bLoaded) << "the text ends inside the update element";
}

TEST(ManifestCorpus, MegabyteAttributeIsKeptWhole)
{
    // 1 << 20 is 1,048,576 characters.
    const std::string id(1 << 20, 'A');
    const std::wstring path = WriteTemporaryFile("");
    WriteFileBytes(path,
                   "<update interval=\"1\"><app appid=\"" + id +
                       "\" ver=\"1\"><versioninfo><type>silent</type><downloadlink>d</downloadlink>"
                       "</versioninfo></app></update>");
    CUpdateManifest manifest;
    manifest.Load(path);
    ::DeleteFileW(path.c_str());
    // ASSERT stops the test before indexing when no entry was kept.
    ASSERT_EQ(manifest.m_entries.size(), 1u);
    EXPECT_EQ(manifest.m_entries[0].second.m_strAppId.size(), id.size());
}
