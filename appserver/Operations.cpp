/*
 * Turns an administrator's command line into one database job, reports the result on stderr and
 * gives back the process's exit status. runOperation has parse fill a CommandLine, then hands it
 * to the command's handler, which checks its positional arguments before it calls the database
 * layer. Errors travel as exceptions: std::invalid_argument stands for a bad command line, other
 * standard exceptions for a failure of the work itself. On PostgreSQL, an import that wrote its
 * rows is followed by one change event for each branch found among the users.
 */
#include "Operations.h"

#include "appserver/db/Export.h"
#include "appserver/db/UserStore.h"
#include "appserver/feed/Publisher.h"

#include <set>

#include "appserver/db/Import.h"
#include "appserver/db/Schema.h"
#include "wire/Redact.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

namespace vor::appserver {

namespace {

// An optional without a value means that the option was not given; "--replace=" still sets one,
// holding an empty string.
struct CommandLine {
    std::string command;
    std::vector<std::string> positional;
    std::string databaseUrl = "sqlite:vor00220.db";
    std::optional<std::string> grantRead;
    std::optional<std::string> replace;  // import --replace TABLES
    bool dryRun = false;                 // import --dry-run
    bool check = false;                  // import --check
};

// --db and (for migrate) --grant-read, as --flag VALUE or --flag=VALUE; the rest positional.
CommandLine parse(const std::vector<std::string>& args, const std::function<const char*(const char*)>& getenv) {
    CommandLine c;
    c.command = args.at(0);
    // The order of assignments gives the precedence: the built-in default, then VOR_DB unless it
    // is unset or empty, then --db, which the loop below applies last.
    if (const char* db = getenv("VOR_DB"); db != nullptr && *db != '\0') c.databaseUrl = db;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; an argument with a single dash counts as positional.
        if (a.rfind("--", 0) != 0) {
            c.positional.push_back(a);
            continue;
        }
        // These two take no value, so they must be caught before the code below, which would
        // swallow DIR in "import --dry-run DIR" as the option's value. With other commands they
        // fall through and are refused.
        if (c.command == "import" && (a == "--dry-run" || a == "--check")) {
            (a == "--check" ? c.check : c.dryRun) = true;
            continue;
        }
        const auto eq = a.find('=');
        const std::string flag = a.substr(0, eq);
        std::string value;
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
        } else {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + ": a value is missing");
            // Advancing i here consumes the value, so the loop does not read it again as a
            // positional argument.
            value = args[++i];
        }
        // An option belongs to its command: --replace with export ends in the same error as a
        // misspelt flag.
        if (flag == "--db") c.databaseUrl = value;
        else if (flag == "--grant-read" && c.command == "migrate") c.grantRead = value;
        else if (flag == "--replace" && c.command == "import") c.replace = value;
        else throw std::invalid_argument("unknown option " + flag + " for vorserver " + c.command);
    }
    return c;
}

// None and more than one are both refused. The exception comes from inside a handler, so
// runOperation answers it with status 2 but without the usage text.
void needPositional(const CommandLine& c, const char* what) {
    if (c.positional.size() != 1)
        throw std::invalid_argument(c.command + " takes one " + what);
}

int migrate(const CommandLine& c) {
    if (!c.positional.empty()) throw std::invalid_argument("migrate takes no arguments");
    // Refused before anything is done, not after the schema was made.
    if (c.grantRead && c.databaseUrl.rfind("sqlite:", 0) == 0)
        throw std::invalid_argument("--grant-read is for PostgreSQL: an SQLite file has no roles");
    const db::SchemaChange change = db::migrateDatabase(c.databaseUrl);
    const std::string where = wire::redactUrl(c.databaseUrl);
    // Equality is tested first, then 0 as the version of a database without a schema: 0 to 3 reads
    // as created, 2 to 3 as upgraded, 3 to 3 as nothing to do.
    if (change.before == change.after)
        std::fprintf(stderr, "vorserver: %s: schema already at version %d, nothing to do\n", where.c_str(), change.after);
    else if (change.before == 0)
        std::fprintf(stderr, "vorserver: %s: schema created at version %d\n", where.c_str(), change.after);
    else
        std::fprintf(stderr, "vorserver: %s: schema upgraded from version %d to %d\n", where.c_str(), change.before,
                     change.after);
    // Runs after the migration and even when that had nothing to do, so a role can be given access
    // by a later run.
    if (c.grantRead) {
        db::grantReadOnly(c.databaseUrl, *c.grantRead);
        std::fprintf(stderr, "vorserver: %s: role %s may read every table\n", where.c_str(), c.grantRead->c_str());
    }
    return 0;
}

// Tells the desktops of every branch that anyone may read that an import changed what they show
// (an import may touch shared tables such as clients, so no branch is left out). On PostgreSQL
// every serving instance hears it through the database; an SQLite database is served by one
// process that this command cannot reach, so its desktops see the import on their next fetch.
void announceImport(const std::string& url) {
    if (url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0) return;
    // A set, because users share branches: one user with A and B and another with B and C lead to
    // three events, not four.
    std::set<std::string> branches;
    try {
        for (const db::UserRow& u : db::openUserStore(url, 1)->users()) branches.insert(u.branches.begin(), u.branches.end());
    } catch (const std::exception& e) {
        // The rows are already written at this point, so failing to read the users is only
        // reported and the import still ends with status 0.
        std::fprintf(stderr, "vorserver: the import was not announced to the desktops: %s\n", e.what());
        return;
    }
    const auto publisher = feed::postgresPublisher(url, [](const std::string& line) {
        std::fprintf(stderr, "vorserver: %s\n", line.c_str());
    });
    for (const std::string& branch : branches) {
        wire::ChangeEvent event;
        event.kind = wire::ChangeEvent::Kind::Import;
        event.branch = branch;
        publisher->publish(event);
    }
}

int import(const CommandLine& c) {
    needPositional(c, "folder of CSV files");
    db::ImportOptions options;
    if (c.replace) options.replace = db::parseTableList(*c.replace);
    // A check runs as a dry run too; importFolder is not told which was asked for, and only the
    // closing message differs.
    options.dryRun = c.dryRun || c.check;
    const db::ImportReport report = db::importFolder(
        c.databaseUrl, c.positional[0], [](const std::string& line) { std::fprintf(stderr, "vorserver: %s\n", line.c_str()); },
        options);
    const std::string where = wire::redactUrl(c.databaseUrl);
    // Tested before report.written, since a check writes nothing either and would otherwise be
    // reported as a dry run. With both options given, this message wins.
    if (c.check)
        std::fprintf(stderr, "vorserver: %zu rows of %zu files checked against %s: no fault; nothing was written\n", report.rows,
                     report.files, where.c_str());
    else if (!report.written)
        std::fprintf(stderr, "vorserver: dry run: %zu rows from %zu files would be imported into %s, %zu rows deleted; nothing was written\n",
                     report.rows, report.files, where.c_str(), report.deleted);
    else
        std::fprintf(stderr, "vorserver: imported %zu rows from %zu files into %s%s\n", report.rows, report.files, where.c_str(),
                     options.replace.empty() ? "" : (", " + std::to_string(report.deleted) + " rows deleted").c_str());
    // A dry run or a check wrote nothing: nothing to announce.
    if (report.written) announceImport(c.databaseUrl);
    return 0;
}

// Not named after its command because export is a C++ keyword.
int exportTo(const CommandLine& c) {
    needPositional(c, "folder to write the CSV files into");
    const db::ExportReport report = db::exportFolder(c.databaseUrl, c.positional[0]);
    std::fprintf(stderr, "vorserver: exported %zu rows into %zu files in %s\n", report.rows, report.files,
                 c.positional[0].c_str());
    return 0;
}

int backup(const CommandLine& c) {
    needPositional(c, "file to write");
    db::backupDatabase(c.databaseUrl, c.positional[0]);
    std::fprintf(stderr, "vorserver: %s copied to %s\n", wire::redactUrl(c.databaseUrl).c_str(), c.positional[0].c_str());
    return 0;
}

}  // namespace

// Keep this list in step with the dispatch in runOperation: a name added only here would run as a
// backup there.
bool isOperation(const std::vector<std::string>& args) {
    return !args.empty() &&
           (args[0] == "migrate" || args[0] == "import" || args[0] == "export" || args[0] == "backup");
}

// The leading newline leaves a blank line after the error message that runOperation prints first.
// The options named here must match those that parse accepts.
std::string operationsUsage() {
    return "\n"
           "administrator commands (instead of serving; each takes --db URL or VOR_DB like the server):\n"
           "  vorserver migrate [--grant-read ROLE]   create the schema or upgrade it to this version, in one\n"
           "                     transaction; safe to rerun; refuses a newer schema. Run as the database's\n"
           "                     owner; --grant-read lets ROLE (the serving role) read every table\n"
           "  vorserver import DIR   load the company's data from DIR, one CSV file per table (docs/schema.md):\n"
           "                     every row checked first, then all in one transaction; rows with keys already\n"
           "                     present are updated; a bad row is reported and nothing is changed\n"
           "      --replace TABLES   also delete the rows of these tables (comma-separated, or all) that\n"
           "                     their files lack, children first, in the same transaction; refused while\n"
           "                     other rows still refer to them\n"
           "      --dry-run          check, and count per table what would be imported and deleted; write nothing\n"
           "      --check            check the files only (against the database's references); write nothing\n"
           "  vorserver export DIR   every table the import takes, as its CSV file in DIR (docs/schema.md): what\n"
           "                     the company's own system reads back; importing them into an empty database\n"
           "                     and exporting again gives the same files\n"
           "  vorserver backup PATH  a consistent copy of an SQLite database while it is served\n";
}

int runOperation(const std::vector<std::string>& args, const std::function<const char*(const char*)>& getenv) {
    // Declared outside the first try so that parsing has its own handler: only errors found there
    // are followed by the usage text.
    CommandLine c;
    try {
        c = parse(args, getenv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorserver: %s\n%s", e.what(), operationsUsage().c_str());
        return 2;
    }
    try {
        if (c.command == "migrate") return migrate(c);
        if (c.command == "import") return import(c);
        if (c.command == "export") return exportTo(c);
        // The fallback for whatever the tests above did not match, which relies on the caller
        // having asked isOperation first.
        return backup(c);
    } catch (const std::invalid_argument& e) {
        // This handler must stand before the one for std::exception, which would catch the same
        // errors and turn status 2 into 1.
        std::fprintf(stderr, "vorserver: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorserver: %s: %s\n", c.command.c_str(), e.what());
        return 1;
    }
}

}  // namespace vor::appserver
