// The database's rows out again, as the company's own system takes them back: one CSV file per
// table in the form that vorserver import reads (docs/schema.md), so that exporting, importing
// into an empty database and exporting again gives the same files byte for byte.
#pragma once

#include <cstddef>
#include <string>

namespace vor::db {

struct ExportReport {
    std::size_t files = 0;
    std::size_t rows = 0;
};

// Writes every imported table of the database at url into folder (created when missing), each
// as its lower-case name with .csv: the header of its columns, then its rows by key; dates as
// YYYY-MM-DD HH:MM:SS, none as the empty value. A file appears under its name only once it is
// complete; one there already is replaced. The server's own bookkeeping (versions, history,
// users) is not exported. Throws DatabaseError when the database or the folder fails,
// std::invalid_argument for a URL of another scheme.
ExportReport exportFolder(const std::string& url, const std::string& folder);

}  // namespace vor::db
