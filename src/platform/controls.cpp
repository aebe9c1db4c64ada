/*
 * Control wrappers keep only their dialog and id, and they look up the dialog's backend host on
 * each call to forward the operation to it. The tooltip instead forwards to a host it owns. When
 * there is no host, setters do nothing and getters return neutral values: 0, -1 or empty text.
 */
#include "platform/controls.h"

#include "platform/dialog.h"
#include "platform/ui_backend.h"

namespace platform::ui {

void Control::Attach(Dialog& dialog, int id) {
  dialog_ = &dialog;
  id_ = id;
  // A dialog without a host still records the dialog and id but registers nothing, so IsAttached
  // is true while the host has no binding for this control.
  if (DialogHost* host = dialog.DlgHost()) host->BindControl(id, this);
}

Rect Control::GetClientRect() const {
  if (dialog_ == nullptr || dialog_->DlgHost() == nullptr) return {};
  const Rect r = dialog_->DlgHost()->ItemRect(id_);
  // The origin is dropped because client coordinates start at 0,0; only the width and height of
  // the dialog-relative rectangle are kept.
  return Rect{0, 0, r.Width(), r.Height()};
}

// The base control consumes nothing and leaves every message to the control itself.
bool Control::PreTranslateMessage(Msg& /*message*/) { return false; }

namespace {
DialogHost* HostOf(const Control& control) {
  return control.GetParent() != nullptr ? control.GetParent()->DlgHost() : nullptr;
}
}  // namespace

int Button::GetCheck() const {
  DialogHost* host = HostOf(*this);
  return host ? host->GetCheck(GetDlgCtrlID()) : 0;
}

void Button::SetCheck(int state) {
  if (DialogHost* host = HostOf(*this)) host->SetCheck(GetDlgCtrlID(), state);
}

int ComboBox::AddString(std::string_view text) {
  DialogHost* host = HostOf(*this);
  return host ? host->ComboAddString(GetDlgCtrlID(), text) : -1;
}

int ComboBox::SetCurSel(int index) {
  DialogHost* host = HostOf(*this);
  return host ? host->ComboSetCurSel(GetDlgCtrlID(), index) : -1;
}

int ComboBox::GetCurSel() const {
  DialogHost* host = HostOf(*this);
  return host ? host->ComboGetCurSel(GetDlgCtrlID()) : -1;
}

int ComboBox::GetCount() const {
  DialogHost* host = HostOf(*this);
  return host ? host->ComboGetCount(GetDlgCtrlID()) : 0;
}

std::string ComboBox::GetLBText(int index) const {
  DialogHost* host = HostOf(*this);
  return host ? host->ComboGetText(GetDlgCtrlID(), index) : std::string();
}

bool ToolTip::Create(Control& owner) {
  // Calling Create again replaces the previous host, which the unique pointer destroys.
  host_ = CurrentBackend().CreateToolTipHost(owner);
  return host_ != nullptr;
}

void ToolTip::Activate(bool on) {
  if (host_) host_->Activate(on);
}

void ToolTip::SetMaxTipWidth(int pixels) {
  if (host_) host_->SetMaxTipWidth(pixels);
}

int ToolTip::GetToolCount() const { return host_ ? host_->GetToolCount() : 0; }

void ToolTip::AddTool(unsigned toolId, Rect area, std::string text) {
  if (host_) host_->AddTool(toolId, area, std::move(text));
}

void ToolTip::UpdateTipText(std::string text, unsigned toolId) {
  if (host_) host_->UpdateTipText(toolId, std::move(text));
}

void ToolTip::RelayEvent(const Msg& message) {
  if (host_) host_->RelayEvent(message);
}

}  // namespace platform::ui
