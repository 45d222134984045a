// The printing screen unit: TfrmImpOcupacao prints the occupancy of the branch's operators over
// a period, as the day list's columns or as week grids, to the preview, a printer or a PDF.
#pragma once

#include "OccupancyDocument.h"
#include "framework/Calendar.h"
#include "framework/DataSet.h"
#include "framework/DateEditPlus.h"
#include "framework/Database.h"
#include "framework/MaskEdit.h"
#include "framework/NetConnection.h"
#include "framework/RadioButton.h"
#include "framework/SearchButton.h"
#include "screens/common/CriteriaGroup.h"
#include "screens/common/ServerScreen.h"

#include <QPointer>
#include <QProgressDialog>
#include <memory>

class QCheckBox;
class QLabel;


namespace vor::printing {

class PreviewPane;

// The creation step (the server's day, the default period) and the period panel with its checks
// are the shared base's (ServerScreen).
class TfrmImpOcupacao : public screens::ServerScreen {
    Q_OBJECT
public:
    explicit TfrmImpOcupacao(QWidget* parent = nullptr);

    // Radio clicks: the criterion's codes are emptied and its search button enabled exactly
    // when its "Lista" radio is selected.
    void rbtTodosOperClick(QObject* sender);
    void rbtListaOperClick(QObject* sender);
    void rbtTodosDepClick(QObject* sender);
    void rbtListaDepClick(QObject* sender);
    void rbtTodosEqClick(QObject* sender);
    void rbtListaEqClick(QObject* sender);
    void rbtTodosCargoClick(QObject* sender);
    void rbtListaCargoClick(QObject* sender);
    // Searches: the pick list over the branch's operators, or over the host's lookup tables.
    void btpOperadorClick(QObject* sender);
    void btpDepClick(QObject* sender);
    void btpEquipeClick(QObject* sender);
    void btpCargoClick(QObject* sender);

    // Lays the document out (with a progress dialog that can cancel) and shows its first page.
    void sbtVisualizarClick(QObject* sender);
    // Asks for a printer, then lays out and prints every page.
    void sbtImprimirClick(QObject* sender);
    // Asks for a file, then lays out and writes every page as PDF; a cancelled or failed job
    // leaves no file behind (an existing file of that name stays as it was).
    void sbtPdfClick(QObject* sender);

    // Checks the options (period, situations, criteria), reads the operators to print from the
    // server and lays the document out with the progress dialog. Returns nullptr when the user
    // cancelled; a failed check reports on the field at fault and raises.
    [[nodiscard]] std::shared_ptr<OccupancyDocument> MontaDocumento();
    // Writes document as PDF to path (a temporary file renamed at the end). Returns false when
    // the user cancelled. Throws with a plain message when the file cannot be written.
    bool GravaPdf(OccupancyDocument& document, const QString& path);

    // For the host's screenshots: the screen with the preview of each layout.
    [[nodiscard]] QList<std::pair<QString, std::function<void()>>> screenViews() override;
    // For the host's screenshots, found by name: for each layout, the preview's first page as
    // PNG and the whole document as PDF, into dir. Returns the files written.
    Q_INVOKABLE QStringList writeDocuments(const QString& dir);

    // How long a job runs before its progress dialog shows.
    int progressDelayMs = 400;
    // The progress dialog of the job under way, if any.
    [[nodiscard]] QProgressDialog* progressDialog() const { return m_progress.data(); }

    // Components of the form description.
    fw::TButtonFlat* sbtVisualizar = nullptr;
    fw::TButtonFlat* sbtPdf = nullptr;
    fw::TPanel* panOpcoes = nullptr;
    fw::TPanel* panTopo = nullptr;
    QLabel* lblde = nullptr;
    QLabel* lblAte = nullptr;
    fw::TDateEditPlus* depInicio = nullptr;
    fw::TMaskEdit* medHoraIni = nullptr;
    fw::TDateEditPlus* depFinal = nullptr;
    fw::TMaskEdit* medHoraFin = nullptr;
    fw::TGroupBox* grbOperador = nullptr;
    fw::TRadioButton* rbtTodosOper = nullptr;
    fw::TRadioButton* rbtListaOper = nullptr;
    fw::TBtnPesquisa* btpOperador = nullptr;
    QLabel* lblOperadores = nullptr;
    fw::TGroupBox* grbDepto = nullptr;
    fw::TRadioButton* rbtTodosDep = nullptr;
    fw::TRadioButton* rbtListaDep = nullptr;
    fw::TBtnPesquisa* btpDep = nullptr;
    fw::TGroupBox* grbEquipe = nullptr;
    fw::TRadioButton* rbtTodosEq = nullptr;
    fw::TRadioButton* rbtListaEq = nullptr;
    fw::TBtnPesquisa* btpEquipe = nullptr;
    fw::TGroupBox* grbCargo = nullptr;
    fw::TRadioButton* rbtTodosCargo = nullptr;
    fw::TRadioButton* rbtListaCargo = nullptr;
    fw::TBtnPesquisa* btpCargo = nullptr;
    fw::TGroupBox* grbSituacao = nullptr;
    QCheckBox* chkPendente = nullptr;
    QCheckBox* chkAndamento = nullptr;
    QCheckBox* chkParalisada = nullptr;
    QCheckBox* chkConcluida = nullptr;
    fw::TGroupBox* grbModelo = nullptr;
    fw::TRadioButton* rbtLista = nullptr;
    fw::TRadioButton* rbtSemana = nullptr;
    fw::TPanel* panVisualizacao = nullptr;
    PreviewPane* pvwPagina = nullptr;

    fw::TNetConnection* netImpOcupacao = nullptr;
    fw::TClientDataSet* cdsHoraServidor = nullptr;
    fw::TClientDataSet* cdsResp = nullptr;        // the branch's operators, for the pick list
    fw::TClientDataSet* cdsOperadores = nullptr;  // the operators to print
    fw::TClientDataSet* cdsAtividade = nullptr;   // one operator's activities while laying out
    fw::TDataSource* dtsResp = nullptr;
    fw::TADOIBQuery* qryDept = nullptr;
    fw::TADOIBQuery* qryEquipTrab = nullptr;
    fw::TADOIBQuery* qryCargo = nullptr;
    fw::TDataSource* dtsDept = nullptr;
    fw::TDataSource* dtsEquipTrab = nullptr;
    fw::TDataSource* dtsCargo = nullptr;

    // Picked codes of each criterion (a code list), empty while none is picked.
    QString stOperador;
    QString stDept;
    QString stEquipe;
    QString stCargo;

protected:
    // The first successful activation loads the branch's operators for the pick list.
    void firstActivation() override;

private:
    void buildForm();  // the form description, Frm_Vor00224.cpp
    // The branch's operators for the pick list, once: at the first activation, or at the first
    // search when the server was away then.
    void loadResponsible();
    [[nodiscard]] std::vector<Activity> fetchActivities(const DocumentOptions& options, const Operator& who);
    void showOperatorCount();
    // Runs work with a progress dialog of steps steps; work gets a callback that moves it on
    // and says whether to go on.
    bool withProgress(const QString& label, int steps, const std::function<bool(const std::function<bool(int)>&)>& work);

    QPointer<QProgressDialog> m_progress;
    bool m_respLoaded = false;
    // The four criteria over their radios, search buttons, lookups and codes (stOperador, ...).
    std::unique_ptr<screens::CriteriaGroup> m_operators;
    std::unique_ptr<screens::CriteriaGroup> m_department;
    std::unique_ptr<screens::CriteriaGroup> m_team;
    std::unique_ptr<screens::CriteriaGroup> m_jobTitle;
};

}  // namespace vor::printing

extern "C" {
// The package's exported state: the screen, created once per load of the package.
extern vor::printing::TfrmImpOcupacao* frmImpOcupacao;
extern bool boIdCriadoImp;

// Starts the screen: creates it once per load and shows it. Exceptions pass to the caller.
void IniProc();
// Creates the printing screen once (while boIdCriadoImp is false) and shows it, with the
// hourglass cursor meanwhile; a failed creation leaves boIdCriadoImp false.
void CriaImpOcupacao();
}

namespace vor::printing {
void Cli_Vor00224_Initialize();
}
