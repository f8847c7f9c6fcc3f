#include "TouchFixture.h"

#include "widgets/ComboBox.h"

#include <QAbstractItemView>
#include <QImage>

namespace {

class DropDownList : public TouchFixture { };

// The editor's look: a dark box with white text, which the list inherits.
TEST_F(DropDownList, ItemsAreLightOnDarkAndAFingerHigh)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("QComboBox{background:#4F5963;color:white;font:16px 'SimHei';}"));
    window.resize(600, 400);
    auto* combo = new ComboBox(&window);
    combo->setGeometry(10, 10, 200, 50);
    combo->addItems({QStringLiteral("1号相机"), QStringLiteral("2号相机"), QStringLiteral("所有相机")});
    combo->setCurrentIndex(0);
    showActive(&window);
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    QCoreApplication::processEvents();

    QRect unselected = list->visualRect(list->model()->index(1, 0));
    EXPECT_GE(unselected.height(), 48) << "rows a finger can hit";
    // The popup as it is shown, in its window's coordinates.
    QWidget* popup = list->window();
    const QImage shown = popup->grab().toImage();
    unselected.translate(list->viewport()->mapTo(popup, QPoint(0, 0)));
    // Background at the row's right end, and the lightest pixel where the text is.
    const QColor background = shown.pixelColor(unselected.right() - 2, unselected.center().y());
    EXPECT_LT(background.lightness(), 100) << "the list is not dark";
    int lightest = 0;
    for (int x = unselected.left(); x < unselected.left() + 120; ++x)
        for (int y = unselected.top(); y <= unselected.bottom(); ++y)
            lightest = std::max(lightest, shown.pixelColor(x, y).lightness());
    EXPECT_GT(lightest - background.lightness(), 120) << "the text does not stand out";
    combo->hidePopup();
}

} // namespace
