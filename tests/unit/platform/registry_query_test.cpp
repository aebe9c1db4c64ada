// The registry's operations as callers see them, over the in-memory store:
// the buffer rules of a query, access rights and open keys.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/headless/memory_registry.h"
#include "platform/registry.h"
#include "platform/services.h"

namespace platform {
namespace {

class RegistryQuery : public ::testing::Test {
 protected:
  MemoryRegistry registry;
  ScopedService<Registry> installed{registry};
};

TEST_F(RegistryQuery, OpenDoesNotCreateCreateDoes) {
  RegKey key;
  EXPECT_EQ(key.Open("SOFTWARE\\Brivanta", RegAccess::kQueryValue), kRegNotFound);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(registry.KeyExists("SOFTWARE\\Brivanta"));
  EXPECT_EQ(key.Create("SOFTWARE\\Brivanta"), kRegSuccess);
  EXPECT_TRUE(registry.KeyExists("software\\BRIVANTA"));
  EXPECT_EQ(key.Open("Software\\Brivanta", RegAccess::kQueryValue), kRegSuccess);
}

TEST_F(RegistryQuery, BufferRules) {
  registry.PutString("K", "Text", "hello");  // 6 bytes with the zero
  registry.PutDword("K", "Num", 0x11223344);
  RegKey key;
  ASSERT_EQ(key.Open("K", RegAccess::kRead), kRegSuccess);

  // Existence only.
  EXPECT_EQ(key.Query("Text", nullptr, nullptr, nullptr), kRegSuccess);
  EXPECT_EQ(key.Query("Nope", nullptr, nullptr, nullptr), kRegNotFound);

  // Size only.
  std::uint32_t size = 0;
  RegType type = RegType::kNone;
  EXPECT_EQ(key.Query("Text", &type, nullptr, &size), kRegSuccess);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, RegType::kString);

  // Too small: more data, the needed size, and the buffer untouched.
  std::array<std::byte, 4> small;
  small.fill(std::byte{0xAA});
  size = small.size();
  EXPECT_EQ(key.Query("Text", nullptr, small.data(), &size), kRegMoreData);
  EXPECT_EQ(size, 6u);
  for (std::byte b : small) EXPECT_EQ(b, std::byte{0xAA});

  // Exactly fitting.
  std::array<std::byte, 6> fit{};
  size = fit.size();
  EXPECT_EQ(key.Query("Text", nullptr, fit.data(), &size), kRegSuccess);
  EXPECT_EQ(std::memcmp(fit.data(), "hello", 6), 0);

  // A DWORD into a 4-byte buffer, little-endian.
  std::uint32_t number = 0;
  EXPECT_EQ(key.Query("Num", std::as_writable_bytes(std::span(&number, 1))), kRegSuccess);
  EXPECT_EQ(number, 0x11223344u);

  // Data without a size is refused rather than trusted.
  EXPECT_EQ(key.Query("Num", nullptr, fit.data(), nullptr), kRegInvalidParameter);
}

TEST_F(RegistryQuery, ReadOnlyKeysCannotChangeAnything) {
  registry.PutDword("K", "A", 1);
  RegKey key;
  for (RegAccess access : {RegAccess::kQueryValue, RegAccess::kRead}) {
    ASSERT_EQ(key.Open("K", access), kRegSuccess);
    EXPECT_EQ(key.SetDword("A", 2), kRegAccessDenied);
    EXPECT_EQ(key.Delete("A"), kRegAccessDenied);
  }
  ASSERT_EQ(key.Open("K", RegAccess::kAllAccess), kRegSuccess);
  EXPECT_EQ(key.SetDword("A", 2), kRegSuccess);
  EXPECT_EQ(key.Delete("a"), kRegSuccess);
  EXPECT_EQ(key.Delete("a"), kRegNotFound);
  EXPECT_EQ(registry.Key("K")->values.size(), 0u);
}

TEST_F(RegistryQuery, KeysCloseWhenTheOwnerGoes) {
  registry.PutDword("K", "A", 1);
  {
    RegKey a;
    RegKey b;
    ASSERT_EQ(a.Open("K", RegAccess::kRead), kRegSuccess);
    ASSERT_EQ(b.Create("K2"), kRegSuccess);
    ASSERT_EQ(b.Open("K", RegAccess::kRead), kRegSuccess);  // reopening closes the first
    EXPECT_EQ(registry.open_keys(), 2u);
  }
  EXPECT_EQ(registry.open_keys(), 0u);
  RegKey closed;
  EXPECT_EQ(closed.Query("A", nullptr, nullptr, nullptr), kRegInvalidHandle);
}

TEST_F(RegistryQuery, TheStartUpKeyIsThereFromTheStart) {
  RegKey key;
  EXPECT_EQ(key.Open(kRunKey, RegAccess::kQueryValue), kRegSuccess);
}

}  // namespace
}  // namespace platform
