/*
 * Keeps one process-wide table from program id to factory. A driver creates its single component
 * from that table and forwards numbered calls to it. While it holds no component, each call
 * returns false.
 */
#include "platform/dispatch.h"

#include <map>
#include <vector>

namespace platform {
namespace {

std::map<std::string, ComponentFactory, std::less<>>& Components() {
  // A function-local static is built on first use, so registering from another static initialiser
  // still finds the table; std::less<> lets string_view keys be found without building a string.
  static std::map<std::string, ComponentFactory, std::less<>> table;
  return table;
}

}  // namespace

void RegisterComponent(std::string progId, ComponentFactory factory) {
  Components()[std::move(progId)] = std::move(factory);
}

void UnregisterComponent(std::string_view progId) {
  auto& table = Components();
  if (auto it = table.find(progId); it != table.end()) table.erase(it);
}

bool DispatchDriver::CreateDispatch(std::string_view progId) {
  const auto& table = Components();
  auto it = table.find(progId);
  if (it == table.end() || !it->second) return false;
  // Any component held before is destroyed here; a factory that returns null leaves the driver
  // with none.
  component_ = it->second();
  return component_ != nullptr;
}

bool DispatchDriver::InvokeHelper(int dispatchId, std::initializer_list<DispatchArg> args) {
  if (!component_) return false;
  // The arguments are copied into a vector so they can be passed as a span.
  const std::vector<DispatchArg> copy(args);
  return component_->Invoke(dispatchId, copy);
}

}  // namespace platform
