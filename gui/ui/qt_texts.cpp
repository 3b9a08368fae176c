#include "gui/ui/qt_texts.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tavo {

bool LoadGermanQtTexts() {
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_de"), folder) ||
        !QCoreApplication::installTranslator(translator.get()))
        return false;
    // The application owns it from here, so the texts stay installed for the whole run.
    translator.release()->setParent(QCoreApplication::instance());
    return true;
}

}  // namespace tavo
