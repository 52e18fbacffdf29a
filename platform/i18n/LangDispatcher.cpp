#include "platform/i18n/LangDispatcher.h"

#include "platform/i18n/Translator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>

namespace zelta::i18n {

namespace {
LangDispatcher*& qtTextsDispatcher() {
    static LangDispatcher* d = nullptr;
    return d;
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
    if (!texts->load(QLocale(qtLocaleName(m_active)), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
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
