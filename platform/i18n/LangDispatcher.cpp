#include "platform/i18n/LangDispatcher.h"

#include "platform/i18n/Translator.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QMutex>
#include <QTranslator>
#include <algorithm>

namespace zelta::i18n {

namespace {
LangDispatcher*& qtTextsDispatcher() {
    static LangDispatcher* d = nullptr;
    return d;
}

// Qt's own texts for a locale, read from their file once per process: a
// module loaded again, or a language chosen again, finds them in memory.
// Empty when Qt's texts for it are not installed. The bytes stay as long as
// the process, since a translator loaded from memory reads from them.
const QByteArray& qtTextsData(const QString& locale) {
    static QMutex mutex;
    static auto* loaded = new QHash<QString, QByteArray>;
    QMutexLocker lock(&mutex);
    auto it = loaded->constFind(locale);
    if (it != loaded->constEnd()) return *it;
    QByteArray data;
    QTranslator probe;
    if (probe.load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QFile file(probe.filePath());
        if (file.open(QIODevice::ReadOnly)) data = file.readAll();
    }
    return *loaded->insert(locale, data);
}
} // namespace

LangDispatcher::LangDispatcher(QObject* owner) : QObject(owner) {}

LangDispatcher::~LangDispatcher() {
    setTranslatesQt(false);
    const auto list = m_translators;
    for (Translator* t : list)
        t->setDispatcher(nullptr);
}

void LangDispatcher::setActiveLanguage(int language) {
    if (language < 1 || language > static_cast<int>(m_languages.size())) language = 1;
    m_active = language;
    // Installing a translator sends every window a language change: texts
    // already loaded for this language stay.
    if (m_translatesQt && !(m_qtTexts && m_qtTexts->objectName() == qtLocaleName(language)))
        loadQtTexts();
    const auto list = m_translators;
    for (Translator* t : list)
        t->apply();
    emit languageChanged(language);
}

QString LangDispatcher::qtLocaleName(int language) {
    switch (language) {
    case 2:
        return QStringLiteral("es");
    case 3:
        return QStringLiteral("en");
    default:
        return QStringLiteral("pt_BR");
    }
}

void LangDispatcher::setTranslatesQt(bool on) {
    if (on == m_translatesQt) return;
    m_translatesQt = on;
    if (on) {
        qtTextsDispatcher() = this;
        loadQtTexts();
    } else {
        if (qtTextsDispatcher() == this) qtTextsDispatcher() = nullptr;
        m_qtTexts.reset(); // a translator leaves the application as it goes
    }
}

int LangDispatcher::uiLanguage() {
    const LangDispatcher* d = qtTextsDispatcher();
    return d ? d->activeLanguage() : 1;
}

void LangDispatcher::loadQtTexts() {
    m_qtTexts.reset();
    auto texts = std::make_unique<QTranslator>();
    texts->setObjectName(qtLocaleName(m_active));
    const QByteArray& data = qtTextsData(qtLocaleName(m_active));
    if (data.isEmpty() ||
        !texts->load(reinterpret_cast<const uchar*>(data.constData()), int(data.size())))
        return; // not installed: Qt's texts stay in English
    QCoreApplication::installTranslator(texts.get());
    m_qtTexts = std::move(texts);
}

void LangDispatcher::add(Translator* t) {
    if (std::find(m_translators.begin(), m_translators.end(), t) == m_translators.end())
        m_translators.push_back(t);
}

void LangDispatcher::remove(Translator* t) {
    m_translators.erase(std::remove(m_translators.begin(), m_translators.end(), t),
                        m_translators.end());
}

} // namespace zelta::i18n
