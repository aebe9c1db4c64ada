// The Win32 OS services against the real system (run under Wine in CI):
// the registry, the start-up entry, the settings file through the profile
// functions, the IP Helper tables, the receive-all socket, the shell and
// COM components. The window runs on the headless UI backend.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "acceleration/AccelerationPeriods.h"
#include "platform/dispatch.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/skin.h"
#include "platform/win32/win32_services.h"
#include "platform/win32/win32_text.h"
#include "settings/Settings.h"
#include "unit/app/dialog_fixture.h"

#include <winsock2.h>
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using platform::win32::Narrow;
using platform::win32::Widen;

// Key the window keeps its preferences under; RealRegistryWindowTest deletes it whole before each
// test, so every Start begins with nothing stored.
constexpr const wchar_t* kPreferencesKey = L"SOFTWARE\\Brivanta";
// Throwaway key that RegistryTest deletes before and after each test; every RegKey path in those
// tests lies beneath it.
constexpr const wchar_t* kScratchKey = L"SOFTWARE\\BrivantaBackendTest";

// What the registry holds, read with the system's own call.
struct RawValue {
  // The REG_* type code the system reports for the value.
  DWORD type = 0;
  // The stored bytes, trimmed to the size the second read reports.
  std::vector<BYTE> data;
};
// Uses the system's two-call pattern: the first call passes no buffer and only learns the size,
// and the second fills a buffer of that size. RRF_RT_ANY accepts every type, and RRF_NOEXPAND
// returns expandable strings as stored. A missing key or value, or a failure of either call, gives
// nullopt.
std::optional<RawValue> ReadRaw(const wchar_t* key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  RawValue v{type, std::vector<BYTE>(size)};
  if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, v.data.data(), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The second call may report fewer bytes than the first asked for, so the vector is cut to what
  // was really written.
  v.data.resize(size);
  return v;
}
// Only a REG_DWORD of exactly four bytes counts. Any other type or size gives nullopt, so a
// comparison with a number fails on a wrong type instead of reading stray bytes.
std::optional<std::uint32_t> RawDword(const wchar_t* key, const wchar_t* name) {
  auto v = ReadRaw(key, name);
  if (!v || v->type != REG_DWORD || v->data.size() != 4) return std::nullopt;
  std::uint32_t n = 0;
  // memcpy avoids assuming the vector's bytes are aligned for a uint32_t.
  std::memcpy(&n, v->data.data(), 4);
  return n;
}
// A REG_SZ as text, with its terminating zero checked and dropped.
std::optional<std::wstring> RawString(const wchar_t* key, const wchar_t* name) {
  auto v = ReadRaw(key, name);
  // The size must be a whole number of UTF-16 units and hold at least the terminator. For example,
  // "ab" stored with its zero is 6 bytes, giving 3 units whose last is zero.
  if (!v || v->type != REG_SZ || v->data.size() < 2 || v->data.size() % 2 != 0) return std::nullopt;
  std::wstring text(reinterpret_cast<const wchar_t*>(v->data.data()), v->data.size() / 2);
  // Text stored without its terminating zero is rejected, so the tests prove the writer stores it.
  if (text.back() != L'\0') return std::nullopt;
  text.pop_back();
  return text;
}

// Reads in binary mode so "\r\n" stays two bytes. A missing file leaves the stream failed and
// yields an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the registry ----------------------------------------------------------

class RegistryTest : public ::testing::Test {
 protected:
  // Deleting the tree on both construction and destruction keeps a key left by an aborted run from
  // leaking into the next test. The result is ignored because a missing key is the normal case.
  RegistryTest() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey); }
  ~RegistryTest() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey); }
  // Declared before slot, so the registry is built before the slot that refers to it and destroyed
  // after it.
  std::unique_ptr<platform::Registry> registry = platform::win32::MakeWin32Registry();
  platform::ScopedService<platform::Registry> slot{*registry};
};

TEST_F(RegistryTest, ValuesRoundTripAndTextIsStoredAsUtf16) {
  struct Case {
    const char* name;
    platform::RegType type;
    std::vector<std::byte> data;
  };
  // Copies the characters without any terminator. This is used for the binary case, where the
  // length argument to std::string keeps bytes that a plain literal constructor would stop at.
  auto bytes = [](std::string_view s) {
    std::vector<std::byte> b(s.size());
    std::memcpy(b.data(), s.data(), s.size());
    return b;
  };
  // Covers a DWORD with every bit set, a quoted path with an argument, non-ASCII in both name and
  // value, zero-length text and binary data.
  const std::vector<Case> cases = {
      {"Dword", platform::RegType::kDword, platform::DwordBytes(0xFFFFFFFFu)},
      {"Ascii", platform::RegType::kString, platform::StringBytes("\"C:\\Tools\\Brivanta.lnk\" -tray")},
      {"Zoë 東京", platform::RegType::kString, platform::StringBytes("C:\\Users\\zoë\\東京")},
      {"Empty", platform::RegType::kString, platform::StringBytes("")},
      {"Binary", platform::RegType::kBinary, bytes(std::string("\0\1\2\xff", 4))},
  };
  platform::RegKey key;
  // Creates the subkey and its missing parent; both lie under kScratchKey, which the fixture
  // removes.
  ASSERT_EQ(key.Create("SOFTWARE\\BrivantaBackendTest\\Sub"), platform::kRegSuccess);
  for (const Case& c : cases) {
    ASSERT_EQ(key.Set(c.name, c.type, c.data), platform::kRegSuccess) << c.name;
    platform::RegValue back;
    // Reads back through the registry service rather than through key, so each case crosses both
    // the write path and the read path.
    ASSERT_EQ(registry->ReadValue(1, c.name, &back), platform::kRegSuccess) << c.name;
    EXPECT_EQ(back.type, c.type) << c.name;
    EXPECT_EQ(back.data, c.data) << c.name;
  }
  // Other programs see the text as the system's UTF-16 text.
  EXPECT_EQ(RawString(L"SOFTWARE\\BrivantaBackendTest\\Sub", L"Zo\u00eb \u6771\u4eac"),
            std::wstring(L"C:\\Users\\zo\u00eb\\\u6771\u4eac"));
  // Checks from outside that the value is a real four-byte REG_DWORD, not text or binary data
  // holding the number.
  EXPECT_EQ(RawDword(L"SOFTWARE\\BrivantaBackendTest\\Sub", L"Dword"), 0xFFFFFFFFu);
}

TEST_F(RegistryTest, ResultCodesAreTheSystemsOwn) {
  platform::RegKey missing;
  // Opening a key that does not exist reports not-found and creates nothing.
  EXPECT_EQ(missing.Open("SOFTWARE\\BrivantaBackendTest\\Nowhere", platform::RegAccess::kRead),
            platform::kRegNotFound);
  platform::RegKey key;
  ASSERT_EQ(key.Create("SOFTWARE\\BrivantaBackendTest"), platform::kRegSuccess);
  // With null type, data and size pointers, Query only asks whether the value exists.
  EXPECT_EQ(key.Query("absent", nullptr, nullptr, nullptr), platform::kRegNotFound);
  ASSERT_EQ(key.SetString("s", "twelve"), platform::kRegSuccess);
  // Four bytes is too small for "twelve", so the query must report more-data and give the needed
  // size.
  std::array<std::byte, 4> small{};
  std::uint32_t size = small.size();
  platform::RegType type{};
  EXPECT_EQ(key.Query("s", &type, small.data(), &size), platform::kRegMoreData);
  // Six letters plus the zero make 7; the stored UTF-16 form would take 14 bytes.
  EXPECT_EQ(size, 7u);  // the UTF-8 text with its zero, not the stored UTF-16 size
  EXPECT_EQ(key.Delete("s"), platform::kRegSuccess);
  // Deleting twice is not treated as success: the second call reports the value gone.
  EXPECT_EQ(key.Delete("s"), platform::kRegNotFound);
  platform::RegKey readOnly;
  // Query-only access still opens the key successfully; it is the write that the system refuses
  // with access denied.
  ASSERT_EQ(readOnly.Open("SOFTWARE\\BrivantaBackendTest", platform::RegAccess::kQueryValue), platform::kRegSuccess);
  EXPECT_EQ(readOnly.SetDword("n", 1), platform::kRegAccessDenied);
}

// ---- the window's preferences and start-up entry on the real registry ------

class RealRegistryWindowTest : public DialogFixture {
 protected:
  // Removes both the stored preferences and the start-up value so Start sees neither. It also
  // gives the fake IP helper two interfaces, the second without the extra argument.
  RealRegistryWindowTest() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kPreferencesKey);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"Brivanta");
    ipHelper.Add("Software Loopback Interface 1", 10'000'000);
    ipHelper.Add("Ethernet Adapter");
  }
  // Same member order as RegistryTest: the slot is destroyed before the registry it refers to.
  std::unique_ptr<platform::Registry> registry = platform::win32::MakeWin32Registry();
  platform::ScopedService<platform::Registry> slot{*registry};
};

// After a start with nothing stored, saving writes the three values 12, 0 and 7 as DWORDs. The
// test then writes AccelerateN directly and checks that a fresh dialog shows it.
TEST_F(RealRegistryWindowTest, PreferencesAreThreeDwordsUnderTheProductKey) {
  Start();
  dialog->SavePreferences();
  EXPECT_EQ(RawDword(kPreferencesKey, L"CheckPeriodNum"), 12u);
  EXPECT_EQ(RawDword(kPreferencesKey, L"CheckPeriodCombo"), 0u);
  EXPECT_EQ(RawDword(kPreferencesKey, L"AccelerateN"), 7u);
  // A second start reads back what the first one stored.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kPreferencesKey, L"AccelerateN", REG_DWORD,
                              std::array<BYTE, 4>{9, 0, 0, 0}.data(), 4),
            ERROR_SUCCESS);
  // Destroying the first dialog makes the second Start build a new one, which reads the registry
  // again instead of keeping its old state.
  dialog.reset();
  Start();
  EXPECT_EQ(dialog->accelerateNText, "9");
  // Reading back the stored values raised no message box.
  EXPECT_TRUE(backend.messageBoxes.empty());
}

TEST_F(RealRegistryWindowTest, RunAtStartupStoresTheShortcutBesideTheWorkingFolderWithBackslashes) {
  HKEY run = nullptr;
  // Makes sure the Run key exists before the command writes into it. The handle is closed at once
  // because only the key's existence matters.
  ASSERT_EQ(::RegCreateKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", &run),
            ERROR_SUCCESS);
  ::RegCloseKey(run);
  Start();
  // Unchecked because the fixture deleted the start-up value.
  EXPECT_FALSE(RunAtStartupChecked());
  Command(res::kCmdRunAtStartup);
  // The expected value is built from the current directory, widened to compare with the stored
  // UTF-16 text. An empty folder would make the check prove nothing about where the shortcut
  // lives.
  const std::wstring folder = Widen(platform::CurrentDirectory());
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(RawString(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"Brivanta"),
            L"\"" + folder + L"\\Brivanta.lnk\" -tray");
  EXPECT_TRUE(RunAtStartupChecked());
  // The second command removes the value entirely rather than storing empty text, so the raw read
  // finds nothing.
  Command(res::kCmdRunAtStartup);
  EXPECT_EQ(ReadRaw(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"Brivanta"), std::nullopt);
  EXPECT_FALSE(RunAtStartupChecked());
}

// ---- the settings file through the profile functions ------------------------

class SettingsFileTest : public ::testing::Test {
 protected:
  // A directory per process under the temp path keeps parallel runs apart. The non-ASCII letter in
  // its name forces the path through Narrow, Widen and the profile functions to survive non-ASCII
  // text. The result of GetTempPathW is not checked.
  SettingsFileTest() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    dir = fs::path(temp) / (L"brv-settings-zo\u00eb-" + std::to_wstring(::GetCurrentProcessId()));
    fs::create_directories(dir);
  }
  // Gives the owner write permission back first, since the read-only test may leave the file
  // marked. The error_code overloads keep cleanup from throwing in a destructor.
  ~SettingsFileTest() override {
    std::error_code ec;
    fs::permissions(dir / "Brivanta.ini", fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // The executable need not exist; CSettings takes its path as a narrow string and places the ini
  // file beside it.
  std::string Exe() const { return Narrow((dir / L"Brivanta.exe").wstring()); }
  fs::path Ini() const { return dir / L"Brivanta.ini"; }
  fs::path dir;
};

// The braces end the CSettings object at once, and the file read afterwards must hold every key.
TEST_F(SettingsFileTest, ExitWritesEveryKeyNextToTheExecutableInOrder) {
  { CSettings settings(Exe()); }
  const std::string text = ReadFile(Ini());
  // The order of the sections and of their keys is the table's.
  const std::vector<std::string> expected = {
      "[main]",     "alwaysontop=0", "nsresolve=0",   "portresolve=0", "idleseconds=10", "[filters]",
      "filtertcp=0", "filterudp=0",  "filtericmp=0",  "[mainwindow]",  "status=-1",      "top=-1",
      "bottom=-1",  "left=-1",       "right=-1",      "[list]",        "srcaddr=120",    "destaddr=120",
      "srcport=80", "destport=80",   "proto=50",      "traffic=100",   "bs=80",          "abs=80",
      "[log]",      "uselogfile=0",  "autodelete=0",  "mbdelete=1",    "logtype=0",      "logfile="};
  // Each search starts where the last match ended, so the lines must appear in this order, not
  // just somewhere. Requiring "\r\n" after each line checks the line endings and stops a key
  // matching a longer value.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::size_t found = text.find(line + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << line << " after byte " << at << " in\n" << text;
    at = found + line.size();
  }
}

// The hand-written file holds a comment, an unknown key, an unknown section and two out-of-range
// values: mbdelete=1000 and logtype=7.
TEST_F(SettingsFileTest, OtherLinesSurviveAndEditedValuesAreNormalised) {
  {
    std::ofstream out(Ini(), std::ios::binary);
    out << "; written by hand\r\n[main]\r\nalwaysontop=1\r\ntheme=dark\r\n[plugins]\r\na=1\r\n"
           "[log]\r\nmbdelete=1000\r\nlogtype=7\r\nlogfile=C:\\logs\\net.log\r\n";
  }
  {
    CSettings settings(Exe());
    EXPECT_EQ(settings.alwaysOnTop, 1);
    EXPECT_EQ(settings.logFile, "C:\\logs\\net.log");
  }
  const std::string text = ReadFile(Ini());
  // Unknown lines survive, while the out-of-range values come back rewritten. Including "\r\n" in
  // "mbdelete=1\r\n" stops it matching the original "mbdelete=1000".
  for (const char* kept : {"; written by hand", "alwaysontop=1", "theme=dark", "[plugins]", "a=1",
                           "mbdelete=1\r\n", "logtype=0", "logfile=C:\\logs\\net.log"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
  }
}

TEST_F(SettingsFileTest, ReadOnlyFileIsReadAndLeftAsItWas) {
  const std::string before = "[main]\r\nidleseconds=12\r\n";
  { std::ofstream(Ini(), std::ios::binary) << before; }
  ::SetFileAttributesW(Ini().c_str(), FILE_ATTRIBUTE_READONLY);
  {
    CSettings settings(Exe());
    // idleseconds=12 is read as 12 × 1000 = 12000 milliseconds.
    EXPECT_EQ(settings.idleMilliseconds, 12000u);
  }
  ::SetFileAttributesW(Ini().c_str(), FILE_ATTRIBUTE_NORMAL);
  // Byte-for-byte equality shows that the save when the object ended left the read-only file
  // untouched.
  EXPECT_EQ(ReadFile(Ini()), before);
}

TEST(ModulePath, IsTheRunningExecutableWithBackslashes) {
  const std::string exe = platform::ModuleFileName();
  EXPECT_TRUE(exe.ends_with("\\win32_services_test.exe")) << exe;
  EXPECT_EQ(platform::PathSeparator(), '\\');
  // The default ini path replaces the last four characters of the module path, so
  // "…\win32_services_test.exe" becomes "…\win32_services_test.ini".
  EXPECT_EQ(CIniFile().iniPath, exe.substr(0, exe.size() - 4) + ".ini");
}

// ---- the IP Helper ------------------------------------------------------------

TEST(IpHelperTest, TablesOfTheMachineAgree) {
  std::unique_ptr<platform::IpHelper> helper = platform::win32::MakeWin32IpHelper();
  ASSERT_NE(helper, nullptr);
  std::vector<platform::IfRow> table;
  ASSERT_TRUE(helper->GetIfTable(table));
  ASSERT_FALSE(table.empty());
  // Strictly increasing indexes mean the table comes sorted and holds no duplicates.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].index, table[i].index);
  bool loopbackSeen = false;
  for (const platform::IfRow& row : table) {
    EXPECT_FALSE(row.description.empty()) << row.index;
    loopbackSeen = loopbackSeen || row.description.find("Loopback") != std::string::npos;
    platform::IfRow entry;
    ASSERT_TRUE(helper->GetIfEntry(row.index, entry)) << row.index;
    EXPECT_EQ(entry.description, row.description);
    // Counters can only grow between reading the table and reading the single entry, hence
    // greater-or-equal rather than equal.
    EXPECT_GE(entry.inOctets, row.inOctets);
    platform::IfRow counters;
    ASSERT_TRUE(helper->GetIfCounters(row.index, counters));
    // The counters call leaves speed at zero, unlike the table and entry calls.
    EXPECT_EQ(counters.speed, 0u);
  }
  EXPECT_TRUE(loopbackSeen);
  platform::IfRow none;
  // An index that matches no interface makes the entry call fail rather than return an empty row.
  EXPECT_FALSE(helper->GetIfEntry(0xFFFFFF, none));

  std::vector<platform::IpAddrRow> addresses;
  ASSERT_TRUE(helper->GetIpAddrTable(addresses));
  bool loopbackAddress = false;
  for (const platform::IpAddrRow& a : addresses) {
    bool known = false;
    // Every address must belong to an interface listed in the table.
    for (const platform::IfRow& row : table) known = known || row.index == a.index;
    EXPECT_TRUE(known) << "address on interface " << a.index;
    // Addresses are compared in network byte order, hence htonl.
    loopbackAddress = loopbackAddress || a.addr == htonl(INADDR_LOOPBACK);
  }
  EXPECT_TRUE(loopbackAddress);
}

TEST(IpHelperTest, LibraryThatCannotBeFoundGivesNoService) {
  EXPECT_EQ(platform::win32::MakeWin32IpHelper(L"Iphlpapi-missing.dll"), nullptr);
  // A library without the two functions counts as missing too.
  EXPECT_EQ(platform::win32::MakeWin32IpHelper(L"version.dll"), nullptr);
}

// No setup of its own: the IP helper the fixture provides is replaced inside the test.
class MissingIpHelperWindowTest : public DialogFixture {};

TEST_F(MissingIpHelperWindowTest, WindowSaysSoAndEnds) {
  std::unique_ptr<platform::IpHelper> missing = platform::win32::MakeWin32IpHelper(L"Iphlpapi-missing.dll");
  // missing is null here, so the window starts with no IP helper installed.
  platform::Install(missing.get());  // none: the fixture's slot restores its own afterwards
  Start();
  ASSERT_EQ(backend.messageBoxes.size(), 1u);
  EXPECT_EQ(backend.messageBoxes[0].text, "Error loading Iphlpapi.dll");
  EXPECT_TRUE(dialog->Ended());
  EXPECT_EQ(dialog->Result(), platform::kIdOk);
}

// ---- the receive-all socket ----------------------------------------------------

TEST(RawSocketTest, WakeEndsAWaitingReceiveAndBadAddressesAreRefused) {
  // Filled when creation fails and printed by the assertion below.
  std::error_code error;
  std::unique_ptr<platform::RawSocket> socket = platform::win32::MakeWin32RawSocketFactory()->Create(error);
  // Wine has no raw socket of the IP protocol itself (10043): the same
  // socket over ICMP shows the waiting and the waking there.
  if (!socket) socket = platform::win32::MakeWin32RawSocket(IPPROTO_ICMP, error);
  ASSERT_NE(socket, nullptr) << error.value();
  // Bind returns true when it refuses, so an unparsable address is refused and the loopback
  // address is accepted.
  EXPECT_TRUE(socket->Bind("not an address"));
  ASSERT_FALSE(socket->Bind("127.0.0.1")) << "binding the loopback address";
  socket->ReceiveAll();  // refused by Wine (10045); the wait below holds either way
  // Loops past any packets that arrive until Receive returns something else, then hands that
  // result back through the future.
  auto receiving = std::async(std::launch::async, [&] {
    std::array<std::byte, 2048> buffer;
    std::size_t length = 0;
    platform::ReceiveResult r;
    do r = socket->Receive(buffer, length);
    while (r == platform::ReceiveResult::kPacket);
    return r;
  });
  // The pause lets the thread enter its blocking wait, so Wake is tested against a receive already
  // waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  socket->Wake();
  // The bound turns a wake that never arrives into a failure instead of a test that runs forever.
  ASSERT_EQ(receiving.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(receiving.get(), platform::ReceiveResult::kWoken);
}

// The program's capture sockets; where the system has no raw socket of the
// IP protocol (Wine), the same socket over ICMP, so that binding, the
// refused receive-all, the worker's wait and the wake at switch-off still
// run on a real socket.
class RealCapture : public platform::RawSocketFactory {
 public:
  // Tries the program's own factory first and falls back to ICMP. Only sockets actually made are
  // counted.
  std::unique_ptr<platform::RawSocket> Create(std::error_code& error) override {
    auto socket = platform::win32::MakeWin32RawSocketFactory()->Create(error);
    if (!socket) socket = platform::win32::MakeWin32RawSocket(IPPROTO_ICMP, error);
    if (socket) ++created;
    return socket;
  }
  // Count of sockets created, read by the tests to see one socket per period of the mode.
  int created = 0;
};

class CaptureWindowTest : public DialogFixture {
 protected:
  // Gives the fake helper a loopback interface with the loopback address, for the capture socket
  // to bind to.
  CaptureWindowTest() {
    const std::uint32_t loopback = ipHelper.Add("Software Loopback Interface 1", 10'000'000);
    ipHelper.AddAddress(loopback, 127, 0, 0, 1, 8);
  }
  RealCapture capture;
  // Declared after capture, so the factory outlives the slot that refers to it.
  platform::ScopedService<platform::RawSocketFactory> slot{capture};
};

TEST_F(CaptureWindowTest, RefusedReceiveAllLeavesTheModeOnWithoutAMessage) {
  Start();
  // Starting opens one socket and switches the mode on, even though receive-all was refused.
  EXPECT_EQ(capture.created, 1);
  EXPECT_EQ(accelerationOn.load(), 1);
  EXPECT_TRUE(backend.messageBoxes.empty());
  Host().Click(res::kAccelerateButton);  // off: the worker is woken and the socket closed
  EXPECT_EQ(accelerationOn.load(), 0);
  Host().Click(res::kAccelerateButton);
  EXPECT_EQ(accelerationOn.load(), 1);
  EXPECT_EQ(capture.created, 2);  // one socket per period
  EXPECT_TRUE(backend.messageBoxes.empty());
}

// ---- the shell and COM ---------------------------------------------------------

TEST(ShellTest, ResultsFollowTheSystemsCodes) {
  std::unique_ptr<platform::Shell> shell = platform::win32::MakeWin32Shell();
  // Only web pages are opened by address; a drive letter is no address.
  for (const char* refused : {"file:///C:/windows/notepad.exe", "FILE:C:/windows/notepad.exe",
                              "ms-settings:display", "javascript:alert(1)"}) {
    // Refused by the shell service with access denied, whatever the scheme. The upper-case "FILE:"
    // case shows that the match ignores case.
    EXPECT_EQ(shell->Execute("", refused, "", "", platform::ShowCommand::kShow), platform::kShellAccessDenied)
        << refused;
  }
  EXPECT_EQ(shell->Execute("open", "C:\\no\\such\\Quorvel.exe", "", "", platform::ShowCommand::kShow),
            platform::kShellFileNotFound);
  // A hidden command that exits at once counts as started.
  EXPECT_TRUE(platform::ShellStarted(
      shell->Execute("open", "cmd.exe", "/c exit 0", "", platform::ShowCommand::kHide)));
}

TEST(ComTest, UnregisteredProgramIdGivesNoComponentAndRegisteredOneIsDriven) {
  // Registering the program id with the service does not make the system know the class, so
  // creation fails.
  platform::win32::RegisterComComponent(platform::kSkinProgId);
  platform::DispatchDriver skin;
  EXPECT_FALSE(skin.CreateDispatch(platform::kSkinProgId));
  // Calling through a driver that holds no component reports failure.
  EXPECT_FALSE(skin.InvokeHelper(platform::kSkinInit, {std::int32_t{1}}));
  // Unregistered so the id does not stay registered for later tests.
  platform::UnregisterComponent(platform::kSkinProgId);

  // A class every Windows has: the dictionary's Add (id 1) takes two arguments.
  platform::win32::RegisterComComponent("Scripting.Dictionary");
  platform::DispatchDriver dictionary;
  ASSERT_TRUE(dictionary.CreateDispatch("Scripting.Dictionary"));
  EXPECT_TRUE(dictionary.InvokeHelper(1, {std::string("zoë"), std::int32_t{7}}));
  // A second Add with the same key fails, and the component's error comes back as false.
  EXPECT_FALSE(dictionary.InvokeHelper(1, {std::string("zoë"), std::int32_t{8}}));  // the key is taken
  platform::UnregisterComponent("Scripting.Dictionary");
}

}  // namespace
