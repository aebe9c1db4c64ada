#include "controls/ButtonST.h"

#include "platform/types.h"

void CButtonST::EnsureTip() {
  if (tipCtrl.HasWindow()) return;
  if (!tipCtrl.Create(*this)) return;
  tipCtrl.Activate(false);
  tipCtrl.SetMaxTipWidth(kMaxTipWidth);
}

void CButtonST::SetTipText(const char* text, bool activate) {
  if (text == nullptr) return;
  EnsureTip();
  if (tipCtrl.GetToolCount() == 0) tipCtrl.AddTool(kToolId, GetClientRect(), text);
  tipCtrl.UpdateTipText(text, kToolId);
  tipCtrl.Activate(activate);
}

bool CButtonST::PreTranslateMessage(platform::ui::Msg& message) {
  EnsureTip();
  tipCtrl.RelayEvent(message);
  // The second press of a double click is a press like any other, so a
  // quick second click on the button is never lost.
  if (message.message == platform::msg::kLButtonDblClk) message.message = platform::msg::kLButtonDown;
  return Button::PreTranslateMessage(message);
}
