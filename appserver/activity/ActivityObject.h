// The activity screen's server object "VOR02300.rdmAtividade", whose methods the client and the
// server read from one table (wire/ActivityMethods.h): one activity with its task, the task's
// activities, the overlaps of a planned period, the history, and the versioned save. A save
// needs the plan right for its branch on top of the read right that every call needs.
#pragma once

#include "appserver/Methods.h"
#include "appserver/db/ActivityStore.h"

#include <functional>
#include <string>

namespace vor::appserver::activity {

[[nodiscard]] const ServerObject& serverObject();

// The failed-result text of a save without the plan right for branch.
[[nodiscard]] std::string noPlanRight(const std::string& branch);

// Called after every save that committed, on the thread that ran it, before the answer is
// sent: where the change is published. One listener; setting another replaces it, an empty
// one removes it. A listener that throws does not fail the save (it is logged nowhere).
using SavedListener = std::function<void(const db::SavedActivity&)>;
void setSavedListener(SavedListener listener);

}  // namespace vor::appserver::activity
