// The printing screen under test: the real screen created through its entry, a recording host,
// and a real application server on a loopback port over a small database made for these
// tests, whose server clock stands at Sunday 10 March 2024, 17:45.
#pragma once

#include "appserver/db/DataLoader.h"
#include "common/AppServer.h"
#include "common/ForwardingDatabase.h"
#include "common/RecordingHost.h"
#include "framework/Guard.h"
#include "printing/Cli_Vor00224.h"
#include "printing/PrintChoices.h"

#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vor::test {

inline double at(int year, int month, int day, int hour = 0, int minute = 0) {
    return fw::toDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

// A text of exactly n characters that says which activity it belongs to.
inline std::string longText(const std::string& head, std::size_t n) {
    std::string s = head;
    while (s.size() < n) s += " revisão completa do contrato";
    s.resize(n);
    while (!s.empty() && (s.back() == ' ' || (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80 ||
                          static_cast<unsigned char>(s.back()) >= 0xC0))
        s.pop_back();
    return s;
}

// The branch 0001 of these tests:
//   OP1 Ana Lima     D01 T1 C1  activities below, among them 40 on one day and hour
//   OP2 Bruno Costa  D02 T2 C2  two activities
//   OP3 Carla Dias   D01 T2 C1  none
//   NR  Nuno Reis    D01 T1 C1  not responsible: never printed
// and B2 of branch 0002 with an activity of its own.
inline void loadPrintFixture(const std::string& url) {
    using namespace db;
    auto l = openLoader(url);
    l->add(BranchRow{"0001", "Matriz"});
    l->add(BranchRow{"0002", "Filial"});
    l->add(DepartmentRow{"D01", "Comercial"});
    l->add(DepartmentRow{"D02", "Engenharia"});
    l->add(TeamRow{"T1", "Vendas"});
    l->add(TeamRow{"T2", "Implantação"});
    l->add(JobTitleRow{"C1", "Consultor"});
    l->add(JobTitleRow{"C2", "Analista"});
    l->add(OperatorRow{"OP1", "Ana Lima", "0001", true, "D01", "T1", "C1"});
    l->add(OperatorRow{"OP2", "Bruno Costa", "0001", true, "D02", "T2", "C2"});
    l->add(OperatorRow{"OP3", "Carla Dias", "0001", true, "D01", "T2", "C1"});
    l->add(OperatorRow{"NR", "Nuno Reis", "0001", false, "D01", "T1", "C1"});
    l->add(OperatorRow{"B2", "Beatriz Alves", "0002", true, "D01", "T1", "C1"});
    l->add(CityRow{3509502, "Campinas", "SP"});
    l->add(ClientRow{"CL1", "Padaria Aurora", "Padaria Aurora Ltda.", 3509502});
    l->add(ProspectRow{"PR1", "Hotel Estrela", 3509502});
    l->add(ProjectRow{"PRJ1", "Implantação do ERP", "CL1"});
    l->add(WorkItemRow{"IT1", "Parametrização fiscal", "PRJ1"});
    l->add(ProcessRow{"VIS", "Visita técnica"});
    l->add(ProcessRow{"LONG", longText("Processo de migração", 100)});

    const auto task = [&](std::string branch, std::int64_t n, std::string reference) {
        l->add(TaskRow{std::move(branch), n, std::move(reference), "IT1", "CL1", "PR1", std::nullopt});
    };
    const auto act = [&](std::string branch, std::int64_t t, std::int64_t n, const char* process, const char* who,
                         char sit, double from, double to) {
        l->add(ActivityRow{std::move(branch), t, n, process, who, sit, from, to,
                           sit == 'C' ? std::optional<double>(to) : std::nullopt, std::nullopt});
    };
    task("0001", 10, "Treinamento da equipe");
    act("0001", 10, 1, "VIS", "OP1", 'P', at(2024, 3, 11, 9, 45), at(2024, 3, 11, 11));
    act("0001", 10, 2, "VIS", "OP1", 'A', at(2024, 3, 12, 7, 30), at(2024, 3, 12, 9));    // before 8:00
    act("0001", 10, 3, "VIS", "OP1", 'I', at(2024, 3, 13, 23, 15), at(2024, 3, 14, 1));   // after 22:59
    act("0001", 10, 4, "VIS", "OP1", 'P', at(2024, 3, 5, 14), at(2024, 3, 11, 18));       // began before the period
    act("0001", 10, 5, "VIS", "OP1", 'C', at(2024, 3, 15, 10), at(2024, 3, 15, 11));      // concluded
    act("0001", 10, 6, "VIS", "OP1", 'P', at(2024, 4, 10, 10), at(2024, 4, 10, 11));      // after the period
    // Forty long activities in one hour of one day: more than a landscape page holds.
    for (int i = 0; i < 40; ++i) {
        task("0001", 100 + i, longText("Referência " + std::to_string(100 + i), 100));
        act("0001", 100 + i, 1, "LONG", "OP1", 'P', at(2024, 3, 20, 14, i), at(2024, 3, 20, 15, i));
    }
    task("0001", 20, "Homologação");
    act("0001", 20, 1, "VIS", "OP2", 'P', at(2024, 3, 25, 8), at(2024, 3, 25, 12));
    act("0001", 20, 2, "VIS", "OP2", 'A', at(2024, 4, 9, 16), at(2024, 4, 9, 17));
    task("0002", 30, "Tarefa da filial");
    act("0002", 30, 1, "VIS", "B2", 'P', at(2024, 3, 11, 10), at(2024, 3, 11, 11));
    l->commit();
}

// The fixture on the tests' one in-process server, every caller let through, its clock fixed at
// Sunday 10 March 2024, 17:45; one server for the whole test program, built on first use.
class PrintServer : public AppServer {
public:
    PrintServer() : AppServer(Options{&loadPrintFixture, 0, at(2024, 3, 10, 17, 45), failing(), true}) {}

    // The activities of operator fail (the database went away), after as many good answers,
    // until cleared with "".
    void failActivitiesOf(const std::string& op, int answersBefore = 0) { s_failing->failActivitiesOf(op, answersBefore); }
    // From now on the activities asked for wait for releaseActivities() before they are answered
    // (at most 30 s, so a test that never releases them fails instead of hanging).
    void holdActivities() { s_failing->hold(true); }
    void releaseActivities() { s_failing->hold(false); }

private:
    class FailingActivities : public ForwardingDatabase {
    public:
        using ForwardingDatabase::ForwardingDatabase;
        wire::Packet atividade(const std::string& b, const std::string& o, const db::Situations& s, double f,
                               double t) override {
            {
                std::unique_lock lock(m_mutex);
                if (!m_failing.empty() && o == m_failing && m_answersBeforeFailing-- <= 0)
                    throw db::DatabaseError("database unavailable");
                m_released.wait_for(lock, std::chrono::seconds(30), [this] { return !m_holding; });
            }
            return ForwardingDatabase::atividade(b, o, s, f, t);
        }
        void hold(bool on) {
            {
                std::lock_guard lock(m_mutex);
                m_holding = on;
            }
            m_released.notify_all();
        }
        void failActivitiesOf(const std::string& op, int answersBefore) {
            std::lock_guard lock(m_mutex);
            m_failing = op;
            m_answersBeforeFailing = answersBefore;
        }

    private:
        std::mutex m_mutex;
        std::string m_failing;
        int m_answersBeforeFailing = 0;
        bool m_holding = false;
        std::condition_variable m_released;
    };
    // The one program-wide server owns the wrapper; this keeps a way to reach it.
    inline static FailingActivities* s_failing = nullptr;
    static Wrap failing() {
        return [](std::shared_ptr<db::Database> real) {
            auto wrapper = std::make_shared<FailingActivities>(std::move(real));
            s_failing = wrapper.get();
            return std::shared_ptr<db::Database>(wrapper);
        };
    }
};

inline PrintServer& printServer() {
    static PrintServer server;
    return server;
}

// The print dialogs' answers: the file a PDF goes to (empty: cancel); the printer dialog is
// always cancelled, so no test prints on paper.
class RecordingChoices : public printing::PrintChoices {
public:
    QString pdfFile;
    int printerAsked = 0;
    bool choosePrinter(QPrinter&, QWidget*) override {
        ++printerAsked;
        return false;
    }
    QString choosePdfFile(const QString&, QWidget*) override { return pdfFile; }
};

// A program's output, or a failure naming it when it cannot run.
inline QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed (poppler-utils installed?): "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The number of pages of a PDF, as pdfinfo reads it.
inline int pdfPages(const QString& file) {
    for (const QString& line : runTool(QStringLiteral("pdfinfo"), {file}).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// The text layer of a PDF in content order (pages first to last, or the one page asked for).
inline QString pdfText(const QString& file, int page = 0) {
    QStringList args = {QStringLiteral("-raw")};
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return runTool(QStringLiteral("pdftotext"), args << file << QStringLiteral("-"));
}

// A text reduced to what a wrapped line cannot change: compatibility forms folded, every
// blank and line break removed.
inline QString squeezed(const QString& text) {
    QString out;
    for (QChar c : text.normalized(QString::NormalizationForm_KC))
        if (!c.isSpace()) out += c;
    return out;
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_host.serverPort = printServer().port();
        printing::installPrintChoices(&m_choices);
        printing::Cli_Vor00224_Initialize();
        fw::runGuarded([] { IniProc(); });
        QApplication::setActiveWindow(&m_host.window());
        QApplication::processEvents();
        form = frmImpOcupacao;
        ASSERT_NE(form, nullptr);
        form->progressDelayMs = 0;
    }
    void TearDown() override {
        printServer().releaseActivities();
        printing::installPrintChoices(nullptr);
        frmImpOcupacao = nullptr;  // the host's main window owns the form
        boIdCriadoImp = false;
    }

    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    static void focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    // Saves the document of the options on the screen as PDF, as the user does; returns the file.
    QString savePdf(const QString& name) {
        m_choices.pdfFile = m_dir.filePath(name);
        click(form->sbtPdf);
        return m_choices.pdfFile;
    }

    QTemporaryDir m_dir;
    RecordingHost m_host;
    RecordingChoices m_choices;
    printing::TfrmImpOcupacao* form = nullptr;
};

}  // namespace vor::test
