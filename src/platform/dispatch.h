// Components driven by number: a component is created by its program id
// from an in-process table and called with fixed method ids and arguments.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

using DispatchArg = std::variant<std::int32_t, std::string>;

class DispatchComponent {
 public:
  virtual ~DispatchComponent() = default;
  // Runs one method; false when the component does not know it or the
  // arguments do not fit it.
  virtual bool Invoke(int dispatchId, std::span<const DispatchArg> args) = 0;
};

using ComponentFactory = std::function<std::unique_ptr<DispatchComponent>()>;

// Makes a component available under a program id (replaces an earlier one).
void RegisterComponent(std::string progId, ComponentFactory factory);
void UnregisterComponent(std::string_view progId);

// A driver holding at most one component. Without one every call returns at
// once and does nothing, so a missing component never stops the program.
class DispatchDriver {
 public:
  bool CreateDispatch(std::string_view progId);
  bool HasInterface() const { return component_ != nullptr; }
  // Calls a method and asks for no result; false when nothing ran.
  bool InvokeHelper(int dispatchId, std::initializer_list<DispatchArg> args = {});

 private:
  std::unique_ptr<DispatchComponent> component_;
};

}  // namespace platform
