// Which language the locale variables choose, as a started program sees
// them: this test program run again with each set of variables.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct Case {
    QStringList variables;  // NAME=value; the locale variables not named are unset
    QString language;       // empty: the Chinese source texts
};

QString languageUnder(const QStringList& variables) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    for (const QString& variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-language")});
    if (!child.waitForFinished(20000)) return QStringLiteral("(did not finish)");
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

TEST(LocaleChoice, EnglishLocalesGetEnglishAndChineseOrCLocalesTheSource) {
    const QList<Case> cases = {
        {{}, {}},
        {{QStringLiteral("LANG=C")}, {}},
        {{QStringLiteral("LANG=C.UTF-8")}, {}},
        {{QStringLiteral("LANG=POSIX")}, {}},
        {{QStringLiteral("LANG=zh_CN.UTF-8")}, {}},
        {{QStringLiteral("LANG=zh_TW.UTF-8")}, {}},
        {{QStringLiteral("LANG=en_US.UTF-8")}, QStringLiteral("en")},
        {{QStringLiteral("LANG=en_GB.UTF-8")}, QStringLiteral("en")},
        {{QStringLiteral("LANG=en_US")}, QStringLiteral("en")},
        {{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("LC_MESSAGES=en_US.UTF-8")},
         QStringLiteral("en")},
        {{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LC_MESSAGES=zh_CN.UTF-8")}, {}},
        {{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("LC_ALL=en_GB.UTF-8")},
         QStringLiteral("en")},
        {{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LC_ALL=C")}, {}},
        {{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("LANGUAGE=en")}, QStringLiteral("en")},
        {{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LANGUAGE=zh_CN:en")}, {}},
        {{QStringLiteral("LANG=de_DE.UTF-8"), QStringLiteral("LANGUAGE=de:en")},
         QStringLiteral("en")},
        // As gettext: under the C locale LANGUAGE is not looked at.
        {{QStringLiteral("LANG=C"), QStringLiteral("LANGUAGE=en")}, {}},
        // A language we have no translation for: English, read by more people than Chinese.
        {{QStringLiteral("LANG=de_DE.UTF-8")}, QStringLiteral("en")},
        {{QStringLiteral("LANG=de_DE.UTF-8"), QStringLiteral("LANGUAGE=de:zh_CN")}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageUnder(c.variables), QStringLiteral("[%1]").arg(c.language))
            << qPrintable(c.variables.join(u' '));
}

}  // namespace
