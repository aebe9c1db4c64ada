// The peer of the start-time runs: the least a Qt Widgets program does to
// show a window, a dialog with one label. Its start is what the toolkit
// itself costs on this display with these fonts.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("BareDialog"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("A bare Qt dialog with one label"), &dialog));
  dialog.show();
  return app.exec();
}
