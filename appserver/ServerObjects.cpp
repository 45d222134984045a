// The objects that vorserver serves, each under its name as a path.
#include "Methods.h"
#include "activity/ActivityObject.h"
#include "freehours/HorasLivres.h"
#include "printing/PrintingObject.h"

namespace vor::appserver {

// Returns the same table on every call, so the pointers that findServerObject hands out come from
// one place.
const std::vector<const ServerObject*>& serverObjects() {
    // Built once, on the first call; it holds addresses only, so each function named here must
    // return an object that outlives the table.
    static const std::vector<const ServerObject*> objects = {&occupancyObject(), &printing::printingObject(),
                                                                  &freehours::serverObject(),
                                                                  &activity::serverObject()};
    return objects;
}

// Compares names exactly, case included, in table order.
const ServerObject* findServerObject(std::string_view name) noexcept {
    for (const ServerObject* object : serverObjects())
        if (object->name == name) return object;
    return nullptr;
}

}  // namespace vor::appserver
