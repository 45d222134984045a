/*
 * Shows one page of a document at a time as a picture fitted to the pane's width, with buttons to
 * move between pages. Clicks, a new document and resizing all lead to showPage(), which keeps the
 * page in range, renders it and then stores picture and page number together. updateButtons()
 * derives the buttons and the label from that state, so it must run after each change to it.
 */
#include "PreviewPane.h"

#include "framework/Guard.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vor::printing {

using fw::runGuarded;

PreviewPane::PreviewPane(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout();
    const auto button = [&](const char* objectName, QStyle::StandardPixmap icon, const QString& hint, auto step) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(objectName));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        // The step is applied to the page current at the click and is copied, as the constructor's
        // locals are gone by then. The guard keeps exceptions from passing into Qt's event loop.
        connect(b, &QToolButton::clicked, this, [this, step] { fw::runGuarded([&] { showPage(step(m_page)); }); });
        bar->addWidget(b);
        return b;
    };
    btnPrimeira = button("btnPrimeira", QStyle::SP_MediaSkipBackward, QStringLiteral("Primeira página"), [](int) { return 0; });
    // May give -1, and the next button one past the end; showPage() clamps both.
    btnAnterior = button("btnAnterior", QStyle::SP_MediaSeekBackward, QStringLiteral("Página anterior"), [](int p) { return p - 1; });
    btnProxima = button("btnProxima", QStyle::SP_MediaSeekForward, QStringLiteral("Próxima página"), [](int p) { return p + 1; });
    btnUltima = button("btnUltima", QStyle::SP_MediaSkipForward, QStringLiteral("Última página"),
                       [this](int) { return m_document ? m_document->pageCount() - 1 : 0; });
    lblPagina = new QLabel(this);
    lblPagina->setObjectName(QStringLiteral("lblPagina"));
    bar->addWidget(lblPagina, 1);
    column->addLayout(bar);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Needs no parent: setWidget() hands it to the scroll area.
    imgPagina = new QLabel();
    imgPagina->setObjectName(QStringLiteral("imgPagina"));
    m_scroll->setWidget(imgPagina);
    column->addWidget(m_scroll, 1);
    updateButtons();
}

// The document must be paginated already, or its page count is 0 and nothing is shown. The old
// picture goes first, so a failing render cannot leave the former document's page in view.
void PreviewPane::setDocument(std::shared_ptr<OccupancyDocument> document) {
    m_document = std::move(document);
    m_page = 0;
    m_image = QImage();
    imgPagina->clear();
    imgPagina->adjustSize();
    if (m_document && m_document->pageCount() > 0) showPage(0);
    updateButtons();
}

void PreviewPane::showPage(int n) {
    if (!m_document || m_document->pageCount() == 0) return;
    n = std::clamp(n, 0, m_document->pageCount() - 1);
    // The whole width of the sheet in view, at the screen's resolution at most.
    const double inches = m_document->pageLayout().fullRect(QPageLayout::Inch).width();
    // A portrait sheet is about 8.27 inches wide: a viewport of 643 pixels gives 627 / 8.27, about
    // 76 dpi. A very narrow pane is held at 30 dpi.
    const double fit = (m_scroll->viewport()->width() - 16) / inches;
    // Rendering can throw, so the members change only afterwards and still describe the page in
    // view.
    QImage image = m_document->renderPage(n, std::clamp(fit, 30.0, kScreenDpi));
    m_image = std::move(image);
    m_page = n;
    imgPagina->setPixmap(QPixmap::fromImage(m_image));
    // The scroll area does not resize its widget by default, so the label must take the picture's
    // size itself.
    imgPagina->adjustSize();
    updateButtons();
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Renders again at the new width; the document still holds this operator's layout, so no rows
    // are fetched.
    if (m_document && !m_image.isNull()) runGuarded([this] { showPage(m_page); });
}

void PreviewPane::updateButtons() {
    const int pages = m_document ? m_document->pageCount() : 0;
    btnPrimeira->setEnabled(pages > 0 && m_page > 0);
    btnAnterior->setEnabled(pages > 0 && m_page > 0);
    // On a single page, 0 < 0 fails and all four buttons are off.
    btnProxima->setEnabled(pages > 0 && m_page < pages - 1);
    btnUltima->setEnabled(pages > 0 && m_page < pages - 1);
    lblPagina->setText(pages > 0 ? QStringLiteral("página %1 de %2").arg(m_page + 1).arg(pages)
                                 : QStringLiteral("Nenhuma página: escolha as opções e clique em Visualizar."));
}

}  // namespace vor::printing
