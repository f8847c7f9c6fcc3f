#pragma once

#include "app/TextTable.h"
#include "resources/Resources.h"
#include "widgets/Keypads.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// Widgets shown on the offscreen platform with the built-in texts; the shared
// pads are thrown away after every case so no case sees another's pad.
class TouchFixture : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initResources();
        ASSERT_TRUE(textTable().loadBuiltIn());
        textTable().setCurrentLanguage(TextTable::SimplifiedChinese);
    }

    void TearDown() override
    {
        touchKeypads().destroyAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void showActive(QWidget* window)
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // A finger: press and release in the middle.
    static void touch(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // Runs `act` on the next modal box once its exec() has shown it. A box the
    // act left open is rejected, so a failing case ends instead of waiting forever.
    static void whenModalOpens(std::function<void(QWidget* box)> act)
    {
        QTimer::singleShot(0, [act] {
            QPointer<QWidget> box = QApplication::activeModalWidget();
            if (!box)
                return;
            QApplication::setActiveWindow(box); // the offscreen platform leaves its parent active
            EXPECT_TRUE(QTest::qWaitForWindowActive(box));
            act(box);
            if (auto* dialog = qobject_cast<QDialog*>(box.data()); dialog && dialog->isVisible()) {
                ADD_FAILURE() << "the box is still open";
                dialog->QDialog::reject();
            }
        });
    }
};
