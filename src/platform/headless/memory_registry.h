// A registry held in memory, for tests: no files, every key and value
// visible to the test, and switches that make key creation or writes fail.
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "platform/hive.h"
#include "platform/registry.h"

namespace platform {

class MemoryRegistry : public Registry {
 public:
  // Like a real account, it starts with the start-up programs' key.
  MemoryRegistry() { hive_.Ensure(kRunKey); }

  long OpenKey(std::string_view subkey, RegAccess access, RegHandle* key) override;
  long CreateKey(std::string_view subkey, RegHandle* key) override;
  long ReadValue(RegHandle key, std::string_view name, RegValue* value) override;
  long SetValue(RegHandle key, std::string_view name, const RegValue& value) override;
  long DeleteValue(RegHandle key, std::string_view name) override;
  long CloseKey(RegHandle key) override;

  // The stored data, for a test to arrange and inspect.
  Hive& hive() { return hive_; }
  bool KeyExists(std::string_view path) const { return hive_.Exists(path); }
  const HiveKey* Key(std::string_view path) const { return hive_.Find(path); }
  void Put(std::string_view path, std::string_view name, RegValue value) {
    hive_.Ensure(path).Set(name, std::move(value));
  }
  void PutDword(std::string_view path, std::string_view name, std::uint32_t v) {
    Put(path, name, RegValue{RegType::kDword, DwordBytes(v)});
  }
  void PutString(std::string_view path, std::string_view name, std::string_view text) {
    Put(path, name, RegValue{RegType::kString, StringBytes(text)});
  }

  // Keys still open: a caller that forgets to close one leaks it.
  std::size_t open_keys() const { return handles_.size(); }

  // Failure switches: creating a key, or every set and delete, answers
  // with the given code instead of succeeding.
  long fail_create = kRegSuccess;
  long fail_writes = kRegSuccess;

 private:
  struct Open {
    std::string path;
    RegAccess access;
  };
  const Open* Find(RegHandle key) const;

  Hive hive_;
  std::map<RegHandle, Open> handles_;
  RegHandle next_ = 1;
};

}  // namespace platform
