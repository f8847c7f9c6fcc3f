#pragma once

#include "settings/ui/TabParamWidget.h"

class QAbstractItemModel;
class QListWidget;
class QListWidgetItem;
class QSqlDatabase;
class QTableView;

// The operation record page: the days on the left (today, then the archived
// days, newest first), the chosen day's entries on the right, newest first.
// Today is read through the operation record's own connection; an archived day
// is opened read-only on the page's connection "dbList", which goes with the
// page. Nothing here is ever written back.
class RecordWidget : public TabParamWidget {
    Q_OBJECT
public:
    static constexpr const char* kArchiveConnection = "dbList";

    explicit RecordWidget(const SystemParamDialogContext& context, QWidget* parent = nullptr);
    ~RecordWidget() override;

    QListWidget* dayList() const { return days_; }
    QTableView* recordView() const { return view_; }

public slots:
    void UpdateRecord(QListWidgetItem* item);
    // Today and the archived days again; today is shown.
    void refillDays();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QAbstractItemModel* todayModel();
    QAbstractItemModel* archiveModel(const QString& day);
    // The entries of `db`; null (with a log line) when it holds no record table.
    QAbstractItemModel* recordModel(const QSqlDatabase& db, const QString& what);
    QAbstractItemModel* emptyModel();
    void showModel(QAbstractItemModel* model);
    void dropModel();
    void closeArchive();

    QListWidget* days_;
    QTableView* view_;
    QAbstractItemModel* model_ = nullptr;
};
