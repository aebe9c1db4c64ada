/*
 * Implements the in-memory registry. OpenKey and CreateKey hand out increasing handle numbers,
 * each mapped to a key path and an access right. The value calls turn the handle back into that
 * path and then work on the hive. A handle stays valid until CloseKey erases it, and its hive key
 * may not exist yet, which reads and deletes report as not found.
 */
#include "platform/headless/memory_registry.h"

namespace platform {

const MemoryRegistry::Open* MemoryRegistry::Find(RegHandle key) const {
  const auto it = handles_.find(key);
  return it == handles_.end() ? nullptr : &it->second;
}

long MemoryRegistry::OpenKey(std::string_view subkey, RegAccess access, RegHandle* key) {
  if (key == nullptr) return kRegInvalidParameter;
  // Exists is also true for a path that is only the parent of stored keys, so such a key opens
  // although it holds no values of its own.
  if (!hive_.Exists(subkey)) return kRegNotFound;
  *key = next_++;
  handles_[*key] = Open{std::string(subkey), access};
  return kRegSuccess;
}

long MemoryRegistry::CreateKey(std::string_view subkey, RegHandle* key) {
  if (key == nullptr) return kRegInvalidParameter;
  // The failure switch comes before path validation, so a test sees its code even for a bad path.
  if (fail_create != kRegSuccess) return fail_create;
  if (!IsStorableKeyPath(subkey)) return kRegInvalidParameter;
  if (!hive_.Exists(subkey)) hive_.Ensure(subkey);
  *key = next_++;
  handles_[*key] = Open{std::string(subkey), RegAccess::kAllAccess};
  return kRegSuccess;
}

long MemoryRegistry::ReadValue(RegHandle key, std::string_view name, RegValue* value) {
  const Open* open = Find(key);
  if (open == nullptr) return kRegInvalidHandle;
  const HiveKey* k = hive_.Find(open->path);
  const RegValue* v = k == nullptr ? nullptr : k->Find(name);
  if (v == nullptr) return kRegNotFound;
  if (value != nullptr) *value = *v;
  return kRegSuccess;
}

long MemoryRegistry::SetValue(RegHandle key, std::string_view name, const RegValue& value) {
  const Open* open = Find(key);
  if (open == nullptr) return kRegInvalidHandle;
  // Only handles from CreateKey, or ones opened with full access, may write. Access is checked
  // before the failure switch, so a read-only handle still gets access denied.
  if (open->access != RegAccess::kAllAccess) return kRegAccessDenied;
  if (fail_writes != kRegSuccess) return fail_writes;
  if (!IsStorableValueName(name)) return kRegInvalidParameter;
  // Ensure makes the key on its first write when the handle was opened on a path that existed only
  // as a parent.
  hive_.Ensure(open->path).Set(name, value);
  return kRegSuccess;
}

long MemoryRegistry::DeleteValue(RegHandle key, std::string_view name) {
  const Open* open = Find(key);
  if (open == nullptr) return kRegInvalidHandle;
  if (open->access != RegAccess::kAllAccess) return kRegAccessDenied;
  if (fail_writes != kRegSuccess) return fail_writes;
  HiveKey* k = hive_.Find(open->path);
  return k != nullptr && k->Erase(name) ? kRegSuccess : kRegNotFound;
}

long MemoryRegistry::CloseKey(RegHandle key) {
  return handles_.erase(key) == 1 ? kRegSuccess : kRegInvalidHandle;
}

}  // namespace platform
