// The texts of refusing a schema of another version, shared by both backends.
#include "appserver/db/Backends.h"

namespace vor::db {

namespace detail {
std::string newerSchemaMessage(int found, int known) {
    return "the database's schema is at version " + std::to_string(found) + ", newer than this program's " +
           std::to_string(known) + ": install the newer vorserver";
}
std::string olderSchemaMessage(int found, int known) {
    if (found == 0) return "the database has no schema yet: run vorserver migrate as the database's owner";
    return "the database's schema is at version " + std::to_string(found) + ", this program needs " +
           std::to_string(known) + ": run vorserver migrate as the database's owner";
}
}  // namespace detail

}  // namespace vor::db
