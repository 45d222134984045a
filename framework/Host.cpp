/*
 * Holds the one host pointer that the framework reaches through host(), and puts yes/no questions
 * to the user in a modal box over the host's main form.
 */
#include "Host.h"

#include <QMessageBox>
#include <QPushButton>
#include <cassert>

namespace vor::fw {
namespace {
Host* g_host = nullptr;
}

// Ownership stays with the caller; nullptr uninstalls the host.
void installHost(Host* host) { g_host = host; }

Host& host() {
    // Precondition: code that may run without a host tests hostInstalled() first.
    assert(g_host && "no host installed");
    return *g_host;
}

bool hostInstalled() { return g_host != nullptr; }

TAnswer Host::ask(const QString& text, bool withCancel) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmação"), text, QMessageBox::NoButton, mainForm());
    QPushButton* yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    QPushButton* cancel = withCancel ? box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole) : nullptr;
    box.setDefaultButton(yes);
    // Escape gives Cancelar when offered, otherwise Nao, while Enter defaults to Sim.
    box.setEscapeButton(cancel ? cancel : no);
    box.exec();
    if (box.clickedButton() == yes) return TAnswer::Sim;
    if (box.clickedButton() == no) return TAnswer::Nao;
    return withCancel ? TAnswer::Cancelar : TAnswer::Nao;
}

}  // namespace vor::fw
