/*
 * Checks a data file against a sample layout in a non-modal window. Confere opens a
 * layout::Conferencia with the chosen encoding and reads a first slice. A zero-interval timer then
 * calls passo to read the rest slice by slice. ModeloConferencia shows the records read so far,
 * adding rows only as the grid scrolls to them and colouring cells that have problems. The problem
 * buttons walk the conferencia's sorted marks, reading on when needed. SalvaProblemas re-reads the
 * file with a second Conferencia and streams its problems to a CSV file.
 */
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoConferencia.h"

#include "data/U_Datamodule_Library.h"
#include "layouts/LayoutDataModel.h"
#include "platform/core/Exception.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <climits>

namespace zelta {

namespace {

// Picks the text by language: 2 gives the second text, 3 the third, and any other value gives the
// first. Every caller passes its texts in that order.
QString pick(int idioma, const char* pt, const char* es, const char* en) {
    return QString::fromUtf8(idioma == 2 ? es : idioma == 3 ? en : pt);
}

// Rows handed to the grid at a time, as it scrolls to them.
constexpr int kLote = 256;

// Builds the tooltip line for a value that was read, labelled by its mask type. Outside language 3
// a number's dot becomes a comma, so "12.50" shows as "Número: 12,50". Dates are dd/MM/yyyy, or
// yyyy-MM-dd in language 3. Any other type is shown as quoted text.
QString textoValor(const layout::Valor& v, int idioma) {
    using layout::TipoMascara;
    switch (v.tipo) {
    case TipoMascara::Numero: {
        QString n = v.texto;
        if (idioma != 3) n.replace(QLatin1Char('.'), QLatin1Char(','));
        return pick(idioma, "Número: %1", "Número: %1", "Number: %1").arg(n);
    }
    case TipoMascara::Data:
        return pick(idioma, "Data: %1", "Fecha: %1", "Date: %1")
            .arg(v.quando.date().toString(idioma == 3 ? QStringLiteral("yyyy-MM-dd")
                                                      : QStringLiteral("dd/MM/yyyy")));
    case TipoMascara::Hora:
        return pick(idioma, "Hora: %1", "Hora: %1", "Time: %1")
            .arg(v.quando.time().toString(QStringLiteral("HH:mm:ss")));
    case TipoMascara::DataHora:
        return pick(idioma, "Data e hora: %1", "Fecha y hora: %1", "Date and time: %1")
            .arg(v.quando.toString(idioma == 3 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                               : QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    default:
        return pick(idioma, "Texto: \"%1\"", "Texto: \"%1\"", "Text: \"%1\"").arg(v.texto);
    }
}

} // namespace

// The & marks the menu mnemonic letter in each language.
QString textoConferir(int idioma) {
    return pick(idioma, "&Conferir arquivo...", "&Comprobar archivo...", "&Check file...");
}

QKeySequence teclaConferir() {
    // A C in all three languages; Ctrl+C alone is the grids' copy.
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
}

// The records read so far, handed to the grid as it scrolls to them: each
// row is read again from the file when it is shown (a few blocks of rows
// are kept), so the grid never holds the file.
class ModeloConferencia : public QAbstractTableModel {
public:
    // The model does not own the conferencia. The language is asked through the function on each
    // header or tooltip request, so a language change shows at the next repaint without a new
    // model.
    ModeloConferencia(QObject* parent, layout::Conferencia* c, std::function<int()> idioma)
        : QAbstractTableModel(parent), m_c(c), m_idioma(std::move(idioma)) {}

    // Counts only the rows made visible through mostraAte, which can be fewer than the records
    // already read.
    int rowCount(const QModelIndex& p = QModelIndex()) const override {
        return p.isValid() ? 0 : m_linhas;
    }
    int columnCount(const QModelIndex& p = QModelIndex()) const override {
        // One column per layout field plus a last column for whatever lies beyond the layout.
        return p.isValid() ? 0 : static_cast<int>(m_c->conferidor().campos().size()) + 1;
    }
    // The view calls fetchMore while this holds: records read but not yet shown, or reading not
    // finished.
    bool canFetchMore(const QModelIndex& p) const override {
        return !p.isValid() && (m_linhas < m_c->registros() || !m_c->terminou());
    }
    // Asks for one more block of rows: with 256 rows shown, it asks up to record 511.
    void fetchMore(const QModelIndex& p) override {
        if (p.isValid()) return;
        mostraAte(static_cast<qint64>(m_linhas) + kLote - 1);
    }
    // Rows up to record n (read on as far as needed).
    void mostraAte(qint64 n) {
        // Reads on until record n is available, or as far as the file goes.
        m_c->leAte(n);
        // The count is n+1, capped by the records actually read and by INT_MAX, since Qt rows are
        // int. Asking for record 511 with only 300 read gives 300 rows.
        const int novo =
            static_cast<int>(std::min<qint64>({n + 1, m_c->registros(), qint64(INT_MAX)}));
        // Rows are only ever added. A smaller count, as with n = -1 on an empty file, inserts
        // nothing.
        if (novo <= m_linhas) return;
        beginInsertRows(QModelIndex(), m_linhas, novo - 1);
        m_linhas = novo;
        endInsertRows();
    }

    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid()) return QVariant();
        // A row whose record is not available shows as empty.
        const layout::RegistroConferido* r = m_c->registro(i.row());
        if (!r || i.column() >= static_cast<int>(r->celulas.size())) return QVariant();
        const layout::CelulaConferida& cel = r->celulas[static_cast<size_t>(i.column())];
        switch (role) {
        case Qt::DisplayRole:
            return cel.texto;
        case Qt::BackgroundRole:
            // A cell tied to a problem is red. An absent cell is grey, except in the last column,
            // which stays plain.
            if (cel.problema >= 0) return QColor(255, 205, 205);
            if (!cel.presente && i.column() < columnCount() - 1) return QColor(236, 236, 236);
            return QVariant();
        case Qt::ToolTipRole:
            return dica(*r, i.column());
        default:
            return QVariant();
        }
    }

    QVariant headerData(int secao, Qt::Orientation o, int role) const override {
        const int idioma = m_idioma();
        const auto& campos = m_c->conferidor().campos();
        // The vertical header describes each record. The horizontal header describes each layout
        // field.
        if (o == Qt::Vertical) {
            if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole)
                return QVariant();
            const layout::RegistroConferido* r = m_c->registro(secao);
            if (!r) return QVariant();
            QStringList doRegistro;
            // Problems with campo below zero belong to the record as a whole. They put ⚠ and dark
            // red on the row header instead of on a cell.
            for (const layout::Problema& p : r->problemas)
                if (p.campo < 0) doRegistro << layout::descricaoProblema(p, idioma);
            if (role == Qt::ForegroundRole)
                return doRegistro.isEmpty() ? QVariant() : QVariant(QColor(190, 0, 0));
            if (role == Qt::DisplayRole)
                return (doRegistro.isEmpty() ? QString() : QStringLiteral("⚠ ")) +
                       QString::number(r->linha);
            // The record number is shown 1-based, while the file line is shown as stored.
            QString s =
                pick(idioma, "Linha %1, registro %2", "Línea %1, registro %2", "Line %1, record %2")
                    .arg(r->linha)
                    .arg(r->numero + 1);
            for (const QString& d : doRegistro)
                s += QStringLiteral("\n⚠ ") + d;
            return s;
        }
        // The section past the last field is the beyond-the-layout column.
        if (secao >= static_cast<int>(campos.size())) {
            if (role == Qt::DisplayRole)
                return pick(idioma, "(além do layout)", "(más allá del layout)",
                            "(beyond the layout)");
            return QVariant();
        }
        const layout::CampoConferido& c = campos[static_cast<size_t>(secao)];
        // The title is the 1-based field position and the field name, so section 2 shows as "3 "
        // followed by the name.
        if (role == Qt::DisplayRole) return QStringLiteral("%1 %2").arg(secao + 1).arg(c.campo);
        if (role == Qt::ToolTipRole) {
            QString s = c.descricao + QStringLiteral("\n") +
                        pick(idioma, "Máscara: %1", "Máscara: %1", "Mask: %1").arg(c.mascara);
            // Positions are given only for fixed-width layouts. A field starting at 10 with width
            // 5 shows "Posições 10 a 14".
            if (m_c->conferidor().fixo())
                s += QStringLiteral("\n") +
                     pick(idioma, "Posições %1 a %2", "Posiciones %1 a %2", "Positions %1 to %2")
                         .arg(c.inicio)
                         .arg(c.inicio + c.largura - 1);
            return s;
        }
        return QVariant();
    }

    // Lists the value (only when it was read) and where it was found (only when the start position
    // is positive). A single position is shown when fim is not past inicio. Then come the cell's
    // problems.
    QString dica(const layout::RegistroConferido& r, int coluna) const {
        const int idioma = m_idioma();
        const layout::CelulaConferida& cel = r.celulas[static_cast<size_t>(coluna)];
        QStringList linhas;
        if (cel.presente) {
            if (cel.lido) linhas << textoValor(cel.valor, idioma);
            if (cel.inicio > 0) {
                QString onde = pick(idioma, "Linha %1, ", "Línea %1, ", "Line %1, ").arg(cel.linha);
                onde +=
                    cel.fim > cel.inicio
                        ? pick(idioma, "posições %1 a %2", "posiciones %1 a %2",
                               "positions %1 to %2")
                              .arg(cel.inicio)
                              .arg(cel.fim)
                        : pick(idioma, "posição %1", "posición %1", "position %1").arg(cel.inicio);
                linhas << onde;
            }
        }
        // Lists each problem tagged with this column, plus the one the cell's problema index
        // points at, found by address.
        for (const layout::Problema& p : r.problemas)
            if (p.campo == coluna ||
                (cel.problema >= 0 && &p == &r.problemas[static_cast<size_t>(cel.problema)]))
                linhas << QStringLiteral("⚠ ") + layout::descricaoProblema(p, idioma);
        return linhas.join(QLatin1Char('\n'));
    }

    // The reset drops every row and index tied to the old conferencia. Confere calls this before
    // the old object is destroyed.
    void recomeca(layout::Conferencia* c) {
        beginResetModel();
        m_c = c;
        m_linhas = 0;
        endResetModel();
    }

private:
    // Points to the window's current conferencia, which the window owns.
    layout::Conferencia* m_c;
    std::function<int()> m_idioma;
    int m_linhas = 0;
};

// Only builds the window. No file is read until Confere runs.
TF_LayoutArquivoExpedicaoRecepcaoConferencia::TF_LayoutArquivoExpedicaoRecepcaoConferencia(
    QWidget* owner, layout::LayoutAmostra layout, QString arquivo)
    : ui::Form(owner), m_layout(std::move(layout)), m_arquivo(std::move(arquivo)) {
    setObjectName(QStringLiteral("F_LayoutArquivoExpedicaoRecepcaoConferencia"));
    // A separate top-level window that does not block the rest of the application.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::NonModal);
    setClientSize(1000, 560);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(6, 6, 6, 6);
    auto* topo = new QHBoxLayout();
    LBL_Arquivo = new QLabel(this);
    LBL_Arquivo->setObjectName(QStringLiteral("LBL_Arquivo"));
    LBL_Arquivo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    topo->addWidget(LBL_Arquivo, 1);
    auto* lblCod = new QLabel(QStringLiteral("Codificação:"), this);
    lblCod->setObjectName(QStringLiteral("LBL_Codificacao"));
    topo->addWidget(lblCod);
    CBX_Codificacao = new QComboBox(this);
    CBX_Codificacao->setObjectName(QStringLiteral("CBX_Codificacao"));
    // The order matters: Confere reads index 1 as Latin-1 and any other index as UTF-8.
    CBX_Codificacao->addItems({QStringLiteral("UTF-8"), QStringLiteral("ISO-8859-1")});
    lblCod->setBuddy(CBX_Codificacao);
    topo->addWidget(CBX_Codificacao);
    raiz->addLayout(topo);

    GRD_Registros = new QTableView(this);
    GRD_Registros->setObjectName(QStringLiteral("GRD_Registros"));
    GRD_Registros->setSelectionBehavior(QAbstractItemView::SelectItems);
    GRD_Registros->setSelectionMode(QAbstractItemView::SingleSelection);
    GRD_Registros->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GRD_Registros->setWordWrap(false);
    // Every row the same height: the grid never measures rows it does not show.
    GRD_Registros->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GRD_Registros->verticalHeader()->setDefaultSectionSize(GRD_Registros->fontMetrics().height() +
                                                           6);
    GRD_Registros->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Blanks are part of what was found: a fixed-pitch font shows them.
    QFont fixa = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // When the system's fixed font is not really fixed-pitch, common monospace families are asked
    // for instead.
    if (!QFontInfo(fixa).fixedPitch()) {
        fixa.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                          QStringLiteral("monospace")});
        fixa.setStyleHint(QFont::TypeWriter);
        fixa.setFixedPitch(true);
    }
    GRD_Registros->setFont(fixa);
    raiz->addWidget(GRD_Registros, 1);

    auto* baixo = new QHBoxLayout();
    PRB_Progresso = new QProgressBar(this);
    PRB_Progresso->setObjectName(QStringLiteral("PRB_Progresso"));
    // The range of 1000 gives tenths of a percent. atualizaResumo scales the bytes read to it.
    PRB_Progresso->setRange(0, 1000);
    PRB_Progresso->setFormat(QStringLiteral("%p%"));
    baixo->addWidget(PRB_Progresso, 1);
    // Buttons take no focus, so a click leaves the keyboard on the grid.
    auto botao = [this, baixo](const char* nome, const QString& texto) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nome));
        b->setFocusPolicy(Qt::NoFocus);
        baixo->addWidget(b);
        return b;
    };
    BTN_Cancelar = botao("BTN_Cancelar", QStringLiteral("Cancelar"));
    raiz->addLayout(baixo);

    LBL_Resumo = new QLabel(this);
    LBL_Resumo->setObjectName(QStringLiteral("LBL_Resumo"));
    LBL_Resumo->setWordWrap(true);
    LBL_Resumo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    raiz->addWidget(LBL_Resumo);

    auto* acoes = new QHBoxLayout();
    auto botaoAcao = [this, acoes](const char* nome, const QString& texto) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nome));
        b->setFocusPolicy(Qt::NoFocus);
        acoes->addWidget(b);
        return b;
    };
    BTN_ProblemaAnterior = botaoAcao("BTN_ProblemaAnterior", QStringLiteral("Problema anterior"));
    BTN_ProximoProblema = botaoAcao("BTN_ProximoProblema", QStringLiteral("Próximo problema"));
    acoes->addStretch(1);
    BTN_SalvarProblemas = botaoAcao("BTN_SalvarProblemas", QStringLiteral("Salvar problemas..."));
    raiz->addLayout(acoes);
    BTN_ProblemaAnterior->setToolTip(QStringLiteral("Shift+F8"));
    BTN_ProximoProblema->setToolTip(QStringLiteral("F8"));

    // The captions set above in Portuguese are replaced by apply() according to the current
    // language, each list in the same order as pick's.
    auto* t = new i18n::Translator(this, mainLangDispatcher());
    siLang_F_LayoutArquivoExpedicaoRecepcaoConferencia = t;
    t->setObjectName(QStringLiteral("siLang_F_LayoutArquivoExpedicaoRecepcaoConferencia"));
    t->addCaption(QStringLiteral("LBL_Codificacao"),
                  {QStringLiteral("Codificação:"), QStringLiteral("Codificación:"),
                   QStringLiteral("Encoding:")});
    t->addCaption(
        QStringLiteral("BTN_Cancelar"),
        {QStringLiteral("Cancelar"), QStringLiteral("Cancelar"), QStringLiteral("Cancel")});
    t->addCaption(QStringLiteral("BTN_ProblemaAnterior"),
                  {QStringLiteral("Problema anterior"), QStringLiteral("Problema anterior"),
                   QStringLiteral("Previous problem")});
    t->addCaption(QStringLiteral("BTN_ProximoProblema"),
                  {QStringLiteral("Próximo problema"), QStringLiteral("Problema siguiente"),
                   QStringLiteral("Next problem")});
    t->addCaption(QStringLiteral("BTN_SalvarProblemas"),
                  {QStringLiteral("Salvar problemas..."), QStringLiteral("Guardar problemas..."),
                   QStringLiteral("Save problems...")});
    t->apply();
    // The window caption goes through pick rather than the translator because it carries the file
    // name.
    const QString nome = QFileInfo(m_arquivo).fileName();
    setCaption(pick(idioma(), "Conferência do arquivo — %1", "Verificación del archivo — %1",
                    "File check — %1")
                   .arg(nome));

    // F8 and Shift+F8 go from problem to problem, wherever the focus is.
    auto* proximo = new QShortcut(QKeySequence(Qt::Key_F8), this);
    proximo->setObjectName(QStringLiteral("SC_ProximoProblema"));
    connect(proximo, &QShortcut::activated, this,
            [this] { ui::Application::run(this, [this] { BTN_ProximoProblemaClick(this); }); });
    auto* anterior = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), this);
    anterior->setObjectName(QStringLiteral("SC_ProblemaAnterior"));
    connect(anterior, &QShortcut::activated, this,
            [this] { ui::Application::run(this, [this] { BTN_ProblemaAnteriorClick(this); }); });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape closes the window, the same as the close button.
    connect(esc, &QShortcut::activated, this, [this] { closeForm(); });

    connect(BTN_Cancelar, &QPushButton::clicked, this,
            [this] { ui::Application::run(this, [this] { BTN_CancelarClick(this); }); });
    connect(BTN_ProximoProblema, &QPushButton::clicked, this,
            [this] { ui::Application::run(this, [this] { BTN_ProximoProblemaClick(this); }); });
    connect(BTN_ProblemaAnterior, &QPushButton::clicked, this,
            [this] { ui::Application::run(this, [this] { BTN_ProblemaAnteriorClick(this); }); });
    connect(BTN_SalvarProblemas, &QPushButton::clicked, this,
            [this] { ui::Application::run(this, [this] { BTN_SalvarProblemasClick(this); }); });
    // Choosing an encoding restarts the check from the top of the file with that encoding.
    connect(CBX_Codificacao, &QComboBox::activated, this,
            [this] { ui::Application::run(this, [this] { Confere(); }); });

    // With a zero interval the timer fires whenever the event loop is idle. Each passo reads one
    // slice, so the window keeps answering while the file is read.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { ui::Application::run(this, [this] { passo(); }); });
}

// Stops the background reading and detaches the grid before the members, the conferencia among
// them, are destroyed, so no repaint or timer step reaches them.
TF_LayoutArquivoExpedicaoRecepcaoConferencia::~TF_LayoutArquivoExpedicaoRecepcaoConferencia() {
    m_timer.stop();
    GRD_Registros->setModel(nullptr);
}

int TF_LayoutArquivoExpedicaoRecepcaoConferencia::idioma() const {
    return siLang_F_LayoutArquivoExpedicaoRecepcaoConferencia->language();
}

// Builds the new conferencia before touching the current one. A file that fails to open is warned
// about, false is returned, and the previous check stays shown.
bool TF_LayoutArquivoExpedicaoRecepcaoConferencia::Confere() {
    m_timer.stop();
    const auto cod = CBX_Codificacao->currentIndex() == 1 ? layout::Codificacao::Latin1
                                                          : layout::Codificacao::Utf8;
    auto nova = std::make_unique<layout::Conferencia>(m_layout, m_arquivo, cod);
    if (!nova->abre(idioma())) {
        ui::messageDlg(nova->erro(), ui::MessageKind::Warning, ui::Buttons::Ok);
        return false;
    }
    // The locale is used only to format the file size in the label.
    const QLocale local = idioma() == 3   ? QLocale(QLocale::English, QLocale::UnitedStates)
                          : idioma() == 2 ? QLocale(QLocale::Spanish, QLocale::Spain)
                                          : QLocale(QLocale::Portuguese, QLocale::Brazil);
    LBL_Arquivo->setText(
        pick(idioma(), "%1 (%2) — layout \"%3\", %4", "%1 (%2) — layout \"%3\", %4",
             "%1 (%2) — layout \"%3\", %4")
            .arg(QDir::toNativeSeparators(m_arquivo),
                 local.formattedDataSize(nova->tamanho(), 1, QLocale::DataSizeTraditionalFormat),
                 m_layout.descricao, layout::textoFormato(m_layout.formato)));
    // The first slice at once: the grid shows the first records before the
    // window is painted, the rest is read behind the progress bar.
    nova->avanca(std::min<qint64>(FatiaBytes, 256 * 1024));
    // The first call creates the model. Later calls point it at the new conferencia, and the old
    // one is destroyed by the move below, after the model has let go of it.
    if (!m_modelo) {
        m_modelo = new ModeloConferencia(this, nova.get(), [this] { return idioma(); });
        GRD_Registros->setModel(m_modelo);
    } else {
        m_modelo->recomeca(nova.get());
    }
    m_conferencia = std::move(nova);
    // Shows up to the first kLote records. With no records n is -1 and no row is inserted.
    m_modelo->mostraAte(std::min<qint64>(kLote, m_conferencia->registros()) - 1);
    // A column as wide as its field's positions, and never narrower than
    // its title.
    const int colunas = m_modelo->columnCount();
    const QFontMetrics titulos(GRD_Registros->horizontalHeader()->font());
    // A fixed-width field's column fits its width in '0' characters. Delimited layouts and the
    // last column count as 14 characters. At least 8 characters plus 2 are used, the title plus 16
    // pixels if wider, then clamped to 60..420 pixels. For example, a field of width 3 measures 10
    // zeros.
    for (int c = 0; c < colunas; ++c) {
        const int largura =
            c < colunas - 1 && m_conferencia->conferidor().fixo()
                ? m_conferencia->conferidor().campos()[static_cast<size_t>(c)].largura
                : 14;
        const int conteudo = GRD_Registros->fontMetrics().horizontalAdvance(
            QString(std::max(largura, 8) + 2, QLatin1Char('0')));
        const int titulo =
            titulos.horizontalAdvance(
                m_modelo->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
            16;
        GRD_Registros->setColumnWidth(c, std::clamp(std::max(conteudo, titulo), 60, 420));
    }
    // The bar and Cancel are shown, and the timer started, only while part of the file is unread.
    PRB_Progresso->setVisible(!m_conferencia->terminou());
    BTN_Cancelar->setVisible(!m_conferencia->terminou());
    if (!m_conferencia->terminou()) m_timer.start();
    atualizaResumo();
    return true;
}

// One timer tick. While fewer than kLote rows are shown, it keeps filling the first block, since
// the first slice may have held fewer records.
void TF_LayoutArquivoExpedicaoRecepcaoConferencia::passo() {
    if (!m_conferencia) return;
    m_conferencia->avanca(FatiaBytes);
    if (m_modelo->rowCount() < kLote) m_modelo->mostraAte(kLote - 1);
    fimDaLeitura();
    atualizaResumo();
}

// The active-timer test lets this run once at the end and skips it after a cancel. A reading error
// is reported then, once.
void TF_LayoutArquivoExpedicaoRecepcaoConferencia::fimDaLeitura() {
    // Read to the end, by the background reading or by a jump to a problem.
    if (!m_conferencia->terminou() || !m_timer.isActive()) return;
    m_timer.stop();
    PRB_Progresso->hide();
    BTN_Cancelar->hide();
    if (!m_conferencia->erro().isEmpty())
        ui::messageDlg(m_conferencia->erro(), ui::MessageKind::Warning, ui::Buttons::Ok);
}

void TF_LayoutArquivoExpedicaoRecepcaoConferencia::atualizaResumo() {
    if (!m_conferencia) return;
    layout::Resumo r = m_conferencia->resumo();
    // Progress is in thousandths: 3 MB read of 12 MB gives 250, shown as 25%. A zero size leaves
    // the bar untouched.
    if (r.tamanho > 0) PRB_Progresso->setValue(static_cast<int>(r.bytesLidos * 1000 / r.tamanho));
    // While the file is being read the bar tells how far: the summary tells
    // what was found so far, and says the file was left unread only once
    // the user has stopped the reading.
    const bool lendoAinda = !r.completo && lendo();
    // Marking the summary complete while reading keeps textoResumo from calling the file
    // incomplete. The "Lendo..." prefix tells the truth instead.
    if (lendoAinda) r.completo = true;
    QString s = layout::textoResumo(r, m_conferencia->conferidor().codificacao(), idioma());
    if (lendoAinda) s = pick(idioma(), "Lendo... ", "Leyendo... ", "Reading... ") + s;
    LBL_Resumo->setText(s);
}

// Stops the background reading. What was read stays in the grid and can still be walked.
void TF_LayoutArquivoExpedicaoRecepcaoConferencia::BTN_CancelarClick(QObject*) {
    m_timer.stop();
    PRB_Progresso->hide();
    BTN_Cancelar->hide();
    atualizaResumo();
}

// mostraAte makes the row exist before its index is taken. A record-level problem (campo below
// zero) goes to column 0.
void TF_LayoutArquivoExpedicaoRecepcaoConferencia::vaiPara(qint64 registro, int campo) {
    m_modelo->mostraAte(registro);
    const QModelIndex i = m_modelo->index(static_cast<int>(registro), std::max(0, campo));
    GRD_Registros->setCurrentIndex(i);
    GRD_Registros->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

// Searches after the current cell, or from the start with no current cell, since linha is then -1.
// Marks are kept sorted by record. A record-level mark counts as column 0, so from cell (5,2) a
// mark at (5,3) is next and one at (5,-1) is not.
void TF_LayoutArquivoExpedicaoRecepcaoConferencia::BTN_ProximoProblemaClick(QObject*) {
    if (!m_conferencia) return;
    const QModelIndex atual = GRD_Registros->currentIndex();
    const qint64 linha = atual.isValid() ? atual.row() : -1;
    const int coluna = atual.isValid() ? atual.column() : -1;
    auto depois = [&](const layout::Conferencia::Marca& m) {
        return m.registro > linha || (m.registro == linha && std::max(0, m.campo) > coluna);
    };
    for (;;) {
        // Taken again on each pass, because reading on adds marks to the list.
        const auto& marcas = m_conferencia->marcas();
        auto it = std::lower_bound(
            marcas.begin(), marcas.end(), linha,
            [](const layout::Conferencia::Marca& m, qint64 l) { return m.registro < l; });
        while (it != marcas.end() && !depois(*it))
            ++it;
        if (it != marcas.end()) {
            vaiPara(it->registro, it->campo);
            return;
        }
        // None ahead in what was read: read on while there is more.
        if (m_conferencia->terminou() || !m_conferencia->marcasCompletas()) break;
        ui::CursorGuard ampulheta;
        const size_t antes = marcas.size();
        // Reads slice after slice until a new mark appears or avanca reports nothing more. The
        // search then starts over.
        while (m_conferencia->marcas().size() == antes && m_conferencia->avanca(FatiaBytes)) {
        }
        fimDaLeitura();
        atualizaResumo();
        // Reading on to the end found no new mark.
        if (m_conferencia->marcas().size() == antes) break;
    }
    QApplication::beep();
}

// Looks only among the marks already read and never reads on. upper_bound finds the first mark
// past the current record, and the walk back stops at the first mark before the current cell.
void TF_LayoutArquivoExpedicaoRecepcaoConferencia::BTN_ProblemaAnteriorClick(QObject*) {
    if (!m_conferencia) return;
    const QModelIndex atual = GRD_Registros->currentIndex();
    if (!atual.isValid()) {
        QApplication::beep();
        return;
    }
    const qint64 linha = atual.row();
    const int coluna = atual.column();
    const auto& marcas = m_conferencia->marcas();
    auto it = std::upper_bound(
        marcas.begin(), marcas.end(), linha,
        [](qint64 l, const layout::Conferencia::Marca& m) { return l < m.registro; });
    while (it != marcas.begin()) {
        --it;
        if (it->registro < linha || std::max(0, it->campo) < coluna) {
            vaiPara(it->registro, it->campo);
            return;
        }
    }
    QApplication::beep();
}

void TF_LayoutArquivoExpedicaoRecepcaoConferencia::BTN_SalvarProblemasClick(QObject*) {
    if (!m_conferencia) return;
    // The suggested name is the file's base name plus "-problemas.csv" (or its translation), in
    // the file's folder. An empty answer means the user cancelled.
    const QString sugerido = QFileInfo(m_arquivo).completeBaseName() + QStringLiteral("-") +
                             pick(idioma(), "problemas", "problemas", "problems") +
                             QStringLiteral(".csv");
    const QString arquivo = ui::Dialogs::service().saveFileName(
        pick(idioma(), "Salvar problemas", "Guardar problemas", "Save problems"),
        QFileInfo(m_arquivo).absoluteDir().filePath(sugerido), QStringLiteral("CSV (*.csv)"));
    if (arquivo.isEmpty()) return;
    SalvaProblemas(arquivo);
}

// Uses a second conferencia, so the window's state and grid are left alone. Unless the window
// finished reading, only the records it read are covered. Open or write failures throw, and
// QSaveFile leaves an existing file untouched unless commit succeeds.
void TF_LayoutArquivoExpedicaoRecepcaoConferencia::SalvaProblemas(const QString& arquivo) {
    if (!m_conferencia) return;
    ui::CursorGuard ampulheta;
    // The file read again, as far as this window has read it: the problems
    // go straight to the CSV, none held on the way.
    const qint64 limite = m_conferencia->registros();
    const bool inteiro = m_conferencia->terminou();
    layout::Conferencia de(m_layout, m_arquivo, m_conferencia->conferidor().codificacao());
    if (!de.abre(idioma())) throw Exception(de.erro());
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly))
        throw Exception(pick(idioma(), "Não foi possível gravar o arquivo \"%1\": %2",
                             "No se pudo grabar el archivo \"%1\": %2",
                             "Cannot write file \"%1\": %2")
                            .arg(arquivo, f.errorString()));
    f.write(layout::cabecalhoCsv(idioma()));
    const int lang = idioma();
    // Called for each record with problems. When the window had not finished, records from limite
    // on are skipped. f and de are captured by reference, which holds because the loop below runs
    // inside this function.
    de.aoEncontrarProblema = [&](const layout::RegistroConferido& r) {
        if (!inteiro && r.numero >= limite) return;
        for (const layout::Problema& p : r.problemas)
            f.write(layout::linhaCsv(p, de.conferidor(), lang));
    };
    // Stops when avanca has nothing more, or, for a partial check, once as many records as the
    // window had have been read. Extra records in the last slice are dropped by the callback.
    while ((inteiro || de.registros() < limite) && de.avanca(FatiaBytes)) {
    }
    if (!f.commit())
        throw Exception(pick(idioma(), "Não foi possível gravar o arquivo \"%1\": %2",
                             "No se pudo grabar el archivo \"%1\": %2",
                             "Cannot write file \"%1\": %2")
                            .arg(arquivo, f.errorString()));
}

} // namespace zelta
