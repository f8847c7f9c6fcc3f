#include "monitor/ui/VaReZerudu.h"

#include "app/AppState.h"
#include "io/ControlPort.h"
#include "widgets/SharedImages.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

VaReZerudu::VaReZerudu(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setObjectName(QStringLiteral("VaReZerudu"));
    installEventFilter(this);

    // 1. Fixed to the screen; the language is not known yet, so the first words are fixed Chinese.
    setFixedSize(QApplication::primaryScreen()->geometry().size());
    showStartupMessage();

    // 2..11: controller timers, parameter files, cameras, shared boxes, IO link.
    // 11. The IO link: opens the board's port, switches the clamp interlock on and publishes.
    controlPort_ = new ControlPort(state_, this);
    // 12. The screen.
    buildScreen();
    // 13..23: camera presence check, layout, image folders, image store, day check,
    //         start of detection, Run timer.

    startupMessage_->hide();
}

void VaReZerudu::showStartupMessage()
{
    startupMessage_ = new QLabel(QStringLiteral("系统正在初始化，请稍后......"));
    startupMessage_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    startupMessage_->setAlignment(Qt::AlignCenter);
    startupMessage_->setStyleSheet(QStringLiteral(
        "background:#1d2733; color:white; font: 24px 'SimHei'; border:2px solid #4a90c2;"));
    startupMessage_->resize(600, 200);
    startupMessage_->show();
    QApplication::processEvents(); // paint it once before the slow steps
}

void VaReZerudu::buildScreen()
{
    auto* background = new QLabel(this);
    background->setPixmap(sharedImages().background);
    background->setScaledContents(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(background);
}

bool VaReZerudu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        setFocus();
    return QWidget::eventFilter(watched, event);
}
