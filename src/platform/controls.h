// Control objects bound to the controls of a dialog by id, and the tooltip.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform::ui {

class Dialog;

// A mouse or keyboard message on its way to a control.
struct Msg {
  unsigned message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  Point pt;  // cursor, in the control's client coordinates
};

inline constexpr unsigned kMouseLeave = 0x02A3;

class Control {
 public:
  Control() = default;
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Binds the object to the dialog's control of this id (data exchange does
  // it once); from then on the control's mouse messages pass through
  // PreTranslateMessage before the control acts on them.
  void Attach(Dialog& dialog, int id);
  bool IsAttached() const { return dialog_ != nullptr; }
  int GetDlgCtrlID() const { return id_; }
  Dialog* GetParent() const { return dialog_; }
  Rect GetClientRect() const;

  // Returns true when the message is consumed; it may be changed in place.
  virtual bool PreTranslateMessage(Msg& message);

 private:
  Dialog* dialog_ = nullptr;
  int id_ = 0;
};

class Button : public Control {
 public:
  int GetCheck() const;
  void SetCheck(int state);
};

class ComboBox : public Control {
 public:
  int AddString(std::string_view text);
  int SetCurSel(int index);  // -1 clears the selection; returns -1 when out of range
  int GetCurSel() const;
  int GetCount() const;
  std::string GetLBText(int index) const;
};

// The backend object behind a tooltip window.
class ToolTipHost {
 public:
  virtual ~ToolTipHost() = default;
  virtual void Activate(bool on) = 0;
  virtual void SetMaxTipWidth(int pixels) = 0;
  virtual int GetToolCount() const = 0;
  virtual void AddTool(unsigned toolId, Rect area, std::string text) = 0;
  virtual void UpdateTipText(unsigned toolId, std::string text) = 0;
  virtual void RelayEvent(const Msg& message) = 0;
};

// A tooltip window owned by a control.
class ToolTip {
 public:
  bool Create(Control& owner);
  bool HasWindow() const { return host_ != nullptr; }
  void Activate(bool on);
  void SetMaxTipWidth(int pixels);
  int GetToolCount() const;
  void AddTool(unsigned toolId, Rect area, std::string text);
  void UpdateTipText(std::string text, unsigned toolId);
  void RelayEvent(const Msg& message);
  ToolTipHost* Host() const { return host_.get(); }

 private:
  std::unique_ptr<ToolTipHost> host_;
};

}  // namespace platform::ui
