// The acceleration button's handler: switching the mode on starts a period
// with its own capture socket and worker, the accelerated-time and sample
// timers and the graph's timer; switching it off stops them all and ends the
// period at once.
#include <algorithm>
#include <span>

#include "acceleration/AccelerationPeriods.h"
#include "acceleration/CaptureAddress.h"
#include "app/DruvexDlg.h"

void CDruvexDlg::OnAccelerate() {
  if (accelerationOn.load(std::memory_order_acquire) == 0) {
    accelerationOn.store(1, std::memory_order_release);
    OpenRawSocket();
    accelerationPeriods.StartWorker();
    SetTimer(kAccelTimeTimer, 1000);
    SetTimer(kSampleTimer, 500);
    histogram.SetSpeed(500);
  } else {
    accelerationOn.store(0, std::memory_order_release);
    // The worker is woken now rather than after the next packet; it closes
    // its socket once it has left its loop.
    accelerationPeriods.End();
    histogram.SetSpeed(0);
    KillTimer(kAccelTimeTimer);
    KillTimer(kSampleTimer);
  }
}

void CDruvexDlg::OpenRawSocket() {
  // Entry 0 is the fallback even for an empty list (it is then all zeros),
  // so at least that one entry is looked at.
  const int count = std::clamp(localAddressCount, 1, static_cast<int>(localAddresses.size()));
  const std::span<const LocalAddressEntry> entries(localAddresses.data(), static_cast<std::size_t>(count));
  accelerationPeriods.SetSocket(OpenCaptureSocket(ChooseCaptureAddress(entries)));
}
