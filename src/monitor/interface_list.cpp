// Placeholder bodies; the real ones replace this file.
#include "app/DruvexDlg.h"

void CDruvexDlg::LoadInterfaceList() {}
platform::IfRow CDruvexDlg::ReadSelectedRow() { return {}; }
void CDruvexDlg::OnInterfaceChanged() {}
std::uint32_t CDruvexDlg::SpeedScaleFor(std::uint32_t speed) { return speed / 16000 >= 1 ? speed / 16000 : 1; }
int CDruvexDlg::BuildLocalAddressList(std::span<LocalAddressEntry>, int) { return 0; }
