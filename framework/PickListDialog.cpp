/*
 * Shows the rows of a data set as a list with check boxes and returns the codes of the checked
 * rows as one code list. The constructor does all the reading: it copies display texts and key
 * codes into tree items, and the other methods work on those items by row number. The incoming
 * selection is parsed into the first check marks, and selection() formats the marks back into a
 * code list. With a single choice, onItemChanged clears the other marks when one is set.
 */
#include "PickListDialog.h"

#include "DataSet.h"
#include "Exceptions.h"
#include "wire/CodeList.h"

#include <QDialogButtonBox>
#include <algorithm>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vor::fw {

namespace {
// The columns a planner reads: the fields the set titles. A set that titles none shows every
// field under its name; one that titles some leaves the others (flags, keys of other tables)
// out.
std::vector<int> shownColumns(const TDataSet& ds) {
    // One pass gathers both lists, because whether the set titles any field is known only at its
    // end.
    std::vector<int> titled;
    std::vector<int> all;
    for (int c = 0; c < ds.FieldCount(); ++c) {
        all.push_back(c);
        const FieldDef* def = ds.declaredField(ds.FieldNameAt(c));
        if (def && !def->displayLabel.isEmpty()) titled.push_back(c);
    }
    return titled.empty() ? all : titled;
}

QString labelOf(const TDataSet& ds, int column) {
    const QString name = ds.FieldNameAt(column);
    const FieldDef* def = ds.declaredField(name);
    // The name is the fallback that a set without titles needs, since shownColumns then returns
    // all its fields.
    return def && !def->displayLabel.isEmpty() ? def->displayLabel : name;
}

// Wide enough for the title and for as many characters as the field is declared to hold
// (capped: a long name still leaves the list on the screen), or for the longest text shown.
int columnWidth(const QTreeWidget& list, const TDataSet& ds, int column, int contents) {
    const QFontMetrics metrics(list.font());
    const FieldDef* def = ds.declaredField(ds.FieldNameAt(column));
    // A field without a declaration or a size adds no width of its own. With an average character
    // width of 7, a declared size of 60 counts as 40 and gives 280, plus the margin of 16 below.
    const int declared = def && def->size > 0 ? metrics.averageCharWidth() * std::min(def->size, 40) : 0;
    const int title = metrics.horizontalAdvance(labelOf(ds, column));
    return std::max({contents, declared, title}) + 16;
}
}  // namespace

PickListDialog::PickListDialog(TDataSource& source, const QString& keyField, const QString& caption, bool single,
                               const QString& selection, QWidget* parent)
    : QDialog(parent), m_single(single) {
    setObjectName(QStringLiteral("PesquisaLista"));
    // The caption may carry two texts, split at the first bar: "Itens|Nenhum item" gives the title
    // "Itens" and the text "Nenhum item" for an empty list. Without a bar the default text is
    // used.
    const qsizetype bar = caption.indexOf(QLatin1Char('|'));
    m_title = bar >= 0 ? caption.left(bar) : caption;
    m_emptyText = bar >= 0 ? caption.mid(bar + 1) : QStringLiteral("Não há registros.");
    setWindowTitle(m_title);

    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_empty = new QLabel(m_emptyText, this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_empty, 1);

    const TDataSet* ds = source.DataSet();
    // A missing or closed set counts as having no rows, so the dialog then shows the empty text
    // instead of failing.
    const int rows = ds && ds->Active() ? ds->RecordCount() : 0;
    if (rows > 0) {
        // The key field is looked up only when there are rows; an empty set never raises for an
        // unknown key.
        const int key = ds->FieldIndex(keyField);
        if (key < 0)
            throw EDatabaseError(
                QStringLiteral("%1: campo '%2' não encontrado").arg(ds->Name(), keyField).toStdString());
        const std::vector<int> columns = shownColumns(*ds);
        QStringList headers;
        for (int c : columns) headers << labelOf(*ds, c);
        m_list->setHeaderLabels(headers);

        QSet<QString> wanted;
        // A selection that does not parse leaves wanted empty, so the dialog opens with nothing
        // checked.
        if (const auto codes = wire::parseCodeList(selection.toStdString()))
            for (const std::string& c : *codes) wanted.insert(QString::fromStdString(c));

        QList<QTreeWidgetItem*> items;
        items.reserve(rows);
        bool anyChecked = false;
        for (int r = 0; r < rows; ++r) {
            auto* item = new QTreeWidgetItem();
            for (std::size_t i = 0; i < columns.size(); ++i)
                item->setText(static_cast<int>(i), ds->cellDisplayText(r, columns[i]));
            const QString code = ds->cellText(r, key);
            // The code is kept as item data because the key field may not be among the shown
            // columns. code() reads it back from the same column and role.
            item->setData(0, Qt::UserRole, code);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A single choice keeps only the first of several incoming codes.
            const bool on = wanted.contains(code) && !(m_single && anyChecked);
            // First means first by row, not by place in the selection: for the codes 7 and 3, a
            // row with 3 that stands above the row with 7 gets the mark.
            anyChecked = anyChecked || on;
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            items << item;
        }
        // The tree takes ownership of the items here, all in one call.
        m_list->addTopLevelItems(items);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int shown = static_cast<int>(i);
            // This sets the width that the contents need, which the next line reads back and
            // passes on as a lower bound.
            m_list->resizeColumnToContents(shown);
            m_list->setColumnWidth(shown, columnWidth(*m_list, *ds, columns[i], m_list->columnWidth(shown)));
        }
        m_rows = rows;
    }
    m_list->setVisible(m_rows > 0);
    m_empty->setVisible(m_rows == 0);
    // Connected after the rows are filled, so that setting the first marks cannot run the handler.
    connect(m_list, &QTreeWidget::itemChanged, this, &PickListDialog::onItemChanged);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 320);
}

std::unique_ptr<PickListDialog> PickListDialog::build(TDataSource& source, const QString& keyField,
                                                      const QString& caption, bool single, const QString& selection,
                                                      QWidget* parent) {
    // The returned pointer owns the dialog even when it has a parent. It must be released before
    // the parent is destroyed, because Qt deletes children along with their parent.
    return std::make_unique<PickListDialog>(source, keyField, caption, single, selection, parent);
}

bool PickListDialog::execute(TDataSource& source, const QString& keyField, const QString& caption, bool single,
                             QString& selection, QWidget* parent) {
    auto dialog = build(source, keyField, caption, single, selection, parent);
    const int result = dialog->exec();
    // On cancel the caller's selection stays untouched. Accepting with nothing checked sets it to
    // an empty string.
    if (result != QDialog::Accepted) return false;
    selection = dialog->selection();
    return true;
}

QString PickListDialog::code(int row) const {
    // topLevelItem returns null for a row out of range, which reads as an empty code here and as
    // unchecked in isChecked.
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

bool PickListDialog::isChecked(int row) const {
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void PickListDialog::setChecked(int row, bool checked) {
    // Changing the state emits itemChanged, so with a single choice a mark set from code also
    // clears the others.
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Applies to each row with this code and returns how many matched, 0 when there is none. With a
// single choice, checking a code that two rows share returns 2, but only the later row stays
// checked.
int PickListDialog::checkCode(const QString& code, bool checked) {
    int found = 0;
    for (int r = 0; r < m_rows; ++r)
        if (this->code(r) == code) {
            setChecked(r, checked);
            ++found;
        }
    return found;
}

QString PickListDialog::selection() const {
    std::vector<std::string> codes;
    // Codes come out in row order, whatever the order in which they were checked.
    for (int r = 0; r < m_rows; ++r)
        if (isChecked(r)) codes.push_back(code(r).toStdString());
    return codes.empty() ? QString() : QString::fromStdString(wire::formatCodeList(codes));
}

void PickListDialog::onItemChanged(QTreeWidgetItem* item, int column) {
    // Only a new mark in column 0 matters. Removing the one mark passes through, so a single
    // choice may also end with none.
    if (!m_single || m_updating || column != 0 || item->checkState(0) != Qt::Checked) return;
    // Each setCheckState below emits itemChanged and enters this method again; the flag makes
    // those nested calls return at once.
    m_updating = true;
    for (int r = 0; r < m_rows; ++r)
        if (QTreeWidgetItem* other = m_list->topLevelItem(r); other != item) other->setCheckState(0, Qt::Unchecked);
    m_updating = false;
}

}  // namespace vor::fw
