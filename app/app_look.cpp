#include "app/app_look.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace tessera {

QFont windowFont()
{
    QFont font;
    // Listed as a whole, so that Latin and kana come from the same proportional
    // face: naming only the first would mix in whatever the fallback picks.
    // On a Windows without the designed face, its other Japanese UI faces.
    font.setFamilies({u"ＭＳ Ｐゴシック"_s, u"MS PGothic"_s, u"IPAPGothic"_s, u"IPA Pゴシック"_s,
                      u"Noto Sans CJK JP"_s, u"Meiryo UI"_s, u"Yu Gothic UI"_s, u"MS UI Gothic"_s});
    font.setPixelSize(12);
    return font;
}

void applyAppLook(QApplication& app)
{
#ifdef Q_OS_WIN
    // The system's own look, which the window was designed in.
    app.setStyle(QStyleFactory::create(u"windowsvista"_s));
#else
    app.setStyle(QStyleFactory::create(u"Fusion"_s));
#endif
    app.setFont(windowFont());
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Japanese), u"qtbase"_s, u"_"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

}  // namespace tessera
