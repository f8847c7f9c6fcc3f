/*
 * Collects the texts of a widget tree and picks out those still in Chinese. Texts come from two
 * sources: the properties and models of known widget classes, and a render onto a paint device
 * whose engine records text items and discards all other drawing. Each collected entry has the
 * form "path: text", with "[painted] " before the text if it came from the render, and
 * untranslated() relies on that form to take entries apart. For Japanese, which shares characters
 * with Chinese, the check first learns from the translation file and the text table what only the
 * Chinese side uses.
 */
#include "tests/support/ScreenTexts.h"

#include "app/TextTable.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QSet>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>
#include <QXmlStreamReader>

namespace screencheck {

namespace {

// A paint device that keeps the text of every text item drawn on it and
// draws nothing else.
class TextRecorder : public QPaintEngine {
public:
    // Claims every feature so that QPainter hands drawing over as it is instead of emulating what
    // an engine lacks.
    TextRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    { }
    // False would leave the painter inactive, and nothing would be recorded.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    using QPaintEngine::drawEllipse;
    using QPaintEngine::drawLines;
    using QPaintEngine::drawPoints;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { }
    void drawPath(const QPainterPath&) override { }
    // The base class's integer overloads convert their arguments and end in these floating-point
    // ones, so overriding these is enough.
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawRects(const QRectF*, int) override { }
    void drawLines(const QLineF*, int) override { }
    void drawEllipse(const QRectF&) override { }
    void drawPoints(const QPointF*, int) override { }
    // Qt may split one string into several items, for instance at line breaks or font changes, so
    // an entry can be part of a sentence.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size)
        : size_(size)
    { }
    QPaintEngine* paintEngine() const override { return &engine_; }
    QStringList texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // A fixed resolution keeps font sizes independent of the screen: 12 pt is 12 * 96 / 72
            // = 16 pixels.
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The ratio 1 in Qt's scaled integer form; a bare 1 would be read as a ratio close to
            // zero.
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize size_;
    // Mutable because paintEngine() is const but must hand out a pointer through which the painter
    // changes the engine.
    mutable TextRecorder engine_;
};

// Strips markup so that tags are not taken for text: "<b>OK</b>" becomes "OK". Text that does not
// look like rich text comes back unchanged.
QString plain(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Climbs from the widget to its topmost parent, putting each name in front, so the path reads from
// the root down. An object without a name appears as its class: an unnamed QLabel inside
// "settings" gives "settings/QLabel".
QString pathOf(const QWidget* widget)
{
    QStringList names;
    for (const QObject* o = widget; o; o = o->parent())
        names.prepend(
            o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
    return names.join(QLatin1Char('/'));
}

// Drops blank texts. The ": " written here is where untranslated() cuts the path off again; the
// "::" of a class name does not match it, having no space.
void add(QStringList& out, const QWidget* widget, const QString& text)
{
    if (!text.trimmed().isEmpty())
        out << pathOf(widget) + QStringLiteral(": ") + text;
}

// Reads the display texts of the column headers and the top-level rows. A view may have no model
// yet, hence the null check.
void modelTexts(QStringList& out, const QWidget* widget, const QAbstractItemModel* model)
{
    if (!model)
        return;
    for (int c = 0; c < model->columnCount(); ++c)
        add(out, widget, model->headerData(c, Qt::Horizontal).toString());
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            add(out, widget, model->index(r, c).data().toString());
}

// The tests are independent rather than exclusive, since a widget can have a window title besides
// the texts of its kind.
void widgetTexts(QStringList& out, QWidget* w)
{
    add(out, w, w->windowTitle());
    if (auto* label = qobject_cast<QLabel*>(w))
        add(out, w, plain(label->text()));
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        add(out, w, button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        add(out, w, edit->text());
        add(out, w, edit->placeholderText());
    }
    if (auto* combo = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < combo->count(); ++i)
            add(out, w, combo->itemText(i));
    if (auto* tabs = qobject_cast<QTabBar*>(w))
        for (int i = 0; i < tabs->count(); ++i)
            add(out, w, tabs->tabText(i));
    if (auto* group = qobject_cast<QGroupBox*>(w))
        add(out, w, group->title());
    if (auto* view = qobject_cast<QAbstractItemView*>(w))
        modelTexts(out, w, view->model());
}

bool isChineseOrKana(QChar c)
{
    const ushort u = c.unicode();
    // CJK ideographs, then CJK punctuation with hiragana and katakana, then the full-width forms.
    // A full-width colon (U+FF1A) left in an English text therefore counts too.
    return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x30FF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// Ideographs alone: kana and full-width punctuation are normal in Japanese and must not count
// there.
bool isHan(QChar c)
{
    const ushort u = c.unicode();
    return u >= 0x3400 && u <= 0x9FFF;
}

// The Chinese sources of the Japanese translations whose translation differs.
QStringList japaneseSources(QString* translated)
{
    QFile file(testsupport::sourceDir() + QStringLiteral("/app/translations/moldmonitor_ja.ts"));
    QStringList sources;
    // Without the file the list stays empty, and the Japanese check rests on the text table alone.
    if (!file.open(QIODevice::ReadOnly))
        return sources;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        // False here may just mean that an element closed, so the loop goes on until the reader
        // reaches the end or an error.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("source")) {
            // Kept until the translation that follows it in the same message is read.
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString translation = xml.readElementText();
            *translated += translation;
            // A text equal in both languages is valid Japanese and must not be reported. An empty
            // translation differs from its source, so that source is listed.
            if (translation != source)
                sources << source;
        }
    }
    return sources;
}

// The pieces of a source text between its placeholders that name something
// in Chinese: long enough to mean a word, not a number or a lone symbol.
QStringList fragments(const QString& source)
{
    QStringList pieces;
    // "相机%1: 温度" splits into "相机" and "温度", and both are kept with two ideographs each. A piece
    // such as "第" has only one and is dropped.
    for (const QString& piece :
        source.split(QRegExp(QStringLiteral("%\\d|\\s+|[\\.:_/!?]")), Qt::SkipEmptyParts)) {
        int han = 0;
        for (QChar c : piece)
            han += isHan(c) ? 1 : 0;
        if (han >= 2)
            pieces << piece;
    }
    return pieces;
}

} // namespace

QStringList texts(QWidget* root)
{
    QStringList out;
    widgetTexts(out, root);
    // The search is recursive and includes hidden children, which the render below does not paint.
    for (QWidget* child : root->findChildren<QWidget*>())
        widgetTexts(out, child);
    // Painted texts are added only for a visible root. They all carry the root's path, because the
    // recorder cannot tell which child drew them, and a label's text can thus appear both read and
    // painted.
    if (root->isVisible()) {
        RecordingDevice device(root->size());
        root->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
        for (const QString& painted : device.texts())
            add(out, root, QStringLiteral("[painted] ") + painted);
    }
    return out;
}

// Returns bare texts without a path, so the result does not suit untranslated().
QStringList paintedTexts(QWidget* widget)
{
    RecordingDevice device(widget->size());
    widget->render(&device);
    return device.texts();
}

QStringList untranslated(const QStringList& found, int language)
{
    const int names = 317; // the languages' own names
    QSet<QString> allowed;
    // Takes the names in every language of the table, as a language list may show any of them
    // whatever the panel is set to.
    for (int l = 0; l < TextTable::kLanguages; ++l)
        allowed << textTable().cell(names, l);
    allowed << QStringLiteral("简体中文") << QStringLiteral("繁體中文") << QStringLiteral("日文")
            << QStringLiteral("日本語");

    QStringList sourceFragments;
    QSet<QChar> chineseOnly;
    if (language == TextTable::Japanese) {
        // The calendars' weekday names come from the Japanese locale: 月 火 水 ...
        const QLocale japaneseLocale(QLocale::Japanese, QLocale::Japan);
        // Qt numbers the days 1 to 7. Both the format and the standalone forms are allowed, since
        // a calendar may use either.
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
            for (QLocale::FormatType format :
                {QLocale::LongFormat, QLocale::ShortFormat, QLocale::NarrowFormat})
                allowed << japaneseLocale.dayName(day, format)
                        << japaneseLocale.standaloneDayName(day, format);
        QString japanese;
        const QStringList sources = japaneseSources(&japanese);
        QString chinese = sources.join(QString());
        // Both sides are completed before anything is compared; a character missing from the
        // Japanese side would wrongly count as Chinese.
        for (int row = 0; row < TextTable::kRows; ++row) {
            chinese += textTable().cell(row, TextTable::SimplifiedChinese);
            japanese += textTable().cell(row, TextTable::Japanese);
        }
        // A word the Japanese texts use themselves (温度) is Japanese too.
        for (const QString& source : sources)
            for (const QString& fragment : fragments(source))
                if (!japanese.contains(fragment))
                    sourceFragments << fragment;
        // An ideograph found anywhere in the Japanese texts is accepted, so only those on the
        // Chinese side alone remain.
        for (QChar c : chinese)
            if (isHan(c) && !japanese.contains(c))
                chineseOnly << c;
    }

    QStringList bad;
    for (const QString& entry : found) {
        // Cuts at the first separator. An entry without one would give -1 + 2 = 1 and lose its
        // first character, so entries must come from texts().
        const QString text = entry.mid(entry.indexOf(QStringLiteral(": ")) + 2);
        const QString painted = QStringLiteral("[painted] ");
        // The whole text must match: a language's name inside a longer sentence does not excuse
        // the sentence.
        if (allowed.contains(text)
            || (text.startsWith(painted) && allowed.contains(text.mid(painted.size()))))
            continue;
        bool chinese = false;
        if (language == TextTable::Japanese) {
            // Both tests are needed. A Chinese word can consist of characters Japanese also uses,
            // which only the fragments catch, while a lone Chinese character is too short to be a
            // fragment.
            for (const QString& fragment : sourceFragments)
                chinese = chinese || text.contains(fragment);
            for (QChar c : text)
                chinese = chinese || chineseOnly.contains(c);
        } else {
            for (QChar c : text)
                chinese = chinese || isChineseOrKana(c);
        }
        if (chinese)
            bad << entry;
    }
    return bad;
}

} // namespace screencheck
