/*
 * Passes activity changes on with the operator code trimmed, and decides by branch, operator and
 * span whether one touches a screen.
 */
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
    if (change.everything) return change.branch.isEmpty() || change.branch == trimmedRight(branch);
    const QString shown = trimmedRight(operatorCode);
    // Both ends count: a change from 10 to 12 touches a screen showing 12 to 14, since 10 <= 14
    // and 12 >= 12.
    return change.branch == trimmedRight(branch) && (shown.isEmpty() || trimmedRight(change.operatorCode) == shown) &&
           change.start <= end && change.end >= start;
}

}  // namespace vor::fw
