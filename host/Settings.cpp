/*
 * Builds one Settings value from three layers, each overriding the one before: the initial values
 * in the struct, an optional INI file, then the command-line flags. Two helpers check the server
 * address and the module number and write to the settings only when the value is good. The first
 * bad value ends the parse with a message in error and no settings, while retired settings only
 * add a warning. Folders still empty after all layers get their computed defaults last.
 */
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vor::host {

// The defaults quoted here are plain text: a change to the initial values in Settings or to the
// fallback folders in parseSettings has to be repeated here.
QString usageText() {
    return QStringLiteral(
        "usage: vorhost [options]\n"
        "  --config FILE        settings file (INI); default vorhost.ini in the working folder\n"
        "  --server HOST:PORT   application server (default 127.0.0.1:8220)   [server] host, port\n"
        "  --branch CODE        branch offered first at sign-in to a user of several branches;\n"
        "                       with --user and VOR_PASSWORD the branch worked in (default 0001)\n"
        "                       [host] branch\n"
        "  --module N           active module, a number 0-255 (default 64; the filter calls\n"
        "                       GetRespFiltroVor for 64, GetRespFiltroKal for 63, none otherwise)\n"
        "                       [host] module\n"
        "  --db URL             retired and ignored: the filter's lookups go through the\n"
        "                       application server; the desktop needs no database   [host] db\n"
        "  --packages DIR       screen package folder (default ../packages beside vorhost) [host] packages\n"
        "  --options DIR        folder of saved screen options                [host] options\n"
        "                       (default ~/.local/share/vorhost/options)\n"
        "  --open SCREEN[:VALUES]  start a screen at launch (repeatable), e.g. VOR00220, or with the\n"
        "                       values another screen would launch it with, comma-separated, e.g.\n"
        "                       VOR02300:VOR00200,12,1 (activity 1 of task 12)\n"
        "  --shots DIR          headless: open the screens asked for, write one PNG per view, exit\n"
        "  --exit-when-shown    open the screens asked for, paint their first frame, exit\n"
        "                       (what the start-up benchmark times)\n"
        "  --tls                HTTPS to the server, its certificate verified   [server] tls=true\n"
        "  --ca FILE            certificates to trust with --tls (default: the system's) [server] ca\n"
        "  --user LOGIN         sign in as LOGIN with the password in the variable VOR_PASSWORD;\n"
        "                       without both the host asks in its sign-in dialog [host] user\n"
        "  --help, -h           this text\n"
        "  --version            the program's version\n");
}

namespace {
bool parseServer(const QString& value, Settings& s, QString& error) {
    // The last colon splits the value, so a host may itself contain colons: "[::1]:8220" gives
    // host "[::1]" and port 8220.
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // A value with no colon, or with nothing before it such as ":8220", gets port 0 and is refused
    // below.
    const int port = colon > 0 ? value.mid(colon + 1).toInt(&ok) : 0;
    if (colon <= 0 || !ok || port <= 0 || port > 65535) {
        error = QStringLiteral("--server expects HOST:PORT, got '%1'").arg(value);
        return false;
    }
    s.serverHost = value.left(colon);
    s.serverPort = port;
    return true;
}

// Serves both the INI key and the flag, so its message names neither. "64" is stored as 64, while
// "256", "-1" and an empty text are refused and leave s.module as it was.
bool parseModule(const QString& value, Settings& s, QString& error) {
    bool ok = false;
    const int m = value.toInt(&ok);
    if (!ok || m < 0 || m > 255) {
        error = QStringLiteral("module must be a number from 0 to 255, got '%1'").arg(value);
        return false;
    }
    s.module = m;
    return true;
}
}  // namespace

// Element 0 of args is the program's name, so both passes start at 1. If --config is repeated the
// last one wins; one at the very end without a value is skipped by the first pass and reported by
// the second.
std::optional<Settings> parseSettings(const QStringList& args, QString& error, bool& help) {
    Settings s;
    help = false;
    // The config file is needed before the other flags, which override it.
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--config")) s.configFile = args[i + 1];
    // The default file is optional and is looked for in the working folder. A file named with
    // --config must exist, or the parse fails below.
    if (s.configFile.isEmpty() && QFileInfo::exists(QStringLiteral("vorhost.ini")))
        s.configFile = QStringLiteral("vorhost.ini");
    if (!s.configFile.isEmpty()) {
        if (!QFileInfo::exists(s.configFile)) {
            error = QStringLiteral("settings file '%1' not found").arg(s.configFile);
            return std::nullopt;
        }
        QSettings ini(s.configFile, QSettings::IniFormat);
        // A key "host/branch" means branch in section [host]. Passing the current value as the
        // fallback keeps the default when the key is absent, here and for the keys below.
        s.branch = ini.value(QStringLiteral("host/branch"), s.branch).toString();
        s.serverHost = ini.value(QStringLiteral("server/host"), s.serverHost).toString();
        bool portOk = false;
        // The port goes through text so that toInt can report a value that is no number. An absent
        // key yields the default as "8220", which passes the same check.
        s.serverPort = ini.value(QStringLiteral("server/port"), s.serverPort).toString().toInt(&portOk);
        if (!portOk || s.serverPort <= 0 || s.serverPort > 65535) {
            error = QStringLiteral("[server] port in '%1' must be a number from 1 to 65535").arg(s.configFile);
            return std::nullopt;
        }
        if (!parseModule(ini.value(QStringLiteral("host/module"), s.module).toString(), s, error)) return std::nullopt;
        // Desktops that held the database's address (and perhaps its password) keep starting;
        // the line should go, and the user is told so.
        if (ini.contains(QStringLiteral("host/db")))
            s.warnings << QStringLiteral("'db' in [host] of '%1' is no longer used: the lookups go through the "
                                         "application server; remove the line (it may hold a database password)")
                              .arg(s.configFile);
        s.packagesDir = ini.value(QStringLiteral("host/packages"), s.packagesDir).toString();
        s.optionsDir = ini.value(QStringLiteral("host/options"), s.optionsDir).toString();
        s.user = ini.value(QStringLiteral("host/user"), s.user).toString();
        // Qt reads the text as false when it is empty, "0" or "false", and as true otherwise. The
        // --tls flag can only switch this on, so a file with tls=true cannot be overruled from the
        // command line.
        s.tls = ini.value(QStringLiteral("server/tls"), s.tls).toBool();
        s.caFile = ini.value(QStringLiteral("server/ca"), s.caFile).toString();
    }
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Returns at once: later flags are not checked and the default folders are not filled in,
        // so with help set the settings are not meant for use.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            help = true;
            return s;
        }
        if (a == QLatin1String("--exit-when-shown")) {
            s.exitWhenShown = true;
            continue;
        }
        if (a == QLatin1String("--tls")) {
            s.tls = true;
            continue;
        }
        // A new flag with a value has to be added both here and to the chain below. One listed
        // only here is accepted and its value dropped, which is what happens to --config, already
        // handled above.
        const bool takesValue = a == QLatin1String("--config") || a == QLatin1String("--server") ||
                                a == QLatin1String("--branch") || a == QLatin1String("--module") ||
                                a == QLatin1String("--db") || a == QLatin1String("--packages") ||
                                a == QLatin1String("--options") || a == QLatin1String("--open") ||
                                a == QLatin1String("--shots") || a == QLatin1String("--user") ||
                                a == QLatin1String("--ca");
        // --version ends up here too: main answers it before it calls this function.
        if (!takesValue) {
            error = QStringLiteral("unknown option '%1'").arg(a);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = QStringLiteral("option '%1' needs a value").arg(a);
            return std::nullopt;
        }
        // Moves i onto the value so that the loop does not read it as a flag: for "--branch 0002"
        // with the flag at 3, v is args[4] and the next turn looks at args[5].
        const QString v = args[++i];
        if (a == QLatin1String("--server")) {
            if (!parseServer(v, s, error)) return std::nullopt;
        } else if (a == QLatin1String("--branch")) {
            s.branch = v;
        } else if (a == QLatin1String("--module")) {
            if (!parseModule(v, s, error)) return std::nullopt;
        } else if (a == QLatin1String("--db")) {
            // The value is consumed and left out of the warning; the parse goes on.
            s.warnings << QStringLiteral("--db is no longer used: the lookups go through the application server "
                                         "given by --server");
        } else if (a == QLatin1String("--packages")) {
            s.packagesDir = v;
        } else if (a == QLatin1String("--options")) {
            s.optionsDir = v;
        } else if (a == QLatin1String("--open")) {
            // The one flag that adds up when repeated; for the others that set a value the last
            // one wins. The text is kept whole, and main splits "VOR02300:VOR00200,12,1" into the
            // screen and its values.
            s.open.append(v);
        } else if (a == QLatin1String("--shots")) {
            s.shotsDir = v;
        } else if (a == QLatin1String("--user")) {
            s.user = v;
        } else if (a == QLatin1String("--ca")) {
            s.caFile = v;
        }
    }
    // Done after both layers, so an empty value in the file or in a flag counts as not given. Both
    // defaults need the application object, and AppDataLocation includes the application's name,
    // which main therefore sets before parsing.
    if (s.packagesDir.isEmpty())
        s.packagesDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../packages"));
    if (s.optionsDir.isEmpty())
        s.optionsDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/options");
    return s;
}

}  // namespace vor::host
