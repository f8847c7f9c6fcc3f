/*
 * Plays a finger as mouse events on a scroll area of 30 buttons and checks that a drag scrolls it,
 * while a tap still presses the button beneath. The fixture fills the window with the area,
 * enables finger scrolling and then shows the window. The drag helper returns once the scroller is
 * inactive or a time limit has passed, so the tests read the scroll bar after the glide.
 */
#include "TouchFixture.h"

#include "widgets/FingerScrolling.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

namespace {

// A finger on the window: press, a slow drag in small steps, release; then
// the glide runs out.
void dragOnWindow(QWidget* window, QPoint from, QPoint to)
{
    // Events sent to the native window let Qt find the child under the point, as with real input.
    // The handle exists only once the window has been shown.
    QWindow* handle = window->windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    constexpr int kSteps = 20;
    for (int step = 1; step <= kSteps; ++step) {
        QTest::qWait(10);
        // Multiplying before dividing keeps the steps even: from y 500 to 100, each step moves 20
        // px up.
        QTest::mouseMove(handle, from + (to - from) * step / kSteps);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    QElapsedTimer glide;
    glide.start();
    // The 3 second limit keeps a scroller that never settles from hanging the test.
    while (QScroller::scroller(window->findChild<QScrollArea*>()->viewport())->state() != QScroller::Inactive
        && glide.elapsed() < 3000)
        QTest::qWait(20);
}

class FingerScrolling : public TouchFixture {
protected:
    void SetUp() override
    {
        window_.resize(800, 600);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        scroll_ = new QScrollArea(&window_);
        layout->addWidget(scroll_);
        auto* body = new QWidget;
        auto* rows = new QVBoxLayout(body);
        for (int i = 0; i < 30; ++i) {
            auto* button = new QPushButton(QStringLiteral("row %1").arg(i), body);
            // Thirty rows of at least 60 px need 1800 px or more in a window 600 px high, so there
            // is something to scroll.
            button->setMinimumHeight(60);
            rows->addWidget(button);
            buttons_ << button;
        }
        scroll_->setWidget(body);
        scroll_->setWidgetResizable(true);
        fingerscrolling::enable(scroll_);
        showActive(&window_);
    }

    QWidget window_;
    QScrollArea* scroll_ = nullptr;
    QList<QPushButton*> buttons_;
};

TEST_F(FingerScrolling, DraggingTheContentScrollsItAndTheBarIsWide)
{
    QScrollBar* bar = scroll_->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_GE(bar->width(), 40) << "a bar a glove can hit";
    EXPECT_EQ(bar->value(), 0);
    dragOnWindow(&window_, QPoint(300, 500), QPoint(300, 100));
    // The finger travels 400 px; asking for just over half leaves room for the distance used up
    // before a drag is recognised.
    EXPECT_GT(bar->value(), 200) << "the content did not follow the finger";

    const int scrolled = bar->value();
    dragOnWindow(&window_, QPoint(300, 100), QPoint(300, 400));
    EXPECT_LT(bar->value(), scrolled) << "dragging down scrolls back";
}

TEST_F(FingerScrolling, ATapStillPressesTheButtonUnderTheFinger)
{
    int clicks = 0;
    QObject::connect(buttons_.at(2), &QPushButton::clicked, [&clicks] { ++clicks; });
    const QPoint at = buttons_.at(2)->mapTo(&window_, buttons_.at(2)->rect().center());
    QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, at);
    QTest::qWait(50);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(scroll_->verticalScrollBar()->value(), 0);
}

TEST_F(FingerScrolling, ListsScrollByPixelsUnderTheFinger)
{
    QListWidget list;
    for (int i = 0; i < 100; ++i)
        list.addItem(QStringLiteral("item %1").arg(i));
    fingerscrolling::enable(&list);
    EXPECT_EQ(list.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    EXPECT_NE(QScroller::scroller(list.viewport()), nullptr);
    EXPECT_TRUE(QScroller::hasScroller(list.viewport()));
}

} // namespace
