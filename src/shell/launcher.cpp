// Placeholder bodies; the real ones replace this file.
#include "app/DruvexDlg.h"

void CDruvexDlg::LaunchClient() {}
void CDruvexDlg::StartUpdater() {}
void CDruvexDlg::OpenWebPage(unsigned) {}
