// The print preview: one page of a document at a time, drawn when it is shown, with buttons to
// leaf through the pages. Holds the picture of the page in view only.
#pragma once

#include "OccupancyDocument.h"

#include <QWidget>
#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;

namespace vor::printing {

class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr, const QString& name = {});

    // Shows document (paginated) from its first page; nullptr empties the pane. A page that
    // cannot be drawn (its rows cannot be fetched) raises, and the pane keeps what it showed.
    void setDocument(std::shared_ptr<OccupancyDocument> document);
    [[nodiscard]] const std::shared_ptr<OccupancyDocument>& document() const noexcept { return m_document; }
    // Shows page n (0-based, clamped to the document's pages).
    void showPage(int n);
    [[nodiscard]] int currentPage() const noexcept { return m_page; }
    // The picture of the page in view (null when there is none).
    [[nodiscard]] const QImage& pageImage() const noexcept { return m_image; }

    // Resolution of the pictures on the screen, at most: a sheet wider than the pane is drawn
    // smaller, so its whole width is in view.
    static constexpr double kScreenDpi = 72;

    QToolButton* btnPrimeira = nullptr;
    QToolButton* btnAnterior = nullptr;
    QToolButton* btnProxima = nullptr;
    QToolButton* btnUltima = nullptr;
    QLabel* lblPagina = nullptr;
    QLabel* imgPagina = nullptr;

protected:
    // Draws the page in view again at the new width.
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateButtons();

    std::shared_ptr<OccupancyDocument> m_document;
    QScrollArea* m_scroll = nullptr;
    QImage m_image;
    int m_page = 0;
};

}  // namespace vor::printing
