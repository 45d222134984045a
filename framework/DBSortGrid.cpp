/*
 * Shows a data set as a table and keeps the view's current cell and the data set's current record
 * in step, in both directions. A click reaches currentChanged, which moves the data set; a move of
 * the data set reaches followDataSet, which moves the view, with m_following stopping the echo.
 * Columns live in the grid and are pushed to the model whenever they or the data source change.
 * Cells are painted by the delegate calling back into paintCell, which may hand over to the
 * screen's handler. Screen handlers for clicks and column changes run inside runGuarded, while
 * paint failures are queued until painting is over.
 */
#include "DBSortGrid.h"

#include "Exceptions.h"
#include "Guard.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vor::fw {

// Paints every data cell through the grid, so the grid's drawing rules and the screen's
// handler see the same rectangle and state.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(TDBSortGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_grid->paintCell(painter, option.rect, index, option.state & QStyle::State_Selected);
    }

private:
    // Not owned: the grid is this delegate's parent.
    TDBSortGrid* m_grid;
};

TDBSortGrid::TDBSortGrid(QWidget* parent, const QString& name) : QTableView(parent) {
    setObjectName(name);
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);  // lines are the options' business, drawn with each cell
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 5);
    verticalHeader()->setFixedWidth(12);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Columns() throws outside the column list, hence the range test first.
        if (section >= 0 && section < ColumnCount()) runGuarded([this, section] { OnTitleClick(Columns(section)); });
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.column() < ColumnCount())
            runGuarded([this, index] { OnCellClick(Columns(index.column())); });
    });
    // Applies the members' initial values, so the widget agrees with them before any setter is
    // called.
    setColor(m_color);
    applyOptions();
}

TDBSortGrid::~TDBSortGrid() = default;

void TDBSortGrid::setDataSource(TDataSource* source) {
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    // The source is stored and the new model made before attach(), whose contentReset slot counts
    // on the model having connected first. The old model is deleted only after setModel() has
    // taken the view off it.
    m_source = source;
    DataSetModel* old = m_model;
    m_model = new DataSetModel(source, this);
    // The columns go in before the view sees the model: a reset after it would lay the header
    // out twice.
    setModelColumns();
    setModel(m_model);
    delete old;
    if (m_source) connect(m_source, &TDataSource::dataSetChanged, this, &TDBSortGrid::attach);
    attach();
}

// Runs again whenever the source changes its data set. Dropping the former set's connections first
// keeps it from moving this grid and keeps slots from being connected twice.
void TDBSortGrid::attach() {
    if (m_attached) disconnect(m_attached, nullptr, this, nullptr);
    m_attached = m_source ? m_source->DataSet() : nullptr;
    if (m_attached) {
        // The model resets on contentReset first (it connected earlier); then the grid
        // re-selects the current record and refits default widths.
        connect(m_attached, &TDataSet::contentReset, this, [this] {
            // New content gives a drawing handler that failed another chance.
            m_paintFailed = false;
            fitWidths();
            followDataSet(m_attached ? m_attached->RecNo() : -1);
        });
        connect(m_attached, &TDataSet::currentChanged, this, &TDBSortGrid::followDataSet);
        followDataSet(m_attached->RecNo());
    }
    // Also needed with no data set: default widths then come from the titles alone.
    fitWidths();
}

TColumn& TDBSortGrid::addColumn(const QString& fieldName, const QString& title, int width) {
    // ColumnCount() is read before the push, so the first column gets index 0. The returned
    // reference stays valid as more columns are added, because the vector holds pointers.
    m_columns.push_back(std::make_unique<TColumn>(this, ColumnCount(), fieldName, title, width));
    applyColumns();
    return *m_columns.back();
}

TColumn& TDBSortGrid::Columns(int index) const {
    if (index < 0 || index >= ColumnCount())
        throw Exception(QStringLiteral("%1: coluna %2 inexistente").arg(objectName()).arg(index).toStdString());
    return *m_columns[static_cast<std::size_t>(index)];
}

// The widest of 64 pixels, the title and, in an open data set, what the field type calls for.
// Strings count at most 40 characters: with an average width of 7, size 10 asks for 80 pixels and
// size 200 for 290. Strings of size 0 or less add nothing.
int TDBSortGrid::defaultWidth(const TColumn& column) const {
    const QFontMetrics fm = fontMetrics();
    int width = std::max(64, fm.horizontalAdvance(column.Title()) + 10);
    const TDataSet* ds = m_attached;
    const int field = ds && ds->Active() ? ds->FieldIndex(column.FieldName()) : -1;
    if (field >= 0) {
        if (ds->FieldTypeAt(field) == FieldType::DateTime) {
            width = std::max(width, fm.horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 10);
        } else if (ds->FieldTypeAt(field) == FieldType::String) {
            const int size = ds->packet().fields()[static_cast<std::size_t>(field)].size;
            if (size > 0) width = std::max(width, std::min(size, 40) * fm.averageCharWidth() + 10);
        }
    }
    return width;
}

void TDBSortGrid::applyColumns() {
    // Columns added before there is a data source wait in m_columns; setDataSource() passes them
    // on.
    if (!m_model) return;
    setModelColumns();
    fitWidths();
}

void TDBSortGrid::setModelColumns() {
    QStringList fields, titles;
    for (const auto& c : m_columns) {
        fields << c->FieldName();
        titles << c->Title();
    }
    m_model->setColumns(fields, titles);
}

void TDBSortGrid::fitWidths() {
    // A column width of 0 or less means the default width.
    for (const auto& c : m_columns) setColumnWidth(c->Index(), c->Width() > 0 ? c->Width() : defaultWidth(*c));
}

bool TDBSortGrid::editingAllowed() const noexcept { return m_options.testFlag(dgEditing) && !m_readOnly; }

void TDBSortGrid::setOptions(TDBGridOptions options) {
    m_options = options;
    applyOptions();
}

void TDBSortGrid::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    applyOptions();
}

// Derives every setting again from m_options and m_readOnly, so both setters can call it in any
// order. The repaint at the end is needed because paintCell() draws the grid lines from these
// options.
void TDBSortGrid::applyOptions() {
    horizontalHeader()->setVisible(m_options.testFlag(dgTitles));
    verticalHeader()->setVisible(m_options.testFlag(dgIndicator));
    horizontalHeader()->setSectionResizeMode(m_options.testFlag(dgColumnResize) ? QHeaderView::Interactive
                                                                                : QHeaderView::Fixed);
    setTabKeyNavigation(m_options.testFlag(dgTabs));
    setSelectionBehavior(m_options.testFlag(dgRowSelect) ? QAbstractItemView::SelectRows
                                                         : QAbstractItemView::SelectItems);
    setEditTriggers(editingAllowed() ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed)
                                     : QAbstractItemView::NoEditTriggers);
    if (!editingAllowed() && state() == QAbstractItemView::EditingState) {
        // Editing was taken away while a cell editor was open: close it, keeping the typed text
        // out of the record (as the desktop grid's cancel on leaving edit mode does).
        if (QWidget* editor = QApplication::focusWidget(); editor && viewport()->isAncestorOf(editor))
            emit itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    viewport()->update();
}

bool TDBSortGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Edit triggers govern user actions only; this also stops an edit started from code.
    if (!editingAllowed()) return false;
    return QTableView::edit(index, trigger, event);
}

void TDBSortGrid::setSelectedIndex(int index) {
    if (!m_model || index < 0 || index >= m_model->columnCount()) return;
    const int row = currentIndex().isValid() ? currentIndex().row() : (m_attached ? m_attached->RecNo() : -1);
    // With a row to stand on, setCurrentIndex() leads to currentChanged(), which runs the column
    // events and stores the index. Without one no cell can become current, so the same steps are
    // done here by hand.
    if (row >= 0) {
        setCurrentIndex(m_model->index(row, index));
    } else if (index != m_selectedIndex) {
        runGuarded([this] { OnColExit(this); });
        m_selectedIndex = index;
        runGuarded([this] { OnColEnter(this); });
    }
}

void TDBSortGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Happens when the view loses its current cell, as on a model reset. m_selectedIndex is kept,
    // so followDataSet() can return to the same column.
    if (!current.isValid()) return;
    // The column first: moving the data set makes the grid follow the new record in its
    // current column, which must already be the clicked one, or a click on another row and
    // column would land back in the old column.
    if (current.column() != m_selectedIndex) {
        // OnColExit still sees the old column in SelectedField(), and OnColEnter the new one.
        runGuarded([this] { OnColExit(this); });
        m_selectedIndex = current.column();
        runGuarded([this] { OnColEnter(this); });
    }
    // Only a move that began in the view is passed on. Clicking row 5, column 2 while on record 3,
    // column 0 changes the column first, then calls MoveTo(5); when the data set reports row 5,
    // followDataSet() finds that cell already current and stops.
    if (!m_following && m_attached && m_attached->Active() && current.row() != m_attached->RecNo()) {
        TDataSet* ds = m_attached;
        const int row = current.row();
        runGuarded([ds, row] { ds->MoveTo(row); });
    }
}

void TDBSortGrid::followDataSet(int row) {
    // Covers RecNo() of -1 and rows the model does not have.
    if (!m_model || row < 0 || row >= m_model->rowCount()) return;
    // A remembered column 6 in a model of 4 columns becomes 3. The inner max keeps the upper bound
    // from falling below 0 when there are no columns, which std::clamp does not allow.
    const int column = std::clamp(m_selectedIndex, 0, std::max(0, m_model->columnCount() - 1));
    const QModelIndex target = m_model->index(row, column);
    if (currentIndex() == target) return;
    // Tells currentChanged() that the data set moved first, so it must not be moved again.
    m_following = true;
    setCurrentIndex(target);
    scrollTo(target);
    m_following = false;
}

TField TDBSortGrid::SelectedField() const {
    if (!m_attached) throw EDatabaseError((objectName() + QStringLiteral(": sem conjunto de dados")).toStdString());
    // Columns() throws here too if the selected index has no column, as in a grid without columns.
    return m_attached->FieldByName(Columns(m_selectedIndex).FieldName());
}

void TDBSortGrid::setColor(TColor color) {
    // Kept besides the palette because paintCell() fills cells that are not highlighted with it.
    m_color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, toQColor(color));
    setPalette(pal);
}

void TDBSortGrid::setBorder(bool border) { setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame); }

void TDBSortGrid::setTitleFont(const QFont& font, TColor color) {
    horizontalHeader()->setFont(font);
    setTitleFontColor(color);
}

void TDBSortGrid::setTitleFontColor(TColor color) {
    QPalette pal = horizontalHeader()->palette();
    // Both roles are set because styles differ in which one they use for header text.
    pal.setColor(QPalette::ButtonText, toQColor(color));
    pal.setColor(QPalette::WindowText, toQColor(color));
    horizontalHeader()->setPalette(pal);
}

QRect TDBSortGrid::cellRect(int row, int column) const {
    return m_model ? visualRect(m_model->index(row, column)) : QRect();
}

void TDBSortGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    // Runs for a double click anywhere in the viewport, even where there is no cell.
    runGuarded([this] { OnDblClick(this); });
}

void TDBSortGrid::reportPaintFailure(const QString& text) {
    // Reported once per content, after painting: a message box from inside a paint event
    // would paint the grid again and fail again.
    m_paintFailed = true;
    // Thrown again from the event loop, inside the guard. With the grid as context, the queued
    // call is dropped if the grid is destroyed first.
    QMetaObject::invokeMethod(
        this, [text] { runGuarded([&text] { throw Exception(text.toStdString()); }); }, Qt::QueuedConnection);
}

void TDBSortGrid::paintCell(QPainter* painter, const QRect& full, const QModelIndex& index, bool selected) {
    QRect rect = full;
    // Leaves the last pixel for the line: a cell 100 wide starting at 0 is filled up to x 98 and
    // its line drawn at 99.
    if (m_options.testFlag(dgColLines)) rect.setRight(rect.right() - 1);
    if (m_options.testFlag(dgRowLines)) rect.setBottom(rect.bottom() - 1);

    TGridDrawState state;
    if (selected) state |= gdSelected;
    if (index == currentIndex() && hasFocus()) state |= gdFocused;
    // Without focus a selected cell loses its highlight unless dgAlwaysShowSelection is set, yet
    // the handler still gets gdSelected.
    const bool highlight = selected && (hasFocus() || m_options.testFlag(dgAlwaysShowSelection));

    TCanvas canvas(painter, m_canvasLog);
    canvas.Brush.Color = highlight ? clHighlight : m_color;
    canvas.Font.Color = highlight ? 0x8000000E : clWindowText;  // clHighlightText
    painter->save();
    painter->setFont(font());
    TDataSet* ds = m_attached;
    const bool handled = OnDrawColumnCell.isBound() && !m_paintFailed && index.column() < ColumnCount() && ds;
    // A cell no handler paints (none bound, or it failed before) gets the standard drawing even
    // when the grid leaves it to the handler.
    if (m_defaultDrawing || !handled) {
        // With default drawing on, a handler paints over this; with it off, the handler draws the
        // whole cell.
        canvas.FillRect(rect);
        canvas.TextRect(rect, rect.left() + 2, rect.top() + 2, index.data(Qt::DisplayRole).toString());
    }
    if (handled) {
        // The painted row is usually not the current record, so the data set is told which row
        // this is; -1 ends that.
        ds->setPaintRow(index.row());
        // Points to a local canvas, so it holds only while the handler runs.
        m_canvas = &canvas;
        // Nothing the handler throws gets past these clauses, so the canvas pointer and paint row
        // are reset and the painter restored. EAbort is silent and leaves m_paintFailed alone, so
        // the handler runs again at the next paint.
        try {
            OnDrawColumnCell(this, rect, index.column(), Columns(index.column()), state);
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            reportPaintFailure(QString::fromUtf8(e.what()));
        } catch (...) {
            reportPaintFailure(QStringLiteral("Erro desconhecido ao desenhar a grade."));
        }
        m_canvas = nullptr;
        ds->setPaintRow(-1);
    }
    const QColor line = palette().color(QPalette::Mid);
    painter->setPen(line);
    // Drawn last and on the full rectangle, in the pixels kept out of rect above.
    if (m_options.testFlag(dgColLines)) painter->drawLine(full.topRight(), full.bottomRight());
    if (m_options.testFlag(dgRowLines)) painter->drawLine(full.bottomLeft(), full.bottomRight());
    painter->restore();
}

}  // namespace vor::fw
