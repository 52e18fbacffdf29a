#pragma once

#include "platform/db/DataSource.h"
#include "platform/ui/Form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

namespace zelta::db {
class Field;
class Query;
} // namespace zelta::db

namespace zelta::ui {

// The link of a data-aware control to one field of a data source: it tells
// the control when to re-read the field, puts the query in edit state when
// the user starts changing the value, and has the control write what it
// holds (updateData) whenever the data set is about to leave the row.
class FieldLink : public QObject, public db::DataLink {
    Q_OBJECT
public:
    explicit FieldLink(QObject* control);
    ~FieldLink() override;

    db::DataSource* dataSource() const { return m_source; }
    void setDataSource(db::DataSource* source);
    const QString& fieldName() const { return m_fieldName; }
    void setFieldName(const QString& name);
    db::Query* dataSet() const;
    db::Field* field() const; // null while closed or without such a field
    // The query can take a new value now (opening edit state if needed).
    bool edit();
    bool editing() const;

    std::function<void()> onUpdateData;
    void updateData() override {
        if (onUpdateData) onUpdateData();
    }

signals:
    void refresh();

private:
    QPointer<db::DataSource> m_source;
    QString m_fieldName;
};

// A single-line data-aware edit. Typing puts the query in edit state; the
// text reaches the field when the edit loses the focus, when the data set
// asks before it moves on (through its data source), or by updateRecord().
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr, const QString& name = QString());

    db::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataSource(db::DataSource* source) { m_link.setDataSource(source); }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name) { m_link.setFieldName(name); }
    db::Field* field() const { return m_link.field(); }
    // Writes the typed text to the field when it was changed; a text the
    // field refuses stays in the edit, still to be written.
    void updateRecord();
    bool modified() const { return m_modified; }

    NotifyEvent OnEnter, OnExit, OnChange, OnClick, OnDblClick;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void display();
    // QLineEdit's own default: no limit of the field's.
    static constexpr int kSemLimite = 32767;
    FieldLink m_link;
    bool m_modified = false;
    bool m_showing = false;
};

// A data-aware check box: the field holds valueChecked or valueUnchecked.
class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget* parent = nullptr, const QString& name = QString());

    db::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataSource(db::DataSource* source) { m_link.setDataSource(source); }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name) { m_link.setFieldName(name); }
    const QString& valueChecked() const { return m_checked; }
    void setValueChecked(const QString& v);
    const QString& valueUnchecked() const { return m_unchecked; }
    void setValueUnchecked(const QString& v);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }

    NotifyEvent OnClick, OnEnter, OnExit;

protected:
    void nextCheckState() override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void display();
    FieldLink m_link;
    QString m_checked = QStringLiteral("True");
    QString m_unchecked = QStringLiteral("False");
    bool m_readOnly = false;
};

// A data-aware combo box: drop-down list (only its items) or drop-down
// (free text too). Choosing an item writes its text to the field at once.
class DBComboBox : public QComboBox {
    Q_OBJECT
public:
    enum Style { DropDown, DropDownList };
    explicit DBComboBox(QWidget* parent = nullptr, const QString& name = QString());

    db::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataSource(db::DataSource* source) { m_link.setDataSource(source); }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name) { m_link.setFieldName(name); }
    Style comboStyle() const { return m_style; }
    void setComboStyle(Style style);
    void setItems(const QStringList& items);
    QString text() const { return currentText(); }

    NotifyEvent OnChange, OnEnter, OnExit;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void display();
    void write(const QString& text);
    void editingFinished();
    void textEdited();
    FieldLink m_link;
    Style m_style = DropDown;
    bool m_showing = false;
    bool m_modified = false; // text typed (drop-down style) not yet written
};

// Shows a field's text.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr, const QString& name = QString());
    db::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataSource(db::DataSource* source) { m_link.setDataSource(source); }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name) { m_link.setFieldName(name); }

private:
    FieldLink m_link;
};

// A multi-line text box; Enter inserts a line break.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr, const QString& name = QString());
    QString text() const { return toPlainText(); }
    void setText(const QString& text) { setPlainText(text); }
    QStringList lines() const { return toPlainText().split(QLatin1Char('\n')); }
    NotifyEvent OnChange, OnEnter, OnExit;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

} // namespace zelta::ui
