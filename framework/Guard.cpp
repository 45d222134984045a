/*
 * Turns an exception leaving a callback into a false result, with its text going to the installed
 * host or else to stderr.
 */
#include "Guard.h"

#include "Exceptions.h"
#include "Host.h"

#include <QString>
#include <cstdio>

namespace vor::fw {
namespace {
void report(const QString& text) noexcept {
    try {
        if (hostInstalled()) {
            host().reportException(text);
            return;
        }
    } catch (...) {
    }
    // Reached without a host, and also when the host's own reporter throws.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
}  // namespace

bool runGuarded(const std::function<void()>& fn) noexcept {
    try {
        fn();
        return true;
    } catch (const EAbort&) {
        // Caught ahead of std::exception, its base, which would report it.
        return false;
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("Erro desconhecido."));
    }
    return false;
}

}  // namespace vor::fw
