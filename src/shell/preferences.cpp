// Placeholder bodies; the real ones replace this file.
#include "app/DruvexDlg.h"

void CDruvexDlg::LoadPreferences() {}
void CDruvexDlg::LoadRunOtherApp() {}
void CDruvexDlg::SavePreferences() {}
void CDruvexDlg::WriteNetworkPreference() {}
