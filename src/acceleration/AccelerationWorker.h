// The receiving worker of one acceleration period.
#pragma once
#include <atomic>
#include <cstddef>

#include "platform/rawsocket.h"

// The worker's buffer: one packet, cut to this size.
inline constexpr std::size_t kReceiveBufferSize = 1600;

// Receives from `socket` and drops every packet while the mode is on and the
// period is not ending. Returns 0 when told to stop, 1 when the socket fails
// (or is missing). Uses nothing but its socket and allocates nothing.
int AccelerationWorker(platform::RawSocket* socket, const std::atomic<bool>& periodEnding);
