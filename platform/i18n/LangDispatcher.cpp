#include "platform/i18n/LangDispatcher.h"

#include "platform/i18n/Translator.h"

#include <algorithm>

namespace zelta::i18n {

LangDispatcher::LangDispatcher(QObject* owner) : QObject(owner) {}

LangDispatcher::~LangDispatcher() {
    const auto list = m_translators;
    for (Translator* t : list)
        t->setDispatcher(nullptr);
}

void LangDispatcher::setActiveLanguage(int language) {
    if (language < 1 || language > static_cast<int>(m_languages.size())) language = 1;
    m_active = language;
    const auto list = m_translators;
    for (Translator* t : list)
        t->apply();
    emit languageChanged(language);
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
