/*
 * Keeps a process-wide list of the windows that currently hold a host, so that broadcasts reach
 * only those windows. Each Window call is passed to the window's host; with no host it answers
 * false, zero or an empty Rect. AttachHost and DestroyWindow keep the list in step with host_: a
 * window is listed exactly while it holds a host. RegisterWindowMessage gives out numbers from
 * 0xC000 upward, one per name.
 */
#include "platform/window.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

std::vector<Window*>& LiveWindows() {
  // A function-local static is built on first use, so windows attached during static
  // initialization still find the list.
  static std::vector<Window*> windows;
  return windows;
}

void Forget(Window* window) {
  auto& live = LiveWindows();
  live.erase(std::remove(live.begin(), live.end(), window), live.end());
}

}  // namespace

// Taking the window off the list here means a broadcast never reaches a destroyed window.
Window::~Window() { DestroyWindow(); }

void Window::AttachHost(std::unique_ptr<WindowHost> host) {
  // Dropping the old host first also removes the old list entry, so a window is never listed
  // twice.
  DestroyWindow();
  host_ = std::move(host);
  if (host_) LiveWindows().push_back(this);
}

void Window::DestroyWindow() {
  if (!host_) return;
  Forget(this);
  host_.reset();
}

bool Window::SetTimer(unsigned id, unsigned milliseconds) {
  return host_ && host_->SetTimer(id, milliseconds);
}

void Window::KillTimer(unsigned id) {
  if (host_) host_->KillTimer(id);
}

void Window::Invalidate() {
  if (host_) host_->Invalidate();
}

Rect Window::GetClientRect() const { return host_ ? host_->ClientRect() : Rect{}; }
Rect Window::GetWindowRect() const { return host_ ? host_->ScreenRect() : Rect{}; }
bool Window::IsIconic() const { return host_ && host_->IsIconic(); }
bool Window::IsWindowVisible() const { return host_ && host_->IsVisible(); }

LResult Window::WindowProc(unsigned message, WParam wParam, LParam lParam) {
  if (message == msg::kTimer) {
    OnTimer(static_cast<unsigned>(wParam));
    return 0;
  }
  return DefWindowProc(message, wParam, lParam);
}

void Window::OnPaint(PaintContext& /*dc*/) {}

// A message the window does not handle returns 0.
LResult Window::DefWindowProc(unsigned /*message*/, WParam /*wParam*/, LParam /*lParam*/) { return 0; }

unsigned RegisterWindowMessage(std::string_view name) {
  static std::map<std::string, unsigned, std::less<>> numbers;
  if (auto it = numbers.find(name); it != numbers.end()) return it->second;
  // Numbers follow the order in which names are first asked for: the first name gets 0xC000 and
  // the second 0xC001. Asking again with the same name returns its number from the map.
  const unsigned number = 0xC000u + static_cast<unsigned>(numbers.size());
  numbers.emplace(std::string(name), number);
  return number;
}

void BroadcastMessage(unsigned message, WParam wParam, LParam lParam) {
  // A handler may create or destroy windows: walk a copy and skip the gone.
  const std::vector<Window*> snapshot = LiveWindows();
  for (Window* window : snapshot) {
    const auto& live = LiveWindows();
    // A window destroyed by an earlier handler in this walk is no longer live, so it is skipped.
    if (std::find(live.begin(), live.end(), window) != live.end()) window->SendMessage(message, wParam, lParam);
  }
}

}  // namespace platform::ui
