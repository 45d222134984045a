// vorhost: the desktop host client. Loads screen packages by name and starts them inside its
// main window. See --help.
#include "HostWindow.h"
#include "Settings.h"
#include "Translations.h"

#include <QApplication>
#include <QTimer>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // Help needs no display: answer it before Qt looks for one.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(vor::host::usageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::printf("vorhost %s\n", VOR_VERSION);
        return 0;
    }
    // Screenshots need no display: pick the offscreen platform before Qt starts.
    if (args.contains(QStringLiteral("--shots")) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The raster engine hands every fill taller than about a hundred lines (a frame, a scroll
    // bar) to the global pool and waits for it: for widgets that small, starting the pool's
    // threads and waking them costs more than the fill, and on a busy machine each wait is a
    // turn of the scheduler. One thread keeps the hand-off and drops the rest, until the first
    // frame is up (below): large fills and image scaling later (the print preview) get every core.
    const int poolThreads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QApplication::setApplicationName(QStringLiteral("vorhost"));
    vor::host::installToolkitTranslations();
    QString error;
    bool help = false;
    auto settings = vor::host::parseSettings(args, error, help);
    if (help) {
        std::fputs(vor::host::usageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!settings) {
        std::fprintf(stderr, "vorhost: %s\n%s", error.toLocal8Bit().constData(), vor::host::usageText().toLocal8Bit().constData());
        return 2;
    }
    for (const QString& warning : settings->warnings) std::fprintf(stderr, "vorhost: %s\n", warning.toLocal8Bit().constData());
    const bool headless = !settings->shotsDir.isEmpty();
    vor::host::HostWindow window(*settings, headless);
    // Nobody reads before signing in: a refused or cancelled sign-in opens no screen.
    if (!window.signIn()) return 1;
    window.show();
    bool started = true;
    // SCREEN or SCREEN:VALUE,VALUE,...: the values a launch from another screen would give it.
    for (const QString& open : settings->open) {
        const qsizetype colon = open.indexOf(QLatin1Char(':'));
        QVariantList values;
        if (colon >= 0)
            for (const QString& v : open.mid(colon + 1).split(QLatin1Char(','))) values << v;
        started = window.startScreen(colon >= 0 ? open.left(colon) : open, values) && started;
    }
    if (settings->exitWhenShown) {
        // The first frame: the events that the start queued (activation, the first calls) run,
        // then the whole window paints once.
        QApplication::processEvents();
        (void)window.grab();
        // What is timed ends here: the orderly unloading of the packages is no part of a start.
        std::fflush(nullptr);
        std::_Exit(started ? 0 : 1);
    }
    if (headless) {
        QApplication::processEvents();
        const QStringList files = window.writeShots(settings->shotsDir);
        for (const QString& f : files) std::printf("%s\n", f.toLocal8Bit().constData());
        return files.isEmpty() || !started ? 1 : 0;
    }
    // Posted now, it runs once the events the start queued (the first calls, the first paint)
    // have run.
    QTimer::singleShot(0, [poolThreads] { QThreadPool::globalInstance()->setMaxThreadCount(poolThreads); });
    return QApplication::exec();
}
