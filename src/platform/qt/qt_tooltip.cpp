// Tooltips of buttons: shown when the mouse rests over the tool's area,
// wrapped at the tooltip's maximum width.
#include <QCursor>
#include <QLabel>
#include <QTimer>

#include "platform/qt/qt_backend.h"

namespace platform::qt {
namespace {

constexpr int kRestDelayMs = 500;

class QtToolTipHost : public ui::ToolTipHost {
 public:
  QtToolTipHost() : label_(std::make_unique<QLabel>(nullptr, Qt::ToolTip)) {
    label_->setMargin(3);
    label_->setTextFormat(Qt::PlainText);
    rest_.setSingleShot(true);
    rest_.setInterval(kRestDelayMs);
    QObject::connect(&rest_, &QTimer::timeout, [this] { Show(); });
  }

  void Activate(bool on) override {
    active_ = on;
    if (!on) Hide();
  }
  void SetMaxTipWidth(int pixels) override { maxWidth_ = pixels; }
  int GetToolCount() const override { return static_cast<int>(tools_.size()); }
  void AddTool(unsigned toolId, Rect area, std::string text) override { tools_[toolId] = Tool{area, std::move(text)}; }
  void UpdateTipText(unsigned toolId, std::string text) override {
    if (auto it = tools_.find(toolId); it != tools_.end()) it->second.text = std::move(text);
  }
  void RelayEvent(const ui::Msg& m) override {
    if (m.message == msg::kMouseMove) {
      current_ = ToolAt(m.pt);
      if (current_ == nullptr) {
        Hide();
      } else if (!label_->isVisible() && !rest_.isActive() && active_) {
        rest_.start();
      }
    } else if (m.message == ui::kMouseLeave || m.message == msg::kLButtonDown || m.message == msg::kRButtonDown) {
      Hide();
    }
  }

 private:
  struct Tool {
    Rect area;
    std::string text;
  };
  const Tool* ToolAt(Point p) const {
    for (const auto& [id, tool] : tools_) {
      const Rect& a = tool.area;
      if (p.x >= a.left && p.x < a.right && p.y >= a.top && p.y < a.bottom) return &tool;
    }
    return nullptr;
  }
  void Show() {
    if (!active_ || current_ == nullptr) return;
    const QString text = QString::fromStdString(current_->text);
    label_->setText(text);
    FitWidth(text);
    label_->move(QCursor::pos() + QPoint(0, 20));
    label_->show();
  }
  // A tip breaks its text into lines only where the text is wider than the
  // maximum width; left to itself, a word-wrapping label would break even a
  // short text to make its box less wide.
  void FitWidth(const QString& text) {
    const QMargins margins = label_->contentsMargins();
    const int frame = 2 * label_->margin() + margins.left() + margins.right();
    const int natural = label_->fontMetrics().boundingRect(QRect(), Qt::TextExpandTabs, text).width() + frame;
    const bool wrap = maxWidth_ > 0 && natural > maxWidth_;
    label_->setWordWrap(wrap);
    label_->setMinimumWidth(0);
    label_->setMaximumWidth(QWIDGETSIZE_MAX);
    if (wrap) label_->setFixedWidth(maxWidth_);
    label_->adjustSize();
  }
  void Hide() {
    rest_.stop();
    label_->hide();
  }

  std::unique_ptr<QLabel> label_;
  QTimer rest_;
  std::map<unsigned, Tool> tools_;
  const Tool* current_ = nullptr;
  bool active_ = false;
  int maxWidth_ = -1;
};

}  // namespace

std::unique_ptr<ui::ToolTipHost> QtBackend::CreateToolTipHost(ui::Control& /*owner*/) {
  return std::make_unique<QtToolTipHost>();
}

}  // namespace platform::qt
