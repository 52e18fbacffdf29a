#pragma once

#include <QObject>
#include <QStringList>
#include <vector>

namespace zelta::i18n {

class Translator;

// The active user-interface language of the module: 1 Portuguese,
// 2 Spanish, 3 English. Translators linked to it follow every change.
class LangDispatcher : public QObject {
    Q_OBJECT
public:
    explicit LangDispatcher(QObject* owner = nullptr);
    ~LangDispatcher() override;

    int activeLanguage() const { return m_active; }
    void setActiveLanguage(int language); // out of range: 1
    const QStringList& languages() const { return m_languages; }

signals:
    void languageChanged(int language);

private:
    friend class Translator;
    void add(Translator* t);
    void remove(Translator* t);

    QStringList m_languages{QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
                            QStringLiteral("English")};
    int m_active = 1;
    std::vector<Translator*> m_translators;
};

} // namespace zelta::i18n
