#pragma once

#include "settings/VersionLibrary.h"

#include <QDialog>
#include <QList>

#include <memory>

class OperationRecord;
class QButtonGroup;
class QPushButton;

// The version library: the archives the version server offers, in up to three
// columns (one per category) of seven per page; a tap downloads one as the
// package the next start installs. The listings are read when it is built,
// under a box without buttons, while the GUI thread goes on serving the cycle;
// networkOK() then says whether the server answered. A column has buttons for
// one page only, relabelled when the page turns, so a long list costs nothing
// to build or to close. GUI thread only.
class VersionDownloadDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxColumns = 3;

    VersionDownloadDialog(const VersionLibrary::Settings& settings, const QString& installDir,
        OperationRecord* record, QWidget* parent = nullptr);
    ~VersionDownloadDialog() override;

    bool networkOK() const { return library_->reachable(); }
    // The server answered but lists no archive this library reads.
    bool libraryEmpty() const { return library_->empty(); }
    const VersionLibrary& library() const { return *library_; }
    int columnCount() const { return columns_.size(); }
    int currentPage(int column) const { return columns_.at(column).page; }
    // The archive buttons of a column's page, in row order; a row past the
    // end of the list is hidden. Each one's id in the column's button group is
    // the index in the list of the archive it shows.
    QList<QPushButton*> archiveButtons(int column) const;
    static QString loadingText(); // "正在读取版本库...
    QPushButton* exitButton() const { return exit_; }
    QPushButton* previousButton(int column) const { return columns_.at(column).previous; }
    QPushButton* nextButton(int column) const { return columns_.at(column).next; }

public slots:
    void slotToLastPage(int id);
    void slotToNextPage(int id);
    void acceptDialog();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct ColumnView {
        QString category;
        QStringList names;
        QButtonGroup* buttons = nullptr; // one page of them
        QPushButton* previous = nullptr;
        QPushButton* next = nullptr;
        int pages = 0;
        int page = 0;
    };

    void buildColumns();
    void showPage(int column);
    void download(int column, int id);
    void setButtonsEnabled(bool enabled);

    std::unique_ptr<VersionLibrary> library_;
    OperationRecord* record_;
    QList<ColumnView> columns_;
    QPushButton* exit_;
    int fontSize_;
};
