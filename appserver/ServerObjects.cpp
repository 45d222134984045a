#include "ServerObjects.h"

#include "appserver/freehours/HorasLivres.h"

namespace vor::appserver {

const ServerObject* findServerObject(std::string_view name) noexcept {
    static const ServerObject objects[] = {freehours::serverObject()};
    for (const ServerObject& o : objects)
        if (o.name == name) return &o;
    return nullptr;
}

}  // namespace vor::appserver
