// The per-user registry: keys holding named, typed values, as the program's
// preferences, its start-with-the-session entry and the client's location
// are stored.
//
// Every key lies under the current user's root; a subkey is named with
// backslashes ("SOFTWARE\Brivanta"), compared without regard to ASCII case.
// Operations answer with the registry's result codes (kRegSuccess,
// kRegNotFound, kRegMoreData, ...), which the program's callers were written
// against.
//
// Registry is the backend (installed once through services.h); RegKey is the
// owner of one open key that the program's code uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Result codes.
inline constexpr long kRegSuccess = 0;
inline constexpr long kRegNotFound = 2;          // no such key or value
inline constexpr long kRegAccessDenied = 5;      // key opened for reading only, or the store is read-only
inline constexpr long kRegInvalidHandle = 6;
inline constexpr long kRegInvalidData = 13;      // data the store cannot hold
inline constexpr long kRegInvalidParameter = 87;  // a name the store cannot hold
inline constexpr long kRegMoreData = 234;        // the caller's buffer is too small
inline constexpr long kRegBadStore = 1009;       // the store cannot be parsed; it is left as it is
inline constexpr long kRegWriteFault = 1016;     // the store could not be written

// Value types, with the numbers the stored data is tagged with.
enum class RegType : std::uint32_t {
  kNone = 0,
  kString = 1,          // zero-terminated text
  kExpandString = 2,
  kBinary = 3,
  kDword = 4,           // 32-bit little-endian number
  kMultiString = 7,
  kQword = 11,
};

// What an open key may do: kQueryValue and kRead only read; kAllAccess may
// also set and delete values.
enum class RegAccess { kQueryValue, kRead, kAllAccess };

// The key under which the session's start-up programs are listed.
inline constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

struct RegValue {
  RegType type = RegType::kNone;
  std::vector<std::byte> data;
  friend bool operator==(const RegValue&, const RegValue&) = default;
};

using RegHandle = std::uint32_t;

class Registry {
 public:
  virtual ~Registry() = default;

  // Opens an existing key; never creates one.
  virtual long OpenKey(std::string_view subkey, RegAccess access, RegHandle* key) = 0;
  // Opens a key for all access, creating it (and its parents) when missing.
  virtual long CreateKey(std::string_view subkey, RegHandle* key) = 0;
  // The whole value, or kRegNotFound.
  virtual long ReadValue(RegHandle key, std::string_view name, RegValue* value) = 0;
  virtual long SetValue(RegHandle key, std::string_view name, const RegValue& value) = 0;
  virtual long DeleteValue(RegHandle key, std::string_view name) = 0;
  virtual long CloseKey(RegHandle key) = 0;

  // The query of a value into a caller's buffer. `size` carries the buffer's
  // size in and the value's size out. With `data` null only the existence,
  // type and size are asked for. A buffer too small gives kRegMoreData and
  // is left untouched. `type` and `size` may be null.
  long QueryValue(RegHandle key, std::string_view name, RegType* type, std::byte* data,
                  std::uint32_t* size);
};

// Owns one open key of the installed Registry and closes it when it goes.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  long Open(std::string_view subkey, RegAccess access);
  long Create(std::string_view subkey);
  bool IsOpen() const { return open_; }

  long Query(std::string_view name, RegType* type, std::byte* data, std::uint32_t* size);
  // Fills `buffer` as far as the value goes; `size` (optional) receives the
  // value's size.
  long Query(std::string_view name, std::span<std::byte> buffer, std::uint32_t* size = nullptr);
  long Set(std::string_view name, RegType type, std::span<const std::byte> data);
  long SetDword(std::string_view name, std::uint32_t value);
  // Stores the text with its terminating zero.
  long SetString(std::string_view name, std::string_view text);
  long Delete(std::string_view name);
  long Close();

 private:
  Registry* registry_ = nullptr;
  RegHandle handle_ = 0;
  bool open_ = false;
};

// The session's registry on this system: one hive file per user,
// <config>/brivanta/registry.reg, where <config> is $XDG_CONFIG_HOME when it
// is an absolute path and ~/.config otherwise. Other programs (the client,
// an installer) may write the same file under the same lock. The start-up
// programs' key (kRunKey) is not kept in the hive: each of its values is an
// autostart entry, <config>/autostart/<name>.desktop.
std::unique_ptr<Registry> MakeLinuxRegistry();
// The same over an explicit configuration folder.
std::unique_ptr<Registry> MakeHiveRegistry(std::string config_dir);
std::string UserConfigDir();

// Helpers shared by the backends.
std::vector<std::byte> DwordBytes(std::uint32_t value);
std::vector<std::byte> StringBytes(std::string_view text);  // with the terminating zero
// Compares key and value names the way the registry does: ASCII letters
// without regard to case.
bool SameRegName(std::string_view a, std::string_view b);

}  // namespace platform
