/*
 * Translate receives an exception's text, keeps it as the technical message, puts a user text in
 * Memo1 and shows the window modally. There are three paths. Messages containing CTB_ONLINE open
 * the accounting-inconsistency screen instead of this window. Lost-connection messages get
 * built-in texts chosen by the active language. Every other message is translated by a server
 * function. The window's artwork is painted in code on its first show, and the popup menu copies
 * the shown and the technical text to the clipboard.
 */
#include "errors/U_Erro.h"

#include "accounting/U_ProcessarContabilizacaoInconsistencia.h"
#include "data/U_Datamodule_Library.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace zelta {

// Starts null; nothing in this file assigns it.
TF_Erro* F_Erro = nullptr;

namespace {

// Paints a frame of the window's fixed 479 by 208 size: a rounded outline and a light panel over
// the left 150 pixels.
QPixmap background() {
    QPixmap p(479, 208);
    p.fill(Qt::white);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x1f, 0x3a, 0x7a), 2));
    // Inset by one pixel with a 2-pixel pen so the stroke stays inside the pixmap.
    g.drawRoundedRect(QRectF(1, 1, 477, 206), 8, 8);
    g.fillRect(QRect(2, 2, 150, 204), QColor(0xe8, 0xee, 0xf8));
    return p;
}

// A red disc with a white bar and dot, sized to Image2's 53 by 57 geometry.
QPixmap icon() {
    QPixmap p(53, 57);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(0xd9, 0x38, 0x2c));
    g.setPen(Qt::NoPen);
    g.drawEllipse(QRectF(2, 4, 49, 49));
    g.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(26.5, 15), QPointF(26.5, 33));
    g.drawPoint(QPointF(26.5, 43));
    return p;
}

// What the user reads when the database connection is gone. The server's
// translation cannot be asked for then, so the texts are here, in each
// language of the module. reconnects: the module's own login logs in again
// on the next action; on the host's connection the host decides.
QString lostConnectionMessage(int language, bool reconnects) {
    struct Texts {
        const char* lost;
        const char* reconnect;
        const char* host;
    };
    static const Texts texts[] = {
        {"Conexão com o banco de dados perdida. A operação não foi concluída e o que ainda não "
         "estava gravado foi desfeito.",
         "Tente de novo: a próxima ação conecta outra vez ao banco de dados.",
         "Feche esta tela; o sistema precisa conectar de novo ao banco de dados."},
        {"Conexión con la base de datos perdida. La operación no se completó y lo que aún no "
         "estaba grabado se deshizo.",
         "Inténtelo de nuevo: la próxima acción vuelve a conectar con la base de datos.",
         "Cierre esta pantalla; el sistema necesita volver a conectarse con la base de datos."},
        {"Connection to the database lost. The operation was not completed and whatever was "
         "not yet saved was undone.",
         "Try again: the next action connects to the database again.",
         "Close this screen; the system has to connect to the database again."},
    };
    // Codes 1 to 3 pick the matching text set; any other code falls back to the first set.
    // Example: 3 picks index 2, and 7 picks index 0.
    const Texts& t = texts[language >= 1 && language <= 3 ? language - 1 : 0];
    // The lost-connection sentence is always shown; only the second sentence depends on
    // reconnects. The literals are UTF-8, so fromUtf8 keeps the accented letters.
    return QString::fromUtf8(t.lost) + QLatin1Char(' ') +
           QString::fromUtf8(reconnects ? t.reconnect : t.host);
}

} // namespace

TF_Erro::TF_Erro(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_Erro"));
    setCaption(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(479, 208);
    setStyleSheet(QStringLiteral("TF_Erro { background: white; }"));

    // Created before the other controls, so as an earlier sibling it is stacked beneath them and
    // acts as the background.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(164, 14, 53, 57);
    // The artwork is drawn when the window is first shown: most sessions
    // never see an error.
    OnShow = [this](QObject*) {
        // A pixmap already on Image1 marks the artwork as drawn, so later shows skip repainting.
        if (!Image1->pixmap().isNull()) return;
        Image1->setPixmap(background());
        Image2->setPixmap(icon());
    };

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: navy; background: transparent; }"));
    // The custom policy replaces the edit's default context menu with PopupMenu1, which is
    // connected below.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setFlat(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    // With autoDefault off, the button does not take Return; Return belongs to Fechar1's shortcut.
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->setStyleSheet(QStringLiteral("QPushButton { color: navy; font-weight: bold; }"));
    connect(SpeedButton1, &QPushButton::clicked, this, [this] {
        ui::Application::run(SpeedButton1, [this] { SpeedButton1Click(SpeedButton1); });
    });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setShortcut(QKeySequence(Qt::Key_Return));
    Fechar1->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the form is what makes its window-wide Return shortcut work while the
    // menu is closed.
    addAction(Fechar1);
    connect(Copiarinformaestcnicas1, &QAction::triggered, this, [this] {
        ui::Application::run(Copiarinformaestcnicas1,
                             [this] { Copiarinformaestcnicas1Click(Copiarinformaestcnicas1); });
    });
    // Fechar1 reuses SpeedButton1Click, so both ways out set mrOk, the one result the close guard
    // lets through.
    connect(Fechar1, &QAction::triggered, this,
            [this] { ui::Application::run(Fechar1, [this] { SpeedButton1Click(Fechar1); }); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Memo1->mapToGlobal(pos)); });
    // The window has no cancel action: Esc and the close box do nothing.
    OnClose = [this](QObject*, ui::CloseAction& action) {
        // A close request is allowed only after setModalResult(mrOk); any other request is turned
        // into CloseAction::None.
        if (modalResult() != ui::mrOk) action = ui::CloseAction::None;
    };
    Memo1->setFocus();
}

void TF_Erro::SpeedButton1Click(QObject*) {
    setModalResult(ui::mrOk);
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject*) {
    // The block is: a header, the shown text, a blank line, a second header, and the raw message.
    // Each line gets a trailing newline, so the clipboard text ends with one.
    const QStringList lines{QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(),
                            QString(), QStringLiteral("****** Mensagem Técnica ******"),
                            sMensagemTecnica};
    QString text;
    for (const QString& l : lines)
        text += l + QLatin1Char('\n');
    ui::Dialogs::service().setClipboardText(text);
}

void TF_Erro::Translate(QObject* Sender, const Exception& E) {
    Q_UNUSED(Sender);
    const QString message = E.message();
    // This path returns before sMensagemTecnica is set and without showing this window, so the
    // copy action keeps the previous error's text.
    if (message.contains(QLatin1String("CTB_ONLINE"), Qt::CaseSensitive)) {
        showAccountingInconsistencies();
        return;
    }
    // Stored before the server is asked, so the raw text is kept even when the translation query
    // fails.
    sMensagemTecnica = message;
    if (message.contains(QLatin1String(db::kConnectionLost))) {
        // Asking the server would only fail again (or, on the module's own
        // login, reconnect inside the error's own report).
        const db::Database* base =
            db::Session::defaultSession().findDatabase(QStringLiteral("Data_Base"));
        // Falls back to language 1 while the library data module or its dispatcher does not exist.
        const int language = DataModule_Library && DataModule_Library->siLangDispatcher_Main
                                 ? DataModule_Library->siLangDispatcher_Main->activeLanguage()
                                 : 1;
        Memo1->setPlainText(
            lostConnectionMessage(language, !base || !base->connected() || base->ownsConnection()));
        Memo1->setFocus();
        showModal();
        return;
    }
    {
        // The inner scope frees the query before the modal loop starts.
        db::Query q(this);
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().add(QStringLiteral("select zelta.pkg_erro.mensagem_erro(:1) mensagem from dual"));
        // The whole raw message goes to the server function, whose result is the text the user
        // reads; if that call throws, the window is not shown.
        q.paramByName(QStringLiteral("1")).setAsString(message);
        q.open();
        Memo1->setPlainText(q.fieldByName(QStringLiteral("mensagem")).asString());
    }
    Memo1->setFocus();
    showModal();
}

// First records the inconsistencies on the server, then shows the processing screen only when its
// query has rows. The recorded rows are cleared on both the success and the failure path.
void TF_Erro::showAccountingInconsistencies() {
    {
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().add(
            QStringLiteral("BEGIN") +
            QStringLiteral("  ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;") +
            QStringLiteral("END;"));
        q.execSQL();
    }
    TF_ProcessarContabilizacaoInconsistencia* form = nullptr;
    // Releases the form if it was created, then resets the package state and deletes the table's
    // rows.
    auto clear = [&] {
        if (form) form->release();
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().add(QStringLiteral("BEGIN") +
                    QStringLiteral("  ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;") +
                    QStringLiteral("  DELETE ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO;") +
                    QStringLiteral("END;"));
        q.execSQL();
    };
    try {
        QWidget* owner =
            ui::Application::current() ? ui::Application::current()->window() : nullptr;
        form = ui::Form::create<TF_ProcessarContabilizacaoInconsistencia>(owner);
        // Closed and reopened so the query reads the rows the block above just wrote.
        form->Q_Inconsistencia->close();
        form->Q_Inconsistencia->open();
        if (!form->Q_Inconsistencia->isEmpty()) form->showModal();
    } catch (...) {
        clear();
        // The original exception continues to the caller after clearing.
        throw;
    }
    clear();
}

} // namespace zelta
