/*
 * Drives the record page with real SQLite files: today's entries come from an
 * OperationRecordStore, and earlier days from files named RECORD/yyyy-MM-dd.db. Before each test
 * the fixture opens the store and inserts two entries; a test then adds the archives it needs,
 * builds the page with showPage, clicks a day and reads the table back. The page holds a plain
 * pointer to the store, so it has to be destroyed first.
 */
#include "app/OperationRecordStore.h"
#include "settings/ui/RecordWidget.h"
#include "tests/settings/PageRig.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>

#include <memory>

namespace {

// Collects the warnings logged while it lives.
class WarningLog {
public:
    WarningLog()
    {
        // The list is static and outlives each object, so lines from an earlier log must be
        // cleared before collecting starts.
        lines().clear();
        previous_ = qInstallMessageHandler(&WarningLog::handle);
    }
    // Puts back the handler that was active before, so later messages take their usual way again.
    ~WarningLog() { qInstallMessageHandler(previous_); }
    QStringList warnings() const { return lines(); }

private:
    // Qt takes a plain function as message handler, with no object attached, so the collected
    // lines have to be reachable without one.
    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }
    // Nothing is passed on to the previous handler: while a log lives, warnings are only collected
    // and other messages are dropped.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            lines() << message;
    }
    QtMessageHandler previous_;
};

// An archived day with its first row and the given entries.
void writeArchive(const QString& day, const QStringList& remarks)
{
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
    // failed but runs on.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("RECORD")));
    const QString file = QStringLiteral("RECORD/%1.db").arg(day);
    ASSERT_TRUE(OperationRecordStore::createRecordFile(file));
    {
        // The inner block makes sure that the connection object and its queries are gone before
        // removeDatabase, since Qt warns about a connection that is still in use.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writeArchive"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        int second = 1;
        for (const QString& remark : remarks) {
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO RECORD VALUES(?, ?, ?)"));
            // Gives each entry its own rising time, padded to two digits: the first gets 10.00.01,
            // the second 10.00.02.
            insert.addBindValue(QStringLiteral("10.00.%1").arg(second++, 2, 10, QLatin1Char('0')));
            insert.addBindValue(QStringLiteral("Primary"));
            // Bound rather than pasted into the statement, so a remark with an apostrophe, as one
            // test uses, is stored unchanged.
            insert.addBindValue(remark);
            ASSERT_TRUE(insert.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writeArchive"));
}

// Reads the third column, the operation text, from the top row down, so the result also shows the
// order on screen.
QStringList remarks(const QTableView* view)
{
    QStringList out;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        out << view->model()->index(row, 2).data().toString();
    return out;
}

class RecordPage : public PageRig {
protected:
    void SetUp() override
    {
        PageRig::SetUp();
        store = std::make_unique<OperationRecordStore>(
            clock, [] { return 1; }, textEntry);
        ASSERT_TRUE(store->open());
        // The two entries are half an hour apart on the manual clock, which makes "parameters
        // changed" the newer one that must stand on top.
        clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        store->insertRecord(QStringLiteral("started"));
        clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(9, 30)));
        store->insertRecord(QStringLiteral("parameters changed"));
    }

    void TearDown() override
    {
        // Page before store, because the page's context points to the store; the base class cleans
        // up last.
        page.reset();
        store.reset();
        PageRig::TearDown();
    }

    // A second call builds the new page before the old one is destroyed, so a reference from an
    // earlier call must not be used afterwards.
    RecordWidget& showPage()
    {
        SystemParamDialogContext c = context();
        c.record = store.get();
        page = std::make_unique<RecordWidget>(c);
        page->resize(1280, 700);
        page->show();
        return *page;
    }

    void click(QListWidget* list, int row)
    {
        // The rectangle is in viewport coordinates, so the click has to go to the viewport and not
        // to the list itself.
        const QRect item = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    }

    ManualClock clock;
    std::unique_ptr<OperationRecordStore> store;
    std::unique_ptr<RecordWidget> page;
};

TEST_F(RecordPage, ShowsTodayFirstNewestEntryOnTop)
{
    writeArchive(QStringLiteral("2026-01-03"), {});
    writeArchive(QStringLiteral("2026-01-04"), {});
    RecordWidget& p = showPage();

    QStringList days;
    for (int row = 0; row < p.dayList()->count(); ++row)
        days << p.dayList()->item(row)->text();
    // The first day is the system date and not the manual clock's 2026-01-05; the archives follow
    // with the newest first.
    EXPECT_EQ((QStringList{QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                  QStringLiteral("2026-01-04"), QStringLiteral("2026-01-03")}),
        days);
    EXPECT_EQ(0, p.dayList()->currentRow());

    QTableView* view = p.recordView();
    // The row written when a record file is created is the oldest, so it comes last.
    EXPECT_EQ((QStringList{QStringLiteral("parameters changed"), QStringLiteral("started"),
                  QStringLiteral("自动条目,生成新的数据库")}),
        remarks(view));
    EXPECT_EQ(text("Time"), view->model()->headerData(0, Qt::Horizontal).toString());
    EXPECT_EQ(text("User"), view->model()->headerData(1, Qt::Horizontal).toString());
    EXPECT_EQ(text("Operation content"), view->model()->headerData(2, Qt::Horizontal).toString());
    EXPECT_FALSE(view->verticalHeader()->isVisible());
}

TEST_F(RecordPage, ColumnsKeepTheirWidthsAndTheEntryTextTakesTheRest)
{
    struct Case {
        int pageWidth;
        int minimumTextWidth;
    };
    for (const Case c : {Case{1784, 1030}, Case{1264, 500}}) { // the page on a 1920 and a 1280 panel
        RecordWidget& p = showPage();
        p.resize(c.pageWidth, 700);
        // The resize has to be worked through by the layout before the column widths mean
        // anything.
        QCoreApplication::processEvents();
        QTableView* view = p.recordView();
        EXPECT_EQ(267, view->columnWidth(0));
        EXPECT_EQ(250, view->columnWidth(1));
        EXPECT_GE(view->columnWidth(2), c.minimumTextWidth) << c.pageWidth;
        // The two fixed columns take 517 pixels; together with the text column they must fit the
        // viewport, so the table never needs sideways scrolling.
        EXPECT_LE(267 + 250 + view->columnWidth(2), view->viewport()->width()) << c.pageWidth;
    }
}

TEST_F(RecordPage, ChosenArchiveIsReadAndNeverWritten)
{
    writeArchive(QStringLiteral("2026-01-04"), {QStringLiteral("alarm"), QStringLiteral("it's resampled")});
    RecordWidget& p = showPage();
    // Row 0 is today, so row 1 is the newest archive.
    click(p.dayList(), 1);
    QTableView* view = p.recordView();
    EXPECT_EQ((QStringList{QStringLiteral("it's resampled"), QStringLiteral("alarm"),
                  QStringLiteral("自动条目,生成新的数据库")}),
        remarks(view));
    EXPECT_TRUE(QSqlDatabase::contains(QString::fromLatin1(RecordWidget::kArchiveConnection)));

    // Tries to edit through the model, then leaves the day and returns so that the file is read
    // afresh; the old text must come back.
    view->model()->setData(view->model()->index(0, 2), QStringLiteral("changed"));
    click(p.dayList(), 0);
    click(p.dayList(), 1);
    EXPECT_EQ(QStringLiteral("it's resampled"), remarks(view).value(0));

    // Today is read through the record's own connection, still writable by it.
    click(p.dayList(), 0);
    EXPECT_TRUE(store->tryInsertRecord(QStringLiteral("after reading")));
}

TEST_F(RecordPage, DamagedOrVanishedArchiveGivesAnEmptyTableAndALogLine)
{
    writeArchive(QStringLiteral("2026-01-03"), {QStringLiteral("kept")});
    // A file of 4096 letters has the right name but is no SQLite database, so it is listed as a
    // day and fails only when it is read.
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("RECORD/2026-01-04.db"), QByteArray(4096, 'x')));
    RecordWidget& p = showPage();
    ASSERT_EQ(3, p.dayList()->count());

    // Row 1 is the damaged day and row 2 the intact one, which is deleted after the list was
    // filled, so its entry still stands but leads to no file.
    for (const int row : {1, 2}) {
        if (row == 2) {
            ASSERT_TRUE(QFile::remove(QStringLiteral("RECORD/2026-01-03.db")));
        }
        // Created anew in each pass, so a warning from the first day cannot satisfy the check for
        // the second.
        const WarningLog log;
        click(p.dayList(), row);
        EXPECT_EQ(0, p.recordView()->model()->rowCount()) << row;
        EXPECT_EQ(3, p.recordView()->model()->columnCount()) << row;
        EXPECT_FALSE(log.warnings().isEmpty()) << row;
    }
}

TEST_F(RecordPage, ArchiveConnectionGoesWithThePage)
{
    writeArchive(QStringLiteral("2026-01-04"), {QStringLiteral("alarm")});
    RecordWidget& p = showPage();
    click(p.dayList(), 1);
    // Proves that the connection was open, as otherwise its absence after the reset would say
    // nothing.
    ASSERT_TRUE(QSqlDatabase::contains(QString::fromLatin1(RecordWidget::kArchiveConnection)));
    page.reset();
    EXPECT_FALSE(QSqlDatabase::contains(QString::fromLatin1(RecordWidget::kArchiveConnection)));
}

TEST_F(RecordPage, ShowingThePageAgainFindsNewArchives)
{
    RecordWidget& p = showPage();
    EXPECT_EQ(1, p.dayList()->count());
    p.hide();
    writeArchive(QStringLiteral("2026-01-04"), {});
    // The archive was written while the page was hidden, so the list has to be read again on
    // showing and not only when the page is built.
    p.show();
    EXPECT_EQ(2, p.dayList()->count());
}

} // namespace
