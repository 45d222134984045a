// A host for tests: answers every service from fields the test sets and records what the
// screens asked of it, so no test blocks on a modal window.
#pragma once

#include "framework/BusyIndicator.h"
#include "framework/DataSet.h"
#include "TestSession.h"
#include "framework/Database.h"
#include "framework/Form.h"
#include "framework/Host.h"
#include "framework/Workspace.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vor::test {

class RecordingHost : public fw::Host {
public:
    RecordingHost() {
        m_window.setCentralWidget(m_workspace = new fw::Workspace(&m_window));
        m_window.resize(900, 700);
        fw::installHost(this);
    }
    ~RecordingHost() override {
        if (fw::hostInstalled() && &fw::host() == this) fw::installHost(nullptr);
    }

    // What the host answers.
    QString branch = QStringLiteral("0001");
    QString serverHost = QStringLiteral("127.0.0.1");
    int serverPort = 1;
    std::uint8_t module = 64;
    // A real busy indicator to drive (over window()), or none: shows and hides are only recorded.
    fw::BusyIndicator* indicator = nullptr;
    QString options;
    // The signed-in login the host reports.
    QString login = QStringLiteral("teste");
    QStringList infos;      // showInfo texts
    // Answers the pick list: given the caption and the incoming selection, returns the new
    // selection, or nullopt for a cancel.
    std::function<std::optional<QString>(const QString& caption, const QString& selection)> pickList;
    // Runs while a modal form is showing; the form is hidden afterwards if still visible.
    std::function<void(fw::TForm&)> onModal;

    // What was asked.
    struct Launch {
        QString name;
        QVariantList params;
    };
    std::vector<Launch> launches;
    QStringList errors;     // MensErro texts
    QStringList reports;    // exceptions that left a handler
    std::vector<std::string> busyLog;  // "show0", "show1", "hide"
    std::vector<int> cursors;
    int busyDepth = 0;
    int maxBusyDepth = 0;
    std::vector<QString> pickCaptions;
    // The session token sent with calls; null: the in-process server's test user.
    QString token;
    // Answers renewSession (the server refused the token); empty: no new sign-in.
    std::function<bool()> renew;
    int renewals = 0;
    fw::TlsSettings tls;  // how calls reach the server
    QStringList planBranches{QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")};

    QString FiliProc() override { return branch; }
    QString WebURL() override { return serverHost; }
    int WebPort() override { return serverPort; }
    std::uint8_t ModuloAtiv() override { return module; }
    void LoadBPL(const QString& name, const QVariantList& params) override { launches.push_back({name, params}); }
    void ActiveShowAvi(QWidget*, int kind) override {
        busyLog.push_back("show" + std::to_string(kind));
        maxBusyDepth = std::max(maxBusyDepth, ++busyDepth);
        if (indicator) indicator->show(kind);
    }
    void DeactiveShowAvi() override {
        busyLog.emplace_back("hide");
        if (busyDepth > 0) --busyDepth;
        if (indicator) indicator->hide();
    }
    void showError(const QString& text) override { errors << text; }
    void reportException(const QString& text) override { reports << text; }
    bool PesquisaLista(fw::TDataSource&, const QString&, const QString& caption, bool, QString& selection) override {
        pickCaptions.push_back(caption);
        if (!pickList) return false;
        auto answer = pickList(caption, selection);
        if (!answer) return false;
        selection = *answer;
        return true;
    }
    void showModal(fw::TForm& form) override {
        if (form.parentWidget() != &m_window) form.setParent(&m_window, Qt::Dialog);
        form.show();
        form.activate();
        if (onModal) onModal(form);
        form.hide();
    }
    QWidget* mainForm() override { return &m_window; }
    void adoptForm(fw::TForm* form) override { m_workspace->adopt(form); }
    void showForm(fw::TForm* form) override {
        m_window.show();
        m_workspace->showForm(form);
    }
    void setScreenCursor(int cursor) override {
        cursors.push_back(cursor);
        m_cursor = cursor;
    }
    int screenCursor() override { return m_cursor; }
    fw::DbConnection& dtmDBGeral() override {
        if (!m_db) m_db = fw::openServerDbConnection();
        return *m_db;
    }
    QString optionsFolder() override { return options; }
    QString signedInUser() override { return login; }
    void showInfo(const QString& text) override { infos << text; }
    QString sessionToken() override { return token.isNull() ? testSessionToken() : token; }
    fw::TlsSettings serverTls() override { return tls; }
    // The questions asked, and the answers given in order (none left: Cancelar, or Não).
    QStringList questions;
    std::vector<fw::TAnswer> answers;
    fw::TAnswer ask(const QString& text, bool withCancel) override {
        questions << text;
        if (answers.empty()) return withCancel ? fw::TAnswer::Cancelar : fw::TAnswer::Nao;
        const fw::TAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    bool mayPlan(const QString& branch) override { return planBranches.contains(branch); }
    bool renewSession() override {
        ++renewals;
        return renew && renew();
    }

    [[nodiscard]] fw::Workspace* workspace() const { return m_workspace; }
    [[nodiscard]] QMainWindow& window() { return m_window; }

private:
    QMainWindow m_window;
    fw::Workspace* m_workspace = nullptr;
    std::unique_ptr<fw::DbConnection> m_db;
    int m_cursor = 0;
};

}  // namespace vor::test
