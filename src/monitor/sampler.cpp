// Placeholder bodies; the real ones replace this file.
#include "app/DruvexDlg.h"

void CDruvexDlg::TakeBaseline() {}
void CDruvexDlg::CreateGraph() {}
int CDruvexDlg::ScaleLevelFor(int) { return 10; }
void CDruvexDlg::SampleThroughput() {}
void CDruvexDlg::SetScaleLabels() {}
