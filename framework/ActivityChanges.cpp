#include "ActivityChanges.h"

namespace vor::fw {

namespace {
QString trimmedRight(const QString& code) {
    qsizetype n = code.size();
    while (n > 0 && code.at(n - 1) == QLatin1Char(' ')) --n;
    return code.left(n);
}
}  // namespace

ActivityChanges& ActivityChanges::instance() {
    static ActivityChanges hub;
    return hub;
}

void ActivityChanges::publish(const TActivityChange& change) {
    TActivityChange c = change;
    c.operatorCode = trimmedRight(c.operatorCode);
    emit changed(c);
}

bool ActivityChanges::concerns(const TActivityChange& change, const QString& branch, const QString& operatorCode,
                               double start, double end) {
    return change.branch == branch && trimmedRight(change.operatorCode) == trimmedRight(operatorCode) &&
           change.start <= end && change.end >= start;
}

}  // namespace vor::fw
