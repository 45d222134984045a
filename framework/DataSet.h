// In-memory record sets. TDataSet holds one data packet whole, a current record and an
// optional index; TClientDataSet adds declared fields that every loaded packet must bring.
// Data-aware controls follow a data set through TDataSource.
#pragma once

#include "DateTime.h"
#include "Event.h"
#include "wire/Packet.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <QVariant>
#include <vector>

namespace vor::fw {

class TDataSet;

enum class FieldType { String, DateTime, Float };

// A declared field of a record set.
struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;            // maximum characters, strings only
    bool readOnly = false;
    bool fixedChar = false;  // fixed length (a CHAR column)
    QString displayLabel;    // column title where a grid shows the field
};

// One field of the current record. Reading a field of an open data set without records
// gives the empty text, zero and null, as the desktop data sets do.
class TField {
public:
    TField(const TDataSet& dataSet, int column) : m_dataSet(&dataSet), m_column(column) {}
    [[nodiscard]] QString FieldName() const;
    [[nodiscard]] FieldType DataType() const;
    [[nodiscard]] bool IsNull() const;
    [[nodiscard]] QString AsString() const;
    [[nodiscard]] TDateTime AsDateTime() const;
    [[nodiscard]] double AsFloat() const;
    // The text a grid shows: strings as they are, date-times in the host's text form.
    [[nodiscard]] QString DisplayText() const;

private:
    const TDataSet* m_dataSet;
    int m_column;
};

class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* owner = nullptr, QString name = {});

    [[nodiscard]] QString Name() const { return m_name; }
    [[nodiscard]] bool Active() const noexcept { return m_active; }
    [[nodiscard]] bool IsEmpty() const noexcept { return rowCount() == 0; }
    [[nodiscard]] int RecordCount() const noexcept { return static_cast<int>(rowCount()); }
    // Current record, 0-based; -1 when there is none. While a grid paints, the row it paints.
    [[nodiscard]] int RecNo() const noexcept { return m_paintRow >= 0 ? m_paintRow : m_current; }
    // Lets a grid's cell-painting handler read the fields of the row being painted: while row is
    // >= 0, RecNo() and every TField read that row. No event runs and no signal is emitted;
    // -1 restores the current record. A row outside the records is ignored (reads stay current).
    void setPaintRow(int row) noexcept { m_paintRow = row >= 0 && row < RecordCount() ? row : -1; }
    [[nodiscard]] bool Eof() const noexcept { return m_eof; }

    // Moves to the first record (or to none, for an empty set) and runs AfterScroll when a
    // record is current. Throws EDatabaseError on a closed data set.
    void First();
    // Moves to the next record; at the last one sets Eof and stays. Runs AfterScroll on a move.
    void Next();
    // Moves to the record at position row of the current order; runs AfterScroll on a move.
    void MoveTo(int row);
    // Drops the content; the data set is then closed.
    void Close();

    // A field of the current record; throws EDatabaseError for an unknown name or a closed set.
    [[nodiscard]] TField FieldByName(const QString& name) const;
    [[nodiscard]] int FieldIndex(const QString& name) const;
    [[nodiscard]] int FieldCount() const noexcept { return static_cast<int>(m_packet.columnCount()); }
    [[nodiscard]] QString FieldNameAt(int column) const;
    [[nodiscard]] FieldType FieldTypeAt(int column) const;

    // Orders the records ascending by the named field (empty: packet order), staying on the
    // same record. Does not run AfterScroll. Throws EDatabaseError for an unknown field.
    void setIndexFieldNames(const QString& fieldName);
    [[nodiscard]] QString IndexFieldNames() const { return m_indexField; }

    // Cell access by position in the current order, for views.
    [[nodiscard]] bool cellIsNull(int row, int column) const;
    [[nodiscard]] QString cellText(int row, int column) const;
    [[nodiscard]] double cellNumber(int row, int column) const;
    [[nodiscard]] QString cellDisplayText(int row, int column) const;
    // A local change to a cell's text (not sent anywhere); the next load drops it.
    void setCellText(int row, int column, const QString& text);

    [[nodiscard]] const wire::Packet& packet() const noexcept { return m_packet; }

    // How the set declares the field called name (its title and size where a list shows it);
    // nullptr when it declares none. The plain set declares nothing.
    [[nodiscard]] virtual const FieldDef* declaredField(const QString& name) const;

    Event<TDataSet&> AfterOpen;
    Event<TDataSet&> AfterScroll;

signals:
    // The whole content was replaced, or the set was closed.
    void contentReset();
    // The current record moved.
    void currentChanged(int row);
    // A cell was changed locally.
    void cellChanged(int row, int column);

protected:
    // Replaces the content with packet, opens the set on its first record and runs AfterOpen
    // and, when it holds a record, AfterScroll. Handler failures propagate; the content is
    // already replaced by then.
    void replaceContent(wire::Packet packet);

private:
    [[nodiscard]] std::size_t rowCount() const noexcept { return m_active ? m_order.size() : 0; }
    [[nodiscard]] std::size_t packetRow(int row) const;
    void requireActive() const;
    void rebuildOrder();

    QString m_name;
    wire::Packet m_packet;
    std::vector<std::size_t> m_order;  // position -> packet row
    std::vector<std::pair<std::pair<std::size_t, int>, QString>> m_edits;
    QString m_indexField;
    int m_current = -1;
    int m_paintRow = -1;
    bool m_active = false;
    bool m_eof = true;
};

// A record set with declared fields, loaded whole from a server data packet.
class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* owner = nullptr, QString name = {});

    // Declares a field; declare all before the first load.
    void addField(FieldDef def);
    [[nodiscard]] const std::vector<FieldDef>& declaredFields() const noexcept { return m_fields; }
    [[nodiscard]] const FieldDef* declaredField(const QString& name) const override;

    // Loads a packet. It must bring every declared field under the same name and of the same
    // kind (string; date-time); other columns are carried along unread. A packet that lacks a
    // field or brings one of another kind throws EDatabaseError and leaves the previous
    // content, state and current record in place.
    void loadPacket(wire::Packet packet);

private:
    std::vector<FieldDef> m_fields;
};

// Connects data-aware controls to a data set.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr, TDataSet* dataSet = nullptr, QString name = {});
    [[nodiscard]] TDataSet* DataSet() const noexcept { return m_dataSet; }
    void setDataSet(TDataSet* dataSet);
    [[nodiscard]] QString Name() const { return m_name; }

signals:
    void dataSetChanged();

private:
    TDataSet* m_dataSet = nullptr;
    QString m_name;
};

// A Qt table model over a data source's data set: one row per record in the current order,
// one column per listed field (all fields when none is listed).
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(TDataSource* source, QObject* parent = nullptr);
    // Shows these fields as columns with these titles.
    void setColumns(const QStringList& fields, const QStringList& titles);
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // Field column of the data set shown in model column c, or -1.
    [[nodiscard]] int fieldColumn(int c) const;
    [[nodiscard]] QString fieldName(int c) const;
    [[nodiscard]] TDataSource* source() const noexcept { return m_source; }

private:
    void attach();
    TDataSource* m_source = nullptr;
    TDataSet* m_attached = nullptr;
    QStringList m_fields;
    QStringList m_titles;
};

}  // namespace vor::fw
