#pragma once

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

class QTranslator;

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

    // Also puts Qt's own texts (standard buttons, the print and file
    // dialogs) in the active language, from the translations the system
    // ships with Qt; without them Qt's texts stay in English. Meant for the
    // module's one dispatcher: its texts go when it goes.
    void setTranslatesQt(bool on);
    bool translatesQt() const { return m_translatesQt; }
    // The locale of Qt's texts for a language of the module.
    static QString qtLocaleName(int language);
    // The language of the dispatcher that puts Qt's texts in its language
    // (the module's), 1 while there is none: the standard boxes and the
    // grids' own texts follow it, as Qt's buttons do.
    static int uiLanguage();

signals:
    void languageChanged(int language);

private:
    friend class Translator;
    void add(Translator* t);
    void remove(Translator* t);

    QStringList m_languages{QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
                            QStringLiteral("English")};
    void loadQtTexts();

    int m_active = 1;
    std::vector<Translator*> m_translators;
    bool m_translatesQt = false;
    std::unique_ptr<QTranslator> m_qtTexts;
};

} // namespace zelta::i18n
