#include "app/DisplayLanguage.h"

#include "app/TextTable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTranslator>

// Resources of a static library are registered only when something calls their
// initialiser, and the macro must be used outside any namespace.
static void registerTranslationResource()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(translations);
        return true;
    }();
    (void)registered;
}

namespace {

// The .qm file of each text table column; Simplified Chinese has none.
const char* const kTranslationFiles[TextTable::kLanguages]
    = {nullptr, "moldmonitor_en", "moldmonitor_zh_TW", "moldmonitor_ja"};

} // namespace

bool setDisplayLanguage(int language)
{
    textTable().setCurrentLanguage(language);
    // Kept for the life of the process; reachable, so never reported as a leak.
    static QTranslator* const translator = new QTranslator;
    QCoreApplication::removeTranslator(translator);
    const char* file = kTranslationFiles[textTable().currentLanguage()];
    if (!file)
        return true;
    registerTranslationResource();
    if (!translator->load(QLatin1String(file), QStringLiteral(":/translations"))) {
        qWarning() << "cannot load the translations" << file << "; fixed texts stay Chinese";
        return false;
    }
    if (!QCoreApplication::installTranslator(translator)) {
        qWarning() << "cannot install the translations" << file;
        return false;
    }
    return true;
}
