// The change events of a save that committed: one for the operator the activity has now and,
// when it was moved to another operator, one for the one it had, each over the union of the
// span before and after, so that every screen showing either fetches again.
#pragma once

#include "appserver/db/ActivityStore.h"
#include "wire/ChangeEvent.h"

#include <vector>

namespace vor::appserver::feed {

[[nodiscard]] inline std::vector<wire::ChangeEvent> changeEvents(const db::SavedActivity& saved) {
    const auto before = saved.previousSpan.value_or(std::make_pair(saved.start, saved.end));
    std::vector<wire::ChangeEvent> events;
    const auto add = [&](const std::string& op) {
        events.push_back(wire::activityChanged(saved.branch, op, std::to_string(saved.task), std::to_string(saved.activity),
                                               before.first, before.second, saved.start, saved.end));
    };
    add(saved.responsible);
    if (!saved.previousResponsible.empty() && events.front().operatorCode != wire::activityChanged(
            saved.branch, saved.previousResponsible, "", "", 0, 0, 0, 0).operatorCode)
        add(saved.previousResponsible);
    return events;
}

}  // namespace vor::appserver::feed
