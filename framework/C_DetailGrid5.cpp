/*
 * A base dialog for one record of a master query, MainTable. Callers enter through NovoRegistro,
 * AlteraRegistro, ExcluiRegistro or ConsultaRegistro. Each builds any deferred controls, binds
 * MainTable and runs the form modally. Saves and deletes run inside EmTransacao, which opens or
 * joins a database transaction and commits or rolls back; the query's cached updates are committed
 * only after it returns. For users without update rights, FormActivate records and disables the
 * buttons, menu items and grids, and RestauraObjetos restores them on the next entry. Closing with
 * unsaved changes asks whether to save, discard or stay.
 */
#include "framework/C_DetailGrid5.h"

#include "data/U_Datamodule_Library.h"
#include "data/U_Zelta.h"
#include "framework/C_EntryGrid5.h"
#include "framework/C_Global_Form5.h"
#include "platform/db/Database.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterKey.h"

namespace zelta {

using db::DataSetState;

namespace {
// True only while the query is in Edit or Insert; a null query counts as not editing.
bool editando(const db::Query* q) {
    return q && (q->state() == DataSetState::Edit || q->state() == DataSetState::Insert);
}
} // namespace

// The public constructor builds the toolbar at once; the ChromeLater overload leaves criaMoldura
// to be called later.
TF_DetailGrid5::TF_DetailGrid5(QWidget* owner) : TF_DetailGrid5(owner, ChromeLater{}) {
    criaMoldura();
}

TF_DetailGrid5::TF_DetailGrid5(QWidget* owner, ChromeLater)
    : ui::Form(owner), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("F_DetailGrid5"));
    setCaption(QStringLiteral("F_DetailGrid5"));
    setFont(formFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The outer layout holds the toolbar strip, inserted at index 0 by criaMoldura, above the
    // client widget, which takes all remaining stretch.
    setFixedSize(525, 347);
    setKeyPreview(true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto* client = new QWidget(this);
    m_client = new QVBoxLayout(client);
    m_client->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(client, 1);

    // Bound in the shared constructor, so a form built with ChromeLater still reacts to
    // activation, close, keys and show.
    OnActivate = [this](QObject* s) { FormActivate(s); };
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnKeyPress = [this](QObject* s, QChar& k) { FormKeyPress(s, k); };
    OnShow = [this](QObject* s) { FormShow(s); };
}

void TF_DetailGrid5::criaMoldura() {
    // A non-null Panel_ToolBar means the strip was already built, so a second call adds nothing.
    if (Panel_ToolBar) return;
    const ToolbarStrip strip = buildToolbarStrip(this);
    Panel_ToolBar = strip.panel;
    Panel_TopToolBar = strip.top;
    ToolBar1 = strip.bar;
    Bevel_Panel = strip.bevel;
    // Index 0 puts the toolbar above the client area added in the constructor.
    m_layout->insertWidget(0, Panel_ToolBar);

    using K = ToolButtonKind;
    Template_Separator1 = ToolBar1->addSeparator(QStringLiteral("Template_Separator1"), 5);
    B_Novo =
        addToolButton(ToolBar1, "B_Novo", K::Novo, QStringLiteral("Gravar e inserir um registro"));
    B_Grava =
        addToolButton(ToolBar1, "B_Grava", K::Grava, QStringLiteral("Gravar e fechar a tela"));
    Template_Separator2 = ToolBar1->addDivider(QStringLiteral("Template_Separator2"), 8);
    B_Sair = addToolButton(ToolBar1, "B_Sair", K::Sair, QStringLiteral("Fechar a janela"));

    PopupMenu1 = new ui::PopupMenu(this, QStringLiteral("PopupMenu1"));
    Novo1 = PopupMenu1->addItem(QStringLiteral("Novo1"), QStringLiteral("&Novo"),
                                QKeySequence(Qt::Key_Insert));
    Grava1 = PopupMenu1->addItem(QStringLiteral("Grava1"), QStringLiteral("&Grava"),
                                 QKeySequence(Qt::CTRL | Qt::Key_S));
    PopupMenu1->addSeparatorItem(QStringLiteral("N1"));
    Sair1 = PopupMenu1->addItem(QStringLiteral("Sair1"), QStringLiteral("&Sair"),
                                QKeySequence(Qt::Key_Escape));
    // Only PopupMenu1 is attached to the form here; PopupMenu2 gets its items but no attachment.
    PopupMenu1->attachTo(this);
    PopupMenu2 = new ui::PopupMenu(this, QStringLiteral("PopupMenu2"));
    Adiciona1 = PopupMenu2->addItem(QStringLiteral("Adiciona1"), QStringLiteral("&Adiciona"),
                                    QKeySequence(Qt::Key_Insert));
    Modifica1 = PopupMenu2->addItem(QStringLiteral("Modifica1"), QStringLiteral("&Modifica"),
                                    QKeySequence(Qt::Key_Return));
    Exclui1 = PopupMenu2->addItem(QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                                  QKeySequence(Qt::CTRL | Qt::Key_Delete));

    siLang_F_DetailGrid5 = new i18n::Translator(this, mainLangDispatcher());
    siLang_F_DetailGrid5->setObjectName(QStringLiteral("siLang_F_DetailGrid5"));
    translateCaption(siLang_F_DetailGrid5, QStringLiteral("B_Novo"), K::Novo);
    translateCaption(siLang_F_DetailGrid5, QStringLiteral("B_Sair"), K::Sair);
    translateCaption(siLang_F_DetailGrid5, QStringLiteral("Novo1"), K::Novo);
    translateCaption(siLang_F_DetailGrid5, QStringLiteral("Sair1"), K::Sair);
    siLang_F_DetailGrid5->addCaption(
        QStringLiteral("Adiciona1"),
        {QStringLiteral("&Adiciona"), QStringLiteral("&Añade"), QStringLiteral("&Adds")});
    translateCaption(siLang_F_DetailGrid5, QStringLiteral("Exclui1"), K::Exclui);
    // ExcluiRegistro and FormClose read these prompts back by the keys IDS_0 and IDS_1.
    siLang_F_DetailGrid5->addString(QStringLiteral("IDS_0"),
                                    {QStringLiteral("Deseja excluir registro?"),
                                     QStringLiteral("Desea borrar el registro?"),
                                     QStringLiteral("Do you delete record?")});
    siLang_F_DetailGrid5->addString(QStringLiteral("IDS_1"),
                                    {QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                                     QStringLiteral("Desea gravar el registro?"),
                                     QStringLiteral("Do you save record?")});
    siLang_F_DetailGrid5->apply();

    // The toolbar buttons carry the actions; the menu items below only click the matching button,
    // so each action has one handler.
    B_Novo->OnClick = [this](QObject* s) { B_NovoClick(s); };
    B_Grava->OnClick = [this](QObject* s) { B_GravaClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    Novo1->OnClick = [this](QObject* s) { Novo1Click(s); };
    Grava1->OnClick = [this](QObject* s) { Grava1Click(s); };
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
}

// ---- entry modes
// Each entry first makes whatever a descendant deferred (its controls, this
// base's toolbar and texts): a caller may enter a mode, or ask to delete,
// before the screen was ever shown.

void TF_DetailGrid5::LePermissoes() {
    // NO_Update later drives the unsaved-changes prompt in FormClose and the recording in
    // FormActivate.
    const Permissoes p = zelta::LePermissoes();
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
}

void TF_DetailGrid5::RestauraObjetos() {
    // Slot 0 holds only the OnShow handler parked by FormActivate. Later slots hold controls, each
    // restored according to the class name recorded with it. Null entries are skipped.
    for (int i = 0; i < SavedObjectsCount; ++i) {
        TSavedObject& s = SavedObjects[static_cast<size_t>(i)];
        if (i == 0) {
            OnShow = s.OnShow;
            continue;
        }
        if (!s.SavedObject) continue;
        if (s.SavedClass == QLatin1String("TSpeedButton")) {
            if (auto* b = qobject_cast<ui::SpeedButton*>(s.SavedObject)) b->setEnabled(s.Enabled);
        } else if (s.SavedClass == QLatin1String("TMenuItem")) {
            if (auto* m = qobject_cast<ui::MenuItem*>(s.SavedObject)) m->setEnabled(s.Enabled);
        } else if (s.SavedClass == QLatin1String("TDBGrid")) {
            if (auto* g = qobject_cast<ui::DBGrid*>(s.SavedObject)) g->setReadOnly(s.ReadOnly);
        }
    }
    // A count of zero marks nothing as recorded, so FormActivate can record afresh.
    SavedObjectsCount = 0;
    SaveObjectsNow = false;
}

void TF_DetailGrid5::NovoRegistro(db::Query& MTable) {
    ensureBuilt();
    MainTable = &MTable;
    LePermissoes();
    // Re-enables controls disabled by an earlier read-only showing before the new record starts,
    // so it can be saved.
    RestauraObjetos();
    Novo();
    showModal();
    // After the modal loop, a record left in Edit or Insert, meaning the form closed without
    // saving, is cancelled so the query is back to browsing.
    if (editando(MainTable)) MainTable->cancel();
}

void TF_DetailGrid5::AlteraRegistro(db::Query& MTable) {
    ensureBuilt();
    MainTable = &MTable;
    LePermissoes();
    // A read-only showing parks OnShow in slot 0 and clears it; it is put back so FormShow runs
    // for this entry.
    if (!OnShow) OnShow = SavedObjects[0].OnShow;
    // Only users without update rights have their controls recorded and disabled on activation.
    SaveObjectsNow = NO_Update;
    Altera();
    showModal();
    if (editando(MainTable)) MainTable->cancel();
}

void TF_DetailGrid5::ExcluiRegistro(db::Query& MTable, bool Pergunta, int Retorno) {
    ensureBuilt();
    if (Pergunta)
        Retorno = ui::messageDlg(siLang_F_DetailGrid5->string(QStringLiteral("IDS_0")),
                                 ui::MessageKind::Confirmation, ui::Buttons::YesNo);
    // When Pergunta is false, the caller's Retorno is used as given, so a caller who already asked
    // passes mrYes. Any other result returns before MainTable is touched.
    if (Retorno != ui::mrYes) return;
    MainTable = &MTable;
    EmTransacao(
        [this] {
            MainTable->deleteRecord();
            MainTable->applyUpdates();
            // OnCommit(true) marks a delete; Grava passes false.
            OnCommit(true);
        },
        // Nothing of the failed delete stays behind for the next save.
        [this] { Cancela(); });
    // Reached only when EmTransacao returned normally, because its rethrow skips this line.
    MainTable->commitUpdates();
}

void TF_DetailGrid5::EmTransacao(const std::function<void()>& work,
                                 const std::function<void()>& onError) {
    // Joins a transaction opened elsewhere, and commits it as well.
    db::Database& base = MainTable->database();
    if (!base.inTransaction()) base.startTransaction();
    try {
        work();
        // inTransaction is checked again before commit and rollback because work() may itself have
        // ended the transaction.
        if (base.inTransaction()) base.commit();
    } catch (...) {
        if (base.inTransaction()) base.rollback();
        // onError runs after the rollback; the original exception then continues to the caller.
        onError();
        throw;
    }
}

void TF_DetailGrid5::ConsultaRegistro(db::Query& MTable) {
    ensureBuilt();
    MainTable = &MTable;
    // The four enabled states are captured before disabling, so the Restore guard puts them back
    // whether showModal returns or throws.
    const bool grava = B_Grava->isEnabledTo(nullptr), novo = B_Novo->isEnabledTo(nullptr);
    const bool grava1 = Grava1->isEnabled(), novo1 = Novo1->isEnabled();
    B_Grava->setEnabled(false);
    B_Novo->setEnabled(false);
    Grava1->setEnabled(false);
    Novo1->setEnabled(false);
    struct Restore {
        TF_DetailGrid5* f;
        bool grava, novo, grava1, novo1;
        ~Restore() {
            f->B_Grava->setEnabled(grava);
            f->B_Novo->setEnabled(novo);
            f->Grava1->setEnabled(grava1);
            f->Novo1->setEnabled(novo1);
        }
    } restore{this, grava, novo, grava1, novo1};
    showModal();
}

// ---- row operations

void TF_DetailGrid5::Novo() {
    ensureBuilt();
    // append and edit put MainTable into Insert or Edit, the states editando and FormClose test.
    MainTable->append();
}

void TF_DetailGrid5::Altera() {
    ensureBuilt();
    MainTable->edit();
}

void TF_DetailGrid5::Grava() {
    ensureBuilt();
    EmTransacao(
        [this] {
            // post then applyUpdates sends the row inside the transaction, and only then is
            // OnCommit told it was a save.
            MainTable->post();
            MainTable->applyUpdates();
            OnCommit(false);
        },
        [this] {
            // The row goes back to editing so the user can correct it; the
            // original error is the one to report.
            try {
                Altera();
            } catch (...) {
            }
        });
    MainTable->commitUpdates();
}

void TF_DetailGrid5::Cancela() {
    ensureBuilt();
    // Used by the failed-delete path and by the No answer in FormClose.
    MainTable->cancelUpdates();
}

void TF_DetailGrid5::ExecutaOnExit() {
    ensureBuilt();
    // QPointer lets the cleanup below see null if a control is destroyed while the handlers run.
    QPointer<QWidget> active = activeControl();
    QPointer<ui::DBEdit> edit = qobject_cast<ui::DBEdit*>(active.data());
    ui::NotifyEvent onExit;
    if (edit) {
        // Detached so the focus change below cannot fire it. It is then called once explicitly,
        // and Finally reattaches it even when an exception is thrown.
        onExit = std::move(edit->OnExit);
        edit->OnExit = nullptr;
    }
    struct Finally {
        QPointer<QWidget>& active;
        QPointer<ui::DBEdit>& edit;
        ui::NotifyEvent& onExit;
        ~Finally() {
            if (edit) edit->OnExit = onExit;
            // Focus returns to the control that had it, provided that control can still take
            // focus.
            if (active && active->isVisible() && active->isEnabled() &&
                active->focusPolicy() != Qt::NoFocus)
                active->setFocus(Qt::OtherFocusReason);
        }
    } finally{active, edit, onExit};
    // The edit's text reaches its field here, so a refused value stops the
    // caller (the focus change below would only show the error).
    if (edit) edit->updateRecord();
    setActiveControl(nullptr);
    if (onExit && edit) onExit(edit.data());
}

void TF_DetailGrid5::CliqueTitulo(ui::DBGridColumn& Column) {
    // The wait cursor stays up for the whole reorder and reopen.
    ui::CursorGuard cursor;
    db::DataSource* source = Column.grid()->dataSource();
    db::Query* query = source ? source->dataSet() : nullptr;
    if (!query) return;
    const QString orderMarker = QString::fromLatin1(kOrderByMarker);
    bool hasOrder = false;
    // The scan stops at the first SQL line holding kOrderByMarker; its negation tells
    // TrocaOrdenacao whether an ordering is already present.
    for (int i = 0; i < query->sql().count() && !hasOrder; ++i)
        hasOrder = query->sql()[i].contains(orderMarker);
    TrocaOrdenacao(query->sql(), !hasOrder,
                   QStringLiteral("ORDER BY ") + quoteFieldName(Column.fieldName()));
    // Reopened so the grid shows its rows in the clicked column's order.
    query->open();
}

// ---- handlers

void TF_DetailGrid5::B_GravaClick(QObject*) {
    // The pending edit text reaches its field first; if that throws, nothing is saved and the form
    // stays open.
    ExecutaOnExit();
    Grava();
    closeForm();
}

void TF_DetailGrid5::B_NovoClick(QObject* sender) {
    ExecutaOnExit();
    // Saves the current record, then appends another. OnShow runs again, when set, so focus
    // returns to the first field.
    Grava();
    Novo();
    if (OnShow) OnShow(sender);
}

void TF_DetailGrid5::B_SairClick(QObject*) {
    closeForm();
}

void TF_DetailGrid5::Sair1Click(QObject*) {
    // Routed through the button so the menu and the toolbar share one handler.
    B_Sair->click();
}
void TF_DetailGrid5::Grava1Click(QObject*) {
    B_Grava->click();
}
void TF_DetailGrid5::Novo1Click(QObject*) {
    B_Novo->click();
}

void TF_DetailGrid5::FormShow(QObject*) {
    // Focus moves to the design-time active control only when it can take focus.
    if (FirstTabField && FirstTabField->isEnabled() && FirstTabField->isVisible() &&
        FirstTabField->focusPolicy() != Qt::NoFocus)
        FirstTabField->setFocus(Qt::OtherFocusReason);
}

void TF_DetailGrid5::FormCreate(QObject*) {
    // Empty callbacks let the transaction work call OnCommit and OnCancel without a null check;
    // descendants replace them.
    OnCommit = [](bool) {};
    OnCancel = [] {};
    FirstTabField = DesignActiveControl;
}

void TF_DetailGrid5::FormKeyPress(QObject*, QChar& Key) {
    ui::enterKeyNavigation(*this, Key, ui::EnterPassMemo);
}

void TF_DetailGrid5::FormClose(QObject*, ui::CloseAction& Action) {
    // Without a table, or for users without update rights, there is nothing to save, so the close
    // is never questioned.
    if (!MainTable || NO_Update) return;
    if (editando(MainTable)) ExecutaOnExit();
    // Asks only when the query uses cached updates and either has pending updates or a changed
    // current record; otherwise the form closes without a prompt.
    if (!MainTable->cachedUpdates() ||
        !(MainTable->updatesPending() || RegistroAlterado(MainTable)))
        return;
    switch (ui::messageDlg(siLang_F_DetailGrid5->string(QStringLiteral("IDS_1")),
                           ui::MessageKind::Confirmation, ui::Buttons::YesNoCancel)) {
    case ui::mrYes:
        Grava();
        break;
    case ui::mrNo:
        Cancela();
        break;
    default:
        // Cancel, or any other dialog result, keeps the form open.
        Action = ui::CloseAction::None;
        break;
    }
}

void TF_DetailGrid5::FormActivate(QObject*) {
    // Runs only when AlteraRegistro set SaveObjectsNow for a user without update rights; it is
    // cleared at the end, so recording happens once per entry.
    if (!SaveObjectsNow) return;
    show();
    raise();
    // A recording not yet undone (two read-only showings in a row) is undone
    // first: recording over it would keep the disabled states as the ones to
    // restore, and every later new record could never be saved.
    if (SavedObjectsCount > 0) {
        const ui::NotifyEvent onShow = OnShow;
        RestauraObjetos();
        OnShow = onShow;
    }
    // OnShow is parked in slot 0 and cleared, so B_NovoClick skips it until RestauraObjetos brings
    // it back.
    SavedObjects[0].OnShow = OnShow;
    OnShow = nullptr;
    SavedObjectsCount = 1;
    const auto components = findChildren<QObject*>();
    for (QObject* o : components) {
        // Stops when the fixed array is full; any further controls are neither disabled nor
        // recorded.
        if (SavedObjectsCount >= static_cast<int>(SavedObjects.size())) break;
        TSavedObject& s = SavedObjects[static_cast<size_t>(SavedObjectsCount)];
        // Exact classes only: a descendant's own kind of button is left alone.
        if (o->metaObject() == &ui::SpeedButton::staticMetaObject) {
            // B_Sair and Sair1 stay enabled so the user can still leave the read-only screen.
            if (o == B_Sair) continue;
            auto* b = static_cast<ui::SpeedButton*>(o);
            s = TSavedObject{};
            s.SavedObject = o;
            s.SavedClass = QStringLiteral("TSpeedButton");
            s.Enabled = b->isEnabledTo(nullptr);
            b->setEnabled(false);
        } else if (o->metaObject() == &ui::MenuItem::staticMetaObject) {
            if (o == Sair1) continue;
            auto* m = static_cast<ui::MenuItem*>(o);
            s = TSavedObject{};
            s.SavedObject = o;
            s.SavedClass = QStringLiteral("TMenuItem");
            s.Enabled = m->isEnabled();
            m->setEnabled(false);
        } else if (o->metaObject() == &ui::DBGrid::staticMetaObject) {
            auto* g = static_cast<ui::DBGrid*>(o);
            s = TSavedObject{};
            s.SavedObject = o;
            s.SavedClass = QStringLiteral("TDBGrid");
            s.ReadOnly = g->readOnly();
            // Grids are made read-only rather than disabled, so their rows can still be browsed.
            g->setReadOnly(true);
        } else {
            continue;
        }
        ++SavedObjectsCount;
    }
    SaveObjectsNow = false;
}

} // namespace zelta
