// The floor of a start-up: a bare Qt widgets window of the main window's size, with the same
// Qt on the same platform, from the process start to its first paint.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {
class Window : public QWidget {
  protected:
    bool event(QEvent* e) override {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            printf("bare window painted\n");
            fflush(stdout);
            QApplication::quit();
        }
        return handled;
    }

  private:
    bool m_painted = false;
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.resize(974, 662);
    window.show();
    printf("bare window shown\n");
    fflush(stdout);
    return QApplication::exec();
}
