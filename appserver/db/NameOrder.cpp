#include "appserver/db/NameOrder.h"

#include "appserver/db/Database.h"

#include <sqlite3.h>
#include <string>
#include <unicode/ucol.h>

namespace vor::db {
namespace {

int compareNames(void* collator, int leftLength, const void* left, int rightLength, const void* right) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator*>(collator), static_cast<const char*>(left),
                                                leftLength, static_cast<const char*>(right), rightLength, &status);
    if (U_FAILURE(status)) {
        // Bytes that are not UTF-8 cannot be ordered as words; byte order keeps the sort total.
        const int common = leftLength < rightLength ? leftLength : rightLength;
        const int c = std::char_traits<char>::compare(static_cast<const char*>(left), static_cast<const char*>(right),
                                                      static_cast<std::size_t>(common));
        return c != 0 ? c : leftLength - rightLength;
    }
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void closeCollator(void* collator) { ucol_close(static_cast<UCollator*>(collator)); }

}  // namespace

void installNameCollation(sqlite3* db) {
    UErrorCode status = U_ZERO_ERROR;
    // One collator per connection: a connection serves one call at a time, a collator may not
    // serve two threads at once.
    UCollator* collator = ucol_open("pt_BR", &status);
    if (U_FAILURE(status)) throw DatabaseError("query failed", std::string("no collator for pt_BR: ") + u_errorName(status));
    const std::string name(kSqliteNameCollation);
    if (sqlite3_create_collation_v2(db, name.c_str(), SQLITE_UTF8, collator, compareNames, closeCollator) != SQLITE_OK) {
        ucol_close(collator);
        throw DatabaseError("query failed", std::string("collation ") + name + ": " + sqlite3_errmsg(db));
    }
}

}  // namespace vor::db
