/*
 * Builds a frameless, translucent dialog shell: a title bar with OK above a content widget that
 * takes the remaining height, all dressed by one style sheet. The constructor fixes the structure,
 * and a derived class fills the content widget afterwards. OK reaches the virtual acceptDialog(),
 * so an override decides whether and when the dialog closes. Painting clears the window to
 * transparency, and the visible surfaces come from the child widgets.
 */
#include "widgets/DialogFrame.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// The three widgets start without a parent; adding them to the layouts below hands them to the
// dialog, which then deletes them.
CComp_DialogFrame::CComp_DialogFrame(const QString& title, QWidget* parent)
    : QDialog(parent)
    , title_(new QLabel(title))
    , ok_(new QPushButton(tr("确定")))
    , content_(new QWidget)
{
    qInfo().noquote() << "open dialog:" << title;
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(1000, 800);

    auto* titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setFixedHeight(60);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    title_->setObjectName(QStringLiteral("labtitle"));
    title_->setFixedHeight(60);
    ok_->setObjectName(QStringLiteral("okBtn"));
    ok_->setFixedSize(120, 60);
    auto* barLayout = new QHBoxLayout(titleBar);
    barLayout->setContentsMargins(8, 0, 0, 0);
    barLayout->setSpacing(0);
    barLayout->addWidget(title_);
    barLayout->addStretch();
    barLayout->addWidget(ok_);

    content_->setObjectName(QStringLiteral("contentWgt"));
    content_->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    // The 5 pixels kept free at the bottom belong to the dialog itself, so they stay transparent.
    layout->setContentsMargins(0, 0, 0, 5);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    // Stretch 1 gives the content all spare height: at the minimum of 800 that is 800 - 60 - 5 =
    // 735 pixels.
    layout->addWidget(content_, 1);

    // Reacts to pressed, so the dialog confirms on touch-down, not on release. The slot is
    // virtual, so an override is called through this same connection.
    connect(ok_, &QPushButton::pressed, this, &CComp_DialogFrame::acceptDialog);
    // setStyleSheet replaces the earlier sheet, which is why a derived dialog has to include these
    // rules in its own.
    setStyleSheet(commonStyleSheet());
}

// Closes with the Accepted result. An override has to call this or accept() itself, or the dialog
// stays open.
void CComp_DialogFrame::acceptDialog()
{
    accept();
}

void CComp_DialogFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode overwrites the pixels including alpha; with the default mode a transparent fill
    // would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
}

// Rules with an object name outrank the plain type rules, so OK keeps its 32px text and its own
// blue, even under the general hover rule.
QString CComp_DialogFrame::commonStyleSheet()
{
    return QStringLiteral(
        "QWidget,QDialog{background-color: #1E1E1E;border: none;outline: none;font-family: SimHei;}"
        "QWidget#titleBar{background-color: rgb(80,80,80);}"
        "QLabel#labtitle{background-color: rgb(80,80,80);color: white;font-size: 32px;}"
        "QTabWidget::pane{background-color: #616161;border: 1px solid #BDBDBD;}"
        "QTabBar::tab{width: 335px;height: 40px;background-color: rgb(110, 110, 110);color: white;"
        "font-size: 22px;}"
        "QTabBar::tab:selected{height: 50px;background-color: #2687F2;}"
        "QPushButton{background-color: #3498DB;color: white;font-size: 15px;border-radius: 4px;}"
        "QPushButton:hover{background-color: #2972F4;}"
        "QPushButton:pressed{background-color: #FFC107;color: #3498DB;}"
        "QPushButton#okBtn{background-color: #2687F2;font-size: 32px;border-radius: 0px;}"
        "QPushButton#okBtn:pressed{background-color: #FFC107;color: #262E34;}"
        "QLabel,QCheckBox,QRadioButton{color: white;font-size: 26px;background-color: transparent;}"
        "QCheckBox::indicator{width: 24px;height: 24px;}"
        "QCheckBox::indicator:unchecked{image: url(:/Unchecked.png);}"
        "QCheckBox::indicator:checked{image: url(:/Checked.png);}"
        "QListWidget{background-color: #616161;alternate-background-color: #757575;color: white;"
        "font-size: 22px;}"
        "QLineEdit{color: white;font-size: 20px;background-color: transparent;border: 1px solid #959595;}"
        "QLineEdit:focus{color: black;background-color: white;}");
}
