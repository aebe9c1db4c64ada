// A dialog built from a template: controls by id, data exchange between
// controls and members, commands routed by id, a modal loop.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/controls.h"
#include "platform/dialog_template.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace platform::ui {

class Dialog;

// The backend object behind a dialog.
class DialogHost : public WindowHost {
 public:
  virtual bool HasItem(int id) const = 0;
  virtual std::string GetItemText(int id) const = 0;
  virtual void SetItemText(int id, std::string_view text) = 0;
  virtual int GetCheck(int id) const = 0;
  virtual void SetCheck(int id, int state) = 0;
  virtual int ComboAddString(int id, std::string_view text) = 0;
  virtual int ComboSetCurSel(int id, int index) = 0;
  virtual int ComboGetCurSel(int id) const = 0;
  virtual int ComboGetCount(int id) const = 0;
  virtual std::string ComboGetText(int id, int index) const = 0;
  // A control's rectangle in the dialog's client coordinates.
  virtual Rect ItemRect(int id) const = 0;
  virtual void BindControl(int id, Control* control) = 0;
  // The window's own menu (the entries a window manager's menu would hold);
  // null when the template has no system menu.
  virtual Menu* SystemMenu() = 0;
  virtual void CenterWindow() = 0;
  // Shows the dialog and runs its loop until EndModal; returns the result.
  virtual int RunModal() = 0;
  virtual void EndModal(int result) = 0;
  virtual void ShowWindow(bool visible) = 0;
  // What the toolkit does for an entry of the window's own menu that the
  // dialog passes on (minimize).
  virtual void DefaultSysCommand(unsigned /*id*/) {}
};

// Moves texts between controls and members in one direction.
class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool saveAndValidate) : dialog_(dialog), saving_(saveAndValidate) {}
  bool Saving() const { return saving_; }
  void Text(int id, std::string& value);
  void Control(int id, ui::Control& control);

 private:
  Dialog& dialog_;
  bool saving_;
};

class Dialog : public Window {
 public:
  Dialog(const DialogTemplate& dialogTemplate, Window* parent);

  // Creates the window, runs OnInitDialog, shows it and runs its loop.
  int DoModal();
  // Creates the window and runs OnInitDialog without a loop (tests, and the
  // modal run itself).
  bool Create();
  void EndDialog(int result);
  bool Ended() const { return ended_; }
  int Result() const { return result_; }

  bool UpdateData(bool saveAndValidate = true);
  virtual bool OnInitDialog();
  // The session asks the program to end (logout, a termination signal) while
  // the dialog's loop runs: it ends as the dialog's own way out would end it.
  // The default cancels.
  virtual void OnEndSession();
  virtual void DoDataExchange(DataExchange& dx);

  std::string GetDlgItemText(int id) const;
  void SetDlgItemText(int id, std::string_view text);
  Rect GetDlgItemRect(int id) const;
  Menu* GetSystemMenu();
  void CenterWindow();
  DialogHost* DlgHost() const;
  const DialogTemplate& Template() const { return template_; }
  Window* ParentWindow() const { return parent_; }

  LResult WindowProc(unsigned message, WParam wParam, LParam lParam) override;

 protected:
  // A command or control notification; returns true when handled.
  virtual bool OnCommand(unsigned id, unsigned code);
  virtual void OnSysCommand(unsigned id, LParam lParam);
  virtual void OnOK();
  virtual void OnCancel();
  LResult DefWindowProc(unsigned message, WParam wParam, LParam lParam) override;

 private:
  const DialogTemplate& template_;
  Window* parent_;
  bool ended_ = false;
  int result_ = -1;
};

}  // namespace platform::ui
