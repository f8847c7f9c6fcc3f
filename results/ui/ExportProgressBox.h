#pragma once

#include <QDialog>

#include <functional>

class ExportLauncher;
class OperationRecord;
class OperatorPrompt;
class QLabel;
class QProgressBar;
struct ExportRequest;

// The export button of the temperature chart and of the statistics dialog, and
// the box that shows how far the export has come. Only the export this box
// started is followed: both dialogs share the one launcher.
//
// GUI thread only.
class ExportProgressBox : public QDialog {
    Q_OBJECT
public:
    // Texts of the sequence (fixed Chinese texts of the panel).
    static QString busyText(); // "上一个导出任务未完成"
    static QString noFolderText(); // "请先选择导出路径"
    static QString confirmText(); // "确定是否导出"
    static QString doneText(); // "数据导出完成"

    // record: where a started export is written down (may be null);
    // chooseDirectory: empty for the panel's folder picker on ./export.
    ExportProgressBox(ExportLauncher& launcher, OperatorPrompt& prompt, OperationRecord* record,
        std::function<QString(QWidget*)> chooseDirectory, QWidget* parent);

    // The export button: refuses while an export runs, lets `fill` take the
    // range and filters (false: it has told the operator why not), asks for a
    // folder and for confirmation and starts. True when an export started.
    bool exportPressed(const std::function<bool(ExportRequest&)>& fill);
    bool following() const { return following_; }

    QLabel* textLabel() const { return text_; }
    QProgressBar* progressBar() const { return bar_; }

    // The non-modal box that tells how an export ended; it deletes itself.
    static QDialog* showOutcome(QWidget* parent, bool ok);

signals:
    // The export this box started ended (ok: the exporter said it finished).
    void finished(bool ok);

private:
    void progress(int done, int total);
    void ended(bool ok);
    void failedToStart(const QString& reason);
    void stopFollowing();

    ExportLauncher& launcher_;
    OperatorPrompt& prompt_;
    OperationRecord* record_;
    std::function<QString(QWidget*)> chooseDirectory_;
    QLabel* text_;
    QProgressBar* bar_;
    bool following_ = false;
};
