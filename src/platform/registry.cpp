// The parts of the registry that every backend shares: the buffer rules of
// a query and the RegKey owner.
#include "platform/registry.h"

#include <algorithm>
#include <cstring>

#include "platform/services.h"

namespace platform {

// Reads the whole value through the backend's ReadValue, then applies the buffer rules to it. For
// a 6-byte value: null data sets *size to 6; a *size of 4 gives kRegMoreData with *size set to 6
// and data untouched; a *size of 8 copies 6 bytes and sets *size to 6.
long Registry::QueryValue(RegHandle key, std::string_view name, RegType* type, std::byte* data,
                          std::uint32_t* size) {
  // Data without a size would let the store write past the caller's buffer.
  if (data != nullptr && size == nullptr) return kRegInvalidParameter;
  RegValue value;
  const long rc = ReadValue(key, name, &value);
  if (rc != kRegSuccess) return rc;
  if (type != nullptr) *type = value.type;
  const auto needed = static_cast<std::uint32_t>(value.data.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return kRegSuccess;
  }
  if (*size < needed) {
    *size = needed;
    return kRegMoreData;
  }
  // An empty vector's data() may be null, and memcpy with a null pointer is undefined even for
  // zero bytes.
  if (needed != 0) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return kRegSuccess;
}

// Any key held before is closed first, so reusing a RegKey does not leak its handle. On failure
// the object stays closed; registry_ and the handle are only recorded on success.
long RegKey::Open(std::string_view subkey, RegAccess access) {
  Close();
  // Use aborts the process when no Registry backend is installed.
  Registry& registry = Use<Registry>();
  RegHandle handle = 0;
  const long rc = registry.OpenKey(subkey, access, &handle);
  if (rc != kRegSuccess) return rc;
  registry_ = &registry;
  handle_ = handle;
  open_ = true;
  return rc;
}

long RegKey::Create(std::string_view subkey) {
  Close();
  Registry& registry = Use<Registry>();
  RegHandle handle = 0;
  const long rc = registry.CreateKey(subkey, &handle);
  if (rc != kRegSuccess) return rc;
  registry_ = &registry;
  handle_ = handle;
  open_ = true;
  return rc;
}

long RegKey::Query(std::string_view name, RegType* type, std::byte* data, std::uint32_t* size) {
  // A closed key answers kRegInvalidHandle without reaching the backend.
  if (!open_) return kRegInvalidHandle;
  return registry_->QueryValue(handle_, name, type, data, size);
}

long RegKey::Query(std::string_view name, std::span<std::byte> buffer, std::uint32_t* size) {
  // The size is 32-bit, so a larger buffer is offered as UINT32_MAX bytes. Afterwards capacity
  // holds the value's size on both kRegSuccess and kRegMoreData, which lets the caller learn the
  // size it needs.
  auto capacity = static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), UINT32_MAX));
  const long rc = Query(name, nullptr, buffer.data(), &capacity);
  if (size != nullptr) *size = capacity;
  return rc;
}

long RegKey::Set(std::string_view name, RegType type, std::span<const std::byte> data) {
  if (!open_) return kRegInvalidHandle;
  return registry_->SetValue(handle_, name, RegValue{type, {data.begin(), data.end()}});
}

long RegKey::SetDword(std::string_view name, std::uint32_t value) {
  return Set(name, RegType::kDword, DwordBytes(value));
}

long RegKey::SetString(std::string_view name, std::string_view text) {
  return Set(name, RegType::kString, StringBytes(text));
}

long RegKey::Delete(std::string_view name) {
  if (!open_) return kRegInvalidHandle;
  return registry_->DeleteValue(handle_, name);
}

// open_ is cleared before CloseKey, so a second Close returns kRegSuccess. The stale registry_ and
// handle_ are never used while open_ is false.
long RegKey::Close() {
  if (!open_) return kRegSuccess;
  open_ = false;
  return registry_->CloseKey(handle_);
}

// Little-endian order: 0x12345678 becomes 78 56 34 12.
std::vector<std::byte> DwordBytes(std::uint32_t value) {
  return {std::byte(value & 0xFF), std::byte((value >> 8) & 0xFF), std::byte((value >> 16) & 0xFF),
          std::byte((value >> 24) & 0xFF)};
}

std::vector<std::byte> StringBytes(std::string_view text) {
  // The vector is zero-filled with one extra byte, which is the terminator: "ab" gives 61 62 00,
  // and empty text gives a single 00.
  std::vector<std::byte> bytes(text.size() + 1, std::byte{0});
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

bool SameRegName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only A–Z are folded, so bytes outside ASCII must match exactly.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace platform
