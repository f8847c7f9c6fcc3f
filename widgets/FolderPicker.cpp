/*
 * A modal dialog for choosing a folder inside one of several given places, with the option of
 * making a new one. The constructor keeps the places that exist and opens the first. Place
 * buttons, list taps, the up button and a newly made folder all lead to showFolder, which resolves
 * links, refuses targets outside the current place and then updates current_ and the list. OK
 * copies current_ to chosen_, which choose() returns after the dialog closes.
 */
#include "widgets/FolderPicker.h"

#include "app/TextTable.h"
#include "widgets/Edit.h"
#include "widgets/FingerScrolling.h"
#include "widgets/Keypads.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PanelArea.h"
#include "widgets/TouchStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

namespace {

constexpr int kTextTitle = 1203;
constexpr int kTextUp = 1206;
constexpr int kTextNewFolder = 1207;
constexpr int kTextExportTo = 1209; // %1 the folder
constexpr int kTextNameInvalid = 1211;
constexpr int kTextFolderNotMade = 1212; // %1 the folder

// Used both in the style sheet's item height and in each item's size hint, so the two stay equal.
constexpr int kRow_px = 56;
constexpr int kButtonHeight_px = 60;

QString canonical(const QString& path)
{
    // canonicalFilePath resolves links and dots but returns an empty string for a path that does
    // not exist. The cleaned absolute path then stands in, so callers get a comparable path either
    // way.
    const QString found = QFileInfo(path).canonicalFilePath();
    return found.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : found;
}

// Whether `folder` is `root` or lies inside it, after links are resolved.
bool inside(const QString& folder, const QString& root)
{
    // Both paths must already be canonical, as this compares text. The added slash keeps
    // "/media/usb2" from counting as inside "/media/usb"; a root that is "/" already ends in one
    // and gets no second.
    return folder == root
        || folder.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

QPushButton* panelButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setMinimumHeight(kButtonHeight_px);
    // Measured in the 22 px type of the picker's style sheet.
    button->setMinimumWidth(
        std::max(120, QFontMetrics(touchstyle::pixelFont(22)).horizontalAdvance(text) + 40));
    // Without focus of its own, a tapped button leaves the focus in the name field, whose
    // focus-out would otherwise hide the keyboard.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FolderPicker::FolderPicker(const QVector<Place>& places, QWidget* parent)
    : QDialog(parent)
    , path_(new QLabel(this))
    , note_(new QLabel(this))
    , list_(new QListWidget(this))
    , up_(panelButton(textEntry(kTextUp), this))
    , newName_(new Edit(Edit::Keyboard, this))
    , makeFolder_(panelButton(textEntry(kTextNewFolder), this))
    , ok_(new okbtn(this))
    , cancel_(new cancelbtn(this))
{
    setObjectName(QStringLiteral("folderPicker"));
    setWindowTitle(textEntry(kTextTitle));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_StyledBackground);
    setModal(true);
    setStyleSheet(QStringLiteral(
        "QDialog#folderPicker{background:#262E34; border:2px solid #2687F2;}"
        "QLabel{color:white; font-size:22px;} QLabel#folderPickerTitle{font-size:26px;}"
        "QPushButton{background:#3D4449; color:white; font-size:22px; border-radius:4px;}"
        "QPushButton:checked{background:#2687F2;} QPushButton:pressed{background:#FFC107; color:#262E34;}"
        "QListWidget{background:#353D45; color:white; font-size:22px; border:1px solid #707070;}"
        "QListWidget::item{min-height:%1px; border-bottom:1px solid #4A5259;}"
        "QListWidget::item:selected{background:#2687F2;}")
                      .arg(kRow_px));

    // Places that are missing or no directory are logged and skipped. Buttons are later made from
    // places_, not from the argument, so a button's index always fits places_.
    for (const Place& place : places) {
        if (place.path.isEmpty() || !QFileInfo(place.path).isDir()) {
            qWarning().noquote() << "export folder place" << place.name << "is no folder:" << place.path;
            continue;
        }
        // Stored in canonical form because showFolder compares canonical targets with it; a place
        // given as a link would otherwise refuse its own content.
        places_.push_back({place.name, canonical(place.path)});
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    auto* title = new QLabel(textEntry(kTextTitle), this);
    title->setObjectName(QStringLiteral("folderPickerTitle"));
    column->addWidget(title);

    auto* placeRow = new QHBoxLayout;
    placeRow->setSpacing(12);
    for (int i = 0; i < places_.size(); ++i) {
        QPushButton* button = panelButton(places_.at(i).name, this);
        button->setCheckable(true);
        placeButtons_.push_back(button);
        placeRow->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, i] { openPlace(i); });
    }
    placeRow->addStretch(1);
    placeRow->addWidget(up_);
    column->addLayout(placeRow);

    note_->setObjectName(QStringLiteral("folderPickerNote"));
    note_->setStyleSheet(QStringLiteral("QLabel#folderPickerNote{color:#FFC107;}"));
    note_->setWordWrap(true);
    note_->hide();
    column->addWidget(note_);
    path_->setObjectName(QStringLiteral("folderPickerPath"));
    path_->setWordWrap(true);
    column->addWidget(path_);

    list_->setObjectName(QStringLiteral("folderList"));
    // A tap opens a folder at once, so no row needs to stay selected; itemClicked is emitted all
    // the same.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    // Holds because showFolder gives every item the same size hint. Rows of differing height would
    // need this turned off.
    list_->setUniformItemSizes(true);
    fingerscrolling::enable(list_);
    column->addWidget(list_, 1);

    auto* newRow = new QHBoxLayout;
    newRow->setSpacing(12);
    newName_->setObjectName(QStringLiteral("newFolderName"));
    newName_->setMinimumHeight(kButtonHeight_px);
    newName_->setMaxLength(64);
    newRow->addWidget(newName_, 1);
    newRow->addWidget(makeFolder_);
    column->addLayout(newRow);

    auto* answer = new QHBoxLayout;
    answer->addStretch(1);
    answer->addWidget(cancel_);
    answer->addSpacing(30);
    answer->addWidget(ok_);
    answer->addStretch(1);
    column->addLayout(answer);

    // Room for the on-screen keyboard (785 x 295) under the name field.
    resize(fitToPanel(QSize(900, 720), parent));

    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item)
            openFolder(item->text());
    });
    connect(up_, &QPushButton::clicked, this, &FolderPicker::goUp);
    connect(makeFolder_, &QPushButton::clicked, this, &FolderPicker::makeFolder);
    connect(ok_, &QPushButton::clicked, this, &FolderPicker::acceptFolder);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // finished is emitted for OK and for cancel alike, so the shared keyboard does not stay behind
    // on either way out.
    connect(this, &QDialog::finished, this, [] { touchKeypads().hideShared(); });

    if (!places_.isEmpty())
        openPlace(0);
    else
        ok_->setEnabled(false);
}

QString FolderPicker::choose(const QVector<Place>& places, QWidget* parent)
{
    FolderPicker picker(places, parent);
    centreOnPanel(&picker);
    // exec() blocks until the dialog is closed. An empty string tells the caller that the user
    // cancelled.
    if (picker.exec() != QDialog::Accepted)
        return QString();
    return picker.chosenFolder();
}

bool FolderPicker::isPlainFolderName(const QString& name)
{
    // Surrounding blanks are refused rather than trimmed: " logs" fails, "my logs" passes. Both
    // makeFolder and openFolder rely on this test to get a single path component.
    if (name.trimmed() != name || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A separator would make the name reach into another folder, as in "a/b"; the backslash is one
    // on Windows.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    // On Unix such names are hidden, and the list is read without hidden entries, so a folder made
    // this way would not show up in it.
    return !name.startsWith(QLatin1Char('.'));
}

void FolderPicker::setNote(const QString& text)
{
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
}

QStringList FolderPicker::shownFolders() const
{
    QStringList names;
    for (int i = 0; i < list_->count(); ++i)
        names << list_->item(i)->text();
    return names;
}

void FolderPicker::openPlace(int index)
{
    if (index < 0 || index >= places_.size())
        return;
    // Has to be set before showFolder, which checks the target against the path of the current
    // place.
    place_ = index;
    // A click toggles a checkable button by itself. Setting all of them again keeps the current
    // place lit when it is tapped twice.
    for (int i = 0; i < placeButtons_.size(); ++i)
        placeButtons_.at(i)->setChecked(i == index);
    showFolder(places_.at(index).path);
}

void FolderPicker::goUp()
{
    // The place's own folder is the top; going above it is not offered.
    if (place_ < 0 || current_ == places_.at(place_).path)
        return;
    // absolutePath gives the directory that holds the entry, so "/media/usb/a/b" leads to
    // "/media/usb/a".
    showFolder(QFileInfo(current_).absolutePath());
}

void FolderPicker::openFolder(const QString& name)
{
    // QDir::filePath returns an absolute name unchanged and keeps "..", so the name is tested
    // before it is joined.
    if (place_ < 0 || !isPlainFolderName(name))
        return;
    showFolder(QDir(current_).filePath(name));
}

void FolderPicker::makeFolder()
{
    // The button takes no focus, so the keyboard is still up and has to be hidden before a message
    // box appears.
    touchKeypads().hideShared();
    if (place_ < 0)
        return;
    const QString name = newName_->text();
    if (!isPlainFolderName(name)) {
        tipbox box(1, this, 600, 420);
        box.setText(textEntry(kTextNameInvalid));
        box.exec();
        return;
    }
    const QString folder = QDir(current_).filePath(name);
    // mkdir also fails when the folder already exists. That case is accepted and the existing
    // folder opened; an error is shown only if no directory is there afterwards.
    if (!QDir(current_).mkdir(name) && !QFileInfo(folder).isDir()) {
        qWarning().noquote() << "cannot make the export folder" << folder;
        Warnbox box(this);
        box.setText(textEntry(kTextFolderNotMade).arg(folder));
        box.exec();
        return;
    }
    qInfo().noquote() << "export folder made:" << folder;
    newName_->clear();
    showFolder(folder);
}

void FolderPicker::acceptFolder()
{
    if (place_ < 0 || current_.isEmpty())
        return;
    // Written on OK alone, so browsing and then cancelling leaves no choice behind.
    chosen_ = current_;
    accept();
}

void FolderPicker::showFolder(const QString& folder)
{
    // Links are resolved before the check, so the comparison sees where the folder really is. A
    // refused target leaves the shown folder and the list unchanged.
    const QString target = canonical(folder);
    // A link inside the place may point anywhere: the picker stays in it.
    if (place_ < 0 || !QFileInfo(target).isDir() || !inside(target, places_.at(place_).path))
        return;
    current_ = target;
    // Matches the stop in goUp: at the top of the place the button is disabled.
    up_->setEnabled(current_ != places_.at(place_).path);
    path_->setText(textEntry(kTextExportTo).arg(QDir::toNativeSeparators(current_)));
    list_->clear();
    const QStringList names
        = QDir(current_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        // The same test as for opening, applied to each entry, so the list does not offer a link
        // that a tap would then refuse.
        if (!inside(canonical(QDir(current_).filePath(name)), places_.at(place_).path))
            continue; // a link out of the place
        // Passing the list as parent appends the item and gives the list ownership; clear() above
        // deletes the items of the previous folder.
        auto* item = new QListWidgetItem(name, list_);
        item->setSizeHint(QSize(0, kRow_px));
    }
}
