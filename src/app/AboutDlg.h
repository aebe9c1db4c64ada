// The About box.
#pragma once
#include "controls/ButtonST.h"
#include "platform/dialog.h"

// Modal About box; data exchange attaches its OK button to okButton.
class CAboutDlg : public platform::ui::Dialog {
 public:
  CAboutDlg();
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnInitDialog() override;

 private:
  CButtonST okButton;
};
