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
    font.setFamilies({u"ＭＳ Ｐゴシック"_s, u"MS PGothic"_s, u"IPAPGothic"_s, u"IPA Pゴシック"_s,
                      u"Noto Sans CJK JP"_s});
    font.setPixelSize(12);
    return font;
}

void applyAppLook(QApplication& app)
{
    app.setStyle(QStyleFactory::create(u"Fusion"_s));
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
