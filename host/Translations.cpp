/*
 * Loads Qt's own Brazilian Portuguese texts and installs them in the running application, or warns
 * and reports failure.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vor::host {

bool installToolkitTranslations() {
    // Installing a translator does not hand over its ownership, so the application object is made
    // its parent and keeps it alive.
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_pt_BR"), folder)) {
        qWarning("vorhost: Qt's Portuguese translations are missing from %s (package qt6-translations-l10n)",
                 folder.toLocal8Bit().constData());
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace vor::host
