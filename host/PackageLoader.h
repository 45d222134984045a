// Loads screen packages by name from the package folder: reads the package's description
// (NAME.pkg beside the library), loads the packages it requires, then the library itself, runs
// its start sections and resolves its entry. Unloading runs the end sections first.
#pragma once

#include "framework/Package.h"

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <map>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vor::host {

// A package that is not installed, or whose description is unusable.
class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LoadedPackage {
    QString name;
    QString path;
    QStringList contains;
    QStringList requires_;
    std::unique_ptr<QLibrary> library;
    std::vector<std::unique_ptr<QLibrary>> required;
    VorPackageInfo* info = nullptr;
    VorProcFn iniProc = nullptr;
    VorProcFn finalize = nullptr;
};

class PackageLoader {
public:
    // libraryDirs: where required packages (framework libraries) are looked for.
    PackageLoader(QString packagesDir, QStringList libraryDirs);
    ~PackageLoader();

    // The file of the package called name in the package folder (NAME.so or PKG_NAME.so, any
    // case), or an empty text when none is installed.
    [[nodiscard]] QString findPackage(const QString& name) const;
    // Loads the package (once; a loaded one is returned as it is) and runs its Initialize.
    // Throws PackageError with a plain sentence naming the package and what is missing; what
    // the dynamic loader said goes to the log (stderr).
    LoadedPackage& load(const QString& name);
    // Runs Finalize and unloads. beforeUnload runs first, given the library path, so that the
    // host can destroy the forms whose code lives in it. Unknown names are ignored.
    void unload(const QString& name, const std::function<void(const QString&)>& beforeUnload = {});
    void unloadAll(const std::function<void(const QString&)>& beforeUnload = {});
    [[nodiscard]] LoadedPackage* loaded(const QString& name);
    [[nodiscard]] const QString& packagesDir() const { return m_packagesDir; }
    // The package folder as messages show it: its canonical path (its absolute path with the
    // "." and ".." steps resolved when it does not exist).
    [[nodiscard]] QString shownPackagesDir() const;

private:
    QString m_packagesDir;
    QStringList m_libraryDirs;
    std::map<QString, std::unique_ptr<LoadedPackage>> m_loaded;  // by upper-case name
};

}  // namespace vor::host
