// The one notice that activities changed: "activities of branch B, operator O, period P
// changed". Whoever changes activities (a screen's save, the host's change feed) publishes it;
// every screen that shows activities subscribes and fetches again what it shows when the notice
// concerns it. No screen knows another: they meet only here.
#pragma once

#include <QObject>
#include <QString>

namespace vor::fw {

struct TActivityChange {
    QString branch;
    QString operatorCode;  // without the padding that calls add
    double start = 0;      // the changed span: from the earliest to the latest date-time touched
    double end = 0;
    // Everything a screen shows of branch may have changed (an import), or of every branch when
    // branch is empty (the host's change feed came back after it dropped, and changes made
    // meanwhile went unheard): operator and span do not narrow it.
    bool everything = false;
};

class ActivityChanges : public QObject {
    Q_OBJECT
public:
    // The process's one hub (the framework is one shared library for the host and every package).
    [[nodiscard]] static ActivityChanges& instance();

    // Delivers change to every subscriber, at once, on the calling (user-interface) thread.
    void publish(const TActivityChange& change);

    // Whether change touches what a screen shows: the same branch and operator (codes compared
    // without trailing blanks; a screen of every operator passes an empty one) and a span that
    // meets [start, end]; a change of everything touches every screen of its branch, or of all.
    [[nodiscard]] static bool concerns(const TActivityChange& change, const QString& branch,
                                       const QString& operatorCode, double start, double end);

signals:
    void changed(const vor::fw::TActivityChange& change);

private:
    ActivityChanges() = default;
};

}  // namespace vor::fw
