// Data-aware text and the record navigator of the base form's bottom bar: both follow a data
// source's data set (its current record and its reloads).
#pragma once

#include "Components.h"
#include "DataSet.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <array>

namespace vor::fw {

// Shows the display text of DataField in the current record of DataSource; empty when there is
// no data set, it is closed or empty, or it has no such field (no error: a form may bind the
// label before the data arrive).
class TDBText : public QLabel {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr, const QString& name = {});
    [[nodiscard]] TDataSource* DataSource() const noexcept { return m_source; }
    void setDataSource(TDataSource* source);
    [[nodiscard]] QString DataField() const { return m_dataField; }
    void setDataField(const QString& field);

private:
    void attach();
    void refresh();
    QPointer<TDataSource> m_source;
    QPointer<TDataSet> m_attached;
    QString m_dataField;
};

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast };

// First, prior, next and last buttons moving the data source's data set (each move runs the
// data set's after-scroll, guarded). Buttons that cannot move are disabled.
class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr, const QString& name = {});
    [[nodiscard]] TDataSource* DataSource() const noexcept { return m_source; }
    void setDataSource(TDataSource* source);
    // Custom hints, one per button in the order first, prior, next, last; a button without one
    // (an empty list, for instance) shows its standard hint.
    [[nodiscard]] QStringList Hints() const { return m_hints; }
    void setHints(const QStringList& hints);
    // Moves as the button would (nothing when the data set cannot move that way). Handler
    // failures propagate to the caller; the buttons run this guarded.
    void BtnClick(TNavigateBtn button);
    [[nodiscard]] QToolButton* button(TNavigateBtn which) const { return m_buttons[static_cast<std::size_t>(which)]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach();
    void refresh();
    QPointer<TDataSource> m_source;
    QPointer<TDataSet> m_attached;
    QStringList m_hints;
    std::array<QToolButton*, 4> m_buttons{};
};

}  // namespace vor::fw
