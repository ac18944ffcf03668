/*
 * Chooses the interface translation from the locale's list of UI languages and installs it on the
 * application.
 */
#include "UI/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>

namespace {

const QString kFallback = QStringLiteral("en");

QString translationFile(const QString& code) {
    return QStringLiteral(":/i18n/vesk_%1.qm").arg(code);
}

}  // namespace

namespace InterfaceLanguage {

QString chosenFor(const QLocale& locale) {
    // gettext ignores LANGUAGE under the C locale; so do we.
    if (locale.language() == QLocale::C) return {};
    // The first listed language that is Chinese or has an embedded file decides. For example, with
    // ["fr-FR", "de-DE"] and only a German file embedded, the result is "de"; if neither language
    // has a file, it falls back to "en".
    for (const QString& name : locale.uiLanguages()) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::Chinese) return {};
        const QString code = QLocale::languageToCode(language);
        if (QFile::exists(translationFile(code))) return code;
    }
    return kFallback;
}

void install(QCoreApplication& app) {
    const QString code = chosenFor(QLocale());
    if (code.isEmpty()) return;
    // The translator is parented to the app, so it lives as long as the app. If the file does not
    // load, no translator is installed and the source texts stay.
    auto* translator = new QTranslator(&app);
    if (translator->load(translationFile(code)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace InterfaceLanguage
