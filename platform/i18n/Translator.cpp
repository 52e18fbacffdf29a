/*
 * Keeps a form's captions, hints and message strings in three languages and writes the texts of
 * the active language onto the form's objects. Each translator registers with a LangDispatcher,
 * which calls apply() when the language changes. language() reads the active language from that
 * dispatcher. pick() falls back to the first text when the chosen one is empty.
 */
#include "platform/i18n/Translator.h"

#include "platform/i18n/LangDispatcher.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace zelta::i18n {

// Parented to the form, so it is destroyed along with it.
Translator::Translator(QWidget* form, LangDispatcher* dispatcher) : QObject(form), m_form(form) {
    setDispatcher(dispatcher);
}

Translator::~Translator() {
    // Unregisters, so the dispatcher never calls apply() on a destroyed translator.
    if (m_dispatcher) m_dispatcher->remove(this);
}

void Translator::setDispatcher(LangDispatcher* dispatcher) {
    // Leaves the previous dispatcher before joining the new one; add ignores a translator already
    // listed.
    if (m_dispatcher) m_dispatcher->remove(this);
    m_dispatcher = dispatcher;
    if (dispatcher) dispatcher->add(this);
}

void Translator::addCaption(const QString& component, const Texts& texts) {
    // Only the first registration is recorded in the order list. Adding again replaces the texts
    // but keeps their place, so apply() sets them in registration order.
    if (!m_captions.contains(component)) m_captionOrder << component;
    m_captions.insert(component, texts);
}

void Translator::addHint(const QString& component, const Texts& texts) {
    if (!m_hints.contains(component)) m_hintOrder << component;
    m_hints.insert(component, texts);
}

void Translator::addString(const QString& id, const Texts& texts) {
    m_strings.insert(id, texts);
}

int Translator::language() const {
    return m_dispatcher ? m_dispatcher->activeLanguage() : 1;
}

// Language 2 with an empty Spanish text gives the Portuguese one; an out-of-range language also
// gives texts[0].
QString Translator::pick(const Texts& texts, int language) {
    const int i = language - 1;
    if (i >= 0 && i < 3 && !texts[static_cast<size_t>(i)].isEmpty())
        return texts[static_cast<size_t>(i)];
    return texts[0];
}

QString Translator::string(const QString& id) const {
    auto it = m_strings.constFind(id);
    // An unknown id gives a null QString.
    return it == m_strings.constEnd() ? QString() : pick(*it, language());
}

void Translator::apply() {
    // The form is held weakly: once it is gone, nothing is applied.
    if (!m_form) return;
    const int lang = language();
    for (const QString& name : m_captionOrder) {
        const QString text = pick(m_captions.value(name), lang);
        // The form itself is matched first, then any descendant with that object name.
        QObject* o =
            m_form->objectName() == name ? m_form.data() : m_form->findChild<QObject*>(name);
        if (!o) continue;
        // Actions are tested first. A window gets a title only when it is not a button, label or
        // group box. Any other object gets a dynamic "caption" property.
        if (auto* a = qobject_cast<QAction*>(o))
            a->setText(text);
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            b->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(o))
            l->setText(text);
        else if (auto* g = qobject_cast<QGroupBox*>(o))
            g->setTitle(text);
        else if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
            w->setWindowTitle(text);
        else
            o->setProperty("caption", text);
    }
    for (const QString& name : m_hintOrder) {
        const QString text = pick(m_hints.value(name), lang);
        // A widget with the name takes the hint before an action; a name matching neither is
        // skipped.
        if (auto* w = m_form->findChild<QWidget*>(name))
            w->setToolTip(text);
        else if (auto* a = m_form->findChild<QAction*>(name))
            a->setToolTip(text);
    }
}

} // namespace zelta::i18n
