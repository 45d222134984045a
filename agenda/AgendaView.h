// One operator's day or week on a vertical time axis: 24 hours in 15-minute lines, the working
// hours shaded, a line at the current time, and each activity as a block in its situation's
// colour. A planner moves a block by dragging it (start and end together, across days in the
// week), changes its start or end by dragging its top or bottom edge, and does the same with the
// keys. The view changes its own copy of the activity at once and says so; saving it, and
// putting it back when the save is refused, is the screen's business.
#pragma once

#include "agenda/Layout.h"
#include "framework/DateTime.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <vector>

namespace vor::agenda {

// One activity as the agenda shows it (the occupancy object's day-list row).
struct AgendaActivity {
    QString task;      // NRTAREFA
    QString activity;  // NRPLATIVTARE
    fw::TDateTime start = 0;  // DTINPATIVTAR
    fw::TDateTime end = 0;    // DTFIPATIVTAR
    QChar situation;          // IDSITATIVTAR
    QString process;          // NMPROCESSO
    QString client;           // NMFANTCLIE
    QString prospect;         // NMFANTPROS
    QString reference;        // DSREFETAREFA
};

// "hh:mm–hh:mm process · client or prospect · reference": the client's name, or the prospect's
// when there is no client; parts that are empty are left out with their separator.
[[nodiscard]] QString blockText(const AgendaActivity& activity);
// The same with the dates written beside the hours, for the tooltip of an activity that is not
// within one day.
[[nodiscard]] QString fullText(const AgendaActivity& activity);

// A whole minute count of a date-time (the system's days since 1899, rounded to the minute).
[[nodiscard]] std::int64_t minutesOf(fw::TDateTime value);

class AgendaView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Mode { Day, Week };
    // The step of a drag and of a key: 15 minutes.
    static constexpr int kStep = 15;

    explicit AgendaView(QWidget* parent = nullptr);

    // Shows the days of mode from firstDay (its date part): one, or seven. Keeps the activities,
    // the selection and the scroll position.
    void setPeriod(Mode mode, fw::TDateTime firstDay);
    [[nodiscard]] Mode mode() const noexcept { return m_mode; }
    [[nodiscard]] fw::TDateTime firstDay() const noexcept { return m_firstDay; }
    [[nodiscard]] int days() const noexcept { return m_mode == Mode::Day ? 1 : 7; }

    // Replaces the activities shown. The selected activity stays selected when one of the same
    // task and number is among them; a drag under way is ended without a change.
    void setActivities(std::vector<AgendaActivity> activities);
    [[nodiscard]] const std::vector<AgendaActivity>& activities() const noexcept { return m_activities; }

    // The working hours shaded, in minutes after midnight (08:00–18:00 at first).
    void setWorkingHours(int fromMinute, int toMinute);
    // Where the current-time line is drawn; no line before the first call.
    void setNow(fw::TDateTime now);
    // A read-only view selects and opens but moves nothing, by mouse or by key.
    void setReadOnly(bool readOnly);
    [[nodiscard]] bool isReadOnly() const noexcept { return m_readOnly; }

    // The selected activity's index, -1 for none; selecting scrolls it into sight.
    [[nodiscard]] int selected() const noexcept { return m_selected; }
    void select(int index);
    // Scrolls so that minute (after midnight) is at the top of the time axis.
    void scrollToMinute(int minute);
    // The minute after midnight at the top of the time axis.
    [[nodiscard]] int topMinute() const;
    [[nodiscard]] bool dragging() const noexcept { return m_drag.active; }

    // Where the pieces of activity index are drawn, in viewport coordinates (one per day column
    // it covers, in day order; empty when it is outside the view). For tests and the screen's
    // hints; the user's gestures go through the mouse and the keys.
    [[nodiscard]] QList<QRect> pieceRects(int index) const;
    // Pixels per hour on the time axis.
    [[nodiscard]] int hourHeight() const noexcept { return m_hourHeight; }
    // The viewport's x of the middle of day column day and y of minute (after midnight).
    [[nodiscard]] int columnCentre(int day) const;
    [[nodiscard]] int yOfMinute(int minute) const;

signals:
    // Activity index now runs from its new start to its new end (already in activities());
    // oldStart and oldEnd are where it was.
    void activityChanged(int index, fw::TDateTime oldStart, fw::TDateTime oldEnd);
    // A press on activity index may become a drag (not sent in a read-only view): the moment to
    // read what the change will start from. A handler may replace the activities, which ends
    // the gesture there.
    void dragStarted(int index);
    // The planner asked to open activity index (double click or Enter).
    void openRequested(int index);
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent* event) override;

private:
    enum class Grip { Move, Start, End };
    struct Hit {
        int piece = -1;
        Grip grip = Grip::Move;
    };
    struct Drag {
        int index = -1;
        Grip grip = Grip::Move;
        QPoint origin;
        int originDay = 0;
        bool active = false;
        fw::TDateTime start = 0;  // where the feedback shows it
        fw::TDateTime end = 0;
    };

    void relayout();
    void updateScrollBars();
    [[nodiscard]] QRect pieceRect(const Piece& piece) const;  // viewport coordinates
    [[nodiscard]] QRect bodyRect() const;
    [[nodiscard]] int dayAt(int x) const;  // clamped to the days
    [[nodiscard]] Hit hitAt(const QPoint& pos) const;
    // Where the drag puts its activity for the pointer at pos (snapped, the start kept before the end).
    void dragTo(const QPoint& pos);
    void cancelDrag();
    // Applies new times to activity index and says so; nothing when they are the same.
    void change(int index, fw::TDateTime start, fw::TDateTime end);
    // A change by key: moves start and end by minutes (and days), or the end alone.
    void nudge(std::int64_t minutes, bool endOnly);
    void ensureVisible(int index);
    [[nodiscard]] std::vector<int> timeOrder() const;
    [[nodiscard]] QRect feedbackRect() const;
    enum class BlockLook { Plain, Overlapping, Ghost };
    // textKey: the piece whose laid-out text is kept between paints; -1 for none (the feedback).
    // area: the clip of the body being painted, which the painter has again afterwards.
    void paintBlock(QPainter& p, const AgendaActivity& a, const Piece& piece, const QRect& r, BlockLook look,
                    int textKey, const QRect& area);

    Mode m_mode = Mode::Day;
    fw::TDateTime m_firstDay = 0;
    std::vector<AgendaActivity> m_activities;
    std::vector<Piece> m_pieces;
    std::vector<bool> m_overlaps;   // per piece: its real times overlap another piece of its column
    std::vector<int> m_dayX;        // content x of each day column, and the content width last
    QHash<int, QStaticText> m_texts;  // by piece, laid out for its width
    int m_workFrom = 8 * 60;
    int m_workTo = 18 * 60;
    fw::TDateTime m_now = 0;
    bool m_hasNow = false;
    bool m_readOnly = false;
    int m_selected = -1;
    int m_hourHeight = 60;
    bool m_scrolledOnce = false;
    Drag m_drag;
};

}  // namespace vor::agenda
