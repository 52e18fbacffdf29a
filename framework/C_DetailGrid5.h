#pragma once

#include "platform/db/Query.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QPointer>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <memory>

namespace zelta {

// One control state recorded when the read-only mode starts.
struct TSavedObject {
    QPointer<QObject> SavedObject;
    QString SavedClass; // "TSpeedButton", "TMenuItem" or "TDBGrid"
    bool Enabled = false;
    bool ReadOnly = false;
    ui::NotifyEvent OnShow, OnEnter, OnExit;
    std::function<void(QObject*, int&, Qt::KeyboardModifiers)> OnKeyDown;
};
// The 513 records (index 0 to 512) of a read-only mode. A screen that
// never enters one (most) never makes them: the slots come with the first
// use.
class TSavedObjects {
public:
    static constexpr size_t Count = 513;
    TSavedObject& operator[](size_t i) {
        if (!m_items) m_items = std::make_unique<std::array<TSavedObject, Count>>();
        return (*m_items)[i];
    }
    static constexpr size_t size() { return Count; }

private:
    std::unique_ptr<std::array<TSavedObject, Count>> m_items;
};

// The base of the record screens: a modal window editing the current row of
// a browse form's MainTable in place. Entry modes new, change, delete and
// view; saving and deleting each in one database transaction with cached
// updates; the "save changes?" question on close; a read-only mode for users
// who may not update.
//
// Handlers are plain methods bound to the events in the constructor; a
// descendant that extends one declares a method of the same name that calls
// the base one first, and binds its own in its constructor.
class TF_DetailGrid5 : public ui::Form {
    Q_OBJECT
public:
    explicit TF_DetailGrid5(QWidget* owner = nullptr);

    ui::Panel* Panel_ToolBar = nullptr;
    ui::Panel* Panel_TopToolBar = nullptr;
    ui::ToolBar* ToolBar1 = nullptr;
    ui::Bevel* Bevel_Panel = nullptr;
    ui::ToolSeparator* Template_Separator1 = nullptr;
    ui::SpeedButton* B_Novo = nullptr;
    ui::SpeedButton* B_Grava = nullptr;
    ui::ToolSeparator* Template_Separator2 = nullptr;
    ui::SpeedButton* B_Sair = nullptr;

    ui::PopupMenu* PopupMenu1 = nullptr;
    ui::MenuItem* Novo1 = nullptr;
    ui::MenuItem* Grava1 = nullptr;
    ui::MenuItem* Sair1 = nullptr;
    // For a descendant's detail grid (attach it with attachToWidget).
    ui::PopupMenu* PopupMenu2 = nullptr;
    ui::MenuItem* Adiciona1 = nullptr;
    ui::MenuItem* Modifica1 = nullptr;
    ui::MenuItem* Exclui1 = nullptr;

    i18n::Translator* siLang_F_DetailGrid5 = nullptr;

    // The caller's query whose current row is edited.
    db::Query* MainTable = nullptr;
    // The control that gets the focus at each show.
    QPointer<QWidget> FirstTabField;
    // The control a descendant designates as the first active one; the
    // create step copies it into FirstTabField.
    QPointer<QWidget> DesignActiveControl;
    // Runs inside the save/delete transaction: false after a save, true
    // after a delete.
    std::function<void(bool)> OnCommit;
    std::function<void()> OnCancel;
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;

    // Where a descendant puts its controls, under the toolbar.
    QVBoxLayout* clientLayout() const { return m_client; }

    void NovoRegistro(db::Query& MTable);
    void AlteraRegistro(db::Query& MTable);
    void ExcluiRegistro(db::Query& MTable, bool Pergunta, int Retorno);
    void ConsultaRegistro(db::Query& MTable);
    void Novo();
    void Altera();
    void Grava();
    void Cancela();
    void ExecutaOnExit();
    void CliqueTitulo(ui::DBGridColumn& Column);

    void B_NovoClick(QObject* sender);
    void B_GravaClick(QObject* sender);
    void B_SairClick(QObject* sender);
    void FormShow(QObject* sender);
    void Sair1Click(QObject* sender);
    void Grava1Click(QObject* sender);
    void Novo1Click(QObject* sender);
    void FormKeyPress(QObject* sender, QChar& Key);
    void FormCreate(QObject* sender);
    void FormClose(QObject* sender, ui::CloseAction& Action);
    void FormActivate(QObject* sender);

    // Read-only mode bookkeeping, for inspection.
    int savedObjectsCount() const { return SavedObjectsCount; }
    bool saveObjectsNow() const { return SaveObjectsNow; }

protected:
    // For a descendant that makes its controls on first use (Form::buildLater):
    // this base's toolbar, menus and texts wait with them, and the
    // descendant's build makes them first with criaMoldura.
    struct ChromeLater {};
    TF_DetailGrid5(QWidget* owner, ChromeLater);
    void criaMoldura();

private:
    void LePermissoes();
    void RestauraObjetos();
    // The save and delete transaction: runs `work`, commits; on an error
    // rolls back, runs `onError` and raises the error again.
    void EmTransacao(const std::function<void()>& work, const std::function<void()>& onError);

    TSavedObjects SavedObjects;
    int SavedObjectsCount = 0;
    bool SaveObjectsNow = false;
    QVBoxLayout* m_layout;
    QVBoxLayout* m_client = nullptr;
};

} // namespace zelta
