// The agenda's saves through the activity object "VOR02300.rdmAtividade": GetAtividadeTarefa
// reads an activity with its version, SalvaAtividade writes it only while that version is the
// stored one. The plan right is the host's, as the sign-in answer named it.
#pragma once

#include "agenda/ActivityStore.h"
#include "framework/NetConnection.h"
#include "screens/common/ServerObject.h"

namespace vor::agenda {

class ActivityServerStore : public ActivityStore {
public:
    // A connection of its own, owned by owner, opened at the first read or save with the host's
    // server address.
    explicit ActivityServerStore(QObject* owner);

    [[nodiscard]] bool mayPlan(const QString& branch) override;
    [[nodiscard]] std::optional<StoredActivity> read(const QString& branch, const QString& task,
                                                     const QString& number) override;
    [[nodiscard]] SaveOutcome save(const QString& branch, const StoredActivity& activity, fw::TDateTime start,
                                   fw::TDateTime end) override;

private:
    void ensureOpen();
    fw::TNetConnection* m_connection;
    screens::ServerObject m_object;
};

}  // namespace vor::agenda
