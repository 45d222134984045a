/*
 * Runs a screen's start-up against its server object. The form description must call bindServer(),
 * buildPeriodPanel() and setServerClock() before FormCreate(), which connects, reads the server's
 * time and arms the flag that FormActivate() consumes. Opening the connection leads back into
 * serverBeforeConnect(), which fills in the address.
 */
#include "ServerScreen.h"

#include "framework/Services.h"

#include <cassert>

namespace vor::screens {

ServerScreen::ServerScreen(QWidget* parent) : TfrmPadraoGrid(parent) {}

ServerScreen::~ServerScreen() = default;

void ServerScreen::bindServer(fw::TNetConnection* connection, const std::vector<wire::MethodSpec>& methods) {
    assert(connection);
    m_server.bind(connection, methods);
    connection->BeforeConnect.connect(this, &ServerScreen::serverBeforeConnect);
}

PeriodPanel& ServerScreen::buildPeriodPanel(QWidget* parent, const PeriodPanelLook& look) {
    assert(!m_period);
    m_period = std::make_unique<PeriodPanel>(parent, msgPadrao, look);
    return *m_period;
}

PeriodPanel& ServerScreen::periodPanel() const {
    assert(m_period);
    return *m_period;
}

void ServerScreen::serverBeforeConnect(QObject*) {
    fw::TNetConnection& net = m_server.connection();
    net.Host = fw::WebURL();
    net.Port = fw::WebPort();
}

void ServerScreen::FormCreate(QObject*) {
    assert(m_clock && m_period);
    m_server.open();
    m_clock->loadPacket(m_server.call("GetHoraServidor", {}));
    // The default period follows the server's clock, not the workstation's, so the load that fills
    // SYSDATE must come first.
    periodPanel().setDefault(m_clock->FieldByName(QStringLiteral("SYSDATE")).AsDateTime());
    *m_firstActivation = true;
}

void ServerScreen::FormActivate(QObject*) {
    Repaint();
    if (!*m_firstActivation) return;
    firstActivation();
    *m_firstActivation = false;
}

}  // namespace vor::screens
