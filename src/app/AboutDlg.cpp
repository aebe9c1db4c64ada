/*
 * The About box, built from the About template, with its OK button attached to a skinned button.
 */
#include "app/AboutDlg.h"

#include "res/resources.h"

CAboutDlg::CAboutDlg() : Dialog(res::AboutDialogTemplate(), nullptr) {}

void CAboutDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  Dialog::DoDataExchange(dx);
  dx.Control(platform::kIdOk, okButton);
}

bool CAboutDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  return true;
}
