#include "monitor/ui/MenuBtnWidget.h"

#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString menuStyle()
{
    return QStringLiteral(
        "Main_MenuBtnWidget{background:#353D45;}"
        "QPushButton{color:white;font:16px 'SimHei';font-weight:400;background:#4F5963;border:none;}"
        "QPushButton:pressed{background:#2687F2;}"
        "QPushButton#pBtnLogo{background:#262E34;font:22px 'SimHei';text-align:right;}");
}

// An icon above its text: the text is drawn by the button, the icon placed on top.
QPushButton* menuButton(const QString& objectName, const QString& text, const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFixedSize(MenuBtnWidget::kWidth, 100);
    // Picture and text are two labels laid over a button that has no text of its own: QPushButton
    // puts its icon beside the text and does not wrap, and the longer captions need wrapping at
    // 100 pixels.
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(0, 14, 0, 8);
    column->setSpacing(4);
    auto* picture = new QLabel(button);
    picture->setPixmap(QIcon(icon).pixmap(40, 40));
    picture->setAlignment(Qt::AlignCenter);
    // Presses pass through to the button beneath; otherwise a tap on the icon or the words would
    // not click it.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* label = new QLabel(text, button);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("background:transparent;color:white;font:16px 'SimHei';"));
    column->addWidget(picture);
    column->addWidget(label);
    // The button's own text is empty, so the caption is handed to accessibility tools here.
    button->setAccessibleName(text);
    return button;
}

} // namespace

Main_MenuBtnWidget::Main_MenuBtnWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("_Main_MenuBtn"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(menuStyle());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    logo_ = new QPushButton(this);
    logo_->setObjectName(QStringLiteral("pBtnLogo"));
    logo_->setFixedSize(MenuBtnWidget::kWidth, 60);
    column->addWidget(logo_);

    // The texts are only marked for translation in the table and translated by tr when the button
    // is made. The name becomes the object name by which button() finds it.
    struct Entry {
        const char* name;
        const char* text;
        const char* icon;
        void (Main_MenuBtnWidget::*signal)();
    };
    const Entry entries[] = {
        {"pBtnSetSystem", QT_TR_NOOP("系统参数"), ":/SetSystem.png", &Main_MenuBtnWidget::systemParameters},
        {"pBtnSetROI", QT_TR_NOOP("区域设置"), ":/SetROI.png", &Main_MenuBtnWidget::regionSettings},
        {"pBtnStatistics", QT_TR_NOOP("生产统计"), ":/Statistics.png", &Main_MenuBtnWidget::statistics},
        {"pBtnTemperatureChart", QT_TR_NOOP("温度波形图"), ":/TemperatureChart.png",
            &Main_MenuBtnWidget::temperatureChart},
        {"pBtnCavityManual", QT_TR_NOOP("模腔手动抓拍"), ":/CavityManual.png",
            &Main_MenuBtnWidget::cavitySnapshot},
        {"pBtnProductManual", QT_TR_NOOP("成品手动抓拍"), ":/ProductManual.png",
            &Main_MenuBtnWidget::productSnapshot},
    };
    for (const Entry& entry : entries) {
        QPushButton* button = menuButton(
            QString::fromLatin1(entry.name), tr(entry.text), QString::fromLatin1(entry.icon), this);
        connect(button, &QPushButton::clicked, this, entry.signal);
        column->addWidget(button);
    }
    // Takes up the spare height below, so the buttons stay packed at the top.
    column->addStretch(1);
}

QPushButton* Main_MenuBtnWidget::button(const QString& objectName) const
{
    // Returns null for an unknown name, so the caller has to test it. The logo button can be found
    // this way too.
    return findChild<QPushButton*>(objectName);
}

void Main_MenuBtnWidget::showEvent(QShowEvent* event)
{
    // The installation's own logo, when it has one.
    const QString logo = QStringLiteral("./logo/logo.png");
    // Looked up at every show, relative to the working directory, so a logo file added later
    // appears the next time the column is shown. The icon is limited to 92 x 52 inside the 100 x
    // 60 button.
    if (QFile::exists(logo)) {
        logo_->setIcon(QIcon(logo));
        logo_->setIconSize(QSize(MenuBtnWidget::kWidth - 8, 52));
    }
    QWidget::showEvent(event);
}

MenuBtnWidget::MenuBtnWidget(Main_MenuBtnWidget* mainMenu, QWidget* editor, QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("MenuBtnWidget"));
    setFixedWidth(kWidth);
    setStyleSheet(QStringLiteral("QStackedWidget#MenuBtnWidget{background:#353D45;}"));
    addWidget(mainMenu);
    // The empty page keeps index 1 valid; without it showEditor(true) would have no page to turn
    // to.
    if (editor)
        addWidget(editor);
    else
        addWidget(new QWidget(this));
}

void MenuBtnWidget::setEditor(QWidget* editor)
{
    // Removing the shown page makes the stack choose another one, so the index is remembered first
    // and restored after the insert: with the editor showing, 1 stays 1.
    const int shown = currentIndex();
    if (QWidget* old = widget(1)) {
        removeWidget(old);
        // removeWidget only takes the page out of the stack. Deleting it later lets events already
        // on their way to it finish; pointers to the old editor must not be used after this.
        old->deleteLater();
    }
    insertWidget(1, editor);
    setCurrentIndex(shown);
}
