// The window's preferences, its start-up entry, the client, the updater and
// the web pages, over an in-memory registry and a shell that only records.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/headless/memory_registry.h"
#include "platform/headless/recording_shell.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "res/deployment.h"
#include "res/resource_ids.h"
#include "unit/app/dialog_fixture.h"

namespace {

using platform::MemoryRegistry;
using platform::RecordingShell;
using platform::RegType;
using platform::RegValue;
using platform::ShowCommand;
using Call = RecordingShell::Call;

// Registry paths of the window's own preferences and of the client's install information.
constexpr const char* kKey = "SOFTWARE\\Brivanta";
constexpr const char* kClientKey = "SOFTWARE\\Quorvel";

// Notes the interface position the preferences hand to the interface list.
class WatchedDialog : public CDruvexDlg {
 public:
  // Set only when the list-loading step begins, so it holds the interface index that loading the
  // preferences produced. It stays empty if that step never runs.
  std::optional<int> networkAtListLoad;

 protected:
  void OnStartupStep(StartupStep step) override {
    if (step == StartupStep::LoadInterfaceList) networkAtListLoad = networkIndex;
  }
};

class ShellPreferencesTest : public DialogFixture {
 protected:
  std::unique_ptr<CDruvexDlg> MakeDialog() override { return std::make_unique<WatchedDialog>(); }
  // The cast relies on MakeDialog always building a WatchedDialog.
  std::optional<int> NetworkAtListLoad() { return static_cast<WatchedDialog&>(*dialog).networkAtListLoad; }

  // Gives a number only for a 4-byte DWORD, so a test can tell "not written" apart from 0. A
  // missing key or value, another type or another size all give nullopt, and the bytes are copied
  // in host order.
  std::optional<std::uint32_t> Stored(const char* name, const char* key = kKey) {
    const platform::HiveKey* k = registry.Key(key);
    const RegValue* v = k ? k->Find(name) : nullptr;
    if (v == nullptr || v->type != RegType::kDword || v->data.size() != 4) return std::nullopt;
    std::uint32_t n = 0;
    std::memcpy(&n, v->data.data(), 4);
    return n;
  }

  // The fixture's, expecting the window to answer every time.
  bool RunAtStartupChecked() {
    // Hides the fixture's overload. answered tells whether the window replied to the check-state
    // query, and every caller here expects it to.
    bool answered = false;
    const bool checked = DialogFixture::RunAtStartupChecked(&answered);
    EXPECT_TRUE(answered);
    return checked;
  }

  // Returns the raw bytes of the run entry, any trailing zero included, so the expected strings
  // spell the terminator out. Returns nullopt when the key or the value is absent.
  std::optional<std::string> RunValue() {
    const platform::HiveKey* k = registry.Key(platform::kRunKey);
    const RegValue* v = k ? k->Find(res::kProductName) : nullptr;
    if (v == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(v->data.data()), v->data.size());
  }

  // Keeps only the launches of the client executable, which leaves out the updater.
  std::vector<Call> ClientCalls() {
    std::vector<Call> out;
    for (const Call& c : shell.calls) {
      if (c.file.ends_with("Quorvel.exe")) out.push_back(c);
    }
    return out;
  }

  MemoryRegistry registry;
  RecordingShell shell;

 private:
  // Same routing as in the start-up tests: registry and shell go to the in-memory doubles, and the
  // slots are removed before the doubles.
  platform::ScopedService<platform::Registry> registrySlot_{registry};
  platform::ScopedService<platform::Shell> shellSlot_{shell};
};

// ---- preferences ----

TEST_F(ShellPreferencesTest, CleanAccountReadsDefaultsAndCreatesNothing) {
  // With nothing stored the defaults apply. Merely reading must not create the key, show a message
  // or leave a key open.
  Start();
  EXPECT_EQ(dialog->checkPeriodNumText, "12");
  EXPECT_EQ(dialog->accelerateNText, "7");
  EXPECT_EQ(NetworkAtListLoad(), 0);
  EXPECT_FALSE(dialog->runOtherApp);
  EXPECT_FALSE(registry.KeyExists(kKey));
  EXPECT_TRUE(backend.messageBoxes.empty());
  EXPECT_EQ(registry.open_keys(), 0u);
}

// The first save writes exactly these three values in this order. Network is not among them.
TEST_F(ShellPreferencesTest, OneSaveOnACleanAccountWritesExactlyThreeValues) {
  Start();
  dialog->SavePreferences();
  const platform::HiveKey* key = registry.Key(kKey);
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->values.size(), 3u);
  EXPECT_EQ(key->values[0].first, "CheckPeriodNum");
  EXPECT_EQ(key->values[1].first, "CheckPeriodCombo");
  EXPECT_EQ(key->values[2].first, "AccelerateN");
  EXPECT_EQ(Stored("CheckPeriodNum"), 12u);
  EXPECT_EQ(Stored("CheckPeriodCombo"), 0u);
  EXPECT_EQ(Stored("AccelerateN"), 7u);
  EXPECT_EQ(registry.open_keys(), 0u);
}

// Stored numbers are loaded into the texts and written back unchanged by every save.
// CheckPeriodCombo is saved as 0 whatever was stored, and Network is left as it was.
TEST_F(ShellPreferencesTest, StoredValuesSurviveSavesAndComboBecomesZero) {
  registry.PutDword(kKey, "CheckPeriodNum", 30);
  registry.PutDword(kKey, "AccelerateN", 2);
  registry.PutDword(kKey, "CheckPeriodCombo", 3);
  registry.PutDword(kKey, "Network", 4);
  Start();
  for (int i = 0; i < 3; ++i) dialog->SavePreferences();
  EXPECT_EQ(Stored("CheckPeriodNum"), 30u);
  EXPECT_EQ(Stored("AccelerateN"), 2u);
  EXPECT_EQ(Stored("CheckPeriodCombo"), 0u);
  EXPECT_EQ(Stored("Network"), 4u) << "saves never touch the interface";
}

// Every 32-bit pattern goes back as it came, through its "%d" text.
TEST_F(ShellPreferencesTest, AnyThirtyTwoBitValueRoundTrips) {
  // Each pass builds a fresh dialog so the values are loaded again. The last pass, 0xFFFFFFFE,
  // shows as "-2" because the text is the signed %d form.
  for (std::uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
    registry.PutDword(kKey, "CheckPeriodNum", v);
    registry.PutDword(kKey, "AccelerateN", v);
    dialog.reset();
    Start();
    dialog->SavePreferences();
    EXPECT_EQ(Stored("CheckPeriodNum"), v);
    EXPECT_EQ(Stored("AccelerateN"), v);
  }
  EXPECT_EQ(dialog->checkPeriodNumText, "-2");
}

// Leading blanks and one sign are accepted, and parsing stops at the first non-digit. Text without
// a leading number gives 0, and a negative number is stored as its two's-complement pattern (-3 as
// 0xFFFFFFFD). Text out of range saturates at 0x7FFFFFFF or 0x80000000.
TEST_F(ShellPreferencesTest, TextToNumberRules) {
  const struct {
    const char* text;
    std::uint32_t stored;
  } cases[] = {
      {"  42", 42},     {"-1", 0xFFFFFFFF}, {"+9", 9},           {"17abc", 17},
      {"abc", 0},       {"", 0},            {"\t-3x", 0xFFFFFFFD}, {"- 5", 0},
      {"99999999999", 0x7FFFFFFF},           {"-99999999999", 0x80000000},
  };
  // One dialog serves all cases, since each save overwrites the same value.
  Start();
  for (const auto& c : cases) {
    dialog->checkPeriodNumText = c.text;
    dialog->SavePreferences();
    EXPECT_EQ(Stored("CheckPeriodNum"), c.stored) << '"' << c.text << '"';
  }
}

// A value that is not a 4-byte DWORD is not a number: its default applies.
TEST_F(ShellPreferencesTest, ValuesOfTheWrongTypeOrSizeTakeTheirDefaults) {
  // In turn these are a string, a 2-byte DWORD, an 8-byte DWORD, a 4-byte binary and an empty
  // DWORD.
  const RegValue odd[] = {
      {RegType::kString, platform::StringBytes("30")},
      {RegType::kDword, {std::byte{30}, std::byte{0}}},
      {RegType::kDword, std::vector<std::byte>(8, std::byte{1})},
      {RegType::kBinary, platform::DwordBytes(30)},
      {RegType::kDword, {}},
  };
  for (const RegValue& value : odd) {
    // All four names get the same bad value, so every default is checked in one pass. The dialog
    // and the recorded launches are reset each time.
    for (const char* name : {"CheckPeriodNum", "AccelerateN", "Network", "RunOtherApp"}) registry.Put(kKey, name, value);
    dialog.reset();
    shell.calls.clear();
    Start();
    EXPECT_EQ(dialog->checkPeriodNumText, "12");
    EXPECT_EQ(dialog->accelerateNText, "7");
    EXPECT_EQ(NetworkAtListLoad(), 0);
    EXPECT_FALSE(dialog->runOtherApp);
  }
}

// Any non-zero value enables the client, while an absent value or 0 leaves it off. The install
// path is present, so an enabled flag leads to exactly one client launch.
TEST_F(ShellPreferencesTest, RunOtherAppCountsWhenNonZero) {
  const struct {
    std::optional<std::uint32_t> stored;
    bool set;
  } cases[] = {{std::nullopt, false}, {0u, false}, {1u, true}, {5u, true}, {0xFFFFFFFFu, true}};
  for (const auto& c : cases) {
    // The hive is reset per case so the RunOtherApp of an earlier case cannot carry over.
    registry.hive() = platform::Hive{};
    if (c.stored) registry.PutDword(kKey, "RunOtherApp", *c.stored);
    registry.PutString(kClientKey, "Install Path", "/opt/Quorvel");
    dialog.reset();
    shell.calls.clear();
    Start();
    EXPECT_EQ(dialog->runOtherApp, c.set);
    EXPECT_EQ(ClientCalls().size(), c.set ? 1u : 0u);
  }
}

// WriteNetworkPreference writes Network alone, so on a clean account it is the key's single value.
TEST_F(ShellPreferencesTest, NetworkIsWrittenWhenTheSelectionChanges) {
  Start();
  dialog->networkIndex = 3;
  dialog->WriteNetworkPreference();
  EXPECT_EQ(Stored("Network"), 3u);
  ASSERT_NE(registry.Key(kKey), nullptr);
  EXPECT_EQ(registry.Key(kKey)->values.size(), 1u) << "only the interface, not the periodic values";
  // Handed to the interface list at the next start, also beyond its end.
  for (int stored : {3, 57}) {
    dialog.reset();
    registry.PutDword(kKey, "Network", static_cast<std::uint32_t>(stored));
    // The stored index reaches the list-loading step as it is, even 57, which is past any
    // interface.
    Start();
    EXPECT_EQ(NetworkAtListLoad(), stored);
  }
}

// When the key cannot be created, both writes do nothing and show nothing, and the texts and index
// in memory are kept. Once creation works again, the next save writes the kept "30".
TEST_F(ShellPreferencesTest, KeyThatCannotBeCreatedWritesNothingAndSaysNothing) {
  Start();
  registry.fail_create = platform::kRegAccessDenied;
  dialog->checkPeriodNumText = "30";
  dialog->SavePreferences();
  dialog->networkIndex = 2;
  dialog->WriteNetworkPreference();
  EXPECT_FALSE(registry.KeyExists(kKey));
  EXPECT_EQ(dialog->checkPeriodNumText, "30");
  EXPECT_EQ(dialog->networkIndex, 2);
  // The next save tries again.
  registry.fail_create = platform::kRegSuccess;
  dialog->SavePreferences();
  EXPECT_EQ(Stored("CheckPeriodNum"), 30u);
  EXPECT_TRUE(backend.messageBoxes.empty());
}

// ---- start with the session ----

TEST_F(ShellPreferencesTest, RunAtStartupStoresTheShortcutInTheCurrentFolder) {
  Start();
  EXPECT_FALSE(RunAtStartupChecked());
  // The first toggle stores the quoted shortcut path in the working folder, then " -tray" and a
  // terminating zero. The second toggle removes the value.
  Command(res::kCmdRunAtStartup);
  const std::string folder = std::filesystem::current_path().string();
  EXPECT_EQ(RunValue(), "\"" + folder + "/Brivanta.lnk\" -tray" + std::string(1, '\0'));
  EXPECT_TRUE(RunAtStartupChecked());
  Command(res::kCmdRunAtStartup);
  EXPECT_EQ(RunValue(), std::nullopt);
  EXPECT_FALSE(RunAtStartupChecked());
}

// The check mark follows only whether the named value exists, whatever its type or text.
// runAtStartup agrees with it, and toggling while an entry exists removes that entry.
TEST_F(ShellPreferencesTest, CheckMarkFollowsTheEntryWhateverItsContentAndWhoeverWroteIt) {
  Start();
  registry.PutDword(platform::kRunKey, res::kProductName, 1);  // not even a text
  EXPECT_TRUE(RunAtStartupChecked());
  EXPECT_TRUE(dialog->runAtStartup);
  Command(res::kCmdRunAtStartup);
  EXPECT_EQ(RunValue(), std::nullopt);
  registry.PutString(platform::kRunKey, res::kProductName, "by hand");
  EXPECT_TRUE(RunAtStartupChecked());
  registry.hive().Find(platform::kRunKey)->Erase(res::kProductName);
  EXPECT_FALSE(RunAtStartupChecked());
}

// Without the run key, the command neither creates it nor marks the item.
TEST_F(ShellPreferencesTest, MissingStartUpKeyChangesNothing) {
  Start();
  registry.hive() = platform::Hive{};
  EXPECT_FALSE(RunAtStartupChecked());
  Command(res::kCmdRunAtStartup);
  EXPECT_FALSE(registry.KeyExists(platform::kRunKey));
  EXPECT_FALSE(RunAtStartupChecked());
}

// The folder and the joined path had 256 bytes each: when they do not fit,
// nothing is stored rather than a cut path.
TEST_F(ShellPreferencesTest, FolderTooLongForTheShortcutStoresNothing) {
  // The working folder is restored after each case and the temporary tree is removed at the end,
  // so later tests run where they started.
  const std::filesystem::path saved = std::filesystem::current_path();
  char tmpl[] = "/tmp/brv-longcwd-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path base = tmpl;
  // 23 bytes of base; the joined path adds "/Brivanta.lnk" (13) and a zero.
  const std::size_t fits = 255 - 13;  // longest folder whose shortcut path fits
  const struct {
    std::size_t folder_length;
    bool stored;
  } cases[] = {{fits, true}, {fits + 1, false}, {300, false}};
  Start();
  for (const auto& c : cases) {
    std::filesystem::path dir = base;
    // Grows the path by components of at most 100 'd's, each costing one byte for its separator.
    // For 242: 23 → 124 → 225 → 242. A room of 0 would append an empty component, so 1 is used
    // instead.
    while (dir.string().size() < c.folder_length) {
      const std::size_t room = c.folder_length - dir.string().size() - 1;
      dir /= std::string(std::min<std::size_t>(room == 0 ? 1 : room, 100), 'd');
    }
    ASSERT_EQ(dir.string().size(), c.folder_length);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    // Cleared so that each command takes the adding path.
    dialog->runAtStartup = false;
    Command(res::kCmdRunAtStartup);
    std::filesystem::current_path(saved);
    EXPECT_EQ(RunValue().has_value(), c.stored) << c.folder_length;
    if (c.stored) {
      EXPECT_EQ(RunValue(), "\"" + dir.string() + "/Brivanta.lnk\" -tray" + std::string(1, '\0'));
    }
    // Removes any stored entry so the next case starts unchecked.
    registry.hive().Find(platform::kRunKey)->Erase(res::kProductName);
  }
  std::filesystem::remove_all(base);
}

// ---- client, updater, pages ----

TEST_F(ShellPreferencesTest, UpdaterStartsAtEveryStartWithFiveQuotedArguments) {
  // The updater is launched once at start, shown normally, with five quoted arguments. Without
  // RunOtherApp it is the only launch.
  Start();
  ASSERT_FALSE(shell.calls.empty());
  EXPECT_EQ(shell.calls[0],
            (Call{"open", "UpdateApp.exe",
                  std::string("\"Brivanta\" \"7\" \"3.7.0\" \"") + res::kUpdateDomain + "\" \"false\"", "",
                  ShowCommand::kShowNormal}));
  EXPECT_EQ(shell.calls.size(), 1u) << "no client without RunOtherApp";
}

// A failed updater launch is still recorded once and shows no message.
TEST_F(ShellPreferencesTest, UpdaterThatCannotStartIsNotReported) {
  shell.result = platform::kShellFileNotFound;
  Start();
  EXPECT_EQ(shell.calls.size(), 1u);
  EXPECT_TRUE(backend.messageBoxes.empty());
}

// A missing key gives only the not-installed message, and a key without Install Path gives
// nothing. Results 2 and 32 fail with the stop message, while 42 succeeds. A trailing separator
// gets doubled, a 256-byte value without a zero is used whole, and the 256-character string of 'b'
// gives no launch and no message.
TEST_F(ShellPreferencesTest, ClientMessages) {
  const std::string notInstalled = "Quorvel is not installed on your PC!\nPlease install it first to use this option.";
  const struct {
    const char* what;
    bool key;
    std::optional<RegValue> path;
    std::intptr_t result;
    std::optional<std::string> started;  // the program asked for
    std::optional<std::string> message;
  } cases[] = {
      {"no key", false, std::nullopt, 42, std::nullopt, notInstalled},
      {"no Install Path", true, std::nullopt, 42, std::nullopt, std::nullopt},
      {"started", true, RegValue{RegType::kString, platform::StringBytes("/opt/Quorvel")}, 42,
       "/opt/Quorvel/Quorvel.exe", std::nullopt},
      {"not there", true, RegValue{RegType::kString, platform::StringBytes("/apps/Quorvel")}, 2,
       "/apps/Quorvel/Quorvel.exe", "THERE IS NO Quorvel installed IN\n[/apps/Quorvel/Quorvel.exe]."},
      {"result 32 is a failure", true, RegValue{RegType::kString, platform::StringBytes("/q")}, 32, "/q/Quorvel.exe",
       "THERE IS NO Quorvel installed IN\n[/q/Quorvel.exe]."},
      {"folder ending in a separator", true, RegValue{RegType::kString, platform::StringBytes("/q/")}, 42,
       "/q//Quorvel.exe", std::nullopt},
      {"256 bytes without a zero", true, RegValue{RegType::kString, std::vector<std::byte>(256, std::byte{'a'})}, 42,
       std::string(256, 'a') + "/Quorvel.exe", std::nullopt},
      {"longer than the buffer", true, RegValue{RegType::kString, platform::StringBytes(std::string(256, 'b'))}, 42,
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    registry.hive() = platform::Hive{};
    registry.PutDword(kKey, "RunOtherApp", 1);
    if (c.key) registry.hive().Ensure(kClientKey);
    if (c.path) registry.Put(kClientKey, "Install Path", *c.path);
    shell.calls.clear();
    // The updater always answers 42, so only the client's launch takes the case's result.
    shell.answer = [&](const Call& call) { return call.file == "UpdateApp.exe" ? 42 : c.result; };
    backend.messageBoxes.clear();
    dialog.reset();
    Start();
    const std::vector<Call> client = ClientCalls();
    if (c.started) {
      ASSERT_EQ(client.size(), 1u) << c.what;
      EXPECT_EQ(client[0], (Call{"", *c.started, "", "", ShowCommand::kShow})) << c.what;
    } else {
      EXPECT_TRUE(client.empty()) << c.what;
    }
    if (c.message) {
      ASSERT_EQ(backend.messageBoxes.size(), 1u) << c.what;
      EXPECT_EQ(backend.messageBoxes[0].text, *c.message) << c.what;
      EXPECT_EQ(backend.messageBoxes[0].icon, platform::ui::MessageBoxIcon::Stop) << c.what;
    } else {
      EXPECT_TRUE(backend.messageBoxes.empty()) << c.what;
    }
    // Every path, failures included, must close the keys it opened.
    EXPECT_EQ(registry.open_keys(), 0u) << c.what;
  }
}

// Failing launches stay silent while the client is not requested.
TEST_F(ShellPreferencesTest, WithoutRunOtherAppNoClientMessageEverAppears) {
  shell.result = platform::kShellFileNotFound;  // nothing can be started
  Start();
  EXPECT_TRUE(backend.messageBoxes.empty());
  EXPECT_TRUE(ClientCalls().empty());
}

// Each page command launches its own URL with the open verb, and all URLs are distinct and share
// one default prefix. OpenWebPage given a command that is not a page launches nothing.
TEST_F(ShellPreferencesTest, EachPageCommandOpensItsPage) {
  Start();
  for (const res::WebPage& page : res::kWebPages) {
    shell.calls.clear();
    Command(page.command);
    ASSERT_EQ(shell.calls.size(), 1u) << page.command;
    EXPECT_EQ(shell.calls[0], (Call{"open", page.url, "", "", ShowCommand::kShowNormal}));
  }
  // Every page on the reserved example domain by default, each different.
  std::set<std::string> urls;
  for (const res::WebPage& page : res::kWebPages) {
    EXPECT_TRUE(std::string(page.url).starts_with("https://www.brivanta.example/")) << page.url;
    urls.insert(page.url);
  }
  EXPECT_EQ(urls.size(), std::size(res::kWebPages));
  shell.calls.clear();
  dialog->OpenWebPage(res::kCmdAbout);
  EXPECT_TRUE(shell.calls.empty());
}

}  // namespace
