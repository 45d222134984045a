// The activity screen unit: the screen TfrmAtividade, its entry procedures and the package's
// exported state. One activity of a task, as the server object "VOR02300.rdmAtividade" gives
// it, changed and saved by a planner who holds the plan right for the branch; the task's other
// activities and the activity's history beside it.
#pragma once

#include "framework/Calendar.h"
#include "framework/DBSortGrid.h"
#include "framework/DateEditPlus.h"
#include "framework/MaskEdit.h"
#include "framework/NetConnection.h"
#include "screens/common/ServerScreen.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <optional>

class QLabel;

namespace vor {

// What the planner may change of an activity, as the fields hold it now or as it was read.
struct ActivityValues {
    QString process, responsible, situation;
    QString start, end;        // the period panel's texts: date and hour of each
    QString concluded;         // date and hour, or empty for none
    friend bool operator==(const ActivityValues&, const ActivityValues&) = default;
};

class TfrmAtividade : public screens::ServerScreen {
    Q_OBJECT
public:
    explicit TfrmAtividade(QWidget* parent = nullptr);

    // Opens activity of task (both as texts), first asking about unsaved changes ("Salvar as
    // alterações?": Sim saves, Não drops them, Cancelar keeps the activity shown). Returns
    // false when the user kept the current one or the save failed. Raises when the server
    // fails, the screen keeping what it showed.
    bool AbreAtividade(const QString& task, const QString& activity);
    // The launch's values: {caller, NRTAREFA, NRPLATIVTARE}; none opens nothing.
    void abreLancamento(const QVariantList& values);

    // Saves what the fields hold: the period's checks, the conclusion's, the overlap warning,
    // then SalvaAtividade. Returns whether it saved. A stale save offers to reopen the current
    // version. Raises on a failure, with the fields as they were.
    bool Salva();
    // Back to the values read.
    void Desfaz();
    // A new activity of the task shown, from the values of the one shown.
    void NovaAtividade();

    // Whether a field differs from what was read (a new activity always counts as changed).
    [[nodiscard]] bool Alterada() const;
    [[nodiscard]] bool SomenteLeitura() const noexcept { return m_readOnly; }

    void sbtAbrirClick(QObject* sender);
    void sbtSalvarClick(QObject* sender);
    void sbtDesfazerClick(QObject* sender);
    void sbtNovaClick(QObject* sender);
    void sbtFecharClick(QObject* sender);
    void dsgAtividadesDblClick(QObject* sender);
    void cboSituacaoChange(int index);
    void FormClose(QObject* sender, fw::TCloseAction& action) override;

    [[nodiscard]] QList<std::pair<QString, std::function<void()>>> screenViews() override;

    // Components, by the names of the form description.
    fw::TPanel* panFundo = nullptr;
    fw::TPanel* panChave = nullptr;
    QLineEdit* edtTarefa = nullptr;
    QLineEdit* edtAtividade = nullptr;
    fw::TButtonFlat* sbtAbrir = nullptr;
    QGroupBox* grbTarefa = nullptr;
    QLabel* lblFilial = nullptr;
    QLabel* lblReferencia = nullptr;
    QLabel* lblCliente = nullptr;
    QLabel* lblItemTrab = nullptr;
    QLabel* lblFornecedor = nullptr;
    QGroupBox* grbAtividade = nullptr;
    QLabel* lblNumero = nullptr;
    QComboBox* cboProcesso = nullptr;
    QComboBox* cboResp = nullptr;
    QComboBox* cboSituacao = nullptr;
    fw::TPanel* panTopo = nullptr;  // the planned period
    fw::TDateEditPlus* depInicio = nullptr;
    fw::TMaskEdit* medHoraIni = nullptr;
    fw::TDateEditPlus* depFinal = nullptr;
    fw::TMaskEdit* medHoraFin = nullptr;
    fw::TDateEditPlus* depConclusao = nullptr;
    fw::TMaskEdit* medHoraCon = nullptr;
    QLabel* lblRepeticao = nullptr;
    QLabel* lblVersao = nullptr;
    fw::TButtonFlat* sbtNova = nullptr;
    fw::TButtonFlat* sbtSalvar = nullptr;
    fw::TButtonFlat* sbtDesfazer = nullptr;
    QTabWidget* pgcTarefa = nullptr;
    QWidget* tshAtividades = nullptr;
    QWidget* tshHistorico = nullptr;
    fw::TDBSortGrid* dsgAtividades = nullptr;
    fw::TDBSortGrid* dsgHistorico = nullptr;

    fw::TNetConnection* netAtividade = nullptr;
    fw::TClientDataSet* cdsHoraServidor = nullptr;
    fw::TClientDataSet* cdsResp = nullptr;
    fw::TClientDataSet* cdsProcessos = nullptr;
    fw::TClientDataSet* cdsAtividade = nullptr;
    fw::TClientDataSet* cdsAtividades = nullptr;
    fw::TClientDataSet* cdsHistorico = nullptr;
    fw::TDataSource* dtsAtividades = nullptr;
    fw::TDataSource* dtsHistorico = nullptr;

protected:
    void firstActivation() override;

private:
    void buildForm();  // the form description, Frm_Vor02300.cpp
    void carregaListas();
    // Loads what the server has of the activity into the fields; false when it has none.
    bool carrega(const QString& task, const QString& activity);
    void mostra();
    void carregaTarefa();
    void aplicaDireitos();
    // Asks about unsaved changes; true when the caller may go on.
    bool podeDescartar();
    [[nodiscard]] ActivityValues valores() const;
    [[nodiscard]] bool sobreposicoesAceitas(double start, double end, const QString& responsible);
    void publica(const QString& responsible, double start, double end);

    QString m_task;              // of the activity shown; empty: none
    QString m_activity;          // empty for a new one
    QString m_startedFrom;       // of a new one: the activity shown when it was begun
    double m_version = 0;
    ActivityValues m_read;       // as read (or as a new one starts)
    bool m_new = false;
    bool m_readOnly = true;
    bool m_listsLoaded = false;
};

}  // namespace vor

extern "C" {
extern vor::TfrmAtividade* frmAtividade;
extern bool boAtividadeCriada;

// Creates the activity screen once per load, shows it and opens the launch's activity (a
// second launch first asks about unsaved changes of the one shown).
void CriaAtividade();
}

namespace vor {
void Cli_Vor02300_Initialize();
void Cli_Vor02300_Finalize();
}  // namespace vor
