// A scripted capture for tests of the acceleration switching: sockets that
// deliver the packets, wake-ups and failures a test gives them, and a log of
// what was done to each (address bound, which threads used it, closes).
// Receive() allocates nothing, so the worker's loop can be checked for
// allocations through it.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/rawsocket.h"

namespace fake_capture {

// Holds every close of the sockets that share it until the test opens it,
// so a test can see what happens while a close is still under way.
struct CloseGate {
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    --waiting;
  }
  int Waiting() {
    std::lock_guard lock(mutex);
    return waiting;
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int waiting = 0;
};

struct SocketLog {
  // What the test gives the socket.
  void Deliver(int packets) {
    std::lock_guard lock(mutex);
    pendingPackets += packets;
    changed.notify_all();
  }
  void Fail() {
    std::lock_guard lock(mutex);
    failing = true;
    changed.notify_all();
  }

  bool WaitingInReceive() {
    std::lock_guard lock(mutex);
    return waiting;
  }
  // Threads that received from the socket (at most a few are recorded).
  std::vector<std::thread::id> Receivers() {
    std::lock_guard lock(mutex);
    return {receivers.begin(), receivers.begin() + receiverCount};
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::string boundTo;
  std::thread::id receiveAllThread;
  std::array<std::thread::id, 4> receivers{};
  std::size_t receiverCount = 0;
  int pendingPackets = 0;
  int pendingWakes = 0;
  bool failing = false;
  bool waiting = false;
  std::atomic<int> received{0};
  std::atomic<int> closes{0};
  std::atomic<bool> closedWhileReceiving{false};
  std::shared_ptr<CloseGate> closeGate;  // a close that waits, like the kernel's
};

class FakeSocket final : public platform::RawSocket {
 public:
  FakeSocket(std::shared_ptr<SocketLog> log, std::error_code bindError)
      : log_(std::move(log)), bindError_(bindError) {}
  ~FakeSocket() override {
    if (log_->WaitingInReceive()) log_->closedWhileReceiving = true;
    if (log_->closeGate) log_->closeGate->Pass();
    ++log_->closes;
  }

  std::error_code Bind(std::string_view address) override {
    std::lock_guard lock(log_->mutex);
    log_->boundTo = std::string(address);
    return bindError_;
  }
  std::error_code ReceiveAll() override {
    std::lock_guard lock(log_->mutex);
    log_->receiveAllThread = std::this_thread::get_id();
    return {};
  }
  platform::ReceiveResult Receive(std::span<std::byte> buffer, std::size_t& length) override {
    std::unique_lock lock(log_->mutex);
    const auto self = std::this_thread::get_id();
    const auto seen = log_->receivers.begin() + log_->receiverCount;
    if (std::find(log_->receivers.begin(), seen, self) == seen && log_->receiverCount < log_->receivers.size()) {
      log_->receivers[log_->receiverCount++] = self;
    }
    log_->waiting = true;
    log_->changed.wait(lock, [&] { return log_->failing || log_->pendingWakes > 0 || log_->pendingPackets > 0; });
    log_->waiting = false;
    if (log_->failing) return platform::ReceiveResult::kError;
    if (log_->pendingWakes > 0) {
      --log_->pendingWakes;
      return platform::ReceiveResult::kWoken;
    }
    --log_->pendingPackets;
    length = std::min<std::size_t>(60, buffer.size());
    std::fill_n(buffer.begin(), length, std::byte{0x45});
    ++log_->received;
    return platform::ReceiveResult::kPacket;
  }
  void Wake() override {
    std::lock_guard lock(log_->mutex);
    ++log_->pendingWakes;
    log_->changed.notify_all();
  }
  platform::CaptureStatistics Statistics() override {
    return {static_cast<std::uint64_t>(log_->received.load()), 0, 0};
  }

 private:
  std::shared_ptr<SocketLog> log_;
  std::error_code bindError_;
};

// A capture that is never allowed, as for a user without the privilege:
// acceleration runs without a socket.
class RefusingCapture final : public platform::RawSocketFactory {
 public:
  std::unique_ptr<platform::RawSocket> Create(std::error_code& error) override {
    error = std::make_error_code(std::errc::operation_not_permitted);
    return nullptr;
  }
};

class FakeCapture final : public platform::RawSocketFactory {
 public:
  std::unique_ptr<platform::RawSocket> Create(std::error_code& error) override {
    std::lock_guard lock(mutex_);
    if (createError) {
      error = createError;
      return nullptr;
    }
    auto log = std::make_shared<SocketLog>();
    log->closeGate = closeGate;
    sockets_.push_back(log);
    return std::make_unique<FakeSocket>(std::move(log), bindError);
  }

  std::vector<std::shared_ptr<SocketLog>> Sockets() {
    std::lock_guard lock(mutex_);
    return sockets_;
  }
  std::shared_ptr<SocketLog> Last() {
    std::lock_guard lock(mutex_);
    return sockets_.empty() ? nullptr : sockets_.back();
  }

  // Set before the sockets are made.
  std::error_code createError;
  std::error_code bindError;
  std::shared_ptr<CloseGate> closeGate;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<SocketLog>> sockets_;
};

template <class Predicate>
bool Eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace fake_capture
