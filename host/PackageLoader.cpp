/*
 * Turns a package name into a running library and back again. load checks m_loaded, finds the
 * file, reads its description, loads the required libraries and then the package, resolves its
 * exports and calls Initialize. The package enters m_loaded only after all of that, so a failure
 * on the way leaves the map unchanged. unload runs the caller's callback, Finalize and the
 * library's unload before it drops the entry.
 */
#include "PackageLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QRegularExpression>

namespace vor::host {

namespace {
std::string text(const QString& s) { return s.toStdString(); }

QString shownPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty when nothing exists there. A missing /a/b/../c is then shown as
    // /a/c.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Fails with the plain message; the loader's own words go to the log.
[[noreturn]] void failLoading(const std::string& message, const QString& detail) {
    qWarning("vorhost: %s", detail.toLocal8Bit().constData());
    throw PackageError(message);
}
}  // namespace

QString PackageLoader::shownPackagesDir() const { return shownPath(m_packagesDir); }

PackageLoader::PackageLoader(QString packagesDir, QStringList libraryDirs)
    : m_packagesDir(std::move(packagesDir)), m_libraryDirs(std::move(libraryDirs)) {}

// Runs no end sections; HostWindow calls unloadAll before this member is destroyed.
PackageLoader::~PackageLoader() = default;

QString PackageLoader::findPackage(const QString& name) const {
    // A name is a plain package name: never a path into or out of the package folder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    // An empty name fails too, as the pattern needs at least one character, and callers see it as
    // not installed.
    if (!plain.match(name).hasMatch()) return {};
    const QDir dir(m_packagesDir);
    // "Vor00223" gives VOR00223.SO and PKG_VOR00223.SO, so a file called Pkg_Vor00223.so matches.
    // If both forms exist, the first one listed is taken.
    const QStringList wanted = {name.toUpper() + QStringLiteral(".SO"), QStringLiteral("PKG_") + name.toUpper() + QStringLiteral(".SO")};
    for (const QString& file : dir.entryList({QStringLiteral("*.so")}, QDir::Files))
        if (wanted.contains(file.toUpper())) return dir.filePath(file);
    return {};
}

LoadedPackage* PackageLoader::loaded(const QString& name) {
    auto it = m_loaded.find(name.toUpper());
    return it == m_loaded.end() ? nullptr : it->second.get();
}

LoadedPackage& PackageLoader::load(const QString& name) {
    if (LoadedPackage* p = loaded(name)) return *p;
    const QString path = findPackage(name);
    if (path.isEmpty())
        throw PackageError("O pacote de tela '" + text(name) + "' não está instalado em " + text(shownPackagesDir()) + ".");
    auto pkg = std::make_unique<LoadedPackage>();
    pkg->name = name.toUpper();
    pkg->path = QFileInfo(path).canonicalFilePath();

    // Built from the file found, not from the requested name, so it keeps the case on disk:
    // Pkg_Vor00223.so leads to Pkg_Vor00223.pkg.
    const QString descriptionFile = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".pkg");
    if (!QFileInfo::exists(descriptionFile))
        throw PackageError("O pacote '" + text(name) + "' não tem o arquivo de descrição " + text(shownPath(descriptionFile)) +
                           ".");
    QSettings description(descriptionFile, QSettings::IniFormat);
    pkg->contains = description.value(QStringLiteral("Contains")).toStringList();
    // A missing key gives an empty list, and then the loop below loads nothing.
    pkg->requires_ = description.value(QStringLiteral("Requires")).toStringList();

    for (const QString& req : pkg->requires_) {
        auto lib = std::make_unique<QLibrary>();
        bool found = false;
        for (const QString& dir : m_libraryDirs) {
            lib->setFileName(QDir(dir).filePath(QStringLiteral("lib") + req));
            if (lib->load()) {
                found = true;
                break;
            }
        }
        // The logged detail comes from the last folder tried, as each attempt replaces the error
        // text.
        if (!found)
            failLoading("O pacote '" + text(name) + "' requer o pacote '" + text(req) + "', que não foi encontrado.",
                        lib->errorString());
        pkg->required.push_back(std::move(lib));
    }

    pkg->library = std::make_unique<QLibrary>(path);
    if (!pkg->library->load())
        failLoading("Não foi possível carregar o pacote '" + text(name) + "'.", pkg->library->errorString());
    const auto resolve = [&](const char* symbol) {
        QFunctionPointer fn = pkg->library->resolve(symbol);
        if (!fn) {
            // Explicit because destroying a QLibrary does not unload it.
            pkg->library->unload();
            throw PackageError("O pacote '" + text(name) + "' não exporta " + symbol + ".");
        }
        return fn;
    };
    // All four exports are resolved before any is called, so no package is started that lacks its
    // Finalize.
    auto getInfo = reinterpret_cast<VorGetPackageInfoTableFn>(resolve("GetPackageInfoTable"));
    auto initialize = reinterpret_cast<VorProcFn>(resolve("Initialize"));
    pkg->finalize = reinterpret_cast<VorProcFn>(resolve("Finalize"));
    pkg->iniProc = reinterpret_cast<VorProcFn>(resolve("IniProc"));
    pkg->info = getInfo();
    initialize();
    // Taken before the pointer moves into the map. The package itself stays where it is, so the
    // reference holds until unload.
    auto& ref = *pkg;
    m_loaded[pkg->name] = std::move(pkg);
    return ref;
}

void PackageLoader::unload(const QString& name, const std::function<void(const QString&)>& beforeUnload) {
    auto it = m_loaded.find(name.toUpper());
    if (it == m_loaded.end()) return;
    LoadedPackage& pkg = *it->second;
    // The order is fixed: form destructors and Finalize are code inside the library, so both must
    // run while it is still loaded.
    if (beforeUnload) beforeUnload(pkg.path);
    pkg.finalize();
    pkg.library->unload();
    // Comes last, as pkg refers into this entry. unloadAll passes the entry's own key as name, so
    // name must not be read after this.
    m_loaded.erase(it);
}

// Takes the first entry afresh each round, since unload erases it. Packages therefore go in order
// of name, not of loading.
void PackageLoader::unloadAll(const std::function<void(const QString&)>& beforeUnload) {
    while (!m_loaded.empty()) unload(m_loaded.begin()->first, beforeUnload);
}

}  // namespace vor::host
