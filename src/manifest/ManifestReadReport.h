#pragma once

#include "ManifestFile.h"
#include "UpdateInfo.h"
#include "UpdateType.h"

#include <msxml2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Why a manifest as a whole is not loaded, in the order reading meets the causes.
enum ManifestFault
{
    MANIFEST_LOADED,
    MANIFEST_UNREADABLE,      // the file cannot be opened or read, or memory for it cannot be had
    MANIFEST_TOO_LARGE,       // larger than kMaxManifestBytes
    MANIFEST_DOCUMENT_TYPE,   // the text holds a document type declaration
    MANIFEST_NO_PARSER,       // the XML DOM cannot be created
    MANIFEST_NOT_WELL_FORMED, // the parser refused the text
    MANIFEST_NO_UPDATE,       // no "update" element
    MANIFEST_NO_INTERVAL,     // "update" without an "interval" attribute
    MANIFEST_BAD_INTERVAL,    // "interval" cannot be read as text
};

// What reading made of a manifest, node by node, told to a maker who checks one; the
// updater itself asks only why a manifest failed, for its log. It comes from the very
// decisions that fill the manifest.
class CManifestReadReport
{
  public:
    // Whether the children of "update" are told; a report without them costs reading nothing.
    explicit CManifestReadReport(bool bNodes = true) : m_bNodes(bNodes) {}

    // What became of one child node of "update".
    enum Outcome
    {
        CHILD_STORED,    // an "app" element stored as an entry
        CHILD_DROPPED,   // an "app" element passed over, for m_fault
        CHILD_ENDS_LIST, // the first child that is not "app": the entries end before it
        CHILD_NOT_READ,  // a child after the end of the entries, never looked at
    };

    class Child
    {
      public:
        Outcome m_outcome = CHILD_NOT_READ;
        DOMNodeType m_nNodeType = NODE_ELEMENT;
        std::wstring m_strName;
        // Of an "app" element, as far as it was read (a never-read one: its "appid" only).
        EntryFault m_fault = ENTRY_VALID;
        std::wstring m_strAppId;
        std::wstring m_strVersion;
        UpdateType m_nType = UPDATE_UNKNOWN;
        std::wstring m_strDownloadLink;
        // The staged rollout, when both its elements were read (UpdateInfo.h).
        std::optional<int64_t> m_nRolloutStart;
        std::optional<uint32_t> m_nRolloutDays;
        // The "exitcode" items that read as another code than they seem.
        std::vector<std::wstring> m_aOddExitCodes;
        // What the entry binds its installer to, as far as it is well-formed.
        std::optional<ULONGLONG> m_ullSize;
        std::optional<std::array<BYTE, 32>> m_sha256;
        // Of a stored entry: its position in the manifest's entries.
        size_t m_nEntry = 0;
    };

    ManifestFault m_fault = MANIFEST_LOADED;
    // The byte-order mark the file starts with: often why a manifest is not well-formed.
    ByteOrderMark m_mark = MARK_NONE;
    // The parser's own account of text it refused; empty, or zero, when it gives none.
    std::wstring m_strParseError;
    long m_nErrorLine = 0;
    long m_nErrorColumn = 0;
    // The "interval" attribute as written.
    std::wstring m_strInterval;
    // The children of "update" in document order, when they are told.
    bool m_bNodes = true;
    std::vector<Child> m_children;
};
