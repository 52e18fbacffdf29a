/*
 * Implements the data-aware controls. Each control owns a FieldLink whose refresh signal drives
 * the control's display(), and whose edit() opens edit state on the query before any value is
 * written. Typed text stays in the control, marked by a modified flag, until focus leaves, the
 * data set calls updateData through the link, or the user picks an item. While that flag is set
 * and the row is being edited, display() does not re-read the field. User event handlers run
 * through Application::run, and m_showing marks changes the control makes itself so they are not
 * taken for user input.
 */
#include "platform/ui/DBControls.h"

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <algorithm>

namespace zelta::ui {

using db::DataSetState;

// ---- link

FieldLink::FieldLink(QObject* control) : QObject(control) {}

FieldLink::~FieldLink() {
    // m_source is a QPointer, so this is skipped once the source has already been destroyed.
    if (m_source) m_source->removeLink(this);
}

void FieldLink::setDataSource(db::DataSource* source) {
    // Setting the same source again returns before anything is connected, so connections are never
    // doubled.
    if (m_source == source) return;
    if (m_source) {
        // Drops every connection from the old source to this link, the lambda included, before the
        // link registers with the new source.
        disconnect(m_source, nullptr, this, nullptr);
        m_source->removeLink(this);
    }
    m_source = source;
    if (source) {
        source->addLink(this);
        connect(source, &db::DataSource::dataSetChanged, this, &FieldLink::refresh);
        connect(source, &db::DataSource::dataSetScrolled, this, &FieldLink::refresh);
        connect(source, &db::DataSource::stateChanged, this, &FieldLink::refresh);
        // Refreshes only for a change to this link's own field, or for a change reported with a
        // null field (the whole record).
        connect(source, &db::DataSource::recordChanged, this, [this](db::Field* f) {
            if (!f || f == field()) emit refresh();
        });
        connect(source, &QObject::destroyed, this, &FieldLink::refresh);
    }
    // Also runs when the source is null, so the control clears its display.
    emit refresh();
}

void FieldLink::setFieldName(const QString& name) {
    m_fieldName = name;
    emit refresh();
}

db::Query* FieldLink::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

db::Field* FieldLink::field() const {
    db::Query* q = dataSet();
    // Null when there is no data set, the query is closed, no field name is set or findField finds
    // nothing; callers treat null as "not bound".
    return q && q->active() && !m_fieldName.isEmpty() ? q->findField(m_fieldName) : nullptr;
}

bool FieldLink::editing() const {
    db::Query* q = dataSet();
    return q && (q->state() == DataSetState::Edit || q->state() == DataSetState::Insert);
}

bool FieldLink::edit() {
    db::Query* q = dataSet();
    // Returns true only when the query ends up in Edit or Insert state. A state that is already
    // editing counts; a query that cannot be modified or a disabled source refuses.
    if (!q || !q->active() || !field()) return false;
    if (editing()) return true;
    if (!q->canModify() || (m_source && !m_source->enabled())) return false;
    bool ok = false;
    // q->edit() runs inside Application::run, so its failure is reported to the user and turns
    // into false instead of an exception.
    Application::run(parent(), [&] {
        q->edit();
        ok = true;
    });
    // ok alone is not enough: the state is checked again after the call.
    return ok && editing();
}

// ---- edit

DBEdit::DBEdit(QWidget* parent, const QString& name) : QLineEdit(parent), m_link(this) {
    setObjectName(name);
    connect(&m_link, &FieldLink::refresh, this, &DBEdit::display);
    // The data set reaches updateRecord through the link outside Application::run, so a refused
    // value throws back to the data set.
    m_link.onUpdateData = [this] { updateRecord(); };
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!m_link.field()) return;
        // Marked first: entering edit state re-reads the record, which must
        // not wipe what is being typed.
        m_modified = true;
        // On a refusal the flag is cleared, so display() restores the field's text over the
        // keystroke.
        if (!m_link.edit()) {
            m_modified = false;
            display(); // the query refused edit state: undo the keystroke
        }
    });
    connect(this, &QLineEdit::textChanged, this, [this] {
        // m_showing stops display()'s own setText and setMaxLength from firing OnChange; text the
        // user types does fire it.
        if (!m_showing && OnChange) Application::run(this, [this] { OnChange(this); });
    });
}

void DBEdit::display() {
    // Keep what the user is typing while the row is being edited.
    if (m_modified && m_link.editing()) return;
    m_modified = false;
    db::Field* f = m_link.field();
    const QString t = f ? f->asString() : QString();
    // No more than the column takes; a longer text stored before is shown
    // whole (shortening it is the user's to do).
    const int limite =
        f && f->size() > 0 ? std::max(f->size(), static_cast<int>(t.size())) : kSemLimite;
    // setMaxLength can shorten the text and emit textChanged, so it is bracketed by m_showing as
    // setText is.
    if (maxLength() != limite) {
        m_showing = true;
        setMaxLength(limite);
        m_showing = false;
    }
    // An unchanged text is not set again, which leaves the cursor and selection alone.
    if (t == text()) return;
    m_showing = true;
    setText(t);
    m_showing = false;
}

void DBEdit::updateRecord() {
    if (!m_modified) return;
    db::Field* f = m_link.field();
    // Cleared before the early returns, so pending text is dropped when the field is gone or the
    // row has left edit state.
    m_modified = false;
    if (!f || !m_link.editing()) return;
    const QString t = text();
    if (f->asString() == t) return;
    try {
        f->setAsString(t); // the field's own text is shown back
    } catch (...) {
        // The flag comes back so display() keeps the typed text and a later focus-out or
        // updateData tries again. The exception still goes on to the caller.
        m_modified = true;
        throw;
    }
}

void DBEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (OnEnter) Application::run(this, [this] { OnEnter(this); });
}

void DBEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Through Application::run a refused value is reported here and not thrown, and the text stays
    // pending.
    Application::run(this, [this] { updateRecord(); });
    if (OnExit) Application::run(this, [this] { OnExit(this); });
}

void DBEdit::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && OnClick) Application::run(this, [this] { OnClick(this); });
}

void DBEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    QLineEdit::mouseDoubleClickEvent(e);
    if (OnDblClick) Application::run(this, [this] { OnDblClick(this); });
}

// ---- check box

DBCheckBox::DBCheckBox(QWidget* parent, const QString& name) : QCheckBox(parent), m_link(this) {
    setObjectName(name);
    connect(&m_link, &FieldLink::refresh, this, &DBCheckBox::display);
}

void DBCheckBox::setValueChecked(const QString& v) {
    m_checked = v;
    display();
}

void DBCheckBox::setValueUnchecked(const QString& v) {
    m_unchecked = v;
    display();
}

void DBCheckBox::display() {
    db::Field* f = m_link.field();
    // Matching is case-insensitive, so "true" counts as "True". Anything else shows unchecked,
    // including valueUnchecked, an empty value and a missing field.
    const bool on = f && f->asString().compare(m_checked, Qt::CaseInsensitive) == 0;
    // Keeps setChecked from emitting the box's signals while the field is only being shown.
    const QSignalBlocker block(this);
    setChecked(on);
}

void DBCheckBox::nextCheckState() {
    // The click changes the field; the box shows what the field then holds.
    if (m_readOnly) return;
    db::Field* f = m_link.field();
    if (!f) {
        // Without a bound field the box toggles like a plain check box.
        QCheckBox::nextCheckState();
    } else if (m_link.edit()) {
        // The new value is taken from the box as it is before the write. display() afterwards
        // shows what the field really holds, so a refused value leaves the box as it was.
        const bool on = !isChecked();
        Application::run(this, [&] { f->setAsString(on ? m_checked : m_unchecked); });
        display();
    }
    // OnClick fires on every click of a box that is not read-only, whether or not the field took
    // the value.
    if (OnClick) Application::run(this, [this] { OnClick(this); });
}

void DBCheckBox::focusInEvent(QFocusEvent* e) {
    QCheckBox::focusInEvent(e);
    if (OnEnter) Application::run(this, [this] { OnEnter(this); });
}

void DBCheckBox::focusOutEvent(QFocusEvent* e) {
    QCheckBox::focusOutEvent(e);
    if (OnExit) Application::run(this, [this] { OnExit(this); });
}

// ---- combo box

DBComboBox::DBComboBox(QWidget* parent, const QString& name) : QComboBox(parent), m_link(this) {
    setObjectName(name);
    // The default style is editable, so the constructor goes through setComboStyle to connect the
    // line edit's signals.
    setComboStyle(DropDown);
    connect(&m_link, &FieldLink::refresh, this, &DBComboBox::display);
    m_link.onUpdateData = [this] {
        // Called by the data set: a refused text stops it, and stays typed.
        if (!m_modified) return;
        m_modified = false;
        db::Field* f = m_link.field();
        const QString t = currentText();
        if (!f || !m_link.editing() || f->asString() == t) return;
        try {
            f->setAsString(t);
        } catch (...) {
            m_modified = true;
            throw;
        }
    };
    // activated comes only from the user, so display()'s own setCurrentIndex never writes to the
    // field.
    connect(this, &QComboBox::activated, this, [this](int index) { write(itemText(index)); });
}

void DBComboBox::setComboStyle(Style style) {
    m_style = style;
    setEditable(style == DropDown);
    // A member function, not a lambda: Qt makes no unique connection to a
    // lambda, and setting the same style twice must not write twice.
    if (style == DropDown && lineEdit()) {
        connect(lineEdit(), &QLineEdit::editingFinished, this, &DBComboBox::editingFinished,
                Qt::UniqueConnection);
        connect(lineEdit(), &QLineEdit::textEdited, this, &DBComboBox::textEdited,
                Qt::UniqueConnection);
    }
    display();
}

void DBComboBox::textEdited() {
    // As in an edit: typing opens the row for editing, and the text is
    // kept (and written before the row is left) until it reaches the field.
    if (!m_link.field()) return;
    m_modified = true;
    if (!m_link.edit()) {
        m_modified = false;
        display();
    }
}

void DBComboBox::editingFinished() {
    // Ignored while the control itself is changing its contents.
    if (!m_showing) write(currentText());
}

void DBComboBox::setItems(const QStringList& items) {
    // clear() and addItems change the current text; m_showing keeps that from counting as a user
    // change.
    m_showing = true;
    clear();
    addItems(items);
    m_showing = false;
    display();
}

void DBComboBox::display() {
    if (m_modified && m_link.editing()) return;
    m_modified = false;
    db::Field* f = m_link.field();
    const QString t = f ? f->asString() : QString();
    m_showing = true;
    // findText matches exactly and case-sensitively. With items "SP" and "RJ", the value "SP"
    // selects index 0, while "MG" is shown as edit text in DropDown style and as no selection in
    // DropDownList.
    const int i = findText(t);
    if (i >= 0)
        setCurrentIndex(i);
    else if (m_style == DropDown)
        setEditText(t);
    else
        setCurrentIndex(-1);
    m_showing = false;
}

void DBComboBox::write(const QString& text) {
    // Unlike updateData, a refused write here is reported by Application::run and not rethrown,
    // and the pending flag stays cleared.
    m_modified = false;
    db::Field* f = m_link.field();
    if (f && f->asString() != text) {
        // When edit state is refused, the field's text is shown again and OnChange does not fire.
        if (!m_link.edit()) {
            display();
            return;
        }
        Application::run(this, [&] { f->setAsString(text); });
    }
    // OnChange fires even when the text already equals the field and nothing was written.
    if (OnChange) Application::run(this, [this] { OnChange(this); });
}

void DBComboBox::focusInEvent(QFocusEvent* e) {
    QComboBox::focusInEvent(e);
    if (OnEnter) Application::run(this, [this] { OnEnter(this); });
}

void DBComboBox::focusOutEvent(QFocusEvent* e) {
    QComboBox::focusOutEvent(e);
    if (OnExit) Application::run(this, [this] { OnExit(this); });
}

// ---- text

DBText::DBText(QWidget* parent, const QString& name) : QLabel(parent), m_link(this) {
    setObjectName(name);
    connect(&m_link, &FieldLink::refresh, this, [this] {
        db::Field* f = m_link.field();
        // A label only mirrors the field: there is no edit state and nothing is written back.
        setText(f ? f->asString() : QString());
    });
}

// ---- memo

Memo::Memo(QWidget* parent, const QString& name) : QPlainTextEdit(parent) {
    setObjectName(name);
    // Tab moves the focus instead of inserting a tab character.
    setTabChangesFocus(true);
    // Memo is not data-aware; OnChange fires on every text change, including setText.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnChange) Application::run(this, [this] { OnChange(this); });
    });
}

void Memo::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    if (OnEnter) Application::run(this, [this] { OnEnter(this); });
}

void Memo::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    if (OnExit) Application::run(this, [this] { OnExit(this); });
}

} // namespace zelta::ui
