// A dialog push button with a tooltip whose text the owner sets, and on
// which a double click counts as a second click.
#pragma once
#include <string>

#include "platform/controls.h"

class CButtonST : public platform::ui::Button {
 public:
  CButtonST() = default;
  ~CButtonST() override = default;

  // Sets the tooltip's text; null texts are ignored. The tool covers the
  // button's client area as it is at the first call.
  void SetTipText(const char* text, bool activate = true);
  bool PreTranslateMessage(platform::ui::Msg& message) override;

  const platform::ui::ToolTip& Tip() const { return tipCtrl; }

 private:
  void EnsureTip();

  static constexpr unsigned kToolId = 1;
  static constexpr int kMaxTipWidth = 400;
  platform::ui::ToolTip tipCtrl;
  unsigned tipStyle = 0;  // extra styles of the tooltip window; none are used
};
