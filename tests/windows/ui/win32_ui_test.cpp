// The Win32 UI backend against the real user32, comctl32 and shell of Wine
// (run on a display: tests/windows/gui_test.sh runs it).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi.h"
#include "platform/services.h"
#include "platform/toolkit.h"
#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_ui_backend.h"

#include <commctrl.h>

namespace {

using platform::Rect;
using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;
using platform::ui::DluBox;
namespace msg = platform::msg;

// Exercises the Win32 UI backend against live windows: painting into memory device contexts,
// dialogs and their controls, tooltips, tray icons and the tray's icon area. RunUi wraps each test
// body in the toolkit and fails the test if the toolkit reports a non-zero status. Dialog tests
// that need the modal loop use ProbeDialog, whose 20 ms timer calls a test-supplied step from
// inside the loop; that step posts input, reads state and finally ends the dialog. ProbeDialog
// also logs every command, system command and timer it receives, and the tests check those logs
// once the run returns.
void RunUi(const std::function<void()>& body) {
  const int status = platform::RunWithToolkit(0, nullptr, [&] {
    body();
    return 0;
  });
  ASSERT_EQ(status, 0);
}

// ---- painting -----------------------------------------------------------------

constexpr platform::gdi::Pixel kBackground = 0x00ABCDEF;

// A top-down 32-bit bitmap selected into a memory device context.
class Canvas {
 public:
  // The bitmap is filled with kBackground, so any pixel a draw did not reach still reads as
  // kBackground.
  Canvas(int width, int height) : width_(width), dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so canvas row y starts at y * width in pixels_,
    // which is the indexing At relies on.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels_ = static_cast<platform::gdi::Pixel*>(bits);
    // The previous object is kept so the destructor can select it back before the bitmap is
    // deleted.
    old_ = SelectObject(dc_, bitmap_);
    std::fill(pixels_, pixels_ + width * height, kBackground);
  }
  // Teardown runs in reverse order: the bitmap is deselected, then deleted, then the DC is
  // deleted.
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }
  platform::gdi::Pixel At(int x, int y) const {
    // GDI may batch drawing calls, so flushing first makes earlier draws visible in the DIB memory
    // read below.
    GdiFlush();
    return pixels_[y * width_ + x];
  }

 private:
  int width_;
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  platform::gdi::Pixel* pixels_ = nullptr;
};

// Each source pixel tells its own place: 0x00YYXX.
platform::gdi::Surface NumberedSurface(int width, int height) {
  // For example, the source pixel at (3, 2) holds 0x0203. The value only identifies its position
  // uniquely while both coordinates stay below 256.
  platform::gdi::Surface surface(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) surface.Pixels()[y * width + x] = static_cast<platform::gdi::Pixel>(y << 8 | x);
  return surface;
}

struct SurfaceCase {
  const char* name;
  Rect destination;
  platform::Point source;
};

TEST(Win32Paint, DrawSurfaceCopiesTheSourceRectanglePixelForPixel) {
  const platform::gdi::Surface surface = NumberedSurface(8, 6);
  // In the last case the destination is 5×5, but the source from (5, 4) has only 3 columns and 2
  // rows left, so only a 3×2 block is copied and the rest stays background.
  const SurfaceCase cases[] = {
      {"whole surface", {0, 0, 8, 6}, {0, 0}},
      {"inner part elsewhere", {3, 1, 7, 4}, {1, 2}},
      {"bottom rows only", {0, 5, 8, 7}, {0, 4}},
      {"cut at the source's corner", {2, 2, 7, 7}, {5, 4}},
  };
  for (const SurfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh canvas, so pixels drawn by an earlier case cannot pass as correct.
    Canvas canvas(12, 10);
    platform::win32ui::DcPaintContext dc(canvas.Dc(), POINT{0, 0});
    dc.DrawSurface(surface, c.destination, c.source);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        // Each canvas pixel is mapped back to the source pixel it should show. A pixel counts as
        // inside only if it lies in the destination and its source position still falls on the 8×6
        // surface.
        const int sx = c.source.x + x - c.destination.left;
        const int sy = c.source.y + y - c.destination.top;
        const bool inside = x >= c.destination.left && x < c.destination.right && y >= c.destination.top &&
                            y < c.destination.bottom && sx < 8 && sy < 6;
        const platform::gdi::Pixel want = inside ? surface.At(sx, sy) : kBackground;
        ASSERT_EQ(canvas.At(x, y), want) << "at " << x << "," << y;
      }
    }
  }
}

TEST(Win32Paint, FillRectUsesTheProgramsColourOrder) {
  Canvas canvas(4, 4);
  // The origin (1, 1) shifts every drawing call, so the rectangle's (0, 0) lands on canvas pixel
  // (1, 1).
  platform::win32ui::DcPaintContext dc(canvas.Dc(), POINT{1, 1});
  // With BI_RGB 32-bit pixels the red byte sits in bits 16–23, so Rgb(0xFF, 0x80, 0x01) must read
  // back as 0x00FF8001.
  dc.FillRect(Rect{0, 0, 2, 1}, platform::Rgb(0xFF, 0x80, 0x01));
  EXPECT_EQ(canvas.At(1, 1), 0x00FF8001u);
  EXPECT_EQ(canvas.At(2, 1), 0x00FF8001u);
  EXPECT_EQ(canvas.At(3, 1), kBackground);  // right edge excluded
  EXPECT_EQ(canvas.At(0, 0), kBackground);  // the origin moved the fill
}

// ---- dialogs --------------------------------------------------------------------

constexpr int kLabel = 10;
constexpr int kCombo = 20;
constexpr int kSwitch = 30;
constexpr int kButton = 40;

DialogTemplate TestTemplate() {
  DialogTemplate t;
  t.caption = "Test";
  t.fontName = "MS Shell Dlg";
  t.box = DluBox{0, 0, 200, 120};
  t.items = {
      {kButton, ControlKind::PushButton, "&Go", {10, 10, 50, 14}, {}},
      {kLabel, ControlKind::Static, "Static", {10, 30, 100, 10}, {}},
      {kCombo, ControlKind::DropDownCombo, "", {10, 45, 100, 60}, {}},
      {kSwitch, ControlKind::PushLikeCheckBox, "Switch", {10, 70, 50, 14}, {}},
  };
  return t;
}

// A dialog that records what reaches it and runs a step at each tick.
class ProbeDialog : public platform::ui::Dialog {
 public:
  // Without a tick no timer is started, so such a dialog never ends on its own; those tests only
  // Create it and never run it modally.
  explicit ProbeDialog(const DialogTemplate& t, std::function<void(ProbeDialog&)> tick = {})
      : Dialog(t, nullptr), tick_(std::move(tick)) {}
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    if (tick_) SetTimer(kTick, 20);
    return true;
  }
  HWND Hwnd() const { return platform::win32ui::HwndOf(*this); }

  std::vector<std::pair<unsigned, unsigned>> commands;
  std::vector<unsigned> sysCommands;
  std::vector<unsigned> timers;

 protected:
  // Each command is logged before the base class handles it, so OK and Cancel are recorded even
  // when handling them ends the dialog.
  bool OnCommand(unsigned id, unsigned code) override {
    commands.emplace_back(id, code);
    return Dialog::OnCommand(id, code);
  }
  // The About entry stops here. Every other system command goes to the base Dialog, which the menu
  // test relies on for minimize and close.
  void OnSysCommand(unsigned id, platform::LParam lParam) override {
    sysCommands.push_back(id);
    if (id == kAboutEntry) return;
    Dialog::OnSysCommand(id, lParam);
  }
  void OnTimer(unsigned id) override {
    timers.push_back(id);
    if (id == kTick && tick_) tick_(*this);
  }

 public:
  // The tick's timer ID; OnTimer runs the step only for this ID.
  static constexpr unsigned kTick = 20;
  static constexpr unsigned kAboutEntry = 0x10;

 private:
  std::function<void(ProbeDialog&)> tick_;
};

// The texts cover Latin accents, an arrow, CJK characters, a character that needs a UTF-16
// surrogate pair, and the empty string. Each must come back unchanged from both the label and the
// combo's edit field.
TEST(Win32Dialog, TextsCrossTheApiAsUtf16) {
  RunUi([] {
    const DialogTemplate t = TestTemplate();
    ProbeDialog dialog(t);
    ASSERT_TRUE(dialog.Create());
    const std::string texts[] = {"plain", "Débit ↑ 日本", "clef 𝄞 outside the first plane", ""};
    for (const std::string& text : texts) {
      dialog.SetDlgItemText(kLabel, text);
      EXPECT_EQ(dialog.GetDlgItemText(kLabel), text);
      dialog.SetDlgItemText(kCombo, text);
      EXPECT_EQ(dialog.GetDlgItemText(kCombo), text);
    }
    // Asking for an ID that no control has yields an empty string rather than a failure.
    EXPECT_EQ(dialog.GetDlgItemText(999), "");
  });
}

TEST(Win32Dialog, ComboBoxAnswersAsTheProgramExpects) {
  RunUi([] {
    const DialogTemplate t = TestTemplate();
    ProbeDialog dialog(t);
    ASSERT_TRUE(dialog.Create());
    platform::ui::ComboBox combo;
    combo.Attach(dialog, kCombo);
    EXPECT_EQ(combo.GetCurSel(), -1);  // no selection before one is made
    EXPECT_EQ(combo.AddString("eth0 100 Mb"), 0);
    EXPECT_EQ(combo.AddString("wlan0 54 Mb"), 1);
    EXPECT_EQ(combo.AddString("ppp0 ü"), 2);  // unsorted: in the order added
    EXPECT_EQ(combo.GetCount(), 3);
    struct Step {
      int select;
      int returned;
      int current;
    };
    // Each row is {index passed, value returned, selection afterwards}. With three items, index 3
    // is rejected: it returns -1 and leaves no selection. Index -1 also returns -1 and clears the
    // selection.
    const Step steps[] = {{1, 1, 1}, {2, 2, 2}, {3, -1, -1}, {0, 0, 0}, {-1, -1, -1}};
    for (const Step& s : steps) {
      SCOPED_TRACE(s.select);
      EXPECT_EQ(combo.SetCurSel(s.select), s.returned);
      EXPECT_EQ(combo.GetCurSel(), s.current);
    }
    EXPECT_EQ(combo.GetLBText(2), "ppp0 ü");
    // An index past the end or a negative index gives an empty string.
    EXPECT_EQ(combo.GetLBText(3), "");
    EXPECT_EQ(combo.GetLBText(-1), "");
    combo.SetCurSel(1);
    EXPECT_EQ(dialog.GetDlgItemText(kCombo), "wlan0 54 Mb");  // the edit field shows the selection

    // A wrapper attached to a missing control returns the failure values (-1 from AddString and
    // SetCurSel, 0 from GetCount).
    platform::ui::ComboBox missing;
    missing.Attach(dialog, 999);
    EXPECT_EQ(missing.AddString("x"), -1);
    EXPECT_EQ(missing.SetCurSel(0), -1);
    EXPECT_EQ(missing.GetCount(), 0);
  });
}

TEST(Win32Dialog, PushLikeSwitchKeepsItsStateAndReportsClicks) {
  RunUi([] {
    const DialogTemplate t = TestTemplate();
    ProbeDialog dialog(t);
    ASSERT_TRUE(dialog.Create());
    platform::ui::Button button;
    button.Attach(dialog, kSwitch);
    button.SetCheck(1);
    EXPECT_EQ(button.GetCheck(), 1);
    // BM_CLICK is sent synchronously, so the toggle and the resulting command have already
    // happened when SendMessageW returns.
    SendMessageW(GetDlgItem(dialog.Hwnd(), kSwitch), BM_CLICK, 0, 0);
    EXPECT_EQ(button.GetCheck(), 0);  // a click toggles it
    ASSERT_FALSE(dialog.commands.empty());
    EXPECT_EQ(dialog.commands.back(), std::make_pair(unsigned{kSwitch}, platform::notify::kClicked));
  });
}

// A button object that sees the button's mouse messages before the button.
class RecordingButton : public platform::ui::Button {
 public:
  bool swallowPresses = false;
  std::vector<platform::ui::Msg> seen;
  bool PreTranslateMessage(platform::ui::Msg& m) override {
    seen.push_back(m);
    // Only the left press is kept back. The button then never sees a press, so it never produces a
    // click.
    return swallowPresses && m.message == msg::kLButtonDown;
  }
};

TEST(Win32Dialog, BoundButtonSeesItsMouseMessagesFirstAndMayKeepThem) {
  for (const bool swallow : {false, true}) {
    SCOPED_TRACE(swallow ? "presses kept" : "presses passed on");
    RunUi([&] {
      const DialogTemplate t = TestTemplate();
      RecordingButton button;
      int step = 0;
      ProbeDialog dialog(t, [&](ProbeDialog& d) {
        HWND hwnd = GetDlgItem(d.Hwnd(), kButton);
        if (step++ == 0) {
          // The messages are posted rather than sent, so they pass through the modal loop's
          // pretranslation. Posted messages are retrieved before WM_TIMER, so all three are
          // handled before the next tick ends the dialog.
          PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 6));
          PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
          PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
        } else {
          d.EndDialog(platform::kIdOk);
        }
      });
      ASSERT_TRUE(dialog.Create());
      button.swallowPresses = swallow;
      button.Attach(dialog, kButton);
      dialog.DlgHost()->RunModal();
      ASSERT_GE(button.seen.size(), 3u);
      EXPECT_EQ(button.seen[0].message, msg::kMouseMove);
      // The lParam position (5, 6) arrives unchanged, in the button's client coordinates.
      EXPECT_EQ(button.seen[0].pt, (platform::Point{5, 6}));  // the button's own coordinates
      EXPECT_EQ(button.seen[1].message, msg::kLButtonDown);
      const auto click = std::make_pair(unsigned{kButton}, platform::notify::kClicked);
      const bool clicked = std::find(dialog.commands.begin(), dialog.commands.end(), click) != dialog.commands.end();
      // A click is reported only when the press was passed on to the button.
      EXPECT_EQ(clicked, !swallow);
    });
  }
}

TEST(Win32Dialog, ModalRunEndsWithTheResultGivenFromATimer) {
  RunUi([] {
    const DialogTemplate t = TestTemplate();
    int ticks = 0;
    ProbeDialog dialog(t, [&](ProbeDialog& d) {
      if (++ticks == 3) d.EndDialog(42);
    });
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_EQ(ticks, 3);
    // Exactly three kTick entries show that no further tick was delivered after EndDialog.
    EXPECT_EQ(dialog.timers, std::vector<unsigned>(3, ProbeDialog::kTick));
  });
}

// The tick runs once. The Escape key it posts must be turned into an IDCANCEL command by the
// loop's dialog handling, and that command ends the run.
TEST(Win32Dialog, EscapeThroughTheDialogManagerCancels) {
  RunUi([] {
    const DialogTemplate t = TestTemplate();
    bool sent = false;
    ProbeDialog dialog(t, [&](ProbeDialog& d) {
      if (sent) return;
      sent = true;
      // As the keyboard would: to a control, through the loop's dialog manager.
      PostMessageW(GetDlgItem(d.Hwnd(), kButton), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
    EXPECT_EQ(dialog.commands.back(), std::make_pair(unsigned{platform::kIdCancel}, platform::notify::kClicked));
  });
}

TEST(Win32Dialog, WindowMenuCarriesTheProgramsEntriesAndRoutesThem) {
  RunUi([] {
    const DialogTemplate t = TestTemplate();
    std::wstring lastText;
    unsigned lastId = 0;
    bool minimized = false;
    int step = 0;
    ProbeDialog dialog(t, [&](ProbeDialog& d) {
      switch (step++) {
        case 0: {
          HMENU menu = GetSystemMenu(d.Hwnd(), FALSE);
          // The last entry is read back through the Win32 menu API, so this checks what the system
          // menu really holds rather than the wrapper's own state.
          const int last = GetMenuItemCount(menu) - 1;
          lastId = GetMenuItemID(menu, last);
          wchar_t text[64] = {};
          GetMenuStringW(menu, static_cast<UINT>(last), text, 64, MF_BYPOSITION);
          lastText = text;
          PostMessageW(d.Hwnd(), WM_SYSCOMMAND, ProbeDialog::kAboutEntry, 0);
          break;
        }
        case 1:
          // Passed on by the dialog: the system's own handling minimizes.
          PostMessageW(d.Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
          break;
        case 2:
          minimized = d.IsIconic();
          PostMessageW(d.Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box: a cancel
          break;
        default:
          break;
      }
    });
    ASSERT_TRUE(dialog.Create());
    platform::ui::Menu* menu = dialog.GetSystemMenu();
    ASSERT_NE(menu, nullptr);
    // The entries are added after Create but before the run, so they are in place when step 0
    // reads the menu.
    menu->AppendSeparator();
    menu->AppendItem(ProbeDialog::kAboutEntry, "&About Tést...");
    EXPECT_EQ(dialog.DlgHost()->RunModal(), platform::kIdCancel);
    EXPECT_EQ(lastId, ProbeDialog::kAboutEntry);
    EXPECT_EQ(lastText, L"&About Tést...");
    EXPECT_TRUE(minimized);
    ASSERT_GE(dialog.sysCommands.size(), 3u);
    EXPECT_EQ(dialog.sysCommands[0], ProbeDialog::kAboutEntry);
    // Only the upper bits are compared, because the system may set the low four bits of
    // system-command codes.
    EXPECT_EQ(dialog.sysCommands[1] & 0xFFF0u, platform::kSysMinimize);
    EXPECT_EQ(dialog.sysCommands[2] & 0xFFF0u, platform::kSysClose);
  });
}

// A modal dialog opened inside another's run must be owned by that dialog, keep it disabled while
// it runs, and re-enable it when it closes.
TEST(Win32Dialog, ABoxOpenedDuringARunBelongsToThatDialogAndDisablesIt) {
  RunUi([] {
    const DialogTemplate t = TestTemplate();
    HWND innerOwner = nullptr;
    HWND outerHwnd = nullptr;
    BOOL outerEnabledDuring = TRUE;
    BOOL outerEnabledAfter = FALSE;
    ProbeDialog outer(t, [&](ProbeDialog& o) {
      // The outer timer is stopped first; otherwise the inner dialog's loop would keep dispatching
      // outer ticks and re-enter this step.
      o.KillTimer(ProbeDialog::kTick);
      outerHwnd = o.Hwnd();
      ProbeDialog inner(t, [&](ProbeDialog& i) {
        innerOwner = GetWindow(i.Hwnd(), GW_OWNER);
        outerEnabledDuring = IsWindowEnabled(o.Hwnd());
        i.EndDialog(platform::kIdOk);
      });
      // The inner dialog lives only in this step, which is safe because DoModal returns only after
      // its run has ended.
      inner.DoModal();
      outerEnabledAfter = IsWindowEnabled(o.Hwnd());
      o.EndDialog(7);
    });
    EXPECT_EQ(outer.DoModal(), 7);
    EXPECT_NE(outerHwnd, nullptr);
    EXPECT_EQ(innerOwner, outerHwnd);
    EXPECT_FALSE(outerEnabledDuring);
    EXPECT_TRUE(outerEnabledAfter);
  });
}

// ---- tooltips ---------------------------------------------------------------------

TEST(Win32ToolTip, ToolTakesTextAndWidthOnTheRealControl) {
  RunUi([] {
    const DialogTemplate t = TestTemplate();
    ProbeDialog dialog(t);
    ASSERT_TRUE(dialog.Create());
    platform::ui::Button button;
    button.Attach(dialog, kButton);
    platform::ui::ToolTip tip;
    ASSERT_TRUE(tip.Create(button));
    tip.SetMaxTipWidth(400);
    // Tool 1 covers the whole client area of the button.
    tip.AddTool(1, button.GetClientRect(), "Exit");
    EXPECT_EQ(tip.GetToolCount(), 1);
    tip.UpdateTipText("Beschleunigen – Quorvel", 1);

    HWND tipHwnd = nullptr;
    // The tooltip window is found by its class among this thread's top-level windows. If several
    // matched, the last one enumerated would be kept.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM out) {
          wchar_t cls[64] = {};
          GetClassNameW(hwnd, cls, 64);
          if (std::wstring(cls) == TOOLTIPS_CLASSW) *reinterpret_cast<HWND*>(out) = hwnd;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&tipHwnd));
    ASSERT_NE(tipHwnd, nullptr);
    EXPECT_EQ(SendMessageW(tipHwnd, TTM_GETMAXTIPWIDTH, 0, 0), 400);
    wchar_t text[80] = {};
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = GetDlgItem(dialog.Hwnd(), kButton);
    info.uId = 1;
    info.lpszText = text;
    // The text is read back through the wide-character message, so the en dash confirms the UTF-16
    // conversion.
    SendMessageW(tipHwnd, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(std::wstring(text), L"Beschleunigen – Quorvel");
  });
}

// ---- tray ---------------------------------------------------------------------------

// A window of ours that records its messages.
class Recorder : public platform::ui::Window {
 public:
  std::vector<std::tuple<unsigned, platform::WParam, platform::LParam>> seen;
  // Every message is recorded with its parameters and answered with 0.
  platform::LResult WindowProc(unsigned message, platform::WParam wParam, platform::LParam lParam) override {
    seen.emplace_back(message, wParam, lParam);
    return 0;
  }
};

TEST(Win32Tray, IconsAreAddedOnceRoutedToTheirOwnerAndAddedAgainForANewShell) {
  RunUi([] {
    auto tray = platform::ui::MakeWin32TrayHost();
    Recorder owner;
    owner.AttachHost(platform::ui::CurrentBackend().CreateHiddenHost(owner));
    ASSERT_TRUE(owner.HasWindow());
    platform::ui::TrayIcon icon;
    icon.owner = &owner;
    icon.id = 129;
    icon.fields = platform::ui::TrayFields::Message | platform::ui::TrayFields::Icon | platform::ui::TrayFields::Tip;
    icon.callbackMessage = 0x800A;
    icon.tip = std::string(200, 'x');  // longer than the shell keeps
    ASSERT_TRUE(tray->AddIcon(icon)) << "no notification area in this Wine session";
    // Adding the same owner and ID a second time still reports success.
    EXPECT_TRUE(tray->AddIcon(icon));

    HWND host = FindWindowW(L"BrivantaTrayHost", nullptr);
    ASSERT_NE(host, nullptr);
    constexpr UINT kFirstIcon = 1;
    // Slot 1 on the host, with WM_RBUTTONUP as lParam, must reach the owner as its callbackMessage
    // 0x800A, with wParam set to the icon's ID 129 and lParam set to the program's kRButtonUp.
    SendMessageW(host, WM_APP + 1, kFirstIcon, WM_RBUTTONUP);
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(owner.seen[0], std::make_tuple(0x800Au, platform::WParam{129}, platform::LParam{msg::kRButtonUp}));

    owner.seen.clear();
    // The shell's TaskbarCreated broadcast is passed on to each owner as the program's own
    // registered message.
    SendMessageW(host, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    const unsigned ours = platform::ui::RegisterWindowMessage(platform::ui::kTaskbarCreatedName);
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(std::get<0>(owner.seen[0]), ours);
    // This add succeeds even though the shell still holds the icon.
    EXPECT_TRUE(tray->AddIcon(icon));  // the shell kept it here: taken as a change

    EXPECT_TRUE(tray->DeleteIcon(&owner, 129));
    // Once deleted, the icon can be neither deleted again nor modified.
    EXPECT_FALSE(tray->DeleteIcon(&owner, 129));
    EXPECT_FALSE(tray->ModifyIcon(icon));
  });
}

// A taskbar of the shape a shell makes, in screen coordinates: the
// notification window and the clock inside the taskbar window.
struct TaskbarCase {
  const char* name;
  RECT taskbar;
  std::optional<RECT> notify;  // relative to the taskbar
  // The clock rectangle is given relative to the taskbar; the test converts it into the
  // notification window's coordinates when placing it.
  std::optional<RECT> clock;   // relative to the notification window's parent
  Rect want;
};

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Later registrations of a class that already exists fail and are ignored; the first registration
// uses the same procedure, so creation still works.
HWND MakeWindow(const wchar_t* cls, HWND parent, RECT r) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls;
  RegisterClassW(&wc);
  // Only the taskbar itself is a top-level popup; the notification window and the clock are its
  // visible descendants.
  const DWORD style = parent != nullptr ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_VISIBLE;
  return CreateWindowExW(0, cls, L"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// In the first case the notification window sits at screen (1100, 762)–(1278, 798). The clock
// takes x 1220–1278, so the area ends at 1220. In the second case the clock takes y 600–640 at the
// top, so the area starts at 640. Without a notification window the whole taskbar is the area.
TEST(Win32Tray, IconAreaIsTheTaskbarsNotificationWindowWithoutTheClock) {
  const TaskbarCase cases[] = {
      {"bottom taskbar, clock right of the icons", {0, 760, 1280, 800}, RECT{1100, 2, 1278, 38},
       RECT{1220, 2, 1278, 38}, {1100, 762, 1220, 798}},
      {"right taskbar, clock above the icons", {1200, 0, 1280, 800}, RECT{2, 600, 78, 798},
       RECT{2, 600, 78, 640}, {1202, 640, 1278, 798}},
      {"no clock", {0, 760, 1280, 800}, RECT{1100, 2, 1278, 38}, std::nullopt, {1100, 762, 1278, 798}},
      {"no notification window", {0, 760, 1280, 800}, std::nullopt, std::nullopt, {0, 760, 1280, 800}},
  };
  RunUi([&] {
    auto tray = platform::ui::MakeWin32TrayHost();
    // One taskbar window, moved for each case: under Wine without a window
    // manager each top-level window that goes costs seconds.
    HWND taskbar = MakeWindow(L"Shell_TrayWnd", nullptr, cases[0].taskbar);
    ASSERT_NE(taskbar, nullptr);
    for (const TaskbarCase& c : cases) {
      SCOPED_TRACE(c.name);
      SetWindowPos(taskbar, nullptr, c.taskbar.left, c.taskbar.top, c.taskbar.right - c.taskbar.left,
                   c.taskbar.bottom - c.taskbar.top, SWP_NOZORDER | SWP_NOACTIVATE);
      while (HWND child = GetWindow(taskbar, GW_CHILD)) DestroyWindow(child);
      if (c.notify) {
        HWND notify = MakeWindow(L"TrayNotifyWnd", taskbar, *c.notify);
        if (c.clock) {
          RECT inNotify = *c.clock;
          // Child windows are placed in their parent's client coordinates, so the taskbar-relative
          // clock rectangle is shifted by the notification window's offset.
          OffsetRect(&inNotify, -c.notify->left, -c.notify->top);
          MakeWindow(L"TrayClockWClass", notify, inNotify);
        }
      }
      EXPECT_EQ(tray->IconArea(), std::optional<Rect>(c.want));
    }
    DestroyWindow(taskbar);
  });
}

}  // namespace
