/*
 * Shows the user's branches in a modal list and hands back the one confirmed. The constructor
 * fills the list and picks the first selection; the enter button and activating a row both end in
 * accept, and choose turns the dialog's result into a branch or nullopt.
 */
#include "BranchDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vor::host {

BranchDialog::BranchDialog(QWidget* parent, const QStringList& branches, const QString& preselected) : QDialog(parent) {
    // The caller must pass at least one branch: without a row to select, branch() would give an
    // empty text.
    Q_ASSERT(!branches.isEmpty());
    setObjectName(QStringLiteral("dlgFilial"));
    setWindowTitle(QStringLiteral("Filial"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Escolha a &filial em que vai trabalhar:"), this);
    layout->addWidget(label);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstFiliais"));
    m_list->addItems(branches);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // indexOf gives -1 for a code not in the list: with 01, 02 and 03, a preselected 03 selects
    // row 2, and 07 falls back to row 0.
    const qsizetype at = branches.indexOf(preselected);
    m_list->setCurrentRow(at >= 0 ? static_cast<int>(at) : 0);
    label->setBuddy(m_list);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    m_enter = buttons->addButton(QStringLiteral("&Entrar"), QDialogButtonBox::AcceptRole);
    m_enter->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemActivated, this, &QDialog::accept);
    m_list->setFocus();
}

std::optional<QString> BranchDialog::choose(QWidget* parent, const QStringList& branches, const QString& preselected) {
    BranchDialog dialog(parent, branches, preselected);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.branch();
}

QString BranchDialog::branch() const {
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->text() : QString();
}

}  // namespace vor::host
