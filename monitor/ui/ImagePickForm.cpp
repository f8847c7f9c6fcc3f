/*
 * Lets the operator choose an image source, a camera and a detection, and lists the pictures that
 * belong to the choice. A click on a button stores the choice, moves the highlight, fills the list
 * again and then emits a signal. The mark methods do the same without the signal, and the select
 * methods go through a real click so that the signal follows. The list is read from the disk on
 * each refresh, so it has to be refreshed after files change.
 */
#include "monitor/ui/ImagePickForm.h"
#include "widgets/FingerScrolling.h"

#include "monitor/ScreenTexts.h"
#include "teach/TemplateLibrary.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// The blue highlight hangs on the dynamic property choose, which the method of the same name sets
// on the buttons.
QString pickStyle()
{
    return QStringLiteral("ImagePickForm{background:#262E34;}"
                          "QLabel{color:white;font:18px 'SimHei';}"
                          "QPushButton{min-height:56px;color:white;font:16px "
                          "'SimHei';background:#262E34;border:1px solid #707070;}"
                          "QPushButton[choose=\"true\"]{background:#2687F2;border:none;}"
                          "QPushButton:pressed{background:#F24C3F;}"
                          "QListWidget{background:#1E252B;color:white;font:16px 'SimHei';border:none;}"
                          "QListWidget::item{min-height:40px;}"
                          "QListWidget::item:selected{background:#2687F2;}");
}

} // namespace

ImagePickForm::ImagePickForm(int cameraCount, int machineType, QWidget* parent)
    : QWidget(parent)
    , cameraCount_(cameraCount)
{
    setObjectName(QStringLiteral("pImgForm"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(pickStyle());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    // Ids follow the order of the names: 0 templates, 1 live image, 2 last NG, 3 OK records, 4 NG
    // records. refreshList tests these numbers, so the order must not change alone.
    sources_ = addGroup(column, QStringLiteral("sourcegroup"), tr("·图片类型"),
        {QStringLiteral("source_temp"), QStringLiteral("source_ontime"), QStringLiteral("source_last_ng"),
            QStringLiteral("source_record_ok"), QStringLiteral("source_record_ng")},
        {tr("模板"), tr("实时画面"), tr("最近NG"), tr("OK记录"), tr("NG记录")}, 0);

    QStringList cameraNames;
    QStringList cameraLabels;
    for (int c = 0; c < cameraCount; ++c) {
        cameraNames << QStringLiteral("camera_btn_%1").arg(c);
        cameraLabels << tr("%1号相机").arg(c + 1);
    }
    // The button for all cameras gets the id cameraCount, one past the last camera; with four
    // cameras it is 4.
    cameraNames << QStringLiteral("camera_btn_all");
    cameraLabels << tr("全部相机");
    cameras_ = addGroup(column, QStringLiteral("cameragroup"), tr("·相机"), cameraNames, cameraLabels, 0);

    const int detections = machineType == 0 ? 2 : 4;
    QStringList detectNames;
    QStringList detectLabels;
    for (int d = 0; d < detections; ++d) {
        detectNames << QStringLiteral("detect_%1").arg(d);
        detectLabels << tr("%1检测").arg(screentexts::detectionName(d, machineType));
    }
    detects_ = addGroup(column, QStringLiteral("detectgroup"), tr("·检测类型"), detectNames, detectLabels, 0);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("imageInfoListView"));
    fingerscrolling::enable(list_);
    column->addWidget(list_, 1);

    // The picker is brought up to date before the signal goes out, so a receiver that asks for
    // source, camera or detect reads the new choice.
    connect(sources_, &QButtonGroup::idClicked, this, [this](int id) {
        source_ = id;
        choose(sources_, id);
        refreshList();
        emit sourceChange(id);
    });
    connect(cameras_, &QButtonGroup::idClicked, this, [this](int id) {
        camera_ = id;
        choose(cameras_, id);
        refreshList();
        emit cameraChange(id);
    });
    connect(detects_, &QButtonGroup::idClicked, this, [this](int id) {
        detect_ = id;
        choose(detects_, id);
        refreshList();
        emit detectChange(id);
    });
    // The row is -1 when the list has no current item, which is no picture to show.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            emit imageChange(row);
    });
    // Only the highlights are set here; the list stays empty until a click, a mark or refreshList
    // fills it.
    choose(sources_, 0);
    choose(cameras_, 0);
    choose(detects_, 0);
}

// Both lists must have the same length, as they are read with one index. Buttons are laid out
// three to a row: index 4 lands in row 1, column 1. The id is firstId plus the index.
QButtonGroup* ImagePickForm::addGroup(QVBoxLayout* column, const QString& objectName, const QString& title,
    const QStringList& names, const QStringList& labels, int firstId)
{
    column->addWidget(new QLabel(title, this));
    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    auto* group = new QButtonGroup(this);
    group->setObjectName(objectName);
    for (int i = 0; i < names.size(); ++i) {
        auto* button = new QPushButton(labels[i], this);
        button->setObjectName(names[i]);
        button->setProperty("choose", false);
        group->addButton(button, firstId + i);
        grid->addWidget(button, i / 3, i % 3);
    }
    column->addLayout(grid);
    return group;
}

// Qt does not apply property selectors again when a property changes, so the button is unpolished
// and polished to redraw its style. An id without a button clears the highlight of the group.
void ImagePickForm::choose(QButtonGroup* group, int id)
{
    for (QAbstractButton* button : group->buttons()) {
        button->setProperty("choose", group->id(button) == id);
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

// The steps of the click handler without its signal, so the caller is not sent its own choice
// back.
void ImagePickForm::markSource(int id)
{
    source_ = id;
    choose(sources_, id);
    refreshList();
}

void ImagePickForm::markCamera(int id)
{
    camera_ = id;
    choose(cameras_, id);
    refreshList();
}

void ImagePickForm::markDetect(int id)
{
    detect_ = id;
    choose(detects_, id);
    refreshList();
}

// An id that has no button does nothing. The click runs the handler above at once, so the signal
// has been sent when this returns.
void ImagePickForm::selectSource(int id)
{
    if (QAbstractButton* button = sources_->button(id))
        button->click();
}

void ImagePickForm::selectCamera(int id)
{
    if (QAbstractButton* button = cameras_->button(id))
        button->click();
}

void ImagePickForm::selectDetect(int id)
{
    if (QAbstractButton* button = detects_->button(id))
        button->click();
}

// Sources 1 and 2 have no files to list and leave the list empty.
void ImagePickForm::refreshList()
{
    // Clearing and filling can move the current row, which would be passed on as a choice of the
    // operator; the signals stay blocked until the function returns.
    const QSignalBlocker blocker(list_);
    list_->clear();
    // The choice of all cameras has no directory of its own and shows the files of camera 0.
    const int camera = camera_ >= cameraCount_ ? 0 : camera_;
    if (source_ == 0) {
        // Directory numbers start at 1: camera 1 with detection 0 reads ./cammer21.
        const QDir dir(QStringLiteral("./cammer%1%2").arg(camera + 1).arg(detect_ + 1));
        // Template numbers in numeric order, as the editor counts them.
        QFileInfoList files = dir.entryInfoList({QStringLiteral("template*.bmp")}, QDir::Files);
        // The number follows the eight letters of "template", so template2 comes before
        // template10; sorted as text it would come after. A name without a number counts as 0.
        std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return a.baseName().mid(8).toInt() < b.baseName().mid(8).toInt();
        });
        for (const QFileInfo& file : files)
            list_->addItem(QStringLiteral("%1  %2").arg(
                file.baseName(), file.lastModified().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"))));
    } else if (source_ == 3 || source_ == 4) {
        // The last argument is true for source 4, the NG records, and false for the OK records.
        for (const QFileInfo& file : TemplateLibrary::RecordPictures(camera, detect_, source_ == 4))
            list_->addItem(file.completeBaseName());
    }
}
