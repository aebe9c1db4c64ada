// Our dialog templates as the system's dialog manager reads them: an
// extended dialog template in memory. The dialog manager then picks the
// dialog font and turns dialog units into pixels itself.
#include "platform/win32/win32_ui_backend.h"

namespace platform::win32ui {
namespace {

// Predefined control classes by ordinal.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kComboBoxClass = 0x0085;

class TemplateWriter {
 public:
  void Word(WORD w) { data_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Short(int v) { Word(static_cast<WORD>(static_cast<SHORT>(v))); }
  void String(std::string_view utf8) {
    for (wchar_t c : Widen(utf8)) Word(static_cast<WORD>(c));
    Word(0);
  }
  void Ordinal(WORD ordinal) {
    Word(0xFFFF);
    Word(ordinal);
  }
  // Each item starts on a DWORD boundary.
  void AlignDword() {
    if (data_.size() % 2 != 0) Word(0);
  }
  std::vector<WORD> Take() { return std::move(data_); }

 private:
  std::vector<WORD> data_;
};

struct ItemStyle {
  DWORD style = 0;
  DWORD exStyle = 0;
  WORD classOrdinal = 0;
};

ItemStyle StyleOf(const ui::ControlTemplate& item) {
  const ui::ControlStyle& s = item.style;
  ItemStyle out{WS_CHILD | WS_VISIBLE, 0, kStaticClass};
  if (s.tabStop) out.style |= WS_TABSTOP;
  switch (item.kind) {
    case ui::ControlKind::PushButton:
    case ui::ControlKind::PushLikeCheckBox:
      out.classOrdinal = kButtonClass;
      out.style |= item.kind == ui::ControlKind::PushButton ? BS_PUSHBUTTON : (BS_AUTOCHECKBOX | BS_PUSHLIKE);
      out.style |= s.align == ui::TextAlign::Center ? BS_CENTER : BS_LEFT;
      if (s.multiLine) out.style |= BS_MULTILINE;
      break;
    case ui::ControlKind::GroupBox:
      out.classOrdinal = kButtonClass;
      out.style |= BS_GROUPBOX;
      break;
    case ui::ControlKind::DropDownCombo:
      out.classOrdinal = kComboBoxClass;
      out.style |= CBS_DROPDOWN;
      if (s.verticalScroll) out.style |= WS_VSCROLL;
      break;
    case ui::ControlKind::Custom:
      out.classOrdinal = 0;
      break;
    case ui::ControlKind::Static:
    default:
      out.style |= s.align == ui::TextAlign::Center ? SS_CENTER : SS_LEFT;
      if (s.verticalCenter) out.style |= SS_CENTERIMAGE;
      if (s.sunken) out.style |= SS_SUNKEN;
      if (s.bordered) out.style |= WS_BORDER;
      break;
  }
  return out;
}

DWORD DialogStyle(const ui::DialogTemplate& tmpl) {
  DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
  if (tmpl.systemMenu) style |= WS_SYSMENU;
  if (tmpl.minimizeBox) style |= WS_MINIMIZEBOX;
  if (tmpl.centered) style |= DS_CENTER;
  return style;
}

DWORD DialogExStyle(const ui::DialogTemplate& tmpl) {
  DWORD exStyle = WS_EX_CLIENTEDGE;
  if (tmpl.topmost) exStyle |= WS_EX_TOPMOST;
  // A window that can be minimized keeps a taskbar button to come back by.
  if (tmpl.minimizeBox) exStyle |= WS_EX_APPWINDOW;
  return exStyle;
}

}  // namespace

std::vector<WORD> BuildDialogTemplate(const ui::DialogTemplate& tmpl) {
  TemplateWriter w;
  w.Word(1);       // dlgVer
  w.Word(0xFFFF);  // signature: extended template
  w.Dword(0);      // helpID
  w.Dword(DialogExStyle(tmpl));
  w.Dword(DialogStyle(tmpl));
  w.Word(static_cast<WORD>(tmpl.items.size()));
  w.Short(tmpl.box.x);
  w.Short(tmpl.box.y);
  w.Short(tmpl.box.cx);
  w.Short(tmpl.box.cy);
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.String(tmpl.caption);
  w.Word(static_cast<WORD>(tmpl.pointSize));
  w.Word(FW_NORMAL);
  w.Word(static_cast<WORD>(DEFAULT_CHARSET << 8));  // italic = 0 (low byte), charset (high byte)
  w.String(tmpl.fontName);
  for (const ui::ControlTemplate& item : tmpl.items) {
    const ItemStyle style = StyleOf(item);
    w.AlignDword();
    w.Dword(0);  // helpID
    w.Dword(style.exStyle);
    w.Dword(style.style);
    w.Short(item.box.x);
    w.Short(item.box.y);
    w.Short(item.box.cx);
    w.Short(item.box.cy);
    w.Dword(static_cast<DWORD>(item.id));  // -1 stays 0xFFFFFFFF
    if (style.classOrdinal != 0) {
      w.Ordinal(style.classOrdinal);
    } else {
      for (const wchar_t* c = WindowClassName(); *c != 0; ++c) w.Word(static_cast<WORD>(*c));
      w.Word(0);
    }
    w.String(item.text);
    w.Word(0);  // no creation data
  }
  return w.Take();
}

}  // namespace platform::win32ui
