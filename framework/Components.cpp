/*
 * Supplies desktop-style building blocks on top of Qt: colour conversion, edge alignment of child
 * widgets, a captioned panel, a flat button and a keyed message list. setAlign finds or makes the
 * one AlignLayout of the child's parent, which then lays the aligned children out again, through
 * an event filter, when the parent is resized or one of them is shown or hidden. Button clicks run
 * their handler inside runGuarded.
 */
#include "Components.h"

#include "Exceptions.h"
#include "Guard.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <cassert>
#include <vector>

namespace vor::fw {

// With the top bit set, the low byte picks a system colour, and an unlisted one gives the window
// colour. Otherwise red is in the low byte: 0x00FF8000 becomes red 0, green 128, blue 255.
QColor toQColor(TColor color) {
    if (color & 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (color & 0xFF) {
            case 0x18: return QColor(0xFF, 0xFF, 0xE1);  // tooltip background, as the desktop draws it
            case 0x08: return pal.color(QPalette::WindowText);
            case 0x11: return pal.color(QPalette::Disabled, QPalette::Text);
            case 0x0D: return pal.color(QPalette::Highlight);
            case 0x0E: return pal.color(QPalette::HighlightedText);
            case 0x05: return pal.color(QPalette::Base);
            case 0x0F: return pal.color(QPalette::Button);
            default: return pal.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

namespace {
// Lays out a parent's aligned children: tops, bottoms, lefts, rights, then the client.
class AlignLayout : public QObject {
public:
    explicit AlignLayout(QWidget* parent) : QObject(parent), m_parent(parent) { parent->installEventFilter(this); }

    // All aligned children of a parent must share one layout, because each takes its room from
    // what the others left. The parent owns it as a QObject child.
    static AlignLayout* of(QWidget* parent) {
        for (QObject* child : parent->children())
            if (auto* layout = dynamic_cast<AlignLayout*>(child)) return layout;
        return new AlignLayout(parent);
    }

    void set(QWidget* child, TAlign align) {
        // The old entry goes first, so a child is listed once. Aligning it again puts it last
        // among those of its kind, and so further from the edge.
        std::erase_if(m_items, [&](const Item& i) { return i.widget == child; });
        if (align != TAlign::alNone) {
            m_items.push_back({child, align});
            child->installEventFilter(this);
        }
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        // A child's own resize is not watched: after a change of height or width, the others move
        // at the next of these events or the next set.
        if ((watched == m_parent && type == QEvent::Resize) ||
            (watched != m_parent && (type == QEvent::Show || type == QEvent::Hide)))
            apply();
        return false;
    }

private:
    struct Item {
        QPointer<QWidget> widget;
        TAlign align;
    };

    // Each child takes a strip off rect, and the next gets what remains. In a 200x100 area, a top
    // of 20, a bottom of 10 and a left of 50 leave the client 150x70 at (50,20). QRect's bottom
    // and right are inclusive, hence the + 1 below. Client children do not shrink rect, so several
    // would overlap.
    void apply() {
        QRect rect = m_parent->contentsRect();
        for (TAlign kind : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
            for (const Item& item : m_items) {
                QWidget* w = item.widget;
                // isHidden rather than !isVisible: children of a parent not yet shown are still
                // laid out. A destroyed child leaves a null pointer and is skipped.
                if (!w || item.align != kind || w->isHidden()) continue;
                switch (kind) {
                    case TAlign::alTop:
                        w->setGeometry(rect.left(), rect.top(), rect.width(), w->height());
                        rect.setTop(rect.top() + w->height());
                        break;
                    case TAlign::alBottom:
                        w->setGeometry(rect.left(), rect.bottom() - w->height() + 1, rect.width(), w->height());
                        rect.setBottom(rect.bottom() - w->height());
                        break;
                    case TAlign::alLeft:
                        w->setGeometry(rect.left(), rect.top(), w->width(), rect.height());
                        rect.setLeft(rect.left() + w->width());
                        break;
                    case TAlign::alRight:
                        w->setGeometry(rect.right() - w->width() + 1, rect.top(), w->width(), rect.height());
                        rect.setRight(rect.right() - w->width());
                        break;
                    case TAlign::alClient:
                        w->setGeometry(rect);
                        break;
                    case TAlign::alNone: break;
                }
            }
        }
    }

    QWidget* m_parent;
    std::vector<Item> m_items;
};
}  // namespace

void setAlign(QWidget* child, TAlign align) {
    assert(child->parentWidget());
    AlignLayout::of(child->parentWidget())->set(child, align);
}

// ---- TPanel ----------------------------------------------------------------------------

TPanel::TPanel(QWidget* parent, const QString& name) : QFrame(parent) {
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
}

void TPanel::setCaption(const QString& caption) {
    if (!m_caption) {
        m_caption = new QLabel(this);
        m_caption->setAlignment(Qt::AlignCenter);
        // The label covers the whole panel, so mouse events must pass through it; lower() keeps it
        // behind the panel's other children.
        m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_caption->lower();
    }
    m_caption->setText(caption);
    m_caption->setGeometry(contentsRect());
    m_caption->show();
}

QString TPanel::Caption() const { return m_caption ? m_caption->text() : QString(); }

void TPanel::setColor(TColor color) {
    QPalette pal = palette();
    // The colour is resolved now, so a system colour does not follow a later palette change.
    pal.setColor(QPalette::Window, toQColor(color));
    setPalette(pal);
    setAutoFillBackground(true);
}

void TPanel::setBold(bool bold, TColor fontColor) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, toQColor(fontColor));
    setPalette(pal);
}

void TPanel::setBevelLowered(bool lowered) {
    setFrameShape(lowered ? QFrame::Panel : QFrame::NoFrame);
    setFrameShadow(lowered ? QFrame::Sunken : QFrame::Plain);
    setLineWidth(1);
}

void TPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (m_caption) m_caption->setGeometry(contentsRect());
}

// ---- TButtonFlat -----------------------------------------------------------------------

TButtonFlat::TButtonFlat(QWidget* parent, const QString& name) : QToolButton(parent) {
    setObjectName(name);
    setAutoRaise(true);
    // A click leaves the focus where it was, so the field being edited does not lose it.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { runGuarded([this] { OnClick(this); }); });
}

void TButtonFlat::setGlyph(const QPixmap& strip, int count) {
    if (count <= 1 || strip.isNull()) {
        setIcon(QIcon(strip));
    } else {
        // A strip of 32x16 with count 2 gives two 16x16 pictures: the left for normal, the right
        // for disabled. Pictures after the second are not used.
        const int w = strip.width() / count;
        QIcon icon;
        icon.addPixmap(strip.copy(0, 0, w, strip.height()), QIcon::Normal);
        icon.addPixmap(strip.copy(w, 0, w, strip.height()), QIcon::Disabled);
        setIcon(icon);
    }
    setIconSize(QSize(strip.width() / std::max(count, 1), strip.height()));
}

void TButtonFlat::Click() {
    if (isEnabled()) click();
}

// ---- TMessages -------------------------------------------------------------------------

TMessages::TMessages(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

void TMessages::setMessages(const QStringList& lines) { m_lines = lines; }

// Looks through the lines in order, and the first exact, case-sensitive match wins. The split is
// at the first bar, so the text may hold more: "a|b|c" under key "a" gives "b|c". Lines without a
// bar are skipped, and an unknown key throws instead of returning an empty text.
QString TMessages::Msg(const QString& key) const {
    for (const QString& line : m_lines) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar >= 0 && line.left(bar) == key) return line.mid(bar + 1);
    }
    throw Exception(("Mensagem '" + key + "' não cadastrada em " + objectName()).toStdString());
}

}  // namespace vor::fw
