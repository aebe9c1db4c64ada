// Placeholder bodies; the real ones replace this file.
#include "app/DruvexDlg.h"

void CDruvexDlg::CreateTrayIcon() {}
platform::LResult CDruvexDlg::OnTrayIconNotify(platform::WParam, platform::LParam) { return 0; }
void CDruvexDlg::OnMinimize() {}
void CDruvexDlg::OnInitMenuPopup(platform::ui::Menu&, unsigned, bool) {}
