/*
 * Checks CPolicyStore against registry values planted by hand. Each case plants values under two
 * scratch keys that stand in for the machine's and the user's policy keys, opens both keys and
 * builds a store from the two handles. It then reads modes, guards, the check interval, publishers
 * and the lists of settings in force and damaged. The cases pin down the order of precedence:
 * machine over user, and a product's entry over the default. They also show how a damaged value
 * still hides the user's value of the same name. The last tests cover the parameterless Read and
 * the window and target-prefix judgements.
 */
#include "policy/PolicyStore.h"
#include "support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Scratch key names in the sandbox; Read opens these same names under HKEY_CURRENT_USER once they
// exist.
const std::wstring kMachine = L"machine";
const std::wstring kUser = L"user";

// One value to plant under a scratch policy key: `list` is empty for a policy of one value,
// else the list policy's subkey.
struct Planted
{
    PolicySource where;
    std::wstring list;
    std::wstring name;
    // REG_DWORD writes `number`; any other type writes `text` as raw bytes under that type, which
    // is how the cases plant a REG_QWORD or REG_EXPAND_SZ that the store must count as damaged.
    DWORD type;
    std::wstring text; // REG_SZ data, its NUL added unless `unterminated`
    DWORD number = 0;  // REG_DWORD data
    // Leaves the NUL out of the byte count, so the stored string has no terminator.
    bool unterminated = false;
};

// A REG_DWORD at the key's root, such as UpdateDefault or RequireHttps; `text` stays empty.
Planted Number(PolicySource where, const std::wstring& name, DWORD number)
{
    return {where, L"", name, REG_DWORD, L"", number};
}

// A value named after the product under the list's subkey, e.g. ProductUpdate\ExampleApp = "2";
// passing another type plants a damaged entry.
Planted Entry(PolicySource where, const std::wstring& list, const std::wstring& product,
              const std::wstring& text, DWORD type = REG_SZ)
{
    return {where, list, product, type, text};
}

// A text value at the key's root, e.g. MinimumCheckIntervalMinutes = "90", which the store still
// reads as a number.
Planted Text(PolicySource where, const std::wstring& name, const std::wstring& text,
             DWORD type = REG_SZ)
{
    return {where, L"", name, type, text};
}

// Two scratch keys stand in for the machine's and the user's policy keys.
class PolicyStoreTest : public ::testing::Test
{
  protected:
    // Writes each planted value under its source's scratch key, with the list subkey appended when
    // there is one.
    void Plant(const std::vector<Planted>& values)
    {
        for (const Planted& value : values)
        {
            std::wstring path = value.where == POLICY_FROM_MACHINE ? kMachine : kUser;
            if (!value.list.empty())
                path += L"\\" + value.list;
            // Text is written with an explicit byte count. "User Ltd" is 8 characters, so it takes
            // 9 × 2 = 18 bytes with its NUL and 16 without. A text with an inner NUL, such as
            // "User\0Ltd", keeps all 8 characters because the std::wstring carries its own length.
            if (value.type == REG_DWORD)
                m_registry.SetDword(path, value.name, value.number);
            else
                m_registry.SetValue(
                    path, value.name, value.type, value.text.c_str(),
                    static_cast<DWORD>((value.text.size() + (value.unterminated ? 0 : 1)) *
                                       sizeof(wchar_t)));
        }
    }

    // Both keys are created before planting, even for an empty case, so the store sees empty keys
    // rather than missing ones; NoKeysAndEmptyKeysAreNoPolicy tests both of these.
    CPolicyStore Read(const std::vector<Planted>& values)
    {
        m_registry.CreateKey(kMachine);
        m_registry.CreateKey(kUser);
        Plant(values);
        unique_hkey machine;
        unique_hkey user;
        ::RegOpenKeyExW(HKEY_CURRENT_USER, kMachine.c_str(), 0, KEY_READ, machine.put());
        ::RegOpenKeyExW(HKEY_CURRENT_USER, kUser.c_str(), 0, KEY_READ, user.put());
        // The two handles are closed when Read returns, while the returned store is queried after
        // that.
        return CPolicyStore(machine.get(), user.get());
    }

    RegistrySandbox m_registry;
};

// Labels each setting with its source and name, e.g. machine UpdateDefault, so expectations can
// compare whole lists by value and in order.
std::vector<std::wstring> Names(const std::vector<const CPolicySetting*>& settings)
{
    std::vector<std::wstring> names;
    for (const CPolicySetting* setting : settings)
        names.push_back((setting->m_nSource == POLICY_FROM_MACHINE ? L"machine " : L"user ") +
                        PolicySettingName(*setting));
    return names;
}
} // namespace

TEST_F(PolicyStoreTest, NoKeysAndEmptyKeysAreNoPolicy)
{
    // The same defaults are required for null handles and for keys that exist but hold nothing:
    // the mode from the manifest, both guards off, no minimum interval, no publisher and empty
    // lists.
    for (const bool empty : {false, true})
    {
        SCOPED_TRACE(empty ? "empty keys" : "no keys");
        const CPolicyStore store = empty ? Read({}) : CPolicyStore(nullptr, nullptr);
        const CProductPolicy policy = store.GetProductPolicy(L"ExampleApp");
        EXPECT_EQ(policy.m_nMode, UPDATE_MODE_MANIFEST);
        EXPECT_FALSE(policy.m_bRequireHttps);
        EXPECT_FALSE(policy.m_bAllowMeteredDownloads);
        EXPECT_EQ(store.GetModeSetting(L"ExampleApp"), nullptr);
        EXPECT_EQ(store.GetProductPublisher(L"ExampleApp").m_nState,
                  CPolicyPublisher::PUBLISHER_NONE);
        EXPECT_EQ(store.GetMinimumCheckInterval(), 0u);
        EXPECT_TRUE(store.GetSettingsInForce().empty());
        EXPECT_TRUE(store.GetDamagedSettings().empty());
    }
}

TEST_F(PolicyStoreTest, ModeComesFromMachineEntryMachineDefaultUserEntryUserDefault)
{
    constexpr PolicySource M = POLICY_FROM_MACHINE;
    constexpr PolicySource U = POLICY_FROM_USER;
    const std::wstring list = L"ProductUpdate";
    // Precedence runs machine entry, machine default, user entry, user default, then the manifest;
    // the mode values 0, 1 and 2 read as off, manifest and ask first. A damaged machine entry ("3"
    // or "x") skips the user's entry but still yields to a default. A REG_EXPAND_SZ machine
    // default hides the user's default, while the out-of-range machine default 7 still lets the
    // user's entry decide. An empty user entry is damaged too.
    const struct
    {
        const char* name;
        std::vector<Planted> values;
        UpdateMode mode;
        const wchar_t* decidedBy; // "machine"/"user" and the setting's name; null for none
    } cases[] = {
        {"nothing set", {}, UPDATE_MODE_MANIFEST, nullptr},
        {"user default", {Number(U, L"UpdateDefault", 0)}, UPDATE_MODE_OFF, L"user UpdateDefault"},
        {"user entry over user default",
         {Number(U, L"UpdateDefault", 0), Entry(U, list, L"ExampleApp", L"2")},
         UPDATE_MODE_ASK_FIRST,
         L"user ProductUpdate for \"ExampleApp\""},
        {"machine default over user entry",
         {Number(M, L"UpdateDefault", 1), Entry(U, list, L"ExampleApp", L"0")},
         UPDATE_MODE_MANIFEST,
         L"machine UpdateDefault"},
        {"machine default over user default",
         {Number(M, L"UpdateDefault", 2), Number(U, L"UpdateDefault", 0)},
         UPDATE_MODE_ASK_FIRST,
         L"machine UpdateDefault"},
        {"machine entry over machine default",
         {Number(M, L"UpdateDefault", 2), Entry(M, list, L"ExampleApp", L"0")},
         UPDATE_MODE_OFF,
         L"machine ProductUpdate for \"ExampleApp\""},
        {"the entry as a REG_DWORD",
         {{M, list, L"ExampleApp", REG_DWORD, L"", 2}},
         UPDATE_MODE_ASK_FIRST,
         L"machine ProductUpdate for \"ExampleApp\""},
        {"entries fold the ASCII case",
         {Entry(M, list, L"EXAMPLEAPP", L"0")},
         UPDATE_MODE_OFF,
         L"machine ProductUpdate for \"EXAMPLEAPP\""},
        {"another product's entry",
         {Entry(M, list, L"OtherApp", L"0")},
         UPDATE_MODE_MANIFEST,
         nullptr},
        {"a damaged machine entry hides the user's",
         {Entry(M, list, L"ExampleApp", L"3"), Entry(U, list, L"ExampleApp", L"0"),
          Number(U, L"UpdateDefault", 2)},
         UPDATE_MODE_ASK_FIRST,
         L"user UpdateDefault"},
        {"a damaged machine entry falls to the machine default",
         {Entry(M, list, L"ExampleApp", L"x"), Number(M, L"UpdateDefault", 0)},
         UPDATE_MODE_OFF,
         L"machine UpdateDefault"},
        {"a damaged machine default hides the user's",
         {Text(M, L"UpdateDefault", L"0", REG_EXPAND_SZ), Number(U, L"UpdateDefault", 0)},
         UPDATE_MODE_MANIFEST,
         nullptr},
        {"a damaged machine default leaves the user's entry",
         {Number(M, L"UpdateDefault", 7), Entry(U, list, L"ExampleApp", L"0")},
         UPDATE_MODE_OFF,
         L"user ProductUpdate for \"ExampleApp\""},
        {"a damaged user entry falls to the user default",
         {Entry(U, list, L"ExampleApp", L""), Number(U, L"UpdateDefault", 2)},
         UPDATE_MODE_ASK_FIRST,
         L"user UpdateDefault"},
    };
    // Both scratch trees are removed first, so each case reads only its own values.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_registry.DeleteTree(kMachine);
        m_registry.DeleteTree(kUser);
        const CPolicyStore store = Read(c.values);
        EXPECT_EQ(store.GetProductPolicy(L"ExampleApp").m_nMode, c.mode);
        // Asked in lower case while the entry was planted as ExampleApp or EXAMPLEAPP, so the
        // setting lookup must fold case as well.
        const CPolicySetting* setting = store.GetModeSetting(L"exampleapp");
        // A null setting compares as "none", matching a null decidedBy.
        EXPECT_EQ(setting == nullptr ? std::wstring(L"none") : Names({setting})[0],
                  c.decidedBy == nullptr ? L"none" : c.decidedBy);
    }
}

TEST_F(PolicyStoreTest, MachineValueWinsOverTheUsersEvenWhenDamaged)
{
    constexpr PolicySource M = POLICY_FROM_MACHINE;
    constexpr PolicySource U = POLICY_FROM_USER;
    // The interval comes back in milliseconds: "90" gives 90 × 60000 = 5,400,000, and 43200 gives
    // 2,592,000,000, which still fits a DWORD. 43200 is accepted, while 43201 and 59 are damaged
    // and give 0. A REG_QWORD, a REG_EXPAND_SZ, "yes" or "2" is damaged as well, and NULs trailing
    // the digits are accepted.
    const struct
    {
        const char* name;
        std::vector<Planted> values;
        bool requireHttps;
        bool allowMetered;
        DWORD minimumInterval;
    } cases[] = {
        {"user's values",
         {Number(U, L"RequireHttps", 1), Number(U, L"AllowMeteredDownloads", 1),
          Text(U, L"MinimumCheckIntervalMinutes", L"90")},
         true,
         true,
         90 * 60000},
        {"machine's over user's",
         {Number(M, L"RequireHttps", 0), Number(U, L"RequireHttps", 1),
          Number(M, L"AllowMeteredDownloads", 0), Number(U, L"AllowMeteredDownloads", 1),
          Number(M, L"MinimumCheckIntervalMinutes", 43200),
          Number(U, L"MinimumCheckIntervalMinutes", 60)},
         false,
         false,
         43200u * 60000},
        // A damaged guard counts as on; other damaged values are ignored.
        {"damaged machine values hide the user's",
         {Number(M, L"RequireHttps", 2), Number(U, L"RequireHttps", 0),
          Text(M, L"AllowMeteredDownloads", L"yes"), Number(U, L"AllowMeteredDownloads", 1),
          Number(M, L"MinimumCheckIntervalMinutes", 59),
          Number(U, L"MinimumCheckIntervalMinutes", 120)},
         true,
         false,
         0},
        {"a machine REG_QWORD over the user's valid 1",
         {Text(M, L"RequireHttps", L"1", REG_QWORD), Number(U, L"RequireHttps", 1)},
         true,
         false,
         0},
        {"damaged user values",
         {Text(U, L"RequireHttps", L"0", REG_EXPAND_SZ), Text(U, L"AllowMeteredDownloads", L"2"),
          Number(U, L"MinimumCheckIntervalMinutes", 43201)},
         true,
         false,
         0},
        {"a damaged user guard hidden by the machine's 0",
         {Number(M, L"RequireHttps", 0), Number(U, L"RequireHttps", 7)},
         false,
         false,
         0},
        {"values padded with NULs",
         {Text(M, L"RequireHttps", std::wstring(L"0\0\0", 3)),
          Text(M, L"AllowMeteredDownloads", std::wstring(L"1\0", 2))},
         false,
         true,
         0},
    };
    // Both trees are cleared first, so one case's values never reach the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_registry.DeleteTree(kMachine);
        m_registry.DeleteTree(kUser);
        const CPolicyStore store = Read(c.values);
        const CProductPolicy policy = store.GetProductPolicy(L"ExampleApp");
        EXPECT_EQ(policy.m_bRequireHttps, c.requireHttps);
        EXPECT_EQ(policy.m_bAllowMeteredDownloads, c.allowMetered);
        EXPECT_EQ(store.GetMinimumCheckInterval(), c.minimumInterval);
    }
}

TEST_F(PolicyStoreTest, ADamagedPublisherEntryAdmitsNoInstaller)
{
    constexpr PolicySource M = POLICY_FROM_MACHINE;
    constexpr PolicySource U = POLICY_FROM_USER;
    const std::wstring list = L"ProductPublisher";
    // There are three outcomes: NONE when no entry matches, NAMED with the text, and DAMAGED with
    // an empty name. A damaged machine entry hides the user's entry instead of letting it through.
    // An empty text, a REG_EXPAND_SZ and a NUL inside the text are damaged, while a REG_SZ missing
    // its final NUL is read whole. The user's exampleapp entry answers for ExampleApp.
    const struct
    {
        const char* name;
        std::vector<Planted> values;
        CPolicyPublisher::State state;
        const wchar_t* publisher;
    } cases[] = {
        {"none",
         {Entry(M, list, L"OtherApp", L"Other Ltd")},
         CPolicyPublisher::PUBLISHER_NONE,
         L""},
        {"the user's",
         {Entry(U, list, L"exampleapp", L"User Ltd")},
         CPolicyPublisher::PUBLISHER_NAMED,
         L"User Ltd"},
        {"the machine's over the user's",
         {Entry(M, list, L"ExampleApp", L"Machine Ltd"),
          Entry(U, list, L"ExampleApp", L"User Ltd")},
         CPolicyPublisher::PUBLISHER_NAMED,
         L"Machine Ltd"},
        {"a damaged machine entry over the user's",
         {Entry(M, list, L"ExampleApp", L"Machine Ltd", REG_EXPAND_SZ),
          Entry(U, list, L"ExampleApp", L"User Ltd")},
         CPolicyPublisher::PUBLISHER_DAMAGED,
         L""},
        {"an empty user entry",
         {Entry(U, list, L"ExampleApp", L"")},
         CPolicyPublisher::PUBLISHER_DAMAGED,
         L""},
        {"an unterminated user entry",
         {{U, list, L"ExampleApp", REG_SZ, L"User Ltd", 0, true}},
         CPolicyPublisher::PUBLISHER_NAMED,
         L"User Ltd"},
        {"a user entry cut by a NUL",
         {Entry(U, list, L"ExampleApp", std::wstring(L"User\0Ltd", 8))},
         CPolicyPublisher::PUBLISHER_DAMAGED,
         L""},
    };
    // Both trees are cleared first, so one case's values never reach the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_registry.DeleteTree(kMachine);
        m_registry.DeleteTree(kUser);
        const CPolicyStore store = Read(c.values);
        const CPolicyPublisher publisher = store.GetProductPublisher(L"ExampleApp");
        EXPECT_EQ(publisher.m_nState, c.state);
        EXPECT_EQ(publisher.m_strName, c.publisher);
    }
}

// The registry holds "Äpp" and "äpp" to be one key name, so an entry for one is the other's.
TEST_F(PolicyStoreTest, EntriesMatchProductsAsTheRegistryMatchesNames)
{
    // One mode entry is planted under the machine key and one publisher entry under the user's,
    // each named with an accented capital.
    const CPolicyStore store = Read({
        Entry(POLICY_FROM_MACHINE, L"ProductUpdate", L"\u00C4pp", L"0"),
        Entry(POLICY_FROM_USER, L"ProductPublisher", L"\u00C9diteur", L"Example Ltd"),
    });
    // The lower-case accented name finds the entry, because the registry folds that case.
    EXPECT_EQ(store.GetProductPolicy(L"\u00E4PP").m_nMode, UPDATE_MODE_OFF);
    // The unaccented name finds nothing: only case is folded, not accents.
    EXPECT_EQ(store.GetProductPolicy(L"App").m_nMode, UPDATE_MODE_MANIFEST);
    EXPECT_EQ(store.GetProductPublisher(L"\u00E9DITEUR").m_strName, L"Example Ltd");
    EXPECT_EQ(store.GetProductPublisher(L"Editeur").m_nState, CPolicyPublisher::PUBLISHER_NONE);
}

TEST_F(PolicyStoreTest, ListsWhatIsInForceAndWhatIsDamaged)
{
    constexpr PolicySource M = POLICY_FROM_MACHINE;
    constexpr PolicySource U = POLICY_FROM_USER;
    // The machine's RequireHttps of 9 is damaged, so it appears only in the damaged list, yet it
    // still hides the user's valid 1.
    const CPolicyStore store = Read({
        Number(M, L"UpdateDefault", 2),
        Entry(M, L"ProductUpdate", L"Tested", L"0"),
        Number(M, L"RequireHttps", 9),
        Entry(M, L"ProductPublisher", L"ExampleApp", L"Example Ltd"),
        Number(U, L"UpdateDefault", 0),
        Entry(U, L"ProductUpdate", L"Other", L"1"),
        Number(U, L"RequireHttps", 1),
        Number(U, L"MinimumCheckIntervalMinutes", 120),
        Entry(U, L"ProductPublisher", L"ExampleApp", L"User Ltd"),
        Entry(U, L"ProductPublisher", L"OtherApp", L"Other Ltd"),
        Entry(U, L"ProductPublisher", L"Broken", std::wstring(L"Broken\0Ltd", 10)),
    });
    // The user's "UpdateDefault", "RequireHttps" and ExampleApp publisher are hidden by the
    // machine's; the user's "ProductUpdate" entry by the machine's "UpdateDefault".
    EXPECT_EQ(Names(store.GetSettingsInForce()),
              (std::vector<std::wstring>{
                  L"machine UpdateDefault", L"machine ProductUpdate for \"Tested\"",
                  L"machine ProductPublisher for \"ExampleApp\"",
                  L"user MinimumCheckIntervalMinutes", L"user ProductPublisher for \"OtherApp\""}));
    // Damaged settings are left out of the settings in force; the user's Broken publisher is
    // damaged by the NUL inside its text, and the machine's entry is listed before the user's.
    EXPECT_EQ(Names(store.GetDamagedSettings()),
              (std::vector<std::wstring>{L"machine RequireHttps",
                                         L"user ProductPublisher for \"Broken\""}));
    // Index 1 is the user's Broken entry; its damage records why it was refused.
    EXPECT_EQ(store.GetDamagedSettings()[1]->m_value.m_nDamage, POLICY_DAMAGE_INNER_NUL);
}

TEST_F(PolicyStoreTest, ReadOpensTheMachinesAndTheUsersPolicyKeys)
{
    // The user's key is the sandbox's; the machine's is the test prefix's own, removed again.
    const RegistryView machine(HKEY_LOCAL_MACHINE);
    // Removes the machine-wide policy tree in its destructor, so the planted value is removed even
    // when an expectation fails.
    struct RemoveMachinePolicy
    {
        const RegistryView& machine;
        ~RemoveMachinePolicy() { machine.DeleteTree(L"SOFTWARE\\Policies\\Quorvane"); }
    } remove{machine};
    // Planted in the real machine key at the path the store reads, while the user's entry goes
    // through the sandbox at the same relative path.
    machine.SetDword(kPolicyKeyPath, L"RequireHttps", 1);
    m_registry.SetString(std::wstring(kPolicyKeyPath) + L"\\ProductUpdate", L"ExampleApp", L"0");

    // Read with no handles opens both keys itself, and the result shows one setting from each.
    const CPolicyStore store = CPolicyStore::Read();
    EXPECT_EQ(Names(store.GetSettingsInForce()),
              (std::vector<std::wstring>{L"machine RequireHttps",
                                         L"user ProductUpdate for \"ExampleApp\""}));
}

// The window keeps a run from its check only when all three values make it and the run starts
// inside it; a prefix that cannot be read holds every version back.
TEST(PolicyJudgements, TheDailyWindowAndTheTargetPrefix)
{
    // A window that starts at 22:30 and lasts 120 minutes crosses midnight and ends at 00:30.
    CPolicySuppression suppression;
    suppression.m_nState = CPolicySuppression::SUPPRESSION_SET;
    suppression.m_dwStartHour = 22;
    suppression.m_dwStartMinute = 30;
    suppression.m_dwDurationMinutes = 120;
    SYSTEMTIME afterMidnight = {};
    afterMidnight.wHour = 0;
    afterMidnight.wMinute = 29;
    SYSTEMTIME atTheEnd = afterMidnight;
    atTheEnd.wMinute = 30;
    // 00:29 is inside, so the window is returned with its start in minutes since midnight: 22 × 60
    // + 30 = 1350.
    const std::optional<CSuppressionWindow> window = SuppressingWindow(suppression, afterMidnight);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->m_dwStartMinute, 22u * 60 + 30);
    EXPECT_EQ(window->m_dwDurationMinutes, 120u);
    // 00:30 is where the window ends, and it counts as outside.
    EXPECT_FALSE(SuppressingWindow(suppression, atTheEnd));
    // An ignored suppression yields no window, even at a time inside it.
    suppression.m_nState = CPolicySuppression::SUPPRESSION_IGNORED;
    EXPECT_FALSE(SuppressingWindow(suppression, afterMidnight));

    CPolicySetting prefix;
    prefix.m_value.m_strText = L"2.3";
    // Without a prefix setting the judgement is NONE, whatever the version.
    EXPECT_EQ(JudgeTargetPrefix(nullptr, L"9.0"), TARGET_PREFIX_NONE);
    // Prefix 2.3 takes 2.3.1 and refuses 2.4.
    EXPECT_EQ(JudgeTargetPrefix(&prefix, L"2.3.1"), TARGET_PREFIX_TAKES);
    EXPECT_EQ(JudgeTargetPrefix(&prefix, L"2.4"), TARGET_PREFIX_REFUSES);
    prefix.m_value.m_strText = L"2.x";
    // A prefix that is not numeric is damaged, and so is a valid text whose value carries damage.
    EXPECT_EQ(JudgeTargetPrefix(&prefix, L"2.4"), TARGET_PREFIX_DAMAGED);
    prefix.m_value.m_strText = L"2.3";
    prefix.m_value.m_nDamage = POLICY_DAMAGE_INNER_NUL;
    EXPECT_EQ(JudgeTargetPrefix(&prefix, L"2.3"), TARGET_PREFIX_DAMAGED);
}
