/*
 * Holds a whole data packet in memory and presents it as records with a current position. m_order
 * maps each position to a packet row and m_edits lies over the packet, so neither sorting nor
 * local changes alter the packet itself. A load ends in replaceContent, which rebuilds the order
 * and selects the first record before it emits signals and runs the events. TField keeps no value:
 * it reads through the data set at the row RecNo() gives. DataSetModel follows the set through
 * contentReset and cellChanged, and writes back through setCellText.
 */
#include "DataSet.h"

#include "Exceptions.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace vor::fw {

namespace {
FieldType typeOf(wire::FieldKind kind) {
    switch (kind) {
        case wire::FieldKind::String: return FieldType::String;
        case wire::FieldKind::DateTime: return FieldType::DateTime;
        case wire::FieldKind::Double: return FieldType::Float;
    }
    // A kind that matches no case counts as a string.
    return FieldType::String;
}

// The names serve the mismatch message in loadPacket; Float appears there as "double", like the
// packet's own kind.
const char* typeName(FieldType type) {
    switch (type) {
        case FieldType::String: return "string";
        case FieldType::DateTime: return "datetime";
        case FieldType::Float: return "double";
    }
    return "string";
}
}  // namespace

// ---- TField ----------------------------------------------------------------------------

QString TField::FieldName() const { return m_dataSet->FieldNameAt(m_column); }
FieldType TField::DataType() const { return m_dataSet->FieldTypeAt(m_column); }

// The row is looked up at each read, so a TField kept across Next() answers for the new record.
bool TField::IsNull() const {
    const int row = m_dataSet->RecNo();
    return row < 0 || m_dataSet->cellIsNull(row, m_column);
}

QString TField::AsString() const {
    const int row = m_dataSet->RecNo();
    if (row < 0) return {};
    // Only String columns take the raw text; other types go through cellDisplayText, which gives
    // the empty text for a null cell.
    return DataType() == FieldType::String ? m_dataSet->cellText(row, m_column)
                                           : m_dataSet->cellDisplayText(row, m_column);
}

TDateTime TField::AsDateTime() const {
    const int row = m_dataSet->RecNo();
    if (row < 0) return 0;
    // A String column is parsed from its text, a local edit included; the other types return the
    // packet's number unchanged.
    if (DataType() == FieldType::String) return StrToDateTime(m_dataSet->cellText(row, m_column));
    return m_dataSet->cellNumber(row, m_column);
}

double TField::AsFloat() const { return AsDateTime(); }

QString TField::DisplayText() const {
    const int row = m_dataSet->RecNo();
    return row < 0 ? QString() : m_dataSet->cellDisplayText(row, m_column);
}

// ---- TDataSet --------------------------------------------------------------------------

TDataSet::TDataSet(QObject* owner, QString name) : QObject(owner), m_name(std::move(name)) {
    setObjectName(m_name);
}

void TDataSet::requireActive() const {
    if (!m_active)
        throw EDatabaseError((m_name + QStringLiteral(": Operação não permitida em um conjunto de dados fechado"))
                                 .toStdString());
}

std::size_t TDataSet::packetRow(int row) const {
    // Callers must pass a position inside m_order. The assert is gone in builds with NDEBUG, and
    // the index is then used unchecked.
    assert(row >= 0 && static_cast<std::size_t>(row) < m_order.size());
    return m_order[static_cast<std::size_t>(row)];
}

void TDataSet::First() {
    requireActive();
    // An empty set is at its end at once, so a loop that runs until Eof() never enters its body.
    // With records, the event runs even if the first one was already current.
    m_eof = m_order.empty();
    if (m_order.empty()) {
        m_current = -1;
        return;
    }
    m_current = 0;
    emit currentChanged(m_current);
    AfterScroll(*this);
}

void TDataSet::Next() {
    requireActive();
    // With three records and m_current at 2, 3 >= 3 sets m_eof and leaves the last record current.
    // An empty set gets here too, since -1 + 1 is not below 0.
    if (m_current + 1 >= static_cast<int>(m_order.size())) {
        m_eof = true;
        return;
    }
    ++m_current;
    emit currentChanged(m_current);
    AfterScroll(*this);
}

void TDataSet::MoveTo(int row) {
    requireActive();
    // A position out of range, or the current one, changes nothing: no signal, no event, and m_eof
    // stays as it was.
    if (row < 0 || row >= static_cast<int>(m_order.size()) || row == m_current) return;
    m_current = row;
    m_eof = false;
    emit currentChanged(m_current);
    AfterScroll(*this);
}

void TDataSet::Close() {
    if (!m_active) return;
    m_active = false;
    m_packet = wire::Packet();
    m_order.clear();
    // The edits are keyed by rows of the packet just dropped, so they must go with it.
    // m_indexField stays and orders the next load.
    m_edits.clear();
    m_current = -1;
    m_eof = true;
    // Emitted last, so that a view asking for RecordCount() in response already gets 0.
    emit contentReset();
}

int TDataSet::FieldIndex(const QString& name) const { return m_packet.fieldIndex(name.toStdString()); }

TField TDataSet::FieldByName(const QString& name) const {
    requireActive();
    const int column = FieldIndex(name);
    if (column < 0)
        throw EDatabaseError((m_name + QStringLiteral(": Campo '%1' não encontrado").arg(name)).toStdString());
    return TField(*this, column);
}

QString TDataSet::FieldNameAt(int column) const {
    return QString::fromStdString(m_packet.fields().at(static_cast<std::size_t>(column)).name);
}

FieldType TDataSet::FieldTypeAt(int column) const {
    return typeOf(m_packet.fields().at(static_cast<std::size_t>(column)).kind);
}

bool TDataSet::cellIsNull(int row, int column) const {
    return m_packet.isNull(packetRow(row), static_cast<std::size_t>(column));
}

QString TDataSet::cellText(int row, int column) const {
    const std::size_t prow = packetRow(row);
    // The key is the packet row, not the position, so an edit stays with its record when the order
    // changes. setCellText keeps at most one entry per cell, so the first match is the only one.
    for (const auto& [key, text] : m_edits)
        if (key.first == prow && key.second == column) return text;
    // This and cellDisplayText hand over to each other on opposite type tests, so the two calls
    // cannot loop.
    if (FieldTypeAt(column) != FieldType::String) return cellDisplayText(row, column);
    return QString::fromUtf8(m_packet.text(prow, static_cast<std::size_t>(column)));
}

double TDataSet::cellNumber(int row, int column) const {
    if (FieldTypeAt(column) == FieldType::String) return 0;
    return m_packet.number(packetRow(row), static_cast<std::size_t>(column));
}

QString TDataSet::cellDisplayText(int row, int column) const {
    if (FieldTypeAt(column) == FieldType::String) return cellText(row, column);
    if (cellIsNull(row, column)) return {};
    const double value = cellNumber(row, column);
    return FieldTypeAt(column) == FieldType::DateTime ? DateTimeToStr(value) : QString::number(value);
}

void TDataSet::setCellText(int row, int column, const QString& text) {
    requireActive();
    const std::size_t prow = packetRow(row);
    for (auto& [key, old] : m_edits)
        if (key.first == prow && key.second == column) {
            old = text;
            emit cellChanged(row, column);
            return;
        }
    m_edits.push_back({{prow, column}, text});
    emit cellChanged(row, column);
}

// Starts from packet order and sorts the positions, not the packet. Texts "b", "a", "c" give
// m_order {1, 0, 2}, so position 0 shows packet row 1. An index field the packet lacks leaves
// packet order. The sort reads the packet's values, so local edits do not move a record, and being
// stable it keeps equal keys in packet order.
void TDataSet::rebuildOrder() {
    m_order.resize(m_packet.rowCount());
    std::iota(m_order.begin(), m_order.end(), std::size_t{0});
    const int column = m_indexField.isEmpty() ? -1 : FieldIndex(m_indexField);
    if (column < 0) return;
    const auto col = static_cast<std::size_t>(column);
    if (m_packet.fields()[col].kind == wire::FieldKind::String) {
        std::stable_sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
            return m_packet.text(a, col) < m_packet.text(b, col);
        });
    } else {
        std::stable_sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
            return m_packet.number(a, col) < m_packet.number(b, col);
        });
    }
}

void TDataSet::setIndexFieldNames(const QString& fieldName) {
    // Checked before the assignment, so a failure keeps the old index. On a closed set the name is
    // stored unchecked and first used by the next load.
    if (m_active && !fieldName.isEmpty() && FieldIndex(fieldName) < 0)
        throw EDatabaseError((m_name + QStringLiteral(": Campo '%1' não encontrado").arg(fieldName)).toStdString());
    m_indexField = fieldName;
    if (!m_active) return;
    // Positions change in the sort but packet rows do not, so the record is remembered by packet
    // row. If packet row 2 is current and the new order is {2, 0, 1}, m_current becomes 0. The 0
    // used without a current record is never looked up.
    const std::size_t currentRow = m_current >= 0 ? packetRow(m_current) : 0;
    rebuildOrder();
    if (m_current >= 0)
        m_current = static_cast<int>(std::find(m_order.begin(), m_order.end(), currentRow) - m_order.begin());
    emit contentReset();
    if (m_current >= 0) emit currentChanged(m_current);
}

void TDataSet::replaceContent(wire::Packet packet) {
    m_packet = std::move(packet);
    m_edits.clear();
    // The set is open and fully positioned before anything is announced, because handlers may call
    // FieldByName or First, which throw on a closed set.
    m_active = true;
    rebuildOrder();
    m_current = m_order.empty() ? -1 : 0;
    m_eof = m_order.empty();
    emit contentReset();
    if (m_current >= 0) emit currentChanged(m_current);
    AfterOpen(*this);
    // m_current is tested again because an AfterOpen handler may have closed the set; AfterScroll
    // is then skipped.
    if (m_current >= 0) AfterScroll(*this);
}

// ---- TClientDataSet --------------------------------------------------------------------

TClientDataSet::TClientDataSet(QObject* owner, QString name) : TDataSet(owner, std::move(name)) {}

void TClientDataSet::addField(FieldDef def) { m_fields.push_back(std::move(def)); }

// All declared fields are checked before replaceContent moves the packet in, which is why a failed
// load leaves the old content whole. Columns are matched by name, so their order in the packet
// does not matter.
void TClientDataSet::loadPacket(wire::Packet packet) {
    for (const FieldDef& def : m_fields) {
        const int column = packet.fieldIndex(def.name.toStdString());
        if (column < 0)
            throw EDatabaseError(
                (Name() + QStringLiteral(": o pacote de dados não traz o campo '%1'").arg(def.name)).toStdString());
        const FieldType got = typeOf(packet.fields()[static_cast<std::size_t>(column)].kind);
        if (got != def.type)
            throw EDatabaseError((Name() + QStringLiteral(": o campo '%1' chegou como %2, esperado %3")
                                               .arg(def.name, QLatin1String(typeName(got)),
                                                    QLatin1String(typeName(def.type))))
                                     .toStdString());
    }
    replaceContent(std::move(packet));
}

// ---- TDataSource -----------------------------------------------------------------------

TDataSource::TDataSource(QObject* owner, TDataSet* dataSet, QString name)
    : QObject(owner), m_dataSet(dataSet), m_name(std::move(name)) {
    setObjectName(m_name);
}

// Emits even when the same set is assigned again, and each model on this source then attaches
// anew.
void TDataSource::setDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet;
    emit dataSetChanged();
}

// ---- DataSetModel ----------------------------------------------------------------------

DataSetModel::DataSetModel(TDataSource* source, QObject* parent) : QAbstractTableModel(parent), m_source(source) {
    if (m_source) connect(m_source, &TDataSource::dataSetChanged, this, &DataSetModel::attach);
    attach();
}

void DataSetModel::attach() {
    beginResetModel();
    // Drops this model's connections to the former set; otherwise its signals would go on
    // resetting a model that shows another one. The lambdas below are matched because they use
    // this as their context.
    if (m_attached) disconnect(m_attached, nullptr, this, nullptr);
    m_attached = m_source ? m_source->DataSet() : nullptr;
    if (m_attached) {
        connect(m_attached, &TDataSet::contentReset, this, [this] {
            beginResetModel();
            endResetModel();
        });
        connect(m_attached, &TDataSet::cellChanged, this, [this](int row, int column) {
            // The signal carries a data set column, while the model may list that field at several
            // places or nowhere, so each model column is tested.
            for (int c = 0; c < columnCount(); ++c)
                if (fieldColumn(c) == column) emit dataChanged(index(row, c), index(row, c));
        });
    }
    endResetModel();
}

void DataSetModel::setColumns(const QStringList& fields, const QStringList& titles) {
    beginResetModel();
    m_fields = fields;
    m_titles = titles;
    endResetModel();
}

// A valid parent is a cell, and cells in a table have no children, hence 0.
int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_attached ? 0 : m_attached->RecordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    if (!m_fields.isEmpty()) return static_cast<int>(m_fields.size());
    return m_attached ? m_attached->FieldCount() : 0;
}

// Translates a model column into a data set column. With m_fields {"B", "A"} over packet columns
// A, B, model column 0 gives 1. A closed set, a column past the end or an unknown name gives -1,
// which data and setData take as nothing to show or change.
int DataSetModel::fieldColumn(int c) const {
    if (!m_attached || !m_attached->Active()) return -1;
    if (m_fields.isEmpty()) return c < m_attached->FieldCount() ? c : -1;
    return c < m_fields.size() ? m_attached->FieldIndex(m_fields[c]) : -1;
}

QString DataSetModel::fieldName(int c) const {
    if (!m_fields.isEmpty()) return c < m_fields.size() ? m_fields[c] : QString();
    return m_attached && c < m_attached->FieldCount() ? m_attached->FieldNameAt(c) : QString();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    const int column = fieldColumn(index.column());
    if (column < 0 || index.row() >= rowCount()) return {};
    // An editor starts from the same text the cell displays.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return m_attached->cellDisplayText(index.row(), column);
    return {};
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return {};
    // A missing or empty title falls back to the field name.
    if (section < m_titles.size() && !m_titles[section].isEmpty()) return m_titles[section];
    return fieldName(section);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int column = fieldColumn(index.column());
    if (role != Qt::EditRole || column < 0) return false;
    // No dataChanged is emitted here: setCellText emits cellChanged, which the connection made in
    // attach turns into it.
    m_attached->setCellText(index.row(), column, value.toString());
    return true;
}

const FieldDef* TDataSet::declaredField(const QString&) const { return nullptr; }

// Names must match exactly, case included. The pointer refers into m_fields, so a later addField
// can invalidate it.
const FieldDef* TClientDataSet::declaredField(const QString& name) const {
    for (const FieldDef& def : m_fields)
        if (def.name == name) return &def;
    return nullptr;
}

}  // namespace vor::fw
