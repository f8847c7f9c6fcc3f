#include "settings/ui/VersionDownloadDialog.h"

#include "app/OperationRecord.h"
#include "app/TextTable.h"
#include "settings/MaintenanceText.h"
#include "settings/ui/v_SelectBox.h"
#include "widgets/DialogFrame.h"
#include "widgets/PanelArea.h"

#include <QButtonGroup>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTransform>
#include <QtDebug>

#include <algorithm>

VersionDownloadDialog::VersionDownloadDialog(const VersionLibrary::Settings& settings,
    const QString& installDir, OperationRecord* record, QWidget* parent)
    : QDialog(parent)
    , library_(std::make_unique<VersionLibrary>(settings, installDir))
    , record_(record)
{
    setObjectName(QStringLiteral("versionDownloadDialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Within the panel under the parent, so its title and its exit button are
    // always on the screen (a 1280 x 800 panel has no room for 960 rows).
    QRect area = panelArea(parent);
    if (area.isEmpty())
        area = QRect(0, 0, 1280, 1024);
    const bool large = area.width() > 1024;
    setFixedSize(fitToPanel(large ? QSize(1280, 960) : QSize(700, 500), parent));
    fontSize_ = large ? 30 : 16;
    setFont(QFont(QStringLiteral("SimHei"), fontSize_));
    centreOnPanel(this);
    setStyleSheet(CComp_DialogFrame::commonStyleSheet());

    exit_ = new QPushButton(tr("退出"), this);
    exit_->setObjectName(QStringLiteral("versionExit"));
    exit_->setGeometry(width() - 155, 5, 150, 50);
    connect(exit_, &QPushButton::clicked, this, &VersionDownloadDialog::acceptDialog);

    {
        v_SelectBox loading(width() / 2 - 375, height() / 2 - 185, this, 0);
        loading.setText(loadingText());
        loading.setWindowModality(Qt::ApplicationModal);
        loading.show();
        library_->load();
    }
    buildColumns();
}

QString VersionDownloadDialog::loadingText()
{
    return tr("正在读取版本库...");
}

VersionDownloadDialog::~VersionDownloadDialog() = default;

void VersionDownloadDialog::buildColumns()
{
    const QList<VersionLibrary::Column>& found = library_->columns();
    if (found.size() > kMaxColumns)
        qWarning() << "version library:" << found.size() << "categories; the first" << kMaxColumns
                   << "are shown";
    const int third = width() / 3;
    // Seven rows of 80 pixels from y = 180 fit the large dialog; the small one
    // gets the rows between the category names and the paging buttons.
    const bool large = height() >= 960;
    const int rowTop = large ? 180 : 150;
    const int rowStep = std::min(80, (height() - 100 - rowTop) / VersionLibrary::Column::kPerPage);
    const int buttonHeight = std::min(50, rowStep - 4);
    for (int c = 0; c < found.size() && c < kMaxColumns; ++c) {
        ColumnView column;
        column.category = found.at(c).category;
        column.names = found.at(c).names;
        column.pages = found.at(c).pages();
        column.buttons = new QButtonGroup(this);
        const int rows = std::min<int>(column.names.size(), VersionLibrary::Column::kPerPage);
        for (int row = 0; row < rows; ++row) {
            auto* button = new QPushButton(this);
            button->setGeometry(third * c + width() / 6 - 100, rowTop + rowStep * row, 200, buttonHeight);
            column.buttons->addButton(button, row);
        }
        connect(column.buttons, &QButtonGroup::idClicked, this, [this, c](int id) { download(c, id); });
        column.previous = new QPushButton(tr("上一页"), this);
        column.previous->setGeometry(width() / 12 + c * third - 50, height() - 100, 100, 50);
        column.next = new QPushButton(tr("下一页"), this);
        column.next->setGeometry(c * third + width() / 4 - 50, height() - 100, 100, 50);
        for (QPushButton* paging : {column.previous, column.next}) {
            paging->setStyleSheet(QStringLiteral("background:transprent;"));
            paging->setFont(QFont(QStringLiteral("SimHei"), fontSize_ * 2 / 3));
        }
        connect(column.previous, &QPushButton::clicked, this, [this, c] { slotToLastPage(c); });
        connect(column.next, &QPushButton::clicked, this, [this, c] { slotToNextPage(c); });
        columns_.append(column);
        showPage(c);
    }
}

QList<QPushButton*> VersionDownloadDialog::archiveButtons(int column) const
{
    QList<QPushButton*> buttons;
    // The cast holds because buildColumns() puts nothing but QPushButton objects into these
    // groups.
    for (QAbstractButton* button : columns_.at(column).buttons->buttons())
        buttons << static_cast<QPushButton*>(button);
    return buttons;
}

void VersionDownloadDialog::showPage(int column)
{
    const ColumnView& view = columns_.at(column);
    const int first = view.page * VersionLibrary::Column::kPerPage;
    const QList<QAbstractButton*> rows = view.buttons->buttons();
    for (int row = 0; row < rows.size(); ++row) {
        const int index = first + row;
        QAbstractButton* button = rows.at(row);
        if (index < view.names.size()) {
            button->setText(view.names.at(index));
            view.buttons->setId(button, index);
        }
        button->setVisible(index < view.names.size());
    }
}

void VersionDownloadDialog::slotToLastPage(int id)
{
    if (id < 0 || id >= columns_.size())
        return;
    if (columns_[id].page > 0)
        --columns_[id].page;
    showPage(id);
}

void VersionDownloadDialog::slotToNextPage(int id)
{
    if (id < 0 || id >= columns_.size())
        return;
    if (columns_[id].page + 1 < columns_[id].pages)
        ++columns_[id].page;
    showPage(id);
}

void VersionDownloadDialog::acceptDialog()
{
    done(1);
}

// The groups hold the buttons of all pages, so hidden ones are switched too and are in the right
// state when paged to.
void VersionDownloadDialog::setButtonsEnabled(bool enabled)
{
    exit_->setEnabled(enabled);
    for (const ColumnView& view : columns_)
        for (QAbstractButton* button : view.buttons->buttons())
            button->setEnabled(enabled);
}

void VersionDownloadDialog::download(int column, int id)
{
    const QString name = library_->columns().at(column).names.value(id);
    if (name.isEmpty())
        return;
    setButtonsEnabled(false);
    const QPoint centre(width() / 2 - 375, height() / 2 - 185);
    v_SelectBox question(centre.x(), centre.y(), this, 2);
    question.setText(tr("是否开始下载该版本?"));
    if (question.exec() == 1) {
        v_SelectBox downloading(centre.x(), centre.y(), this, 0);
        downloading.setText(tr("下载中..."));
        downloading.show();
        const VersionLibrary::Download outcome
            = library_->download(name, [&downloading](qint64 done, qint64 total) {
                  if (total > 0)
                      downloading.setText(tr("下载中... %1%").arg(done * 100 / total));
              });
        downloading.close();
        v_SelectBox report(centre.x(), centre.y(), this, 1);
        // Recorded as it ended: a download that failed is never recorded as made.
        QString failure;
        switch (outcome) {
        case VersionLibrary::Download::NoRoom:
            failure = textEntry(MaintenanceText::DownloadNoRoom)
                          .arg(library_->roomNeeded_MB())
                          .arg(library_->roomFree_MB());
            break;
        case VersionLibrary::Download::Stalled:
            failure = textEntry(MaintenanceText::DownloadStalled).arg(library_->stallTimeout_s());
            break;
        case VersionLibrary::Download::BackupFailed:
            failure = textEntry(MaintenanceText::DownloadBackupFailed).arg(library_->backupDir());
            break;
        default:
            break;
        }
        if (outcome == VersionLibrary::Download::Done && record_)
            record_->insertRecord(textEntry(MaintenanceText::DownloadRecord).arg(name));
        if (!failure.isEmpty()) {
            if (record_)
                record_->insertRecord(
                    textEntry(MaintenanceText::DownloadFailedRecord).arg(name) + failure.simplified());
            report.setText(failure);
        } else if (outcome == VersionLibrary::Download::Unsigned) {
            if (record_)
                record_->insertRecord(textEntry(MaintenanceText::UnsignedRecord).arg(name));
            report.setText(textEntry(MaintenanceText::PackageUnsigned));
        } else if (outcome == VersionLibrary::Download::Older) {
            const QString refusal = textEntry(MaintenanceText::OlderRefused)
                                        .arg(library_->refusedVersion(), library_->installedVersion());
            if (record_)
                record_->insertRecord(name + QStringLiteral(": ") + refusal.simplified());
            report.setText(refusal);
        } else {
            if (outcome != VersionLibrary::Download::Done && record_)
                record_->insertRecord(textEntry(MaintenanceText::DownloadFailedRecord).arg(name));
            report.setText(
                outcome == VersionLibrary::Download::Done ? tr("下载成功\n重启后自动更新") : tr("下载失败"));
        }
        report.exec();
    }
    setButtonsEnabled(true);
}

// Later drawing covers earlier drawing, so the background comes first. The pictures are read by
// paths relative to the working directory; if one cannot be loaded, its drawing call paints
// nothing.
void VersionDownloadDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(QStringLiteral("./images/background.png")));
    painter.drawPixmap(QRect(0, 0, width(), 60), QPixmap(QStringLiteral("./images/title.png")));
    painter.setPen(QColor(0, 255, 255));
    painter.setFont(QFont(QStringLiteral("SimHei"), 32));
    painter.drawText(QRect(0, 0, width(), 60), Qt::AlignCenter, tr("版本库"));
    const QPixmap line = QPixmap(QStringLiteral("./images/line.png")).transformed(QTransform().rotate(90));
    const int third = width() / 3;
    // Starts at 1 because a line stands only between two columns: three columns in the large
    // dialog get lines at x = 426 and 852.
    for (int i = 1; i < columns_.size(); ++i)
        painter.drawPixmap(QRect(i * third, 170, 10, height() - 260), line);
    painter.setPen(QColor(255, 255, 0));
    painter.setFont(QFont(QStringLiteral("SimHei"), fontSize_));
    // Uses the same left edge and width of 200 as the version buttons, so each name stands centred
    // above its column. A change in buildColumns() has to be repeated here.
    for (int c = 0; c < columns_.size(); ++c)
        painter.drawText(
            QRect(width() / 6 + c * third - 100, 100, 200, 50), Qt::AlignCenter, columns_.at(c).category);
}
