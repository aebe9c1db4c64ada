/*
 * Builds the dialog on a backend host. Create asks the current backend for a host and runs
 * OnInitDialog. DoModal then runs the host's loop unless the dialog has already ended, and
 * EndDialog records the result and stops the loop. UpdateData moves texts in one direction through
 * DoDataExchange. WindowProc turns command and system-menu messages into the OnCommand and
 * OnSysCommand handlers.
 */
#include "platform/dialog.h"

#include "platform/services.h"
#include "platform/ui_backend.h"

namespace platform::ui {

Backend& CurrentBackend() { return Use<Backend>(); }

void DataExchange::Text(int id, std::string& value) {
  if (saving_) {
    value = dialog_.GetDlgItemText(id);
  } else {
    dialog_.SetDlgItemText(id, value);
  }
}

void DataExchange::Control(int id, ui::Control& control) {
  // Only the first binding is kept, because data exchange runs on every UpdateData.
  if (!control.IsAttached()) control.Attach(dialog_, id);
}

Dialog::Dialog(const DialogTemplate& dialogTemplate, Window* parent) : template_(dialogTemplate), parent_(parent) {}

bool Dialog::Create() {
  // The end state is reset first, so the same dialog object can be created and run again.
  ended_ = false;
  result_ = -1;
  AttachHost(CurrentBackend().CreateDialogHost(*this, template_));
  if (!HasWindow()) return false;
  OnInitDialog();
  return true;
}

int Dialog::DoModal() {
  if (!Create()) return -1;
  // OnInitDialog may already have called EndDialog; then the loop is never entered and the
  // recorded result is returned.
  const int result = ended_ ? result_ : DlgHost()->RunModal();
  DestroyWindow();
  return result;
}

void Dialog::EndDialog(int result) {
  ended_ = true;
  result_ = result;
  if (DialogHost* host = DlgHost()) host->EndModal(result);
}

bool Dialog::UpdateData(bool saveAndValidate) {
  // Without a window there are no controls to exchange with, so members are left untouched and
  // false is returned.
  if (!HasWindow()) return false;
  DataExchange dx(*this, saveAndValidate);
  DoDataExchange(dx);
  return true;
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::DoDataExchange(DataExchange& /*dx*/) {}

std::string Dialog::GetDlgItemText(int id) const {
  DialogHost* host = DlgHost();
  return host ? host->GetItemText(id) : std::string();
}

void Dialog::SetDlgItemText(int id, std::string_view text) {
  if (DialogHost* host = DlgHost()) host->SetItemText(id, text);
}

Rect Dialog::GetDlgItemRect(int id) const {
  DialogHost* host = DlgHost();
  return host ? host->ItemRect(id) : Rect{};
}

Menu* Dialog::GetSystemMenu() {
  DialogHost* host = DlgHost();
  return host ? host->SystemMenu() : nullptr;
}

void Dialog::CenterWindow() {
  if (DialogHost* host = DlgHost()) host->CenterWindow();
}

DialogHost* Dialog::DlgHost() const { return static_cast<DialogHost*>(Host()); }

LResult Dialog::WindowProc(unsigned message, WParam wParam, LParam lParam) {
  switch (message) {
    case msg::kCommand:
      // The command word holds the id in its low half and the notification code in its high half,
      // the same packing MakeWParam builds below.
      OnCommand(LowWord(wParam), HighWord(wParam));
      return 0;
    case msg::kSysCommand:
      OnSysCommand(static_cast<unsigned>(wParam), lParam);
      return 0;
    default:
      return Window::WindowProc(message, wParam, lParam);
  }
}

bool Dialog::OnCommand(unsigned id, unsigned code) {
  // Only button clicks are handled here; other notifications return false so subclasses can catch
  // them.
  if (code != notify::kClicked) return false;
  if (id == kIdOk) {
    OnOK();
    return true;
  }
  if (id == kIdCancel) {
    OnCancel();
    return true;
  }
  return false;
}

void Dialog::OnSysCommand(unsigned id, LParam lParam) {
  DefWindowProc(msg::kSysCommand, id, lParam);
}

void Dialog::OnOK() {
  UpdateData(true);
  EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

void Dialog::OnEndSession() { EndDialog(kIdCancel); }

// A system command whose id, with its low four bits masked off, equals the close id becomes a
// Cancel click. Other system commands go to the host's default, and all other messages go to the
// window's default.
LResult Dialog::DefWindowProc(unsigned message, WParam wParam, LParam lParam) {
  // The close entry of the window's menu asks the dialog to cancel, as the
  // close box does; the toolkit handles the others itself.
  if (message == msg::kSysCommand && (wParam & 0xFFF0u) == kSysClose) {
    SendMessage(msg::kCommand, MakeWParam(kIdCancel, notify::kClicked), 0);
    return 0;
  }
  if (message == msg::kSysCommand) {
    if (DialogHost* host = DlgHost()) host->DefaultSysCommand(static_cast<unsigned>(wParam));
    return 0;
  }
  return Window::DefWindowProc(message, wParam, lParam);
}

}  // namespace platform::ui
