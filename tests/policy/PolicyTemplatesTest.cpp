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
constexpr wchar_t kNamespace[] = L"Quorvane.Policies.Updater";

// The templates are copied beside the test program, in the folders they ship in.
std::wstring TemplatePath(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\policy\\" + name;
}

// The file's text, from UTF-8.
std::wstring ReadText(const std::wstring& path)
{
    const unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    if (!file)
        return std::wstring();
    std::string bytes(::GetFileSize(file.get(), nullptr), '\0');
    DWORD read = 0;
    ::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    std::wstring text(bytes.size(), L'\0');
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
    const unique_bstr xml(::SysAllocStringLen(body.data(), static_cast<UINT>(body.size())));
    VARIANT_BOOL parsed = VARIANT_FALSE;
    ComPtr<IXMLDOMElement> root;
    if (document->loadXML(xml.get(), &parsed) != S_OK || parsed != VARIANT_TRUE ||
        document->get_documentElement(&root) != S_OK)
        return nullptr;
    return root;
}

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

// The child elements, by name, skipping comments and text.
std::vector<std::wstring> ElementNames(IXMLDOMNode* parent)
{
    std::vector<std::wstring> names;
    ForEachChild(parent, [&](IXMLDOMNode*, std::wstring_view name) {
        if (!name.starts_with(L"#"))
            names.emplace_back(name);
        return true;
    });
    return names;
}

// The only child of that name; null (and a failure) when there is not exactly one.
ComPtr<IXMLDOMNode> Only(IXMLDOMNode* parent, std::wstring_view name)
{
    if (parent == nullptr)
        return nullptr;
    std::vector<ComPtr<IXMLDOMNode>> found = Children(parent, name);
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

std::wstring Range(DWORD minimum, DWORD maximum)
{
    return std::to_wstring(minimum) + L".." + std::to_wstring(maximum);
}

// The number an on/off policy writes when it is enabled or disabled: its one decimal.
std::wstring SwitchValue(IXMLDOMNode* policy, const wchar_t* state)
{
    const ComPtr<IXMLDOMNode> value = Only(policy, state);
    return Attribute(value ? Only(value.Get(), L"decimal").Get() : nullptr, L"value");
}

// The range of numbers a policy of one number value can write, as "MIN..MAX", and checks that
// it writes that value only: through a decimal box of the policy's own key, or, for an on/off
// policy, 1 when enabled and 0 when disabled, so that "Disabled" is an answer of its own.
std::wstring WrittenRange(IXMLDOMNode* policy, const std::wstring& valueName)
{
    if (!Children(policy, L"enabledValue").empty())
    {
        EXPECT_EQ(Attribute(policy, L"valueName"), valueName);
        EXPECT_TRUE(Children(policy, L"elements").empty()) << "an on/off policy has no box";
        return SwitchValue(policy, L"disabledValue") + L".." + SwitchValue(policy, L"enabledValue");
    }
    const ComPtr<IXMLDOMNode> elements = Only(policy, L"elements");
    if (!elements)
        return L"(no elements)";
    const std::vector<std::wstring> kinds = ElementNames(elements.Get());
    EXPECT_EQ(kinds.size(), 1u) << "one value per policy";
    if (kinds.empty())
        return L"(no element)";
    if (kinds[0] != L"decimal")
        return L"an element of kind " + kinds[0];
    const ComPtr<IXMLDOMNode> element = Only(elements.Get(), kinds[0]);
    EXPECT_EQ(Attribute(element.Get(), L"valueName"), valueName);
    EXPECT_EQ(Attribute(element.Get(), L"key"), L"(none)") << "the policy's own key";
    // Stored as text, the number would still be read, but the box is meant as a number.
    EXPECT_EQ(Attribute(element.Get(), L"storeAsText"), L"(none)");
    return Attribute(element.Get(), L"minValue") + L".." + Attribute(element.Get(), L"maxValue");
}

struct Templates
{
    std::wstring admxText;
    ComPtr<IXMLDOMNode> admx;
    ComPtr<IXMLDOMNode> adml;
};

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
    for (const ComPtr<IXMLDOMNode>& policy : Children(Only(admx, L"policies").Get(), L"policy"))
        EXPECT_TRUE(policies.emplace(Attribute(policy.Get(), L"name"), policy).second);
    return policies;
}
} // namespace

TEST(PolicyTemplates, OfferEveryPolicyWithTheKeyValueAndRangeTheStoreReads)
{
    const Templates templates = LoadTemplates();
    ASSERT_TRUE(templates.admx) << "the ADMX file is missing or not well formed";
    const ComPtr<IXMLDOMNode> target =
        Only(Only(templates.admx.Get(), L"policyNamespaces").Get(), L"target");
    EXPECT_EQ(Attribute(target.Get(), L"namespace"), kNamespace);
    const ComPtr<IXMLDOMNode> category =
        Only(Only(templates.admx.Get(), L"categories").Get(), L"category");
    const std::wstring categoryName = Attribute(category.Get(), L"name");

    std::map<std::wstring, ComPtr<IXMLDOMNode>> policies = PoliciesByName(templates.admx.Get());
    for (const CPolicyDefinition& definition : PolicyTable())
    {
        const std::wstring name = definition.m_pszName;
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const auto found = policies.find(name);
        if (found == policies.end())
        {
            ADD_FAILURE() << "no policy of that name";
            continue;
        }
        IXMLDOMNode* policy = found->second.Get();
        EXPECT_EQ(Attribute(policy, L"class"), L"Both");
        EXPECT_EQ(Attribute(Only(policy, L"parentCategory").Get(), L"ref"), categoryName);
        if (definition.m_nKind == POLICY_NUMBER)
        {
            EXPECT_EQ(Attribute(policy, L"key"), kPolicyKeyPath);
            EXPECT_EQ(WrittenRange(policy, name),
                      Range(definition.m_dwMinimum, definition.m_dwMaximum));
        }
        else
        {
            // One value per product under the policy's own key, named by the administrator;
            // the Group Policy editor writes each as a REG_SZ.
            const std::wstring key = std::wstring(kPolicyKeyPath) + L"\\" + name;
            EXPECT_EQ(Attribute(policy, L"key"), key);
            const ComPtr<IXMLDOMNode> elements = Only(policy, L"elements");
            EXPECT_EQ(elements ? ElementNames(elements.Get()) : std::vector<std::wstring>(),
                      std::vector<std::wstring>{L"list"});
            const ComPtr<IXMLDOMNode> list = elements ? Only(elements.Get(), L"list") : nullptr;
            EXPECT_EQ(Attribute(list.Get(), L"key"), key);
            EXPECT_EQ(Attribute(list.Get(), L"explicitValue"), L"true");
            EXPECT_EQ(Attribute(list.Get(), L"valuePrefix"), L"(none)");
            EXPECT_EQ(Attribute(list.Get(), L"expandable"), L"(none)")
                << "REG_EXPAND_SZ is refused";
        }
        policies.erase(found);
    }
    for (const auto& [name, policy] : policies)
        ADD_FAILURE() << "a policy the updater does not read: "
                      << std::string(name.begin(), name.end());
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
    EXPECT_GT(references, 0u);

    // Each presentation shows exactly the elements of the policy that names it.
    for (const auto& [name, policy] : PoliciesByName(templates.admx.Get()))
    {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        std::set<std::wstring> elementIds;
        if (!Children(policy.Get(), L"elements").empty())
            ForEachChild(Only(policy.Get(), L"elements").Get(), [&](IXMLDOMNode* element, auto) {
                if (std::wstring id; ReadAttribute(element, L"id", id))
                    elementIds.insert(id);
                return true;
            });
        std::set<std::wstring> shown;
        const std::wstring presentation = Attribute(policy.Get(), L"presentation");
        const auto found = presentations.find(
            presentation.size() > 16 ? presentation.substr(15, presentation.size() - 16)
                                     : std::wstring());
        if (found != presentations.end())
            ForEachChild(found->second.Get(), [&](IXMLDOMNode* control, auto) {
                if (std::wstring id; ReadAttribute(control, L"refId", id))
                    shown.insert(id);
                return true;
            });
        EXPECT_EQ(shown, elementIds);
    }
}
