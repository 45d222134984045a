// The branch a user of several branches works in, asked right after the sign-in: the user's
// branches in a list, one of them chosen to begin with.
#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

class QListWidget;
class QPushButton;

namespace vor::host {

class BranchDialog : public QDialog {
    Q_OBJECT
public:
    // branches: the codes the user may choose from, in the server's order; preselected: the one
    // chosen to begin with, or the first when it is none of them.
    BranchDialog(QWidget* parent, const QStringList& branches, const QString& preselected);

    // Asks and returns the branch chosen; nullopt when the user cancelled.
    [[nodiscard]] static std::optional<QString> choose(QWidget* parent, const QStringList& branches,
                                                       const QString& preselected);
    // The branch chosen now.
    [[nodiscard]] QString branch() const;
    [[nodiscard]] QListWidget* list() const { return m_list; }
    [[nodiscard]] QPushButton* enterButton() const { return m_enter; }

private:
    QListWidget* m_list = nullptr;
    QPushButton* m_enter = nullptr;
};

}  // namespace vor::host
