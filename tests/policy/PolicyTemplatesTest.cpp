/*
 * Checks the shipped policy templates against the store's policy table: the ADMX file beside the
 * test program and its en-US ADML file. Each file is read as UTF-8, parsed with the platform's XML
 * DOM, and walked with small helpers that record a failure when an element is missing or repeated.
 * One test turns every value the ADMX writes into a place and a form, and matches them one for one
 * against the table's definitions. The others check line ends, the mode names and explanations,
 * and that every string and presentation the ADMX references exists in the ADML.
 */
#include "framework/UniqueResource.h"
#include "manifest/DomIdentifiers.h"
#include "manifest/XmlNode.h"
#include "policy/PolicyTable.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace
{
// The namespace that the ADMX's target must declare.
constexpr wchar_t kNamespace[] = L"Quorvane.Policies.Updater";

// The templates are copied beside the test program, in the folders they ship in.
std::wstring TemplatePath(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    // Path of the running test program; the folder is everything before its last backslash, so
    // C:\t\tests.exe with a.admx gives C:\t\policy\a.admx.
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\policy\\" + name;
}

// The file's text, from UTF-8.
std::wstring ReadText(const std::wstring& path)
{
    const unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    // A missing file yields empty text, which LoadRoot cannot parse and the line-end test rejects
    // outright.
    if (!file)
        return std::wstring();
    // Sized by the file's length, then cut to what ReadFile reports having read.
    std::string bytes(::GetFileSize(file.get(), nullptr), '\0');
    DWORD read = 0;
    ::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    // UTF-8 never needs more UTF-16 units than it has bytes, so this buffer is large enough.
    std::wstring text(bytes.size(), L'\0');
    // With MB_ERR_INVALID_CHARS, invalid UTF-8 makes the call return 0, so the text comes back
    // empty.
    text.resize(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                      static_cast<int>(bytes.size()), text.data(),
                                      static_cast<int>(text.size())));
    return text;
}

// The document's root element; the declaration, which names the file's encoding, is left
// out since the text is handed over decoded.
ComPtr<IXMLDOMNode> LoadRoot(const std::wstring& text)
{
    std::wstring body = text;
    if (body.starts_with(L"<?xml"))
        body.erase(0, body.find(L"?>") + 2);
    ComPtr<IXMLDOMDocument> document;
    if (FAILED(::CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_ALL, kDomDocumentInterface,
                                  reinterpret_cast<void**>(document.GetAddressOf()))))
        return nullptr;
    // Built with an explicit length, so the whole decoded text reaches the parser.
    const unique_bstr xml(::SysAllocStringLen(body.data(), static_cast<UINT>(body.size())));
    VARIANT_BOOL parsed = VARIANT_FALSE;
    ComPtr<IXMLDOMElement> root;
    // loadXML can report a parse failure through S_FALSE, so both its result and the flag are
    // checked; any failure gives null.
    if (document->loadXML(xml.get(), &parsed) != S_OK || parsed != VARIANT_TRUE ||
        document->get_documentElement(&root) != S_OK)
        return nullptr;
    return root;
}

// Collects the direct children with that name in document order; the callback returns true so the
// walk visits all of them.
std::vector<ComPtr<IXMLDOMNode>> Children(IXMLDOMNode* parent, std::wstring_view name)
{
    std::vector<ComPtr<IXMLDOMNode>> found;
    ForEachChild(parent, [&](IXMLDOMNode* child, std::wstring_view childName) {
        if (childName == name)
            found.emplace_back(child);
        return true;
    });
    return found;
}

// The only child of that name; null (and a failure) when there is not exactly one.
ComPtr<IXMLDOMNode> Only(IXMLDOMNode* parent, std::wstring_view name)
{
    // A null parent gives null without a further failure, so one missing ancestor is reported once
    // rather than at every level below it.
    if (parent == nullptr)
        return nullptr;
    std::vector<ComPtr<IXMLDOMNode>> found = Children(parent, name);
    // Any other count is recorded as a failure naming the element, but the test goes on.
    EXPECT_EQ(found.size(), 1u) << "elements named " << std::string(name.begin(), name.end());
    return found.size() == 1 ? found[0] : nullptr;
}

// An attribute's value; "(none)" when the element has none.
std::wstring Attribute(IXMLDOMNode* element, const wchar_t* name)
{
    std::wstring value = L"(none)";
    if (element != nullptr)
        ReadAttribute(element, name, value);
    return value;
}

// The text of a node and its descendants.
std::wstring Text(IXMLDOMNode* node)
{
    BSTR text = nullptr;
    if (node == nullptr || node->get_text(&text) != S_OK)
        return std::wstring();
    // Frees the BSTR when this returns.
    const unique_bstr owned(text);
    return std::wstring(text, ::SysStringLen(text));
}

// The number an element's "decimal" child writes: <enabledValue><decimal value="1"/>.
std::wstring DecimalValue(IXMLDOMNode* parent)
{
    // For <enabledValue><decimal value="1"/></enabledValue> this gives "1"; a missing parent or
    // value gives "(none)".
    return parent == nullptr ? L"(none)" : Attribute(Only(parent, L"decimal").Get(), L"value");
}

// How the templates write one registry value: "on/off 1/0" (a policy's own value, 1 when
// enabled and 0 when disabled), "choice 0,1,2" (a drop-down's values), "number 60..43200"
// (a decimal box), "list" (a list of text values under a key of its own).
using WrittenValues = std::map<std::wstring, std::wstring>;

// Where a value is written: "KEY|VALUE", or "KEY|" for a list's key.
std::wstring ValuePlace(const std::wstring& key, const std::wstring& valueName)
{
    // Key "K" with value "V" gives "K|V"; a list's key "K" gives "K|".
    return key + L"|" + valueName;
}

void AddWritten(WrittenValues& written, const std::wstring& place, const std::wstring& form)
{
    // A second value at the same place is a failure and keeps the first form, so the table
    // comparison sees that place only once.
    EXPECT_TRUE(written.emplace(place, form).second)
        << "written twice: " << std::string(place.begin(), place.end());
}

// Every value one policy writes, and how.
void CollectWritten(IXMLDOMNode* policy, WrittenValues& written)
{
    const std::wstring key = Attribute(policy, L"key");
    const std::wstring ownValue = Attribute(policy, L"valueName");
    // A policy with its own valueName writes an on/off form built from its enabledValue and
    // disabledValue, e.g. on/off 1/0.
    if (ownValue != L"(none)")
        AddWritten(written, ValuePlace(key, ownValue),
                   L"on/off " + DecimalValue(Only(policy, L"enabledValue").Get()) + L"/" +
                       DecimalValue(Only(policy, L"disabledValue").Get()));
    // A policy without an elements child writes nothing more.
    if (Children(policy, L"elements").empty())
        return;
    ForEachChild(Only(policy, L"elements").Get(), [&](IXMLDOMNode* element,
                                                      std::wstring_view kind) {
        // Skips children the DOM names with a leading '#', such as text and comments, so only
        // elements are collected.
        if (kind.starts_with(L"#"))
            return true;
        const std::wstring elementKey = Attribute(element, L"key");
        // An element writes under its own key when it has one, else under the policy's key; a list
        // has no value name, so its place ends in a bare separator.
        const std::wstring place =
            ValuePlace(elementKey == L"(none)" ? key : elementKey,
                       kind == L"list" ? std::wstring() : Attribute(element, L"valueName"));
        if (kind == L"decimal")
        {
            // Stored as text, the number would still be read, but the box is meant as one.
            EXPECT_EQ(Attribute(element, L"storeAsText"), L"(none)");
            AddWritten(written, place,
                       L"number " + Attribute(element, L"minValue") + L".." +
                           Attribute(element, L"maxValue"));
        }
        else if (kind == L"enum")
        {
            std::wstring values;
            for (const ComPtr<IXMLDOMNode>& item : Children(element, L"item"))
                values +=
                    (values.empty() ? L"" : L",") + DecimalValue(Only(item.Get(), L"value").Get());
            AddWritten(written, place, L"choice " + values);
        }
        else if (kind == L"list")
        {
            // One value per product, named by the administrator; the Group Policy editor
            // writes each as a REG_SZ.
            EXPECT_EQ(Attribute(element, L"explicitValue"), L"true");
            EXPECT_EQ(Attribute(element, L"valuePrefix"), L"(none)");
            EXPECT_EQ(Attribute(element, L"expandable"), L"(none)") << "REG_EXPAND_SZ is refused";
            AddWritten(written, place, L"list");
        }
        else
            AddWritten(written, place, L"an element of kind " + std::wstring(kind));
        return true;
    });
}

// How the store's table says a policy is written: a mode as named choices, a 0 or 1 as on
// and off, another number in a box of its range, a list as text values.
std::wstring ExpectedForm(const CPolicyDefinition& definition)
{
    // Every definition that is not a number is expected as a list.
    if (definition.m_nKind != POLICY_NUMBER)
        return L"list";
    // For UpdateDefault, every value from the minimum to the maximum is expected as a choice: 0 to
    // 2 gives choice 0,1,2.
    if (definition.m_nId == POLICY_UPDATE_DEFAULT)
    {
        std::wstring values;
        for (DWORD value = definition.m_dwMinimum; value <= definition.m_dwMaximum; ++value)
            values += (values.empty() ? L"" : L",") + std::to_wstring(value);
        return L"choice " + values;
    }
    // Any other number with the range 0..1 is an on/off with 1 enabled and 0 disabled; a wider
    // range is a box, e.g. number 60..43200.
    if (definition.m_dwMinimum == 0 && definition.m_dwMaximum == 1)
        return L"on/off 1/0";
    return L"number " + std::to_wstring(definition.m_dwMinimum) + L".." +
           std::to_wstring(definition.m_dwMaximum);
}

// Gives a std::string for failure messages and traces.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

struct Templates
{
    // The raw ADMX text, kept because the reference scan runs over the file's text rather than its
    // DOM.
    std::wstring admxText;
    ComPtr<IXMLDOMNode> admx;
    ComPtr<IXMLDOMNode> adml;
};

// Either root is null when its file is missing or does not parse; callers assert before using
// them.
Templates LoadTemplates()
{
    Templates templates;
    templates.admxText = ReadText(TemplatePath(L"QuorvaneUpdater.admx"));
    templates.admx = LoadRoot(templates.admxText);
    templates.adml = LoadRoot(ReadText(TemplatePath(L"en-US\\QuorvaneUpdater.adml")));
    return templates;
}

std::map<std::wstring, ComPtr<IXMLDOMNode>> PoliciesByName(IXMLDOMNode* admx)
{
    std::map<std::wstring, ComPtr<IXMLDOMNode>> policies;
    // A second policy with the same name is a failure; the map also orders later loops by name.
    for (const ComPtr<IXMLDOMNode>& policy : Children(Only(admx, L"policies").Get(), L"policy"))
        EXPECT_TRUE(policies.emplace(Attribute(policy.Get(), L"name"), policy).second);
    return policies;
}
} // namespace

TEST(PolicyTemplates, WriteEveryValueTheStoreReadsInTheFormItTakes)
{
    const Templates templates = LoadTemplates();
    ASSERT_TRUE(templates.admx) << "the ADMX file is missing or not well formed";
    // The ADMX must declare exactly one target, under exactly one policyNamespaces.
    const ComPtr<IXMLDOMNode> target =
        Only(Only(templates.admx.Get(), L"policyNamespaces").Get(), L"target");
    EXPECT_EQ(Attribute(target.Get(), L"namespace"), kNamespace);

    // The updater's category sits in the vendor's.
    std::map<std::wstring, std::wstring> parents;
    // Maps each category to its parent's ref, or "(none)" for a top-level one; the whole map must
    // hold exactly the two categories.
    for (const ComPtr<IXMLDOMNode>& category :
         Children(Only(templates.admx.Get(), L"categories").Get(), L"category"))
        parents[Attribute(category.Get(), L"name")] =
            Children(category.Get(), L"parentCategory").empty()
                ? L"(none)"
                : Attribute(Only(category.Get(), L"parentCategory").Get(), L"ref");
    EXPECT_EQ(parents, (std::map<std::wstring, std::wstring>{{L"Quorvane", L"(none)"},
                                                             {L"QuorvaneUpdater", L"Quorvane"}}));

    WrittenValues written;
    for (const auto& [name, policy] : PoliciesByName(templates.admx.Get()))
    {
        SCOPED_TRACE(Narrow(name));
        // Class Both lets each policy be set for the machine and for the user, matching the
        // store's reading of both keys.
        EXPECT_EQ(Attribute(policy.Get(), L"class"), L"Both");
        EXPECT_EQ(Attribute(Only(policy.Get(), L"parentCategory").Get(), L"ref"),
                  L"QuorvaneUpdater");
        CollectWritten(policy.Get(), written);
    }
    // Each definition must be written exactly where the store reads it: a number as a value named
    // after it in the policy key, a list as the subkey of that name.
    for (const CPolicyDefinition& definition : PolicyTable())
    {
        const std::wstring name = definition.m_pszName;
        SCOPED_TRACE(Narrow(name));
        const std::wstring place =
            definition.m_nKind == POLICY_NUMBER
                ? ValuePlace(kPolicyKeyPath, name)
                : ValuePlace(std::wstring(kPolicyKeyPath) + L"\\" + name, L"");
        const auto found = written.find(place);
        if (found == written.end())
        {
            ADD_FAILURE() << "not written at " << Narrow(place);
            continue;
        }
        EXPECT_EQ(found->second, ExpectedForm(definition));
        // Matched places are removed, so whatever is left was written by the templates but is
        // missing from the table.
        written.erase(found);
    }
    for (const auto& [place, form] : written)
        ADD_FAILURE() << "a value the updater does not read: " << Narrow(place);
}

// As the editor's own files are: CR LF line ends, the modes named, and each explanation
// telling what each of the editor's three states does.
TEST(PolicyTemplates, ReadAsTheEditorsOwnFilesDo)
{
    for (const wchar_t* file : {L"QuorvaneUpdater.admx", L"en-US\\QuorvaneUpdater.adml"})
    {
        const std::wstring text = ReadText(TemplatePath(file));
        ASSERT_FALSE(text.empty()) << Narrow(file);
        // Walks every LF; one at the very start, or after anything but CR, fails. The loop stops
        // at the first, so a file of bare LFs gives a single failure.
        for (size_t at = text.find(L'\n'); at != std::wstring::npos; at = text.find(L'\n', at + 1))
            if (at == 0 || text[at - 1] != L'\r')
            {
                ADD_FAILURE() << Narrow(file) << ": a line ends in LF alone at " << at;
                break;
            }
    }

    const Templates templates = LoadTemplates();
    ASSERT_TRUE(templates.admx && templates.adml);
    std::map<std::wstring, std::wstring> strings;
    for (const ComPtr<IXMLDOMNode>& string : Children(
             Only(Only(templates.adml.Get(), L"resources").Get(), L"stringTable").Get(), L"string"))
        strings[Attribute(string.Get(), L"id")] = Text(string.Get());

    const ComPtr<IXMLDOMNode> modes =
        Only(Only(PoliciesByName(templates.admx.Get())[L"UpdateDefault"].Get(), L"elements").Get(),
             L"enum");
    std::vector<std::wstring> names;
    for (const ComPtr<IXMLDOMNode>& item : Children(modes.Get(), L"item"))
    {
        const std::wstring reference = Attribute(item.Get(), L"displayName");
        // A reference reads $(string.ID): the prefix is 9 characters and the closing bracket 1, so
        // $(string.Off) gives Off. An id missing from the table reads as empty text and fails the
        // comparison.
        names.push_back(strings[reference.substr(9, reference.size() - 10)]);
    }
    // Order matters: the items hold the values 0, 1 and 2, which the store reads as off, manifest
    // and ask first.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Updates off", L"As the maker's manifest says",
                                                L"Ask first"}));

    for (const auto& [name, policy] : PoliciesByName(templates.admx.Get()))
    {
        const std::wstring reference = Attribute(policy.Get(), L"explainText");
        const std::wstring& explain = strings[reference.substr(9, reference.size() - 10)];
        // Each explanation must name all three editor states; a missing string reads as empty and
        // fails all three.
        for (const wchar_t* state : {L"Enabled", L"Disabled", L"Not configured"})
            EXPECT_NE(explain.find(state), std::wstring::npos)
                << Narrow(name) << " does not say what " << Narrow(state) << " does";
    }
}

TEST(PolicyTemplates, EveryStringAndPresentationTheAdmxNamesIsInTheAdml)
{
    const Templates templates = LoadTemplates();
    ASSERT_TRUE(templates.admx) << "the ADMX file is missing or not well formed";
    ASSERT_TRUE(templates.adml) << "the ADML file is missing or not well formed";
    const ComPtr<IXMLDOMNode> resources = Only(templates.adml.Get(), L"resources");
    std::set<std::wstring> strings;
    for (const ComPtr<IXMLDOMNode>& string :
         Children(Only(resources.Get(), L"stringTable").Get(), L"string"))
        strings.insert(Attribute(string.Get(), L"id"));
    std::map<std::wstring, ComPtr<IXMLDOMNode>> presentations;
    for (const ComPtr<IXMLDOMNode>& presentation :
         Children(Only(resources.Get(), L"presentationTable").Get(), L"presentation"))
        presentations.emplace(Attribute(presentation.Get(), L"id"), presentation);

    // Matches $(string.ID) and $(presentation.ID) anywhere in the raw ADMX text; group 1 is the
    // kind and group 2 the id.
    const std::wregex reference(LR"(\$\((string|presentation)\.([^)]*)\))");
    size_t references = 0;
    for (auto match =
             std::wsregex_iterator(templates.admxText.begin(), templates.admxText.end(), reference);
         match != std::wsregex_iterator(); ++match, ++references)
    {
        const std::wstring whole = match->str();
        const std::wstring id = (*match)[2];
        const bool known =
            (*match)[1] == L"string" ? strings.contains(id) : presentations.contains(id);
        EXPECT_TRUE(known) << "missing from the ADML: " << std::string(whole.begin(), whole.end());
    }
    // The scan must find at least one reference, so empty or unrecognised text cannot pass.
    EXPECT_GT(references, 0u);

    // Each presentation shows exactly the elements of the policy that names it.
    for (const auto& [name, policy] : PoliciesByName(templates.admx.Get()))
    {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // Ids of the policy's elements; a policy without elements leaves this set empty.
        std::set<std::wstring> elementIds;
        if (!Children(policy.Get(), L"elements").empty())
            ForEachChild(Only(policy.Get(), L"elements").Get(), [&](IXMLDOMNode* element, auto) {
                if (std::wstring id; ReadAttribute(element, L"id", id))
                    elementIds.insert(id);
                return true;
            });
        std::set<std::wstring> shown;
        const std::wstring presentation = Attribute(policy.Get(), L"presentation");
        // $(presentation.ID) has a 15-character prefix and a closing bracket, so the id is what
        // lies between them. A value of 16 characters or fewer, such as a missing attribute's
        // (none), leaves nothing to look up.
        const auto found = presentations.find(
            presentation.size() > 16 ? presentation.substr(15, presentation.size() - 16)
                                     : std::wstring());
        if (found != presentations.end())
            ForEachChild(found->second.Get(), [&](IXMLDOMNode* control, auto) {
                if (std::wstring id; ReadAttribute(control, L"refId", id))
                    shown.insert(id);
                return true;
            });
        // A missing presentation leaves the shown set empty, which passes only for a policy with
        // no elements.
        EXPECT_EQ(shown, elementIds);
    }
}
