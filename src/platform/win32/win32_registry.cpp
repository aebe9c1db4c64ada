// The real registry under HKEY_CURRENT_USER. Names and texts are UTF-8 in
// the program and UTF-16 in the registry; text values are converted on the
// way in and out, every other type is passed through as its bytes.
#include <windows.h>

#include <map>
#include <mutex>

#include "platform/win32/win32_services.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {
namespace {

// The three string registry types are the ones converted between UTF-8 and UTF-16; every other
// type keeps its bytes unchanged.
bool IsText(RegType type) {
  return type == RegType::kString || type == RegType::kExpandString || type == RegType::kMultiString;
}

// UTF-8 bytes (terminating zeros included) as the UTF-16 bytes the registry
// keeps.
std::vector<BYTE> ToStored(const RegValue& value) {
  if (!IsText(value.type)) {
    const auto* p = reinterpret_cast<const BYTE*>(value.data.data());
    return std::vector<BYTE>(p, p + value.data.size());
  }
  // The whole buffer is widened, zeros included, so a 3-byte UTF-8 "ab\0" becomes 3 UTF-16 units,
  // 6 stored bytes where wchar_t is 2 bytes.
  const std::wstring wide =
      Widen(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
  const auto* p = reinterpret_cast<const BYTE*>(wide.data());
  return std::vector<BYTE>(p, p + wide.size() * sizeof(wchar_t));
}

std::vector<std::byte> FromStored(RegType type, const std::vector<BYTE>& stored) {
  if (!IsText(type)) {
    const auto* p = reinterpret_cast<const std::byte*>(stored.data());
    return std::vector<std::byte>(p, p + stored.size());
  }
  // An odd trailing byte cannot be part of a UTF-16 text.
  const std::wstring_view wide(reinterpret_cast<const wchar_t*>(stored.data()), stored.size() / sizeof(wchar_t));
  // With 7 stored bytes, 3 units are narrowed and the last byte is dropped.
  const std::string utf8 = Narrow(wide);
  const auto* p = reinterpret_cast<const std::byte*>(utf8.data());
  return std::vector<std::byte>(p, p + utf8.size());
}

// A RegAccess value outside the switch falls back to read access.
REGSAM SamOf(RegAccess access) {
  switch (access) {
    case RegAccess::kQueryValue: return KEY_QUERY_VALUE;
    case RegAccess::kRead: return KEY_READ;
    case RegAccess::kAllAccess: return KEY_ALL_ACCESS;
  }
  return KEY_READ;
}

// Callers hold numeric handles, never HKEYs; each open or created key stays in keys_ until
// CloseKey, and the destructor closes all that remain.
class Win32Registry final : public Registry {
 public:
  ~Win32Registry() override {
    for (auto& [handle, key] : keys_) ::RegCloseKey(key);
  }

  long OpenKey(std::string_view subkey, RegAccess access, RegHandle* key) override {
    HKEY opened = nullptr;
    // Subkeys are relative to HKEY_CURRENT_USER; on failure the Win32 error code is returned as it
    // is and *key is left untouched.
    const LONG rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, Widen(subkey).c_str(), 0, SamOf(access), &opened);
    if (rc != ERROR_SUCCESS) return rc;
    *key = Keep(opened);
    return kRegSuccess;
  }

  long CreateKey(std::string_view subkey, RegHandle* key) override {
    HKEY created = nullptr;
    // Opens the key if it exists, else creates it as a persistent key, always with full access.
    const LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, Widen(subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &created, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    *key = Keep(created);
    return kRegSuccess;
  }

  long ReadValue(RegHandle key, std::string_view name, RegValue* value) override {
    HKEY k = Find(key);
    if (k == nullptr) return kRegInvalidHandle;
    const std::wstring wname = Widen(name);
    // The value may change between the size query and the read: ask again.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0;
      DWORD size = 0;
      // The first query passes no buffer and only learns the type and size.
      LONG rc = ::RegQueryValueExW(k, wname.c_str(), nullptr, &type, nullptr, &size);
      if (rc != ERROR_SUCCESS) return rc;
      std::vector<BYTE> stored(size);
      rc = ::RegQueryValueExW(k, wname.c_str(), nullptr, &type, stored.data(), &size);
      // The value grew after the size query; with 4 attempts all failing this way the result is
      // kRegMoreData.
      if (rc == ERROR_MORE_DATA) continue;
      if (rc != ERROR_SUCCESS) return rc;
      // The second read may report fewer bytes than the first, when the value shrank in between.
      stored.resize(size);
      value->type = static_cast<RegType>(type);
      value->data = FromStored(value->type, stored);
      return kRegSuccess;
    }
    return kRegMoreData;
  }

  long SetValue(RegHandle key, std::string_view name, const RegValue& value) override {
    HKEY k = Find(key);
    if (k == nullptr) return kRegInvalidHandle;
    const std::vector<BYTE> stored = ToStored(value);
    return ::RegSetValueExW(k, Widen(name).c_str(), 0, static_cast<DWORD>(value.type), stored.data(),
                            static_cast<DWORD>(stored.size()));
  }

  long DeleteValue(RegHandle key, std::string_view name) override {
    HKEY k = Find(key);
    if (k == nullptr) return kRegInvalidHandle;
    return ::RegDeleteValueW(k, Widen(name).c_str());
  }

  // The handle leaves the map even when RegCloseKey fails, so a second close of it returns
  // kRegInvalidHandle.
  long CloseKey(RegHandle key) override {
    std::lock_guard lock(mutex_);
    auto it = keys_.find(key);
    if (it == keys_.end()) return kRegInvalidHandle;
    const LONG rc = ::RegCloseKey(it->second);
    keys_.erase(it);
    return rc;
  }

 private:
  // Handles start at 1 and only increase, so none is reused and 0 is never handed out.
  RegHandle Keep(HKEY key) {
    std::lock_guard lock(mutex_);
    const RegHandle handle = ++lastHandle_;
    keys_[handle] = key;
    return handle;
  }

  HKEY Find(RegHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = keys_.find(handle);
    return it == keys_.end() ? nullptr : it->second;
  }

  // Guards keys_ and lastHandle_, which OpenKey, CreateKey, the value methods and CloseKey may
  // reach from different threads.
  std::mutex mutex_;
  std::map<RegHandle, HKEY> keys_;
  RegHandle lastHandle_ = 0;
};

}  // namespace

std::unique_ptr<Registry> MakeWin32Registry() { return std::make_unique<Win32Registry>(); }

}  // namespace platform::win32
