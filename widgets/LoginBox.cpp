/*
 * Asks for a password and turns it into a login level. The buttons lead to accept() and reject();
 * accept() has the entry rated, stores the level in the shared AppState and closes the dialog only
 * when the level is not 0. In each case the field is emptied, and a text that was accepted lives
 * on in accepted_.
 */
#include "widgets/LoginBox.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "app/OperatorLogin.h"
#include "app/TextTable.h"
#include "widgets/Edit.h"
#include "widgets/TouchStyle.h"
#include "widgets/WidgetTexts.h"

#include <QPainter>

inputbox::inputbox(int type, AppState& state, Clock& clock, QWidget* parent)
    : PanelBox(tr("输入框"), 750, 550, parent)
    , state_(state)
    , clock_(clock)
    , field_(new Edit(type, this))
    , ok_(new okbtn(this))
    , cancel_(new cancelbtn(this))
{
    setObjectName(QStringLiteral("inputbox"));
    field_->setGeometry(100, 230, 550, 60);
    field_->setTouchFont(touchstyle::font(18));
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(tr("请输入密码"));
    field_->setDirectTyping(true);
    // In the 750 x 550 box this gives y = 395, with Cancel at x = 225 and OK at x = 390, a
    // 30-pixel gap around the middle.
    const int y = (height() + 240) / 2;
    cancel_->move((width() - 30) / 2 - 135, y);
    ok_->move((width() + 30) / 2, y);
    // Return on the field opens its pad; it must not press OK behind the operator's back.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &inputbox::accept);
    connect(cancel_, &QPushButton::clicked, this, &inputbox::reject);
}

void inputbox::accept()
{
    const QString entered = field_->text();
    level_ = loginLevelForEntry(entered, state_.params, state_.advancedLoginCode, clock_.now());
    state_.loginLevel = level_;
    if (level_ == 0) {
        failure_ = 2;
        field_->clear();
        // The text has two lines; a line edit shows one, so some languages need a smaller font.
        const QString wrong = textEntry(WidgetText::WrongPassword).simplified();
        field_->setPlaceholderText(wrong);
        field_->setTouchFont(touchstyle::fittingFont(touchstyle::font(18),
            field_->rect().adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, wrong, 16));
        return;
    }
    failure_ = 0;
    accepted_ = entered;
    field_->clear();
    // A failed try may have shrunk the font for its message, so a reused box needs it restored.
    field_->setTouchFont(touchstyle::font(18));
    field_->setPlaceholderText(textEntry(WidgetText::Password));
    PanelBox::accept();
}

void inputbox::reject()
{
    field_->clear();
    PanelBox::reject();
}

void inputbox::paintEvent(QPaintEvent* event)
{
    PanelBox::paintEvent(event);
    // The base class's painter has ended by now; two may not be active on one widget.
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.setFont(touchstyle::font(15));
    painter.drawText(QPoint(100, 200), tr("请输入密码"));
}
