// The pick list (PesquisaLista): a modal multiple choice over the records of a data source.
// The chosen keys travel as a code list (wire/CodeList.h), the form the application server
// parses, so any code survives the trip: quotes, commas and blanks included.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace vor::fw {

class TDataSource;

class PickListDialog : public QDialog {
    Q_OBJECT
public:
    // caption is "title|text shown when there are no records" (no bar: the whole caption is the
    // title and a standard text is shown for an empty list). Every record of source's data set
    // is one checkable row showing all its fields; keyField's text is the row's code. Codes of
    // the incoming selection (a code list) are checked; a selection that is no code list (the
    // "T" of all, say) checks nothing. single true allows one checked row at a time; the
    // screens pass false (many). Throws EDatabaseError when the data set has records but no
    // field keyField.
    PickListDialog(TDataSource& source, const QString& keyField, const QString& caption, bool single,
                   const QString& selection, QWidget* parent = nullptr);

    // Builds the dialog without showing it (tests drive it: set checks, accept, read selection).
    [[nodiscard]] static std::unique_ptr<PickListDialog> build(TDataSource& source, const QString& keyField,
                                                               const QString& caption, bool single,
                                                               const QString& selection, QWidget* parent = nullptr);
    // The real host's PesquisaLista: builds the dialog and runs it modally (QDialog::exec; tests
    // replace the host, so none of them gets here). Accepted: selection becomes the checked codes, in record order, and true is
    // returned. Cancelled: selection is left as it was and false is returned.
    static bool execute(TDataSource& source, const QString& keyField, const QString& caption, bool single,
                        QString& selection, QWidget* parent = nullptr);

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QString emptyText() const { return m_emptyText; }
    // True when the data set had no records (the empty text is shown instead of the list).
    [[nodiscard]] bool isEmptyList() const noexcept { return m_rows == 0; }
    [[nodiscard]] int rowCount() const noexcept { return m_rows; }
    [[nodiscard]] QString code(int row) const;
    [[nodiscard]] bool isChecked(int row) const;
    // Checks or unchecks a row (0..rowCount()-1; others are ignored).
    void setChecked(int row, bool checked);
    // Checks or unchecks every row whose code is code; returns how many rows it found.
    int checkCode(const QString& code, bool checked);
    // The checked codes as a code list, in record order; the empty text when none is checked.
    [[nodiscard]] QString selection() const;
    [[nodiscard]] QTreeWidget* list() const noexcept { return m_list; }

private:
    void onItemChanged(QTreeWidgetItem* item, int column);

    QTreeWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QString m_title;
    QString m_emptyText;
    int m_rows = 0;
    bool m_single = false;
    bool m_updating = false;
};

}  // namespace vor::fw
