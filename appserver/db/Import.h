// The company's own data into the database: one CSV file per table (docs/schema.md), checked
// in full before anything is written, then merged in one transaction.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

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
};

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
ImportReport importFolder(const std::string& url, const std::string& folder,
                          const std::function<void(const std::string&)>& progress = {});

}  // namespace vor::db
