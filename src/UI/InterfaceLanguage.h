#pragma once
// The interface's language. The source texts are Chinese; a translation
// embedded under :/i18n is chosen from the messages locale the way gettext
// chooses (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG): the C locale and a
// Chinese locale keep the source, a language we have is used, and any other
// language falls back to English, which more people read than Chinese.

#include <QString>

class QCoreApplication;
class QLocale;

namespace InterfaceLanguage {

// The code of the translation for `locale` ("en"), empty for the source texts.
QString chosenFor(const QLocale& locale);

// Installs the system locale's translation on `app`; call it before any
// window or text is made, as texts are translated when they are set.
void install(QCoreApplication& app);

}  // namespace InterfaceLanguage
