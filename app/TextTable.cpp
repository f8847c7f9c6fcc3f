/*
 * Holds the text table and fills it from JSON, normally the resource compiled into the program.
 * loadBuiltIn() registers and reads that resource and passes it to loadFromJson(), which checks
 * every row in a separate vector before replacing the cells. Lookups go through cell(), which does
 * the range check; text() and textEntry() add the current language. Loading leaves the language as
 * it is, so the two can be set in either order.
 */
#include "app/TextTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

// Resources of a static library are registered only when something calls their
// initialiser, and the macro must be used outside any namespace.
static void registerTextResource()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(texts);
        return true;
    }();
    (void)registered;
}

namespace {

// The position is the column number, so the order must match the Language enum.
const char* const kLanguageKeys[TextTable::kLanguages] = {"zh", "en", "zht", "ja"};

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

} // namespace

// All cells exist from the start, so a lookup before loading gives an empty string.
TextTable::TextTable()
    : cells_(static_cast<size_t>(kRows) * kLanguages)
{ }

bool TextTable::loadFromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(error,
            QStringLiteral("texts: damaged JSON at offset %1: %2")
                .arg(parseError.offset)
                .arg(parseError.errorString()));
        return false;
    }
    if (!document.isArray()) {
        setError(error, QStringLiteral("texts: the document is not an array of rows"));
        return false;
    }

    // Rows are collected here, so returning on a fault halfway through leaves cells_ untouched.
    std::vector<QString> loaded(static_cast<size_t>(kRows) * kLanguages);
    std::vector<bool> seen(kRows, false);
    const QJsonArray rows = document.array();
    for (int index = 0; index < rows.size(); ++index) {
        const QJsonValue entry = rows.at(index);
        if (!entry.isObject()) {
            setError(error, QStringLiteral("texts: element %1 is not an object").arg(index));
            return false;
        }
        const QJsonObject object = entry.toObject();
        const QJsonValue rowValue = object.value(QStringLiteral("row"));
        // JSON numbers are doubles: 3.5 must be refused before the cast below would turn it into
        // row 3.
        const double rowNumber = rowValue.toDouble(-1.0);
        if (!rowValue.isDouble() || rowNumber != std::floor(rowNumber) || rowNumber < 0
            || rowNumber >= kRows) {
            setError(error,
                QStringLiteral("texts: element %1 has row %2, outside 0..%3")
                    .arg(index)
                    .arg(rowValue.isDouble() ? QString::number(rowNumber) : QStringLiteral("(none)"))
                    .arg(kRows - 1));
            return false;
        }
        const int row = static_cast<int>(rowNumber);
        if (seen[static_cast<size_t>(row)]) {
            setError(error, QStringLiteral("texts: row %1 is given twice").arg(row));
            return false;
        }
        seen[static_cast<size_t>(row)] = true;
        for (int language = 0; language < kLanguages; ++language) {
            const QJsonValue value = object.value(QLatin1String(kLanguageKeys[language]));
            // Only an absent key is skipped; a JSON null is a value that is not a string and fails
            // the load.
            if (value.isUndefined())
                continue;
            if (!value.isString()) {
                setError(error,
                    QStringLiteral("texts: row %1, cell \"%2\" is not a string")
                        .arg(row)
                        .arg(QLatin1String(kLanguageKeys[language])));
                return false;
            }
            // Row 5 in English (column 1) lands at 5 * 4 + 1 = 21; cell() uses the same formula.
            loaded[static_cast<size_t>(row) * kLanguages + static_cast<size_t>(language)] = value.toString();
        }
    }
    // The old strings die with the local vector, so references handed out earlier by cell() end
    // here.
    cells_.swap(loaded);
    return true;
}

bool TextTable::loadBuiltIn(QString* error)
{
    registerTextResource();
    QFile file(QStringLiteral(":/texts/texts.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("texts: the built-in text resource is missing"));
        return false;
    }
    return loadFromJson(file.readAll(), error);
}

const QString& TextTable::cell(int row, int language) const
{
    // Static because the function returns a reference, which must outlive the call.
    static const QString empty;
    if (row < 0 || row >= kRows || language < 0 || language >= kLanguages)
        return empty;
    return cells_[static_cast<size_t>(row) * kLanguages + static_cast<size_t>(language)];
}

QString TextTable::text(int row) const
{
    return cell(row, currentLanguage());
}

void TextTable::setCurrentLanguage(int language)
{
    // cell() would answer an out-of-range language with empty strings, so 7, for example, becomes
    // 0 here.
    if (language < 0 || language >= kLanguages)
        language = SimplifiedChinese;
    currentLanguage_.store(language, std::memory_order_relaxed);
}

TextTable& textTable()
{
    // Built on the first call, with empty cells until a load succeeds.
    static TextTable table;
    return table;
}

QString textEntry(int row)
{
    return textTable().text(row);
}
