// Components through COM: the program id is resolved with CLSIDFromProgID,
// the object is created in process or out of it, and methods are called by
// their dispatch ids through IDispatch::Invoke. A program id that no class
// is registered under gives no component, and the caller goes on without it.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <vector>

#include "platform/dispatch.h"
#include "platform/win32/win32_services.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {
namespace {

// Owns one reference to an interface.
template <class I>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  I** Out() {
    Reset();
    return &ptr_;
  }
  I* get() const { return ptr_; }
  void Reset() {
    if (ptr_ != nullptr) ptr_->Release();
    ptr_ = nullptr;
  }

 private:
  I* ptr_ = nullptr;
};

// A VARIANT that clears what it holds.
struct Variant {
  VARIANT v;
  Variant() { ::VariantInit(&v); }
  ~Variant() { ::VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

class ComComponent final : public DispatchComponent {
 public:
  ComComponent(bool initialized) : initialized_(initialized) {}
  ~ComComponent() override {
    dispatch_.Reset();
    if (initialized_) ::CoUninitialize();
  }

  bool Create(const std::string& progId) {
    CLSID clsid{};
    if (FAILED(::CLSIDFromProgID(Widen(progId).c_str(), &clsid))) return false;
    return SUCCEEDED(::CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch,
                                        reinterpret_cast<void**>(dispatch_.Out())));
  }

  bool Invoke(int dispatchId, std::span<const DispatchArg> args) override {
    // Arguments go in reverse order, as IDispatch expects them.
    std::vector<Variant> variants(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      VARIANT& v = variants[args.size() - 1 - i].v;
      if (const auto* number = std::get_if<std::int32_t>(&args[i])) {
        v.vt = VT_I4;
        v.lVal = *number;
      } else {
        v.vt = VT_BSTR;
        const std::wstring wide = Widen(std::get<std::string>(args[i]));
        v.bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (v.bstrVal == nullptr) return false;
      }
    }
    std::vector<VARIANTARG> raw;
    for (Variant& variant : variants) raw.push_back(variant.v);
    DISPPARAMS params{raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
    Variant result;
    const HRESULT hr = dispatch_.get()->Invoke(dispatchId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                               &result.v, nullptr, nullptr);
    return SUCCEEDED(hr);
  }

 private:
  bool initialized_;
  ComRef<IDispatch> dispatch_;
};

}  // namespace

void RegisterComComponent(std::string progId) {
  RegisterComponent(progId, [progId]() -> std::unique_ptr<DispatchComponent> {
    // The calling thread joins a single-threaded apartment for as long as
    // the component lives; a thread already in one keeps it.
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    auto component = std::make_unique<ComComponent>(SUCCEEDED(init));
    if (!component->Create(progId)) return nullptr;
    return component;
  });
}

}  // namespace platform::win32
