/*
 * Shows report rows in a display-only table that fills the form from edge to edge. The constructor
 * switches off selection, editing and focus and fixes the look. New rows go through setRows() into
 * the model the view reads from, and a resize recomputes the column widths from the form's new
 * width.
 */
#include "results/ui/CameraReportForm.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const int kInitialWidths[] = {50, 60, 50, 50, 50};

const char* const kStyle = "QTableView { background-color: #262E34; alternate-background-color: #3D4449;"
                           " color: white; font-size: 14px; border: none; }"
                           "QHeaderView::section { background-color: #2687F2; color: white; font-size: 16px;"
                           " border: none; }";

} // namespace

CameraReportForm::CameraReportForm(QWidget* parent)
    : QWidget(parent)
    , model_(new CameraReportForm_Model(this))
    , tableView_(new QTableView(this))
{
    setObjectName(QStringLiteral("CameraReportForm"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMinimumHeight(200);

    tableView_->setObjectName(QStringLiteral("_tableView"));
    tableView_->setModel(model_);
    tableView_->setAlternatingRowColors(true);
    tableView_->setSelectionMode(QAbstractItemView::NoSelection);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setFocusPolicy(Qt::NoFocus);
    tableView_->setShowGrid(false);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView_->verticalHeader()->hide();
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setDefaultSectionSize(40);
    QHeaderView* header = tableView_->horizontalHeader();
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(60);
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The last section takes whatever width the explicit column widths leave over, so no gap stays
    // at the right edge.
    header->setStretchLastSection(true);
    for (int column = 0; column < 5; ++column)
        tableView_->setColumnWidth(column, kInitialWidths[column]);
    tableView_->setStyleSheet(QString::fromLatin1(kStyle));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tableView_);
}

void CameraReportForm::setRows(const QList<ReportRow>& rows)
{
    model_->setRows(rows);
    // Only queues a repaint of the visible area; several calls before the event loop runs collapse
    // into one paint.
    tableView_->viewport()->update();
}

void CameraReportForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Columns 0 to 4 get a sixth of the form each, rounded down: a width of 605 gives 100 apiece.
    // The form's width can stand for the table's because the layout has no margins.
    const int width = event->size().width() / 6;
    for (int column = 0; column < 5; ++column)
        tableView_->setColumnWidth(column, width);
}
