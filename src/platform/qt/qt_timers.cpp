/*
 * Keeps the program's timer ids mapped to Qt timers started on this object, and turns each expiry
 * into a kTimer message to the window carrying the program's id.
 */
#include <QTimerEvent>

#include "platform/qt/qt_backend.h"

namespace platform::qt {

bool TimerSet::Start(unsigned id, unsigned milliseconds) {
  // Restarting an id first kills its old Qt timer, so one id never has two timers running.
  Stop(id);
  const int qtId = startTimer(static_cast<int>(milliseconds), Qt::CoarseTimer);
  if (qtId == 0) return false;
  qtIds_[id] = qtId;
  return true;
}

void TimerSet::Stop(unsigned id) {
  auto it = qtIds_.find(id);
  if (it == qtIds_.end()) return;
  killTimer(it->second);
  qtIds_.erase(it);
}

void TimerSet::StopAll() {
  for (const auto& [id, qtId] : qtIds_) killTimer(qtId);
  qtIds_.clear();
}

void TimerSet::timerEvent(QTimerEvent* event) {
  for (const auto& [id, qtId] : qtIds_) {
    if (qtId == event->timerId()) {
      window_.SendMessage(msg::kTimer, id, 0);
      return;
    }
  }
}

}  // namespace platform::qt
