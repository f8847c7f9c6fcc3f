/*
 * Checks a four-language text table from two sides: the texts of the built-in JSON resource, and
 * how the loader and the lookups treat bad input. builtIn() loads the resource once and hands it
 * out read-only to the tests of its content. Tests that load other JSON or switch the language use
 * a table of their own or the process-wide one. A cell is addressed by row and language, and one
 * that is absent or out of range reads as an empty string rather than an error.
 */
#include "app/TextTable.h"
#include "app/TextEntries.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

// Rows 0 to 625. The resource holds one element for each, in order, even for those without text.
constexpr int kDefinedRows = 626;
// Rows this monitor adds for what it tells of its own (the IO link, stale
// answers, an alarm kept over a restart, ...): from 1024 on, ascending, each
// subsystem in its own block.
constexpr int kOwnRowsFirst = 1024;
// Rows that are present in the resource but empty in all four languages; the set after it lists
// rows that lack just the English cell. A row that gets its text has to leave these sets, as text
// where none is expected fails too.
const std::set<int> kUnlistedRows = {153, 321, 322, 530, 531, 532, 533, 534, 535, 536, 537, 538, 539, 578};
const std::set<int> kEmptyEnglishRows = {549, 552, 553, 555, 557, 561, 618};

const TextTable& builtIn()
{
    static TextTable table;
    // ASSERT_ cannot be used in a function that returns a value, hence EXPECT_ and the flag. Being
    // static, the load runs once, so a failure is reported in the first test that calls this and
    // not repeated in later ones.
    static const bool loaded = [] {
        QString error;
        const bool ok = table.loadBuiltIn(&error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }();
    (void)loaded;
    return table;
}

// Sorted, because languages order their words differently, and with repeats kept: "Detection %2 of
// camera %1 " gives %1, %2. One digit is matched, so "%10" would count as %1.
QStringList placeholders(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("%[1-9]"));
    QStringList found;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    found.sort();
    return found;
}

// Makes line ends visible in failure messages, where two cells may differ just in \r\n against \n.
// The copy is needed because replace() changes its string in place.
std::string show(const QString& text)
{
    return QString(text)
        .replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .toStdString();
}

} // namespace

// The own rows the built-in file holds, in file order.
std::set<int> ownRows()
{
    QFile file(QStringLiteral(":/texts/texts.json"));
    // Loading the built-in table registers the resource, so builtIn() has to run first; otherwise
    // the set stays empty and the own rows would count as unlisted.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    std::set<int> own;
    // Own rows are taken by position, after the first 626 elements, and not by number. This counts
    // on the order that the next test checks.
    for (int i = kDefinedRows; i < rows.size(); ++i)
        own.insert(rows.at(i).toObject().value(QStringLiteral("row")).toInt(-1));
    return own;
}

TEST(TextTable, BuiltInFileHoldsRowsZeroTo625ThenTheOwnRowsInOrder)
{
    builtIn(); // registers the resource
    QFile file(QStringLiteral(":/texts/texts.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    // Also stops the test when the JSON does not parse, as the array is then empty and the loop
    // would check nothing.
    ASSERT_GT(rows.size(), kDefinedRows);
    // One below the first own row, so that 1024 itself passes the check against the previous
    // number, while a repeated or falling number fails.
    int previous = kOwnRowsFirst - 1;
    for (int i = 0; i < rows.size(); ++i) {
        const int row = rows.at(i).toObject().value(QStringLiteral("row")).toInt(-1);
        if (i < kDefinedRows) {
            EXPECT_EQ(i, row);
            continue;
        }
        EXPECT_GT(row, previous) << "own rows ascend from " << kOwnRowsFirst;
        EXPECT_LT(row, TextTable::kRows);
        previous = row;
    }
}

TEST(TextTable, EveryListedRowHasFourCellsAndOthersStayEmpty)
{
    const TextTable& table = builtIn();
    const std::set<int> ownListed = ownRows();
    // Runs over the whole table, so the gap from 626 to 1023 is checked to be empty too.
    for (int row = 0; row < TextTable::kRows; ++row) {
        for (int language = 0; language < TextTable::kLanguages; ++language) {
            const bool own = ownListed.count(row) == 1;
            const bool listed = (row < kDefinedRows && kUnlistedRows.count(row) == 0) || own;
            const bool emptyEnglish = language == TextTable::English && kEmptyEnglishRows.count(row) == 1;
            // Checked both ways: row 153 must be empty in all four languages, row 549 in English
            // alone, and row 0 in none.
            EXPECT_EQ(listed && !emptyEnglish, !table.cell(row, language).isEmpty())
                << "row " << row << " language " << language;
        }
    }
}

TEST(TextTable, QuotedCellsAreExact)
{
    struct Case {
        int row;
        int language;
        const char* expected;
    };
    const int zh = TextTable::SimplifiedChinese, en = TextTable::English, zht = TextTable::TraditionalChinese,
              ja = TextTable::Japanese;
    // Blanks and line ends are compared as they stand, so the loader must not trim or normalise a
    // cell: row 409 keeps its four leading blanks and row 73 its trailing one.
    const Case cases[] = {
        {0, zh, "相机参数文件打开错误！"},
        {0, en, "Camera parameter file error!"},
        {39, zh, "警告：相机丢失，请检查连线！"},
        {39, en, "Warning: The camera is unavailable, \r\n please check the connection!"},
        {40, zh, "IO初始化失败！"},
        {40, en, "IO initialization failed!"},
        {133, zh, "系统正在初始化，请稍后......"},
        {133, en, "The system is initializing, \r\n please wait.."},
        {135, zh, "数据库打开失败，请重新启动！"},
        {135, en, "Database failed to open, please restart!"},
        {150, zh, "程序启动，相机数%1"},
        {150, en, "The system is ready, there is %1 cameras"},
        {151, zh, "%1号相机、"},
        {151, en, "Camera %1 "},
        // The loss record: %1 the camera's loss count, %2 its serial.
        {332, zh, "第%1次丢失相机, %2"},
        {332, en, "The %1th Camera Lost, %2"},
        {332, zht, "第%1次遺失相機, %2"},
        {152, zh, " 报警"},
        {152, en, "Alarm"},
        {160, zh, "系统参数文件错误，请还原\n参数组或联系供应商！"},
        {160, en,
            "System parameter file error, please \r\n restore parameter group \r\n or contact supplier"},
        {263, zh, "成品"},
        {263, en, "Prod"},
        {264, zh, "模腔"},
        {264, en, "Mold"},
        {301, zh, "开模终"},
        {301, en, "Open"},
        {302, zh, "安全门"},
        {302, en, "Safety"},
        {303, zh, "托退终"},
        {303, en, "Back"},
        {304, zh, "保留"},
        {304, en, "RSV"},
        {305, zh, "合模"},
        {305, en, "Clmp"},
        {306, zh, "顶针"},
        {306, en, "Thim"},
        {307, zh, "警报"},
        {307, en, "Alrm"},
        {310, zh, "取样中"},
        {310, en, "resampling"},
        {311, zh, "停止中"},
        {311, en, "stopping"},
        {312, zh, "检测中"},
        {312, en, "detecting"},
        {317, zh, "简体中文"},
        {317, en, "English"},
        {317, zht, "繁體中文"},
        {317, ja, "日文"},
        {335, zh, "警告：长时间没有输入信号！"},
        {335, en, "Warnning: No Input Signal"},
        {357, en, "The password is wrong"},
        {357, ja, "パスワードが間違っています。\n再入力してください！"},
        {360, zh, "相机个数已变化，请检查连线！\n是否清除相机SN码？"},
        {360, en,
            "The number of camera has changed,\r\n please check the connection! \r\n Do you clear the camera "
            "SN code?"},
        {370, zh, "松开手进入触摸屏校正..."},
        {370, en, "Release hand into TS calibration"},
        {370, ja, "手を離してタッチパネル\n補正にに入ります.."},
        {384, zh, "标准"},
        {384, en, "Standard"},
        {385, zh, "双色机"},
        {385, en, "Two-color"},
        {386, zh, "转盘机"},
        {386, en, "Turntable"},
        // Rows whose English cell is empty
        {549, zh, "早班 / 晚班"},
        {552, zh, "统计文件不存在，需要重启来生成它"},
        {553, zh, "冲压"},
        {555, zh, "温度报警控制合模"},
        {557, zh, "参数组:"},
        {561, zh, "方向识别"},
        {618, zh, "温度警报，低温警报为%1，高温警报为%2，发射率为%3，温度类型为%4，发射温度%5，温度补偿%6"},
        {618, en, ""},
        // English cells as listed, with their escapes, blanks and oddities
        {68, en, "If you want to delete the first \r\ntemplate, please click \"Resample\"!"},
        {73, en, "Detection %2 of camera %1 "},
        {86, en, "，Changing the maximum gradation from %1 to %2"},
        {204, en, "  Break"},
        {218, en, "camera %1 detection %2 %3  %5 / %4    %6"},
        {345, en, "delay” setting"},
        {409, en, "    Alrm"},
        {458, en, "calibrate \n touch screen"},
        {527, en, "Are you sure you want to \r\n re年store the default settings"},
        {554, en, "温度警報制御型締"},
        {573, en, "温度补偿"},
        {617, en, "温度类型"},
        {625, en, ", Changing the Temperature compensation from %1 to %2"},
    };
    const TextTable& table = builtIn();
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.expected), table.cell(c.row, c.language))
            << "row " << c.row << " language " << c.language << ": " << show(table.cell(c.row, c.language));
}

TEST(TextTable, TranslationsCarryTheSamePlaceholdersAsTheEnglishCell)
{
    const TextTable& table = builtIn();
    // The own rows are not covered here. Rows without text pass, as neither side has placeholders.
    for (int row = 0; row < kDefinedRows; ++row) {
        // Where the English cell is empty the Simplified Chinese one is the original.
        const int original = kEmptyEnglishRows.count(row) ? TextTable::SimplifiedChinese : TextTable::English;
        const QStringList expected = placeholders(table.cell(row, original));
        for (int language = 0; language < TextTable::kLanguages; ++language) {
            // An empty English cell has nothing to compare: in row 618 the Simplified Chinese
            // original carries %1 to %6.
            if (language == TextTable::English && original != TextTable::English)
                continue;
            EXPECT_EQ(expected, placeholders(table.cell(row, language)))
                << "row " << row << " language " << language << ": " << show(table.cell(row, language));
        }
    }
}

TEST(TextTable, MultiLineMessagesStayMultiLineInEveryLanguage)
{
    // These two quoted Simplified Chinese cells are single-line by design.
    const std::set<std::pair<int, int>> singleLine
        = {{39, TextTable::SimplifiedChinese}, {133, TextTable::SimplifiedChinese}};
    const TextTable& table = builtIn();
    for (int row = 0; row < kDefinedRows; ++row) {
        // English decides which rows count as multi-line, so a row with an empty English cell is
        // passed over.
        if (!table.cell(row, TextTable::English).contains(QLatin1Char('\n')))
            continue;
        for (int language = 0; language < TextTable::kLanguages; ++language) {
            if (singleLine.count({row, language}))
                continue;
            // Looking for '\n' accepts both kinds of line end: row 160 has a bare \n in Simplified
            // Chinese and \r\n in English.
            EXPECT_TRUE(table.cell(row, language).contains(QLatin1Char('\n')))
                << "row " << row << " language " << language << ": " << show(table.cell(row, language));
        }
    }
}

TEST(TextTable, LanguageOutsideTheFourColumnsShowsSimplifiedChinese)
{
    TextTable table;
    ASSERT_TRUE(table.loadBuiltIn());
    for (int stored : {4, -1, 100, INT_MIN, INT_MAX}) {
        // Starting from Japanese tells a real fall-back to Simplified Chinese from a call that
        // leaves the language unchanged.
        table.setCurrentLanguage(TextTable::Japanese);
        table.setCurrentLanguage(stored);
        EXPECT_EQ(TextTable::SimplifiedChinese, table.currentLanguage()) << stored;
        EXPECT_EQ(QStringLiteral("程序启动，相机数%1"), table.text(Text::SystemReady)) << stored;
    }
    // In the order of the language numbers, as the loop uses one index for both.
    const char* const ownNames[] = {"简体中文", "English", "繁體中文", "日文"};
    for (int language = 0; language < TextTable::kLanguages; ++language) {
        table.setCurrentLanguage(language);
        EXPECT_EQ(language, table.currentLanguage());
        EXPECT_EQ(QString::fromUtf8(ownNames[language]), table.text(Text::LanguageNames));
    }
}

TEST(TextTable, ProcessWideLookupFollowsTheCurrentLanguage)
{
    // This table is shared by the whole process, so the language set last here stays in force
    // after the test.
    ASSERT_TRUE(textTable().loadBuiltIn());
    textTable().setCurrentLanguage(TextTable::English);
    EXPECT_EQ(QStringLiteral("Camera 3 "), textEntry(Text::CameraNumber).arg(3));
    // arg() fills the lowest-numbered placeholder first, so camera 5 goes to %1 and detection 2 to
    // %2, although %2 stands first in the text.
    EXPECT_EQ(QStringLiteral("Detection 2 of camera 5 "), textEntry(73).arg(5).arg(2));
    textTable().setCurrentLanguage(TextTable::SimplifiedChinese);
    EXPECT_EQ(QStringLiteral("3号相机、"), textEntry(Text::CameraNumber).arg(3));
    EXPECT_TRUE(textEntry(TextTable::kRows).isEmpty());
}

TEST(TextTable, OutOfRangeCellsAreEmpty)
{
    // Each index leaves its range alone, with the other one valid, and then both do at once; 4 is
    // the first language number past the last.
    const TextTable& table = builtIn();
    const std::pair<int, int> outside[]
        = {{-1, 0}, {TextTable::kRows, 0}, {INT_MAX, 0}, {0, -1}, {0, 4}, {INT_MIN, INT_MIN}};
    for (const auto& [row, language] : outside)
        EXPECT_TRUE(table.cell(row, language).isEmpty()) << row << " " << language;
    EXPECT_TRUE(table.text(-5).isEmpty());
}

TEST(TextTable, AcceptsTheLastRowAndLeavesMissingCellsEmpty)
{
    TextTable table;
    QString error;
    // Rows may come in any order and with gaps. In a raw string \r\n stays a pair of JSON escapes,
    // which the parser turns into the line end expected below.
    ASSERT_TRUE(table.loadFromJson(
        R"([{"row": 2047, "en": "last"}, {"row": 0, "zh": "甲", "ja": " x\r\n"}])", &error))
        << error.toStdString();
    EXPECT_EQ(QStringLiteral("last"), table.cell(2047, TextTable::English));
    EXPECT_TRUE(table.cell(2047, TextTable::SimplifiedChinese).isEmpty());
    EXPECT_EQ(QStringLiteral("甲"), table.cell(0, TextTable::SimplifiedChinese));
    EXPECT_EQ(QStringLiteral(" x\r\n"), table.cell(0, TextTable::Japanese));
}

TEST(TextTable, DamagedJsonIsRejectedAndTheOldTextsStay)
{
    struct Case {
        const char* what;
        const char* json;
    };
    // The number after a good object and the repeated row go wrong only at the second element, so
    // a loader that stored cells as it read them would already have replaced "kept" with "a".
    const Case cases[] = {
        {"empty input", ""},
        {"truncated", R"([{"row": 1, "en": "a"})"},
        {"not JSON", "\xff\xfe garbage"},
        {"object instead of array", R"({"row": 1, "en": "a"})"},
        {"element not an object", R"([{"row": 1, "en": "a"}, 7])"},
        {"row missing", R"([{"en": "a"}])"},
        {"row negative", R"([{"row": -1, "en": "a"}])"},
        {"row past the table", R"([{"row": 2048, "en": "a"}])"},
        {"row far past the table", R"([{"row": 1e300, "en": "a"}])"},
        {"row fractional", R"([{"row": 1.5, "en": "a"}])"},
        {"row as text", R"([{"row": "1", "en": "a"}])"},
        {"row twice", R"([{"row": 1, "en": "a"}, {"row": 1, "en": "b"}])"},
        {"cell not a string", R"([{"row": 1, "en": 5}])"},
    };
    for (const Case& c : cases) {
        TextTable table;
        ASSERT_TRUE(table.loadFromJson(R"([{"row": 1, "en": "kept"}])", nullptr));
        QString error;
        EXPECT_FALSE(table.loadFromJson(QByteArray(c.json), &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(QStringLiteral("kept"), table.cell(1, TextTable::English)) << c.what;
        // The error string is optional: with a null pointer the same input must be refused in the
        // same way.
        EXPECT_FALSE(table.loadFromJson(QByteArray(c.json), nullptr)) << c.what;
    }
}

TEST(TextTable, RowOutsideTheTableIsNamedInTheError)
{
    TextTable table;
    QString error;
    // The first element has a row and no cells, which is allowed, so the error has to name the
    // second. The range in the message ends at 2047, one below kRows.
    ASSERT_FALSE(table.loadFromJson(R"([{"row": 0}, {"row": 4096, "en": "a"}])", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("4096"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("0..2047"))) << error.toStdString();
}
