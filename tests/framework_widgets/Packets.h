// Small record sets for the widget tests.
#pragma once

#include "framework/DataSet.h"
#include "framework/DateTime.h"
#include "wire/Packet.h"

#include <QDateTime>
#include <optional>
#include <string>
#include <vector>

namespace vor::fw::testing {

// One date-time field; nullopt rows are null cells.
inline wire::Packet datesPacket(const char* field, const std::vector<std::optional<QDateTime>>& values) {
    wire::Packet p({{field, wire::FieldKind::DateTime, 0}});
    for (const auto& v : values) {
        if (v)
            p.appendNumber(toDateTime(*v));
        else
            p.appendNull();
        p.endRow();
    }
    return p;
}

// Two string fields, CODE and NAME.
inline wire::Packet codesPacket(const std::vector<std::pair<std::string, std::string>>& rows) {
    wire::Packet p({{"CODE", wire::FieldKind::String, 10}, {"NAME", wire::FieldKind::String, 30}});
    for (const auto& [code, name] : rows) {
        p.appendText(code);
        p.appendText(name);
        p.endRow();
    }
    return p;
}

}  // namespace vor::fw::testing
