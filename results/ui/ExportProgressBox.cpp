/*
 * Takes an export from the button press to its end. A press runs through checks and questions, and
 * an export that really started connects the box to the launcher's signals and shows it. Progress
 * then updates text and bar until a finish or a failed start disconnects and hides the box again,
 * ready for the next press. A finish goes out as a signal, and the owner decides how to present
 * it, for instance with showOutcome().
 */
#include "results/ui/ExportProgressBox.h"

#include <QCoreApplication>

#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/TextTable.h"
#include "results/ExportLauncher.h"
#include "widgets/FolderPicker.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PanelArea.h"
#include "widgets/TouchStyle.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtDebug>

namespace {

constexpr int kTextStartFailed = 1102; // %1 the reason
constexpr int kTextFailed = 1103;
constexpr int kTextProgress = 1104; // %1 days done, %2 days
constexpr int kTextFolderFailed = 1106; // %1 the folder
constexpr int kTextExportRecord = 1108; // %1 the folder

constexpr int kTextExportFolder = 1205;

// Without the main window's places (the USB stick among them): the working
// directory's export folder, on the panel's own picker.
QString exportFolderChooser(QWidget* parent)
{
    const QString folder = QStringLiteral("./export");
    // mkpath() also succeeds when the folder already exists. A failure is only logged, and the
    // picker opens all the same.
    if (!QDir().mkpath(folder))
        qWarning().noquote() << "cannot make the export folder" << folder;
    return FolderPicker::choose({{textEntry(kTextExportFolder), folder}}, parent);
}

} // namespace

QString ExportProgressBox::busyText()
{
    return tr("上一个导出任务未完成");
}

QString ExportProgressBox::noFolderText()
{
    return tr("请先选择导出路径");
}

QString ExportProgressBox::confirmText()
{
    return tr("确定是否导出");
}

QString ExportProgressBox::doneText()
{
    return tr("数据导出完成");
}

// An empty chooseDirectory is replaced here, so exportPressed() can call the member untested;
// calling an empty std::function throws. Nothing is connected to the launcher yet.
ExportProgressBox::ExportProgressBox(ExportLauncher& launcher, OperatorPrompt& prompt,
    OperationRecord* record, std::function<QString(QWidget*)> chooseDirectory, QWidget* parent)
    : QDialog(parent)
    , launcher_(launcher)
    , prompt_(prompt)
    , record_(record)
    , chooseDirectory_(chooseDirectory ? std::move(chooseDirectory) : exportFolderChooser)
    , text_(new QLabel(this))
    , bar_(new QProgressBar(this))
{
    setObjectName(QStringLiteral("ExportProgressBox"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(600, 200);
    setStyleSheet(
        QStringLiteral("QDialog#ExportProgressBox{background:#262E34; border:2px solid #2687F2;}"
                       "QLabel{color:white;} QProgressBar{color:white; border:1px solid #707070;"
                       " text-align:center; height:30px;} QProgressBar::chunk{background:#2687F2;}"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setFont(touchstyle::pixelFont(22));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->addWidget(text_);
    column->addWidget(bar_);
}

bool ExportProgressBox::exportPressed(const std::function<bool(ExportRequest&)>& fill)
{
    if (launcher_.busy()) {
        prompt_.notify(busyText());
        return false;
    }
    // The range first: a folder chosen for an export that cannot run is a wasted question.
    ExportRequest request;
    if (!fill(request))
        return false;
    // The picker gets this box's parent, because the box itself is not shown until the export has
    // started.
    const QString directory = chooseDirectory_(parentWidget());
    if (directory.isEmpty()) {
        prompt_.notify(noFolderText());
        return false;
    }
    if (!prompt_.confirm(confirmText()))
        return false;
    request.directory = directory;
    // Taken after the questions, so the time spent answering them does not count. The folder named
    // in the failure message below is derived from this same value.
    request.startedAt = QDateTime::currentDateTime();
    // The question was open for a while: another dialog may have started one.
    switch (launcher_.start(request)) {
    case ExportLauncher::Start::Busy:
        prompt_.notify(busyText());
        return false;
    case ExportLauncher::Start::FolderFailed:
        prompt_.notify(
            textEntry(kTextFolderFailed).arg(ExportLauncher::resultFolderPath(directory, request.startedAt)));
        return false;
    case ExportLauncher::Start::Started:
        break;
    }
    if (record_)
        record_->insertRecord(textEntry(kTextExportRecord).arg(launcher_.resultFolder()));
    // Reached only after Started, so a refused press never picks up the signals of an export begun
    // elsewhere. stopFollowing() must undo these connections: left in place, they would double at
    // the next export and finished() would be emitted twice.
    following_ = true;
    connect(&launcher_, &ExportLauncher::exportProgress, this, &ExportProgressBox::progress);
    connect(&launcher_, &ExportLauncher::exportFinish, this, &ExportProgressBox::ended);
    connect(&launcher_, &ExportLauncher::exportFailed, this, &ExportProgressBox::failedToStart);
    // arg() fills the lowest place marker left, so 0 goes to %1 and the question mark to %2, as
    // the total is unknown until the first progress signal.
    text_->setText(textEntry(kTextProgress).arg(0).arg(QStringLiteral("?")));
    bar_->setRange(0, 0); // busy until the first day is done
    resize(fitToPanel(size(), parentWidget()));
    centreOnPanel(this);
    show();
    raise();
    return true;
}

// With 3 of 12 days done the range becomes 0 to 12 and the bar stands at 25%. The range is set
// first because QProgressBar ignores a value outside a set range.
void ExportProgressBox::progress(int done, int total)
{
    text_->setText(textEntry(kTextProgress).arg(done).arg(total));
    bar_->setRange(0, total);
    bar_->setValue(done);
}

void ExportProgressBox::stopFollowing()
{
    following_ = false;
    launcher_.disconnect(this);
    hide();
}

void ExportProgressBox::ended(bool ok)
{
    // Stopped before the signal, so a receiver already finds following() false and the box hidden.
    stopFollowing();
    emit finished(ok);
}

// finished() is not emitted here: an export that failed to start has no outcome to show, and this
// warning with the reason takes its place.
void ExportProgressBox::failedToStart(const QString& reason)
{
    stopFollowing();
    prompt_.warnLater(textEntry(kTextStartFailed).arg(reason));
}

QDialog* ExportProgressBox::showOutcome(QWidget* parent, bool ok)
{
    auto* box = new tipbox(1, parent, 600, 420);
    box->setObjectName(QStringLiteral("exportOutcome"));
    box->setText(ok ? doneText() : textEntry(kTextFailed));
    // The box is gone once closed, so a caller must not keep the returned pointer past that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return box;
}
