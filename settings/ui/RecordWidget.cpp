#include "settings/ui/RecordWidget.h"
#include "widgets/FingerScrolling.h"

#include "app/OperationRecordStore.h"
#include "app/TextTable.h"
#include "settings/ui/SettingsPageTexts.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>

namespace {

// Where the operation record keeps the finished days, one "<day>.db" each.
const QString kArchiveDir = QStringLiteral("RECORD");
const QString kRecordTable = QStringLiteral("RECORD");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
// Time and user; the entry text takes the rest (1030 px on the large panel).
constexpr int kColumnWidths[] = {267, 250};
// In the order of the table's columns, which showModel() labels by position.
constexpr int kColumnTexts[] = {PageText::RecordTime, PageText::RecordUser, PageText::RecordContent};

} // namespace

RecordWidget::RecordWidget(const SystemParamDialogContext& context, QWidget* parent)
    : TabParamWidget(context, parent)
    , days_(new QListWidget(this))
    , view_(new QTableView(this))
{
    setObjectName(QStringLiteral("recordWgt"));
    // A list and a table scroll by themselves.
    scrollArea()->hide();

    days_->setObjectName(QStringLiteral("recordDays"));
    days_->setStyleSheet(QStringLiteral("QListWidget{background-color: #353D45;border: 1px solid #707070;}"
                                        "QListWidget::item{height: 40px;padding-left: 20px;}"));
    days_->setFixedWidth(200);
    view_->setObjectName(QStringLiteral("recordView"));
    view_->setStyleSheet(QStringLiteral(
        "QTableView{background-color: #262E34;color: white;gridline-color: #707070;font-size: 20px;}"
        "QHeaderView::section{background-color: #353D45;color: white;font-size: 20px;"
        "border: 1px solid #707070;}"));
    view_->verticalHeader()->hide();
    // The entry text takes the width left beside time and user, so a small
    // panel shows it without scrolling sideways.
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    fingerscrolling::enable(days_);
    fingerscrolling::enable(view_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(days_);
    row->addWidget(view_, 1);
    pageLayout()->addLayout(row, 1);

    connect(days_, &QListWidget::itemClicked, this, &RecordWidget::UpdateRecord);
}

RecordWidget::~RecordWidget()
{
    // The model is a child of this page and would otherwise be deleted after this body, when its
    // connection is already removed.
    dropModel();
    closeArchive();
}

void RecordWidget::showEvent(QShowEvent* event)
{
    TabParamWidget::showEvent(event);
    // Refilled at each showing, so days archived since then appear; the choice goes back to today.
    refillDays();
}

void RecordWidget::refillDays()
{
    days_->clear();
    days_->addItem(QDate::currentDate().toString(kDayFormat));
    QStringList files = QDir(kArchiveDir).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    // Names that begin with the year sort by date, so reversing them puts the newest day first.
    std::reverse(files.begin(), files.end());
    for (const QString& file : files)
        days_->addItem(file.chopped(3));
    days_->setCurrentRow(0);
    // Called directly because setCurrentRow() does not emit itemClicked.
    UpdateRecord(days_->item(0));
}

void RecordWidget::UpdateRecord(QListWidgetItem* item)
{
    if (!item)
        return;
    // The old model reads through the connection that is closed next.
    dropModel();
    closeArchive();
    // The row decides, not the text: row 0 is today's record even if an archive carries the same
    // date.
    QAbstractItemModel* model = days_->row(item) == 0 ? todayModel() : archiveModel(item->text());
    showModel(model ? model : emptyModel());
}

QAbstractItemModel* RecordWidget::todayModel()
{
    if (context().record)
        context().record->open();
    // The false keeps this lookup from opening the connection itself; opening is left to the
    // record's own open() above.
    const QSqlDatabase db = QSqlDatabase::database(context().recordConnection, false);
    if (!db.isOpen()) {
        qWarning().noquote() << "operation record: today's record is not open";
        return nullptr;
    }
    return recordModel(db, QStringLiteral("today's record"));
}

QAbstractItemModel* RecordWidget::archiveModel(const QString& day)
{
    const QString path = QDir(kArchiveDir).absoluteFilePath(day + QStringLiteral(".db"));
    // The file may have disappeared since the list was filled.
    if (!QFileInfo::exists(path)) {
        qWarning().noquote() << "operation record: the archive" << path << "is gone";
        return nullptr;
    }
    QSqlDatabase db
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(kArchiveConnection));
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // A failed open leaves the connection registered; the next closeArchive() removes it.
    if (!db.open()) {
        qWarning().noquote() << "operation record: cannot open" << path << db.lastError().text();
        return nullptr;
    }
    return recordModel(db, path);
}

QAbstractItemModel* RecordWidget::recordModel(const QSqlDatabase& db, const QString& what)
{
    if (!db.tables().contains(kRecordTable)) {
        qWarning().noquote() << "operation record:" << what << "holds no record table"
                             << db.lastError().text();
        return nullptr;
    }
    auto* model = new QSqlTableModel(this, db);
    model->setTable(kRecordTable);
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    // Has to come before select(), which runs the query with this order. Column 0 carries the time
    // heading, so later times come first.
    model->setSort(0, Qt::DescendingOrder);
    if (!model->select()) {
        qWarning().noquote() << "operation record: cannot read" << what << model->lastError().text();
        delete model;
        return nullptr;
    }
    // Read to the end: an unfinished read would keep the file locked against
    // the record's own writes.
    while (model->canFetchMore())
        model->fetchMore();
    return model;
}

QAbstractItemModel* RecordWidget::emptyModel()
{
    // Three columns without rows, so that the headings can be set as on a real record.
    return new QStandardItemModel(0, 3, this);
}

void RecordWidget::showModel(QAbstractItemModel* model)
{
    model_ = model;
    for (int column = 0; column < 3; ++column)
        model_->setHeaderData(column, Qt::Horizontal, textEntry(kColumnTexts[column]));
    view_->setModel(model_);
    // The header has its columns only once the view has a model, so the widths are set after
    // setModel() and again for each new one.
    for (int column = 0; column < 2; ++column)
        view_->setColumnWidth(column, kColumnWidths[column]);
}

void RecordWidget::dropModel()
{
    // The view lets go of the model before it is deleted. Clearing the pointer makes a repeated
    // call harmless, as deleting null does nothing.
    view_->setModel(nullptr);
    delete model_;
    model_ = nullptr;
}

void RecordWidget::closeArchive()
{
    const QString name = QString::fromLatin1(kArchiveConnection);
    // No archive is open at first or while today's record is shown.
    if (!QSqlDatabase::contains(name))
        return;
    // The temporary handle ends with this statement. Qt requires that no handle or query still
    // uses a connection when it is removed, which is why callers drop the model first.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}
