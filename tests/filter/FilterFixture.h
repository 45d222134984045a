// The filter dialog under test: the real dialog and occupancy screen, a recording host that
// shows modal forms as the real host does (a dialog window over the main window) without
// blocking, and a real application server on a loopback port over the demo data.
#pragma once

#include "common/AppServer.h"
#include "common/RecordingHost.h"
#include "filter/Cli_Vor00221.h"
#include "occupancy/Cli_Vor00220.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vor::test {

// Shows a modal form as the real host does, runs the test's steps while it shows, and notes
// whether the form was still open when they ended.
class DialogHost : public RecordingHost {
public:
    void showModal(fw::TForm& form) override {
        ++modalShows;
        // Out of the child window that the application object gave it first, so that the
        // workspace no longer follows it: the dialog is activated by this show alone.
        if (auto* window = qobject_cast<QMdiSubWindow*>(form.parentWidget())) window->setWidget(nullptr);
        form.setParent(mainForm(), Qt::Dialog);
        form.show();
        form.activate();
        if (onModal) onModal(form);
        stillOpen = form.isVisible();
        form.hide();
    }
    int modalShows = 0;
    bool stillOpen = false;
};

// The operator codes of a responsible list, in its order.
inline std::vector<std::string> operatorCodes(const fw::TDataSet& resp) {
    std::vector<std::string> out;
    const int column = resp.FieldIndex(QStringLiteral("CDOPERADOR"));
    for (int r = 0; r < resp.RecordCount(); ++r) out.push_back(resp.cellText(r, column).toStdString());
    return out;
}

inline std::vector<std::string> operatorCodes(const wire::Packet& packet) {
    std::vector<std::string> out;
    const int column = packet.fieldIndex("CDOPERADOR");
    for (std::size_t r = 0; r < packet.rowCount(); ++r) out.emplace_back(packet.text(r, static_cast<std::size_t>(column)));
    return out;
}

class FilterDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new AppServer(2000); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(m_options.isValid());
        m_host.serverPort = server().port();
        m_host.options = m_options.path();
        CriaPlanilhaOcupacao();
        ASSERT_NE(frmPlanilhaOcup, nullptr);
        QApplication::processEvents();
        server().clearCalls();
        m_host.busyLog.clear();
        m_host.reports.clear();
    }

    void TearDown() override {
        // The host's main window owns both forms and destroys them with itself.
        frmFiltroPlanilhaOcup = nullptr;
        frmPlanilhaOcup = nullptr;
        boIdCriado = false;
        boPrimVez = false;
    }

    static AppServer& server() { return *s_server; }

    // Opens the dialog through its entry and runs steps while it shows.
    void withDialog(const std::function<void(TfrmFiltroPlanilhaOcup&)>& steps) {
        m_host.onModal = [&](fw::TForm& form) { steps(static_cast<TfrmFiltroPlanilhaOcup&>(form)); };
        CriaFiltroPlanilhaOcup();
        m_host.onModal = nullptr;
    }

    // Answers the pick list by its title (the caption's text before the bar).
    void answerPicks(std::map<QString, QString> byTitle) {
        m_host.pickList = [byTitle = std::move(byTitle)](const QString& caption, const QString&) -> std::optional<QString> {
            const auto it = byTitle.find(caption.section(QLatin1Char('|'), 0, 0));
            if (it == byTitle.end()) return std::nullopt;
            return it->second;
        };
    }

    [[nodiscard]] std::vector<wire::Request> filterCalls() {
        std::vector<wire::Request> out;
        for (auto& c : server().calls())
            if (c.method.rfind("GetRespFiltro", 0) == 0) out.push_back(c);
        return out;
    }

    QTemporaryDir m_options;
    DialogHost m_host;

private:
    inline static AppServer* s_server = nullptr;
};

}  // namespace vor::test
