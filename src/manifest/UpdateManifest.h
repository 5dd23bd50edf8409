#pragma once

#include "decision/SignatureReading.h"
#include "ManifestReadReport.h"
#include "UpdateInfo.h"

#include <windows.h>

#include <msxml2.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One manifest document in memory: its valid entries in document order, keyed by the
// application id with ASCII letters lowered, and the check interval it prescribes.
// Entries are never changed or removed once read, and moving the manifest keeps them
// where they are, so pointers to them stay valid.
class CUpdateManifest
{
  public:
    // Reads a manifest file; m_bLoaded tells whether that succeeded. A report, when one
    // is asked for, tells why the manifest failed or what became of each of its nodes.
    HRESULT Load(const std::wstring& path, CManifestReadReport* report = nullptr);
    // The same for a manifest's bytes already read (a downloaded manifest whose bytes its
    // signature was checked over).
    HRESULT LoadBytes(std::string_view bytes, CManifestReadReport* report = nullptr);
    // Reads a parsed document into this empty manifest.
    HRESULT ReadDocument(IXMLDOMDocument* document, CManifestReadReport* report = nullptr);

    std::vector<std::pair<std::wstring, CUpdateInfo>> m_entries;
    // The entries passed over for what they lack, by lower-cased id, for the run log.
    std::vector<std::pair<std::wstring, EntryFault>> m_dropped;
    DWORD m_dwInterval = 0xFFFFFFFF;
    // The "expires" attribute of "update" as written, when there is one (one that cannot be
    // read as text is there, and empty).
    bool m_bHasExpiry = false;
    std::wstring m_strExpires;
    bool m_bLoaded = false;
    // The signature found beside the manifest, when its fetch looked for one; the reader
    // leaves it alone.
    std::optional<CSignatureReading> m_signature;
    // Its signature did not hold and no product of its address takes it unsigned: its bytes
    // were never read.
    bool m_bUnverified = false;
    // Whether some product of the run took the manifest, and whether every product that
    // judged it refused it; the map's owner tells (CManifestMap::NoteJudgement).
    bool m_bTaken = false;
    bool m_bRefused = false;

  private:
    // Reads the text, once it was read and decoded with the result `decoded`.
    HRESULT LoadDecoded(HRESULT decoded, const std::wstring& text, CManifestReadReport* report);
    HRESULT LoadText(const std::wstring& text, CManifestReadReport* report);
    void ReadEntries(IXMLDOMNode* update, CManifestReadReport* report);
};
