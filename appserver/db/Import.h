// The company's own data into the database: one CSV file per table (docs/schema.md), checked
// in full before anything is written, then merged in one transaction.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "appserver/db/Tables.h"

namespace vor::db {

// A file that cannot be imported; the message names the file, the line and the reason
// ("operador.csv:12: IDRESP must be S or N").
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImportReport {
    std::size_t files = 0;
    std::size_t rows = 0;
    std::size_t deleted = 0;  // rows of replaced tables that were not in their files
    bool written = false;     // false for a dry run
};

struct ImportOptions {
    // Tables whose rows absent from their files are deleted (children before parents, in the
    // import's transaction). Each needs its file.
    std::vector<Table> replace;
    // Check everything and count what would change, write nothing.
    bool dryRun = false;
};

// The tables named in text: "all", or table names separated by commas (any case). Throws
// ImportError for a name that is no table.
[[nodiscard]] std::vector<Table> parseTableList(const std::string& text);

// Imports the files of folder into the database at url. Each file is named for its table in
// lower case (filial.csv, ..., ativtarefa.csv); a table without a file is left as it is. A file's
// first line names its columns (every column of the table, any order); the rest are rows, UTF-8,
// comma-separated, quoted with double quotes where a value holds a comma, a quote or a line break.
// Every file is checked first; only then are the rows written, parents before children, in one
// transaction: a row whose key is present updates it, any other is added. progress receives a
// line now and then on long imports. Throws ImportError for a file or row that cannot be used
// (the database untouched), DatabaseError when the database refuses the rows (a reference to a
// row that exists nowhere; the transaction rolled back), std::invalid_argument for a URL of
// another scheme.
//
// With options.replace, a row of a replaced table that is not in its file is deleted; a row of
// another table still referring to it refuses the import, naming that row. Before anything is
// written, progress receives one line per table with its rows in the file and, for a replaced
// table, how many would be deleted; options.dryRun stops there.
ImportReport importFolder(const std::string& url, const std::string& folder,
                          const std::function<void(const std::string&)>& progress = {}, const ImportOptions& options = {});

}  // namespace vor::db
