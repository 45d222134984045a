// The reference of the start-up benchmark: the least a Qt Widgets program does to show a window
// of the host's size, measured the same way as the host (start, paint the first frame, exit).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("VOR00220")));
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    (void)window.grab();
    // As the host's timed start, it ends at the first frame, without tearing down.
    std::_Exit(0);
}
