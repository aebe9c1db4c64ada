// Placeholder bodies; the real ones replace this file.
#include "app/DruvexDlg.h"

void CDruvexDlg::OnAccelerate() {}
void CDruvexDlg::OpenRawSocket() {}
