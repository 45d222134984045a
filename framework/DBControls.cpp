/*
 * Binds a text label and a four-button navigator to a data source. The source's dataSetChanged
 * leads to attach, which moves the signal links to the new data set, and that data set's signals
 * lead to refresh, which reads its state afresh. Clicks go the other way, through BtnClick to
 * MoveTo.
 */
#include "DBControls.h"

#include "Guard.h"

#include <QResizeEvent>

namespace vor::fw {

// ---- TDBText ---------------------------------------------------------------------------

TDBText::TDBText(QWidget* parent, const QString& name) : QLabel(parent) { setObjectName(name); }

// The old source is let go first, or its later changes would still call attach. The direct call
// picks up the data set the source already has.
void TDBText::setDataSource(TDataSource* source) {
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) connect(m_source, &TDataSource::dataSetChanged, this, &TDBText::attach);
    attach();
}

void TDBText::setDataField(const QString& field) {
    m_dataField = field;
    refresh();
}

void TDBText::attach() {
    // Dropped even when the data set stays the same: a repeated attach would otherwise double the
    // links and run refresh twice per change.
    if (m_attached) disconnect(m_attached, nullptr, this, nullptr);
    m_attached = m_source ? m_source->DataSet() : nullptr;
    if (m_attached) {
        connect(m_attached, &TDataSet::contentReset, this, &TDBText::refresh);
        connect(m_attached, &TDataSet::currentChanged, this, &TDBText::refresh);
        connect(m_attached, &TDataSet::cellChanged, this, &TDBText::refresh);
    }
    refresh();
}

void TDBText::refresh() {
    const TDataSet* ds = m_attached;
    if (!ds || !ds->Active() || ds->IsEmpty() || ds->FieldIndex(m_dataField) < 0) {
        setText(QString());
        return;
    }
    setText(ds->FieldByName(m_dataField).DisplayText());
}

// ---- TDBNavigator ----------------------------------------------------------------------

namespace {
const char* const kStandardHints[4] = {"Primeiro", "Anterior", "Próximo", "Último"};
const Qt::ArrowType kArrows[4] = {Qt::NoArrow, Qt::LeftArrow, Qt::RightArrow, Qt::NoArrow};
}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        // A click leaves the keyboard focus where it was, so using the navigator does not make the
        // focused control lose it.
        b->setFocusPolicy(Qt::NoFocus);
        b->setArrowType(kArrows[i]);
        const auto which = static_cast<TNavigateBtn>(i);
        connect(b, &QToolButton::clicked, this, [this, which] { runGuarded([this, which] { BtnClick(which); }); });
        m_buttons[static_cast<std::size_t>(i)] = b;
    }
    m_buttons[0]->setText(QStringLiteral("|◀"));
    m_buttons[3]->setText(QStringLiteral("▶|"));
    setHints({});
    resize(100, 25);
    refresh();
}

void TDBNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (int i = 0; i < 4; ++i) {
        // Both edges come from the full width, so rounding leaves no gap: a width of 102 gives
        // edges 0, 25, 51, 76 and 102.
        const int x0 = i * width() / 4, x1 = (i + 1) * width() / 4;
        m_buttons[static_cast<std::size_t>(i)]->setGeometry(x0, 0, x1 - x0, height());
    }
}

// The list is kept as given, so Hints() does not include the standard texts. With {"", "Voltar"}
// only the second button gets a custom hint.
void TDBNavigator::setHints(const QStringList& hints) {
    m_hints = hints;
    for (int i = 0; i < 4; ++i)
        m_buttons[static_cast<std::size_t>(i)]->setToolTip(
            i < hints.size() && !hints[i].isEmpty() ? hints[i] : QString::fromUtf8(kStandardHints[i]));
}

void TDBNavigator::setDataSource(TDataSource* source) {
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) connect(m_source, &TDataSource::dataSetChanged, this, &TDBNavigator::attach);
    attach();
}

void TDBNavigator::attach() {
    if (m_attached) disconnect(m_attached, nullptr, this, nullptr);
    m_attached = m_source ? m_source->DataSet() : nullptr;
    if (m_attached) {
        // cellChanged is not followed, as a new cell value changes neither the record count nor
        // the position.
        connect(m_attached, &TDataSet::contentReset, this, &TDBNavigator::refresh);
        connect(m_attached, &TDataSet::currentChanged, this, &TDBNavigator::refresh);
    }
    refresh();
}

void TDBNavigator::refresh() {
    const TDataSet* ds = m_attached;
    const int n = ds && ds->Active() ? ds->RecordCount() : 0;
    // With 3 records, position 0 enables only next and last, and position 2 only first and prior.
    // With none, -1 stands in and all four are disabled.
    const int at = n > 0 ? ds->RecNo() : -1;
    m_buttons[0]->setEnabled(n > 0 && at > 0);
    m_buttons[1]->setEnabled(n > 0 && at > 0);
    m_buttons[2]->setEnabled(n > 0 && at < n - 1);
    m_buttons[3]->setEnabled(n > 0 && at < n - 1);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    TDataSet* ds = m_attached;
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // Prior on the first record asks for -1 and next on the last for RecordCount(); the answer to
    // those is left to MoveTo.
    switch (button) {
        case TNavigateBtn::nbFirst: ds->MoveTo(0); break;
        case TNavigateBtn::nbPrior: ds->MoveTo(ds->RecNo() - 1); break;
        case TNavigateBtn::nbNext: ds->MoveTo(ds->RecNo() + 1); break;
        case TNavigateBtn::nbLast: ds->MoveTo(ds->RecordCount() - 1); break;
    }
}

}  // namespace vor::fw
