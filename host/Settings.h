// The host's settings: an INI file, overridden by command-line flags.
#pragma once

#include "framework/Host.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vor::host {

struct Settings {
    QString configFile;
    QString branch = QStringLiteral("0001");  // offered first at sign-in; the one used without the dialog
    QString serverHost = QStringLiteral("127.0.0.1");
    int serverPort = 8220;
    int module = fw::modVor;
    QString packagesDir;  // empty: ../packages beside the executable
    QString optionsDir;   // empty: ~/.local/share/vorhost/options
    QStringList open;     // screens to start at launch
    QString shotsDir;     // set: headless, write screenshots and exit
    QStringList warnings; // settings that were read but are no longer used, for the user to tidy
    bool exitWhenShown = false;  // paint the first frame of the screens opened, then exit
    QString user;         // who signs in; the password only ever comes from VOR_PASSWORD or the dialog
    bool tls = false;     // HTTPS to the server, its certificate verified
    QString caFile;       // certificates to trust with tls; empty: the system's trust store
};

// Reads the settings: defaults, then the INI file (--config FILE, or vorhost.ini in the working
// folder when present), then the flags. Returns nullopt and sets error for a bad flag or value;
// sets help when --help was asked.
[[nodiscard]] std::optional<Settings> parseSettings(const QStringList& args, QString& error, bool& help);
[[nodiscard]] QString usageText();

}  // namespace vor::host
