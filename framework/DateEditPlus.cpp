/*
 * A date editor made of a line edit and a button that drops down a calendar. The edit's text is
 * the only store of the date: Date() parses it at each call and setDate writes it. Text changes
 * lead to updateLook, which colours the text and sets the weekday tooltip. The calendar starts
 * from the held date and returns the clicked one through setDate.
 */
#include "DateEditPlus.h"

#include "Calendar.h"
#include "Exceptions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace vor::fw {

namespace {
// A small calendar leaf with a down arrow, for when the form gives no glyph.
QPixmap defaultGlyph() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 10, 9);
    p.fillRect(2, 3, 9, 2, QColor(0x80, 0, 0));
    // Dots at x 3, 5, 7, 9 and y 6, 8, 10 stand for the days, twelve in all.
    for (int y = 6; y < 11; y += 2)
        for (int x = 3; x < 11; x += 2) p.drawPoint(x, y);
    const QPoint arrow[3] = {QPoint(9, 12), QPoint(15, 12), QPoint(12, 15)};
    p.setBrush(Qt::black);
    p.drawPolygon(arrow, 3);
    return pm;
}
}  // namespace

TDateEditPlus::TDateEditPlus(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    // The list must start with Sunday, because updateLook uses 0 for Sunday as its index.
    m_nomeSemana = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QString::fromUtf8("Terça"),
                    QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                    QString::fromUtf8("Sábado")};
    // The inner edit and button are children, so the form's enter and exit (which walk
    // parents) see the whole date edit as one control.
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(name + QStringLiteral("_edit"));
    m_edit->setMaxLength(19);
    m_button = new QToolButton(this);
    m_button->setObjectName(name + QStringLiteral("_button"));
    // A click on the button leaves the keyboard focus where it is, so it does not take it from the
    // edit.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setAutoRaise(true);
    m_button->setIcon(QIcon(defaultGlyph()));
    m_button->setIconSize(QSize(16, 16));
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { updateLook(); });
    connect(m_button, &QToolButton::clicked, this, &TDateEditPlus::openCalendar);
    resize(100, 19);
    // No textChanged has fired yet, so the first colours are set here.
    updateLook();
}

void TDateEditPlus::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int h = height();
    // The button is one pixel wider than it is high but takes at most half the width: 100 by 19
    // gives a button of 20 and an edit of 80.
    const int bw = std::min(h + 1, width() / 2);
    m_edit->setGeometry(0, 0, width() - bw, h);
    m_button->setGeometry(width() - bw, 0, bw, h);
}

QString TDateEditPlus::Text() const { return m_edit->text(); }

void TDateEditPlus::setText(const QString& text) { m_edit->setText(text); }

void TDateEditPlus::Clear() { m_edit->clear(); }

// Returns false for empty or unreadable text and then leaves value as it was. Only EConvertError
// is caught; other exceptions pass through.
bool TDateEditPlus::parse(TDateTime& value) const {
    const QString text = m_edit->text();
    if (text.isEmpty()) return false;
    try {
        value = m_saveTime ? StrToDateTime(text) : StrToDate(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// 0 means no date, whether the text is empty or cannot be read; CheckValidDate tells the two
// apart.
TDateTime TDateEditPlus::Date() const {
    TDateTime value = 0;
    return parse(value) ? value : 0;
}

void TDateEditPlus::setDate(TDateTime value) {
    // 0, non-finite numbers and values without a valid calendar date empty the edit. The finite
    // test comes first, so toQDateTime never gets a NaN or an infinity.
    if (!std::isfinite(value) || value == 0 || !toQDateTime(value).isValid()) {
        Clear();
        return;
    }
    setText(m_saveTime ? DateTimeToStr(value) : DateToStr(DateOf(value)));
}

void TDateEditPlus::CheckValidDate() const {
    const QString text = m_edit->text();
    // Empty text is accepted as no date. Unlike parse, the conversions below let their exception
    // reach the caller.
    if (text.isEmpty()) return;
    if (m_saveTime)
        (void)StrToDateTime(text);  // raises EConvertError naming the text
    else
        (void)StrToDate(text);
}

void TDateEditPlus::setValidDateColor(TColor color) {
    m_validDateColor = color;
    updateLook();
}

void TDateEditPlus::setNomeSemana(const QStringList& names) {
    m_nomeSemana = names;
    updateLook();
}

void TDateEditPlus::setColor(TColor color) {
    m_color = color;
    updateLook();
}

void TDateEditPlus::setGlyph(const QPixmap& glyph) {
    m_button->setIcon(QIcon(glyph));
    m_button->setIconSize(glyph.size());
}

void TDateEditPlus::updateLook() {
    TDateTime value = 0;
    const bool valid = parse(value);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, toQColor(m_color));
    // While the text is not yet a date, the application's normal text colour is used.
    pal.setColor(QPalette::Text, valid ? toQColor(m_validDateColor) : QApplication::palette().color(QPalette::Text));
    m_edit->setPalette(pal);
    const QDate d = valid ? toQDate(value) : QDate();
    // Qt counts Monday as 1 to Sunday as 7, so the remainder maps Sunday to 0 and keeps Monday at
    // 1. The size test below covers a list with fewer than seven names.
    const int dow = d.isValid() ? d.dayOfWeek() % 7 : -1;
    m_edit->setToolTip(dow >= 0 && dow < m_nomeSemana.size() ? m_nomeSemana[dow] : QString());
}

void TDateEditPlus::openCalendar() {
    // Removes a popup left from an earlier call; deleting a null pointer does nothing.
    delete m_popup.data();
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::Box);
    m_popup = frame;
    auto* column = new QVBoxLayout(m_popup);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* bar = new QHBoxLayout();
    auto* prior = new QToolButton(m_popup);
    prior->setArrowType(Qt::LeftArrow);
    prior->setAutoRaise(true);
    auto* title = new QLabel(m_popup);
    title->setAlignment(Qt::AlignCenter);
    auto* next = new QToolButton(m_popup);
    next->setArrowType(Qt::RightArrow);
    next->setAutoRaise(true);
    bar->addWidget(prior);
    bar->addWidget(title, 1);
    bar->addWidget(next);
    column->addLayout(bar);

    m_popupCalendar = new TNCalendar(m_popup, objectName() + QStringLiteral("_calendar"));
    m_popupCalendar->setUseCurrentDate(true);
    m_popupCalendar->setWeekdayNames(m_nomeSemana);
    m_popupCalendar->setDisplayFormat(TDisplayFormat::dfD);
    m_popupCalendar->setMinimumSize(175, 130);
    if (const TDateTime held = Date(); held != 0) m_popupCalendar->setDate(held);
    column->addWidget(m_popupCalendar);

    auto showTitle = [this, title] {
        const QDate d = toQDate(m_popupCalendar->Date());
        const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
        title->setText(QStringLiteral("%1 %2").arg(ptBR.standaloneMonthName(d.month())).arg(d.year()));
    };
    // Called once by hand, after the calendar has its date, since the connection below only
    // reports later month changes.
    showTitle();
    connect(m_popupCalendar, &TNCalendar::monthChanged, title, showTitle);
    auto shift = [this](int months) {
        // addMonths falls back to the month's last day when the day does not exist: 31 January
        // plus one month gives 28 or 29 February.
        m_popupCalendar->setDate(toDateTime(toQDate(m_popupCalendar->Date()).addMonths(months)));
    };
    connect(prior, &QToolButton::clicked, m_popupCalendar, [shift] { shift(-1); });
    connect(next, &QToolButton::clicked, m_popupCalendar, [shift] { shift(1); });
    m_popupCalendar->OnClick.connect([this](QObject*) {
        // The date is read before the close, because WA_DeleteOnClose destroys the frame together
        // with the calendar inside it.
        setDate(m_popupCalendar->Date());
        if (m_popup) m_popup->close();
        m_edit->setFocus(Qt::PopupFocusReason);
    });
    m_popup->adjustSize();
    // Puts the popup's top left corner at the control's bottom left, in screen coordinates as a
    // popup window needs.
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_popupCalendar->setFocus(Qt::PopupFocusReason);
}

}  // namespace vor::fw
