// Where the agenda saves what a planner changed: one activity's new planned start and end,
// with the version of the row that the agenda read, so that a change somebody else saved in
// between is refused instead of overwritten. The screen knows only this interface; the object
// on the application server is behind it, and the tests put a recording double in its place.
#pragma once

#include "agenda/AgendaView.h"

#include <QString>

namespace vor::agenda {

// An activity as the agenda holds it for saving: what it shows, and the row's version.
struct StoredActivity {
    AgendaActivity shown;
    double version = 0;  // NRVERSAO as read; 0 while not known
};

struct SaveOutcome {
    bool saved = false;
    QString message;     // the refusal's text, as the server gave it, for the user
    double version = 0;  // the row's new version after a save
};

class ActivityStore {
public:
    virtual ~ActivityStore() = default;
    // Whether the signed-in user may change activities of branch. Never raises.
    [[nodiscard]] virtual bool mayPlan(const QString& branch) = 0;
    // Saves activity of branch as running from start to end, all else as stored, when the
    // stored row is still the version the agenda read. A refusal (changed by someone else, an
    // invalid period, no right) comes back as an outcome with the message; a transport failure
    // raises as every remote call does, and nothing is known to be saved.
    [[nodiscard]] virtual SaveOutcome save(const QString& branch, const StoredActivity& activity, fw::TDateTime start,
                                           fw::TDateTime end) = 0;
};

}  // namespace vor::agenda
