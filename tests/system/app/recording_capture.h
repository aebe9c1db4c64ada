// A capture factory that hands out real sockets wrapped so a test can see
// each one: which threads received from it, whether and when it was closed,
// and its statistics while it is open.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/rawsocket.h"

namespace captest {

// Shared through shared_ptr by the wrapper and the factory's list, so the test can read a record
// after its socket is gone.
struct SocketRecord {
  std::atomic<bool> closed{false};
  std::atomic<bool> receivingAll{false};  // switched to receive-all
  // Guards live, receivers and receivedAtClose; the two flags are atomic and are read without it.
  std::mutex mutex;
  platform::RawSocket* live = nullptr;  // the open socket, null once closing
  std::set<std::thread::id> receivers;
  std::uint64_t receivedAtClose = 0;

  std::set<std::thread::id> Receivers() {
    std::lock_guard lock(mutex);
    return receivers;
  }
  // Packets the socket handed out, also after it was closed.
  std::uint64_t Received() {
    std::lock_guard lock(mutex);
    // Under the lock this sees either the open socket or the count the destructor stored, never a
    // socket that is being destroyed.
    return live ? live->Statistics().received : receivedAtClose;
  }
};

class RecordingSocket final : public platform::RawSocket {
 public:
  RecordingSocket(std::unique_ptr<platform::RawSocket> inner, std::shared_ptr<SocketRecord> record)
      : inner_(std::move(inner)), record_(std::move(record)) {
    std::lock_guard lock(record_->mutex);
    record_->live = inner_.get();
  }
  ~RecordingSocket() override {
    {
      std::lock_guard lock(record_->mutex);
      record_->receivedAtClose = inner_->Statistics().received;
      record_->live = nullptr;
    }
    inner_.reset();
    record_->closed = true;
  }
  std::error_code Bind(std::string_view address) override { return inner_->Bind(address); }
  std::error_code ReceiveAll() override {
    auto error = inner_->ReceiveAll();
    // Set even when the inner call returned an error.
    record_->receivingAll = true;
    return error;
  }
  platform::ReceiveResult Receive(std::span<std::byte> buffer, std::size_t& length) override {
    {
      std::lock_guard lock(record_->mutex);
      // Records each thread that calls Receive before passing the call on.
      record_->receivers.insert(std::this_thread::get_id());
    }
    return inner_->Receive(buffer, length);
  }
  void Wake() override { inner_->Wake(); }
  platform::CaptureStatistics Statistics() override { return inner_->Statistics(); }

 private:
  std::unique_ptr<platform::RawSocket> inner_;
  std::shared_ptr<SocketRecord> record_;
};

class RecordingFactory final : public platform::RawSocketFactory {
 public:
  explicit RecordingFactory(platform::RawSocketFactory& inner) : inner_(inner) {}

  std::unique_ptr<platform::RawSocket> Create(std::error_code& error) override {
    // The inner Create runs outside the lock; a failure keeps its error and adds no record.
    auto socket = inner_.Create(error);
    std::lock_guard lock(mutex_);
    if (!socket) {
      errors_.push_back(error);
      return nullptr;
    }
    auto record = std::make_shared<SocketRecord>();
    records_.push_back(record);
    return std::make_unique<RecordingSocket>(std::move(socket), std::move(record));
  }

  std::vector<std::shared_ptr<SocketRecord>> Records() {
    std::lock_guard lock(mutex_);
    // Gives a copy, so callers can iterate while workers create more sockets.
    return records_;
  }
  std::vector<std::error_code> Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  platform::RawSocketFactory& inner_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<SocketRecord>> records_;
  std::vector<std::error_code> errors_;
};

}  // namespace captest
