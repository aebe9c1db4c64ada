// Placeholder bodies; the real ones replace this file.
#include "app/DruvexDlg.h"

void CDruvexDlg::UpdateStatus() {}
void CDruvexDlg::TickElapsedTime() {}
void CDruvexDlg::TickAccelTime() {}
