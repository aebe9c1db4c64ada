// The process-wide choice of backend for each platform service.
//
// Each service is an abstract class in its own header (iphelper.h,
// registry.h, ...). main() installs the real implementations once at
// start-up (OwnedService); tests install fakes with ScopedService. The
// program's own code only ever asks for the service through Use<T>().
#pragma once
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

namespace platform {

template <class Service>
Service*& ServiceSlot() {
  static Service* slot = nullptr;
  return slot;
}

// The installed implementation; a missing one is a wiring fault of the
// program, reported and fatal.
template <class Service>
Service& Use() {
  Service* s = ServiceSlot<Service>();
  if (s == nullptr) {
    std::fprintf(stderr, "brivanta: no backend installed for %s\n", typeid(Service).name());
    std::abort();
  }
  return *s;
}

template <class Service>
bool Installed() {
  return ServiceSlot<Service>() != nullptr;
}

template <class Service>
void Install(Service* impl) {
  ServiceSlot<Service>() = impl;
}

// Installs an implementation for the life of a scope (tests).
template <class Service>
class ScopedService {
 public:
  explicit ScopedService(Service& impl) : previous_(ServiceSlot<Service>()) { Install(&impl); }
  ~ScopedService() { Install(previous_); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Service* previous_;
};

// Owns a backend and keeps it installed for its own life (main()). A null
// backend leaves the service missing.
template <class Service>
class OwnedService {
 public:
  explicit OwnedService(std::unique_ptr<Service> impl) : impl_(std::move(impl)) { Install(impl_.get()); }
  ~OwnedService() { Install<Service>(nullptr); }
  OwnedService(const OwnedService&) = delete;
  OwnedService& operator=(const OwnedService&) = delete;

 private:
  std::unique_ptr<Service> impl_;
};

}  // namespace platform
