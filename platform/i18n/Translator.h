#pragma once

#include "platform/i18n/LangDispatcher.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>

namespace zelta::i18n {

class LangDispatcher;

// The texts of one form in the three languages: captions and hints of its
// components (found by object name) and message strings by id. A text
// missing in a language falls back to the Portuguese one.
class Translator : public QObject {
    Q_OBJECT
public:
    using Texts = std::array<QString, 3>; // Portuguese, Spanish, English

    explicit Translator(QWidget* form, LangDispatcher* dispatcher = nullptr);
    ~Translator() override;

    void setDispatcher(LangDispatcher* dispatcher);
    LangDispatcher* dispatcher() const { return m_dispatcher; }

    void addCaption(const QString& component, const Texts& texts);
    void addHint(const QString& component, const Texts& texts);
    void addString(const QString& id, const Texts& texts);

    int language() const; // the dispatcher's, or 1
    QString string(const QString& id) const;
    // Applies the texts of the current language to the form's components.
    void apply();

private:
    static QString pick(const Texts& texts, int language);

    QPointer<QWidget> m_form;
    QPointer<LangDispatcher> m_dispatcher;
    QHash<QString, Texts> m_captions, m_hints, m_strings;
    QList<QString> m_captionOrder, m_hintOrder;
};

} // namespace zelta::i18n
