// The agenda screen unit: the screen TfrmAgenda, its entry procedure and the package's exported
// state. One responsible operator's day or week on a time axis, read from the occupancy object
// "VOR00220.rdmPlanilhaOcup"; a planner moves and resizes activities on it, each change saved at
// once through an ActivityStore.
#pragma once

#include "agenda/ActivityStore.h"
#include "agenda/AgendaView.h"
#include "framework/Calendar.h"
#include "framework/DataSet.h"
#include "framework/ActivityChanges.h"
#include "framework/ScreenRefresh.h"
#include "framework/DateEditPlus.h"
#include "framework/NetConnection.h"
#include "screens/common/ServerScreen.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

namespace vor {

class TfrmAgenda : public screens::ServerScreen {
    Q_OBJECT
public:
    explicit TfrmAgenda(QWidget* parent = nullptr);

    // Opens the server connection and asks for the server's time; takes the operator and the
    // date of the launch (an empty code: the branch's first responsible operator; no date: the
    // server's day). Failures leave by their exception.
    void FormCreate(QObject* sender) override;
    // On the first activation that succeeds: loads the operator list and the agenda.
    void firstActivation() override;

    // Shows operatorCode's agenda on day (a later launch of the package). An operator who is not
    // in the list shows the first one.
    void Abre(const QString& operatorCode, fw::TDateTime day);

    // Reads the shown operator's activities of the view's days, all four situations, into the
    // view. On failure the view keeps what it showed and the exception passes on.
    void BuscaAgenda();

    void cbxOperadorChange(int index);
    void depDataExit(QObject* sender);
    void sbtAnteriorClick(QObject* sender);
    void sbtProximoClick(QObject* sender);
    void sbtHojeClick(QObject* sender);
    void sbtDiaClick(QObject* sender);
    void sbtSemanaClick(QObject* sender);
    // Undoes the last change made on this screen: a new save with the times it had before.
    void mnuDesfazerClick();

    // A press that may become a drag: reads the activity as stored, with its version; when it
    // is no longer what the agenda shows, the agenda is read again and the drag ends.
    void agdAgendaDragStarted(int index);
    // The view's change: saved at once with the version read when it began; a refusal shows
    // the server's message and puts back what the database holds.
    void agdAgendaChanged(int index, fw::TDateTime oldStart, fw::TDateTime oldEnd);
    // Another screen of this host changed activities: read again when they are this agenda's,
    // keeping the selection and the scroll position.
    void activitiesChanged(const fw::TActivityChange& change);
    // "VOR02300" with "VOR00200", NRTAREFA and NRPLATIVTARE, as the day list opens it.
    void agdAgendaOpen(int index);

    // Replaces where changes are saved (the screen starts with the activity object's; null:
    // nowhere, read-only). Owned.
    void setStore(std::unique_ptr<agenda::ActivityStore> store);

    [[nodiscard]] QList<std::pair<QString, std::function<void()>>> screenViews() override;

    // The day the view starts on: the day shown, or the first day of its week (Sunday, as the
    // occupancy screen's calendars count weeks).
    [[nodiscard]] fw::TDateTime viewStart() const;
    [[nodiscard]] fw::TDateTime day() const noexcept { return m_day; }
    [[nodiscard]] QString operatorCode() const;
    // The server's time now, from its answer at start and the time passed since.
    [[nodiscard]] fw::TDateTime serverNow() const;

    // Components, by the names of the form description.
    fw::TPanel* panTopo = nullptr;
    QComboBox* cbxOperador = nullptr;
    fw::TDateEditPlus* depData = nullptr;
    fw::TButtonFlat* sbtAnterior = nullptr;
    fw::TButtonFlat* sbtProximo = nullptr;
    fw::TButtonFlat* sbtHoje = nullptr;
    fw::TButtonFlat* sbtDia = nullptr;
    fw::TButtonFlat* sbtSemana = nullptr;
    QLabel* lblSomenteLeitura = nullptr;
    QLabel* lblAviso = nullptr;
    agenda::AgendaView* agdAgenda = nullptr;
    QAction* mnuDesfazer = nullptr;

    fw::TNetConnection* netAgenda = nullptr;
    fw::TClientDataSet* cdsHoraServidor = nullptr;
    fw::TClientDataSet* cdsResp = nullptr;
    fw::TClientDataSet* cdsAtividade = nullptr;
    fw::TClientDataSet* cdsDiasAtividade = nullptr;

private:
    fw::ScreenRefresh* m_changeRefresh = nullptr;  // a child of the form
    struct Change {
        agenda::StoredActivity saved;  // as it stands after the change, with its new version
        fw::TDateTime oldStart = 0;
        fw::TDateTime oldEnd = 0;
    };

    void buildForm();  // the form description, Frm_Vor00222.cpp
    void fillOperators();
    void showDay(fw::TDateTime day);
    void setMode(agenda::AgendaView::Mode mode);
    [[nodiscard]] int days() const;
    void applyRights();
    // Saves activity at start..end; on a refusal shows its message and reads the agenda again.
    // Returns the outcome.
    agenda::SaveOutcome saveChange(const agenda::StoredActivity& activity, fw::TDateTime start, fw::TDateTime end);
    // The activity at index as stored now, when it still runs from start to end in the same
    // situation; otherwise the agenda is read again, the planner told, and nothing returned.
    std::optional<agenda::StoredActivity> readUnchanged(int index, fw::TDateTime start, fw::TDateTime end);
    // Tells the other screens of this host that the operator's activities changed over a span.
    void publishChange(const QString& operatorCode, fw::TDateTime from, fw::TDateTime to);

    std::unique_ptr<agenda::ActivityStore> m_store;
    std::vector<agenda::StoredActivity> m_rows;  // parallel to the view's activities
    std::vector<Change> m_undo;
    std::optional<agenda::StoredActivity> m_gesture;  // read when the drag under way began
    bool m_publishing = false;
    QString m_wantedOperator;
    fw::TDateTime m_day = 0;
    fw::TDateTime m_serverTime = 0;
    QElapsedTimer m_sinceServerTime;
    QTimer m_clock;
    bool m_firstActivation = false;  // the base's flag: armed by the creation step
    bool m_loading = false;
};

}  // namespace vor

extern "C" {
// The package's exported state: the screen once created, and whether it was created in this
// load of the package.
extern vor::TfrmAgenda* frmAgenda;
extern bool boAgendaCriado;

// Creates the agenda once per load and shows it with the launch's operator and date; a later
// launch moves the open agenda to its operator and date. Exceptions pass to the caller; one
// from the creation leaves the flag false.
void CriaAgenda();
}

namespace vor {
void Cli_Vor00222_Initialize();
void Cli_Vor00222_Finalize();
}  // namespace vor
