/*
 * Builds the bar along the bottom of the monitor and keeps it live. Data is pulled through
 * callables given at construction: the IO strip calls its source from its own timer, while the
 * text area calls its two only while painting, so the date and cycle time change only when
 * something repaints that area. Button clicks leave as signals and change nothing here. The owner
 * reports the resulting state back through showRunning, which sets caption, icon and colour of the
 * start/stop button together.
 */
#include "monitor/ui/DottomDockWidget.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

namespace {

constexpr int kItemWidth = 60;
constexpr int kItemHeight = 60;

// Paints the date and the cycle time; the task manager repaints it every 100 ms.
class DescribeArea : public QWidget {
public:
    DescribeArea(std::function<QString()> dateTime, std::function<QString()> cycleTime, QWidget* parent)
        : QWidget(parent)
        , dateTime_(std::move(dateTime))
        , cycleTime_(std::move(cycleTime))
    {
        setObjectName(QStringLiteral("DottomDock_Describe_part1"));
        setMinimumSize(300, 60);
    }

protected:
    // Both callables run on every repaint, so they must be cheap, and both must be set: calling an
    // empty std::function throws.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("SimHei"), 12));
        painter.drawText(QRect(0, 0, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, dateTime_());
        // As wide as the date above it: "周期 4.5秒" fits in 100 pixels, other languages need more.
        painter.drawText(QRect(0, 30, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, cycleTime_());
    }

private:
    std::function<QString()> dateTime_;
    std::function<QString()> cycleTime_;
};

QPushButton* barButton(const QString& objectName, const QString& text, const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(QIcon(icon), text, parent);
    button->setObjectName(objectName);
    button->setFixedSize(200, 80);
    button->setIconSize(QSize(36, 36));
    return button;
}

QString barButtonStyle()
{
    // The pressed rule has to stay after the is_running rule. Both selectors carry one extra
    // condition, so the later one wins, and a press shows on the red button as well.
    return QStringLiteral(
        "QPushButton{padding-left:40px;padding-right:40px;text-align:right;font:22px 'SimHei';color:white;"
        "border:none;background:#2687F2;}"
        "QPushButton[is_running=\"true\"]{background:#F24C3F;}"
        "QPushButton:pressed{background:rgba(38,135,242,0.5);}");
}

} // namespace

IOWidget_Item::IOWidget_Item(const QString& name, QWidget* parent)
    : QWidget(parent)
    , name_(name)
{
    setFixedSize(kItemWidth, kItemHeight);
}

void IOWidget_Item::setName(const QString& name)
{
    name_ = name;
    update();
}

void IOWidget_Item::setBit(bool on)
{
    // Twenty items polled every 20 ms make 1000 calls a second; without this test each of them
    // would schedule a repaint.
    if (bit_ == on)
        return;
    bit_ = on;
    update();
}

void IOWidget_Item::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bit_ ? QColor(0x00, 0xC8, 0x53) : QColor(0xF4, 0x43, 0x36));
    // Centred in the 60 pixel item: 12 + 36 + 12. The circle ends at y = 36 and the name box
    // starts at y = 40.
    painter.drawEllipse(QRect(12, 0, 36, 36));
    painter.setPen(Qt::white);
    // A name longer than the box (some languages' names of the signals) gets a smaller font.
    QFont font(QStringLiteral("SimHei"), 10);
    const QRect box(0, 40, 60, 20);
    // Each pass measures the font set by the pass before: 10 points first, then 9, 8 and 7. Size 6
    // is the floor and is not measured, so a name still too wide at 6 points is drawn at that size
    // and cut at the box.
    for (int size = 9; size >= 6 && QFontMetrics(font).horizontalAdvance(name_) > box.width(); --size)
        font.setPointSize(size);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, name_);
}

IOStatusWidget_2::IOStatusWidget_2(std::function<Bits()> source, QWidget* parent)
    : QWidget(parent)
    , source_(std::move(source))
{
    setObjectName(QStringLiteral("IOStatusWidget_2"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    // All ten columns exist from the start, so bits 0 to 9 have an item whether it is shown or
    // not. Columns 5 to 9 begin hidden, and showExtraOutputs later switches only the output half
    // of them.
    for (int k = 0; k < kItems; ++k) {
        inputs_.push_back(new IOWidget_Item(QStringLiteral("I-%1").arg(k + 1), this));
        outputs_.push_back(new IOWidget_Item(QStringLiteral("O-%1").arg(k + 1), this));
        grid->addWidget(inputs_.back(), 0, k);
        grid->addWidget(outputs_.back(), 1, k);
        inputs_.back()->setVisible(k < 5);
        outputs_.back()->setVisible(k < 5);
    }
    connect(&timer_, &QTimer::timeout, this, &IOStatusWidget_2::refresh);
    timer_.start(20);
}

void IOStatusWidget_2::setNames(const QStringList& inputs, const QStringList& outputs)
{
    // A short list leaves the remaining items as they are: with 8 input names, items 9 and 10 keep
    // "I-9" and "I-10". Names beyond the tenth are ignored.
    for (int k = 0; k < kItems; ++k) {
        if (k < inputs.size())
            inputs_[static_cast<size_t>(k)]->setName(inputs[k]);
        if (k < outputs.size())
            outputs_[static_cast<size_t>(k)]->setName(outputs[k]);
    }
}

void IOStatusWidget_2::showExtraOutputs(bool shown)
{
    for (int k = 5; k < kItems; ++k)
        outputs_[static_cast<size_t>(k)]->setVisible(shown);
}

void IOStatusWidget_2::refresh()
{
    if (!source_)
        return;
    // One call supplies both rows, so inputs and outputs come from the same moment. Bit k belongs
    // to item k + 1: an input word of 5 (binary 101) turns I-1 and I-3 green and the other inputs
    // red.
    const Bits bits = source_();
    for (int k = 0; k < kItems; ++k) {
        inputs_[static_cast<size_t>(k)]->setBit((bits.inputs >> k) & 1u);
        outputs_[static_cast<size_t>(k)]->setBit((bits.relays >> k) & 1u);
    }
}

DottomDockWidget::DottomDockWidget(std::function<IOStatusWidget_2::Bits()> ioSource,
    std::function<QString()> dateTime, std::function<QString()> cycleTime, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pWgtDottomDock"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the bar colour would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#pWgtDottomDock{background:#353D45;}") + barButtonStyle());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    io_ = new IOStatusWidget_2(std::move(ioSource), this);
    row->addWidget(io_);
    describe_ = new DescribeArea(std::move(dateTime), std::move(cycleTime), this);
    row->addWidget(describe_, 1);
    repick_ = barButton(QStringLiteral("_btn_repick"), tr("重新取样"), QStringLiteral(":/Retrain.png"), this);
    startStop_ = barButton(QStringLiteral("_btn_startstop"), QString(), QStringLiteral(":/Stop.png"), this);
    row->addWidget(repick_);
    row->addWidget(startStop_);
    connect(repick_, &QPushButton::clicked, this, &DottomDockWidget::repickClicked);
    connect(startStop_, &QPushButton::clicked, this, &DottomDockWidget::startStopClicked);
    // The start/stop button was made with an empty caption, so this call supplies its first text.
    // It must follow the creation of startStop_.
    showRunning(true);
}

void DottomDockWidget::showRunning(bool running)
{
    startStop_->setText(running ? tr("停止检测") : tr("开始检测"));
    startStop_->setIcon(QIcon(running ? QStringLiteral(":/Stop.png") : QStringLiteral(":/StartStop.png")));
    // The style sheet compares the property as text, and a true bool matches is_running="true".
    startStop_->setProperty("is_running", running);
    // A dynamic property only restyles after the style is applied again.
    startStop_->style()->unpolish(startStop_);
    startStop_->style()->polish(startStop_);
}
