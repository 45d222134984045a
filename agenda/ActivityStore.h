// Where the agenda saves what a planner changed: one activity's new planned start and end,
// with the version of the row read when the change began, so that a change somebody else saved
// in between is refused instead of overwritten. The screen knows only this interface; the
// activity object on the application server is behind it (ActivityServerStore), and the tests
// put a recording double in its place.
#pragma once

#include "agenda/AgendaView.h"

#include <QString>
#include <optional>

namespace vor::agenda {

// An activity as stored: what the agenda shows of it, and what a save sends back unchanged.
struct StoredActivity {
    AgendaActivity shown;
    double version = 0;   // NRVERSAO as read
    QString process;      // CDPROCESSO
    QString responsible;  // CDOPERRESP
    double concluded = 0; // DTCONATIVTAR; 0 for none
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
    // The activity task/number of branch as stored now, with its version; nothing when there is
    // no such activity. Transport failures raise as every remote call does.
    [[nodiscard]] virtual std::optional<StoredActivity> read(const QString& branch, const QString& task,
                                                             const QString& number) = 0;
    // Saves activity of branch as running from start to end, all else as given, when the
    // stored row is still activity.version. A refusal (changed by someone else, an invalid
    // period, no right) comes back as an outcome with the message; a transport failure raises,
    // and nothing is known to be saved.
    [[nodiscard]] virtual SaveOutcome save(const QString& branch, const StoredActivity& activity, fw::TDateTime start,
                                           fw::TDateTime end) = 0;
};

}  // namespace vor::agenda
