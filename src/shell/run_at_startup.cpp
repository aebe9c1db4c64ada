// Placeholder bodies; the real ones replace this file.
#include "app/DruvexDlg.h"

void CDruvexDlg::OnRunAtStartup() {}
void CDruvexDlg::OnUpdateRunAtStartup(platform::ui::CmdUI&) {}
