// The base of a data screen that talks to one object on the application server. What every such
// screen does the same way lives here: the connection bound to the object's method table, its
// address read from the host at every opening, the period panel, the creation step (connect,
// the server's day, the default period) and the first activation.
#pragma once

#include "PeriodPanel.h"
#include "ServerObject.h"
#include "framework/BaseForms.h"

#include <memory>

namespace vor::screens {

class ServerScreen : public fw::TfrmPadraoGrid {
    Q_OBJECT
public:
    explicit ServerScreen(QWidget* parent = nullptr);
    ~ServerScreen() override;

    // The creation step: opens the connection under the busy indicator, asks the server for its
    // date-time (no busy indicator) into the server-clock record set, sets the default period
    // (PeriodPanel::setDefault) and arms the first activation. A failure leaves by its
    // exception, the first activation not armed.
    void FormCreate(QObject* sender) override;
    // Repaints; when the first activation is armed runs firstActivation() and disarms it. A
    // failure leaves by its exception with it still armed, so the next activation tries again.
    void FormActivate(QObject* sender) override;

    // The connection's before-connect handler: the host's server address and port (WebURL,
    // WebPort), read afresh at every opening.
    void serverBeforeConnect(QObject* sender);

    // The screen's server object; raises fw::Exception before the form description bound it.
    [[nodiscard]] const ServerObject& server() const noexcept { return m_server; }
    // The period panel; exists once the form description built it.
    [[nodiscard]] PeriodPanel& periodPanel() const;

protected:
    // For the form description, each once. Binds the screen to connection (owned by the form)
    // and the method table of its object, and connection's BeforeConnect to serverBeforeConnect.
    void bindServer(fw::TNetConnection* connection, const std::vector<wire::MethodSpec>& methods);
    // Builds the period panel into parent (see PeriodPanel).
    PeriodPanel& buildPeriodPanel(QWidget* parent, const PeriodPanelLook& look = {});
    // The record set (layoutHoraServidor) the creation step loads the server's clock into.
    void setServerClock(fw::TClientDataSet* clock) noexcept { m_clock = clock; }
    // The flag that says the first activation is armed, where the screen exports it; by default
    // one of the screen's own.
    void setFirstActivationFlag(bool& flag) noexcept { m_firstActivation = &flag; }

    // What the first successful activation does (load the lists the screen opens on).
    virtual void firstActivation() {}

private:
    ServerObject m_server;
    std::unique_ptr<PeriodPanel> m_period;
    fw::TClientDataSet* m_clock = nullptr;
    bool m_ownFlag = false;
    bool* m_firstActivation = &m_ownFlag;
};

}  // namespace vor::screens
